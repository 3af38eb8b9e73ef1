/*
 * Checks multi-digit unsigned arithmetic, first against the compiler's 128-bit integers and then
 * against digit arrays written by hand. A number is held as 16-bit digits, least significant
 * first, with max_digit the index of the top one and -1 for zero. The two helpers convert between
 * that form and unsigned __int128, so the random test can compute its expected results natively.
 * The later tests pin the division correction, the shortcuts, the text images and the limits of
 * conversion to built-in integers.
 */
#include "utils/arithmetic/unsigned_ints.hpp"

#include <gtest/gtest.h>

#include <random>

#include "utils/arithmetic/logs.hpp"

namespace ui = utils::arithmetic::unsigned_ints;
using ui::unsigned_int;

namespace {

// Works down from the top digit, shifting by one digit each time: {5, 7} gives 7 * 65536 + 5 =
// 458757. For zero the top index is -1, so the loop is skipped, which needs a signed index. A
// value of more than eight digits would lose its high bits.
unsigned __int128 to_u128(const unsigned_int& x) {
    unsigned __int128 v = 0;
    for (std::int32_t i = ui::max_digit(x); i >= 0; --i)
        v = (v << 16) | x.digits[static_cast<std::size_t>(i)];
    return v;
}

// Takes off the low 16 bits until nothing is left, so no leading zero digit is stored: 65536
// becomes {0, 1}. Zero stores no digits and gets max_digit -1.
unsigned_int from_u128(unsigned __int128 v) {
    unsigned_int r;
    while (v != 0) {
        r.digits.push_back(static_cast<ui::digit>(v & 0xFFFF));
        v >>= 16;
    }
    r.max_digit = static_cast<std::int32_t>(r.digits.size()) - 1;
    return r;
}

std::string dec(unsigned __int128 v) {
    std::string s;
    // The body runs once even for zero, which therefore yields "0".
    do {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return s;
}

}  // namespace

TEST(UnsignedInts, ArithmeticAgreesWithInt128OnRandomValues) {
    std::mt19937_64 rng(20240607);
    for (int i = 0; i < 3000; ++i) {
        // Mix lengths from one digit to six so every division branch runs.
        const int xbits = 1 + static_cast<int>(rng() % 96),
                  ybits = 1 + static_cast<int>(rng() % 96);
        auto rand_bits = [&](int bits) {
            unsigned __int128 v = (static_cast<unsigned __int128>(rng()) << 64) | rng();
            // Shifting a 128-bit value by 128 is undefined, hence the guard; with bits at 1 the
            // mask is 1 and one random bit is kept.
            return bits >= 128 ? v : v & ((static_cast<unsigned __int128>(1) << bits) - 1);
        };
        // Setting the lowest bit keeps b from being zero, as it is the divisor below.
        const unsigned __int128 a = rand_bits(xbits), b = rand_bits(ybits) | 1;
        const unsigned_int x = from_u128(a), y = from_u128(b);
        EXPECT_EQ(to_u128(ui::unsigned_add(x, y)), a + b);
        if (a >= b) {
            EXPECT_EQ(to_u128(ui::unsigned_subtract(x, y)), a - b);
        }
        // The product is below 2**(xbits + ybits), so this bound keeps the native a * b from
        // wrapping.
        if (xbits + ybits <= 126) {
            EXPECT_EQ(to_u128(ui::unsigned_multiply(x, y)), a * b);
        }
        EXPECT_EQ(to_u128(ui::unsigned_quotient(x, y)), a / b) << dec(a) << " / " << dec(b);
        EXPECT_EQ(to_u128(ui::unsigned_remainder(x, y)), a % b) << dec(a) << " mod " << dec(b);
        EXPECT_EQ(ui::unsigned_order(x, y), a < b ? -1 : (a == b ? 0 : 1));
        EXPECT_EQ(ui::image(x), dec(a));
    }
}

// Divisions in which the trial quotient digit survives the two-digit test
// and is still one too large, so the partial remainder goes negative and the
// divisor is added back.
TEST(UnsignedInts, LongDivisionAddBackCase) {
    struct add_back_case {
        unsigned_int x, y, quotient, remainder;
    };
    // Each row must satisfy x = quotient * y + remainder, with digits least significant first. The
    // lowest digits give a quick check: in the third row 0x7fff * 0xffff + 0xffff is 0x7fff8000,
    // whose low digit 0x8000 is that of x.
    const add_back_case cases[] = {
        {{0xffff, 0x7fff, 0x8000, 0x7fff, 0x7fff},
         {0xaa01, 0xffff, 0xfffe},
         {0xffff, 0x7fff},
         {0xaa00, 0xffff, 0xaafe}},
        {{0x0000, 0xffff, 0x0002, 0xfffe},
         {0x1e88, 0x0002, 0xffff},
         {0xfffe},
         {0x3d10, 0xe17b, 0xfffe}},
        {{0x8000, 0xfffe, 0x0000, 0x0002, 0x0002},
         {0x7fff, 0x8000, 0x8000},
         {0xffff, 0x0003},
         {0xffff, 0x8002, 0x7fff}},
    };
    for (const auto& c : cases) {
        unsigned_int q(ui::unsigned_quotient_max_digit(c.x.max_digit, c.y.max_digit));
        unsigned_int r(c.x.max_digit);
        const auto lasts = ui::unsigned_divide(c.x, c.y, q, r);
        EXPECT_EQ(lasts.quotient_last, c.quotient.max_digit);
        EXPECT_EQ(lasts.remainder_last, c.remainder.max_digit);
        EXPECT_TRUE(ui::unsigned_equal(q, c.quotient)) << ui::image(q);
        EXPECT_TRUE(ui::unsigned_equal(r, c.remainder)) << ui::image(r);
    }
}

TEST(UnsignedInts, DivisionShortcutsAndLasts) {
    // Braces list digits, while parentheses give the top index to make room for.
    const unsigned_int two_digits{5, 7};
    unsigned_int q(1), r(1);
    auto lasts = ui::unsigned_divide(two_digits, two_digits, q, r);
    EXPECT_EQ(lasts.quotient_last, 0);
    EXPECT_EQ(q.digits[0], 1);
    EXPECT_EQ(lasts.remainder_last, -1);

    const unsigned_int larger{0, 0, 1};
    unsigned_int q2(1), r2(2);
    lasts = ui::unsigned_divide(two_digits, larger, q2, r2);
    EXPECT_EQ(lasts.quotient_last, -1);
    EXPECT_EQ(lasts.remainder_last, 1);
    EXPECT_TRUE(ui::unsigned_equal(r2, two_digits));

    unsigned_int one{1};
    unsigned_int diff(0);
    EXPECT_EQ(ui::unsigned_subtract(one, one, diff), -1);

    unsigned_int qq(0);
    EXPECT_THROW(ui::short_divide(one, 0, 0, qq), utils::constraint_error);
}

TEST(UnsignedInts, ImagesLogsAndSmallRange) {
    EXPECT_EQ(ui::image(ui::small_int_to_unsigned(1000), ','), "1,000");
    EXPECT_EQ(ui::image(ui::small_int_to_unsigned(1000000)), "1000000");
    EXPECT_EQ(ui::image(ui::small_int_to_unsigned(1234567), ','), "1,234,567");
    EXPECT_EQ(ui::image(ui::small_int_to_unsigned(65536)), "65536");
    EXPECT_EQ(ui::image(unsigned_int()), "0");

    EXPECT_EQ(utils::arithmetic::logs::log_base_2_table()[1], 0);
    EXPECT_EQ(utils::arithmetic::logs::log_base_2_table()[255], 7);
    EXPECT_EQ(utils::arithmetic::logs::floor_log_base_2(256), 8);
    EXPECT_EQ(utils::arithmetic::logs::floor_log_base_2(0xFFFF'FFFFu), 31);
    EXPECT_THROW(utils::arithmetic::logs::floor_log_base_2(0), utils::constraint_error);
    // Zero has no logarithm; the multi-digit form reports it with a different exception from the
    // built-in one.
    EXPECT_THROW(ui::floor_log_base_2(unsigned_int()), utils::program_error);

    // 4095 * 65536 + 65535 is 2**28 - 1, and above is exactly one more.
    const unsigned_int largest{0xFFFF, 4095}, above{0, 4096};
    EXPECT_TRUE(ui::fits_in_small_int(largest, 1));
    EXPECT_EQ(ui::unsigned_to_small_int(largest, 1), 268'435'455);
    EXPECT_FALSE(ui::fits_in_small_int(above, 1));

    const unsigned_int p16 = ui::two_to_power(16);
    EXPECT_EQ(p16.max_digit, 1);
    EXPECT_EQ(p16.digits, (ui::digit_array{0, 1}));
    EXPECT_EQ(ui::floor_log_base_2(ui::two_to_power(100)), 100);
    EXPECT_EQ(ui::p2_image(ui::two_to_power(20)), "[2**20]");
    EXPECT_EQ(ui::p2_image(ui::unsigned_add(ui::two_to_power(20), unsigned_int{3})), "[2**20]+3");
    EXPECT_EQ(ui::p2_image(ui::unsigned_subtract(ui::two_to_power(20), unsigned_int{2})),
              "[2**20]-2");
    EXPECT_EQ(ui::p2_image(ui::small_int_to_unsigned(100)), "");
}

TEST(UnsignedInts, SignedConversionsReachTheMostNegativeValue) {
    using c64 = ui::conversions<std::int64_t>;
    // The magnitude of INT64_MIN is 2**63, one more than INT64_MAX, so the negated conversions
    // accept it and the plain signed ones do not.
    const unsigned_int min_mag = c64::negate_to_unsigned(INT64_MIN);
    EXPECT_EQ(ui::image(min_mag), "9223372036854775808");
    EXPECT_TRUE(c64::fits_in_signed_integer_negated(min_mag));
    EXPECT_FALSE(c64::fits_in_signed_integer(min_mag));
    EXPECT_EQ(c64::unsigned_to_negated(min_mag), INT64_MIN);
    EXPECT_THROW(c64::unsigned_to_signed(min_mag), utils::constraint_error);
    EXPECT_EQ(c64::unsigned_to_signed(c64::signed_to_unsigned(INT64_MAX)), INT64_MAX);
    using m32 = ui::modular_conversions<std::uint32_t>;
    EXPECT_EQ(m32::unsigned_to_modular(m32::modular_to_unsigned(0xFFFF'FFFFu)), 0xFFFF'FFFFu);
    EXPECT_FALSE(m32::fits_in_modular_integer(ui::two_to_power(32)));
}
