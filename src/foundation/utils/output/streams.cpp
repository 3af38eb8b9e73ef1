#include "utils/output/streams.hpp"

namespace utils::output::streams {

void stream::put_chars_beyond_room(std::string_view text) {
    for (char c : text) put(c);
}

void put_line(stream& s, std::string_view text) {
    s.put_chars(text);
    s.put('\n');
}

namespace {

// Digits are produced from the least significant end; a separator goes in
// front of every completed group of three when more digits follow.
void put_magnitude(stream& s, bool negative, std::uint64_t magnitude, char separator) {
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* p = end;
    int in_group = 0;
    do {
        if (in_group == 3) {
            if (separator != '\0') *--p = separator;
            in_group = 0;
        }
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++in_group;
    } while (magnitude != 0);
    if (negative) *--p = '-';
    s.put_chars(std::string_view(p, static_cast<std::size_t>(end - p)));
}

// Magnitude of a signed value, correct for the lowest value too.
std::uint64_t magnitude_of(std::int64_t x) {
    return x < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
}

}  // namespace

void put(stream& s, std::int32_t x, char separator) {
    put_magnitude(s, x < 0, magnitude_of(x), separator);
}
void put(stream& s, std::int64_t x, char separator) {
    put_magnitude(s, x < 0, magnitude_of(x), separator);
}
void put(stream& s, std::uint32_t x, char separator) { put_magnitude(s, false, x, separator); }
void put(stream& s, std::uint64_t x, char separator) { put_magnitude(s, false, x, separator); }

}  // namespace utils::output::streams
