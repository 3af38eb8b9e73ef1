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

stream::filling stream::number(std::uint64_t magnitude, bool negative) {
    filling f;
    char* next = f.digits;
    if (negative) *next++ = '-';
    next = std::to_chars(next, std::end(f.digits), magnitude).ptr;
    f.length = static_cast<std::size_t>(next - f.digits);
    return f;
}

void stream::put_filled(std::string_view text, const detail::hole_list& holes,
                        const filling* filled) {
    // The holes were found and checked when the template was compiled: each
    // names a value.
    std::size_t start = 0;
    for (std::size_t h = 0; h < holes.count; ++h) {
        const detail::hole_list::hole& hole = holes.holes[h];
        out_.put_chars(text.substr(start, hole.at - start));
        out_.put_chars(filled[hole.value].view());
        start = hole.at + 2;
    }
    out_.put_chars(text.substr(start));
}

}  // namespace st::html_output::page_stream
