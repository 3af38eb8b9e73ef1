#include "st/html_output/page_stream.hpp"

#include <charconv>
#include <iterator>

#include "st/html_output.hpp"
#include "utils/strings/html.hpp"

namespace st::html_output::page_stream {

namespace html = utils::strings::html;

// The plain escapes write straight into the value's own room, sized first.
html_text text(std::string_view raw) {
    html_text v;
    html::escape_html_meta_chars_to(raw, v.value_.room(html::escaped_html_meta_chars_length(raw)));
    return v;
}

html_text text_with_breaks(std::string_view raw) {
    // The hints are tags: they go in after the escape, which would spoil them.
    return html_text(html::allow_breaks_in_word(html::escape_html_meta_chars(raw)));
}

html_text message_text(std::string_view raw) {
    // The wrap blanks go in first, counting the characters the reader sees;
    // the readable numbers add tags, so they come after the escape, and the
    // break hints last, outside those tags.
    std::string shown = html::break_up_readable_text(raw, 50, 15, 250);
    shown = html::escape_html_meta_chars(shown);
    shown = improve_number_readability(shown);
    return html_text(html::allow_breaks_in_word(shown));
}

html_text readable_text(std::string_view raw) {
    return html_text(improve_number_readability(html::escape_html_meta_chars(raw)));
}

attribute attr(std::string_view raw) {
    attribute v;
    html::escape_html_meta_chars_to(raw, v.value_.room(html::escaped_html_meta_chars_length(raw)));
    return v;
}

attribute file_link(std::string_view path) { return attr(html::escape_url_path(path)); }

attribute file_link(std::string_view path, std::string_view anchor) {
    std::string url = html::escape_url_path(path);
    url += '#';
    url += anchor;
    return attr(url);
}

script_string script_link(std::string_view path) { return script(html::escape_url_path(path)); }

script_in_attribute script_attr_link(std::string_view path) {
    return script_attr(html::escape_url_path(path));
}

script_string script(std::string_view raw) {
    script_string v;
    html::escape_script_string_to(raw, v.value_.room(html::escaped_script_string_length(raw)));
    return v;
}

script_in_attribute script_attr(std::string_view raw) {
    script_in_attribute v;
    html::escape_script_string_in_attribute_to(
        raw, v.value_.room(html::escaped_script_string_in_attribute_length(raw)));
    return v;
}

url_text url(std::string_view raw) { return url_text(html::escape_url_meta_chars(raw)); }

std::string_view detail::digits_of(std::uint64_t magnitude, bool negative, digits& d) {
    char* next = d.text;
    if (negative) *next++ = '-';
    next = std::to_chars(next, std::end(d.text), magnitude).ptr;
    return std::string_view(d.text, static_cast<std::size_t>(next - d.text));
}

namespace {

// Text with one of the plain escapes: as it stands when nothing in it
// needs escaping (most names), else escaped on the stack and handed on in
// one piece; only a long text takes a string of its own.
template <std::size_t (*length)(std::string_view), char* (*escape)(std::string_view, char*)>
void put_escaped(utils::output::streams::stream& out, std::string_view text) {
    // An empty view may have no characters at all to copy from.
    if (text.empty()) return;
    const std::size_t escaped_length = length(text);
    if (escaped_length == text.size()) {
        out.put_chars(text);
        return;
    }
    char buffer[1024];
    if (escaped_length <= sizeof buffer) {
        const char* end = escape(text, buffer);
        out.put_chars(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
    } else {
        std::string escaped(escaped_length, '\0');
        escape(text, escaped.data());
        out.put_chars(escaped);
    }
}

}  // namespace

void stream::put_plain(place where, std::string_view text) {
    switch (where) {
        case place::HTML_TEXT:
        case place::ATTRIBUTE:
            put_escaped<html::escaped_html_meta_chars_length, html::escape_html_meta_chars_to>(
                out_, text);
            return;
        case place::SCRIPT_STRING:
            put_escaped<html::escaped_script_string_length, html::escape_script_string_to>(out_,
                                                                                           text);
            return;
        case place::SCRIPT_IN_ATTRIBUTE:
            put_escaped<html::escaped_script_string_in_attribute_length,
                        html::escape_script_string_in_attribute_to>(out_, text);
            return;
        case place::URL:
            out_.put_chars(html::escape_url_meta_chars(text));
            return;
    }
}

void stream::put_filled(std::string_view text, const detail::hole_list& holes,
                        const filling* filled) {
    // The holes were found and checked when the template was compiled: each
    // names a value.
    std::size_t start = 0;
    for (std::size_t h = 0; h < holes.count; ++h) {
        const detail::hole_list::hole& hole = holes.holes[h];
        out_.put_chars(text.substr(start, hole.at - start));
        const filling& f = filled[hole.value];
        if (f.plain)
            put_plain(f.where, f.text);
        else
            out_.put_chars(f.text);
        start = hole.at + 2;
    }
    out_.put_chars(text.substr(start));
}

}  // namespace st::html_output::page_stream
