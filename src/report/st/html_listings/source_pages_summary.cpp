// The file summary page: the check statistics of the file, the method hot
// spots, all methods by name, and one table per method with messages.
#include "st/html_listings/source_pages.hpp"

#include <algorithm>
#include <numeric>

#include "db/db_handle.hpp"
#include "st/html_listings.hpp"
#include "st/html_listings/source_pages_detail.hpp"
#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "utils/exceptions.hpp"
#include "utils/messages/format.hpp"
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"

namespace st::html_listings {

namespace {

using namespace source_pages_detail;

// The fixed text of the page in page order.  Each section is a format
// template: "%1" .. "%5" stand for the values its writer supplies, "%%"
// for one '%', "%n" for a line end after a trailing blank.

// ---- head and foot

constexpr std::string_view page_title = R"(
<TITLE>File Summary</TITLE>
)";

constexpr std::string_view page_body = R"(</HEAD>
<BODY BGCOLOR="#FFFFFF"  onLoad="summary_onload();">
)";

constexpr std::string_view page_foot_space = " <BR><BR> <BR><BR> <BR><BR><BR><BR> %n";

constexpr std::string_view page_end = R"(</BODY></HTML>
)";

// ---- heading: the file's name (%1 its nick name, %2 its frameset)

constexpr std::string_view heading_start = R"(<TABLE WIDTH="90%%" BORDER="0">
  <TR>
    <TD><H3>File Summary: )";

constexpr std::string_view heading_dropped_name = R"(<FONT color="gray">%1</FONT>)";

constexpr std::string_view heading_linked_name = R"html(<A HREF="%2" onClick="set_all_anchors('','','','E')">%1</A>)html";

// The check counts (%1 analyzed, %2 passed, %3 the percentage) and the
// current inspection (%4 its date, %5 its id); the key of the count
// columns follows, then heading_end.
constexpr std::string_view heading_checks = R"(</H3></TD>
    <TD align="right">
      <TABLE BORDER="5">
        <TR>
          <TH align="left">Checks Analyzed</TH><TD align="right">%1</TD>
        </TR>
        <TR>
          <TH align="left">Checks Passed</TH><TD align="right">%2</TD>
        </TR>
        <TR>
          <TH align="left">Percentage Passed</TH>
          <TD align="right">%3</TD>
        </TR>
      </TABLE>
    </TD>
  </TR>
</TABLE>
<BR>
<TABLE WIDTH="90%%" BORDER="0">
<TR><TD>
<FONT SIZE="-1"><B>current inspection = </B> %4 (id #%5)</FONT>
</TD>
)";

constexpr std::string_view heading_end = R"(  </TR>
</TABLE>
)";

// ---- hot spots (%1 the procedure keyword)

constexpr std::string_view hot_spots_title = R"html(<TABLE WIDTH="90%%" BORDER="0">
<TR>
<TD align="center"><H3> Hot Spots -- %1s with higher-probability messages listed first</H3></TD>
<TD align="right"><A HREF="#All_Methods" onClick="top.push_new_sum_anchor('All_Methods')"><FONT SIZE="-1">All_%1s</FONT></A></TD>
</TR>
</TABLE>
)html";

constexpr std::string_view hot_spots_end = R"(</TABLE>
<BR><BR><BR>)";

// The heading row of the hot spots and of the method tables (%1 the
// procedure keyword); the headers of the count columns follow, then
// row_end.
constexpr std::string_view counts_table_hot_spots = R"(<TABLE width="90%%" BORDER="6">
<TR>
)";

constexpr std::string_view counts_table = R"(<TABLE width="90%%" BORDER="1">
<TR>
)";

constexpr std::string_view counts_heading_two_rows = R"(<TH rowspan="2">%1</TH>
)";

constexpr std::string_view counts_heading = R"(<TH>%1</TH>
)";

// One method of the hot spots (%1 its anchor, %2 its name); its count
// cells follow, then row_end.
constexpr std::string_view hot_spot_row = R"html(<TR>
<TD><A HREF="#%1" onClick="top.push_new_sum_anchor('%1')" >%2</A></TD>
)html";

constexpr std::string_view row_end = R"(</TR>
)";

// ---- all methods by name (%1 the procedure keyword; in the top link the
// page's name)

constexpr std::string_view all_methods_title = R"(<A NAME="All_Methods"></A>
<TABLE WIDTH="90%%" BORDER="0">
  <TR>
    <TD><H3>All %1s</H3></TD>
)";

