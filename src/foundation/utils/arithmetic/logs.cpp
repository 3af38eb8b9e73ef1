/*
 * Finds floor(log2 x) of a 32-bit value by taking its highest non-zero byte, looking that up in a
 * 256-entry table and adding the byte's bit offset.
 */
#include "utils/arithmetic/logs.hpp"

#include "utils/exceptions.hpp"

namespace utils::arithmetic::logs {

const std::array<std::int32_t, 256>& log_base_2_table() {
    static const std::array<std::int32_t, 256>& table = *new std::array<std::int32_t, 256>([] {
        std::array<std::int32_t, 256> t{};
        for (int k = 0; k <= 7; ++k) {
            for (int i = 1 << k; i < (2 << k); ++i) t[i] = k;
        }
        return t;
    }());
    return table;
}

std::int32_t floor_log_base_2(std::uint32_t x) {
    if (x == 0) exceptions::raise_exception<constraint_error>("floor_log_base_2: zero");
    const auto& table = log_base_2_table();
    if (x >> 24) return 24 + table[x >> 24];
    if (x >> 16) return 16 + table[x >> 16];
    // For x = 1000, x >> 8 is 3, giving 8 + 1 = 9.
    if (x >> 8) return 8 + table[x >> 8];
    return table[x];
}

}  // namespace utils::arithmetic::logs
