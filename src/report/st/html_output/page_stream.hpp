// The stream the page writers write through, and the values it accepts.
//
// A page is fixed text with holes.  The fixed text is a `page_template`: a
// text known when the program is compiled (a string literal, usually a
// named raw string literal at the top of the writer), in which "%1" ..
// "%9" mark the holes and every other character, '%' included, is written
// as it stands.  The template names the place of each hole, and a hole
// takes only a value of its place: a number, or text escaped for where it
// lands, each place with its own type and its own default escape:
//
//   html_text            between tags                    text
//   attribute            inside a double-quoted          attr
//                        attribute value
//   script_string        inside a quoted string of a     script
//                        <SCRIPT> block
//   script_in_attribute  inside a quoted script string   script_attr
//                        of an onClick (or other
//                        handler) attribute
//   url_text             a URL or a part of one          url
//
// A hole takes plain text (a std::string, a string_view, a literal) and
// writes it with its place's default escape.  Where a place needs another
// treatment (a page path as a link, a name with break hints, a message
// text made readable), the writer makes the value with the function below
// that gives it, and the hole takes that value as it is.  The only ways to
// make escaped values are those functions: each escapes its input for its
// place, or builds markup of its own from escaped input.  A value escaped
// for one place fills no hole of another, nor does a number fill a text's
// hole or text a number's; and a text made at run time does not convert to
// a template, so no input text can become markup that way.  The holes of a
// template and its places are checked against each other when the program
// is compiled: every hole has a place, and every place a hole.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "st/html_output/detail/page_stream.hpp"
#include "utils/output/streams.hpp"

namespace st::html_output::page_stream {

// ---------------------------------------------------------- escaped values

enum class place { HTML_TEXT, ATTRIBUTE, SCRIPT_STRING, SCRIPT_IN_ATTRIBUTE, URL };

template <place P>
class escaped {
public:
    std::string_view view() const { return value_.view(); }

private:
    escaped() = default;
    explicit escaped(std::string value) : value_(std::move(value)) {}
    detail::value_text value_;

