// Source positions and the message format language.
//
// A template is plain text with escapes: "%1" .. "%5" insert the arguments
// verbatim, "%n" writes a line feed, "%%" writes one '%'.  Any other escape
// raises PROGRAM_ERROR; a '%' at the very end raises UTILS.READ_PAST_EOF
// whose message names the template as
//   <Storage stream containing "<first 40 characters>">: read past EOF
// An argument that is not given reads as default_message_arg.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "utils/exceptions.hpp"
#include "utils/utils.hpp"

namespace utils::output::streams {
class stream;
}

namespace utils::messages {

// ------------------------------------------------------------ positions

using line_number = std::int32_t;    // 1 .. 2097151
using column_number = std::int32_t;  // 1 .. 2047

inline constexpr line_number unknown_line_number = 2097151;
inline constexpr column_number unknown_column_number = 2047;

// One packed 32-bit word: the line in bits 0..20, the column in bits 21..31.
// The all-ones value of a field stands for a line or column not given.
class source_position {
public:
    // The null position (unknown line and unknown column).
    constexpr source_position() = default;
    // CONSTRAINT_ERROR for a line outside 1 .. 2097151 or a column outside
    // 1 .. 2047.
    source_position(line_number line, column_number column);

    static constexpr source_position from_word(std::uint32_t word) {
        source_position p;
        p.word_ = word;
        return p;
    }
    constexpr std::uint32_t word() const { return word_; }
    constexpr line_number line() const { return line_number(word_ & line_mask); }
    constexpr column_number column() const { return column_number(word_ >> line_bits); }

    friend constexpr bool operator==(source_position a, source_position b) {
        return a.word_ == b.word_;
    }
    // Lines first, columns only on the same line; unknown sorts last.
    friend constexpr bool operator<(source_position a, source_position b) {
        return a.line() < b.line() || (a.line() == b.line() && a.column() < b.column());
    }
    friend constexpr bool operator<=(source_position a, source_position b) {
        return a < b || a == b;
    }
    friend constexpr bool operator>(source_position a, source_position b) { return !(a <= b); }
    friend constexpr bool operator>=(source_position a, source_position b) { return !(a < b); }

private:
    static constexpr int line_bits = 21;
    static constexpr std::uint32_t line_mask = (1u << line_bits) - 1;
    std::uint32_t word_ = 0xFFFF'FFFFu;
};

inline constexpr source_position null_source_position{};

// "" when the line is unknown; "12" when only the column is unknown;
// otherwise "12:5".
std::string srcpos_image(source_position srcpos);
// fn, ':' and srcpos_image ("src/a.adb:12:5", "a.adb:").
std::string full_srcpos_image(std::string_view fn, source_position srcpos);
// "line ??" for the unknown line, else the number.
std::string lineno_image(line_number n);

// Moves a position: the line by `by` (column 1), or the column by `by`;
// reaching or passing the unknown value gives the unknown value.
source_position incr_line(source_position srcpos, natural by);
source_position incr_column(source_position srcpos, natural by);
// An unknown column stays unknown; otherwise the column must stay at least 1
// (CONSTRAINT_ERROR).
source_position decr_column(source_position srcpos, natural by);

// ------------------------------------------------------- format language

// The value of every argument that is not given (62 characters).
inline constexpr std::string_view default_message_arg =
    "This string is highly unlikely to be used as an Arg.  #$&**&^%";

// Writes the expansion on the stream as it goes: text before a failing
// escape has been written when the failure is raised, and failures of the
// stream itself (a line limit, an in-memory limit) pass through unchanged.
void format(output::streams::stream& s, std::string_view template_string,
            std::string_view arg1 = default_message_arg,
            std::string_view arg2 = default_message_arg,
            std::string_view arg3 = default_message_arg,
            std::string_view arg4 = default_message_arg,
            std::string_view arg5 = default_message_arg);

// The expansion of the template as a string.
std::string format(std::string_view template_string, std::string_view arg1 = default_message_arg,
                   std::string_view arg2 = default_message_arg,
                   std::string_view arg3 = default_message_arg,
                   std::string_view arg4 = default_message_arg,
                   std::string_view arg5 = default_message_arg);

// The name under which a template is reported when it ends in a lone '%':
// <Storage stream containing "<first 40 characters>">
std::string template_stream_name(std::string_view template_string);

}  // namespace utils::messages
