#include "st/html_listings/simple_pages.hpp"

#include "st/html_output/page_stream.hpp"
#include "st/output_paths.hpp"
#include "st/page_paths.hpp"
#include "utils/output/streams/files.hpp"

namespace st::html_listings {

namespace {

namespace files = utils::output::streams::files;
namespace ps = html_output::page_stream;
using namespace ps::writing;

// The fixed text of the pages; "%1" .. "%4" are the values its writer
// supplies.

// A source file's frameset: %1 the file's nick name, %2 its listing page,
// %3 its messages page, %4 the window id.
constexpr page_template<html_text, attribute, attribute, attribute> frameset_page =
    R"html(<TITLE>%1</TITLE></HEAD>
<FRAMESET ROWS="78%,22%">
<FRAME NAME="source_text_%4" SRC="%2">
<FRAME NAME="messages_%4" SRC="%3"></FRAMESET>
</HTML>
)html";

// The annotation report's place holder until the report is generated.  The
// table's line ends in a blank.
constexpr section annotation_report_page = R"html(<TITLE>Annotations Report</TITLE>
</HEAD>
 <BR><BR><TABLE WIDTH="90%" BORDER="0"> 
  <TR>
    <TH align="left" ><H2>Annotations Report</H2></TH>
  </TR>
  <TR><BR>
  </TR>
</TABLE><BR>
<P>  This report has not been generated yet.
 To generate it, run:
</P><P>  annotations[.exe] [-cutoff]  [-version] output-dir.
</P>)html";

}  // namespace

std::string gen_frameset_page(std::string_view page_dir, std::string_view page_name,
                              std::string_view nick, std::string_view window_id,
                              page_files::pages_not_written* not_written) {
    const std::string name = page_paths::page_of(
        std::string(page_dir) + "/" + std::string(page_name), page_paths::frameset_page_suffix);
    page_files::page_file file(name, not_written);
    ps::stream s(file);
    s.put(ps::page_opening);
    s.put(frameset_page, nick,
          ps::file_link(page_paths::page_of(page_name, page_paths::listing_page_suffix)),
          ps::file_link(page_paths::page_of(page_name, page_paths::messages_page_suffix)),
          window_id);
    files::close(file);
    return name;
}

std::string gen_frameset_page(std::string_view page_dir, std::string_view nick,
                              std::string_view window_id) {
    return gen_frameset_page(page_dir, nick, nick, window_id);
}

void gen_html_annotation_report(page_files::pages_not_written* not_written) {
    const std::string name =
        output_paths::current().html_directory() + "/" + std::string(annotation_report_file_name);
    page_files::page_file file(name, not_written);
    ps::stream s(file);
    s.put(ps::page_opening);
    s.put(annotation_report_page);
    files::close(file);
}

}  // namespace st::html_listings
