/*
 * Fixes the exact results of the utils::strings helpers, mainly through tables of inputs and
 * expected texts. The helpers work on bytes: letter case changes for ASCII letters alone, and the
 * bytes of UTF-8 characters pass through or are shown one by one in diagnostics. Edge cases such
 * as empty texts, missing line ends and lengths too small for the result have defined answers,
 * while an empty search pattern, a negative size or a bad sequence position raises
 * constraint_error. The last test covers strings on the heap and sequences, which are built in a
 * temp_seq and frozen before they are read.
 */
#include "utils/exceptions.hpp"
#include "utils/strings.hpp"
#include "utils/utils.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_region.hpp"

namespace {

namespace s = utils::strings;

TEST(Strings, Tests) {
    struct contains_case {
        const char* s;
        const char* sub;
        bool expected;
    };
    const contains_case cases[] = {
        {"abc", "", true},  {"", "", true},       {"abc", "x", false},
        {"abc", "c", true}, {"ab", "abc", false}, {"aab", "ab", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s::contains(c.s, c.sub), c.expected) << c.s << "/" << c.sub;
    EXPECT_TRUE(s::contains("abc", 'b'));
    EXPECT_FALSE(s::contains("", 'b'));

    EXPECT_TRUE(s::is_prefix("", "x"));
    EXPECT_TRUE(s::is_prefix("ab", "abc"));
    EXPECT_FALSE(s::is_prefix("abc", "ab"));
    EXPECT_FALSE(s::is_prefix("AB", "abc"));
    // The text comes first and the suffix second, the reverse of is_prefix, which takes the prefix
    // first.
    EXPECT_TRUE(s::is_suffix("x", ""));
    EXPECT_TRUE(s::is_suffix("abc", "bc"));
    EXPECT_FALSE(s::is_suffix("bc", "abc"));

    // Whitespace is dropped wherever it stands, inside the text too, so a text of blanks equals
    // the empty one.
    EXPECT_TRUE(s::equal_ignoring_whitespace("a b", "ab"));
    EXPECT_TRUE(s::equal_ignoring_whitespace(" a\t\r\n\fb ", "ab"));
    EXPECT_FALSE(s::equal_ignoring_whitespace("a\vb", "ab"));  // VT is not whitespace
    EXPECT_FALSE(s::equal_ignoring_whitespace("ab", "abc"));
    EXPECT_TRUE(s::equal_ignoring_whitespace("  ", ""));

    // A line feed ends a line and does not start another: "a\n" is one line, while "a\nb" is two
    // because the unfinished last line counts.
    EXPECT_EQ(s::num_lines("a\nb"), 2);
    EXPECT_EQ(s::num_lines("a\n"), 1);
    EXPECT_EQ(s::num_lines("\n\n"), 2);
    EXPECT_EQ(s::num_lines(""), 0);
}

TEST(Strings, ImagesForDiagnostics) {
    struct image_case {
        std::string input, quoted, printable;
    };
    // Both forms write control and high bytes as a backslash and the decimal value, so a two-byte
    // UTF-8 letter shows as two escapes, 195 and 169. Only quote adds the enclosing quotes and
    // doubles those inside.
    const image_case cases[] = {
        {"a\"b", "\"a\"\"b\"", "a\"b"},
        {"\t", "\"\\9\"", "\\9"},
        {"\xff", "\"\\255\"", "\\255"},
        {"caf\xc3\xa9", "\"caf\\195\\169\"", "caf\\195\\169"},
        {"", "\"\"", ""},
        {"~ \x7f", "\"~ \\127\"", "~ \\127"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s::quote(c.input), c.quoted);
        EXPECT_EQ(s::printable_image(c.input), c.printable);
    }
}

TEST(Strings, Replacing) {
    EXPECT_EQ(s::replace_string("aab", "ab", "b"), "ab");
    // Matches are taken from the left and do not overlap: the first two letters become "b" and the
    // third is left over.
    EXPECT_EQ(s::replace_string("aaa", "aa", "b"), "ba");
    EXPECT_EQ(s::replace_string("abcabc", "b", "bb"), "abbcabbc");  // no rescan
    EXPECT_EQ(s::replace_string("xyz", "q", "r"), "xyz");
    EXPECT_EQ(s::replace_string("", "q", "r"), "");
    EXPECT_THROW(s::replace_string("abc", "", "x"), utils::constraint_error);
    EXPECT_EQ(s::replace_char("a.b.c", '.', '/'), "a/b/c");
    EXPECT_EQ(s::to_unix("a\\b\\c"), "a/b/c");
    // Paths are already in local form on this platform.
    EXPECT_EQ(s::to_local("a/b/c"), "a/b/c");
}

TEST(Strings, CuttingAndShortening) {
    // Only the length of the prefix or suffix counts; the text is not compared with it. "abc" is
    // longer than "xy", so nothing remains, and remove_suffix cuts two characters from "abc"
    // though it does not end in "xy". The argument orders differ as well: remove_prefix takes the
    // text second, remove_suffix first.
    EXPECT_EQ(s::remove_prefix("abc", "xy"), "");
    EXPECT_EQ(s::remove_prefix("ab", "abcd"), "cd");
    EXPECT_EQ(s::remove_suffix("abc", "xy"), "a");
    EXPECT_EQ(s::remove_suffix("abc", "abcd"), "");
    EXPECT_EQ(s::prefix("abc", 2), "ab");
    EXPECT_EQ(s::prefix("abc", 5), "abc");

    struct shorten_case {
        int length;
        const char* expected;
    };
    // The size of the number is the longest result, dots included, and its sign picks the end to
    // keep: 8 keeps the first five characters plus dots, -8 the last five. Below 3 the three dots
    // still come out, so the result may be longer than asked for. A text that fits is returned
    // whole, which is why the empty text at length 0 gets no dots.
    const shorten_case cases[] = {
        {10, "0123456789"}, {11, "0123456789"}, {-10, "0123456789"}, {8, "01234..."},
        {-8, "...56789"},   {4, "0..."},        {3, "..."},          {2, "..."},
        {0, "..."},         {-3, "..."},        {-4, "...9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s::shorten("0123456789", c.length), c.expected) << c.length;
    EXPECT_EQ(s::shorten("", 0), "");
}

TEST(Strings, Capitalize) {
    struct cap_case {
        const char* input;
        const char* expected;
    };
    // A letter is raised at the start and after an underscore, dot or blank, and lowered
    // elsewhere. A digit starts no new word, so "x1y" gives "X1y".
    const cap_case cases[] = {
        {"HELLO_WORLD", "Hello_World"},
        {"main.text_io", "Main.Text_Io"},
        {"x1y", "X1y"},
        {"_a", "_A"},
        {"", ""},
        {"a b", "A B"},
        // UTF-8 letters are left alone and count as letters.
        {"\xc3\xa9T\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(s::capitalize(c.input), c.expected) << c.input;
}

TEST(Strings, WhitespaceQuotesAndComments) {
    EXPECT_EQ(s::strip_leading_whitespace(" \t\fab "), "ab ");
    EXPECT_EQ(s::strip_trailing_whitespace(" ab \r\n"), " ab");
    EXPECT_EQ(s::strip_trailing_whitespace("ab\v"), "ab\v");
    // A lone quote is removed, but an opening quote with text after it and no closing one is kept.
    EXPECT_EQ(s::strip_quotes("\""), "");
    EXPECT_EQ(s::strip_quotes("\"a"), "\"a");
    EXPECT_EQ(s::strip_quotes("\"a b\""), "a b");
    EXPECT_EQ(s::strip_quotes(""), "");

    struct comment_case {
        const char* line;
        const char* expected;
    };
    // Two hyphens start a comment only outside a string literal, and the blanks before them go
    // too. The quote in the character literal '"' must not open a string, or the note after it
    // would be kept; an unclosed string runs to the end of the line, hyphens included.
    const comment_case cases[] = {
        {"x := \"a--b\"; -- note", "x := \"a--b\";"},
        {"abc --", "abc"},
        {"abc -", "abc -"},
        {"-- all comment", ""},
        {"c := '\"'; -- note", "c := '\"';"},
        {"\"unclosed -- string", "\"unclosed -- string"},
        {"a--b", "a"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(s::strip_comment(c.line), c.expected) << c.line;
    EXPECT_EQ(s::strip_comment_and_whitespace("   -arg value  -- why"), "-arg value");
}

TEST(Strings, LetterCaseFoldsAsciiLettersOnly) {
    EXPECT_EQ(s::to_upper('a'), 'A');
    EXPECT_EQ(s::to_upper('z'), 'Z');
    EXPECT_EQ(s::to_lower('A'), 'a');
    EXPECT_EQ(s::to_lower('Z'), 'z');
    // The neighbours of the letter ranges and bytes of UTF-8 text stay.
    for (char c : std::string("@[`{09_-\xC3\xA9\xC3\x89\xFF")) {
        EXPECT_EQ(s::to_upper(c), c) << int(c);
        EXPECT_EQ(s::to_lower(c), c) << int(c);
    }
    // The last row guards against folding by bit alone: '@' and '`' differ by 0x20, just as 'A'
    // and 'a' do, but are not letters.
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"JAVA_LANGUAGE", "java_language", true},
        {"Seconds", "sECONDS", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"caf\xC3\xA9", "CAF\xC3\xA9", true},
        // É and é differ in UTF-8 and are not folded.
        {"caf\xC3\xA9", "CAF\xC3\x89", false},
        {"a@", "A`", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s::equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // Hashes are compared for equal pairs only, since different texts may share a hash.
        if (c.equal) {
            EXPECT_EQ(s::hash_ignoring_case(c.a), s::hash_ignoring_case(c.b)) << c.a;
        }
    }
}

TEST(Strings, HashIgnoringCaseIsTheStringHashOfTheLowerCaseText) {
    // The values decide visible orders, so they must stay those of
    // hash_string on the lower-case text.
    for (const std::string& text :
         std::vector<std::string>{"", "a", "MiXeD_Case.Name", "Widget__Resize(II)V",
                                  "caf\xC3\x89 \xFF", std::string(300, 'Q')}) {
        std::string lower = text;
        for (char& c : lower) c = s::to_lower(c);
        EXPECT_EQ(s::hash_ignoring_case(text), utils::hash_string(lower)) << text;
    }
}

TEST(Strings, AddPrefixTakesEveryLineEnd) {
    struct prefix_case {
        const char* input;
        const char* expected;
    };
    // Every line gets the prefix and ends in a line feed, even if the input's last line had no
    // end. CR LF and LF CR each count as one line end, whereas two LFs enclose an empty line,
    // which gets the prefix too. The empty text has no lines and stays empty.
    const prefix_case cases[] = {
        {"", ""},
        {"a", "> a\n"},
        {"a\n", "> a\n"},
        {"a\r\nb", "> a\n> b\n"},
        {"a\n\rb\rc", "> a\n> b\n> c\n"},
        {"a\n\nb", "> a\n> \n> b\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(s::add_prefix("> ", c.input), c.expected) << c.input;
    EXPECT_EQ(s::comment_out("x\ny"), "-- x\n-- y\n");
    EXPECT_EQ(s::first_line("ab\r\ncd"), "ab");
}

}  // namespace

namespace {

TEST(Strings, HeapStringsAndSequences) {
    // Declared first, so it is destroyed after the other locals of this test.
    test_support::scratch_region region;
    s::string_ptr p = s::to_heap("abc");
    EXPECT_EQ(s::text(p), "abc");
    EXPECT_EQ(p->length(), 3);
    s::string_ptr n = s::new_string(5);
    EXPECT_EQ(n->length(), 5);
    // Disposing also clears the caller's pointer, which makes the second call below harmless.
    s::dispose(n);
    EXPECT_EQ(n, nullptr);
    s::dispose(n);  // null is ignored
    EXPECT_THROW(s::new_string(-1), utils::constraint_error);

    s::string_seqs::temp_seq v;
    s::append(v, "one");
    s::append(v, "");
    // The null pointer goes in as a real third element, so nth fails at 3 because of the element
    // and at 4 because of the range.
    s::string_seqs::append(v, s::string_ptr{nullptr});
    s::string_seq seq = s::string_seqs::freeze(v);
    EXPECT_EQ(s::nth(seq, 1), "one");
    EXPECT_EQ(s::nth(seq, 2), "");
    EXPECT_THROW(s::nth(seq, 3), utils::constraint_error);  // null element
    EXPECT_THROW(s::nth(seq, 0), utils::constraint_error);
    EXPECT_THROW(s::nth(seq, 4), utils::constraint_error);
    EXPECT_THROW(s::nth(s::string_seqs::null_seq(), 1), utils::constraint_error);

    s::char_seq c = s::to_char_seq("built text");
    EXPECT_EQ(s::text(c), "built text");
    EXPECT_EQ(s::to_char_seq(""), s::character_seqs::empty());
}

}  // namespace
