/*
 * Tests matching of a whole name against a glob pattern, first through a table of pattern, name
 * and expected answer, then through patterns that cannot be parsed and must raise an exception.
 * The comparison covers the full name and respects case.
 */
#include "utils/glob_patterns.hpp"

#include <gtest/gtest.h>

namespace {

using utils::glob_patterns::glob_match;

struct match_case {
    const char* pattern;
    const char* name;
    bool expected;
};

TEST(GlobPatterns, MatchTable) {
    // In the class rows, a closing bracket right after the opening one is a member, and a dash at
    // either end stands for itself. Nested braces multiply out: {x,{y,z}w} accepts x, yw and zw. A
    // comma outside braces is an ordinary character.
    const match_case cases[] = {
        // stars and question marks
        {"*msgs.xml", "a_msgs.xml", true},
        {"*msgs.xml", "msgs.xml", true},
        {"*msgs.xml", "A_MSGS.XML", false},  // exact case
        {"*msgs.xml", "a_msgs.xml.bak", false},
        {"*", ".hidden", true},  // '*' takes a leading dot too
        {"*.txt", ".txt", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"???", "abc", true},
        {"???", "ab", false},
        {"?", "", false},
        {"", "", true},
        {"", "a", false},
        {"**", "", true},
        // classes
        {"[abc].x", "b.x", true},
        {"[abc].x", "d.x", false},
        {"[a-c]1", "c1", true},
        {"[a-c]1", "C1", false},
        {"[!a-c]1", "d1", true},
        {"[^a-c]1", "b1", false},
        {"[]x]", "]", true},
        {"[-a]", "-", true},
        {"[a-]", "-", true},
        {"x[*]", "x*", true},
        {"x[*]", "xy", false},
        // braces
        {"{a,b}.xml", "a.xml", true},
        {"{a,b}.xml", "b.xml", true},
        {"{a,b}.xml", "c.xml", false},
        {"*.{htm,html}", "p.html", true},
        {"*.{htm,html}", "p.ht", false},
        {"{x,{y,z}w}", "zw", true},
        {"{,pre}fix", "fix", true},
        {"{[ab],c}d", "bd", true},
        // escapes
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"a,b", "a,b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glob_match(c.pattern, c.name), c.expected)
            << "pattern '" << c.pattern << "' name '" << c.name << "'";
}

TEST(GlobPatterns, MalformedPatternsRefused) {
    // In {[a} the brace falls inside the unclosed class, so neither is ever closed. The pattern
    // a}b is refused although the name x already differs at its first character, so a mismatch
    // does not hide a bad pattern.
    for (const char* bad : {"[abc", "{a,b", "a}b", "{[a}", "*.{x,{y}"}) {
        try {
            glob_match(bad, "x");
            ADD_FAILURE() << bad;
        } catch (const utils::glob_patterns::malformed_pattern& e) {
            EXPECT_EQ(e.message(), std::string(" ") + bad + ": malformed pattern");
            EXPECT_STREQ(e.name(), "UTILS.GLOB_PATTERNS.MALFORMED_PATTERN");
        }
    }
}

}  // namespace
