#include "st/html_output/page_stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "utils/output/streams/storage.hpp"
#include "utils/spellings.hpp"

namespace {

namespace ps = st::html_output::page_stream;

// Whether a template can have a hole for values of type T.
template <class T>
constexpr bool is_a_place = requires {
    typename ps::page_template<T>;
};

// Escaped values and numbers have places; raw text of any kind has none.
static_assert(is_a_place<ps::html_text>);
static_assert(is_a_place<ps::attribute>);
static_assert(is_a_place<ps::script_string>);
static_assert(is_a_place<ps::script_in_attribute>);
static_assert(is_a_place<ps::url_text>);
static_assert(is_a_place<ps::number>);
static_assert(is_a_place<unsigned>);
static_assert(!is_a_place<std::string>);
static_assert(!is_a_place<std::string_view>);
static_assert(!is_a_place<const char*>);
static_assert(!is_a_place<char>);
static_assert(!is_a_place<bool>);
static_assert(!is_a_place<utils::spellings::spelling>);

constexpr ps::page_template<ps::html_text> text_hole = "<B>%1</B>";
constexpr ps::page_template<ps::number> number_hole = "<B>%1</B>";

// Whether a value of type T fills a hole of text between tags, and one of
// a number.
template <class T>
constexpr bool fills_text_hole = requires(ps::stream& s, const T& v) {
    s.put(text_hole, v);
};
template <class T>
constexpr bool fills_number_hole = requires(ps::stream& s, const T& v) {
    s.put(number_hole, v);
};

// A text hole takes text escaped for it, and plain text, which it escapes
// itself; not text escaped for another place, nor a number, nor a spelling
// (whose text is looked up first).
static_assert(fills_text_hole<ps::html_text>);
static_assert(fills_text_hole<std::string>);
static_assert(fills_text_hole<std::string_view>);
static_assert(fills_text_hole<const char*>);
static_assert(!fills_text_hole<utils::spellings::spelling>);
static_assert(!fills_text_hole<ps::attribute>);
static_assert(!fills_text_hole<ps::script_string>);
static_assert(!fills_text_hole<ps::script_in_attribute>);
static_assert(!fills_text_hole<ps::url_text>);
static_assert(!fills_text_hole<int>);
static_assert(!fills_text_hole<char>);
static_assert(fills_number_hole<int>);
static_assert(fills_number_hole<std::int64_t>);
static_assert(!fills_number_hole<std::string>);
static_assert(!fills_number_hole<std::string_view>);
static_assert(!fills_number_hole<const char*>);
static_assert(!fills_number_hole<ps::html_text>);

// Nothing makes an escaped value out of raw text but the escaping functions.
static_assert(!std::is_constructible_v<ps::html_text, std::string>);
static_assert(!std::is_constructible_v<ps::html_text, std::string_view>);
static_assert(!std::is_constructible_v<ps::attribute, const char*>);
static_assert(!std::is_convertible_v<ps::html_text, ps::attribute>);
static_assert(!std::is_convertible_v<ps::script_string, ps::script_in_attribute>);

// A text made at run time is no template: only a literal is.
template <class T>
constexpr bool is_a_template = requires(ps::stream& s, const T& t) {
    s.put(t);
};
static_assert(is_a_template<ps::section>);
static_assert(!is_a_template<std::string>);
static_assert(!is_a_template<std::string_view>);
static_assert(!is_a_template<const char*>);
static_assert(!std::is_constructible_v<ps::section, std::string>);
static_assert(!std::is_constructible_v<ps::section, std::string_view>);
static_assert(!std::is_constructible_v<ps::section, const char*>);
static_assert(!std::is_constructible_v<ps::page_template<ps::html_text>, std::string>);

constexpr ps::page_template<ps::html_text, ps::attribute, ps::script_in_attribute> row =
    R"html(<TR><TD title="%2">%1</TD>
  <TD onClick="go('%3')">100%</TD></TR>
)html";

std::string written(auto&& write) {
    utils::output::streams::storage::stream out;
    ps::stream s(out);
    write(s);
    return out.contents();
}

// The value alone in a template.
template <class V>
std::string alone(const V& v) {
    return written([&](ps::stream& s) { s.put(ps::page_template<V>("%1"), v); });
}

TEST(PageStream, HolesTakeTheirValuesAndTheRestIsWrittenAsItStands) {
    const std::string page = written([](ps::stream& s) {
        s.put(row, ps::text("a<b"), ps::attr("say \"hi\""), ps::script_attr("it's"));
        constexpr ps::page_template<ps::number, ps::number, std::uint64_t> numbers = "%1|%2|%3|%1";
        s.put(numbers, -12, std::numeric_limits<std::int64_t>::min(),
              std::numeric_limits<std::uint64_t>::max());
        s.put("%");
    });
    EXPECT_EQ(page,
              "<TR><TD title=\"say &quot;hi&quot;\">a&lt;b</TD>\n"
              "  <TD onClick=\"go('it\\x27s')\">100%</TD></TR>\n"
              "-12|-9223372036854775808|18446744073709551615|-12%");
}

