#include "utils/output/streams/files.hpp"

#include <algorithm>
#include <cstring>

namespace utils::output::streams::files {

stream::~stream() {
    try {
        flush();
    } catch (...) {
        // Best effort: `close` is the place where a failure is reported.
    }
}

void stream::flush() {
    if (buffered() == 0) return;
    utils::output::files::write(f, std::string_view(buffer, buffered()));
    empty_buffer();
}

void stream::put_chars_beyond_room(std::string_view text) {
    // Same writes as one put per character: a block goes out each time the
    // buffer fills up.
    while (!text.empty()) {
        const std::size_t n =
            std::min(text.size(), static_cast<std::size_t>(room_end_ - room_next_));
        std::memcpy(room_next_, text.data(), n);
        room_next_ += n;
        text.remove_prefix(n);
        if (room_next_ == room_end_) flush();
    }
}

void create(stream& s, std::string_view name, utils::output::files::opening how) {
    // Characters still buffered belong to the file opened before.
    if (s.f.fd != -1) s.flush();
    utils::output::files::create(s.f, name, how);
    s.empty_buffer();
}

void append(stream& s, std::string_view name) {
    if (s.f.fd != -1) s.flush();
    utils::output::files::append(s.f, name);
    s.empty_buffer();
}

void close(stream& s) {
    try {
        s.flush();
    } catch (...) {
        // The characters cannot be written; drop them so that the scope end
        // does not try again, and close the file before reporting.
        s.empty_buffer();
        try {
            utils::output::files::close(s.f);
        } catch (...) {
        }
        throw;
    }
    s.close_file();
}

}  // namespace utils::output::streams::files
