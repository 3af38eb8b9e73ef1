// The input source through which XML documents are parsed from our own
// input streams, and the event interface the parser calls back.
//
// The parser is fed the stream's bytes; it never loads a document type
// definition, never fetches anything from the network and never expands
// entities defined outside the document, so a document can neither read
// other files nor blow up in memory.  A document that is not well-formed
// gives one PARSE_ERROR naming the file, line and column; so does a
// document type declaration, which none of the documents read may have
// ("document type declarations are not allowed").  A document that ends
// before its root element is closed is reported as an "empty file" when
// it holds nothing but white space, else as a "premature end of document".
#pragma once

#include "utils/exceptions.hpp"
#include "utils/input/streams.hpp"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace input_sources::streams {

// Raised for a document in a byte order that is not read (UTF-16, UCS-4,
// UTF-32 without a byte-order mark): " file: the file is encoded in ...",
// and for a malformed UTF-8 sequence read by `next_char`.
UTILS_DECLARE_EXCEPTION(invalid_encoding, utils::exceptions::exception,
                        "INPUT_SOURCES.STREAMS.INVALID_ENCODING");
// A document that is not well-formed: " file:line:column: what".
UTILS_DECLARE_EXCEPTION(parse_error, utils::exceptions::exception,
                        "INPUT_SOURCES.STREAMS.PARSE_ERROR");

// Byte order of a document, as told by its first four bytes.
enum class bom_kind {
    UTF8_ALL,
    UTF16_LE,
    UTF16_BE,
    UTF32_LE,
    UTF32_BE,
    UCS4_BE,
    UCS4_LE,
    UCS4_2143,
    UCS4_3412,
    UNKNOWN
};

class stream_input {
public:
    utils::input::streams::stream* stream = nullptr;
    bom_kind bom = bom_kind::UNKNOWN;
    std::string encoding = "UTF-8";
    // Both name the document in failures; the readers set them to the
    // file name.
    std::string public_id;
    std::string system_id;
    // Bytes taken from the stream to tell the byte order, not yet handed on.
    std::string pending;
    // Lifts the parser's limits on the length of one text, name or tag
    // (10 MB by default) to 1 GB, for documents that this system wrote
    // itself from texts it read under the default limits.
    bool huge = false;
};

// Takes `stream` as the source (a null stream is a CONSTRAINT_ERROR); the
// byte order is UNKNOWN and the encoding UTF-8 until parsing starts.
void open(stream_input& input, utils::input::streams::stream* stream);
// The next character by the byte order: a UTF-8 sequence when UNKNOWN or
// UTF8_ALL (a malformed one is INVALID_ENCODING), four bytes for UTF-32,
// INVALID_ENCODING for UTF-16 and UCS-4.
char32_t next_char(stream_input& input);
bool eof(stream_input& input);
void close(stream_input& input);

// The attributes of one element, in document order.  The names and values
// are views of the parser's own buffers, valid only while the callback that
// received them runs: a reader that keeps one copies it.
class attributes {
public:
    int get_length() const { return static_cast<int>(entries_.size()); }
    // CONSTRAINT_ERROR outside 0 .. get_length() - 1.
    std::string_view get_qname(int index) const { return at(index).qname; }
    std::string_view get_value(int index) const { return at(index).value; }
    // The value of the attribute named `qname` as a NUL-terminated text
    // (valid as long as the views), or nullptr.
    const char* get_value(std::string_view qname) const;

    // Filling, by the parser: clear, then one add per attribute.  `qname`
    // and `value` must stay valid until the next clear.
    void clear();
    void add(std::string_view qname, std::string_view value) { entries_.push_back({qname, value}); }
    // Storage for a name that must be built ("prefix:local"); stable until
    // the next clear.
    std::string& name_storage();

private:
    struct entry {
        std::string_view qname;
        std::string_view value;
    };
    const entry& at(int index) const {
        if (index < 0 || index >= get_length()) out_of_range();
        return entries_[static_cast<std::size_t>(index)];
    }
    [[noreturn]] static void out_of_range();

    std::vector<entry> entries_;
    // Built names and the NUL-terminated copies handed out by name; deques
    // so that a new one never moves the others.
    std::deque<std::string> built_names_;
    std::size_t built_in_use_ = 0;
    mutable std::deque<std::string> terminated_values_;
};

// Receives the parser's events; every one does nothing unless overridden.
// A failure raised in a callback stops the parse and leaves `parse`.
class sax_reader {
public:
    virtual ~sax_reader() = default;
    virtual void start_element(std::string_view qname, const attributes& attrs);
    virtual void end_element(std::string_view qname);
    virtual void characters(std::string_view chars);
    virtual void ignorable_whitespace(std::string_view chars);
    // Asked by `parse_file_head` after each start-element callback: true
    // once the reader needs nothing more of the document.
    virtual bool has_what_it_needs() const { return false; }
};

// Parses the whole document of `input`'s stream without validation,
// calling back `reader`; a document type declaration stops the parse with
// a PARSE_ERROR before anything it declares or names is read.  UTF-8 and
// UTF-32 with a byte-order mark are read; any other byte order that the
// first four bytes show is an INVALID_ENCODING naming the document.
void parse(stream_input& input, sax_reader& reader);

// How long one text, name or tag of a document may be: the parser's
// default, or lifted as `stream_input::huge` lifts it.
enum class text_limits { DEFAULT, LIFTED };

// Parses the document in the file `file_name` as `parse` does, the file
// named as the document in failures.  A missing file is UTILS.FILE_NOT_FOUND
// ("file_name: file not found") before anything is read.
void parse_file(const std::string& file_name, sax_reader& reader,
                text_limits limits = text_limits::DEFAULT);

// For a reader that, once it has what it needs, acts on no later event but
// the start of an element named `watched`: parses the file as `parse_file`
// does up to the start tag after which the reader has what it needs, then
// only checks that the rest of the document is well-formed and starts no
// element named `watched`, without calling the reader.  True when the
// document is thereby read as `parse_file` would have read it (also when
// the reader never has what it needs and the whole document was parsed);
// false when the check cannot tell (the rest takes a form that it leaves to
// the parser, or is not well-formed), and the caller parses the whole
// document with a fresh reader to learn what `parse_file` finds.  Failures
// up to the stop are those of `parse_file`.
bool parse_file_head(const std::string& file_name, sax_reader& reader, std::string_view watched,
                     text_limits limits = text_limits::DEFAULT);

// While a callback of `parse` runs: the line of the document the parser has
// reached (the line of the element's end for a start-element).  0 outside
// a parse.
int current_line();

}  // namespace input_sources::streams
