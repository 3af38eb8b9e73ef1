/*
 * Checks arbitrary-size integers in two instances: sat turns overflow into infinities, raw raises
 * exceptions for it. Up to 128 bits the results are compared with __int128 through their decimal
 * images; beyond that, algebraic identities take over. Many checks look at the word inside a
 * value: small values are their own word, larger ones hold the id of an interned magnitude,
 * negated for negative values. The intern table and the statistics counters are shared by all
 * tests in the process, so checks on exact ids depend on which values were made before.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "utils/arithmetic/big_int_conversions.hpp"
#include "utils/arithmetic/big_ints.hpp"
#include "utils/arithmetic/saturating_big_ints.hpp"
#include "utils/arithmetic/unique_unsigned_ints.hpp"

namespace ua = utils::arithmetic;
using sat = ua::saturating_big_ints::basic_big_ints;
using raw = ua::big_ints::basic_big_ints;
using sbig = sat::big_int;
using rbig = raw::big_int;

namespace {

// Collects the digits from the lowest upwards. The do loop runs at least once, so 0 gives "0" and
// not an empty string.
std::string dec(__int128 v) {
    const bool neg = v < 0;
    // The negation is done on the unsigned type because the magnitude of the smallest __int128,
    // 2^127, has no signed representation.
    unsigned __int128 m =
        neg ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    std::string s;
    do {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    if (neg) s.insert(s.begin(), '-');
    return s;
}

sbig S(std::int32_t v) { return sat::integer_to_big_int(v); }
rbig R(std::int32_t v) { return raw::integer_to_big_int(v); }
// Goes through decimal text because integer_to_big_int takes no more than 32 bits.
sbig S128(__int128 v) { return sat::value(dec(v)); }

// 2^k as a saturating word.
sbig pow2(int k) { return sat::int_exponentiate(S(2), S(k)); }

}  // namespace

TEST(BigInts, ArithmeticAgreesWithInt128OnRandomValues) {
    // The fixed seed makes each run use the same values, so a failure can be repeated.
    std::mt19937_64 rng(777);
    auto random_value = [&]() -> __int128 {
        // Lengths from a few bits to 100 bits, so both the one-word and the
        // interned forms (and the border between them) are exercised.
        const int bits = 1 + static_cast<int>(rng() % 100);
        // Fills 128 random bits and keeps the top ones: bits = 1 shifts by 127, bits = 100 shifts
        // by 28. Magnitudes stay below 2^100, so the sums and differences below cannot overflow
        // __int128.
        __int128 v = static_cast<__int128>(
            ((static_cast<unsigned __int128>(rng()) << 64) | rng()) >> (128 - bits));
        return (rng() & 1) ? -v : v;
    };
    for (int i = 0; i < 4000; ++i) {
        const __int128 a = random_value(), b = random_value();
        const sbig x = S128(a), y = S128(b);
        // The later checks compare images, so they mean nothing unless the text round trip holds;
        // hence the assertion that stops the test.
        ASSERT_EQ(sat::image(x), dec(a));
        EXPECT_EQ(sat::image(x + y), dec(a + b));
        EXPECT_EQ(sat::image(x - y), dec(a - b));
        // Two magnitudes below 2^62 give a product below 2^124, which fits. Operands near 2^100
        // would overflow the reference type, which is undefined behaviour.
        const bool small_product = (a < 0 ? -a : a) < (static_cast<__int128>(1) << 62) &&
                                   (b < 0 ? -b : b) < (static_cast<__int128>(1) << 62);
        if (small_product) {
            EXPECT_EQ(sat::image(x * y), dec(a * b)) << dec(a) << " * " << dec(b);
        }
        EXPECT_EQ(x < y, a < b);
        EXPECT_EQ(x == y, a == b);
        if (b != 0) {
            // C++ division truncates toward zero.
            __int128 q = a / b, r = a % b;
            auto qr = sat::int_divide(x, y, ua::ROUND_TOWARD_ZERO);
            EXPECT_EQ(sat::image(qr.quotient), dec(q)) << dec(a) << " / " << dec(b);
            EXPECT_EQ(sat::image(qr.remainder), dec(r));
            // Turns the truncated result into the floored one. For -7 / 2, truncation gives -3
            // remainder -1; the signs of remainder and divisor differ, so the quotient drops to -4
            // and the remainder becomes -1 + 2 = 1. An exact division needs no correction.
            if (r != 0 && ((r < 0) != (b < 0))) {
                --q;
                r += b;
            }
            qr = sat::int_divide(x, y, ua::ROUND_TOWARD_NEGATIVE_INFINITY);
            EXPECT_EQ(sat::image(qr.quotient), dec(q)) << dec(a) << " floor/ " << dec(b);
            EXPECT_EQ(sat::image(qr.remainder), dec(r));
        }
        // Equal values always have the same word, whichever way they are made.
        EXPECT_EQ((x + y) - y, x);
    }
}

TEST(BigInts, SmallRangeBorderAndPreloadedIds) {
    const sbig largest = S(268'435'455);
    const sbig two_28 = largest + S(1);
    // 2^28 is the first magnitude that no longer fits in the word itself and gets an id.
    // Subtracting 1 must lead back to the plain word, otherwise one value would have two
    // representations and comparing words would fail.
    EXPECT_EQ(two_28.word, 300'000'015);
    EXPECT_EQ((two_28 - S(1)).word, 268'435'455);
    EXPECT_EQ(sat::integer_to_big_int(-268'435'456).word, -300'000'015);

    namespace uu = ua::unique_unsigned_ints;
    struct id_case {
        int power, offset;
        std::int32_t id;
    };
    // The preloaded ids run through the offsets -15 to 15 around each power, 31 ids per power: id
    // = 300,000,000 + (power - 28) * 31 + offset + 15. For {34, 15} this is 300,000,000 + 186 + 30
    // = 300,000,216. Power 35 stops after offset -14, and the largest finite magnitude takes the
    // next id, 300,000,219.
    const id_case cases[] = {
        {28, -15, 300'000'000}, {28, 0, 300'000'015},  {28, 15, 300'000'030},
        {29, -15, 300'000'031}, {34, 15, 300'000'216}, {35, -15, 300'000'217},
        {35, -14, 300'000'218},
    };
    for (const auto& c : cases) {
        const auto v = ua::unsigned_ints::conversions<std::int64_t>::signed_to_unsigned(
            (std::int64_t{1} << c.power) + c.offset);
        // Read before interning, since looking up a value that is already present still raises its
        // count by one.
        const std::int32_t before = uu::entry(c.id).count;
        EXPECT_EQ(uu::intern_unsigned(v), c.id) << c.power << " " << c.offset;
        EXPECT_EQ(uu::entry(c.id).count, before + 1);
    }
    EXPECT_EQ(uu::intern_unsigned(uu::unsigned_max_finite()), 300'000'219);
    // Ids 220 and 221 directly follow the largest finite magnitude but have no digits behind them,
    // and 299,999,999 lies just below the first id.
    EXPECT_THROW(uu::to_unsigned_int_ptr(300'000'220), utils::constraint_error);
    EXPECT_THROW(uu::to_unsigned_int_ptr(300'000'221), utils::constraint_error);
    EXPECT_THROW(uu::to_unsigned_int_ptr(299'999'999), utils::constraint_error);
    EXPECT_EQ(uu::hash(ua::unsigned_ints::unsigned_int{5}), 4u);
    EXPECT_EQ(uu::hash(ua::unsigned_ints::unsigned_int{0, 4096}), 4098u);
    // Each new magnitude gets the next id in order of first appearance.
    const std::int32_t first_new = S128(static_cast<__int128>(1) << 40).word;
    EXPECT_GE(first_new, 300'000'222);
    EXPECT_EQ(S128((static_cast<__int128>(1) << 40) + 1).word, first_new + 1);
    EXPECT_EQ(S128(static_cast<__int128>(1) << 40).word, first_new);
}

TEST(BigInts, OverflowSaturatesOrRaises) {
    // Adding 2^4095 twice would reach 2^4096 and become inf, and subtracting 1 from inf does not
    // lead back. So the 1 is taken off before the second addition.
    const sbig max_f = (pow2(4095) - S(1)) + pow2(4095);  // 2^4096 - 1 without overflowing
    EXPECT_EQ(max_f, sat::max_finite);
    EXPECT_EQ(pow2(4096), sat::inf);
    EXPECT_EQ(sat::max_finite + S(1), sat::inf);
    EXPECT_EQ(sat::max_finite + S(0), sat::max_finite);
    EXPECT_EQ(sat::min_finite - S(1), sat::minus_inf);
    EXPECT_EQ(sat::max_finite * S(-2), sat::minus_inf);
    // 3^5000 needs about 7,925 bits, well over the 4,096 of max_finite, so both powers overflow.
    // Just the parity of the exponent decides between the infinities.
    EXPECT_EQ(sat::int_exponentiate(S(-3), S(5001)), sat::minus_inf);
    EXPECT_EQ(sat::int_exponentiate(S(-3), S(5000)), sat::inf);
    // A bit limit of 33 allows three digits.
    // The sign of an overflowing power is the sign of the result, also when
    // the square of the base is what overflows first.
    EXPECT_EQ(sat::int_exponentiate(S(-7), S(2049)), sat::minus_inf);
    EXPECT_THROW(raw::int_exponentiate(R(-7), R(2049)), ua::negative_overflow);
    // 0, 1 and -1 raised to an exponent beyond 32 bits stay finite.
    EXPECT_EQ(sat::int_exponentiate(S(1), pow2(40)), S(1));
    // The exponent is odd, so the result must be -1. Its parity has to be taken from the whole big
    // integer, since 2^40 + 1 does not fit in 32 bits.
    EXPECT_EQ(sat::int_exponentiate(S(-1), pow2(40) + S(1)), S(-1));
    EXPECT_EQ(sat::int_exponentiate(S(0), pow2(40)), S(0));
    // With 16-bit digits a limit of 33 bits rounds up to three digits, which hold 48 bits. 2^47
    // needs exactly 48 bits and fits; 2^48 needs 49 and saturates.
    EXPECT_EQ(sat::limited_int_exponentiate(S(2), S(47), 33), pow2(47));
    EXPECT_EQ(sat::limited_int_exponentiate(S(2), S(48), 33), sat::inf);

    // The raising instance meets the same limits as the saturating one, but reports them by
    // exception, with the sign of the lost result in the exception type.
    const rbig rmax = ua::big_int_conversions::to_overflowing(sat::max_finite);
    EXPECT_THROW(rmax + R(1), ua::positive_overflow);
    EXPECT_THROW(-rmax - R(1), ua::negative_overflow);
    EXPECT_THROW(raw::int_exponentiate(R(-3), R(5001)), ua::negative_overflow);
    // 1,300 nines need about 4,319 bits, so the text itself is beyond the finite range.
    EXPECT_THROW(raw::value(std::string(1300, '9')), ua::positive_overflow);
    EXPECT_EQ(sat::value(std::string(1300, '9')), sat::inf);
    EXPECT_EQ(sat::value(std::string(1, '-').append(1300, '9')), sat::minus_inf);
}

TEST(BigInts, InfinityRules) {
    const sbig inf = sat::inf, minf = sat::minus_inf;
    struct rule_case {
        const char* what;
        sbig got, want;
    };
    // Where infinities leave no definite answer the saturating instance returns no_big_int instead
    // of raising, even for Inf / 0. 5 rem Inf is 5, as the truncated quotient is 0. A floored
    // remainder takes the sign of the divisor, so 5 mod -Inf has no finite answer.
    const rule_case cases[] = {
        {"Inf + -Inf", inf + minf, sat::no_big_int},
        {"Inf + 5", inf + S(5), inf},
        {"-Inf + 5", minf + S(5), minf},
        {"Inf * -2", inf * S(-2), minf},
        {"-Inf * -Inf", minf * minf, inf},
        {"Inf * 0", inf * S(0), sat::no_big_int},
        {"Inf / -3", sat::int_quotient(inf, S(-3), ua::ROUND_TOWARD_ZERO), minf},
        {"Inf / 0", sat::int_quotient(inf, S(0), ua::ROUND_TOWARD_ZERO), sat::no_big_int},
        {"Inf / Inf", sat::int_quotient(inf, inf, ua::ROUND_TOWARD_ZERO), sat::no_big_int},
        {"5 / Inf", sat::int_quotient(S(5), inf, ua::ROUND_TOWARD_ZERO), S(0)},
        {"5 rem Inf", sat::int_remainder(S(5), inf, ua::ROUND_TOWARD_ZERO), S(5)},
        {"5 mod -Inf", sat::int_remainder(S(5), minf, ua::ROUND_TOWARD_NEGATIVE_INFINITY),
         sat::no_big_int},
        {"1 ^ Inf", sat::int_exponentiate(S(1), inf), S(1)},
        {"0 ^ Inf", sat::int_exponentiate(S(0), inf), S(0)},
        {"0 ^ -Inf", sat::int_exponentiate(S(0), minf), inf},
        {"-Inf ^ 3", sat::int_exponentiate(minf, S(3)), minf},
        {"-Inf ^ 4", sat::int_exponentiate(minf, S(4)), inf},
        {"2 ^ Inf", sat::int_exponentiate(S(2), inf), inf},
        {"2 ^ -Inf", sat::int_exponentiate(S(2), minf), S(0)},
        {"-2 ^ Inf", sat::int_exponentiate(S(-2), inf), sat::no_big_int},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // The same undefined combinations raise in the other instance.
    EXPECT_THROW(raw::int_add(raw::inf, raw::minus_inf), ua::illegal_infinities);
    EXPECT_THROW(raw::int_multiply(raw::inf, R(0)), ua::illegal_infinities);
    // Division by zero is an illegal operation in both instances.
    EXPECT_THROW(sat::int_quotient(S(7), S(0), ua::ROUND_TOWARD_ZERO), ua::illegal_operation);
    // Repeats the division by zero with an interned dividend, as the line above uses one that fits
    // in its word.
    EXPECT_THROW(sat::int_quotient(pow2(100), S(0), ua::ROUND_TOWARD_ZERO), ua::illegal_operation);
    EXPECT_THROW(raw::int_exact_quotient(R(7), R(2)), ua::illegal_operation);
    // no_big_int and More_Than_Inf are no operands.
    EXPECT_THROW(sat::no_big_int + pow2(40), utils::constraint_error);
    EXPECT_THROW(sat::more_than_inf + S(1), utils::constraint_error);
    EXPECT_THROW(sat::int_negate(sat::no_big_int), utils::constraint_error);
}

TEST(BigInts, DivisionRounding) {
    struct div_case {
        int x, y;
        ua::rounding_mode mode;
        int q, r;
    };
    // Each row satisfies x = q * y + r. Truncation gives r the sign of x, flooring the sign of y:
    // 7 / -2 is -3 remainder 1 or -4 remainder -1. The exact 6 / -2 is the same in both modes.
    const div_case cases[] = {
        {-7, 2, ua::ROUND_TOWARD_ZERO, -3, -1},
        {-7, 2, ua::ROUND_TOWARD_NEGATIVE_INFINITY, -4, 1},
        {7, -2, ua::ROUND_TOWARD_NEGATIVE_INFINITY, -4, -1},
        {7, -2, ua::ROUND_TOWARD_ZERO, -3, 1},
        {6, -2, ua::ROUND_TOWARD_NEGATIVE_INFINITY, -3, 0},
    };
    for (const auto& c : cases) {
        const auto qr = sat::int_divide(S(c.x), S(c.y), c.mode);
        EXPECT_EQ(qr.quotient, S(c.q)) << c.x << "/" << c.y;
        EXPECT_EQ(qr.remainder, S(c.r)) << c.x << "/" << c.y;
    }
    EXPECT_EQ(sat::gcd(S(12), S(18)), S(6));
    // 2^80 * 3 is 2^70 * 1024 * 3, so next to 2^70 * 9 the common part is 2^70 * 3.
    EXPECT_EQ(sat::gcd(pow2(80) * S(3), pow2(70) * S(9)), pow2(70) * S(3));
    EXPECT_EQ(sat::shift_left(S(3), S(40)), S128(static_cast<__int128>(3) << 40));
    // An arithmetic right shift rounds towards minus infinity: -5 / 2 is -2.5 and becomes -3,
    // where truncation would give -2.
    EXPECT_EQ(sat::shift_right_arithmetic(S(-5), S(1)), S(-3));
    EXPECT_EQ(sat::floor_log_base_2(pow2(100) + S(1)), 100);
}

TEST(BigInts, OrderSuccessorAndPredecessor) {
    // Ids handed out after the preload say nothing about size: make the
    // larger value first so its id is the smaller one.
    const sbig big_first = S128(static_cast<__int128>(1) << 90);
    const sbig small_second = S128((static_cast<__int128>(1) << 70) + 12345);
    // Makes sure that the ids really run against the sizes. Otherwise the comparisons below would
    // also pass if they just compared words.
    ASSERT_LT(big_first.word, small_second.word);
    EXPECT_TRUE(small_second < big_first);
    EXPECT_TRUE(-big_first < -small_second);
    EXPECT_EQ(sat::compare(small_second, big_first), utils::comparison::LESS);
    EXPECT_EQ(sat::compare(big_first, big_first), utils::comparison::EQUAL);

    // Must be listed in strictly increasing order: the loops take each pair i < j and check it in
    // both directions. The two More_Than_Inf values enclose even the infinities.
    const sbig ordered[] = {sat::minus_more_than_inf,
                            sat::minus_inf,
                            sat::min_finite,
                            -big_first,
                            S(-5),
                            S(0),
                            small_second,
                            big_first,
                            sat::max_finite,
                            sat::inf,
                            sat::more_than_inf};
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        for (std::size_t j = i + 1; j < std::size(ordered); ++j) {
            EXPECT_TRUE(ordered[i] < ordered[j]) << i << " " << j;
            EXPECT_FALSE(ordered[j] < ordered[i]) << i << " " << j;
        }
    }
    EXPECT_EQ(sat::min(std::span<const sbig>(ordered)), sat::minus_more_than_inf);
    EXPECT_EQ(sat::max(std::span<const sbig>(ordered)), sat::more_than_inf);
    EXPECT_THROW(sat::min(std::span<const sbig>()), utils::constraint_error);

    EXPECT_EQ(sat::successor(sat::inf), sat::more_than_inf);
    // Steps run through the special values without a gap: Max_Finite, +Inf, More_Than_Inf. Nothing
    // follows the last one, so asking for its successor raises.
    EXPECT_EQ(sat::successor(sat::max_finite), sat::inf);
    EXPECT_EQ(sat::successor(sat::minus_inf), sat::min_finite);
    // Crosses from the largest one-word value to the first interned magnitude, 2^28.
    EXPECT_EQ(sat::successor(S(268'435'455)).word, 300'000'015);
    EXPECT_EQ(sat::predecessor(sat::minus_inf), sat::minus_more_than_inf);
    EXPECT_EQ(sat::predecessor(sat::inf), sat::max_finite);
    EXPECT_EQ(sat::predecessor(sat::min_finite), sat::minus_inf);
    EXPECT_EQ(sat::successor(sat::min_finite), sat::min_finite + S(1));
    EXPECT_THROW(sat::successor(sat::more_than_inf), utils::constraint_error);
}

TEST(BigInts, ImagesValuesAndStreamForm) {
    struct image_case {
        sbig x;
        char separator;
        const char* text;
    };
    // A separator of '\0' means no grouping. The special values have names instead of digits, so
    // the separator does not affect them.
    const image_case cases[] = {
        {S(1234567), ',', "1,234,567"},
        {S(-1234567), '_', "-1_234_567"},
        {S(0), ',', "0"},
        {pow2(28), '\0', "268435456"},
        {-pow2(40), ',', "-1,099,511,627,776"},
        {sat::max_finite, ',', "Max_Finite"},
        {sat::min_finite, ',', "Min_Finite"},
        {sat::inf, ',', "+Inf"},
        {sat::minus_inf, ',', "-Inf"},
        {sat::more_than_inf, ',', "More_Than_Inf"},
        {sat::minus_more_than_inf, ',', "-More_Than_Inf"},
        {sat::no_big_int, ',', "No_Big_Int"},
    };
    for (const auto& c : cases) EXPECT_EQ(sat::image(c.x, c.separator), c.text);
    // A negative value holds the negated id of its magnitude, here that of max_finite.
    EXPECT_EQ(sat::min_finite.word, -300'000'219);

    // These four names can be read back. The other special names are printed but rejected as
    // input, as the list of bad texts shows.
    for (const char* text : {"+Inf", "-Inf", "Max_Finite", "Min_Finite"})
        EXPECT_EQ(sat::image(sat::value(text)), text);
    EXPECT_EQ(sat::value("1_000"), S(1000));
    // A sign or an underscore without digits counts as 0, while an empty text raises. The two
    // kinds of bad input differ in type: constraint_error for empty, program_error for malformed.
    EXPECT_EQ(sat::value("-"), S(0));
    EXPECT_EQ(sat::value("_"), S(0));
    EXPECT_THROW(sat::value(""), utils::constraint_error);
    for (const char* bad : {"12a4", "+5", " 5", "No_Big_Int", "More_Than_Inf", "-More_Than_Inf"})
        EXPECT_THROW(sat::value(bad), utils::program_error) << bad;

    auto bytes = [](sbig x) {
        std::ostringstream out;
        sat::big_int_write(out, x);
        return out.str();
    };
    // Four bytes with the lowest first, independent of the byte order of the machine running the
    // test.
    auto le = [](std::int32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    // The stream holds a first index, a last index and then the text, so the length is last -
    // first + 1. "-25" is framed by 12 and 14, giving 3 characters, and "268435456" by 8 and 16,
    // giving 9.
    EXPECT_EQ(bytes(S(0)), le(14) + le(14) + "0");
    EXPECT_EQ(bytes(S(-25)), le(12) + le(14) + "-25");
    EXPECT_EQ(bytes(pow2(28)), le(8) + le(16) + "268435456");
    EXPECT_EQ(bytes(sat::inf), le(1) + le(4) + "+Inf");
    for (sbig x : {S(0), S(-25), pow2(28), -pow2(100), sat::inf, sat::min_finite}) {
        std::istringstream in(bytes(x));
        EXPECT_EQ(sat::big_int_read(in), x);
    }
    // Twelve bytes are both indexes and just four of the nine announced characters, so the reader
    // runs out inside the text. The next case already ends inside the first index.
    std::istringstream cut(bytes(pow2(28)).substr(0, 12));
    EXPECT_THROW(sat::big_int_read(cut), ua::end_error);
    std::istringstream short_index(std::string("\x0e\x00", 2));
    EXPECT_THROW(sat::big_int_read(short_index), ua::end_error);
}

TEST(BigInts, ConversionsToPlainIntegers) {
    namespace sb = ua::saturating_big_ints;
    EXPECT_EQ(sb::big_int_to_signed(S(-42)), -42);
    // INT32_MAX is above 2^28 - 1, so this conversion starts from an interned magnitude, unlike
    // the -42 before it.
    EXPECT_EQ(sb::big_int_to_signed(S128(INT32_MAX)), INT32_MAX);
    EXPECT_EQ(sb::big_int_to_signed(S128(INT32_MIN)), INT32_MIN);
    EXPECT_THROW(sb::big_int_to_signed(S128(static_cast<__int128>(INT32_MAX) + 1)),
                 utils::constraint_error);
    EXPECT_THROW(sb::big_int_to_signed(S128(static_cast<__int128>(INT32_MIN) - 1)),
                 utils::constraint_error);
    EXPECT_THROW(sb::big_int_to_signed(sat::inf), utils::constraint_error);
    EXPECT_THROW(sb::big_int_to_signed(sat::no_big_int), utils::constraint_error);
    EXPECT_EQ(sat::big_int_to_longest_integer(sat::longest_integer_to_big_int(INT64_MIN)),
              INT64_MIN);
    EXPECT_EQ(sat::big_int_to_longest_modular(sat::longest_modular_to_big_int(UINT64_MAX)),
              UINT64_MAX);
    EXPECT_FALSE(sat::fits_in_modular(S(-1)));
    EXPECT_THROW(sat::big_int_to_modular(S(-1)), utils::constraint_error);
    // 2^63 is one more than the largest signed 64-bit integer.
    EXPECT_FALSE(sat::fits_in_longest_integer(pow2(63)));
    EXPECT_TRUE(sat::is_even(pow2(70)));
    EXPECT_THROW(sat::is_even(sat::inf), utils::constraint_error);
    EXPECT_EQ(sat::bit_and(S(12), S(10)), S(8));
    EXPECT_EQ(sat::bit_or(pow2(40), S(1)), pow2(40) + S(1));
    // The logical operations take 0 and 1 as truth values, so 2 is refused below.
    EXPECT_EQ(sat::logical_xor(S(1), S(1)), S(0));
    EXPECT_THROW(sat::logical_not(S(2)), utils::constraint_error);
}

TEST(BigInts, StatisticsCountTheFastPaths) {
    // The counters belong to the whole instance, so additions made by earlier tests must be
    // cleared first. Three of the next four sums stay within one word; the last has an interned
    // operand and takes the slow path, giving 3/4. The sums themselves are not needed.
    sat::reset_statistics();
    S(1) + S(2);
    S(3) + S(4);
    S(5) + S(6);
    pow2(40) + S(1);
    const std::string text = sat::statistics_text();
    // rfind with position 0 can match just at the start, so this checks the heading as a prefix.
    EXPECT_EQ(text.rfind("Saturating_Big_Ints (Generic_Basic_Big_Ints) Statistics:\n", 0), 0u);
    EXPECT_NE(text.find("\n  Int_Add: 3/4 = 75%\n"), std::string::npos) << text;
    EXPECT_EQ(raw::statistics_text().rfind("Big_Ints (Generic_Basic_Big_Ints) Statistics:\n", 0),
              0u);
}

// Beyond 128 bits there is no reference type: check the identities that
// tie the operations together on values of up to 600 decimal digits.
TEST(BigInts, IdentitiesOnLongValues) {
    std::mt19937_64 rng(5150);
    auto random_value = [&]() {
        const int digits = 1 + static_cast<int>(rng() % 600);
        std::string text = (rng() & 1) ? "-" : "";
        // A leading digit from 1 to 9 keeps the text canonical, so the image must repeat it
        // exactly. It also rules out zero, and so the divisions below need no check of the
        // divisor.
        text += static_cast<char>('1' + rng() % 9);
        for (int k = 1; k < digits; ++k) text += static_cast<char>('0' + rng() % 10);
        return text;
    };
    for (int i = 0; i < 300; ++i) {
        const std::string ta = random_value(), tb = random_value();
        const sbig a = sat::value(ta), b = sat::value(tb);
        ASSERT_EQ(sat::image(a), ta);
        EXPECT_EQ((a + b) - b, a);
        EXPECT_EQ(a - a, S(0));
        for (auto mode : {ua::ROUND_TOWARD_ZERO, ua::ROUND_TOWARD_NEGATIVE_INFINITY}) {
            const auto qr = sat::int_divide(a, b, mode);
            // The quotient and remainder must rebuild the dividend, with a remainder smaller than
            // the divisor. With the sign rule checked next, this fixes a single correct result for
            // each mode.
            EXPECT_EQ(qr.quotient * b + qr.remainder, a) << ta << " / " << tb;
            EXPECT_TRUE(sat::int_abs(qr.remainder) < sat::int_abs(b));
            if (qr.remainder != S(0)) {
                const bool remainder_negative = qr.remainder < S(0);
                EXPECT_EQ(remainder_negative, mode == ua::ROUND_TOWARD_ZERO ? a < S(0) : b < S(0));
            }
        }
        const sbig product = a * b;
        // Two factors of 600 digits give at most 1,200 digits, or about 3,987 bits, which is below
        // the 4,096-bit limit. Longer inputs could saturate, and an infinity cannot be divided
        // back.
        if (product != sat::inf && product != sat::minus_inf) {
            EXPECT_EQ(sat::int_exact_quotient(product, b), a);
            EXPECT_EQ(sat::int_remainder(product, a, ua::ROUND_TOWARD_ZERO), S(0));
        }
        EXPECT_EQ(a < b, sat::compare(a, b) == utils::comparison::LESS);
        EXPECT_EQ(b < a, !(a < b) && a != b);
    }
}
