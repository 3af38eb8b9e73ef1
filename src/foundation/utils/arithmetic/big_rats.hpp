// Exact rationals: a pair of raising big integers with signed zeros and
// infinities.
//
//   finite non-zero   num /= 0, den > 0, no common factor
//   +0 / -0           (0, 1) / (0, -1), the only value with den < 0
//   +Inf / -Inf       (+Inf, 1) / (-Inf, 1)
//   no_big_rat        (no_big_int, no_big_int)
//
// A pair with exactly one word no_big_int is invalid; every operation checks
// its operands and raises ILLEGAL_OPERATION for it and for no_big_rat.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/arithmetic/big_ints.hpp"

namespace utils::arithmetic::big_rats {

using big_ints::big_int;

struct big_rat {
    big_int num;
    big_int den;
};
using big_rat_array = std::vector<big_rat>;

inline constexpr big_rat no_big_rat{big_ints::no_big_int, big_ints::no_big_int};

// Construction.
big_rat from_big_int(big_int x);
big_rat negate_from_big_int(big_int x);  // -x; for 0 the negative zero
big_rat from_integer(std::int32_t i);
big_rat plus(std::int32_t i);   // (i, 1)
big_rat minus(std::int32_t i);  // -(i, 1); minus(0) is the negative zero
// num/den in lowest terms with the sign on the numerator; 0/0 raises
// PROGRAM_ERROR; 0/den is +0 for den > 0 and -0 for den < 0.
big_rat normalize(big_int num, big_int den);
big_rat normalize_sign(big_rat x);
big_rat divide(big_int num, big_int den);  // normalize
big_rat divide(std::int32_t num, std::int32_t den);
inline big_int numerator(big_rat x) { return x.num; }
inline big_int denominator(big_rat x) { return x.den; }

// Classification.
bool is_proper_big_rat(big_rat x);
bool is_finite(big_rat x);
bool is_zero(big_rat x);
bool is_negative(big_rat x);  // -0 is not negative
bool is_positive(big_rat x);
big_int sign(big_rat x);
std::int32_t sign_integer(big_rat x);
std::int32_t copy_sign(big_rat x);  // -1 for -0
bool is_integer(big_rat x);
bool rat_is_integer(big_rat x);

// Comparison.  Equality treats +0 and -0 as equal; identical does not.
bool identical(big_rat x, big_rat y);
bool operator==(big_rat x, big_rat y);
bool operator<(big_rat x, big_rat y);
bool operator>(big_rat x, big_rat y);
bool operator<=(big_rat x, big_rat y);
bool operator>=(big_rat x, big_rat y);
utils::comparison compare(big_rat x, big_rat y);
big_rat min(big_rat x, big_rat y);
big_rat max(big_rat x, big_rat y);
big_rat min(std::span<const big_rat> a);
big_rat max(std::span<const big_rat> a);
bool in_range(big_rat x, big_rat first, big_rat last);
// The word of num xor the word of den (so +0 and -0 hash differently).
std::int32_t hash(big_rat x);

// Arithmetic.  An overflow of the big integers while adding or multiplying
// finite rationals surfaces as POSITIVE_UNDERFLOW or NEGATIVE_UNDERFLOW.
big_rat rat_add(big_rat x, big_rat y);
big_rat rat_subtract(big_rat x, big_rat y);
big_rat rat_multiply(big_rat x, big_rat y);
big_rat rat_divide(big_rat x, big_rat y);
big_rat rat_exponentiate(big_rat x, big_int n);
big_rat reciprocal(big_rat x);
big_rat rat_abs(big_rat x);
big_rat rat_negate(big_rat x);
inline big_rat rat_unary_plus(big_rat x) { return x; }
void incr(big_rat& x, big_rat by);
void decr(big_rat& x, big_rat by);
inline big_rat operator+(big_rat x, big_rat y) { return rat_add(x, y); }
inline big_rat operator-(big_rat x, big_rat y) { return rat_subtract(x, y); }
inline big_rat operator*(big_rat x, big_rat y) { return rat_multiply(x, y); }
inline big_rat operator/(big_rat x, big_rat y) { return rat_divide(x, y); }
inline big_rat operator-(big_rat x) { return rat_negate(x); }

// To big integers.
big_int floor(big_rat x);
big_int truncate(big_rat x);
[[noreturn]] big_int ceiling(big_rat x);  // not provided
big_int round(big_rat x, rounding_mode rounding);
big_int to_exact_big_int(big_rat x);

std::string image(big_rat x);
[[noreturn]] big_rat value(std::string_view s);  // not provided

}  // namespace utils::arithmetic::big_rats
