/*
 * Checks fractions made of two big integers from the raising instance. Results are compared as
 * numerator, denominator and printed text, so the tests pin down the one normal form that each
 * operation must return. They also cover the two zeros, the infinities, and how a failure of the
 * integer layer shows up at the rational level.
 */
#include "utils/arithmetic/big_rats.hpp"

#include <gtest/gtest.h>

namespace br = utils::arithmetic::big_rats;
namespace ua = utils::arithmetic;
using bi = ua::big_ints::basic_big_ints;

namespace {
br::big_int I(std::int32_t v) { return bi::integer_to_big_int(v); }
// An infinity is an infinite numerator over 1, put together here directly without normalize.
const br::big_rat plus_inf{ua::big_ints::inf, br::big_int{1}};
const br::big_rat minus_inf{bi::minus_inf, br::big_int{1}};
}  // namespace

TEST(BigRats, NormalFormsAndImages) {
    struct form_case {
        br::big_rat got;
        std::int32_t num, den;
        const char* image;
    };
    // The normal form is in lowest terms with the sign in the numerator: 6 / -4 becomes -3 / 2.
    // Zero is the exception, as its numerator cannot carry a sign: the denominator is 1 for +0 and
    // -1 for -0.
    const form_case cases[] = {
        {br::normalize(I(6), I(-4)), -3, 2, "-3/2"},
        {br::normalize(I(0), I(-5)), 0, -1, "-0"},
        {br::normalize(I(0), I(5)), 0, 1, "+0"},
        {br::divide(22, 7), 22, 7, "22/7"},
        {br::divide(-1, 3), -1, 3, "-1/3"},
        {br::divide(1000, 7), 1000, 7, "1_000/7"},
        {br::divide(12, 4), 3, 1, "3"},
        {br::divide(1, 2) + br::divide(1, 3), 5, 6, "5/6"},
        {br::divide(1, 6) + br::divide(1, 3), 1, 2, "1/2"},
        {br::divide(1, 2) - br::divide(1, 2), 0, 1, "+0"},
        {br::divide(2, 3) * br::divide(9, 4), 3, 2, "3/2"},
        {br::divide(2, 3) / br::divide(-4, 9), -3, 2, "-3/2"},
        {br::rat_exponentiate(br::divide(-2, 3), I(3)), -8, 27, "-8/27"},
        {br::rat_exponentiate(br::divide(2, 3), I(-2)), 9, 4, "9/4"},
        {br::minus(0), 0, -1, "-0"},
        {br::minus(0) + br::divide(1, 2), 1, 2, "1/2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.num, I(c.num)) << c.image;
        EXPECT_EQ(c.got.den, I(c.den)) << c.image;
        EXPECT_EQ(br::image(c.got), c.image);
    }
    EXPECT_EQ(br::image(plus_inf), "+Inf");
    EXPECT_EQ(br::image(minus_inf), "-Inf");
    EXPECT_EQ(br::image(br::no_big_rat), "No_Big_Rat");
    EXPECT_THROW(br::normalize(I(0), I(0)), utils::program_error);
}

TEST(BigRats, ZerosInfinitiesAndOrder) {
    const br::big_rat pz = br::plus(0), mz = br::minus(0);
    EXPECT_TRUE(pz == mz);
    EXPECT_FALSE(br::identical(pz, mz));
    // The zeros are equal under == but differ in identical and in their hash. A hash table that
    // pairs this hash with == would therefore treat them as two keys.
    EXPECT_NE(br::hash(pz), br::hash(mz));
    // is_negative looks at the value, so -0 is not negative, while copy_sign still reports its
    // sign.
    EXPECT_FALSE(br::is_negative(mz));
    EXPECT_EQ(br::copy_sign(mz), -1);
    for (const br::big_rat& finite : {br::divide(-7, 3), pz, br::from_integer(1'000'000)}) {
        EXPECT_TRUE(finite < plus_inf);
        EXPECT_FALSE(plus_inf < finite);
        EXPECT_TRUE(minus_inf < finite);
    }
    EXPECT_TRUE(br::divide(1, 3) < br::divide(1, 2));
    EXPECT_EQ(br::compare(br::divide(2, 4), br::divide(1, 2)), utils::comparison::EQUAL);
    EXPECT_TRUE(br::identical(plus_inf + br::from_integer(5), plus_inf));
    EXPECT_TRUE(br::identical(plus_inf * br::divide(-1, 2), minus_inf));
    EXPECT_THROW(plus_inf + minus_inf, ua::illegal_infinities);
    // -7/2 is -3.5: floor goes down to -4, truncate goes towards zero to -3.
    EXPECT_EQ(br::floor(br::divide(-7, 2)), I(-4));
    EXPECT_EQ(br::truncate(br::divide(-7, 2)), I(-3));
    EXPECT_EQ(br::to_exact_big_int(br::divide(8, 2)), I(4));
}

TEST(BigRats, FailuresAreReported) {
    const br::big_rat half = br::divide(1, 2);
    EXPECT_THROW(half / br::plus(0), ua::illegal_operation);
    EXPECT_THROW(br::reciprocal(br::minus(0)), ua::illegal_operation);
    // 1/2 is no integer, whereas 8/2 above reduces to 4/1 and converts.
    EXPECT_THROW(br::to_exact_big_int(half), ua::illegal_operation);
    EXPECT_THROW(half + br::no_big_rat, ua::illegal_operation);
    EXPECT_THROW((void)(br::big_rat{I(1), ua::big_ints::no_big_int} < half), ua::illegal_operation);
    EXPECT_FALSE(br::is_proper_big_rat(br::no_big_rat));
    EXPECT_THROW(br::value("1/2"), utils::program_error);
    // An overflow of the integers inside finite arithmetic surfaces as an
    // underflow of the rationals.
    const br::big_rat huge = br::from_big_int(ua::big_ints::max_finite);
    EXPECT_THROW(huge + huge, ua::positive_underflow);
    // The product of a negative and a positive number is negative, which selects the other
    // exception type.
    EXPECT_THROW(br::rat_negate(huge) * huge, ua::negative_underflow);
}
