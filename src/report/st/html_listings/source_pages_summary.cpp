// The file summary page: the check statistics of the file, the method hot
// spots, all methods by name, and one table per method with messages.
#include "st/html_listings/source_pages.hpp"

#include <algorithm>
#include <numeric>

#include "db/db_handle.hpp"
#include "st/html_listings/source_pages_detail.hpp"
#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/page_names.hpp"
#include "utils/exceptions.hpp"
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"

namespace st::html_listings {

namespace {

using namespace source_pages_detail;
using html_output::src_id_prefix_enum;

// The fixed text of the page in page order; "%1" .. "%5" are the values
// its writer supplies.  Some lines end in a blank, as the page has always
// been written.

// ---- head and foot

constexpr section page_title = R"html(
<TITLE>File Summary</TITLE>
)html";

constexpr section page_body = R"html(</HEAD>
<BODY BGCOLOR="#FFFFFF"  onLoad="summary_onload();">
)html";

constexpr section page_foot_space = R"html( <BR><BR> <BR><BR> <BR><BR><BR><BR> 
)html";

constexpr section page_end = R"html(</BODY></HTML>
)html";

// ---- heading: the file's name, linked to its frameset unless it is
// dropped (%1 its nick name, %2 its frameset)

constexpr section heading_start = R"html(<TABLE WIDTH="90%" BORDER="0">
  <TR>
    <TD><H3>File Summary: )html";

constexpr page_template<html_text> heading_dropped_name = R"html(<FONT color="gray">%1</FONT>)html";

constexpr page_template<html_text, attribute> heading_linked_name =
    R"html(<A HREF="%2" onClick="set_all_anchors('','','','E')">%1</A>)html";

// The check counts (%1 analyzed, %2 passed, %3 the percentage) and the
// current inspection (%4 its date, %5 its id); the key of the count
// columns follows, then heading_end.
constexpr page_template<html_text, html_text, html_text, html_text, html_text> heading_checks =
    R"html(</H3></TD>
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
<TABLE WIDTH="90%" BORDER="0">
<TR><TD>
<FONT SIZE="-1"><B>current inspection = </B> %4 (id #%5)</FONT>
</TD>
)html";

constexpr section heading_end = R"html(  </TR>
</TABLE>
)html";

// ---- hot spots (%1 the procedure keyword); a long line is written as
// adjacent literals

constexpr page_template<html_text> hot_spots_title =
    R"html(<TABLE WIDTH="90%" BORDER="0">
<TR>
<TD align="center"><H3> Hot Spots -- %1s with higher-probability messages listed first</H3></TD>
<TD align="right"><A HREF="#All_Methods" onClick="top.push_new_sum_anchor('All_Methods')">)html"
    R"html(<FONT SIZE="-1">All_%1s</FONT></A></TD>
</TR>
</TABLE>
)html";

constexpr section hot_spots_end = R"html(</TABLE>
<BR><BR><BR>)html";

// The heading row of the hot spots and of the method tables (%1 the
// procedure keyword); the headers of the count columns follow, then
// row_end.
constexpr section counts_table_hot_spots = R"html(<TABLE width="90%" BORDER="6">
<TR>
)html";

constexpr section counts_table = R"html(<TABLE width="90%" BORDER="1">
<TR>
)html";

constexpr page_template<html_text> counts_heading_two_rows = R"html(<TH rowspan="2">%1</TH>
)html";

constexpr page_template<html_text> counts_heading = R"html(<TH>%1</TH>
)html";

// One method of the hot spots, linked to its summary table (%1 the
// method's index in the file, %2 its name); its count cells follow, then
// row_end.
constexpr page_template<number, html_text> hot_spot_row =
    R"html(<TR>
<TD><A HREF="#Method_Sum_Table_%1" onClick="top.push_new_sum_anchor('Method_Sum_Table_%1')" >)html"
    R"html(%2</A></TD>
)html";

constexpr section row_end = R"html(</TR>
)html";

// ---- all methods by name (%1 the procedure keyword; in the top link the
// page's name)

constexpr page_template<html_text> all_methods_title = R"html(<A NAME="All_Methods"></A>
<TABLE WIDTH="90%" BORDER="0">
  <TR>
    <TD><H3>All %1s</H3></TD>
)html";

