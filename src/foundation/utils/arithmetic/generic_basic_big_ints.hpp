// Arbitrary-precision integers held in one signed 32-bit word.
//
// Words within +-268,435,455 are the value itself; a larger magnitude is
// interned in unique_unsigned_ints and the word is its id with the value's
// sign.  A few reserved words stand for the infinities and for "no value":
//
//   300,000,219 / -300,000,219   max_finite / min_finite, +-(2^4096 - 1)
//   300,000,220 / -300,000,220   +Inf / -Inf
//   300,000,221 / -300,000,221   +More_Than_Inf / -More_Than_Inf (the
//                                successor of +Inf, predecessor of -Inf)
//   -400,000,000                 no_big_int
//
// Every value has exactly one word, so equality is word equality and the
// hash is the word.  The operations are one template over a policy that
// says what happens when a result overflows or an infinity rule has no
// answer: the raising instance (big_ints) throws, the saturating instance
// (saturating_big_ints) yields +-Inf or no_big_int.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/arithmetic.hpp"
#include "utils/utils.hpp"
#include "utils/arithmetic/unsigned_ints.hpp"
#include "utils/output/streams.hpp"

namespace utils::arithmetic {

struct raising_policy {
    static constexpr const char* name = "Big_Ints";
    static constexpr bool raise_exception_on_overflow = true;
    static constexpr bool raise_exception_on_illegal_infinities = true;
    static constexpr bool raise_exception_on_legal_infinities = false;
};

struct saturating_policy {
    static constexpr const char* name = "Saturating_Big_Ints";
    static constexpr bool raise_exception_on_overflow = false;
    static constexpr bool raise_exception_on_illegal_infinities = false;
    static constexpr bool raise_exception_on_legal_infinities = false;
};

// One word.  The two instances have distinct types; a word means the same
// value in both (big_int_conversions changes the view).
template <class Policy>
struct basic_big_int {
    std::int32_t word = 0;
    friend constexpr bool operator==(basic_big_int, basic_big_int) = default;
};

template <class Policy>
class generic_basic_big_ints {
public:
    using big_int = basic_big_int<Policy>;
    using big_int_array = std::vector<big_int>;

    static constexpr big_int no_big_int{-400'000'000};
    static constexpr big_int inf{300'000'220};
    static constexpr big_int minus_inf{-300'000'220};
    static constexpr big_int more_than_inf{300'000'221};
    static constexpr big_int minus_more_than_inf{-300'000'221};
    static constexpr big_int max_finite{300'000'219};
    static constexpr big_int min_finite{-300'000'219};
    static constexpr big_int big_false{0};
    static constexpr big_int big_true{1};
    static constexpr big_int finite_flag{99};
    static constexpr big_int minus_sign{-1};
    static constexpr big_int plus_sign{0};

    static constexpr big_int make(std::int32_t word) { return big_int{word}; }
    static constexpr bool is_small(big_int x) {
        return x.word >= small_int_first && x.word <= small_int_last;
    }

    // Classification.
    static constexpr bool is_proper_big_int(big_int x) { return x != no_big_int; }
    static constexpr bool is_zero(big_int x) { return x.word == 0; }
    static constexpr bool is_positive(big_int x) { return x.word > 0; }
    static constexpr bool is_negative(big_int x) { return x.word < 0; }
    static constexpr bool is_boolean(big_int x) { return x.word == 0 || x.word == 1; }
    static constexpr bool is_finite(big_int x) { return x != inf && x != minus_inf; }
    static constexpr bool is_infinite(big_int x) { return !is_finite(x); }
    static constexpr bool either_is_infinite(big_int x, big_int y) {
        return is_infinite(x) || is_infinite(y);
    }
    static bool is_even(big_int x);
    static bool is_odd(big_int x) { return !is_even(x); }
    static constexpr big_int sign(big_int x) {
        return big_int{x.word < 0 ? -1 : (x.word > 0 ? 1 : 0)};
    }
    static constexpr std::int32_t sign_integer(big_int x) { return sign(x).word; }
    static constexpr std::int32_t hash(big_int x) { return x.word; }
    static bool in_range(big_int x, big_int first, big_int last);

