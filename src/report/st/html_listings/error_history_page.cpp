#include "st/html_listings/error_history_page.hpp"

#include "db/db_handle.hpp"
#include "st/html_output.hpp"
#include "st/message_tables.hpp"
#include "st/output_paths.hpp"
#include "utils/messages/format.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/spellings.hpp"
#include "utils/strings.hpp"
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"

namespace st::html_listings {

namespace {

using utils::messages::format;
namespace files = utils::output::streams::files;
namespace html = utils::strings::html;
using severity = error_history::severity;

constexpr severity column_levels[] = {severity::HIGH, severity::MEDIUM, severity::LOW};

// One pass over the page: the fixed texts in page order.
class error_history_page {
public:
    error_history_page(const stored_inspections& inspections, std::string html_dir, db::inspection_id_type first, db::inspection_id_type last,
                       const error_history::directory_info_seqs& dirs, const error_history::inspections_error_counts& total)
        : inspections_(inspections),
          html_dir_(std::move(html_dir)),
          first_(first),
          last_(last),
          dirs_(dirs),
          total_(total),
          s_(html_dir_ + "/" + std::string(error_history_file_name)) {}

    void write() {
        format(s_, html_output::page_start("<TITLE>Message History</TITLE></HEAD>%n"));
        format(s_, "<BODY>%n");
        format(s_,
               "<TABLE WIDTH=\"90%%\" BORDER=\"0\">%n<TR>%n  <TH align=\"left\"><H3>Message History Report</H3></TH>%n");
        format(s_, "  <TH align=\"right\">");
        format(s_, "<A HREF=\"#graph\"><FONT SIZE=\"-1\">Graphical View</FONT></A></TH>%n");
        format(s_, "</TR>%n</TABLE>%n");
        format(s_, "<TABLE WIDTH=\"90%%\" BORDER=\"3\">%n");
        format(s_, "<CAPTION>%nNote : A shaded row indicates a baseline inspection.%n</CAPTION>%n");
        header_for_error_history_table();
        for (db::inspection_id_type id = first_; id <= last_; ++id) {
            row(id);
            if (id == last_) break;  // last_ may be the largest id
        }
        format(s_, "</TABLE>%n");
        format(s_, "<A NAME=\"graph\"></A>%n");
        format(s_, "<BR>%n");
        format(s_,
               "<TABLE WIDTH=\"90%%\" BORDER=\"0\">%n<TR>%n  <TD><H3>History Of Total Messages</H3></TD>%n"
               "  <TD ALIGN=\"RIGHT\"><A HREF=\"%1\"><FONT SIZE=\"-1\">top</FONT></A></TD>%n</TR>%n</TABLE>%n",
               error_history_file_name);
        error_history::total_error_count_output(total_, html_dir_ + "/" + std::string(total_errors_graph_file_name),
                                                450, 300);
        format(s_, "<img src=\"%1\">%n", total_errors_graph_file_name);
        format(s_, " <BR><BR> <BR><BR> <BR><BR><BR><BR> %n <BR><BR> <BR><BR> <BR><BR><BR><BR> %n"
                   " <BR><BR> <BR><BR> <BR><BR><BR><BR> %n");
        format(s_, "</BODY>%n</HTML>%n");
        files::close(s_);
    }

private:
    void header_for_error_history_table() {
        const std::string num_rows = utils::image(last_ - first_ + 4);
        format(s_, "<TR>%n  <TH colspan=\"3\"><FONT SIZE=\"-1\">Inspection</FONT></TH>%n");
        format(s_, "  <TH bgcolor=\"silver\" rowspan=\"%1\"></TH>%n", num_rows);
        format(s_, "  <TH colspan=\"3\"><FONT SIZE=\"-1\" COLOR=\"purple\">Total Messages</FONT></TH>%n");
        for (const error_history::directory_info& dir : dirs_) {
            format(s_, "  <TH bgcolor=\"silver\" rowspan=\"%1\"></TH>%n", num_rows);
            format(s_, "  <TH colspan=\"3\"><FONT SIZE=\"-1\">%1</FONT></TH>%n",
                   html::escape_html_meta_chars(message_tables::short_dir_name(dir.dir)));
        }
        format(s_, "</TR>%n");
        format(s_, "<TR>%n");
        format(s_, "  <TH><FONT SIZE=\"-1\">Id</FONT></TH>%n");
        format(s_, "  <TH colspan=\"2\"><FONT SIZE=\"-1\">Date</FONT></TH>%n");
        for (severity sev : column_levels)
            format(s_, "  <TH><FONT SIZE=\"-1\" COLOR=\"purple\">%1</FONT></TH>%n", be::be_messages::readable_severity(sev));
        for (std::size_t i = 0; i < dirs_.size(); ++i)
            for (severity sev : column_levels)
                format(s_, "  <TH><FONT SIZE=\"-1\">%1</FONT></TH>%n", be::be_messages::readable_severity(sev));
        format(s_, "</TR>%n");
    }

    void row(db::inspection_id_type id) {
        const std::string date_and_time = inspections_.date_and_time(id);
        if (inspections_.is_baseline(id))
            format(s_, "<TR bgcolor=\"silver\">%n");
        else
            format(s_, "<TR>%n");
        format(s_, "  <TD align=\"center\"><FONT SIZE=\"-1\"><B>#%1</B></FONT></TD>%n", db::image(id, false));
        format(s_, "  <TD colspan=\"2\" align=\"center\"><FONT SIZE=\"-1\"><B>%1</B></FONT></TD>%n",
               html::escape_html_meta_chars(utils::strings::replace_char(date_and_time, '-', '/')));
        for (severity sev : column_levels) display_simple_error_count(total_(id, sev));
        for (const error_history::directory_info& dir : dirs_)
            for (severity sev : column_levels) display_simple_error_count(dir.errors(id, sev));
        format(s_, "</TR>%n");
    }

    void display_simple_error_count(int err_count) {
        format(s_, "  <TD align=\"center\"><FONT SIZE=\"-1\">%1</FONT></TD>%n", html::bold_if_non_zero_image(err_count));
    }

    const stored_inspections& inspections_;
    const std::string html_dir_;
    const db::inspection_id_type first_, last_;
    const error_history::directory_info_seqs& dirs_;
    const error_history::inspections_error_counts& total_;
    files::stream s_;
};

}  // namespace

void gen_html_error_history_summary(const stored_inspections& inspections, db::inspection_id_type first_inspection_id,
                                    db::inspection_id_type last_inspection_id,
                                    const error_history::directory_info_seqs& dir_to_error_count_seq,
                                    const error_history::inspections_error_counts& total_insp_error_count) {
    error_history_page page(inspections, output_paths::current().html_directory(),
                            first_inspection_id, last_inspection_id, dir_to_error_count_seq, total_insp_error_count);
    page.write();
}

void gen_html_error_history_summary(db::inspection_id_type first_inspection_id,
                                    db::inspection_id_type last_inspection_id,
                                    const error_history::directory_info_seqs& dir_to_error_count_seq,
                                    const error_history::inspections_error_counts& total_insp_error_count) {
    const db::db_handle& handle = db::the_handle();
    const stored_inspections stored{
        [&](db::inspection_id_type id) { return handle.date_and_time_of_inspection(id, false); },
        [&](db::inspection_id_type id) { return handle.is_baseline_inspection(id); }};
    gen_html_error_history_summary(stored, first_inspection_id, last_inspection_id, dir_to_error_count_seq,
                                   total_insp_error_count);
}

}  // namespace st::html_listings