constexpr page_template<attribute> all_methods_top_link =
    R"html(    <TD ALIGN="RIGHT"> <A HREF="%1" onClick="top.push_new_sum_anchor('#')">
<FONT SIZE="-1">top</FONT></A>
    </TD>
)html";

constexpr page_template<html_text> all_methods_table = R"html(  </TR>
</TABLE>
<TABLE width="90%" BORDER="6">
<TR>
  <TH>%1</TH>
  <TH>View %1</TH>
</TR>
)html";

// One method, linked to its summary table when it has one (%1 the
// method's index in the file, %2 its name); the link to its source
// follows, then all_methods_row_end.
constexpr page_template<number, html_text> all_methods_linked_row =
    R"html(<TR>
<TD><A HREF="#Method_Sum_Table_%1" onClick="top.push_new_sum_anchor('Method_Sum_Table_%1')" >)html"
    R"html(%2</A></TD>
<TD align="center">)html";

// %1 the method's name.
constexpr page_template<html_text> all_methods_plain_row = R"html(<TR>
<TD>%1</TD>
<TD align="center">)html";

constexpr section all_methods_row_end = R"html(</TD></TR>
)html";

constexpr section all_methods_end = R"html(</TABLE>
 <BR><BR> 
)html";

// ---- one method's summary table

// %1 the method's index in the file, %2 the procedure keyword; the link to
// the method's source follows, then method_title_end (%1 the page's name).
constexpr page_template<number, html_text> method_title = R"html(<A NAME="Method_Sum_Table_%1"></A>
<TABLE WIDTH="90%" BORDER="0">
<TR>
<TD><H3>%2: )html";

constexpr page_template<attribute> method_title_end = R"html(</H3></TD>
<TD ALIGN="RIGHT">
<A HREF="%1" onClick="top.push_new_sum_anchor('#')">
<FONT SIZE="-1">top</FONT></A>
</TD>
</TR>
</TABLE>
)html";

// The heading row; the headers of the count columns follow, then the end
// of the row.
constexpr section method_counts_table = R"html(<table width="90%" border="1">
<tr>
<th>Category</th>
)html";

constexpr section method_counts_table_with_database = R"html(<TABLE width="90%" BORDER="1">
<TR>
<TH rowspan="2">Category</TH>
)html";

constexpr section method_row_end = R"html(</tr>
)html";

// One check kind: its name, linked to its first message when the method
// has messages of it now (or %1 the name, not linked), then its count
// cells.
constexpr section kind_row = R"html(<tr>
<TD align="center"> )html";

constexpr section kind_name_end = R"html(</TD>
)html";

constexpr page_template<html_text> kind_plain_name_end = R"html(%1</TD>
)html";

constexpr section kind_no_base_cells = R"html(<TD>&nbsp</TD>
<TD>&nbsp</TD>
)html";

// %1 the count, %2 the level.
constexpr page_template<number, attribute> kind_now_cell = R"html(<TD class="now_%2"> %1</TD>
)html";

// A row across all columns of the table, without a history database and
// with one; then what the method does (%1 the procedure keyword).
constexpr section full_width_row = R"html(<tr>
<TD colspan=4 align="center"><b>)html";

constexpr section full_width_row_with_database = R"html(<tr>
<TD colspan=10 align="center"><b>)html";

constexpr page_template<html_text> method_does_not_return = R"html(%1 does not return.</b></TD>
</tr>
)html";

constexpr page_template<html_text> method_fails_on_every_call =
    R"html(%1 fails for all possible inputs.</b></TD>
</tr>
)html";

constexpr section method_table_end = R"html(</table>
<BR><BR> <BR><BR>
)html";

}  // namespace

// ------------------------------------------------------------ free helpers

bool should_print_method_summary_table(const proc_rec& p) {
    return message_tables::proc_has_any_messages(&p) || p.procedure_does_not_return ||
           p.check_fails_on_every_call;
}

// ------------------------------------------------------------ summary page

