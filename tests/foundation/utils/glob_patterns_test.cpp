#include "utils/glob_patterns.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

using utils::glob_patterns::glob_match;

std::string repeated(std::string_view s, int times) {
    std::string r;
    for (int i = 0; i < times; ++i) r += s;
    return r;
}
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string r;
    for (std::string_view p : parts) r += p;
    return r;
}

struct match_case {
    const char* pattern;
    const char* name;
    bool expected;
};

TEST(GlobPatterns, MatchTable) {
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
        {"{a,b}{c,d}", "bd", true},
        {"{a,b}{c,d}", "bc", true},
        {"{a,b}{c,d}", "ab", false},
        {"x{a{b,c}d,e}y", "xacdy", true},
        {"x{a{b,c}d,e}y", "xey", true},
        {"x{a{b,c}d,e}y", "xady", false},
        {"{}x{}", "x", true},
        {"{{a}}", "a", true},
        {"{a}{b,c}", "ac", true},
        {"{a\\,b}", "a,b", true},  // an escaped comma divides nothing
        {"{a\\,b}", "a", false},
        {"{[,}]x,y}", "}x", true},  // nor does a comma or brace in a class
        {"{[,}]x,y}", "y", true},
        {"{,}", "", true},
        {"{a,}*", "b", true},
        // escapes
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"a,b", "a,b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glob_match(c.pattern, c.name), c.expected)
            << "pattern '" << c.pattern << "' name '" << c.name << "'";
}

// A character is a UTF-8 character of one to four bytes; a byte outside any
// well-formed sequence is a character of its own, equal only to itself.
TEST(GlobPatterns, MatchesUtf8Characters) {
    const match_case cases[] = {
        {"caf?", "caf\xc3\xa9", true},  // e-acute, two bytes
        {"caf??", "caf\xc3\xa9", false},
        {"caf?", "caf\xc3", true},        // a lead byte cut short is one character
        {"?", "\xe2\x82\xac", true},      // the euro sign, three bytes
        {"?", "\xf0\x9f\x98\x80", true},  // four bytes
        {"??", "\xf0\x9f\x98\x80", false},
        {"???", "\xf0\x9f\x98", true},  // a sequence cut short: three bytes, three characters
        {"?", "\xed\xa0\x80", false},   // a surrogate is three ill-formed bytes
        {"?", "\xc0\xaf", false},       // so is an overlong '/'
        {"a?c",
         "a\x80"
         "c",
         true},  // a stray continuation byte
        {"*\xc3\xa9", "\xc3\xa9\xc3\xa9", true},
        {"*?\xa9", "\xc3\xa9", false},  // no match inside a character
        {"*\xa9", "x\xa9", true},       // the same byte, ill-formed on both sides
        {"\xc3*", "\xc3\xa9", false},
        {"[\xc3\xa9\xc3\xa8]x", "\xc3\xa8x", true},
        {"[\xc3\xa9\xc3\xa8]x", "\xc3x", false},
        {"[!\xc3\xa9]", "\xc3\xa9", false},
        {"[!\xc3\xa9]", "\xc3\xa8", true},
        {"[\xc3\xa0-\xc3\xbf]", "\xc3\xa9", true},  // a range of code points
        {"[\xc3\xa0-\xc3\xbf]", "\xc4\x80", false},
        {"[a-\xc3\xbf]", "\xc2\xb5", true},
        {"[\\\xc3\xa9]", "\xc3\xa9", true},  // an escaped member
        {"\\\xc3\xa9", "\xc3\xa9", true},    // an escaped character
        {"{\xc3\xa9,\xc3\xa8}?", "\xc3\xa8\xc3\xa9", true},
        {"caf?", "CAF\xc3\x89", false},  // exact case
    };
    for (const auto& c : cases)
        EXPECT_EQ(glob_match(c.pattern, c.name), c.expected)
            << "pattern '" << c.pattern << "' name '" << c.name << "'";
}

