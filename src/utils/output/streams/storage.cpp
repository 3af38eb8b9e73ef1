#include "utils/output/streams/storage.hpp"

namespace utils::output::streams::storage {

void stream::put(char c) {
    if (num_chars_limit >= 0 && buffer.size() < static_cast<std::size_t>(num_chars_limit)) {
        buffer += c;
        return;
    }
    if (num_chars_limit != -1) {
        buffer += "...";
        num_chars_limit = -1;
    }
    throw limit_reached();
}

void stream::put_chars(std::string_view text) {
    // Whatever fits goes in at once; the character that would pass the limit
    // takes the single-character path so the marker and the failure come
    // exactly as they would one put at a time.
    if (num_chars_limit >= 0) {
        std::size_t room = static_cast<std::size_t>(num_chars_limit) > buffer.size()
                               ? static_cast<std::size_t>(num_chars_limit) - buffer.size()
                               : 0;
        std::size_t n = std::min(room, text.size());
        buffer.append(text.data(), n);
        text.remove_prefix(n);
    }
    if (!text.empty()) put(text.front());
}

}  // namespace utils::output::streams::storage
