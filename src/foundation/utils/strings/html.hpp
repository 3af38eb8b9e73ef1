// Text helpers for the HTML pages: escaping, wrap hints for long texts
// without blanks, word-break hints in identifiers and bold counts.
// All operations are pure functions of their arguments.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utils::strings::html {

// s with '"', '&', '<' and '>' replaced by their character references.
std::string escape_html_meta_chars(std::string_view s);
// The length of escape_html_meta_chars(s), and the same text written to
// `out`, which has room for that many characters (the end is returned):
// for callers that keep the text in a buffer of their own.
std::size_t escaped_html_meta_chars_length(std::string_view s);
char* escape_html_meta_chars_to(std::string_view s, char* out);

// s made safe inside a single- or double-quoted script string: a backslash
// is doubled, the quotes and '<', '>' become \x27, \x22, \x3C, \x3E (so the
// text can end neither the string nor the script block), and the line ends
// become \n and \r.  Text without those characters is unchanged.
std::string escape_script_string(std::string_view s);
std::size_t escaped_script_string_length(std::string_view s);
char* escape_script_string_to(std::string_view s, char* out);

// s for a script string inside a double-quoted HTML attribute (an onClick
// handler): the script escape first, then the HTML meta characters.
std::string escape_script_string_in_attribute(std::string_view s);
std::size_t escaped_script_string_in_attribute_length(std::string_view s);
char* escape_script_string_in_attribute_to(std::string_view s, char* out);

// s with every character outside letters, digits and ! ( ) * - . / _ ~
// replaced by '%' and two upper-case hexadecimal digits.
std::string escape_url_meta_chars(std::string_view s);

// A file's path relative to the page that links it, as a URL path that
// reaches that very file: the characters that would end the path or change
// what it means ('%', '#', '?', ':', the backslash that browsers take for
// '/', blanks and control characters) and the bytes that are no part of a
// UTF-8 character as '%' and two upper-case hexadecimal digits; '/', UTF-8
// characters and every other character as they are (the escape of the
// place where the URL lands takes care of quotes and '&').
std::string escape_url_path(std::string_view s);

// s with blanks inserted so that a browser can wrap it every max_per_line
// characters or so (a blank in the last max_ragged characters of a line is
// enough), cut to max_total - 3 characters and "..." when longer than
// max_total.
std::string break_up_readable_text(std::string_view s, int max_per_line, int max_ragged,
                                   int max_total);

// s with "<wbr>" after '$', '(', ',', '.', '/', ':' and '_' away from both
// ends of the text and outside tags.
std::string allow_breaks_in_word(std::string_view s);

// "0" for 0, otherwise the count in bold: "<b>12</b>".
std::string bold_if_non_zero_image(int error_count);

}  // namespace utils::strings::html
