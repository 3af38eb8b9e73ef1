// What the writers of the report's frame pages share: the names of the
// pages, what one call knows of the inspection when its first page is
// written, and the names of the page stream they write through.  Each page
// has a file of its own, its fixed text in named sections at the top:
// overview_pages_title_bar.cpp (titlebar.html), overview_pages_overview.cpp
// (overview.html and its hot spots), overview_pages_index_tabs.cpp
// (overview_tabs.html) and overview_pages_index.cpp (index.html and
// partitions_for_files.html); overview_pages.cpp writes them in order, with
// the directory and source lists and the installation copies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "st/html_output/fragments.hpp"
#include "st/html_output/page_stream.hpp"
#include "st/message_tables.hpp"
#include "st/page_files.hpp"
#include "st/page_paths.hpp"
#include "st/run_context.hpp"
#include "utils/utils.hpp"

namespace st::html_listings::overview_pages_detail {

using namespace html_output::fragments;
using utils::image;
namespace ps = html_output::page_stream;
using namespace ps::writing;
namespace mt = message_tables;
using mt::lineage_enum;

// The pages the frames show first.  The templates name them in their text,
// each checked against its constant when compiling.
inline constexpr std::string_view title_bar_file_name =
    page_paths::report_page_name(page_paths::report_page::TITLE_BAR);
inline constexpr std::string_view dir_list_file_name =
    page_paths::report_page_name(page_paths::report_page::DIR_LIST);
inline constexpr std::string_view source_list_file_name =
    page_paths::report_page_name(page_paths::report_page::SOURCE_LIST);
inline constexpr std::string_view overview_file_name =
    page_paths::report_page_name(page_paths::report_page::OVERVIEW);
inline constexpr std::string_view toplevel_frameset_file_name =
    page_paths::report_page_name(page_paths::report_page::INDEX);
inline constexpr std::string_view part_list_file_name =
    page_paths::report_page_name(page_paths::report_page::PARTITIONS_FOR_FILES);

// One call of the frame pages: the run and the tables of its files and
// directories, and what the call finds before the first page (the window
// id, whether the base inspection is valid, the check totals).
struct overview_run {
    overview_run(const run_context& r, const std::vector<bool>& success, mt::dir_seq dirs,
                 mt::file_info_seq files, const mt::dropped_file_mapping* dropped_files)
        : run(r),
          current_id(r.current_id()),
          comparison_id(r.comparison_id()),
          partition_success(success),
          all_dirs(dirs),
          all_files(files),
          dropped(dropped_files),
          html_dir(r.paths().html_directory()) {}

    const run_context& run;
    db::inspection_id_type current_id;
    db::inspection_id_type comparison_id;
    // partition_success[p - 1]: whether partition p was read.
    const std::vector<bool>& partition_success;
    mt::dir_seq all_dirs;
    mt::file_info_seq all_files;
    const mt::dropped_file_mapping* dropped;
    std::string html_dir;

    std::string id;  // the window id
    bool is_valid_baseline = false;
    // Checks analyzed and failed in the files of the current inspection.
    int total_check_error_count = 0;
    int checks_analyzed = 0;
    int checks_passed = 0;

    // The page of that name in the html folder.
    std::string page(std::string_view name) const { return html_dir + "/" + std::string(name); }
};

// The pages, each written whole (replacing an earlier one).
void write_title_bar(const overview_run& r);
void write_overview(const overview_run& r);
void write_index_tabs(const overview_run& r);
void write_index(const overview_run& r);
void write_partition_list(const overview_run& r);

}  // namespace st::html_listings::overview_pages_detail
