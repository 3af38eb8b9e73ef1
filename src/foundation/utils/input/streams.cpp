#include "utils/input/streams.hpp"

#include "utils/exceptions.hpp"

namespace utils::input::streams {

void stream::take_plain_run(std::string&) {}

std::size_t stream::read_block_method(char* items, std::size_t length) {
    std::size_t n = 0;
    while (n < length && !end_of_stream_method()) items[n++] = get_method();
    return n;
}

char raw_get(stream& s) {
    if (s.end_of_stream_method())
        utils::exceptions::raise_exception<utils::read_past_eof>(s.name() + ": read past EOF");
    return s.get_method();
}

char get(stream& s) {
    if (s.look_ahead) {
        s.look_ahead = false;
        return s.look_ahead_char;
    }
    return raw_get(s);
}

bool end_of_stream(stream& s) {
    if (s.look_ahead) return false;
    return s.end_of_stream_method();
}

std::string get_line(stream& s) {
    std::string line;
    char c = get(s);
    for (;;) {
        if (c == '\n' || c == '\r') {
            // The partner terminator (CR after LF, LF after CR) belongs to
            // the same line end; anything else is kept for the next read.
            if (!end_of_stream(s)) {
                char next = get(s);
                if (next != (c == '\n' ? '\r' : '\n')) {
                    s.look_ahead = true;
                    s.look_ahead_char = next;
                }
            }
            return line;
        }
        line += c;
        // No look-ahead is pending here: `get` has just taken it.
        s.take_plain_run(line);
        if (end_of_stream(s)) return line;
        c = get(s);
    }
}

std::size_t read(stream& s, char* items, std::size_t length) {
    if (length == 0) return 0;
    std::size_t n = 0;
    if (s.look_ahead) {
        s.look_ahead = false;
        items[n++] = s.look_ahead_char;
    }
    return n + s.read_block_method(items + n, length - n);
}

}  // namespace utils::input::streams
