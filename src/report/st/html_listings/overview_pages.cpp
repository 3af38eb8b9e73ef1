// The report's frame pages of one call, in order: the check totals first
// (the title bar shows them), then each page, the directory and source
// lists and the copies of the installation files.  Each page is written
// by a file of its own (overview_pages_detail.hpp).
#include "st/html_listings/overview_pages.hpp"

#include <algorithm>

#include "db/db_handle.hpp"
#include "st/html_listings/dir_lists.hpp"
#include "st/html_listings/installation_files.hpp"
#include "st/html_listings/overview_pages_detail.hpp"
#include "st/html_output.hpp"
#include "st/page_paths.hpp"
#include "utils/output/streams/files.hpp"

namespace st::html_listings {

namespace {

using namespace overview_pages_detail;
namespace files = utils::output::streams::files;

// Checks analyzed and failed in the files of the current inspection;
// dropped and renamed files count for neither.
void gen_check_overview(overview_run& r) {
    int analyzed = 0;
    int failures = 0;
    for (const mt::dir_rec* dir : mt::dir_seqs::view(r.all_dirs)) {
        for (const mt::file_info* f : mt::file_info_seqs::view(dir->file_list)) {
            if (!mt::is_in_current_inspection(f->presence)) continue;
            const check_info info = gen_check_info(r.run.database(), f->file_rec, *f);
            analyzed += info.checks_analyzed;
            failures += info.file_errors_that_are_checks;
        }
    }
    r.total_check_error_count += failures;
    r.checks_analyzed = analyzed;
    r.checks_passed = std::max(0, analyzed - failures);
}

void write_dir_and_source_lists(const overview_run& r) {
    page_files::page_file dir_list(r.page(dir_list_file_name), r.run.pages_not_written());
    ps::stream dir_list_page(dir_list);
    build_dir_list_file(dir_list_page, r.all_dirs, r.run);
    files::close(dir_list);
    page_files::page_file source_list(r.page(source_list_file_name), r.run.pages_not_written());
    ps::stream source_list_page(source_list);
    build_source_list_files(source_list_page, r.all_dirs, r.all_files, r.html_dir, r.run,
                            r.dropped);
    files::close(source_list);
}

}  // namespace

std::string dirlist_html_part(int partition) {
    return page_paths::partition_page_name(
        partition, page_paths::report_page_name(page_paths::report_page::DIR_LIST));
}
std::string sourcelist_html_part(int partition) {
    return page_paths::partition_page_name(
        partition, page_paths::report_page_name(page_paths::report_page::SOURCE_LIST));
}

void gen_html_overview_listings(const run_context& run, const std::vector<bool>& partition_success,
                                mt::dir_seq all_dirs, mt::file_info_seq all_files,
                                const mt::dropped_file_mapping* the_dropped_file_mapping) {
    if (mt::file_info_seqs::length(all_files) == 0) return;
    overview_run r(run, partition_success, all_dirs, all_files, the_dropped_file_mapping);
    r.is_valid_baseline = db::is_valid_inspection_id(r.comparison_id);
    r.id = run.settings().window_id;
    gen_check_overview(r);
    write_title_bar(r);
    write_dir_and_source_lists(r);
    write_overview(r);
    copy_in_files_from_release_area(run, r.html_dir);
    write_index_tabs(r);
    write_index(r);
    if (run.settings().partitioned) write_partition_list(r);
}

}  // namespace st::html_listings
