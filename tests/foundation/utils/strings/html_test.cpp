#include "utils/strings/html.hpp"

#include <gtest/gtest.h>

#include <string>

#include "utils/exceptions.hpp"

namespace html = utils::strings::html;

namespace {

struct text_case {
    const char* label;
    std::string input;
    std::string expected;
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(HtmlEscape, MetaCharactersAndUrls) {
    const text_case html_cases[] = {
        {"plain text unchanged", "plain text 123", "plain text 123"},
        {"lt then amp", "<&", "&lt;&amp;"},
        {"all four", "a\"b&c<d>e", "a&quot;b&amp;c&lt;d&gt;e"},
        {"empty", "", ""},
        {"apostrophe kept", "it's", "it's"},
    };
    for (const auto& c : html_cases)
        EXPECT_EQ(html::escape_html_meta_chars(c.input), c.expected) << c.label;

    const text_case url_cases[] = {
        {"safe characters pass", "aZ09!()*-./_~", "aZ09!()*-./_~"},
        {"blank and controls", std::string("a b\n") + '\0', "a%20b%0A%00"},
        {"reserved punctuation", "\"#$%&'+,:;<=>?@[\\]^`{|}",
         "%22%23%24%25%26%27%2B%2C%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
        {"delete and high bytes", "\x7F\xC3\xA9\xFF", "%7F%C3%A9%FF"},
    };
    for (const auto& c : url_cases)
        EXPECT_EQ(html::escape_url_meta_chars(c.input), c.expected) << c.label;
}

// A page path as a link: only what would end the path or change its
// meaning is escaped, so the names of ordinary files come out as they are
// and UTF-8 stays readable.
TEST(HtmlEscape, UrlPaths) {
    const text_case cases[] = {
        {"ordinary page path unchanged", "pkg/sub/file_1.adb-frameset.html",
         "pkg/sub/file_1.adb-frameset.html"},
        {"anchor, escape and query characters", "a#b%c?d.java-sum.html",
         "a%23b%25c%3Fd.java-sum.html"},
        {"blanks at either end and inside", " a b ", "%20a%20b%20"},
        {"controls and delete", std::string("a\tb\n\r") + '\0' + "\x7F", "a%09b%0A%0D%00%7F"},
        {"a colon would start a scheme", "c:x.adb.html", "c%3Ax.adb.html"},
        {"a backslash would be a slash", "a\\b/c.adb", "a%5Cb/c.adb"},
        {"markup and quotes are the place's escape", "a&b\"'<c>[d]{e}|^`+,;=@$!",
         "a&b\"'<c>[d]{e}|^`+,;=@$!"},
        {"UTF-8 characters of two, three and four bytes", "\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80",
         "\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80"},
        {"a Latin-1 byte", "caf\xE9.adb", "caf%E9.adb"},
        {"a stray continuation byte",
         "a\x80"
         "b",
         "a%80b"},
        {"a lead byte cut short by the end", "a\xE6\xBC", "a%E6%BC"},
        {"a lead byte followed by ASCII", "\xC3(", "%C3("},
        {"overlong forms", "\xC0\xAF\xE0\x80\xAF", "%C0%AF%E0%80%AF"},
        {"a surrogate", "\xED\xA0\x80", "%ED%A0%80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80\xF5", "%F4%90%80%80%F5"},
        {"the highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(html::escape_url_path(c.input), c.expected) << c.label;
}

TEST(HtmlEscape, ScriptStrings) {
    const text_case script_cases[] = {
        {"ordinary file name unchanged", "pkg/sub/file_1.adb-frameset.html",
         "pkg/sub/file_1.adb-frameset.html"},
        {"quotes cannot end the string", "a'b\"c", "a\\x27b\\x22c"},
        {"backslash doubled", "a\\b", "a\\\\b"},
        {"end tag cannot end the block", "</SCRIPT>", "\\x3C/SCRIPT\\x3E"},
        {"line ends", "a\nb\rc", "a\\nb\\rc"},
        {"ampersand kept", "a&b", "a&b"},
    };
    for (const auto& c : script_cases)
        EXPECT_EQ(html::escape_script_string(c.input), c.expected) << c.label;

    // Inside an attribute the browser decodes the references before the
    // script sees the text, so the ampersand is the one character left over.
    EXPECT_EQ(html::escape_script_string_in_attribute("a<b>&'q\".adb"),
              "a\\x3Cb\\x3E&amp;\\x27q\\x22.adb");
    EXPECT_EQ(html::escape_script_string_in_attribute("Src12"), "Src12");
}

// The forms that write into the caller's buffer give exactly the texts the
// string forms give, over every byte; the one-pass escape for a script
// string in an attribute is the script escape followed by the HTML one.
TEST(HtmlEscape, BufferFormsAgreeWithStringForms) {
    std::string every_byte;
    for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
    using length_of = std::size_t (*)(std::string_view);
    using write_to = char* (*)(std::string_view, char*);
    using as_string = std::string (*)(std::string_view);
    const struct {
        const char* label;
        length_of length;
        write_to write;
        as_string string;
    } escapes[] = {
        {"html", html::escaped_html_meta_chars_length, html::escape_html_meta_chars_to,
         html::escape_html_meta_chars},
        {"script", html::escaped_script_string_length, html::escape_script_string_to,
         html::escape_script_string},
        {"script in attribute", html::escaped_script_string_in_attribute_length,
         html::escape_script_string_in_attribute_to, html::escape_script_string_in_attribute},
    };
    const std::string inputs[] = {
        "", "plain", "<&>", "a\"b'c\\d\ne\rf", "&amp;", every_byte, every_byte + every_byte};
    for (const auto& e : escapes) {
        for (const auto& input : inputs) {
            const std::string expected = e.string(input);
            ASSERT_EQ(e.length(input), expected.size()) << e.label;
            std::string buffer(expected.size() + 1, '#');
            char* end = e.write(input, buffer.data());
            EXPECT_EQ(end - buffer.data(), static_cast<std::ptrdiff_t>(expected.size())) << e.label;
            EXPECT_EQ(buffer, expected + "#") << e.label;
        }
    }
    for (const auto& input : inputs)
        EXPECT_EQ(html::escape_script_string_in_attribute(input),
                  html::escape_html_meta_chars(html::escape_script_string(input)));
}

// Long texts are looked at many bytes at a time: a replaced byte at any
// place of a text of any length is found, as escaping the text byte by byte
// finds it (a text of one byte is looked at alone).
TEST(HtmlEscape, EveryPlaceOfALongTextIsEscaped) {
    using as_string = std::string (*)(std::string_view);
    const as_string escapes[] = {html::escape_html_meta_chars, html::escape_script_string,
                                 html::escape_script_string_in_attribute};
    const std::string bytes = std::string("\"&<>\\'\n\r\x80\xFF") + "a" + std::string(1, '\0');
    for (const as_string escape : escapes) {
        const auto byte_by_byte = [escape](const std::string& text) {
            std::string out;
            for (char c : text) out += escape(std::string(1, c));
            return out;
        };
        for (std::size_t length = 1; length <= 48; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                for (char c : bytes) {
                    std::string text(length, 'x');
                    text[at] = c;
                    text[length - 1 - (at * 7) % length] = bytes[at % bytes.size()];
                    ASSERT_EQ(escape(text), byte_by_byte(text))
                        << "length " << length << ", byte " << int(c) << " at " << at;
                }
            }
        }
    }
}

TEST(HtmlBreakUp, ListingParameters) {
    const std::string letters60 = repeat('a', 51) + repeat('b', 9);
    std::string comma45 = repeat('a', 60);
    comma45[44] = ',';
    std::string blank40 = repeat('a', 60);
    blank40[39] = ' ';
    std::string rightmost = repeat('a', 60);
    rightmost[40] = '.';
    rightmost[45] = '_';
    std::string too_far = repeat('a', 60);
    too_far[30] = ',';  // before the window of 15: a hard break wins
    std::string two_lines = repeat('x', 120);
    two_lines[40] = ' ';  // the next line is measured from the blank

    const text_case cases[] = {
        {"short text unchanged", repeat('a', 50), repeat('a', 50)},
        {"hard break keeps 51 characters", letters60, repeat('a', 51) + " " + repeat('b', 9)},
        {"51 characters end in a blank", repeat('a', 51), repeat('a', 51) + " "},
        {"break after comma", comma45, comma45.substr(0, 45) + " " + comma45.substr(45)},
        {"blank in window needs no break", blank40, blank40},
        {"right-most punctuation wins", rightmost,
         rightmost.substr(0, 46) + " " + rightmost.substr(46)},
        {"punctuation outside window ignored", too_far,
         too_far.substr(0, 51) + " " + too_far.substr(51)},
        {"line measured from blank", two_lines,
         two_lines.substr(0, 91) + " " + two_lines.substr(91)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(html::break_up_readable_text(c.input, 50, 15, 250), c.expected) << c.label;
}

TEST(HtmlBreakUp, LongTextIsCutWithDots) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    const std::string result = html::break_up_readable_text(text, 50, 15, 250);
    ASSERT_GE(result.size(), 3u);
    EXPECT_EQ(result.substr(result.size() - 3), "...");
    std::string without_blanks;
    for (char c : result.substr(0, result.size() - 3))
        if (c != ' ') without_blanks += c;
    EXPECT_EQ(without_blanks, text.substr(0, 247));
    // 247 characters broken every 51: four inserted blanks.
    EXPECT_EQ(result.size(), 247u + 4u + 3u);
}

// Neither a break nor the cut lands inside a UTF-8 character: every
// character of the text comes out whole, in its order.
TEST(HtmlBreakUp, KeepsUtf8CharactersWhole) {
    const std::string han = "\xE6\xBC\xA2";  // three bytes
    const std::string e_acute = "\xC3\xA9";  // two bytes
    std::string han_run;
    for (int i = 0; i < 100; ++i) han_run += han;
    const std::string mixed = repeat('a', 50) + e_acute + repeat('b', 20);
    struct utf8_case {
        const char* label;
        std::string input;
        int max_total;
        std::string expected;
    };
    const utf8_case cases[] = {
        // Byte 51 is the second byte of a character: the break follows it.
        {"break after the character", repeat('a', 49) + han + repeat('c', 9), 250,
         repeat('a', 49) + han + " " + repeat('c', 9)},
        {"two-byte character at the break", mixed, 250,
         repeat('a', 50) + e_acute + " " + repeat('b', 20)},
        {"a run of three-byte characters", han_run.substr(0, 3 * 30), 250,
         han_run.substr(0, 51) + " " + han_run.substr(51, 39)},
        // 247 bytes would end inside the 83rd character: the cut keeps 82.
        {"cut before the character", han_run, 250,
         han_run.substr(0, 51) + " " + han_run.substr(51, 51) + " " + han_run.substr(102, 51) +
             " " + han_run.substr(153, 51) + " " + han_run.substr(204, 42) + "..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(html::break_up_readable_text(c.input, 50, 15, c.max_total), c.expected)
            << c.label;
}

TEST(HtmlWordBreaks, InsertsAwayFromEndsAndOutsideTags) {
    const text_case cases[] = {
        {"shorter than 17 unchanged", "a.b.c.d.e.f.g.h", "a.b.c.d.e.f.g.h"},
        {"break after dot", "abcdefgh.ijklmnopqrs", "abcdefgh.<wbr>ijklmnopqrs"},
        {"first eight positions untouched", "abcdefg.hijklmnopqrs", "abcdefg.hijklmnopqrs"},
        {"last eight positions untouched", "abcdefghijkl.nopqrst", "abcdefghijkl.nopqrst"},
        {"ninth from the end still breaks", "abcdefghijk.mnopqrst", "abcdefghijk.<wbr>mnopqrst"},
        {"each insertion pushes the start", "aaaaaaaa_b_c_dddddddd", "aaaaaaaa_<wbr>b_c_dddddddd"},
        {"all break characters",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa$bbbbbbbb(cccccccc,ddddddd.eeeeeee/"
         "fffffff:ggggggg_hhhhhhhhhhh",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa$<wbr>bbbbbbbb(<wbr>cccccccc,<wbr>ddddddd.<wbr>"
         "eeeeeee/<wbr>fffffff:<wbr>ggggggg_<wbr>hhhhhhhhhhh"},
        {"tag in the middle", "package_name<i>x.y</i>.more_stuff",
         "package_name<i>x.<wbr>y</i>.<wbr>more_stuff"},
        // A tag that opens in the first positions is still a tag: no break
        // goes into its attribute.
        {"tag opening at the start", "<a href=\"dir/sub/file.html\">x</a>",
         "<a href=\"dir/sub/file.html\">x</a>"},
        {"after a leading tag", "<b>x</b>aaaaaaaaaa.bbbbbbbbbbbbbb",
         "<b>x</b>aaaaaaaaaa.<wbr>bbbbbbbbbbbbbb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(html::allow_breaks_in_word(c.input), c.expected) << c.label;
}

TEST(HtmlBold, ZeroPlainOthersBold) {
    EXPECT_EQ(html::bold_if_non_zero_image(0), "0");
    EXPECT_EQ(html::bold_if_non_zero_image(3), "<b>3</b>");
    EXPECT_EQ(html::bold_if_non_zero_image(2147483647), "<b>2147483647</b>");
    EXPECT_THROW(html::bold_if_non_zero_image(-1), utils::constraint_error);
}

}  // namespace