constexpr std::string_view all_methods_top_link = R"html(    <TD ALIGN="RIGHT"> <A HREF="%1" onClick="top.push_new_sum_anchor('#')">
<FONT SIZE="-1">top</FONT></A>
    </TD>
)html";

constexpr std::string_view all_methods_table = R"(  </TR>
</TABLE>
<TABLE width="90%%" BORDER="6">
<TR>
  <TH>%1</TH>
  <TH>View %1</TH>
</TR>
)";

// One method (%1 its summary table's anchor, %2 its name); the link to
// its source follows, then all_methods_row_end.
constexpr std::string_view all_methods_linked_row = R"html(<TR>
<TD><A HREF="#%1" onClick="top.push_new_sum_anchor('%1')" >%2</A></TD>
<TD align="center">)html";

constexpr std::string_view all_methods_plain_row = R"(<TR>
<TD>%2</TD>
<TD align="center">)";

constexpr std::string_view all_methods_row_end = R"(</TD></TR>
)";

constexpr std::string_view all_methods_end = "</TABLE>\n <BR><BR> %n";

// ---- one method's summary table

// %1 the table's anchor, %2 the procedure keyword; the link to the
// method's source follows, then method_title_end (%1 the page's name).
constexpr std::string_view method_title = R"(<A NAME="%1"></A>
<TABLE WIDTH="90%%" BORDER="0">
<TR>
<TD><H3>%2: )";

constexpr std::string_view method_title_end = R"html(</H3></TD>
<TD ALIGN="RIGHT">
<A HREF="%1" onClick="top.push_new_sum_anchor('#')">
<FONT SIZE="-1">top</FONT></A>
</TD>
</TR>
</TABLE>
)html";

// The heading row; the headers of the count columns follow, then the end
// of the row.
constexpr std::string_view method_counts_table = R"(<table width="90%%" border="1">
<tr>
<th>Category</th>
)";

constexpr std::string_view method_counts_table_with_database = R"(<TABLE width="90%%" BORDER="1">
<TR>
<TH rowspan="2">Category</TH>
)";

constexpr std::string_view method_row_end = R"(</tr>
)";

// One check kind: its name, linked to its first message when the method
// has messages of it now, then its count cells.
constexpr std::string_view kind_row = R"(<tr>
<TD align="center"> )";

constexpr std::string_view kind_name_end = R"(</TD>
)";

constexpr std::string_view kind_no_base_cells = R"(<TD>&nbsp</TD>
<TD>&nbsp</TD>
)";

// %1 the count, %2 the level.
constexpr std::string_view kind_now_cell = R"(<TD class="now_%2"> %1</TD>
)";

// %1 the number of columns, %2 the procedure keyword.
constexpr std::string_view method_does_not_return = R"(<tr>
<TD colspan=%1 align="center"><b>%2 does not return.</b></TD>
</tr>
)";

constexpr std::string_view method_fails_on_every_call = R"(<tr>
<TD colspan=%1 align="center"><b>%2 fails for all possible inputs.</b></TD>
</tr>
)";

constexpr std::string_view method_table_end = R"(</table>
<BR><BR> <BR><BR>
)";

}  // namespace

// ------------------------------------------------------------ free helpers

bool should_print_method_summary_table(const proc_rec& p) {
    return message_tables::proc_has_any_messages(&p) || p.procedure_does_not_return || p.check_fails_on_every_call;
}

// ------------------------------------------------------------ summary page

void source_pages::write_summary_page(out_stream& s) {
    s.put_chars(html_output::page_start({}));
    format(s, page_title);
    gen_link_to_style_sheet(s, back_to_html_);
    gen_summary_onload_function(s, *t_.file_rec, nick_);
    gen_set_all_anchors_function(s, *t_.file_rec);
    format(s, page_body);
    const int file_errors_that_are_checks = heading_for_summary_file(s);
    int total = 0;
    for (severity sev : levels_low_to_high)
        total += t_.current_file_info->error_counts[lineage_enum::UNCHANGED][sev] +
                 t_.current_file_info->error_counts[lineage_enum::ADDED][sev];
    build_proc_hot_spots_table(s, file_errors_that_are_checks, total);
    if (total != 0) {
        print_method_summaries(s);
        put_all_procs_table(s, total);
    } else {
        put_all_procs_table(s, 0);
        print_method_summaries(s);
    }
    format(s, page_foot_space);
    put_auditra_version(s);
    const db::db_handle& h = run_.database();
    put_all_source_timestamps(
        s, *t_.file_rec,
        sort_root_source_files(h.get_generated_files(run_.current_id(), h.source_file_name(*t_.file_rec))));
    format(s, page_end);
}

