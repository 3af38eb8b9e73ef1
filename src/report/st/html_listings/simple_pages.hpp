// Two small pages: the frameset that shows a source file's listing page
// above its messages page, and the placeholder that stands for the
// annotation report until the annotations program writes it.
#pragma once

#include <string>
#include <string_view>

#include "st/page_files.hpp"
#include "st/page_paths.hpp"

namespace st::html_listings {

// The annotation report's page in the html folder.
inline constexpr std::string_view annotation_report_file_name =
    page_paths::report_page_name(page_paths::report_page::ANNOTATIONS_OVERVIEW);

// Writes page_dir/<page name>-frameset.html (replacing it), titled with the
// file's nick name: the listing page <page name>.html in the upper frame
// "source_text_<id>", 78% high, and the messages page <page name>-msgs.html
// in the lower frame "messages_<id>".  Returns the file's full name.  A
// page that cannot be created goes to `not_written` when given
// (st::page_files::page_file).
std::string gen_frameset_page(std::string_view page_dir, std::string_view page_name,
                              std::string_view nick, std::string_view window_id,
                              page_files::pages_not_written* not_written = nullptr);
// The same for a file whose pages are named after its nick name.
std::string gen_frameset_page(std::string_view page_dir, std::string_view nick,
                              std::string_view window_id);

// Writes html/annotations-overview.html, replacing an
// earlier page of that name (an annotation report of an earlier run
// included), saying that the report has not been generated yet.  The html
// folder must exist.  A page that cannot be created goes to `not_written`
// when given.
void gen_html_annotation_report(page_files::pages_not_written* not_written = nullptr);

}  // namespace st::html_listings
