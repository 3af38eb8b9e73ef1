/*
 * Opens and closes file-backed character streams.
 */
#include "utils/input/streams/files.hpp"

namespace utils::input::streams::files {

void open(stream& s, std::string_view name) {
    utils::input::files::open(s.f, name);
    // Both at buffer_length mean a spent buffer whose source goes on, so the next read refills it.
    s.last = s.buffer_length;
    s.buffer_last = s.buffer_length;
    s.look_ahead = false;
}

void close(stream& s) { utils::input::files::close(s.f); }

}  // namespace utils::input::streams::files
