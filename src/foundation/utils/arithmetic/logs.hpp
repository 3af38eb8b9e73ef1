// Floor base-2 logarithms of 32-bit unsigned values.
#pragma once

#include <array>
#include <cstdint>

namespace utils::arithmetic::logs {

// Entry i (1 .. 255) is floor(log2 i); entry 0 is unused and 0.
const std::array<std::int32_t, 256>& log_base_2_table();

// floor(log2 x) for x >= 1; x = 0 raises CONSTRAINT_ERROR.
std::int32_t floor_log_base_2(std::uint32_t x);

}  // namespace utils::arithmetic::logs
