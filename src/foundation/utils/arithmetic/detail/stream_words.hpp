// The 32-bit words of the arithmetic byte-stream forms: four bytes, least
// significant first, whatever the host's byte order.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "utils/arithmetic.hpp"
#include "utils/exceptions.hpp"

namespace utils::arithmetic::detail {

inline void write_i32(std::ostream& s, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    s.write(b, 4);
}

// `reader` names the operation in the END_ERROR raised when the stream ends
// inside a word.
inline std::int32_t read_i32(std::istream& s, std::string_view reader) {
    unsigned char b[4];
    s.read(reinterpret_cast<char*>(b), 4);
    if (s.gcount() != 4)
        exceptions::raise_exception<end_error>(std::string(reader) +
                                               ": stream ends inside an integer");
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

}  // namespace utils::arithmetic::detail
