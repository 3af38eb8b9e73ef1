// The message history page, error_history.html in the html folder: one row
// per inspection kept in the history database with its id, its start time
// and its countable messages of each level, in total and per source
// directory (a baseline inspection's row shaded), followed by the chart of
// the totals, Total_Errors.gif beside it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "db/db.hpp"
#include "st/error_history.hpp"
#include "st/page_paths.hpp"
#include "st/run_context.hpp"

namespace st::html_listings {

inline constexpr std::string_view error_history_file_name =
    page_paths::report_page_name(page_paths::report_page::ERROR_HISTORY);
inline constexpr std::string_view total_errors_graph_file_name = "Total_Errors.gif";

// What the page asks of the stored inspections: the start time (the stored
// text, also under diffable output) and whether it is a baseline.
struct stored_inspections {
    std::function<std::string(db::inspection_id_type)> date_and_time;
    std::function<bool(db::inspection_id_type)> is_baseline;
};

// Writes the page and the chart into the run's html folder (replacing
// both) for the inspections first_inspection_id .. last_inspection_id,
// each directory named as the run shows it.  The ids and start times are
// the stored ones, also under diffable output.
void gen_html_error_history_summary(
    const run_context& run, const stored_inspections& inspections,
    db::inspection_id_type first_inspection_id, db::inspection_id_type last_inspection_id,
    const error_history::directory_info_seqs& dir_to_error_count_seq,
    const error_history::inspections_error_counts& total_insp_error_count);

// The same with the stored inspections of the run's database, from the
// first stored one to the database's current one.
void gen_html_error_history_summary(
    const run_context& run, const error_history::directory_info_seqs& dir_to_error_count_seq,
    const error_history::inspections_error_counts& total_insp_error_count);

}  // namespace st::html_listings
