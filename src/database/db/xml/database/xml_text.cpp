/*
 * Turns values into XML attribute text and back again. On the writing side, start() resets the
 * element state, the attribute() calls gather escaped values in one shared string, and end_open()
 * sorts and prints them into a buffer that reaches the file in large blocks. Only a successful
 * close() keeps the file, because the destructor deletes it otherwise. On the reading side, the
 * number conversions build on the plain to_integer, and bad values are reported through bad_value.
 * Messages take their line from the input stream's current position, so a conversion should run
 * while the parser is still at that text.
 */
#include "db/xml/database/xml_text.hpp"

#include <algorithm>
#include <charconv>

#include "input_sources/streams.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/strings.hpp"

namespace db::xml::database::xml_text {

namespace {

// The length of the well-formed UTF-8 sequence at s[i] that encodes a
// character XML 1.0 allows (tab, line feed and carriage return are handled
// by the caller), or 0.
std::size_t xml_char_length(std::string_view s, std::size_t i) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and the range
    // tests below would misjudge them.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 >= 0x20 && b0 < 0x80) return 1;
    // Control characters, stray continuation bytes (0x80 to 0xBF), leads that could only start
    // overlong forms (0xC0, 0xC1) and leads beyond 0x10FFFF all end here.
    if (b0 < 0xC2 || b0 > 0xF4) return 0;
    const std::size_t n = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    if (i + n > s.size()) return 0;
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
    // four bytes. For C3 A9, 0xC3 gives 3, and (3 << 6) | 0x29 gives 0xE9.
    std::uint32_t c = b0 & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // Two bytes need no test, since a lead from 0xC2 already means at least 0x80. E0 80 80 would
    // decode to 0 and is refused here.
    const bool shortest = (n == 2) || (n == 3 && c >= 0x800) || (n == 4 && c >= 0x10000);
    // The gaps are the surrogates 0xD800 to 0xDFFF and the two values 0xFFFE and 0xFFFF.
    const bool allowed =
        (c < 0xD800) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    return shortest && allowed ? n : 0;
}

// The attribute is named in upper case, whatever its spelling in the file.
std::string where_image(const place& where) {
    std::string attribute(where.attribute);
    for (char& c : attribute)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return std::string(where.file_name) + ":" +
           std::to_string(input_sources::streams::current_line()) + ": " + attribute;
}

// The result is a view into the caller's text, and is empty when the text is all blanks.
std::string_view trimmed(std::string_view t) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    return t;
}

}  // namespace

[[noreturn]] void bad_value(const place& where, std::string_view text, std::string_view what) {
    utils::exceptions::raise_exception<utils::constraint_error>(
        where_image(where) + " \"" + utils::strings::printable_image(text) + "\" " +
        std::string(what));
}

bool append_escaped(std::string& out, std::string_view value) {
    const std::size_t start = out.size();
    std::size_t i = 0;
    while (i < value.size()) {
        // Runs of plain characters are copied at once.
        std::size_t j = i;
        // Bytes from 0x80 up also end a run, so that each multi-byte sequence is checked below
        // before it is copied.
        while (j < value.size()) {
            const auto b = static_cast<unsigned char>(value[j]);
            if (b < 0x20 || b >= 0x80 || b == '&' || b == '<' || b == '>' || b == '"') break;
            ++j;
        }
        out.append(value.substr(i, j - i));
        i = j;
        if (i == value.size()) break;
        // Each continue resumes the outer loop, so a<b becomes a&lt;b; only other control
        // characters and multi-byte sequences fall through to the check after the switch.
        switch (value[i]) {
            case '&':
                out += "&amp;";
                ++i;
                continue;
            case '<':
                out += "&lt;";
                ++i;
                continue;
            case '>':
                out += "&gt;";
                ++i;
                continue;
            case '"':
                out += "&quot;";
                ++i;
                continue;
            // An attribute's white space would read back as blanks.
            case '\t':
                out += "&#9;";
                ++i;
                continue;
            case '\n':
                out += "&#10;";
                ++i;
                continue;
            case '\r':
                out += "&#13;";
                ++i;
                continue;
            default:
                break;
        }
        const std::size_t n = xml_char_length(value, i);
        if (n == 0) {
            // Cutting back to start keeps what was there before the call, such as the values of an
            // element's earlier attributes.
            out.resize(start);
            return false;
        }
        out.append(value.substr(i, n));
        i += n;
    }
    return true;
}

// ------------------------------------------------------------ writer

writer::writer(std::string_view file_name) : file_name_(file_name) {
    utils::files::delete_file_if_exists(file_name_);
    utils::output::streams::files::create(out_, file_name_);
    // spill() runs after an append, so the buffer can pass block_length by the last piece; the
    // extra room usually avoids a reallocation.
    pending_.reserve(block_length + 4096);
    line("<?xml version=\"1.0\"?>");
}

// Text still in pending_ is dropped, not written. The two steps have separate try blocks so that a
// failing close does not prevent the deletion, and no exception may leave a destructor.
writer::~writer() {
    if (closed_) return;
    try {
        utils::output::streams::files::close(out_);
    } catch (...) {
    }
    try {
        utils::files::delete_file_if_exists(file_name_);
    } catch (...) {
    }
}

// end_open() does not clear the attributes, so without this call the next element would repeat
// those of the previous one.
void writer::start(std::string_view element_name) {
    element_ = element_name;
    attributes_.clear();
    values_.clear();
}

