/*
 * Drives a formatting stream that sits on top of an in-memory storage stream and compares what
 * arrives below, byte for byte. Characters go in through put and put_line, pick up comment mark
 * and indentation at the start of a non-empty line, and land in the storage stream. Scope guards
 * change indentation, commenting, suppression or the line limit and undo it when they end, so the
 * braces in the cases decide which lines are affected. The storage stream is declared first
 * because the formatting stream keeps using its address.
 */
#include "utils/output/streams/formatted.hpp"
#include "utils/output/streams/storage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using utils::output::streams::put;
using utils::output::streams::put_line;
namespace formatted = utils::output::streams::formatted;
namespace storage = utils::output::streams::storage;

struct formatted_case {
    const char* what;
    // Works on a stream in its starting state: no indentation, no comment mark, no limit.
    std::function<void(formatted::stream&)> write;
    std::string expected;
};

TEST(FormattedStream, PrefixesAreByteExact) {
    const formatted_case cases[] = {
        {"plain line", [](formatted::stream& s) { put_line(s, "ab"); }, "ab\n"},
        {"indent 4",
         [](formatted::stream& s) {
             // Indenting by n moves the start column from 1 to n + 1, so 4 here means text from
             // column 5.
             s.indent(4);
             put_line(s, "x");
         },
         "    x\n"},
        {"default indentation guard",
         [](formatted::stream& s) {
             {
                 formatted::indented g(s);
                 put_line(s, "in");
             }
             put_line(s, "out");
         },
         "  in\nout\n"},
        {"commented out at start column 3",
         [](formatted::stream& s) {
             // The comment mark comes before the indentation blanks, whatever the order of the two
             // guards.
             formatted::indented g(s);
             formatted::with_commenting_out c(s);
             put_line(s, "text");
         },
         "--  text\n"},
        {"empty line gets no prefix",
         [](formatted::stream& s) {
             // The prefix waits for the first character of a line, so a bare newline passes
             // through without mark, stars or blanks.
             s.indent(60);
             formatted::with_commenting_out c(s);
             put_line(s, "");
             put_line(s, "");
         },
         "\n\n"},
        {"start column 50: one star, no blank",
         [](formatted::stream& s) {
             s.indent(49);
             put_line(s, "a");
         },
         "*a\n"},
        {"start column 53: star and two blanks",
         [](formatted::stream& s) {
             // Deep indentation is shortened: the expected prefixes fit one star for each full 50
             // in the start column, then one blank less than the remainder, but not below zero.
             // Column 53 gives one star and 3 - 1 = 2 blanks; columns 50 and 101 give no blanks.
             s.indent(52);
             put_line(s, "a");
         },
         "*  a\n"},
        {"start column 101: two stars",
         [](formatted::stream& s) {
             s.indent(100);
             put_line(s, "a");
         },
         "**a\n"},
        {"comment mark before stars",
         [](formatted::stream& s) {
             s.indent(51);
             formatted::with_commenting_out c(s);
             put_line(s, "a");
         },
         "--* a\n"},
        {"indent in mid-line pads before the next character",
         [](formatted::stream& s) {
             // After "ab" the next column is 3 and the new start column is 5, so two blanks go in
             // before "c". The next line gets the full four.
             put(s, "ab");
             s.indent(4);
             put_line(s, "c");
             put_line(s, "d");
         },
         "ab  c\n    d\n"},
        {"outdent never goes below column 1",
         [](formatted::stream& s) {
             // 2 - 10 would be negative; the start column stops at 1 and the text is flush left.
             s.indent(2);
             s.outdent(10);
             put_line(s, "z");
         },
         "z\n"},
        {"commenting restored after guard",
         [](formatted::stream& s) {
             {
                 formatted::with_commenting_out c(s);
                 put_line(s, "a");
             }
             put_line(s, "b");
         },
         "--a\nb\n"},
        {"suppressed output writes and counts nothing",
         [](formatted::stream& s) {
             {
                 formatted::suppress_output g(s);
                 put_line(s, "hidden");
             }
             put_line(s, "shown");
         },
         "shown\n"},
    };
    for (const auto& c : cases) {
        // Both streams are new for each case, so indentation left behind by one case cannot shift
        // the next.
        storage::stream out;
        formatted::stream s(&out);
        c.write(s);
        EXPECT_EQ(out.contents(), c.expected) << c.what;
    }
}

TEST(FormattedStream, CountsLinesAndColumns) {
    storage::stream out;
    formatted::stream s(&out);
    put_line(s, "ab");
    EXPECT_EQ(s.cur_line(), 2);
    EXPECT_EQ(s.cur_column(), 1);
    s.indent(3);
    // Three padding blanks and two characters move the column from 1 to 6.
    put(s, "xy");
    // The padding blanks count as columns; the stars do not.
    EXPECT_EQ(s.cur_column(), 6);
    {
        formatted::suppress_output g(s);
        put_line(s, "gone");
    }
    EXPECT_EQ(s.cur_line(), 2);
}

// Here limit is the number given to the guard, while lines_attempted counts the put_line calls
// made under it.
struct limit_case {
    int limit;
    int lines_attempted;
    std::string expected;
    bool raises;
};

TEST(FormattedStream, LineLimitLetsLimitPlusOneLinesPassThenMarksAndRaises) {
    const limit_case cases[] = {
        {0, 1, "a\n....\n", true},
        {2, 3, "a\na\na\n....\n", true},
        {2, 2, "a\na\n", false},
    };
    for (const auto& c : cases) {
        storage::stream out;
        formatted::stream s(&out);
        bool raised = false;
        try {
            formatted::limit_lines g(s, c.limit);
            // The newline of line limit + 1 still goes out, then the marker and the exception
            // follow. With limit 2 the third "a" is written before the raise, while two lines stay
            // below the threshold.
            for (int i = 0; i < c.lines_attempted; ++i) put_line(s, "a");
        } catch (const formatted::line_limit_exceeded& e) {
            raised = true;
            EXPECT_STREQ(e.name(), "UTILS.OUTPUT.STREAMS.FORMATTED.LINE_LIMIT_EXCEEDED");
            EXPECT_EQ(e.message(), "");
        }
        EXPECT_EQ(raised, c.raises) << c.limit;
        EXPECT_EQ(out.contents(), c.expected) << c.limit;
    }
}

TEST(FormattedStream, LimitMarkerIsIndentedAndLimitIsLiftedAfterwards) {
    storage::stream out;
    formatted::stream s(&out);
    s.indent(2);
    try {
        formatted::limit_lines g(s, 0);
        s.indent(2);  // the guard restores the indentation it found
        put_line(s, "a");
        FAIL() << "no limit";
    } catch (const formatted::line_limit_exceeded&) {
    }
    // The guard was entered at indentation 2, so unwinding brings back start column 3 although the
    // marker was written at indentation 4.
    EXPECT_EQ(s.start_column, 3);
    // The limit is lifted: writing on works.
    for (int i = 0; i < 5; ++i) put_line(s, "b");
    EXPECT_EQ(out.contents(), "    a\n    ....\n  b\n  b\n  b\n  b\n  b\n");
}

TEST(FormattedStream, WithoutUnderlyingStreamFirstPutIsConstraintError) {
    // Construction accepts the null pointer; the check comes with the first character.
    formatted::stream s(nullptr);
    EXPECT_THROW(s.put('a'), utils::constraint_error);
}

}  // namespace
