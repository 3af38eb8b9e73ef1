/*
 * Serves characters from a buffer that end_of_stream_method refills through read_method. That
 * check does the refilling, so it must come before each access to the buffer.
 */
#include "utils/input/streams/buffered.hpp"

#include "utils/utils.hpp"

#include <cstring>

namespace utils::input::streams::buffered {

bool stream::end_of_stream_method() {
    if (last < buffer_last) return false;
    // A short refill means the source has ended.
    if (buffer_last < buffer_length) return true;
    buffer_last = read_method(std::span<char>(buffer.get(), buffer_length));
    last = 0;
    return buffer_last == 0;
}

char stream::get_method() {
    utils::assert_that(!end_of_stream_method());
    return buffer[last++];
}

// Takes characters up to the first CR or LF, or the end of the buffer, without refilling: "ab\r\n"
// yields "ab" and leaves last on the CR.
void stream::take_plain_run(std::string& line) {
    const char* begin = buffer.get() + last;
    std::size_t size = buffer_last - last;
    const void* lf = std::memchr(begin, '\n', size);
    if (lf != nullptr) size = static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
    const void* cr = std::memchr(begin, '\r', size);
    if (cr != nullptr) size = static_cast<std::size_t>(static_cast<const char*>(cr) - begin);
    line.append(begin, size);
    last += size;
}

}  // namespace utils::input::streams::buffered