int source_pages::heading_for_summary_file(out_stream& s) {
    const check_info info = gen_check_info(*t_.file_rec, *t_.current_file_info);
    format(s, heading_start);
    format(s, t_.is_dropped_file ? heading_dropped_name : heading_linked_name, html::escape_html_meta_chars(nick_),
           html::escape_html_meta_chars(frameset_name()));
    const bool diffable = inspection_configuration::inspection().diffable_output;
    format(s, heading_checks, image(info.checks_analyzed, ','), image(info.checks_passed, ','),
           percent(info.checks_passed, info.checks_analyzed),
           run_.database().date_and_time_of_inspection(run_.current_id(), diffable),
           db::image(run_.current_id(), diffable));
    if (with_database_) gen_key_for_old_new(s, run_.comparison_id());
    format(s, heading_end);
    return info.file_errors_that_are_checks;
}

void source_pages::build_proc_hot_spots_table(out_stream& s, int file_errors_that_are_checks,
                                              int total_errors_in_file) {
    std::vector<int> order(procs_.size());
    std::iota(order.begin(), order.end(), 0);
    // More messages first: per level from HIGH down, the added counts and
    // (with a history database) then the unchanged counts decide; equal
    // methods keep their module order.
    auto comes_first = [&](int i1, int i2) {
        const proc_rec& p1 = *procs_[i1];
        const proc_rec& p2 = *procs_[i2];
        for (severity sev : column_severities) {
            const int a1 = p1.error_counts[lineage_enum::ADDED][sev], a2 = p2.error_counts[lineage_enum::ADDED][sev];
            if (a1 != a2) return a1 > a2;
            if (with_database_) {
                const int u1 = p1.error_counts[lineage_enum::UNCHANGED][sev];
                const int u2 = p2.error_counts[lineage_enum::UNCHANGED][sev];
                if (u1 != u2) return u1 > u2;
            }
        }
        return i1 < i2;
    };
    std::sort(order.begin(), order.end(), comes_first);
    const std::string keyword = languages::procedure_keyword_string();
    message_tables::error_counts_array totals;
    bool started = false;
    for (int k : order) {
        const proc_rec& p = *procs_[k];
        for (lineage_enum l : {lineage_enum::UNCHANGED, lineage_enum::ADDED, lineage_enum::DROPPED})
            for (severity sev : levels_low_to_high) totals[l][sev] += p.error_counts[l][sev];
        if (!message_tables::proc_has_any_messages(&p)) continue;
        if (!started) {
            started = true;
            format(s, hot_spots_title, keyword);
            heading_for_class_and_method_table(s, keyword, true);
        }
        display_proc_error_counts(s, p, k + 1);
    }
    if (started) {
        display_total_error_severity(s, totals, is_valid_baseline_, false);
        display_check_and_non_check_error_counts(s, file_errors_that_are_checks,
                                                 total_errors_in_file - file_errors_that_are_checks, false);
        format(s, hot_spots_end);
    }
}

void source_pages::heading_for_class_and_method_table(out_stream& s, std::string_view which, bool is_hot_spot) {
    format(s, is_hot_spot ? counts_table_hot_spots : counts_table);
    if (with_database_) {
        format(s, counts_heading_two_rows, which);
        error_header_database_exists(s, is_valid_baseline_);
    } else {
        format(s, counts_heading, which);
        error_header_no_database(s);
    }
    format(s, row_end);
}

void source_pages::display_proc_error_counts(out_stream& s, const proc_rec& p, int proc_index) {
    format(s, hot_spot_row, method_anchor(proc_index), cell_name(method_name(p, false)));
    display_error_counts(s, p.error_counts, is_valid_baseline_);
    format(s, row_end);
}