    friend escaped<place::HTML_TEXT> text(std::string_view);
    friend escaped<place::HTML_TEXT> text_with_breaks(std::string_view);
    friend escaped<place::HTML_TEXT> message_text(std::string_view);
    friend escaped<place::HTML_TEXT> readable_text(std::string_view);
    friend escaped<place::ATTRIBUTE> attr(std::string_view);
    friend escaped<place::ATTRIBUTE> file_link(std::string_view);
    friend escaped<place::ATTRIBUTE> file_link(std::string_view, std::string_view);
    friend escaped<place::SCRIPT_STRING> script(std::string_view);
    friend escaped<place::SCRIPT_STRING> script_link(std::string_view);
    friend escaped<place::SCRIPT_IN_ATTRIBUTE> script_attr(std::string_view);
    friend escaped<place::SCRIPT_IN_ATTRIBUTE> script_attr_link(std::string_view);
    friend escaped<place::URL> url(std::string_view);
};

using html_text = escaped<place::HTML_TEXT>;
using attribute = escaped<place::ATTRIBUTE>;
using script_string = escaped<place::SCRIPT_STRING>;
using script_in_attribute = escaped<place::SCRIPT_IN_ATTRIBUTE>;
using url_text = escaped<place::URL>;

// Text between tags: '"', '&', '<' and '>' as character references.
html_text text(std::string_view raw);
// A name between tags: escaped, then with "<wbr>" break hints after its
// punctuation, so that a long qualified name can wrap.
html_text text_with_breaks(std::string_view raw);
// A message text as a table cell shows it: blanks inserted so that it can
// wrap every 50 characters or so and cut to 250, escaped, large powers of
// two and value sets made readable, then break hints.
html_text message_text(std::string_view raw);
// A message text as a listing's comment shows it: escaped, large powers of
// two and value sets made readable, neither wrapped nor cut.
html_text readable_text(std::string_view raw);

// An attribute value: escaped as text is.
attribute attr(std::string_view raw);

// A page's path (from the page that names it) where it is a link: the path
// as a URL first, so that the link reaches the very file the report wrote
// whatever its name holds ("%", "#", "?", ":", blanks and the rest that
// utils::strings::html::escape_url_path names, as "%XX"; UTF-8 and every
// other character as it is, so the paths of ordinary names are unchanged),
// then escaped for the place.  The report's script takes such a path as it
// is, both as a link and as the key of the page it names, so a path that
// the script gets, or that names an element the script looks up by a path,
// is made here too.
//
// The target of a link (HREF, SRC), or the name of an anchor that stands
// for a page.
attribute file_link(std::string_view path);
// The target of a link to an anchor of the page: the path as above, "#" and
// the anchor (a name the report made).
attribute file_link(std::string_view path, std::string_view anchor);
// A path in a quoted string of a <SCRIPT> block.
script_string script_link(std::string_view path);
// A path in a quoted script string of a handler attribute.
script_in_attribute script_attr_link(std::string_view path);

// A single- or double-quoted string in a <SCRIPT> block.
script_string script(std::string_view raw);
// A quoted script string inside an attribute: the script escape, then the
// attribute escape.
script_in_attribute script_attr(std::string_view raw);

// A URL part: every character but letters, digits and ! ( ) * - . / _ ~
// as "%XX".
url_text url(std::string_view raw);

// A number in a hole, written in decimal.
using number = std::int64_t;

// The places of a template's holes: an escaped value's type or a number.
template <class T>
concept page_value = std::same_as<T, html_text> || std::same_as<T, attribute> ||
    std::same_as<T, script_string> || std::same_as<T, script_in_attribute> ||
    std::same_as<T, url_text> ||
    (std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
     !std::same_as<T, signed char> && !std::same_as<T, unsigned char> && !std::same_as<T, char8_t>);

// Text as it came, which a hole escapes with its place's default.
template <class T>
concept plain_text =
    std::convertible_to<const T&, std::string_view> && !std::same_as<T, std::nullptr_t>;

// What fills a hole of a number's place: an integer, whose digits the hole
// keeps.
template <page_value P>
class hole {
public:
    hole(P n) : text_(detail::digits_of(n, digits_)) {}  // NOLINT: a number converts
    hole(const hole&) = delete;
    hole& operator=(const hole&) = delete;

private:
    friend class stream;
    detail::digits digits_;
    std::string_view text_;
};

// What fills a hole of an escaped value's place: a value escaped for the
// place, or plain text, which the stream escapes with the place's default.
template <place P>
class hole<escaped<P>> {
public:
    hole(const escaped<P>& value) : text_(value.view()) {}  // NOLINT: a value converts
    template <plain_text T>
    hole(const T& text) : text_(text), plain_(true) {}  // NOLINT: so does plain text
    hole(const hole&) = delete;
    hole& operator=(const hole&) = delete;

private:
    friend class stream;
    std::string_view text_;
    bool plain_ = false;  // text_ is plain, for the default escape of P
};

// ------------------------------------------------------------ fixed texts

// A text known when the program is compiled, with a hole for each of
// Places, in any order: "%1" is a value of the first, and so on.  Only a
// string literal (or another constant character array) makes one, while
// compiling; the holes are checked then.  A page writer names its
// templates with the places of their holes, beside the markup:
//   constexpr page_template<html_text, attribute> cell = R"html(<TD title="%2">%1</TD>)html";
template <page_value... Places>
class page_template {
public:
    template <std::size_t N>
    consteval page_template(const char (&text)[N])
        : text_(text, N - 1) {  // NOLINT: a literal converts
        if (text[N - 1] != '\0') throw "a template is made from a string literal";
        detail::check_holes(text_, sizeof...(Places));
        if constexpr (sizeof...(Places) > 0) holes_ = detail::holes_of(text_);
    }
    constexpr std::string_view text() const { return text_; }
    // The holes in order.
    constexpr const detail::hole_list& holes() const requires(sizeof...(Places) > 0) {
        return holes_;
    }

private:
    std::string_view text_;
    struct no_holes {};
    [[no_unique_address]] std::conditional_t<sizeof...(Places) == 0, no_holes, detail::hole_list>
        holes_{};
};

// Fixed text without holes.
using section = page_template<>;

// The opening of every page: "<HTML><HEAD>" and at once the META element
// that declares the page's text UTF-8.
constexpr section page_opening =
    R"html(<HTML><HEAD><META http-equiv="Content-Type" content="text/html; charset=UTF-8">)html";

// ------------------------------------------------------------------ stream

// A page writer's view of the stream it writes to.
class stream {
public:
    explicit stream(utils::output::streams::stream& out) : out_(out) {}
    stream(const stream&) = delete;
    stream& operator=(const stream&) = delete;

    // Fixed text.
    void put(const section& t) { out_.put_chars(t.text()); }
    // The template with its holes filled, each with a value of its place.
    template <page_value... Places>
    void put(const page_template<Places...>& t,
             const std::type_identity_t<hole<Places>>&... values) {
        const filling filled[] = {filling_of(values)...};
        put_filled(t.text(), t.holes(), filled);
    }

private:
    // What one hole gets: its text, and for plain text the place whose
    // default escape it gets.
    struct filling {
        std::string_view text;
        bool plain = false;
        place where = place::HTML_TEXT;
    };
    template <place P>
    static filling filling_of(const hole<escaped<P>>& h) {
        return {h.text_, h.plain_, P};
    }
    template <class P>
    static filling filling_of(const hole<P>& h) {
        return {h.text_};
    }
    void put_filled(std::string_view text, const detail::hole_list& holes, const filling* filled);
    // Plain text with the default escape of its place.
    void put_plain(place where, std::string_view text);

    utils::output::streams::stream& out_;
};

// The names a page writer writes its templates with, for the writer to
// take at once: `using namespace html_output::page_stream::writing;`.
namespace writing {
using page_stream::attribute;
using page_stream::html_text;
using page_stream::number;
using page_stream::page_template;
using page_stream::script_in_attribute;
using page_stream::script_string;
using page_stream::section;
}  // namespace writing

}  // namespace st::html_output::page_stream