// Each place gets its own escape, and the same input comes out differently
// in each; the cells build their markup after escaping.
TEST(PageStream, EachPlaceHasItsEscape) {
    const struct {
        std::string_view name;
        std::string written;
        std::string expected;
    } cases[] = {
        {"text", alone(ps::text("<a href='x'>&\"")), "&lt;a href='x'&gt;&amp;&quot;"},
        {"attribute", alone(ps::attr("<a href='x'>&\"")), "&lt;a href='x'&gt;&amp;&quot;"},
        {"script", alone(ps::script("</SCRIPT>'\"\\\n")), "\\x3C/SCRIPT\\x3E\\x27\\x22\\\\\\n"},
        {"script in attribute", alone(ps::script_attr("a&'\"<")), "a&amp;\\x27\\x22\\x3C"},
        {"url", alone(ps::url("a b/é?")), "a%20b/%C3%A9%3F"},
        {"file link", alone(ps::file_link("a&b \"c\".adb-status.html")),
         "a&amp;b%20&quot;c&quot;.adb-status.html"},
        {"name with breaks", alone(ps::text_with_breaks("Pkg_Name.Sub<T>.Route")),
         "Pkg_Name.<wbr>Sub&lt;T&gt;.Route"},
        {"message text", alone(ps::message_text("x <= 2147483647 & y")),
         "x &lt;= 2<SUP>31</SUP>-1 &amp; y"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected) << c.name;
}

// Plain text in a hole comes out as the place's own escape makes it, at
// every length: empty, short, and longer than the room the stream escapes
// it in on the stack.
template <class P>
std::string plain_alone(std::string_view v) {
    return written([&](ps::stream& s) { s.put(ps::page_template<P>("[%1]"), v); });
}

TEST(PageStream, PlainTextGetsItsPlacesEscape) {
    const std::string odd = "</SCRIPT>'\"\\\n&<a href='x'> \xC3\xA9?";
    for (std::size_t repeat : {0u, 1u, 40u, 200u}) {
        std::string input;
        for (std::size_t i = 0; i < repeat; ++i) input += odd;
        const struct {
            std::string_view name;
            std::string written;
            std::string expected;
        } cases[] = {
            {"text", plain_alone<ps::html_text>(input), alone(ps::text(input))},
            {"attribute", plain_alone<ps::attribute>(input), alone(ps::attr(input))},
            {"script", plain_alone<ps::script_string>(input), alone(ps::script(input))},
            {"script in attribute", plain_alone<ps::script_in_attribute>(input),
             alone(ps::script_attr(input))},
            {"url", plain_alone<ps::url_text>(input), alone(ps::url(input))},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.written, "[" + c.expected + "]") << c.name << " x" << repeat;
    }
    // A string, a view and a literal alike, and beside escaped values and
    // numbers in one template.
    const std::string name = "a<b";
    EXPECT_EQ(
        written([&](ps::stream& s) { s.put(row, name, std::string_view("say \"hi\""), "it's"); }),
        "<TR><TD title=\"say &quot;hi&quot;\">a&lt;b</TD>\n"
        "  <TD onClick=\"go('it\\x27s')\">100%</TD></TR>\n");
}

// A page path becomes a URL that reaches the page before it is escaped for
// its place: a name holding "#", "%", "?" or a blank would otherwise give a
// link to an anchor, an escape or a query of another page.  The paths of
// ordinary names come out as they are.
TEST(PageStream, PagePathsAreUrlsInEveryPlace) {
    const std::string odd = "p q/a#1%41?x&'\"<b>.java-sum.html";
    const struct {
        std::string_view name;
        std::string written;
        std::string expected;
    } cases[] = {
        {"link", alone(ps::file_link(odd)),
         "p%20q/a%231%2541%3Fx&amp;'&quot;&lt;b&gt;.java-sum.html"},
        {"link to an anchor", alone(ps::file_link(odd, "12-Ann")),
         "p%20q/a%231%2541%3Fx&amp;'&quot;&lt;b&gt;.java-sum.html#12-Ann"},
        {"script", alone(ps::script_link(odd)),
         "p%20q/a%231%2541%3Fx&\\x27\\x22\\x3Cb\\x3E.java-sum.html"},
        {"script in attribute", alone(ps::script_attr_link(odd)),
         "p%20q/a%231%2541%3Fx&amp;\\x27\\x22\\x3Cb\\x3E.java-sum.html"},
        {"ordinary link", alone(ps::file_link("pkg/Main.java-frameset.html")),
         "pkg/Main.java-frameset.html"},
        {"ordinary script", alone(ps::script_link("pkg/Main.java-frameset.html")),
         "pkg/Main.java-frameset.html"},
        {"UTF-8 name", alone(ps::script_attr_link("Pkg_\xC3\xA9/na\xC3\xAFve.adb-sum.html")),
         "Pkg_\xC3\xA9/na\xC3\xAFve.adb-sum.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected) << c.name;
}

// A value keeps its text inside itself when short and in a string of its
// own when long; either way copies and moves keep the text once the value
// they came from, and the input, are gone.
TEST(PageStream, ValuesKeepTheirTextWhateverItsLength) {
    for (std::size_t length : {0u, 1u, 15u, 16u, 118u, 119u, 120u, 121u, 122u, 500u}) {
        // An ampersand at the end makes the escaped text 4 characters
        // longer, so the cases cross from inside to outside at either side.
        for (const char* end : {"", "&"}) {
            std::string input(length, 'n');
            input += end;
            const std::string expected = std::string(length, 'n') + (*end ? "&amp;" : "");
            std::optional<ps::html_text> original{ps::text(input)};
            input.assign(input.size(), '?');
            ps::html_text copied = *original;
            ps::html_text moved = std::move(*original);
            EXPECT_TRUE(original->view().empty()) << "moved from";
            ps::html_text assigned = ps::text("old");
            assigned = copied;
            ps::html_text move_assigned = ps::text("old");
            move_assigned = std::move(assigned);
            original.reset();
            const std::string label = std::to_string(length) + end;
            EXPECT_EQ(copied.view(), expected) << label;
            EXPECT_EQ(moved.view(), expected) << label;
            EXPECT_EQ(move_assigned.view(), expected) << label;
            EXPECT_EQ(alone(copied), expected) << label;
        }
    }
}

}  // namespace
