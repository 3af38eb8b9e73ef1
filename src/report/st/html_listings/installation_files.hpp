// The copies of the installation's files that the report's pages use:
// the script and style sheet, the seal, the edit icon (with message status
// pages), the user guide and the console help with its folder.  They are
// copied into the html folder with the report's frame pages, before the
// tab strip and the frameset that load them.
#pragma once

#include <string>
#include <string_view>

#include "st/page_paths.hpp"
#include "st/run_context.hpp"

namespace st::html_listings {

inline constexpr std::string_view help_file_name =
    page_paths::report_page_name(page_paths::report_page::USER_GUIDE);

// Copies the installation's files into html_dir, the edit icon when the
// run writes message status pages: a missing user guide
// leaves an error line in html_dir/UserGuide.html, a missing console help
// is skipped, any other missing file raises UTILS.FILE_NOT_FOUND.
void copy_in_files_from_release_area(const run_context& run, const std::string& html_dir);

}  // namespace st::html_listings
