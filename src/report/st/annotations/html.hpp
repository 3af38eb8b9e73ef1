// The pages of the annotation report: html/annotations-overview.html, one
// row per file with its counts of preconditions, presumptions and
// postconditions, and per source file <page path>-annots.html with the
// file's procedures, each with a table of its annotations and a filter by
// lineage and kind.  The pages are opened from the report's main window,
// whose script they call through "opener".
//
// "With deltas" (the current inspection differs from the base inspection)
// the pages show lineage marks, base and delta counts, dates of first
// appearance and the lineage filter; without, only current figures.
//
// Input-derived text is escaped for where it lands: HTML text, an attribute
// value, or a single-quoted script string inside an attribute.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "db/db.hpp"
#include "st/annotations.hpp"
#include "st/message_tables.hpp"
#include "st/html_output/page_stream.hpp"
#include "st/run_context.hpp"

namespace st::annotations::html {

// Writes html/annotations-overview.html of the run (replacing the
// placeholder): every file of all_files but the renamed ones, in order; the
// counts against the comparison inspection when it is not the current one.
void gen_html_annotations_overview(
    const run_context& run, message_tables::file_info_seq all_files,
    const rename_to_original_file_mappings::mapping& rename_file_mapping,
    const file_to_counts::mapping& all_file_counts);

// Writes the file's annotation page beside its other pages: its procedures
// (proc_list, in order) with the annotations annot_mapping holds for each,
// marked with their lineage in this file (all_msg_lineage; unchanged when
// it holds none).  With deltas each annotation is dated by the first
// inspection in which one of lineage_files (the file, and the gone file
// whose page it takes over) reported it, as its lineage is judged by them.
void process_one_file_for_annotations(const run_context& run,
                                      const message_tables::file_info* current_file_info,
                                      db::message_seqs::seq proc_list,
                                      const proc_to_annotations::mapping& annot_mapping,
                                      const message_to_age_mappings::mapping& all_msg_lineage,
                                      std::span<const db::source_file_id_type> lineage_files);

// The line naming the run's current inspection (and with deltas, when the
// comparison inspection is another one, that one) by start time and id.
void gen_current_and_base_inspection_line(html_output::page_stream::stream& s,
                                          const run_context& run);

// The script call that opens (or brings forward) the annotation window
// "annotations_<window id>" on the page: top_window & "." &
// "annotation_popup_or_give_focus('dir', 'file', true|false, 'anchor',
// 'annotations_<id>')", window_id the run's.  The folder and the page are made URLs; the texts
// are escaped as script strings; the attribute's hole that the call fills
// escapes the whole for the attribute.
std::string popup_for_annotation(std::string_view dir_from_html, std::string_view file_name_no_dir,
                                 bool use_dir, std::string_view anchor, std::string_view top_window,
                                 std::string_view window_id);

}  // namespace st::annotations::html
