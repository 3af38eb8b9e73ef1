#include "utils/output/streams/files.hpp"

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
    if (buffer_last == 0) return;
    utils::output::files::write(f, std::string_view(buffer, buffer_last));
    buffer_last = 0;
}

void stream::put_chars(std::string_view text) {
    // Most texts are short and fit in what is left of the buffer.
    if (text.size() < buffer_length - buffer_last) {
        std::memcpy(buffer + buffer_last, text.data(), text.size());
        buffer_last += text.size();
        return;
    }
    // Same writes as one put per character: a block goes out each time the
    // buffer fills up.
    while (!text.empty()) {
        std::size_t n = std::min(text.size(), buffer_length - buffer_last);
        std::memcpy(buffer + buffer_last, text.data(), n);
        buffer_last += n;
        text.remove_prefix(n);
        if (buffer_last == buffer_length) flush();
    }
}

void create(stream& s, std::string_view name, bool must_not_exist) {
    // Characters still buffered belong to the file opened before.
    if (s.f.fd != -1) s.flush();
    utils::output::files::create(s.f, name, must_not_exist);
    s.buffer_last = 0;
}

void append(stream& s, std::string_view name) {
    if (s.f.fd != -1) s.flush();
    utils::output::files::append(s.f, name);
    s.buffer_last = 0;
}

void close(stream& s) {
    try {
        s.flush();
    } catch (...) {
        // The characters cannot be written; drop them so that the scope end
        // does not try again, and close the file before reporting.
        s.buffer_last = 0;
        try {
            utils::output::files::close(s.f);
        } catch (...) {
        }
        throw;
    }
    utils::output::files::close(s.f);
}

}  // namespace utils::output::streams::files
