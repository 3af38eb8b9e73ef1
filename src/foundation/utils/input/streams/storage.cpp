/*
 * Hands out characters of a string view in runs or blocks, `last` being the position that both
 * advance.
 */
#include "utils/input/streams/storage.hpp"

#include <algorithm>

namespace utils::input::streams::storage {

std::string stream::name() const {
    std::string text = "<Storage stream containing \"";
    text += contents.substr(0, 40);
    text += "\">";
    return text;
}

void stream::take_plain_run(std::string& line) {
    std::string_view rest = contents.substr(last);
    // npos is the largest size_t, so min picks the nearer terminator and yields npos only when
    // neither occurs.
    std::size_t n = std::min(rest.find('\n'), rest.find('\r'));
    if (n == std::string_view::npos) n = rest.size();
    line.append(rest.substr(0, n));
    last += n;
}

std::size_t stream::read_block_method(char* items, std::size_t length) {
    std::size_t size = std::min(length, contents.size() - std::min(last, contents.size()));
    contents.copy(items, size, last);
    last += size;
    return size;
}

}  // namespace utils::input::streams::storage
