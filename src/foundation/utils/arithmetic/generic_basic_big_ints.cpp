/*
 * Implements big integers that fit in one 32-bit word. A small value is the word itself; a larger
 * one is the id of a magnitude interned in unique_unsigned_ints, negated for negative numbers, and
 * a few words are reserved for infinities and the like. Most operations try a path on small words,
 * then settle the infinities, then take the words apart into sign and magnitude, compute, and turn
 * the result back into a word through from_magnitude. The policy P decides whether overflow and
 * illegal infinities raise or yield a special word. Usage counters are kept per policy, and
 * initialize must run once to set up the interning table and the statistics.
 */
#include "utils/arithmetic/generic_basic_big_ints.hpp"

#include <climits>
#include <cstdio>
#include <istream>
#include <ostream>

#include "utils/arithmetic/detail/statistics_objects.hpp"
#include "utils/arithmetic/detail/stream_words.hpp"
#include "utils/arithmetic/logs.hpp"
#include "utils/arithmetic/unique_unsigned_ints.hpp"

namespace utils::arithmetic {

using unsigned_ints::unsigned_int;

namespace {

// This is the index of the highest digit allowed, counted from 0. Digits have 16 bits, so 256 of
// them make 4096 bits.
constexpr std::int32_t max_magnitude_last = 255;  // 256 digits: at most 2^4096 - 1
// Bounds for results computed in plain 64-bit arithmetic. Two factors within them multiply to at
// most 1.6e17 in size, so such a product cannot overflow an int64.
constexpr std::int64_t product_bound_low = -400'000'000, product_bound_high = 399'999'999;

inline void bump(std::int32_t& c) {
    // Sticks at the maximum, because incrementing past it would be signed overflow.
    if (c < INT32_MAX) ++c;
}

// A word taken apart into its magnitude and sign.
struct parts {
    // Points either at `local`, for a small word, or into the interning table. A copy of a filled
    // object would still point at the `local` of the original, so pass it by reference only.
    const unsigned_int* mag = nullptr;
    unsigned_int local;
    bool negative = false;
};

// Fills p for a word that has a digit value. Words without one raise, so callers must deal with
// the infinities before they come here.
void take_apart(std::int32_t w, parts& p) {
    p.negative = w < 0;
    if (w >= small_int_first && w <= small_int_last) {
        // Small words have no entry in the table, so their magnitude is built in p itself and
        // lives as long as p does.
        p.local = unsigned_ints::small_conversions::signed_to_unsigned(w < 0 ? -w : w);
        p.mag = &p.local;
        return;
    }
    // This word is negative, so it has to be caught before its sign is stripped and the rest is
    // treated as an id.
    if (w == -400'000'000)
        exceptions::raise_exception<constraint_error>("big integer: no_big_int has no value");
    const std::int32_t id = w < 0 ? -w : w;
    if (id < big_int_id_first || id > big_int_id_last)
        exceptions::raise_exception<constraint_error>("big integer: not a big-integer word");
    p.mag = unique_unsigned_ints::to_unsigned_int_ptr(id);  // raises for the reserved ids
}

// Writes the digits from the right end of the buffer, putting a separator in front of each further
// group of three: 1234567 with ',' gives "1,234,567". A '\0' separator means no grouping. The
// longest 64-bit number needs 20 digits and 6 separators, which fits in 40 characters.
std::string grouped_digits(std::uint64_t magnitude, char separator) {
    char buf[40];
    int pos = 40, n = 0;
    // The body runs at least once, so 0 yields "0" and not an empty text.
    do {
        if (n > 0 && n % 3 == 0 && separator != '\0') buf[--pos] = separator;
        buf[--pos] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++n;
    } while (magnitude != 0);
    return std::string(buf + pos, static_cast<std::size_t>(40 - pos));
}

void write_i32(std::ostream& s, std::int32_t v) { detail::write_i32(s, v); }

std::int32_t read_i32(std::istream& s) { return detail::read_i32(s, "big_int_read"); }

}  // namespace

template <class P>
typename generic_basic_big_ints<P>::statistics& generic_basic_big_ints<P>::stats() {
    // Allocated on first use and never destroyed, so counting still works while other static
    // objects are being torn down. Each policy has its own counters.
    static statistics& s = *new statistics();
    return s;
}

template <class P>
void generic_basic_big_ints<P>::initialize() {
    static bool done = false;
    if (done) return;
    // Set before the work starts, so repeated calls do not register a second statistics object.
    // The flag is a plain bool without locking.
    done = true;
    unique_unsigned_ints::initialize();
    detail::register_statistics(3, [](int) { return statistics_text(); });
}

template <class P>
void generic_basic_big_ints<P>::reset_statistics() {
    stats() = statistics();
}

namespace {
template <class P>
struct policy_ops {
    using ops = generic_basic_big_ints<P>;
    using big_int = typename ops::big_int;