void source_pages::put_all_procs_table(out_stream& s, int total_errors_in_file) {
    const std::string keyword = languages::procedure_keyword_string();
    format(s, all_methods_title, keyword);
    if (total_errors_in_file != 0) format(s, all_methods_top_link, html::escape_html_meta_chars(summary_name()));
    format(s, all_methods_table, keyword);
    std::vector<std::string> names;
    names.reserve(procs_.size());
    for (const proc_rec* p : procs_) names.push_back(method_name(*p, false));
    std::vector<int> order(procs_.size());
    std::iota(order.begin(), order.end(), 0);
    // Byte order of the names; equal names keep their module order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return names[a] < names[b]; });
    for (int k : order) {
        const proc_rec& p = *procs_[k];
        const std::string anchor = method_anchor(k + 1);
        format(s, should_print_method_summary_table(p) ? all_methods_linked_row : all_methods_plain_row, anchor,
               cell_name(names[k]));
        const int line = line_of(p.srcpos);
        gen_link_to_srcfile(s, "go to source", frameset_name(), line, anchor, 'P',
                            html_output::msg_file_anchor_for_line('P', line), p.is_dropped);
        format(s, all_methods_row_end);
    }
    format(s, all_methods_end);
}

void source_pages::print_method_summaries(out_stream& s) {
    int k = 0;
    for (const proc_rec* p : procs_) print_method_summary_table(s, *p, ++k);
}

void source_pages::print_method_summary_table(out_stream& s, const proc_rec& this_method, int proc_index) {
    if (!should_print_method_summary_table(this_method)) return;
    const std::string keyword = languages::procedure_keyword_string();
    const std::string anchor = method_anchor(proc_index);
    const int line = line_of(this_method.srcpos);
    format(s, method_title, anchor, keyword);
    gen_link_to_srcfile(s, method_name(this_method, true), frameset_name(), line, anchor, 'P',
                        html_output::msg_file_anchor_for_line('P', line), this_method.is_dropped);
    format(s, method_title_end, html::escape_html_meta_chars(summary_name()));
    int span_all_columns;
    if (!with_database_) {
        format(s, method_counts_table);
        error_header_no_database(s);
        format(s, method_row_end);
        span_all_columns = 4;
    } else {
        format(s, method_counts_table_with_database);
        error_header_database_exists(s, is_valid_baseline_);
        format(s, row_end);
        span_all_columns = 10;
    }
    message_tables::error_counts_array totals;
    const message_tables::summary_counts_array& summary = this_method.proc_error_summary;
    for (int c = 0; c < bm::subkind_count; ++c) {
        const subkind chk = subkind(c);
        if (!bm::is_warning_or_check(chk) || message_tables::check_count_for_proc(chk, &this_method) <= 0) continue;
        format(s, kind_row);
        int now = 0;
        for (severity sev : levels_low_to_high)
            now += summary[lineage_enum::UNCHANGED][chk][sev] + summary[lineage_enum::ADDED][chk][sev];
        if (now != 0) {
            const int kline = static_cast<int>(this_method.proc_error_line[c]);
            const db::message_record* first = first_message_of_line(kline);
            if (first == nullptr)
                utils::exceptions::raise_exception<utils::constraint_error>("no messages on line " + image(kline));
            const std::string msg_anchor =
                t_.source_exists ? image(run_.database().get_message_index(*t_.file_rec, *first)) : std::string();
            gen_link_to_srcfile(s, bm::readable_subkind(chk), frameset_name(), kline, anchor, 'E', msg_anchor, false);
        } else {
            s.put_chars(html::escape_html_meta_chars(bm::readable_subkind(chk)));
        }
        format(s, kind_name_end);
        for (severity sev : column_severities) {
            for (lineage_enum l : {lineage_enum::UNCHANGED, lineage_enum::ADDED, lineage_enum::DROPPED})
                totals[l][sev] += summary[l][chk][sev];
            if (with_database_) {
                if (is_valid_baseline_) {
                    gen_base_count(s, message_tables::calculate_base_for_chk(chk, sev, summary));
                    gen_deltas_count(s, summary[lineage_enum::DROPPED][chk][sev], summary[lineage_enum::ADDED][chk][sev]);
                } else {
                    format(s, kind_no_base_cells);
                }
                gen_now_count(s, sev, message_tables::calculate_now_for_chk(chk, sev, summary), false);
            } else {
                format(s, kind_now_cell, image(summary[lineage_enum::ADDED][chk][sev]), readable(sev));
            }
        }
        format(s, method_row_end);
    }
    display_total_error_severity(s, totals, is_valid_baseline_, false);
    if (this_method.procedure_does_not_return) format(s, method_does_not_return, image(span_all_columns), keyword);
    if (this_method.check_fails_on_every_call) format(s, method_fails_on_every_call, image(span_all_columns), keyword);
    format(s, method_table_end);
}

}  // namespace st::html_listings
