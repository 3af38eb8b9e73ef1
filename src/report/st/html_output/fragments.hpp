// The small writers and text builders that the report pages share: the
// style-sheet link, the base/deltas/now count cells and their headers, the
// check totals, the build-version line, the links that move the frames of a
// source file's pages, the scripts written into the head of those pages,
// the pop-up calls of the overview page, and the texts of percentages, line
// numbers and check assertions.
//
// The writers write through the page stream of the page they are part of;
// the fixed text of each is a named section at the top of fragments.cpp.
// Text that comes from input (file names, anchors, link texts) is escaped
// for the place it lands in: HTML text, an attribute value, or a script
// string (inside a <SCRIPT> block, or inside an onClick attribute).  Names
// made only of letters, digits, '.', '_', '-' and '/' come out unchanged.
//
// The few that read the history database take the handle from the caller
// (the run's handle), so that they read the database the page is written
// from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "be/be_messages.hpp"
#include "db/db.hpp"
#include "db/db_handle.hpp"
#include "st/html_output.hpp"
#include "st/html_output/page_stream.hpp"
#include "st/message_tables.hpp"
#include "st/run_context.hpp"

namespace st::html_output::fragments {

using severity = be::be_messages::message_severity_level;

// The count columns, left to right.
inline constexpr severity column_severities[] = {severity::HIGH, severity::MEDIUM, severity::LOW};

// ------------------------------------------------------------ file link cell

// The rest of a table cell that links a file's page into a window of its
// own (the rows of the annotation and message status overviews), after the
// cell's opening: the page, the link's title (the file's page path), the
// window's name, the script that opens the window, and the link's text
// (the file's nick name).
inline constexpr page_stream::page_template<page_stream::attribute, page_stream::attribute,
                                            page_stream::attribute, page_stream::attribute,
                                            page_stream::html_text>
    file_link_cell_rest = R"html(     <A HREF="%1" 
        title="%2"
        TARGET="%3"  
       onClick="%4">
       %5
     </A>
   </TD>
)html";

// ------------------------------------------------------------ count cells

// The link to path & "style.css".
void gen_link_to_style_sheet(page_stream::stream& s, std::string_view path);
// A base cell: the count, or "&nbsp;" for 0.
void gen_base_count(page_stream::stream& s, int base_count);
// A delta cell: "-dropped", "/" between both, "+added"; "&nbsp;" when both
// are 0.
void gen_deltas_count(page_stream::stream& s, int dropped_count, int added_count);
// A now cell of the severity's class: "&nbsp" (no semicolon) for 0 in a
// table row, the digit 0 in a Total row.
void gen_now_count(page_stream::stream& s, severity sev, int now_count, bool for_total_line);

// The Total row: without a history database (with_database false) the now
// columns hold the added counts; with one, base, deltas and now cells per
// severity (the base and deltas cells empty without a valid base
// inspection).
void display_total_error_severity(page_stream::stream& s,
                                  const message_tables::error_counts_array& total_errors,
                                  bool with_database, bool is_valid_baseline,
                                  bool display_column_for_added_dropped);
// The count cells of one table row; with a history database the base and
// delta cells are written whether the base inspection is valid or not, and
// a now count of 0 is "&nbsp;".
void display_error_counts(page_stream::stream& s,
                          const message_tables::error_counts_array& error_counts,
                          bool with_database);

// The header cells of the severity columns without a history database.
void error_header_no_database(page_stream::stream& s);
// The two header rows of the severity columns with a history database: the
// base and deltas headers are grey when there is no valid base inspection.
// The caller opens the first row and closes the second.
void error_header_database_exists(page_stream::stream& s, bool is_valid_baseline);
// The row of check-related and other message totals (counts with ','
// between groups of three digits).
void display_check_and_non_check_error_counts(page_stream::stream& s, int check_error_count,
                                              int non_check_error_count,
                                              bool display_column_for_added_dropped);

// The key cell that names the base inspection by its start time and id
// (both as the caller shows them: "0000-00-00" and "???" under diffable
// output).
void gen_key_for_old_new(page_stream::stream& s, std::string_view old_date_and_time,
                         std::string_view old_id_image);
// The same for the stored base inspection, its start time and id as the
// run's handle gives them.
void gen_key_for_old_new(page_stream::stream& s, const run_context& run,
                         db::inspection_id_type old_inspection_id);

// The build-version line ("?.???" under diffable output).
void put_auditra_version(page_stream::stream& s, const run_settings& settings);

// One row for the file, then one per generated file, with their time
// stamps ("0000-00-00" under diffable output), the file named as the run
// shows it, read from the run's database.
void put_all_source_timestamps(page_stream::stream& s, const run_context& run,
                               const db::source_history_record& file_rec,
                               db::gen_file_seqs::seq generated_source_list);
// Generated files by their lower-cased nick name without extension; equal
// keys keep their order.
db::gen_file_seqs::seq sort_root_source_files(db::gen_file_seqs::seq s);

