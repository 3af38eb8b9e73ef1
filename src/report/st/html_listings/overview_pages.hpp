// The pages that frame the whole HTML report of an inspection, written once
// per run after the tables of every file and directory are built: the
// frameset index.html a reader opens, the title bar with the report's
// buttons and check totals, the inspection overview with its table of "hot
// spot" files, the tab strip above the main frame and, for a partitioned
// inspection, the list of partitions; with them the directory and source
// lists, and the copies of the installation's script, style sheet, images
// and help pages (installation_files.hpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "st/message_tables.hpp"
#include "st/page_paths.hpp"

namespace st::html_listings {

inline constexpr std::string_view class_list_file_name =
    page_paths::report_page_name(page_paths::report_page::CLASS_LIST);
inline constexpr std::string_view index_tabs_file_name =
    page_paths::report_page_name(page_paths::report_page::OVERVIEW_TABS);

// "Part<p>_dirlist.html" and "Part<p>_sourcelist.html".
std::string dirlist_html_part(int partition);
std::string sourcelist_html_part(int partition);

// Writes the report's frame pages into html/, in this
// order: titlebar.html, the directory and source lists, overview.html, the
// installation copies, overview_tabs.html, index.html and, for a
// partitioned inspection, partitions_for_files.html.  Nothing is written
// when all_files is empty.
//
// partition_success[p - 1] tells whether partition p was read; the partition
// being listed (the partition of the run's listing step, the last good one)
// is always linked.  Renamed files are
// listed neither in the hot spots nor in the tab strip.
//
// Installation files come from the recorded installation directory: a
// missing user guide leaves an error line in html/UserGuide.html, a missing
// console help is skipped, any other missing file raises UTILS.FILE_NOT_FOUND
// before overview_tabs.html and index.html are written.
void gen_html_overview_listings(
    const run_context& run, const std::vector<bool>& partition_success,
    message_tables::dir_seq all_dirs, message_tables::file_info_seq all_files,
    const message_tables::dropped_file_mapping* the_dropped_file_mapping);

}  // namespace st::html_listings
