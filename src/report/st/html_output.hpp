// The names that the HTML pages of both programs share: the nick name of a
// source file, the suffixes of a source file's pages, the anchors of source
// lines, and the rewriting that makes large powers of two and value-set
// notations readable in message texts.  (The window id that ends every
// frame and pop-up window name is the run's: run_settings::window_id.)
#pragma once

#include <string>
#include <string_view>

#include "st/page_paths.hpp"
#include "utils/spellings.hpp"

namespace st::html_output {

// The race-condition index page the title bar opens.
inline constexpr std::string_view race_index_file_name =
    page_paths::report_page_name(page_paths::report_page::RACE_INDEX);

// relative_name is a source file's page path without suffix.
std::string html_frameset_file_name(std::string_view relative_name);
std::string html_status_file_name(std::string_view relative_name);
std::string html_annotation_file_name(std::string_view relative_name);

// The anchor of a source file's listing that a link moves to, by the
// prefix of its name: a line's own ("E<line>") or the heading of the method
// that starts on the line ("P<line>").
enum class src_id_prefix_enum : char { LINE = 'E', METHOD = 'P' };

// "Src<line>" for a line, "Ann_L<line>" for a method.
std::string msg_file_anchor_for_line(src_id_prefix_enum src_id_prefix, int line);

// The simple file name (directories removed, extension kept).
std::string nick_name(utils::spellings::spelling file_name);
std::string nick_name(std::string_view file_name);

// The text that stands for a source that is not available: a fixed line,
// a line feed and a NUL character.
std::string get_empty_orig_source_file();

// The text rewritten for display: runs of digits (and underscores) that
// stand for 2**15, 2**16, 2**31, 2**32, 2**63 or 2**64 or a number next to
// one become 2<SUP>n</SUP> with the offset ("2<SUP>31</SUP>-1"; after a
// '-' the offset's sign is reversed); "VN_Set{" becomes "One-of{";
// "[others{x}" becomes x; a bracketed list holding ".." becomes "[...]".
std::string improve_number_readability(std::string_view s);

}  // namespace st::html_output