// The value is copied, but the name is kept as a view and must stay alive until end_open(). Values
// are recorded as offsets because values_ may move in memory as it grows.
void writer::attribute(std::string_view name, std::string_view value) {
    const std::size_t first = values_.size();
    if (!append_escaped(values_, value))
        utils::exceptions::raise_exception<utils::constraint_error>(
            file_name_ + ": " + element_ + " " + std::string(name) + " \"" +
            utils::strings::printable_image(value) + "\" is not UTF-8 text that XML can hold");
    attributes_.push_back({name, first, values_.size()});
}

void writer::attribute(std::string_view name, spelling value) {
    if (!utils::spellings::is_proper_spelling(value))
        utils::exceptions::raise_exception<utils::constraint_error>(
            file_name_ + ": " + element_ + " " + std::string(name) + " is not given");
    attribute(name, utils::spellings::string_ref(value));
}

void writer::attribute(std::string_view name, std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room. Digits and a minus sign need no escaping.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    const std::size_t first = values_.size();
    values_.append(digits, r.ptr);
    attributes_.push_back({name, first, values_.size()});
}

void writer::end_open(bool has_children) {
    // Sorting makes the output independent of the call order: ranges() gives Low before High, yet
    // prints <Ids High="5" Low="3"/>.
    std::sort(
        attributes_.begin(), attributes_.end(),
        [](const pending_attribute& a, const pending_attribute& b) { return a.name < b.name; });
    pending_.push_back('<');
    pending_.append(element_);
    for (const pending_attribute& a : attributes_) {
        pending_.push_back(' ');
        pending_.append(a.name);
        pending_.append("=\"");
        pending_.append(
            std::string_view(values_).substr(a.value_first, a.value_last - a.value_first));
        pending_.push_back('"');
    }
    pending_.append(has_children ? ">\n" : "/>\n");
    spill();
}

// The caller passes the name because element_ holds only the element started last, which children
// overwrite.
void writer::close_tag(std::string_view element_name) {
    pending_.append("</");
    pending_.append(element_name);
    pending_.append(">\n");
    spill();
}

// This reuses the current element's state, so the parent's opening tag must already be printed
// with end_open(true).
void writer::ranges(int_set range) {
    namespace ns = utils::arithmetic::number_sets;
    using utils::arithmetic::saturating_big_ints::big_int_to_integer;
    ns::range_walk(range, [this](auto first, auto last) {
        start("Ids");
        attribute("Low", std::int64_t{big_int_to_integer(first)});
        attribute("High", std::int64_t{big_int_to_integer(last)});
        end_open(false);
    });
}

// This goes straight into pending_, past the sorted attributes, so it belongs between text() calls
// that write the tag around it, not between start() and end_open().
void writer::direct_attribute(std::string_view name, std::int64_t value) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    pending_.push_back(' ');
    pending_.append(name);
    pending_.append("=\"");
    pending_.append(digits, r.ptr);
    pending_.push_back('"');
}

void writer::close() {
    out_.put_chars(pending_);
    pending_.clear();
    utils::output::streams::files::close(out_);
    // Set last, so that when the write or the close raises, the destructor still removes the file.
    closed_ = true;
}

// ------------------------------------------------------------ reading

std::int32_t to_integer(std::string_view text, const place& where) {
    // The writers' form, nine digits at most, is read at once; signs,
    // blanks and longer numbers take the general way.
    if (!text.empty() && text.size() <= 9) {
        std::int32_t value = 0;
        bool digits = true;
        for (const char c : text) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            // Nine digits reach at most 999999999, below the limit of 2147483647, so this cannot
            // overflow.
            value = value * 10 + (c - '0');
        }
        if (digits) return value;
    }
    std::string_view t = trimmed(text);
    // std::from_chars accepts a minus sign but not a plus sign.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    std::int32_t value = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
    // The end pointer catches leftovers, as in "12a", and the error code catches values that do
    // not fit, such as 3000000000.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
        bad_value(where, text, "is not a number");
    return value;
}

std::int32_t to_integer(std::string_view text, std::int32_t low, std::int32_t high,
                        const place& where) {
    const std::int32_t value = to_integer(text, where);
    if (value < low || value > high)
        bad_value(where, text, "is outside " + std::to_string(low) + " .. " + std::to_string(high));
    return value;
}

std::int32_t to_id(std::string_view text, std::int32_t low, const place& where) {
    // no_id is allowed as the upper bound so that this very value reaches the test below and gets
    // its own message; anything larger fails as out of range.
    const std::int32_t value = to_integer(text, low, no_id, where);
    if (value == no_id)
        bad_value(where, text, "is the value that means none, which no stored record has");
    return value;
}

// Empty or blank text matches neither word and so fails; it does not count as false.
bool to_boolean(std::string_view text, const place& where) {
    const std::string_view t = trimmed(text);
    const auto same = [t](std::string_view word) {
        return utils::strings::equal_ignoring_case(t, word);
    };
    if (same("TRUE")) return true;
    if (same("FALSE")) return false;
    bad_value(where, text, "is not TRUE or FALSE");
}

// For errors not tied to one attribute's text, so the message has no name or quoted value.
void fail(std::string_view file_name, std::string_view what) {
    utils::exceptions::raise_exception<utils::constraint_error>(
        std::string(file_name) + ":" + std::to_string(input_sources::streams::current_line()) +
        ": " + std::string(what));
}

}  // namespace db::xml::database::xml_text