// The check summary of a file: checks analyzed, passed (never below 0),
// and the file's current messages (unchanged and added) of the check kinds.
struct check_info {
    int checks_analyzed = 0;
    int checks_passed = 0;
    int file_errors_that_are_checks = 0;
};
check_info gen_check_info(const db::db_handle& database, const db::source_history_record& file_rec,
                          const message_tables::file_info& info);

// ------------------------------------------------------------------ links

// A link that moves the source and message frames to a line; a dead link
// is the link text in grey.  src_id_prefix names the anchor moved to: the
// line's or the method's.
void gen_link_to_srcfile(page_stream::stream& s, std::string_view link_text,
                         std::string_view srcfile_frame, int srcfile_line,
                         std::string_view summary_file_anchor, src_id_prefix_enum src_id_prefix,
                         std::string_view msg_file_anchor, bool link_is_dead);
// A link to the callee of a precondition check, opened in the main frame of
// the window id's report.
void gen_precond_click(page_stream::stream& s, std::string_view srcfile_frame_from_root,
                       std::string_view link_text, std::string_view srcfile_frame, int srcfile_line,
                       std::string_view annotation_loc, std::string_view window_id);

// ----------------------------------------------------------- page scripts
// frameset is the path of the file's frameset page from the html folder.

void gen_set_all_anchors_function(page_stream::stream& s, std::string_view frameset);
void gen_scroll_src_and_set_msg_anchor_function(page_stream::stream& s, std::string_view frameset);
void gen_set_src_and_msg_anchors_function(page_stream::stream& s, std::string_view frameset);
// With the run's window id; the message-window update call is added when
// the run writes message status pages.
void gen_msg_onload_function(page_stream::stream& s, std::string_view frameset,
                             const run_settings& settings);
void gen_listing_onload_function(page_stream::stream& s, std::string_view frameset,
                                 const run_settings& settings, std::string_view nick);
// summary_page is the path of the file's summary page from the html folder.
void gen_summary_onload_function(page_stream::stream& s, std::string_view summary_page,
                                 std::string_view window_id, std::string_view source_file_name);

// The same scripts for a source file's version: the frameset path is the
// file's page path in the run from the html folder with its frameset
// suffix, the window id the run's.
void gen_set_all_anchors_function(page_stream::stream& s, const run_context& run,
                                  const db::source_history_record& file_rec);
void gen_scroll_src_and_set_msg_anchor_function(page_stream::stream& s, const run_context& run,
                                                const db::source_history_record& file_rec);
void gen_set_src_and_msg_anchors_function(page_stream::stream& s, const run_context& run,
                                          const db::source_history_record& file_rec);
void gen_msg_onload_function(page_stream::stream& s, const run_context& run,
                             const db::source_history_record& file_rec);
void gen_listing_onload_function(page_stream::stream& s, const run_context& run,
                                 const db::source_history_record& file_rec);
// The summary page is the file's page path with its summary suffix.
void gen_summary_onload_function(page_stream::stream& s, const run_context& run,
                                 const db::source_history_record& file_rec,
                                 std::string_view source_file_name);

// "../" once per "/" in the file's page path in the run from the html
// folder: the way back to the html folder from the file's pages.
std::string file_prefix_back_to_html_dir(const run_context& run,
                                         const db::source_history_record& file_rec);
// The path from the html folder of the page a precondition check's callee
// is shown by: its frameset, at the page path decided for it in the run;
// its summary when that is the only page the run shows of it (a file gone
// since the comparison inspection); none when the run shows no such file.
// A run that decided no page paths takes every callee's plain path: its
// package path (none when the package is not known) and file name.
std::optional<std::string> precondition_callee_page_from_root(
    const run_context& run, const db::source_history_record& file_rec,
    const db::message_record& msg);

// ---------------------------------------------------------------- pop-ups
// Script calls for onClick attributes (the attribute's hole escapes them
// for the attribute; the file name is already a safe script string).

std::string popup_for_online_help(std::string_view help_file_name, std::string_view window_id);
std::string popup_for_error_history(std::string_view err_history_file_name,
                                    std::string_view window_id);
std::string popup_for_race_conditions(std::string_view race_cond_file_name,
                                      std::string_view window_id);
std::string popup_for_class_list(std::string_view class_list_file_name, std::string_view window_id);

// ------------------------------------------------------------------ texts

// numerator * 100 / denominator with two decimals, right-aligned in ten
// characters, then "%"; an exact half rounds away from zero (1/32 gives
// 3.13).  0/0 is "100.00%", n/0 "?".
std::string percent(int numerator, int denominator);
// field_size characters: the line number ending two characters before the
// end; field_size 'z' characters when it does not fit.
std::string line_image(int field_size, int lineno);
// The text of a check message as shown: "check always fails", the
// unconditional raise or throw, "check if" for init'ed texts and "check
// that" for the other check texts; precondition checks and warnings keep
// their text.
std::string improve_error_assertion(be::be_messages::be_message_subkind subkind,
                                    std::string_view s);

}  // namespace st::html_output::fragments
