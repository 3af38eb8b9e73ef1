/*
 * Fixed inputs and expected outputs for the text helpers of the html report. One test feeds
 * strings to improve_number_readability, which writes numbers at or next to certain powers of two
 * with a superscript exponent and shortens value sets. The other checks the names of derived
 * pages, the anchors of message lines, the last part of a path and the text that stands in for an
 * unavailable source.
 */
#include "st/html_output.hpp"

#include <gtest/gtest.h>

namespace {

using namespace st::html_output;

TEST(ImproveNumberReadability, RewritesPowersOfTwoValueSetsAndRanges) {
    // A digit before the number blocks the rewriting (165536 stays) but a letter does not
    // (x65535). Below zero the correction changes sign, since -(2^31 - 1) is -2^31 + 1. A
    // bracketed list becomes [...] only if it holds ".." and is closed: [1, 5] and the unclosed
    // [1.. stay. From "[others{0}]" the opening and the first closing brace go, which leaves "0]".
    struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"32767", "2<SUP>15</SUP>-1"},
        {"32768", "2<SUP>15</SUP>"},
        {"32769", "2<SUP>15</SUP>+1"},
        {"32770", "32770"},  // its first four characters are 3277
        {"32_768", "2<SUP>15</SUP>"},
        {"65536", "2<SUP>16</SUP>"},
        {"x65535", "x2<SUP>16</SUP>-1"},
        {"165536", "165536"},
        {"2147483647", "2<SUP>31</SUP>-1"},
        {"-2147483647", "-2<SUP>31</SUP>+1"},
        {"-2147483648 .. 2147483647", "-2<SUP>31</SUP> .. 2<SUP>31</SUP>-1"},
        {"4294967295", "2<SUP>32</SUP>-1"},
        {"4_294_967_296", "2<SUP>32</SUP>"},
        {"9223372036854775807", "2<SUP>63</SUP>-1"},
        {"18446744073709551615", "2<SUP>64</SUP>-1"},
        {"VN_Set{", "One-of{"},
        {"VN_Set{1, 2}", "One-of{1, 2}"},
        {"VN_Set", "VN_Set"},
        {"[others{x}", "x"},
        {"[others{0}]", "0]"},
        {"[others{32767}] rest 65536", "2<SUP>15</SUP>-1] rest 2<SUP>16</SUP>"},
        {"[others{no brace", "[others{no brace"},
        {"[1..10, 20..30]", "[...]"},
        {"[1..5] and 32768", "[...] and 2<SUP>15</SUP>"},
        {"[1, 5]", "[1, 5]"},
        {"[1, 32768]", "[1, 2<SUP>15</SUP>]"},
        {"[1..", "[1.."},
        {"", ""},
        {"plain text", "plain text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(improve_number_readability(c.input), c.expected) << c.input;
}

TEST(HtmlNames, SuffixesAnchorsAndNickNames) {
    EXPECT_EQ(html_frameset_file_name("pkg/a.adb"), "pkg/a.adb-frameset.html");
    EXPECT_EQ(html_status_file_name("a.adb"), "a.adb-status.html");
    EXPECT_EQ(html_annotation_file_name("a.adb"), "a.adb-annots.html");
    EXPECT_EQ(msg_file_anchor_for_line(src_id_prefix_enum::LINE, 12), "Src12");
    // The prefix kind selects the form of the anchor: Src12 for LINE, Ann_L7 for METHOD.
    EXPECT_EQ(msg_file_anchor_for_line(src_id_prefix_enum::METHOD, 7), "Ann_L7");
    EXPECT_EQ(nick_name("dir/sub/foo.adb"), "foo.adb");
    // Only '/' separates: a backslash or a device's ':' is part of the name.
    EXPECT_EQ(nick_name("dir\\foo.java"), "dir\\foo.java");
    EXPECT_EQ(nick_name("src/c:foo.java"), "c:foo.java");
    EXPECT_EQ(nick_name("foo.adb"), "foo.adb");
    // The length 48 is given because the text ends in a NUL that belongs to it. Built from the
    // literal alone, the string would stop before the NUL and have 47 characters.
    EXPECT_EQ(get_empty_orig_source_file(),
              std::string(" Quillmark Auditra: No source file available. \n\0", 48));
}

}  // namespace