    // Either raises, with the exception type chosen by the sign, or returns the infinity of that
    // sign. Callers return its result directly and so work under both policies.
    static big_int overflow(bool negative) {
        if constexpr (P::raise_exception_on_overflow) {
            if (negative) exceptions::raise_exception<negative_overflow>("big integer overflow");
            exceptions::raise_exception<positive_overflow>("big integer overflow");
        }
        return negative ? ops::minus_inf : ops::inf;
    }
    // Raises or yields no_big_int, depending on the policy.
    static big_int illegal() {
        if constexpr (P::raise_exception_on_illegal_infinities)
            exceptions::raise_exception<illegal_infinities>(
                "big integer: illegal combination of infinities");
        return ops::no_big_int;
    }
    // The word of magnitude m with the given sign; more than 256 digits is an
    // overflow.
    static big_int from_magnitude(const unsigned_int& m, bool negative) {
        // An empty magnitude, that is zero, has a negative highest index, so it passes this test
        // and becomes the small word 0.
        const std::int32_t last = unsigned_ints::max_digit(m);
        if (last > max_magnitude_last) return overflow(negative);
        std::int32_t w;
        // A value that fits must become a small word and is never interned. This gives each value
        // a single word, which int_equal relies on when it compares words only.
        if (unsigned_ints::fits_in_small_int(m, last))
            w = unsigned_ints::unsigned_to_small_int(m, last);
        else
            w = unique_unsigned_ints::intern_unsigned(m);
        return big_int{negative ? -w : w};
    }
    static big_int from_int64(std::int64_t v) {
        if (is_small_int(v)) return big_int{static_cast<std::int32_t>(v)};
        // Negating INT64_MIN directly would overflow. Adding 1 first gives -(2^63 - 1), whose
        // negation fits, and the last 1 is added back in unsigned arithmetic to reach 2^63.
        const std::uint64_t mag =
            v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
        return from_magnitude(
            unsigned_ints::modular_conversions<std::uint64_t>::modular_to_unsigned(mag), v < 0);
    }
    // +-Inf by sign rule of two non-infinity-rule signs.
    static bool neg(big_int x) { return x.word < 0; }
};
}  // namespace

template <class P>
bool generic_basic_big_ints<P>::is_even(big_int x) {
    // The lowest bit also tells the parity of negative words in two's complement: -3 & 1 is 1.
    if (is_small(x)) return (x.word & 1) == 0;
    parts p;
    take_apart(x.word, p);
    return unsigned_ints::is_even(*p.mag);
}

template <class P>
bool generic_basic_big_ints<P>::in_range(big_int x, big_int first, big_int last) {
    return int_less_than_or_equal(first, x) && int_less_than_or_equal(x, last);
}

// Conversions.
template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::small_to_big_int(
    small_int i) {
    return policy_ops<P>::from_int64(i);
}
template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::integer_to_big_int(
    std::int32_t i) {
    return policy_ops<P>::from_int64(i);
}
template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::longest_integer_to_big_int(
    std::int64_t i) {
    if (is_small_int(i)) return big_int{static_cast<std::int32_t>(i)};
    // The value is passed on in its non-positive form, since every int64 has one, while INT64_MIN
    // has no positive counterpart.
    return policy_ops<P>::from_magnitude(
        unsigned_ints::conversions<std::int64_t>::negate_to_unsigned(i < 0 ? i : -i), i < 0);
}
template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::modular_to_big_int(
    std::uint32_t i) {
    // Every 32-bit unsigned value fits in an int64, so the signed route loses nothing.
    return policy_ops<P>::from_int64(static_cast<std::int64_t>(i));
}
template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::longest_modular_to_big_int(
    std::uint64_t i) {
    return policy_ops<P>::from_magnitude(
        unsigned_ints::modular_conversions<std::uint64_t>::modular_to_unsigned(i), false);
}

namespace {
template <class Ops, class T>
bool fits_signed(typename Ops::big_int x) {
    if (Ops::is_small(x))
        return x.word >= std::numeric_limits<T>::min() && x.word <= std::numeric_limits<T>::max();
    // These words have no magnitude to test, so they answer false here and do not reach
    // take_apart.
    if (Ops::is_infinite(x) || x == Ops::no_big_int || x == Ops::more_than_inf ||
        x == Ops::minus_more_than_inf)
        return false;
    parts p;
    take_apart(x.word, p);
    // The sign picks the test because the ranges differ by one: a magnitude of 2^31 fits in an
    // int32 when negative but not when positive.
    return p.negative ? unsigned_ints::conversions<T>::fits_in_signed_integer_negated(*p.mag)
                      : unsigned_ints::conversions<T>::fits_in_signed_integer(*p.mag);
}
template <class Ops, class T>
T to_signed(typename Ops::big_int x) {
    if (Ops::is_small(x)) {
        if (x.word < std::numeric_limits<T>::min() || x.word > std::numeric_limits<T>::max())
            exceptions::raise_exception<constraint_error>(
                "big integer conversion: value out of range");
        return static_cast<T>(x.word);
    }
    // Asking fits_signed first turns infinities and no_big_int into the same "out of range" error
    // as a value that is too large.
    if (!fits_signed<Ops, T>(x))
        exceptions::raise_exception<constraint_error>("big integer conversion: value out of range");
    parts p;
    take_apart(x.word, p);
    return p.negative ? unsigned_ints::conversions<T>::unsigned_to_negated(*p.mag)
                      : unsigned_ints::conversions<T>::unsigned_to_signed(*p.mag);
}
template <class Ops, class T>
bool fits_modular(typename Ops::big_int x) {
    // Small values lie far below 2^32, so a non-negative one fits either unsigned type.
    if (Ops::is_small(x)) return x.word >= 0;
    // The sign test also covers no_big_int and the negative infinities, whose words are below
    // zero.
    if (x.word < 0 || Ops::is_infinite(x) || x == Ops::more_than_inf) return false;
    parts p;
    take_apart(x.word, p);
    return unsigned_ints::modular_conversions<T>::fits_in_modular_integer(*p.mag);
}
template <class Ops, class T>
T to_modular(typename Ops::big_int x) {
    if (!fits_modular<Ops, T>(x))
        exceptions::raise_exception<constraint_error>("big integer conversion: value out of range");
    if (Ops::is_small(x)) return static_cast<T>(x.word);
    parts p;
    take_apart(x.word, p);
    return unsigned_ints::modular_conversions<T>::unsigned_to_modular(*p.mag);
}
}  // namespace

template <class P>
bool generic_basic_big_ints<P>::fits_in_small_int(big_int x) {
    return is_small(x);
}
template <class P>
bool generic_basic_big_ints<P>::fits_in_integer(big_int x) {
    return fits_signed<generic_basic_big_ints, std::int32_t>(x);
}
template <class P>
bool generic_basic_big_ints<P>::fits_in_longest_integer(big_int x) {
    return fits_signed<generic_basic_big_ints, std::int64_t>(x);
}
template <class P>
bool generic_basic_big_ints<P>::fits_in_modular(big_int x) {
    return fits_modular<generic_basic_big_ints, std::uint32_t>(x);
}
template <class P>
bool generic_basic_big_ints<P>::fits_in_longest_modular(big_int x) {
    return fits_modular<generic_basic_big_ints, std::uint64_t>(x);
}
template <class P>
small_int generic_basic_big_ints<P>::big_to_small_int(big_int x) {
    if (!is_small(x))
        exceptions::raise_exception<constraint_error>("big_to_small_int: value out of range");
    return x.word;
}
template <class P>
std::int32_t generic_basic_big_ints<P>::big_int_to_integer(big_int x) {
    return to_signed<generic_basic_big_ints, std::int32_t>(x);
}
template <class P>
std::int64_t generic_basic_big_ints<P>::big_int_to_longest_integer(big_int x) {
    return to_signed<generic_basic_big_ints, std::int64_t>(x);
}
template <class P>
std::uint32_t generic_basic_big_ints<P>::big_int_to_modular(big_int x) {
    return to_modular<generic_basic_big_ints, std::uint32_t>(x);
}
template <class P>
std::uint64_t generic_basic_big_ints<P>::big_int_to_longest_modular(big_int x) {
    return to_modular<generic_basic_big_ints, std::uint64_t>(x);
}
template <class P>
bool generic_basic_big_ints<P>::big_int_to_boolean(big_int x) {
    if (!is_boolean(x))
        exceptions::raise_exception<constraint_error>("big_int_to_boolean: not 0 or 1");
    return x.word == 1;
}
template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::unsigned_to_big_int(
    const unsigned_int& m, big_int sign) {
    // Only the sign of the `sign` word counts. A zero magnitude is not marked negative, whatever
    // sign is given.
    return policy_ops<P>::from_magnitude(m, sign.word < 0 && unsigned_ints::max_digit(m) >= 0);
}
// Gives the digits of an interned value without its sign. Small words raise, since they have no
// entry in the table; the reference points into that table.
template <class P>
const unsigned_int& generic_basic_big_ints<P>::magnitude(big_int x) {
    const std::int32_t id = x.word < 0 ? -x.word : x.word;
    if (x == no_big_int || id < big_int_id_first || id > big_int_id_last)
        exceptions::raise_exception<constraint_error>("magnitude: not an interned word");
    return *unique_unsigned_ints::to_unsigned_int_ptr(id);
}

// Arithmetic.
template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::int_negate(big_int x) {
    // no_big_int is an ordinary negative number as a word, so without this test it would be
    // negated into a different word.
    if (x == no_big_int) exceptions::raise_exception<constraint_error>("int_negate: no_big_int");
    // The sign lives in the word alone, so no new magnitude is interned.
    return big_int{-x.word};
}
template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::int_abs(big_int x) {
    if (x == no_big_int) exceptions::raise_exception<constraint_error>("int_abs: no_big_int");
    return big_int{x.word < 0 ? -x.word : x.word};
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::int_add(big_int x,
                                                                               big_int y) {
    using ops = policy_ops<P>;
    auto& c = stats().int_add;
    bump(c.total);
    if (is_small(x) && is_small(y)) {
        const std::int32_t r = x.word + y.word;  // |r| < 2^29: no overflow
        if (is_small_int(r)) {
            bump(c.fast);
            return big_int{r};
        }
        // Reached when two small values add up to one outside the small range; the sum then has to
        // be interned.
        return ops::from_int64(r);
    }
    if (x == inf || x == minus_inf || y == inf || y == minus_inf) {
        // Opposite infinities have no sum. In the remaining cases at least one operand is infinite
        // and decides the result, however large the finite one is.
        if ((x == inf && y == minus_inf) || (x == minus_inf && y == inf)) return ops::illegal();
        return (x == minus_inf || y == minus_inf) ? minus_inf : inf;
    }
    parts a, b;
    take_apart(x.word, a);
    take_apart(y.word, b);
    if (a.negative == b.negative)
        return ops::from_magnitude(unsigned_ints::unsigned_add(*a.mag, *b.mag), a.negative);
    // With different signs the smaller magnitude is subtracted from the larger, and the larger one
    // gives the sign: for 2^40 + -(2^41) the order is negative, so the result is -(2^41 - 2^40) =
    // -(2^40).
    const int order = unsigned_ints::unsigned_order(*a.mag, *b.mag);
    if (order == 0) return big_int{0};
    if (order > 0)
        return ops::from_magnitude(unsigned_ints::unsigned_subtract(*a.mag, *b.mag), a.negative);
    return ops::from_magnitude(unsigned_ints::unsigned_subtract(*b.mag, *a.mag), b.negative);
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::int_subtract(big_int x,
                                                                                    big_int y) {
    // Shares the code and the counters of int_add. A y of no_big_int already raises in int_negate.
    return int_add(x, int_negate(y));
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::int_multiply(big_int x,
                                                                                    big_int y) {
    using ops = policy_ops<P>;
    auto& c = stats().int_multiply;
    bump(c.total);
    if (is_small(x) && is_small(y)) {
        // Two small factors cannot overflow 64 bits. Products outside the bounds fall through to
        // the digit-wise multiplication below.
        const std::int64_t r = static_cast<std::int64_t>(x.word) * y.word;
        if (r >= product_bound_low && r <= product_bound_high) {
            if (is_small_int(r)) {
                bump(c.fast);
                return big_int{static_cast<std::int32_t>(r)};
            }
            return ops::from_int64(r);
        }
    }
    if (either_is_infinite(x, y)) {
        // Zero times an infinity has no meaningful value, so it must be sorted out before the rule
        // of signs applies.
        if (x.word == 0 || y.word == 0) return ops::illegal();
        return (x.word < 0) == (y.word < 0) ? inf : minus_inf;
    }
    parts a, b;
    take_apart(x.word, a);
    take_apart(y.word, b);
    const bool negative = a.negative != b.negative;
    const std::int32_t la = unsigned_ints::max_digit(*a.mag), lb = unsigned_ints::max_digit(*b.mag);
    // Stops hopeless products before any digits are multiplied. Highest indexes 200 and 56 add up
    // to 256, so the product is at least 2^(16*256). A sum of 255 may still carry into one more
    // digit, which from_magnitude then catches. A zero factor has a negative index and is let
    // through.
    if (la >= 0 && lb >= 0 && la + lb > max_magnitude_last)
        return ops::overflow(negative);  // at least 2^4096
    return ops::from_magnitude(unsigned_ints::unsigned_multiply(*a.mag, *b.mag), negative);
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::limited_int_exponentiate(
    big_int x, big_int y, std::int32_t bit_limit) {
    using ops = policy_ops<P>;
    auto& c = stats().limited_int_exponentiate;
    bump(c.total);
    if (is_small(x) && is_small(y)) {
        if (y.word < 0)
            exceptions::raise_exception<constraint_error>("int_exponentiate: negative exponent");
        // Binary exponentiation in 64 bits while the value stays within the
        // bound; otherwise fall through to the magnitudes.
        std::int64_t result = 1, base = x.word;
        // Consumes the exponent from its lowest bit while base is squared. For 3^5 the result
        // becomes 3, base goes to 9 and then 81, and the last bit gives 3*81 = 243.
        std::uint32_t e = static_cast<std::uint32_t>(y.word);
        bool within = true;
        while (e != 0) {
            if (e & 1u) {
                result *= base;
                if (result < product_bound_low || result > product_bound_high) {
                    within = false;
                    break;
                }
            }
            e >>= 1;
            // Leaving before the squaring matters: base is not needed any more, and squaring it
            // could exceed the bound for a result that fits.
            if (e == 0) break;
            base *= base;
            // A square is not negative, so only the upper bound has to be tested.
            if (base > product_bound_high) {
                within = false;
                break;
            }
        }
        if (within) {
            if (is_small_int(result)) {
                bump(c.fast);
                return big_int{static_cast<std::int32_t>(result)};
            }
            return ops::from_int64(result);
        }
    }
    if (either_is_infinite(x, y)) {
        // The order of these rules matters: bases 1 and 0 are settled before the general cases.
        // What matches none of them, such as Inf^0 or a negative base below an infinite exponent,
        // is an illegal combination.
        if (x.word == 1) return big_int{1};
        if (x.word == 0 && y == inf) return big_int{0};
        if (x.word == 0 && y == minus_inf) return inf;
        if (x == minus_inf && y.word > 0) {
            // The sign of (-Inf)^y depends on whether y is even, and an infinite y is neither even
            // nor odd.
            if (y == inf)
                exceptions::raise_exception<constraint_error>(
                    "int_exponentiate: parity of an infinity");
            return is_even(y) ? inf : minus_inf;
        }
        if ((x == inf && y.word > 0) || (y == inf && x.word > 0)) return inf;
        if (y == minus_inf && int_less_than(big_int{1}, x)) return big_int{0};
        return ops::illegal();
    }
    // Turns the bit limit into the index of the highest digit allowed: 4096 gives 4095/16 = 255.
    // The limit works in whole digits, so 20 bits give index 1 and let up to 32 bits pass.
    const std::int32_t digit_limit = (bit_limit - 1) / 16;
    if (digit_limit < 1)
        exceptions::raise_exception<constraint_error>("int_exponentiate: bit limit too small");
    parts a;
    take_apart(x.word, a);
    // is_odd would raise for no_big_int, so that word is kept away from it.
    const bool y_odd = y != no_big_int && is_odd(y);
    const bool negative = a.negative && y_odd;
    // 0, 1 and -1 stay small whatever the (non-negative) exponent.
    if (is_small(x) && x.word >= -1 && x.word <= 1 && y.word > 0)
        return big_int{negative ? -1 : x.word * x.word};
    if (y.word < 0 || !fits_in_modular(y)) return ops::overflow(negative);
    std::uint32_t e = big_int_to_modular(y);
    unsigned_int result{1};
    unsigned_int base = unsigned_ints::normalized(*a.mag);
    while (e != 0) {
        if (e & 1u) {
            result = unsigned_ints::unsigned_multiply(result, base);
            // Results that fit in a small word are exempt from the digit limit.
            if (unsigned_ints::max_digit(result) > digit_limit &&
                !unsigned_ints::fits_in_small_int(result, unsigned_ints::max_digit(result)))
                return ops::overflow(negative);
        }
        e >>= 1;
        if (e == 0) break;
        // At least one exponent bit is still to come, so this square would enter the result. If
        // its highest index must pass 255, the power overflows and the costly squaring is skipped.
        if (unsigned_ints::max_digit(base) * 2 > max_magnitude_last) return ops::overflow(negative);
        base = unsigned_ints::unsigned_multiply(base, base);
        if (unsigned_ints::max_digit(base) > max_magnitude_last) return ops::overflow(negative);
    }
    return ops::from_magnitude(result, negative);
}

template <class P>
typename generic_basic_big_ints<P>::quotient_remainder generic_basic_big_ints<P>::int_divide(
    big_int x, big_int y, rounding_mode rounding) {
    using ops = policy_ops<P>;
    auto& c = stats().int_divide;
    bump(c.total);
    // Only this mode changes the outcome; with any other the quotient is cut off toward zero and
    // the remainder takes the sign of x.
    const bool floor = rounding == ROUND_TOWARD_NEGATIVE_INFINITY;
    if (is_small(x) && is_small(y)) {
        bump(c.fast);
        if (y.word == 0)
            exceptions::raise_exception<illegal_operation>("int_divide: division by zero");
        std::int32_t q = x.word / y.word, r = x.word - q * y.word;
        // C++ division truncates, so an inexact result with opposite signs lies one too high for
        // floor: -7 by 2 gives q = -3 and r = -1, corrected to q = -4 and r = 1. Both changes
        // together keep x = q*y + r.
        if (floor && r != 0 && ((r < 0) != (y.word < 0))) {
            --q;
            r += y.word;
        }
        return {big_int{q}, big_int{r}};
    }
    if (either_is_infinite(x, y)) {
        big_int q;
        if (is_infinite(x)) {
            if (y.word == 0 || is_infinite(y))
                q = ops::illegal();
            else
                q = (x.word < 0) == (y.word < 0) ? inf : minus_inf;
        } else {
            q = big_int{0};
        }
        big_int r = x;
        // The remainder is x itself when a finite x is divided by an infinity, as the quotient is
        // 0. With an infinite x, or under floor with opposite signs, there is none and no_big_int
        // takes its place.
        if (is_infinite(x) || (floor && ((x.word < 0) != (y.word < 0)))) r = no_big_int;
        return {q, r};
    }
    if (y.word == 0) exceptions::raise_exception<illegal_operation>("int_divide: division by zero");
    parts a, b;
    take_apart(x.word, a);
    take_apart(y.word, b);
    // A zero x has a negative highest index, so it is raised to 0 to give the quotient buffer a
    // valid size. The remainder buffer is made large enough for either operand.
    const std::int32_t la = std::max(0, unsigned_ints::max_digit(*a.mag)),
                       lb = unsigned_ints::max_digit(*b.mag);
    unsigned_int qm(la), rm(std::max(la, lb));
    const auto lasts = unsigned_ints::unsigned_divide(*a.mag, *b.mag, qm, rm);
    (void)lasts;
    big_int q = ops::from_magnitude(qm, a.negative != b.negative);
    // The magnitudes are divided without signs, so truncation holds here: the remainder follows x,
    // and the quotient is negative when the signs differ.
    big_int r = ops::from_magnitude(rm, a.negative);
    if (floor && r.word != 0 && ((r.word < 0) != (y.word < 0))) {
        r = int_add(r, y);
        q = int_add(q, big_int{-1});
    }
    return {q, r};
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::int_exact_quotient(
    big_int x, big_int y) {
    const auto qr = int_divide(x, y, ROUND_TOWARD_ZERO);
    // An infinite x also ends here, because its remainder is no_big_int and that word is not 0.
    if (qr.remainder.word != 0)
        exceptions::raise_exception<illegal_operation>("int_exact_quotient: inexact");
    return qr.quotient;
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::gcd(big_int x, big_int y) {
    // Euclid's algorithm: the remainder shrinks in size at each step until it is 0. The sign of
    // the result is not normalized: gcd(6, -4) is 2, but gcd(4, -2) is -2, so callers must fix
    // signs themselves. y is the first divisor and must not be 0.
    for (;;) {
        const big_int r = int_remainder(x, y, ROUND_TOWARD_ZERO);
        if (r.word == 0) return y;
        x = y;
        y = r;
    }
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::successor(big_int x) {
    if (x.word >= small_int_first && x.word <= small_int_last - 1) return big_int{x.word + 1};
    // The special words form one chain with the numbers: -More_Than_Inf, -Inf, Min_Finite, the
    // finite values, Max_Finite, +Inf, More_Than_Inf. They have to be tested before int_add, which
    // would not step along this chain.
    if (x == minus_more_than_inf) return minus_inf;
    if (x == minus_inf) return min_finite;
    if (x == max_finite) return inf;
    if (x == inf) return more_than_inf;
    if (x == more_than_inf)
        exceptions::raise_exception<constraint_error>("successor: nothing after More_Than_Inf");
    return int_add(x, big_int{1});
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::predecessor(big_int x) {
    // Walks the same chain as successor, downward. The lowest small value is left to int_add,
    // since its predecessor is no longer a small word.
    if (x.word >= small_int_first + 1 && x.word <= small_int_last) return big_int{x.word - 1};
    if (x == more_than_inf) return inf;
    if (x == inf) return max_finite;
    if (x == min_finite) return minus_inf;
    if (x == minus_inf) return minus_more_than_inf;
    if (x == minus_more_than_inf)
        exceptions::raise_exception<constraint_error>("predecessor: nothing before -More_Than_Inf");
    return int_add(x, big_int{-1});
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::shift_left(big_int x,
                                                                                  big_int count) {
    // A shift is a multiplication by 2^count, so it keeps the sign of x. The limit of 4096 bits
    // allows counts up to 4095; a negative count raises in the exponentiation.
    return int_multiply(x, limited_int_exponentiate(big_int{2}, count, 4096));
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::shift_right_arithmetic(
    big_int x, big_int count) {
    // Rounding down makes negative values behave like an arithmetic shift: -5 shifted by 1 is -3,
    // not -2.
    return int_quotient(x, limited_int_exponentiate(big_int{2}, count, 4096),
                        ROUND_TOWARD_NEGATIVE_INFINITY);
}

template <class P>
std::int32_t generic_basic_big_ints<P>::floor_log_base_2(big_int x) {
    if (is_small(x)) {
        if (x.word <= 0)
            exceptions::raise_exception<constraint_error>("floor_log_base_2: not positive");
        return logs::floor_log_base_2(static_cast<std::uint32_t>(x.word));
    }
    parts a;
    take_apart(x.word, a);
    return unsigned_ints::floor_log_base_2(*a.mag);
}

template <class P>
std::int32_t generic_basic_big_ints<P>::floor_log(big_int, big_int) {
    utils::tbd();
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::logical_not(big_int x) {
    return big_int{1 - static_cast<std::int32_t>(big_int_to_boolean(x))};
}
template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::logical_and(big_int x,
                                                                                   big_int y) {
    return boolean_to_big_int(big_int_to_boolean(x) && big_int_to_boolean(y));
}
template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::logical_or(big_int x,
                                                                                  big_int y) {
    // Both operands are converted before the test, so a y other than 0 or 1 raises even when x is
    // 1.
    const bool a = big_int_to_boolean(x), b = big_int_to_boolean(y);
    return boolean_to_big_int(a || b);
}
template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::logical_xor(big_int x,
                                                                                   big_int y) {
    return boolean_to_big_int(big_int_to_boolean(x) != big_int_to_boolean(y));
}

namespace {
template <class Ops, class SmallOp, class BigOp>
typename Ops::big_int bitwise(typename Ops::big_int x, typename Ops::big_int y, SmallOp small_op,
                              BigOp big_op) {
    // Two small words are combined directly. As soon as one is interned, both go through their
    // magnitudes, which take_apart supplies for small words as well.
    if (Ops::is_small(x) && Ops::is_small(y))
        return Ops::small_to_big_int(small_op(x.word, y.word));
    parts a, b;
    take_apart(x.word, a);
    take_apart(y.word, b);
    return Ops::unsigned_to_big_int(big_op(*a.mag, *b.mag), Ops::plus_sign);
}
}  // namespace

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::bit_and(big_int x,
                                                                               big_int y) {
    return bitwise<generic_basic_big_ints>(
        x, y, [](std::int32_t a, std::int32_t b) { return a & b; },
        [](const unsigned_int& a, const unsigned_int& b) {
            return unsigned_ints::unsigned_bit_and(a, b);
        });
}
template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::bit_or(big_int x,
                                                                              big_int y) {
    return bitwise<generic_basic_big_ints>(
        x, y, [](std::int32_t a, std::int32_t b) { return a | b; },
        [](const unsigned_int& a, const unsigned_int& b) {
            return unsigned_ints::unsigned_bit_or(a, b);
        });
}
template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::bit_xor(big_int x,
                                                                               big_int y) {
    return bitwise<generic_basic_big_ints>(
        x, y, [](std::int32_t a, std::int32_t b) { return a ^ b; },
        [](const unsigned_int& a, const unsigned_int& b) {
            return unsigned_ints::unsigned_bit_xor(a, b);
        });
}

// Comparison.
template <class P>
bool generic_basic_big_ints<P>::int_equal(big_int x, big_int y) {
    auto& c = stats().int_equal;
    bump(c.total);
    bump(c.fast);
    // Each value has exactly one word, because from_magnitude prefers small words and interns the
    // rest. Comparing words is therefore a full comparison, and each call counts as fast.
    return x.word == y.word;
}

template <class P>
bool generic_basic_big_ints<P>::int_less_than(big_int x, big_int y) {
    // Equal operands must leave here, since the last line of this function relies on the
    // magnitudes being different.
    if (int_equal(x, y)) return false;
    auto& c = stats().basic_less_than;
    bump(c.total);
    const std::int32_t ax = x.word < 0 ? -x.word : x.word, ay = y.word < 0 ? -y.word : y.word;
    // A small word lies nearer to 0 than any id, so against it the sign of the other word decides
    // and plain word order is right. Otherwise both words must lie within the bound for their
    // order to be used.
    if (is_small(x) || is_small(y) || (ax <= 300'000'221 && ay <= 300'000'221)) {
        bump(c.fast);
        return x.word < y.word;
    }
    if ((x.word < 0) != (y.word < 0)) return x.word < 0;
    auto special = [](big_int w) {
        return w == inf || w == minus_inf || w == more_than_inf || w == minus_more_than_inf;
    };
    // Special words have no digits to compare. The signs are already known to agree, so an
    // infinite x is the smaller one only when it is negative.
    if (special(x)) return x.word < 0;
    if (special(y)) return y.word > 0;
    parts a, b;
    take_apart(x.word, a);
    take_apart(y.word, b);
    // Ids need not follow the size of their values, so the digits decide. For negative numbers the
    // answer is reversed: with -(2^40) and -(2^41) the first magnitude is smaller, so x is not
    // less than y.
    return (x.word < 0) != unsigned_ints::unsigned_less_than(*a.mag, *b.mag);
}

template <class P>
utils::comparison generic_basic_big_ints<P>::compare(big_int x, big_int y) {
    if (int_equal(x, y)) return utils::comparison::EQUAL;
    return int_less_than(x, y) ? utils::comparison::LESS : utils::comparison::GREATER;
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::min(
    std::span<const big_int> a) {
    if (a.empty()) exceptions::raise_exception<constraint_error>("min: empty array");
    big_int m = a[0];
    for (std::size_t i = 1; i < a.size(); ++i)
        if (int_less_than(a[i], m)) m = a[i];
    return m;
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::max(
    std::span<const big_int> a) {
    if (a.empty()) exceptions::raise_exception<constraint_error>("max: empty array");
    big_int m = a[0];
    for (std::size_t i = 1; i < a.size(); ++i)
        if (int_less_than(m, a[i])) m = a[i];
    return m;
}

// Text.
template <class P>
std::string generic_basic_big_ints<P>::image(big_int x, char separator) {
    auto& c = stats().image;
    bump(c.total);
    if (is_small(x)) {
        bump(c.fast);
        const std::int64_t v = x.word;
        std::string s = grouped_digits(static_cast<std::uint64_t>(v < 0 ? -v : v), separator);
        return v < 0 ? std::string("-").append(s) : s;
    }
    // The reserved words are named before anything asks for digits, which they do not have.
    // no_big_int also has to come before the negative case, since its word is below zero.
    if (x == max_finite) return "Max_Finite";
    if (x == min_finite) return "Min_Finite";
    if (x == inf) return "+Inf";
    if (x == minus_inf) return "-Inf";
    if (x == more_than_inf) return "More_Than_Inf";
    if (x == minus_more_than_inf) return "-More_Than_Inf";
    if (x == no_big_int) return "No_Big_Int";
    // Calls itself with the positive word, so a large negative value is counted twice in the
    // statistics.
    if (x.word < 0) return std::string("-").append(image(big_int{-x.word}, separator));
    return unsigned_ints::image(magnitude(x), separator);
}

template <class P>
typename generic_basic_big_ints<P>::image_indexes generic_basic_big_ints<P>::image_bounds(
    big_int x, std::string_view text) {
    // Computes the index range that is written in front of a text. The width matches the text in
    // each case, so last - first + 1 is its length: "-42" for a small value gets 12 to 14.
    const auto len = static_cast<std::int32_t>(text.size());
    if (is_small(x)) return {15 - len, 14};
    const std::int32_t id = x.word < 0 ? -x.word : x.word;
    if (x.word > 0 && id >= big_int_id_first && id <= big_int_id_last && x != max_finite &&
        x != inf && x != more_than_inf) {
        const std::int32_t last = unsigned_ints::image_last_index(magnitude(x));
        return {last - len + 1, last};
    }
    return {1, len};
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::value(std::string_view s) {
    if (s == "+Inf") return inf;
    if (s == "-Inf") return minus_inf;
    if (s == "Max_Finite") return max_finite;
    if (s == "Min_Finite") return min_finite;
    if (s.empty()) exceptions::raise_exception<constraint_error>("value: empty text");
    bool negative = false;
    std::size_t i = 0;
    if (s[0] == '-') {
        negative = true;
        i = 1;
    }
    // Collects the digits through int_multiply and int_add, so the policy decides what an
    // oversized text does. "-1_2" runs through 1 and 12 and is negated at the end; underscores are
    // skipped wherever they stand.
    big_int acc{0};
    const big_int ten{10};
    for (; i < s.size(); ++i) {
        const char ch = s[i];
        if (ch == '_') continue;
        if (ch < '0' || ch > '9')
            exceptions::raise_exception<program_error>("value: not a big-integer image: " +
                                                       std::string(s));
        acc = int_add(int_multiply(acc, ten), big_int{ch - '0'});
    }
    return negative ? int_negate(acc) : acc;
}

template <class P>
void generic_basic_big_ints<P>::dump_big_int(big_int x) {
    std_output::impure::put_line(image(x, ','));
}

template <class P>
void generic_basic_big_ints<P>::put(output::streams::stream& stream, big_int x, char separator) {
    output::streams::put(stream, image(x, separator));
}

template <class P>
void generic_basic_big_ints<P>::big_int_write(std::ostream& stream, big_int x) {
    const std::string text = image(x);
    const auto b = image_bounds(x, text);
    // The form is two words for the bounds followed by the characters, with no terminator.
    // big_int_read needs the bounds to know how many characters follow.
    write_i32(stream, b.first);
    write_i32(stream, b.last);
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

template <class P>
typename generic_basic_big_ints<P>::big_int generic_basic_big_ints<P>::big_int_read(
    std::istream& stream) {
    const std::int32_t first = read_i32(stream);
    const std::int32_t last = read_i32(stream);
    // Computed in 64 bits, since the bounds come from the stream and their difference could
    // overflow 32 bits. Only the length is used; where the range starts does not matter.
    const std::int64_t length = static_cast<std::int64_t>(last) - first + 1;
    // Tested before the text is allocated, so corrupt bounds cannot ask for a huge buffer. A
    // length of 0 passes here and raises in value.
    if (length < 0 || length > 100'000)
        exceptions::raise_exception<constraint_error>("big_int_read: bad text length");
    std::string text(static_cast<std::size_t>(length), '\0');
    stream.read(text.data(), static_cast<std::streamsize>(length));
    if (stream.gcount() != length)
        exceptions::raise_exception<end_error>("big_int_read: stream ends inside a text");
    return value(text);
}

template <class P>
std::string generic_basic_big_ints<P>::statistics_text() {
    const statistics& s = stats();
    // Each line shows fast calls over total calls and their share in percent.
    auto line = [](const char* label, const counter_pair& c) {
        std::string t = label;
        t += grouped_digits(static_cast<std::uint64_t>(c.fast), ',') + "/" +
             grouped_digits(static_cast<std::uint64_t>(c.total), ',') + " = ";
        t += utils::percent(c.fast, c.total);
        return t + "\n";
    };
    std::string out = std::string(P::name) + " (Generic_Basic_Big_Ints) Statistics:\n";
    out += line("  Image: ", s.image);
    out += line("  Int_Add: ", s.int_add);
    out += line("  Int_Multiply: ", s.int_multiply);
    out += line("  Limited_Int_Exponentiate: ", s.limited_int_exponentiate);
    out += line("  Int_Divide: ", s.int_divide);
    out += line("  Int_Equal: ", s.int_equal);
    out += line("  Basic_Less_Than: ", s.basic_less_than);
    return out;
}

// The member definitions exist only in this source file, so a further policy needs its own line
// here; otherwise its users fail to link.
template class generic_basic_big_ints<raising_policy>;
template class generic_basic_big_ints<saturating_policy>;

}  // namespace utils::arithmetic
