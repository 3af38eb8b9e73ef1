// The text of the database files: the one place that decides how a value is
// spelled in XML (escaping, attribute order, numbers) and how an attribute's
// text is converted back.
//
// A file is written through one buffered output file.  An element is
// printed on one line with its attributes sorted by name (byte order);
// text values are escaped as XML requires, and a text that XML cannot carry
// (bytes that are not UTF-8, control characters other than tab, line feed
// and carriage return) fails the write: it could never be read back.  A
// file whose writing fails is removed, so no half-written file is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "utils/output/streams/files.hpp"

namespace db::xml::database::xml_text {

// Appends the value escaped for a double-quoted attribute; false (and `out`
// unchanged) when the text is not valid UTF-8 or holds a character XML 1.0
// does not allow.
bool append_escaped(std::string& out, std::string_view value);

class writer {
public:
    // Creates the file (removing an existing one) and writes the XML
    // declaration line.
    explicit writer(std::string_view file_name);
    writer(const writer&) = delete;
    writer& operator=(const writer&) = delete;
    // A writer that was not closed removes its file.
    ~writer();

    // Raw text, and raw text followed by a line end.
    void text(std::string_view t) {
        pending_.append(t);
        spill();
    }
    void line(std::string_view t) {
        pending_.append(t);
        pending_.push_back('\n');
        spill();
    }

    // One element: start, its attributes in any order, then end_open, which
    // prints "<name ...>" (children follow) or "<name .../>".
    void start(std::string_view element_name);
    void attribute(std::string_view name, std::string_view value);
    void attribute(std::string_view name, spelling value);  // a null spelling fails
    void attribute(std::string_view name, std::int64_t value);
    void end_open(bool has_children);
    // "</name>" and a line end.
    void close_tag(std::string_view element_name);
    // One "Ids" child per run of consecutive ids, in increasing order.
    void ranges(int_set range);

    // ' name="digits"' written at once (the hand-written forms keep their
    // own attribute order).
    void direct_attribute(std::string_view name, std::int64_t value);

    // Flushes and closes; raises when the system refuses.
    void close();
    const std::string& file_name() const { return file_name_; }

private:
    struct pending_attribute {
        std::string_view name;
        std::size_t value_first;
        std::size_t value_last;
    };
    // The text is gathered in `pending_` and handed to the file a large
    // block at a time: small pieces cost a string append each, and the
    // file takes few large writes.
    static constexpr std::size_t block_length = std::size_t{1} << 16;
    void spill() {
        if (pending_.size() < block_length) return;
        out_.put_chars(pending_);
        pending_.clear();
    }

    std::string file_name_;
    utils::output::streams::files::stream out_;
    std::string pending_;
    bool closed_ = false;
    std::string element_;
    std::vector<pending_attribute> attributes_;
    std::string values_;
};

// ------------------------------------------------------------ reading

// Conversions of attribute texts; each raises CONSTRAINT_ERROR with `where`
// (the file and line), the attribute's name in upper case and the text.
struct place {
    std::string_view file_name;
    std::string_view attribute;
};
// A decimal integer with an optional sign, blanks around it allowed.
std::int32_t to_integer(std::string_view text, const place& where);
// The same, at least `low` and at most `high`.
std::int32_t to_integer(std::string_view text, std::int32_t low, std::int32_t high,
                        const place& where);
// An id: a decimal integer from `low` that is not no_id, the value that
// means none, which no stored record has.
std::int32_t to_id(std::string_view text, std::int32_t low, const place& where);
// "TRUE" or "FALSE" in any letter case, blanks around allowed.
bool to_boolean(std::string_view text, const place& where);
// CONSTRAINT_ERROR "<file>:<line>: <ATTRIBUTE> \"<text>\" <what>".
[[noreturn]] void bad_value(const place& where, std::string_view text, std::string_view what);
// CONSTRAINT_ERROR "<file>:<line>: <what>" at the parser's current line.
[[noreturn]] void fail(std::string_view file_name, std::string_view what);

}  // namespace db::xml::database::xml_text
