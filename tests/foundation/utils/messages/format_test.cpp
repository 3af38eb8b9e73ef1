/*
 * Checks the small template language for message texts and the packed source positions that
 * messages carry. A template is read as a stream and copied to the output, with %1 to %5 replaced
 * by arguments, %n by a line end and %% by a percent sign. As output is written along the way,
 * text ahead of an error stays written. The position tests cover packing, ordering, printing and
 * arithmetic, in all of which the largest line and column values stand for unknown.
 */
#include "utils/messages/format.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "utils/output/streams/formatted.hpp"
#include "utils/output/streams/storage.hpp"

namespace msg = utils::messages;
using msg::source_position;

namespace {

TEST(FormatLanguage, ExpandsArgumentsLineEndsAndPercentSigns) {
    // The text that stands in for an argument the caller left out.
    const std::string dflt(msg::default_message_arg);
    ASSERT_EQ(dflt.size(), 62u);
    const struct {
        const char* tmpl;
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {"%1 of %2", {"3", "7"}, "3 of 7"},
        {"%2%1", {"a", "b"}, "ba"},
        {"%1%1", {"x"}, "xx"},
        {"%5%4%3%2%1", {"1", "2", "3", "4", "5"}, "54321"},
        {"100%%", {}, "100%"},
        {"%%1", {"x"}, "%1"},
        {"a%nb", {}, "a\nb"},
        {"%n%n", {}, "\n\n"},
        {"%3", {"a", "b"}, dflt},
        {"[%1]", {"50%"}, "[50%]"},
        {"%1", {"%2"}, "%2"},
        {"no escapes", {"unused"}, "no escapes"},
        {"", {"x"}, ""},
        {"%1|%2", {"", "tail"}, "|tail"},
    };
    // Inserted arguments are not expanded again: %1 with the argument %2 gives %2, and %%1 gives a
    // percent sign followed by a plain 1.
    for (const auto& c : cases) {
        std::vector<std::string> a = c.args;
        // Pads the list as the default parameters would, so %3 with two arguments yields the
        // filler text.
        a.resize(5, dflt);
        EXPECT_EQ(msg::format(c.tmpl, a[0], a[1], a[2], a[3], a[4]), c.expected) << c.tmpl;
    }
    EXPECT_EQ(msg::format("%1 %2", "only"), "only " + dflt);
    EXPECT_EQ(msg::format("plain"), "plain");
}

TEST(FormatLanguage, AnUnknownEscapeIsAProgramError) {
    // Escapes are case-sensitive and argument numbers run from 1 to 5. The last template shows
    // that a valid escape earlier on does not hide a bad one.
    for (const char* tmpl : {"%x", "%0", "%6", "%9", "%N", "% ", "ok %%, then %7"}) {
        try {
            (void)msg::format(tmpl, "a");
            FAIL() << tmpl;
        } catch (const utils::program_error& e) {
            EXPECT_STREQ(e.name(), "PROGRAM_ERROR") << tmpl;
        }
    }
}

// The error names the template's stream, whose name shows at most 40 characters. With 49 letters
// before it the percent sign is cut from the name; with 39 it is the fortieth character and still
// appears.
TEST(FormatLanguage, ATrailingPercentReadsPastTheEndOfTheTemplate) {
    const struct {
        std::string tmpl;
        std::string message;
    } cases[] = {
        {"abc%", " <Storage stream containing \"abc%\">: read past EOF"},
        {"%", " <Storage stream containing \"%\">: read past EOF"},
        {"%1%", " <Storage stream containing \"%1%\">: read past EOF"},
        {std::string(49, 'x') + "%",
         " <Storage stream containing \"" + std::string(40, 'x') + "\">: read past EOF"},
        {std::string(39, 'y') + "%",
         " <Storage stream containing \"" + std::string(39, 'y') + "%\">: read past EOF"},
    };
    for (const auto& c : cases) {
        try {
            (void)msg::format(c.tmpl, "arg");
            FAIL() << c.tmpl;
        } catch (const utils::read_past_eof& e) {
            EXPECT_STREQ(e.name(), "UTILS.READ_PAST_EOF");
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(FormatLanguage, TheStreamFormWritesAsItGoes) {
    namespace storage = utils::output::streams::storage;
    {
        storage::stream out;
        msg::format(out, "%1 of %2%n", "3", "7");
        msg::format(out, "100%%");
        EXPECT_EQ(out.contents(), "3 of 7\n100%");
    }
    {
        // Text before a failing escape has been written already.
        storage::stream out;
        EXPECT_THROW(msg::format(out, "before %x after", "a"), utils::program_error);
        EXPECT_EQ(out.contents(), "before ");
        storage::stream out2;
        EXPECT_THROW(msg::format(out2, "[%1]%", "arg"), utils::read_past_eof);
        EXPECT_EQ(out2.contents(), "[arg]");
    }
    {
        // Failures of the target stream pass through unchanged.
        storage::stream out;
        // Of the six characters only four fit: ab and the first half of cdef. The dots marking the
        // cut come on top of the limit.
        out.set_limit(4);
        EXPECT_THROW(msg::format(out, "%1%2", "ab", "cdef"), storage::limit_reached);
        EXPECT_EQ(out.contents(), "abcd...");
    }
    {
        namespace formatted = utils::output::streams::formatted;
        storage::stream out;
        formatted::stream f(&out);
        formatted::indented in(f);
        formatted::limit_lines limit(f, 1);
        // With a limit of 1 the first two lines still come out, the third becomes the indented
        // marker, and d is never reached.
        EXPECT_THROW(msg::format(f, "a%nb%nc%nd"), formatted::line_limit_exceeded);
        EXPECT_EQ(out.contents(), "  a\n  b\n  ....\n");
    }
}

TEST(SourcePositions, PackLineAndColumnIntoOneWord) {
    const source_position p(12, 5);
    EXPECT_EQ(p.line(), 12);
    EXPECT_EQ(p.column(), 5);
    // The line takes the low 21 bits and the column the 11 bits above, so 12:5 packs to 12 + 5 *
    // 2097152 = 10485772. All bits set means that both are unknown.
    EXPECT_EQ(p.word(), 12u | (5u << 21));
    EXPECT_EQ(msg::null_source_position.word(), 0xFFFFFFFFu);
    EXPECT_EQ(source_position(), msg::null_source_position);
    EXPECT_EQ(source_position(msg::unknown_line_number, msg::unknown_column_number),
              msg::null_source_position);
    EXPECT_EQ(source_position::from_word(p.word()), p);

    // Zero and negative numbers are refused, and so are 2097152 and 2048, the first values that no
    // longer fit into 21 and 11 bits.
    for (auto bad : {std::pair{0, 1}, std::pair{1, 0}, std::pair{2097152, 1}, std::pair{1, 2048},
                     std::pair{-1, 1}}) {
        EXPECT_THROW(source_position(bad.first, bad.second), utils::constraint_error)
            << bad.first << ":" << bad.second;
    }
}

TEST(SourcePositions, OrderLinesFirstAndUnknownLast) {
    // The packed words cannot be compared directly: the column sits in the high bits, so 1:9 makes
    // a larger word than 2:1 although its line comes first.
    const source_position l1c9(1, 9), l2c1(2, 1), l2c3(2, 3);
    const source_position l2_unknown(2, msg::unknown_column_number);
    const std::vector<source_position> ascending = {l1c9, l2c1, l2c3, l2_unknown,
                                                    msg::null_source_position};
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            const auto a = ascending[i], b = ascending[j];
            EXPECT_EQ(a < b, i < j) << i << "," << j;
            EXPECT_EQ(a <= b, i <= j) << i << "," << j;
            EXPECT_EQ(a > b, i > j) << i << "," << j;
            EXPECT_EQ(a >= b, i >= j) << i << "," << j;
            EXPECT_EQ(a == b, i == j) << i << "," << j;
        }
    }
}

TEST(SourcePositions, Images) {
    const auto unknown_column = msg::unknown_column_number;
    // An unknown line empties the whole image even when the column is known, while an unknown
    // column drops only its own part. The last case holds the largest known line and column.
    const struct {
        source_position pos;
        const char* image;
        const char* full;
    } cases[] = {
        {msg::null_source_position, "", "a.adb:"},
        {source_position(msg::unknown_line_number, 5), "", "a.adb:"},
        {source_position(12, unknown_column), "12", "a.adb:12"},
        {source_position(12, 5), "12:5", "a.adb:12:5"},
        {source_position(2097150, 2046), "2097150:2046", "a.adb:2097150:2046"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(msg::srcpos_image(c.pos), c.image);
        EXPECT_EQ(msg::full_srcpos_image("a.adb", c.pos), c.full);
    }
    // The file name is taken as given, folders included.
    EXPECT_EQ(msg::full_srcpos_image("src/a.adb", source_position(12, 5)), "src/a.adb:12:5");
    EXPECT_EQ(msg::lineno_image(msg::unknown_line_number), "line ??");
    EXPECT_EQ(msg::lineno_image(7), "7");
}

TEST(SourcePositions, MovingSaturatesAtUnknownAndRefusesColumnZero) {
    const auto at = [](int line, int column) { return source_position(line, column); };
    // Moving to another line always restarts at column 1, so 10:30 plus two lines is 12:1.
    EXPECT_EQ(msg::incr_line(at(10, 30), 2), at(12, 1));
    EXPECT_EQ(msg::incr_line(at(2097149, 3), 1), at(2097150, 1));
    EXPECT_EQ(msg::incr_line(at(2097149, 3), 2).line(), msg::unknown_line_number);
    // Adding first and checking afterwards would overflow an int here; the result must be unknown,
    // not a wrapped number.
    EXPECT_EQ(msg::incr_line(at(1, 1), 2147483647).line(), msg::unknown_line_number);
    EXPECT_EQ(msg::incr_column(at(4, 2040), 6), at(4, 2046));
    // 2040 + 7 = 2047 is the value for unknown, one past the last real column 2046.
    EXPECT_EQ(msg::incr_column(at(4, 2040), 7), at(4, msg::unknown_column_number));
    EXPECT_EQ(msg::incr_column(at(4, 1), 2147483647).column(), msg::unknown_column_number);
    EXPECT_EQ(msg::decr_column(at(4, 10), 9), at(4, 1));
    // An unknown column stays unknown, whatever is subtracted.
    EXPECT_EQ(msg::decr_column(at(4, msg::unknown_column_number), 5),
              at(4, msg::unknown_column_number));
    // 10 - 10 would be column 0, which does not exist; going below 1 raises instead of saturating.
    EXPECT_THROW(msg::decr_column(at(4, 10), 10), utils::constraint_error);
}

}  // namespace
