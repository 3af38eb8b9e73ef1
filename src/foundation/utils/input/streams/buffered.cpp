#include "utils/input/streams/buffered.hpp"

#include "utils/utils.hpp"

#include <algorithm>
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

std::size_t stream::read_block_method(char* items, std::size_t length) {
    std::size_t n = 0;
    while (n < length) {
        if (last >= buffer_last && buffer_last == buffer_length && length - n >= buffer_length) {
            // The buffer is spent and the source goes on: a request of at
            // least a buffer's worth is read straight into `items`.
            std::size_t want = length - n;
            std::size_t got = read_method(std::span<char>(items + n, want));
            n += got;
            if (got < want) {
                // The source has ended: an empty, short buffer says so.
                last = 0;
                buffer_last = 0;
                break;
            }
            continue;
        }
        if (end_of_stream_method()) break;
        std::size_t size = std::min(length - n, buffer_last - last);
        std::memcpy(items + n, buffer.get() + last, size);
        last += size;
        n += size;
    }
    return n;
}

}  // namespace utils::input::streams::buffered
