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

}  // namespace

std::string gen_frameset_page(std::string_view page_dir, std::string_view nick, std::string_view window_id) {
    const std::string name = std::string(page_dir) + "/" + std::string(nick) + "-frameset.html";
    const std::string id(window_id);
    files::stream s(name);
    format(s,
           html_output::page_start("<TITLE>%1</TITLE></HEAD>%n<FRAMESET ROWS=\"78%%,22%%\">%n"
                                   "<FRAME NAME=\"%5\" SRC=\"%2\">%n<FRAME NAME=\"%4\" SRC=\"%3\"></FRAMESET>%n"
                                   "</HTML>%n"),
           html::escape_html_meta_chars(nick), html::escape_html_meta_chars(std::string(nick) + ".html"),
           html::escape_html_meta_chars(std::string(nick) + "-msgs.html"), "messages_" + id, "source_text_" + id);
    files::close(s);
    return name;
}

void gen_html_annotation_report() {
    const std::string name =
        output_paths::current().html_directory() + "/" +
        std::string(annotation_report_file_name);
    files::stream s(name);
    format(s, html_output::page_start("<TITLE>Annotations Report</TITLE>%n"));
    format(s, "</HEAD>%n <BR><BR>");
    format(s,
           "<TABLE WIDTH=\"90%%\" BORDER=\"0\"> %n  <TR>%n    <TH align=\"left\" ><H2>Annotations Report</H2></TH>%n"
           "  </TR>%n  <TR><BR>%n");
    format(s, "  </TR>%n</TABLE><BR>%n");
    format(s, "<P>  This report has not been generated yet.%n");
    format(s, " To generate it, run:%n</P>");
    format(s, "<P>  annotations[.exe] [-cutoff]  [-version] output-dir.%n</P>");
    files::close(s);
}

}  // namespace st::html_listings
