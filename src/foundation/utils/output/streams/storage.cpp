#include "utils/output/streams/storage.hpp"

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

void stream::put_chars(std::string_view text) {
    // Whatever fits goes in at once; the character that would pass the limit
    // takes the single-character path so the marker and the failure come
    // exactly as they would one put at a time.
    if (num_chars_limit >= 0) {
        std::int32_t used = chars::length(buffer);
        std::size_t room = num_chars_limit > used ? static_cast<std::size_t>(num_chars_limit - used) : 0;
        std::size_t n = std::min(room, text.size());
        chars::append(buffer, std::span<const char>(text.data(), n));
        text.remove_prefix(n);
    }
    if (!text.empty()) put(text.front());
}

}  // namespace utils::output::streams::storage
