#include "utils/output/streams/storage.hpp"

#include <algorithm>

namespace utils::output::streams::storage {

void stream::put(char c) {
    if (num_chars_limit >= 0 && chars::length(buffer) < num_chars_limit) {
        chars::append(buffer, c);
        return;
    }
    if (num_chars_limit != -1) {
        for (char dot : {'.', '.', '.'}) chars::append(buffer, dot);
        num_chars_limit = -1;
    }
    throw limit_reached();
}

void stream::append_run(std::string_view run) {
    if (run.empty()) return;
    // The buffer is made large enough first, growing by half at least as it
    // would one character at a time, then the run is copied in at once.
    const std::int32_t used = chars::length(buffer);
    const std::int32_t needed = used + static_cast<std::int32_t>(run.size());
    if (needed > reserved_)
        reserved_ = std::max(needed, utils::sequences::bigger_length(reserved_));
    // A request within the buffer's capacity leaves it as it is.
    chars::init_buffer(buffer, needed > chars::initial_buffer_length ? reserved_ : needed);
    chars::shrink(buffer, needed);
    std::copy(run.begin(), run.end(), chars::writable_view(buffer).begin() + used);
}

void stream::put_chars_beyond_room(std::string_view text) {
    // Whatever fits goes in at once; the character that would pass the limit
    // takes the single-character path so the marker and the failure come
    // exactly as they would one put at a time.
    if (num_chars_limit >= 0) {
        std::int32_t used = chars::length(buffer);
        std::size_t room =
            num_chars_limit > used ? static_cast<std::size_t>(num_chars_limit - used) : 0;
        std::size_t n = std::min(room, text.size());
        append_run(text.substr(0, n));
        text.remove_prefix(n);
    }
    if (!text.empty()) put(text.front());
}

}  // namespace utils::output::streams::storage