void source_pages::write_summary_page(stream& s) {
    s.put(ps::page_opening);
    s.put(page_title);
    gen_link_to_style_sheet(s, back_to_html_);
    gen_summary_onload_function(
        s, run_, *t_.file_rec,
        html_output::nick_name(run_.database().source_file_name(*t_.file_rec)));
    // A dropped file has no frameset: its summary is the page its views
    // stay on.
    if (t_.is_dropped_file)
        gen_set_all_anchors_function(s,
                                     page_paths::page_of(page_names::page_path(run_, *t_.file_rec),
                                                         page_paths::summary_page_suffix));
    else
        gen_set_all_anchors_function(s, run_, *t_.file_rec);
    s.put(page_body);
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
    s.put(page_foot_space);
    put_auditra_version(s, run_.settings());
    put_all_source_timestamps(s, run_, *t_.file_rec, generated_files());
    s.put(page_end);
}

int source_pages::heading_for_summary_file(stream& s) {
    const db::db_handle& h = run_.database();
    const check_info info = gen_check_info(h, *t_.file_rec, *t_.current_file_info);
    s.put(heading_start);
    if (t_.is_dropped_file)
        s.put(heading_dropped_name, nick_);
    else
        s.put(heading_linked_name, nick_, ps::file_link(frameset_name()));
    const bool diffable = run_.settings().diffable_output;
    s.put(heading_checks, image(info.checks_analyzed, ','), image(info.checks_passed, ','),
          percent(info.checks_passed, info.checks_analyzed),
          h.date_and_time_of_inspection(run_.current_id(), diffable),
          db::image(run_.current_id(), diffable));
    if (with_database_) gen_key_for_old_new(s, run_, run_.comparison_id());
    s.put(heading_end);
    return info.file_errors_that_are_checks;
}

void source_pages::build_proc_hot_spots_table(stream& s, int file_errors_that_are_checks,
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
            const int a1 = p1.error_counts[lineage_enum::ADDED][sev];
            const int a2 = p2.error_counts[lineage_enum::ADDED][sev];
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
            s.put(hot_spots_title, keyword);
            heading_for_class_and_method_table(s, keyword, true);
        }
        display_proc_error_counts(s, p, k + 1);
    }
    if (started) {
        display_total_error_severity(s, totals, with_database_, is_valid_baseline_, false);
        display_check_and_non_check_error_counts(s, file_errors_that_are_checks,
                                                 total_errors_in_file - file_errors_that_are_checks,
                                                 false);
        s.put(hot_spots_end);
    }
}

void source_pages::heading_for_class_and_method_table(stream& s, std::string_view which,
                                                      bool is_hot_spot) {
    s.put(is_hot_spot ? counts_table_hot_spots : counts_table);
    if (with_database_) {
        s.put(counts_heading_two_rows, which);
        error_header_database_exists(s, is_valid_baseline_);
    } else {
        s.put(counts_heading, which);
        error_header_no_database(s);
    }
    s.put(row_end);
}

void source_pages::display_proc_error_counts(stream& s, const proc_rec& p, int proc_index) {
    s.put(hot_spot_row, proc_index, ps::text_with_breaks(method_name(p, false)));
    display_error_counts(s, p.error_counts, with_database_);
    s.put(row_end);
}

void source_pages::put_all_procs_table(stream& s, int total_errors_in_file) {
    const std::string keyword = languages::procedure_keyword_string();
    s.put(all_methods_title, keyword);
    if (total_errors_in_file != 0) s.put(all_methods_top_link, ps::file_link(summary_name()));
    s.put(all_methods_table, keyword);
    std::vector<std::string> names;
    names.reserve(procs_.size());
    for (const proc_rec* p : procs_) names.push_back(method_name(*p, false));
    std::vector<int> order(procs_.size());
    std::iota(order.begin(), order.end(), 0);
    // Byte order of the names; equal names keep their module order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return names[a] < names[b]; });
    for (int k : order) {
        const proc_rec& p = *procs_[k];
        const int proc_index = k + 1;
        if (should_print_method_summary_table(p))
            s.put(all_methods_linked_row, proc_index, ps::text_with_breaks(names[k]));
        else
            s.put(all_methods_plain_row, ps::text_with_breaks(names[k]));
        const int line = line_of(p.srcpos);
        gen_link_to_srcfile(s, "go to source", frameset_name(), line, method_anchor(proc_index),
                            src_id_prefix_enum::METHOD,
                            html_output::msg_file_anchor_for_line(src_id_prefix_enum::METHOD, line),
                            p.is_dropped);
        s.put(all_methods_row_end);
    }
    s.put(all_methods_end);
}

