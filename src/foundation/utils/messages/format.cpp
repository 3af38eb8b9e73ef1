/*
 * Packs source positions into one word, prints and shifts them, and expands message templates.
 * Both format overloads wrap their target in a small sink and hand it to the same expand_template,
 * so text written to a stream and text returned as a string follow the same rules. The largest
 * line and column values mean "unknown", and the position functions treat them specially.
 */
#include "utils/messages/format.hpp"

#include "utils/messages/format_expansion.hpp"
#include "utils/input/streams/storage.hpp"
#include "utils/output/streams.hpp"

namespace utils::messages {

// The unknown values are accepted as the upper ends of the ranges. The line takes the low
// line_bits bits and the column the bits above them.
source_position::source_position(line_number line, column_number column) {
    if (line < 1 || line > unknown_line_number || column < 1 || column > unknown_column_number) {
        throw constraint_error();
    }
    word_ = std::uint32_t(line) | (std::uint32_t(column) << line_bits);
}

std::string srcpos_image(source_position srcpos) {
    if (srcpos.line() == unknown_line_number) return {};
    if (srcpos.column() == unknown_column_number) return image(srcpos.line());
    return image(srcpos.line()) + ":" + image(srcpos.column());
}

// Unlike the overload for messages, this keeps fn whole, with any directory, and adds no ": " at
// the end.
std::string full_srcpos_image(std::string_view fn, source_position srcpos) {
    std::string text(fn);
    text += ':';
    text += srcpos_image(srcpos);
    return text;
}

std::string lineno_image(line_number n) {
    if (n == unknown_line_number) return "line ??";
    return image(n);
}

// The sum is made in a wider type so it cannot overflow, then stops at the unknown line. The
// column restarts at 1, even when `by` is 0.
source_position incr_line(source_position srcpos, natural by) {
    const long long line = (long long)srcpos.line() + by;
    return source_position(line >= unknown_line_number ? unknown_line_number : line_number(line),
                           1);
}

// An unknown column stays unknown, and a known one that grows too far becomes unknown.
source_position incr_column(source_position srcpos, natural by) {
    const long long column = (long long)srcpos.column() + by;
    return source_position(srcpos.line(), column >= unknown_column_number ? unknown_column_number
                                                                          : column_number(column));
}

// Going back never clamps: column 5 less 4 gives 1, while 5 less 5 throws.
source_position decr_column(source_position srcpos, natural by) {
    if (srcpos.column() == unknown_column_number) return srcpos;
    const long long column = (long long)srcpos.column() - by;
    if (column < 1) throw constraint_error();
    return source_position(srcpos.line(), column_number(column));
}

std::string template_stream_name(std::string_view template_string) {
    // The name of the in-memory input stream the template is read from.
    return input::streams::storage::stream(template_string).name();
}

namespace {

// Both sinks offer the same three operations, which is what lets one expansion template serve
// either target.
struct string_sink {
    std::string& text;
    void put(char c) { text += c; }
    void put(std::string_view s) { text += s; }
    void new_line() { text += '\n'; }
};

struct stream_sink {
    output::streams::stream& s;
    void put(char c) { s.put(c); }
    void put(std::string_view text) { output::streams::put(s, text); }
    void new_line() { output::streams::new_line(s); }
};

}  // namespace

void format(output::streams::stream& s, std::string_view template_string, std::string_view arg1,
            std::string_view arg2, std::string_view arg3, std::string_view arg4,
            std::string_view arg5) {
    stream_sink sink{s};
    expand_template(sink, template_string, {arg1, arg2, arg3, arg4, arg5});
}

std::string format(std::string_view template_string, std::string_view arg1, std::string_view arg2,
                   std::string_view arg3, std::string_view arg4, std::string_view arg5) {
    std::string text;
    // Only a starting size; longer arguments simply make the string grow.
    text.reserve(template_string.size() + 16);
    string_sink sink{text};
    expand_template(sink, template_string, {arg1, arg2, arg3, arg4, arg5});
    return text;
}

}  // namespace utils::messages
