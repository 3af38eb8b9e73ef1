#include "st/html_listings/simple_pages.hpp"

#include "st/html_output.hpp"
#include "st/output_paths.hpp"
#include "utils/messages/format.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/spellings.hpp"
#include "utils/strings/html.hpp"

namespace st::html_listings {

namespace {

using utils::messages::format;
namespace files = utils::output::streams::files;
namespace html = utils::strings::html;

// The fixed text of the pages.  Each section is a format template: "%1" ..
// "%4" stand for the values its writer supplies, "%%" for one '%', "%n"
// for a line end after a trailing blank.

// A source file's frameset: %1 the file's nick name, %2 its listing page,
// %3 its messages page, %4 the window id.
constexpr std::string_view frameset_page = R"(<TITLE>%1</TITLE></HEAD>
<FRAMESET ROWS="78%%,22%%">
<FRAME NAME="source_text_%4" SRC="%2">
<FRAME NAME="messages_%4" SRC="%3"></FRAMESET>
</HTML>
)";

// The annotation report's place holder until the report is generated.
constexpr std::string_view annotation_report_head = "<TITLE>Annotations Report</TITLE>\n"
                                                    "</HEAD>\n"
                                                    " <BR><BR><TABLE WIDTH=\"90%%\" BORDER=\"0\"> %n";

constexpr std::string_view annotation_report_body = R"(  <TR>
    <TH align="left" ><H2>Annotations Report</H2></TH>
  </TR>
  <TR><BR>
  </TR>
</TABLE><BR>
<P>  This report has not been generated yet.
 To generate it, run:
</P><P>  annotations[.exe] [-cutoff]  [-version] output-dir.
</P>)";

}  // namespace

std::string gen_frameset_page(std::string_view page_dir, std::string_view nick, std::string_view window_id) {
    const std::string name = std::string(page_dir) + "/" + std::string(nick) + "-frameset.html";
    const std::string id(window_id);
    files::stream s(name);
    s.put_chars(html_output::page_start({}));
    format(s, frameset_page, html::escape_html_meta_chars(nick),
           html::escape_html_meta_chars(std::string(nick) + ".html"),
           html::escape_html_meta_chars(std::string(nick) + "-msgs.html"), id);
    files::close(s);
    return name;
}

void gen_html_annotation_report() {
    const std::string name =
        output_paths::current().html_directory() + "/" +
        std::string(annotation_report_file_name);
    files::stream s(name);
    s.put_chars(html_output::page_start({}));
    format(s, annotation_report_head);
    format(s, annotation_report_body);
    files::close(s);
}

}  // namespace st::html_listings