void source_pages::print_method_summaries(stream& s) {
    int k = 0;
    for (const proc_rec* p : procs_) print_method_summary_table(s, *p, ++k);
}

void source_pages::print_method_summary_table(stream& s, const proc_rec& this_method,
                                              int proc_index) {
    if (!should_print_method_summary_table(this_method)) return;
    const std::string keyword = languages::procedure_keyword_string();
    const std::string anchor = method_anchor(proc_index);
    const int line = line_of(this_method.srcpos);
    s.put(method_title, proc_index, keyword);
    gen_link_to_srcfile(s, method_name(this_method, true), frameset_name(), line, anchor,
                        src_id_prefix_enum::METHOD,
                        html_output::msg_file_anchor_for_line(src_id_prefix_enum::METHOD, line),
                        this_method.is_dropped);
    s.put(method_title_end, ps::file_link(summary_name()));
    if (!with_database_) {
        s.put(method_counts_table);
        error_header_no_database(s);
        s.put(method_row_end);
    } else {
        s.put(method_counts_table_with_database);
        error_header_database_exists(s, is_valid_baseline_);
        s.put(row_end);
    }
    message_tables::error_counts_array totals;
    const message_tables::summary_counts_array& summary = this_method.proc_error_summary;
    for (int c = 0; c < bm::subkind_count; ++c) {
        const subkind chk = subkind(c);
        if (!bm::is_warning_or_check(chk) ||
            message_tables::check_count_for_proc(chk, &this_method) <= 0)
            continue;
        s.put(kind_row);
        int now = 0;
        for (severity sev : levels_low_to_high)
            now +=
                summary[lineage_enum::UNCHANGED][chk][sev] + summary[lineage_enum::ADDED][chk][sev];
        if (now != 0) {
            const int kline = static_cast<int>(this_method.proc_error_line[c]);
            const db::message_record* first = first_message_of_line(kline);
            if (first == nullptr)
                utils::exceptions::raise_exception<utils::constraint_error>("no messages on line " +
                                                                            image(kline));
            const std::string msg_anchor =
                t_.source_exists ? image(run_.database().get_message_index(*t_.file_rec, *first))
                                 : std::string();
            gen_link_to_srcfile(s, bm::readable_subkind(chk), frameset_name(), kline, anchor,
                                src_id_prefix_enum::LINE, msg_anchor, false);
            s.put(kind_name_end);
        } else {
            s.put(kind_plain_name_end, bm::readable_subkind(chk));
        }
        for (severity sev : column_severities) {
            for (lineage_enum l :
                 {lineage_enum::UNCHANGED, lineage_enum::ADDED, lineage_enum::DROPPED})
                totals[l][sev] += summary[l][chk][sev];
            if (with_database_) {
                if (is_valid_baseline_) {
                    gen_base_count(s, message_tables::calculate_base_for_chk(chk, sev, summary));
                    gen_deltas_count(s, summary[lineage_enum::DROPPED][chk][sev],
                                     summary[lineage_enum::ADDED][chk][sev]);
                } else {
                    s.put(kind_no_base_cells);
                }
                gen_now_count(s, sev, message_tables::calculate_now_for_chk(chk, sev, summary),
                              false);
            } else {
                s.put(kind_now_cell, summary[lineage_enum::ADDED][chk][sev], readable(sev));
            }
        }
        s.put(method_row_end);
    }
    display_total_error_severity(s, totals, with_database_, is_valid_baseline_, false);
    const section& full_width = with_database_ ? full_width_row_with_database : full_width_row;
    if (this_method.procedure_does_not_return) {
        s.put(full_width);
        s.put(method_does_not_return, keyword);
    }
    if (this_method.check_fails_on_every_call) {
        s.put(full_width);
        s.put(method_fails_on_every_call, keyword);
    }
    s.put(method_table_end);
}

}  // namespace st::html_listings