    // Conversions.
    static big_int small_to_big_int(small_int i);
    static big_int integer_to_big_int(std::int32_t i);
    static big_int longest_integer_to_big_int(std::int64_t i);
    static big_int modular_to_big_int(std::uint32_t i);
    static big_int longest_modular_to_big_int(std::uint64_t i);
    static bool fits_in_small_int(big_int x);
    static bool fits_in_integer(big_int x);
    static bool fits_in_longest_integer(big_int x);
    static bool fits_in_modular(big_int x);
    static bool fits_in_longest_modular(big_int x);
    static small_int big_to_small_int(big_int x);
    static std::int32_t big_int_to_integer(big_int x);
    static std::int64_t big_int_to_longest_integer(big_int x);
    static std::uint32_t big_int_to_modular(big_int x);
    static std::uint64_t big_int_to_longest_modular(big_int x);
    static constexpr big_int boolean_to_big_int(bool b) { return big_int{b ? 1 : 0}; }
    static bool big_int_to_boolean(big_int x);
    // sign is plus_sign (0) or minus_sign (-1).
    static big_int unsigned_to_big_int(const unsigned_ints::unsigned_int& magnitude, big_int sign);
    // The interned magnitude of a word outside the small range.
    static const unsigned_ints::unsigned_int& magnitude(big_int x);

    // Arithmetic.
    static constexpr big_int int_unary_plus(big_int x) { return x; }
    static big_int int_negate(big_int x);
    static big_int int_abs(big_int x);
    static big_int int_add(big_int x, big_int y);
    static big_int int_subtract(big_int x, big_int y);
    static big_int int_multiply(big_int x, big_int y);
    static big_int int_exponentiate(big_int x, big_int y) {
        return limited_int_exponentiate(x, y, 4096);
    }
    static big_int limited_int_exponentiate(big_int x, big_int y, std::int32_t bit_limit);
    struct quotient_remainder {
        big_int quotient;
        big_int remainder;
    };
    static quotient_remainder int_divide(big_int x, big_int y, rounding_mode rounding);
    static big_int int_quotient(big_int x, big_int y, rounding_mode r) {
        return int_divide(x, y, r).quotient;
    }
    static big_int int_remainder(big_int x, big_int y, rounding_mode r) {
        return int_divide(x, y, r).remainder;
    }
    static big_int int_quotient_round_toward_zero(big_int x, big_int y) {
        return int_quotient(x, y, ROUND_TOWARD_ZERO);
    }
    static big_int int_quotient_round_toward_negative_infinity(big_int x, big_int y) {
        return int_quotient(x, y, ROUND_TOWARD_NEGATIVE_INFINITY);
    }
    static big_int int_remainder_round_toward_zero(big_int x, big_int y) {
        return int_remainder(x, y, ROUND_TOWARD_ZERO);
    }
    static big_int int_remainder_round_toward_negative_infinity(big_int x, big_int y) {
        return int_remainder(x, y, ROUND_TOWARD_NEGATIVE_INFINITY);
    }
    static big_int int_exact_quotient(big_int x, big_int y);
    static big_int gcd(big_int x, big_int y);
    static void incr(big_int& x, big_int by = big_int{1}) { x = int_add(x, by); }
    static void decr(big_int& x, big_int by = big_int{1}) { x = int_subtract(x, by); }
    static big_int successor(big_int x);
    static big_int predecessor(big_int x);
    static big_int shift_left(big_int x, big_int count);
    static big_int shift_right_arithmetic(big_int x, big_int count);
    static std::int32_t floor_log_base_2(big_int x);
    [[noreturn]] static std::int32_t floor_log(big_int x, big_int y);
    static big_int logical_not(big_int x);
    static big_int logical_and(big_int x, big_int y);
    static big_int logical_or(big_int x, big_int y);
    static big_int logical_xor(big_int x, big_int y);
    static big_int bit_and(big_int x, big_int y);
    static big_int bit_or(big_int x, big_int y);
    static big_int bit_xor(big_int x, big_int y);

