// The message status pages: for the whole partition the status overview,
// status_overview.html in the html folder, with one row per file and
// message category of the current inspection's counts and one row per
// category for the whole system; and the pieces the per-file status pages
// share with it.  Verdicts, comments, the counters of messages marked as
// bugs or not yet examined, filtering and sorting live in the report
// window's script ("opener"); the pages carry the counts and the element
// ids that script addresses.
#pragma once

#include <string>
#include <string_view>

#include "db/db.hpp"
#include "st/html_output/page_stream.hpp"
#include "st/message_tables.hpp"
#include "st/page_paths.hpp"
#include "st/run_context.hpp"

namespace st::message_status::html {

inline constexpr std::string_view status_overview_file_name =
    page_paths::report_page_name(page_paths::report_page::STATUS_OVERVIEW);

// The script expression that opens a file's status page:
// top_window.msg_status_popup_or_give_focus('dir', 'file', use_dir,
// 'anchor', 'message_status_<window_id>', 'lineage', 'probability').  The folder
// and the page are made URLs (the window shows the page they lead to); the
// texts are escaped as script strings; the attribute's hole that the
// expression fills escapes it for the attribute.
std::string popup_for_message_status(std::string_view dir_from_html,
                                     std::string_view file_name_no_dir, bool use_dir,
                                     std::string_view anchor, std::string_view top_window,
                                     std::string_view msg_lineage, std::string_view orig_prob,
                                     std::string_view window_id);

// The expression that opens the status overview in a window 600 by 800.
std::string popup_for_status_overview(std::string_view window_id);

// The save and restore buttons of the window named by window_id, the
// check box that enables them (calling opener.enable_method) and the help
// link into help_dir_from_root's user
// guide ("." when it is empty).
void gen_save_restore_buttons_with_enable(html_output::page_stream::stream& s,
                                          std::string_view enable_method,
                                          std::string_view window_id,
                                          std::string_view help_dir_from_root);

// A check box of the overview's category filter.
void gen_ov_checkbox(html_output::page_stream::stream& s, std::string_view name,
                     std::string_view value);

// Writes html/status_overview.html of the run for the partition's files
// (replacing it).  Only counts of the current inspection (unchanged
// and added) are shown: a file or category with only dropped messages has
// no row.  File rows: most HIGH first, then MEDIUM, then LOW, then the
// file's nick name in lower case, the category text, the exact nick name
// and the page path; category rows by the counts, then the category text.
void gen_html_message_status_overview(const run_context& run,
                                      message_tables::file_info_seq all_files);

}  // namespace st::message_status::html
