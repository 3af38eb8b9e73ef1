/*
 * Checks the root utilities: string hashing, number and character images, percentages, digit
 * conversion, three-way comparison, checked range conversions and the two calls that print a
 * message and then raise. Most tests are tables of input and expected text centred on the limits
 * of the integer types, where negating or narrowing a value would go wrong. The tests of printing
 * calls capture descriptor 1 and compare both the printed line and the exception's message, which
 * differ slightly.
 */
#include "utils/utils.hpp"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>

#include "support/fd_capture.hpp"

using namespace utils;

TEST(RootHash, CheckValuesAndCaseSensitivity) {
    EXPECT_EQ(hash_string(""), 0u);
    // For one byte the sum (1 << 7) + 97 is 225, or 0xE1, and it appears in both 16-bit halves.
    EXPECT_EQ(hash_string("a"), 0x00E100E1u);
    EXPECT_EQ(hash_string("abc"), 0x711B711Bu);
    EXPECT_NE(hash_string("Abc"), hash_string("abc"));
    // Bytes above 127 count as unsigned values.
    EXPECT_EQ(hash_string("\xff"), ((1u << 7) + 255u) ^ (((1u << 7) + 255u) << 16));
}

TEST(RootImage, DecimalImagesPlainAndGrouped) {
    struct row {
        std::string got, want;
    };
    // Digits are grouped from the right and the sign is left out of the grouping, so -1000 gives
    // "-1,000". A separator of '\0' means no grouping. A width pads the finished image, sign
    // included: -5 at width 4 gives "00-5", and an image that is already longer is not cut. The
    // smallest values are here because their magnitude does not fit their own signed type.
    const row rows[] = {
        {image(0), "0"},
        {image(-5), "-5"},
        {image(INT_MIN), "-2147483648"},
        {image(INT_MIN, ','), "-2,147,483,648"},
        {image(INT_MAX, ','), "2,147,483,647"},
        {image(0, ','), "0"},
        {image(999, ','), "999"},
        {image(1000, ','), "1,000"},
        {image(-1000, ','), "-1,000"},
        {image(123456, ','), "123,456"},
        {image(1234567, ','), "1,234,567"},
        {image(1234567, '\0'), "1234567"},
        {image(INT64_MIN), "-9223372036854775808"},
        {image(INT64_MIN, ','), "-9,223,372,036,854,775,808"},
        {image(static_cast<modular>(4294967295u), ','), "4,294,967,295"},
        {image(UINT64_MAX), "18446744073709551615"},
        {image(UINT64_MAX, ','), "18,446,744,073,709,551,615"},
        {image(7, positive{2}), "07"},
        {image(123, positive{2}), "123"},
        {image(-5, positive{4}), "00-5"},
        {image(static_cast<longest_integer>(42), positive{5}), "00042"},
        {image(static_cast<longest_modular>(9), positive{3}), "009"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(RootImage, CharactersHexAndPadding) {
    // Printable characters are quoted, control characters are named.
    EXPECT_EQ(image('a'), "'a'");
    EXPECT_EQ(image('\n'), "LF");
    EXPECT_EQ(image('\0'), "NUL");
    EXPECT_EQ(hex_image(static_cast<modular>(255)), "FF");
    EXPECT_EQ(hex_image(static_cast<modular>(0)), "0");
    EXPECT_EQ(hex_image(static_cast<longest_modular>(0xDEADBEEF12ull)), "DEADBEEF12");
    EXPECT_EQ(zero_pad("7", 3), "007");
    EXPECT_EQ(zero_pad("1234", 3), "1234");
    EXPECT_EQ(insert_separator("1234567", ',', 3), "1,234,567");
    // Groups count from the right, and a text of exactly one group gets no leading separator, as
    // the next line shows.
    EXPECT_EQ(insert_separator("123456", '.', 2), "12.34.56");
    EXPECT_EQ(insert_separator("123", ',', 3), "123");
}

TEST(RootPercent, RoundsHalvesUpAndPadsToTwo) {
    struct row {
        natural num, den;
        const char* want;
    };
    // A zero denominator gives "?" instead of a division. 1/8 is 12.5 and rounds up to 13; 1/200
    // is exactly 0.5 and gives "01%", while 1/201 falls just short and gives "00%". Values over
    // 100 are kept.
    const row rows[] = {{5, 0, "?"},     {0, 7, "00%"},   {1, 8, "13%"},  {1, 3, "33%"},
                        {1, 200, "01%"}, {1, 201, "00%"}, {3, 3, "100%"}, {7, 2, "350%"}};
    for (const auto& r : rows) EXPECT_EQ(percent(r.num, r.den), r.want) << r.num << "/" << r.den;
    // A hundred times INT_MAX is beyond the range of natural, so the call raises instead of
    // wrapping.
    EXPECT_THROW(percent(INT_MAX, 1), constraint_error);
    EXPECT_THROW(percent(-1, 3), constraint_error);
}

TEST(RootDigits, TablesAndConversions) {
    // Lower-case letters are not digits here, while upper-case ones run on past F up to Z, which
    // is 35.
    EXPECT_EQ(char_to_hex_digit('a'), -1);
    EXPECT_EQ(char_to_hex_digit('Z'), 35);
    EXPECT_EQ(char_to_hex_digit('0'), 0);
    EXPECT_EQ(char_to_hex_digit('F'), 15);
    // Where char is signed this value is negative, so it must be converted before it can index a
    // table.
    EXPECT_EQ(char_to_hex_digit('\xff'), -1);
    EXPECT_EQ(char_to_decimal_digit('7'), 7);
    EXPECT_EQ(decimal_digit_to_char(static_cast<modular>(4)), '4');
    EXPECT_EQ(hex_digit_to_char(static_cast<modular>(35)), 'Z');
    EXPECT_EQ(hex_digit_to_char(static_cast<longest_modular>(10)), 'A');
    EXPECT_THROW(hex_digit_to_char(static_cast<modular>(36)), constraint_error);
    EXPECT_THROW(hex_digit_to_char(-1), constraint_error);
    // The magnitude, 2 to the power 31, is one more than the largest int and fits only the
    // unsigned result.
    EXPECT_EQ(abs_to_modular(INT_MIN), 2147483648u);
    EXPECT_EQ(abs_to_modular(static_cast<longest_integer>(INT64_MIN)), 9223372036854775808ull);
    EXPECT_EQ(abs_to_modular(-3), 3u);
}

TEST(RootCompare, OrderOfTheThreeValues) {
    EXPECT_EQ(compare(1, 2), comparison::LESS);
    EXPECT_EQ(compare(static_cast<longest_integer>(2), static_cast<longest_integer>(2)),
              comparison::EQUAL);
    EXPECT_EQ(compare(static_cast<modular>(3), static_cast<modular>(2)), comparison::GREATER);
    EXPECT_EQ(compare(static_cast<longest_modular>(0), UINT64_MAX), comparison::LESS);
    EXPECT_LT(comparison::LESS, comparison::EQUAL);
    EXPECT_LT(comparison::EQUAL, comparison::GREATER);
    EXPECT_EQ(static_cast<char>(comparison::GREATER), '>');
}

TEST(RootChecks, AssertPrintsThenRaisesProgramError) {
    struct row {
        const char* message;
        const char* line;
    };
    for (const row& r :
         {row{"", "Assertion failed."}, row{"Cur should = Length", "Cur should = Length"}}) {
        // A new capture for each row keeps the lines of earlier rows out of the comparison.
        test_capture::fd_capture out(1);
        try {
            assert_that(false, r.message);
            FAIL() << "nothing raised";
        } catch (const program_error& e) {
            // The exception's message starts with a blank that the printed line lacks; an empty
            // message is replaced by a default in both.
            EXPECT_EQ(e.message(), std::string(" ") + r.line);
        }
        EXPECT_EQ(out.text(), std::string(r.line) + "\n");
    }
    test_capture::fd_capture out(1);
    EXPECT_NO_THROW(assert_that(true, "never shown"));
    EXPECT_EQ(out.text(), "");
}

TEST(RootChecks, TbdPrintsThenRaisesProgramError) {
    {
        test_capture::fd_capture out(1);
        try {
            tbd();
        } catch (const program_error& e) {
            // Unlike the message from assert_that, this one has no leading blank.
            EXPECT_EQ(e.message(), "TBD");
        }
        EXPECT_EQ(out.text(), "TBD\n");
    }
    test_capture::fd_capture out(1);
    try {
        tbd("rational bounds");
    } catch (const program_error& e) {
        EXPECT_EQ(e.message(), "TBD: rational bounds");
    }
    EXPECT_EQ(out.text(), "TBD: rational bounds\n");
}

TEST(RootTypes, CheckedRangesAndFlavorNames) {
    EXPECT_EQ(to_natural(0), 0);
    EXPECT_EQ(to_natural(2147483647), 2147483647);
    EXPECT_THROW(to_natural(-1), constraint_error);
    // This is one past the largest int, so the range must be tested before the value is narrowed.
    EXPECT_THROW(to_natural(2147483648LL), constraint_error);
    EXPECT_EQ(to_positive(1), 1);
    EXPECT_THROW(to_positive(0), constraint_error);
    EXPECT_EQ(image(host_operating_system_flavor::LINUX), "LINUX");
    EXPECT_EQ(image(host_operating_system_flavor::WINDOWS_NT), "WINDOWS_NT");
}