    // Forms with a small right operand.
    static big_int int_add_small(big_int x, small_int y) { return int_add(x, small_to_big_int(y)); }
    static big_int int_subtract_small(big_int x, small_int y) {
        return int_subtract(x, small_to_big_int(y));
    }
    static big_int int_multiply_small(big_int x, small_int y) {
        return int_multiply(x, small_to_big_int(y));
    }
    static big_int int_exponentiate_small(big_int x, small_int y) {
        return int_exponentiate(x, small_to_big_int(y));
    }
    static void incr_small(big_int& x, small_int by) { incr(x, small_to_big_int(by)); }
    static void decr_small(big_int& x, small_int by) { decr(x, small_to_big_int(by)); }
    static big_int shift_left_small(big_int x, small_int c) {
        return shift_left(x, small_to_big_int(c));
    }
    static big_int shift_right_arithmetic_small(big_int x, small_int c) {
        return shift_right_arithmetic(x, small_to_big_int(c));
    }
    static bool in_range_small(big_int x, small_int first, small_int last) {
        return in_range(x, small_to_big_int(first), small_to_big_int(last));
    }

    // Comparison in the order of values (-Inf < ... < +Inf < More_Than_Inf).
    static bool int_equal(big_int x, big_int y);
    static bool int_not_equal(big_int x, big_int y) { return !int_equal(x, y); }
    static bool int_less_than(big_int x, big_int y);
    static bool int_less_than_or_equal(big_int x, big_int y) { return !int_less_than(y, x); }
    static bool int_greater_than(big_int x, big_int y) { return int_less_than(y, x); }
    static bool int_greater_than_or_equal(big_int x, big_int y) { return !int_less_than(x, y); }
    static utils::comparison compare(big_int x, big_int y);
    static big_int min(big_int x, big_int y) { return int_less_than(x, y) ? x : y; }
    static big_int max(big_int x, big_int y) { return int_less_than(y, x) ? x : y; }
    // Of a non-empty array; an empty one raises CONSTRAINT_ERROR.
    static big_int min(std::span<const big_int> a);
    static big_int max(std::span<const big_int> a);

    // Text.  separator '\0' means none.
    static std::string image(big_int x, char separator = '\0');
    // The first and last index the image text is numbered with (its stream
    // framing).
    struct image_indexes {
        std::int32_t first;
        std::int32_t last;
    };
    static image_indexes image_bounds(big_int x, std::string_view image_text);
    static big_int value(std::string_view s);
    static void dump_big_int(big_int x);
    static void put(output::streams::stream& stream, big_int x, char separator = '\0');
    // Byte-stream form: first index, last index (32-bit little-endian) and
    // the characters of the image.  A short read raises END_ERROR.
    static void big_int_write(std::ostream& stream, big_int x);
    static big_int big_int_read(std::istream& stream);

    // Statistics: seven pairs of (fast-path count, total).
    struct counter_pair {
        std::int32_t fast = 0;
        std::int32_t total = 0;
    };
    struct statistics {
        counter_pair image, int_add, int_multiply, limited_int_exponentiate, int_divide, int_equal,
            basic_less_than;
    };
    static statistics& stats();
    // Start-up: the interned magnitudes and the statistics object; idempotent.
    static void initialize();
    static void reset_statistics();
    static std::string statistics_text();
};

template <class P>
bool operator<(basic_big_int<P> x, basic_big_int<P> y) {
    return generic_basic_big_ints<P>::int_less_than(x, y);
}
template <class P>
bool operator>(basic_big_int<P> x, basic_big_int<P> y) {
    return generic_basic_big_ints<P>::int_less_than(y, x);
}
template <class P>
bool operator<=(basic_big_int<P> x, basic_big_int<P> y) {
    return !generic_basic_big_ints<P>::int_less_than(y, x);
}
template <class P>
bool operator>=(basic_big_int<P> x, basic_big_int<P> y) {
    return !generic_basic_big_ints<P>::int_less_than(x, y);
}
template <class P>
basic_big_int<P> operator+(basic_big_int<P> x, basic_big_int<P> y) {
    return generic_basic_big_ints<P>::int_add(x, y);
}
template <class P>
basic_big_int<P> operator-(basic_big_int<P> x, basic_big_int<P> y) {
    return generic_basic_big_ints<P>::int_subtract(x, y);
}
template <class P>
basic_big_int<P> operator-(basic_big_int<P> x) {
    return generic_basic_big_ints<P>::int_negate(x);
}
template <class P>
basic_big_int<P> operator*(basic_big_int<P> x, basic_big_int<P> y) {
    return generic_basic_big_ints<P>::int_multiply(x, y);
}

extern template class generic_basic_big_ints<raising_policy>;
extern template class generic_basic_big_ints<saturating_policy>;

}  // namespace utils::arithmetic