TEST(GlobPatterns, MalformedPatternsRefused) {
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

namespace {

// Braces are expanded when the pattern is made; a pattern that stands for
// too many alternatives, or too many characters in all, is refused at once
// instead of being expanded.  One alternative is never too many, however
// long or deeply braced.
TEST(GlobPatterns, ExpansionIsBounded) {
    using utils::glob_patterns::pattern;
    const std::string digit = "{0,1,2,3,4,5,6,7,8,9}";
    std::string chain = "a";  // {a,{a,{a,...}}}: one more alternative a level
    for (int i = 0; i < 5000; ++i) chain = joined({"{a,", chain, "}"});
    struct row {
        const char* what;
        std::string text;
        std::optional<std::size_t> alternatives;  // none: refused as too many
        std::string matching = {};
    };
    const row rows[] = {
        {"13 groups of two", repeated("{a,b}", 13), 8192, repeated("ab", 6) + "a"},
        {"14 groups of two", repeated("{a,b}", 14), std::nullopt},
        {"20 groups of two", repeated("{a,b}", 20), std::nullopt},
        {"26 groups of two", repeated("{a,b}", 26), std::nullopt},
        {"64 groups of two", repeated("{a,b}", 64), std::nullopt},  // the count saturates
        {"empty alternatives count", repeated("{,}", 14), std::nullopt},
        {"exactly 10000", repeated(digit, 4), 10000, "2026"},
        {"11000", joined({repeated(digit, 3), "{0,1,2,3,4,5,6,7,8,9,x}"}), std::nullopt},
        {"nested groups multiply", joined({"{", repeated(digit, 2), ",x}", digit}), 1010, "x4"},
        {"1,000,000 characters", joined({"{a,b}", std::string(499'999, 'c')}), 2,
         joined({"b", std::string(499'999, 'c')})},
        {"1,000,002 characters", joined({"{a,b}", std::string(500'000, 'c')}), std::nullopt},
        {"one long alternative", joined({std::string(2'000'000, 'c'), "{x}"}), 1,
         joined({std::string(2'000'000, 'c'), "x"})},
        {"braces nested deep", joined({repeated("{", 100'000), "x", repeated("}", 100'000)}), 1,
         "x"},
        {"many braces of one", joined({repeated("{}", 100'000), repeated("{a,b}", 13)}), 8192,
         repeated("b", 13)},
        {"a chain of 5000 groups", chain, 5001, "a"},
    };
    for (const row& r : rows) {
        if (r.alternatives) {
            const pattern p(r.text);
            EXPECT_EQ(p.alternative_count(), *r.alternatives) << r.what;
            EXPECT_TRUE(p.matches(r.matching)) << r.what;
            EXPECT_FALSE(p.matches(joined({r.matching, "!"}))) << r.what;
            continue;
        }
        try {
            const pattern p(r.text);
            ADD_FAILURE() << r.what << ": made with " << p.alternative_count() << " alternatives";
        } catch (const utils::glob_patterns::too_many_alternatives& e) {
            EXPECT_STREQ(e.name(), "UTILS.GLOB_PATTERNS.TOO_MANY_ALTERNATIVES") << r.what;
            const std::string bound =
                r.text.size() > 500'000 ? "1000000 characters" : "10000 alternatives";
            EXPECT_EQ(e.message(), joined({" ", r.text, ": braces stand for more than ", bound}))
                << r.what;
        }
    }
    // A malformed pattern is malformed, whatever its size.
    try {
        glob_match(joined({repeated("{a,b}", 30), "["}), "a");
        ADD_FAILURE() << "malformed pattern made";
    } catch (const utils::glob_patterns::malformed_pattern& e) {
        EXPECT_STREQ(e.name(), "UTILS.GLOB_PATTERNS.MALFORMED_PATTERN");
    }
}

}  // namespace

namespace {

// The head of an alternative is what every matching name begins with, and
// when it is the whole alternative, the one name that matches.
TEST(GlobPatterns, LiteralHeads) {
    using utils::glob_patterns::pattern;
    struct head {
        std::string text;
        bool whole;
    };
    const struct {
        const char* text;
        std::vector<head> heads;  // one per alternative, in order
        std::vector<std::string> matching;
    } rows[] = {
        {"abc", {{"abc", true}}, {"abc"}},
        {"", {{"", true}}, {""}},
        {"abc*", {{"abc", false}}, {"abc", "abcd"}},
        {"ab?d", {{"ab", false}}, {"abxd"}},
        {"ab[cd]e", {{"ab", false}}, {"abde"}},
        {"*abc", {{"", false}}, {"abc", "xabc"}},
        {"?", {{"", false}}, {"a"}},
        {"[a]bc", {{"", false}}, {"abc"}},
        {"a\\*b*", {{"a*b", false}}, {"a*b", "a*bc"}},
        {"a\\?\\[x", {{"a?[x", true}}, {"a?[x"}},
        {"ab\\", {{"ab\\", true}}, {"ab\\"}},
        {"{ab,cd}*", {{"ab", false}, {"cd", false}}, {"ab", "cdx"}},
        {"x{a,b*}", {{"xa", true}, {"xb", false}}, {"xa", "xbyz"}},
        {"{,a}", {{"", true}, {"a", true}}, {"", "a"}},
        {"{abc}*", {{"abc", false}}, {"abcd"}},
        {"{a,*}x", {{"ax", true}, {"", false}}, {"ax", "zx"}},
        {"a{b,\\,}c", {{"abc", true}, {"a,c", true}}, {"abc", "a,c"}},
    };
    for (const auto& row : rows) {
        const pattern p(row.text);
        ASSERT_EQ(p.alternative_count(), row.heads.size()) << row.text;
        for (std::size_t i = 0; i < row.heads.size(); ++i) {
            const pattern::literal_head h = p.head_of(i);
            EXPECT_EQ(h.text, row.heads[i].text) << row.text << " alternative " << i;
            EXPECT_EQ(h.whole, row.heads[i].whole) << row.text << " alternative " << i;
        }
        for (const std::string& name : row.matching) {
            EXPECT_TRUE(p.matches(name)) << row.text << " " << name;
            bool begins = false;
            for (std::size_t i = 0; i < p.alternative_count(); ++i) {
                const pattern::literal_head h = p.head_of(i);
                begins = begins || (h.whole ? name == h.text : name.starts_with(h.text));
            }
            EXPECT_TRUE(begins) << row.text << " " << name;
        }
    }
}

}  // namespace
