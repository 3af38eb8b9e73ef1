// The saturating big integers: overflow yields +Inf or -Inf and an illegal
// combination of infinities yields no_big_int, never an exception.  The big
// integer used across the system: bounds of number sets, identifiers and
// counters of the history database.
#pragma once

#include "utils/arithmetic/generic_basic_big_ints.hpp"

namespace utils::arithmetic::saturating_big_ints {

using basic_big_ints = generic_basic_big_ints<saturating_policy>;
using big_int = basic_big_ints::big_int;
using big_int_array = basic_big_ints::big_int_array;

inline constexpr big_int no_big_int = basic_big_ints::no_big_int;
inline constexpr big_int inf = basic_big_ints::inf;
inline constexpr big_int minus_inf = basic_big_ints::minus_inf;
inline constexpr big_int more_than_inf = basic_big_ints::more_than_inf;
inline constexpr big_int max_finite = basic_big_ints::max_finite;
inline constexpr big_int min_finite = basic_big_ints::min_finite;

inline void initialize() { basic_big_ints::initialize(); }
inline big_int integer_to_big_int(std::int32_t i) { return basic_big_ints::integer_to_big_int(i); }
inline std::int32_t big_int_to_integer(big_int x) { return basic_big_ints::big_int_to_integer(x); }
// The value as a signed 32-bit integer; a value outside that range, an
// infinity or no_big_int raises CONSTRAINT_ERROR.
inline std::int32_t big_int_to_signed(big_int x) { return basic_big_ints::big_int_to_integer(x); }
inline std::string image(big_int x, char separator = '\0') {
    return basic_big_ints::image(x, separator);
}
inline big_int value(std::string_view s) { return basic_big_ints::value(s); }
inline big_int min(std::span<const big_int> a) { return basic_big_ints::min(a); }
inline big_int max(std::span<const big_int> a) { return basic_big_ints::max(a); }

}  // namespace utils::arithmetic::saturating_big_ints
