#include "utils/output/streams/formatted.hpp"

namespace utils::output::streams::formatted {

namespace {
constexpr std::int32_t star_width = 50;
}

void stream::put(char c) {
    if (output_suppressed) return;
    if (underlying == nullptr) throw utils::constraint_error();
    if (c == '\n') {
        underlying->put('\n');
        ++line;
        column = 1;
        ++lines_written;
        if (lines_written > line_limit) {
            line_limit = no_line_limit;
            lines_written = 0;
            // The marker goes through this stream, so it is indented and
            // commented out like any other line.
            put_line(*this, "....");
            throw line_limit_exceeded();
        }
        return;
    }
    if (column == 1) {
        if (commented_out) underlying->put_chars("--");
        // Deep indentation is shown as one '*' per 50 columns; neither the
        // stars nor the comment mark advance the column.
        for (std::int32_t i = start_column / star_width; i > 0; --i) underlying->put('*');
    }
    // Runs before every character, so an indent made in the middle of a
    // line pads before the next character.
    while (column < start_column % star_width) {
        underlying->put(' ');
        ++column;
    }
    underlying->put(c);
    ++column;
}

void stream::flush() {
    if (underlying == nullptr) throw utils::constraint_error();
    underlying->flush();
}

void stream::indent(std::int32_t by) { start_column += by; }

void stream::outdent(std::int32_t by) {
    start_column -= by;
    if (start_column <= 0) start_column = 1;
}

void stream::set_line_limit(std::int32_t num_lines) {
    line_limit = num_lines;
    lines_written = 0;
}

}  // namespace utils::output::streams::formatted
