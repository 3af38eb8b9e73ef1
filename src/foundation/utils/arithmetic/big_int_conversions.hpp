// A word of one big-integer instance taken as a word of the other; the
// words mean the same value in both.
#pragma once

#include "utils/arithmetic/big_ints.hpp"
#include "utils/arithmetic/saturating_big_ints.hpp"

namespace utils::arithmetic::big_int_conversions {

constexpr saturating_big_ints::big_int to_saturating(big_ints::big_int x) { return {x.word}; }
constexpr big_ints::big_int to_overflowing(saturating_big_ints::big_int x) { return {x.word}; }

}  // namespace utils::arithmetic::big_int_conversions
