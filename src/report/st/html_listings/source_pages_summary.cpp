#include "st/html_listings/source_pages.hpp"

#include <algorithm>
#include <numeric>

#include "db/command_arguments.hpp"
#include "db/comparison.hpp"
#include "db/db_handle.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/html_listings.hpp"
#include "st/html_listings/simple_pages.hpp"
#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "st/message_status/html.hpp"
#include "st/output_paths.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/files/operations.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/messages/format.hpp"
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"
#include "st/html_listings/source_pages_detail.hpp"

namespace st::html_listings {

namespace {

using namespace source_pages_detail;

}  // namespace

// ------------------------------------------------------------ free helpers

bool should_print_method_summary_table(const proc_rec& p) {
    return message_tables::proc_has_any_messages(&p) || p.procedure_does_not_return || p.check_fails_on_every_call;
}

// ------------------------------------------------------------ summary page

void source_pages::write_summary_page(out_stream& s) {
    format(s, html_output::page_start("%n<TITLE>File Summary</TITLE>%n"));
    gen_link_to_style_sheet(s, back_to_html_);
    gen_summary_onload_function(s, *t_.file_rec, nick_);
    gen_set_all_anchors_function(s, *t_.file_rec);
    format(s, "</HEAD>%n<BODY BGCOLOR=\"#FFFFFF\"  onLoad=\"summary_onload();\">%n");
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
    format(s, " <BR><BR> <BR><BR> <BR><BR><BR><BR> %n");
    put_auditra_version(s);
    const db::db_handle& h = db::the_handle();
    put_all_source_timestamps(s, *t_.file_rec,
                              sort_root_source_files(h.get_generated_files(t_.inspection_id, h.source_file_name(*t_.file_rec))));
    format(s, "</BODY></HTML>%n");
}

int source_pages::heading_for_summary_file(out_stream& s) {
    const check_info info = gen_check_info(*t_.file_rec, *t_.current_file_info);
    format(s, "<TABLE WIDTH=\"90%%\" BORDER=\"0\">%n  <TR>%n    <TD><H3>File Summary: ");
    if (t_.is_dropped_file)
        format(s, "<FONT color=\"%2\">%1</FONT>", html::escape_html_meta_chars(nick_), "gray");
    else
        format(s, "<A HREF=\"%1\" onClick=\"set_all_anchors('','','','E')\">%2</A>",
               html::escape_html_meta_chars(frameset_name()), html::escape_html_meta_chars(nick_));
    format(s,
           "</H3></TD>%n    <TD align=\"right\">%n      <TABLE BORDER=\"5\">%n        <TR>%n"
           "          <TH align=\"left\">Checks Analyzed</TH><TD align=\"right\">%1</TD>%n        </TR>%n"
           "        <TR>%n          <TH align=\"left\">Checks Passed</TH><TD align=\"right\">%2</TD>%n"
           "        </TR>%n        <TR>%n          <TH align=\"left\">Percentage Passed</TH>%n"
           "          <TD align=\"right\">%3</TD>%n        </TR>%n      </TABLE>%n    </TD>%n  </TR>%n</TABLE>%n",
           image(info.checks_analyzed, ','), image(info.checks_passed, ','),
           percent(info.checks_passed, info.checks_analyzed));
    const bool diffable = inspection_configuration::inspection().diffable_output;
    format(s,
           "<BR>%n<TABLE WIDTH=\"90%%\" BORDER=\"0\">%n<TR><TD>%n<FONT SIZE=\"-1\"><B>current inspection = </B> "
           "%1 (id #%2)</FONT>%n</TD>%n",
           db::the_handle().date_and_time_of_inspection(t_.inspection_id, diffable),
           db::image(t_.inspection_id, diffable));
    if (with_database_) gen_key_for_old_new(s, t_.old_inspection_id);
    format(s, "  </TR>%n</TABLE>%n");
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
            format(s,
                   "<TABLE WIDTH=\"90%%\" BORDER=\"0\">%n<TR>%n<TD align=\"center\"><H3> Hot Spots -- %1 with "
                   "higher-probability messages listed first</H3></TD>%n<TD align=\"right\"><A HREF=\"#All_Methods\" "
                   "onClick=\"top.push_new_sum_anchor('All_Methods')\"><FONT SIZE=\"-1\">All_%1</FONT></A></TD>%n"
                   "</TR>%n</TABLE>%n",
                   keyword + "s");
            heading_for_class_and_method_table(s, keyword, true);
        }
        display_proc_error_counts(s, p, k + 1);
    }
    if (started) {
        display_total_error_severity(s, totals, is_valid_baseline_, false);
        display_check_and_non_check_error_counts(s, file_errors_that_are_checks,
                                                 total_errors_in_file - file_errors_that_are_checks, false);
        format(s, "</TABLE>%n<BR><BR><BR>");
    }
}

void source_pages::heading_for_class_and_method_table(out_stream& s, std::string_view which, bool is_hot_spot) {
    if (is_hot_spot)
        format(s, "<TABLE width=\"90%%\" BORDER=\"%1\">%n", "6");
    else
        format(s, "<TABLE width=\"90%%\" BORDER=\"1\">%n");
    format(s, "<TR>%n");
    if (with_database_) {
        format(s, "<TH rowspan=\"2\">%1</TH>%n", which);
        error_header_database_exists(s, is_valid_baseline_);
    } else {
        format(s, "<TH>%1</TH>%n", which);
        error_header_no_database(s);
    }
    format(s, "</TR>%n");
}

void source_pages::display_proc_error_counts(out_stream& s, const proc_rec& p, int proc_index) {
    format(s, "<TR>%n");
    format(s, "<TD><A HREF=\"#%1\" onClick=\"top.push_new_sum_anchor('%1')\" >%2</A></TD>%n",
           method_anchor(proc_index), cell_name(method_name(p, false)));
    display_error_counts(s, p.error_counts, is_valid_baseline_);
    format(s, "</TR>%n");
}

void source_pages::put_all_procs_table(out_stream& s, int total_errors_in_file) {
    const std::string keyword = languages::procedure_keyword_string();
    format(s, "<A NAME=\"All_Methods\"></A>%n");
    format(s, "<TABLE WIDTH=\"90%%\" BORDER=\"0\">%n  <TR>%n    <TD><H3>All %1s</H3></TD>%n", keyword);
    if (total_errors_in_file != 0)
        format(s,
               "    <TD ALIGN=\"RIGHT\"> <A HREF=\"%1\" onClick=\"top.push_new_sum_anchor('#')\">%n"
               "<FONT SIZE=\"-1\">top</FONT></A>%n    </TD>%n",
               html::escape_html_meta_chars(summary_name()));
    format(s, "  </TR>%n</TABLE>%n");
    format(s, "<TABLE width=\"90%%\" BORDER=\"%1\">%n", "6");
    format(s, "<TR>%n  <TH>%1</TH>%n  <TH>View %1</TH>%n</TR>%n", keyword);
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
        format(s, "<TR>%n");
        if (should_print_method_summary_table(p))
            format(s, "<TD><A HREF=\"#%1\" onClick=\"top.push_new_sum_anchor('%1')\" >%2</A></TD>%n", anchor,
                   cell_name(names[k]));
        else
            format(s, "<TD>%1</TD>%n", cell_name(names[k]));
        format(s, "<TD align=\"center\">");
        const int line = line_of(p.srcpos);
        gen_link_to_srcfile(s, "go to source", frameset_name(), line, anchor, 'P',
                            html_output::msg_file_anchor_for_line('P', line), p.is_dropped);
        format(s, "</TD>");
        format(s, "</TR>%n");
    }
    format(s, "</TABLE>%n <BR><BR> %n");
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
    format(s, "<A NAME=\"%1\"></A>%n", anchor);
    format(s, "<TABLE WIDTH=\"90%%\" BORDER=\"0\">%n<TR>%n<TD><H3>%1", keyword + ": ");
    gen_link_to_srcfile(s, method_name(this_method, true), frameset_name(), line, anchor, 'P',
                        html_output::msg_file_anchor_for_line('P', line), this_method.is_dropped);
    format(s,
           "</H3></TD>%n<TD ALIGN=\"RIGHT\">%n<A HREF=\"%1\" onClick=\"top.push_new_sum_anchor('#')\">%n"
           "<FONT SIZE=\"-1\">top</FONT></A>%n</TD>%n</TR>%n</TABLE>%n",
           html::escape_html_meta_chars(summary_name()));
    int span_all_columns;
    if (!with_database_) {
        format(s, "<table width=\"90%%\" border=\"1\">%n");
        format(s, "<tr>%n");
        format(s, "<th>Category</th>%n");
        error_header_no_database(s);
        format(s, "</tr>%n");
        span_all_columns = 4;
    } else {
        format(s, "<TABLE width=\"90%%\" BORDER=\"1\">%n");
        format(s, "<TR>%n");
        format(s, "<TH rowspan=\"2\">Category</TH>%n");
        error_header_database_exists(s, is_valid_baseline_);
        format(s, "</TR>%n");
        span_all_columns = 10;
    }
    message_tables::error_counts_array totals;
    const message_tables::summary_counts_array& summary = this_method.proc_error_summary;
    for (int c = 0; c < bm::subkind_count; ++c) {
        const subkind chk = subkind(c);
        if (!bm::is_warning_or_check(chk) || message_tables::check_count_for_proc(chk, &this_method) <= 0) continue;
        format(s, "<tr>%n");
        format(s, "<TD align=\"center\"> ");
        int now = 0;
        for (severity sev : levels_low_to_high)
            now += summary[lineage_enum::UNCHANGED][chk][sev] + summary[lineage_enum::ADDED][chk][sev];
        if (now != 0) {
            const int kline = static_cast<int>(this_method.proc_error_line[c]);
            const db::message_record* first = first_message_of_line(kline);
            if (first == nullptr)
                utils::exceptions::raise_exception<utils::constraint_error>("no messages on line " + image(kline));
            const std::string msg_anchor =
                t_.source_exists ? image(db::the_handle().get_message_index(*t_.file_rec, *first)) : std::string();
            gen_link_to_srcfile(s, bm::readable_subkind(chk), frameset_name(), kline, anchor, 'E', msg_anchor, false);
        } else {
            format(s, "%1", html::escape_html_meta_chars(bm::readable_subkind(chk)));
        }
        format(s, "</TD>%n");
        for (severity sev : column_severities) {
            for (lineage_enum l : {lineage_enum::UNCHANGED, lineage_enum::ADDED, lineage_enum::DROPPED})
                totals[l][sev] += summary[l][chk][sev];
            if (with_database_) {
                if (is_valid_baseline_) {
                    gen_base_count(s, message_tables::calculate_base_for_chk(chk, sev, summary));
                    gen_deltas_count(s, summary[lineage_enum::DROPPED][chk][sev], summary[lineage_enum::ADDED][chk][sev]);
                } else {
                    format(s, "<TD>&nbsp</TD>%n<TD>&nbsp</TD>%n");
                }
                gen_now_count(s, sev, message_tables::calculate_now_for_chk(chk, sev, summary), false);
            } else {
                format(s, "<TD class=\"now_%2\"> %1</TD>%n", image(summary[lineage_enum::ADDED][chk][sev]),
                       readable(sev));
            }
        }
        format(s, "</tr>%n");
    }
    display_total_error_severity(s, totals, is_valid_baseline_, false);
    if (this_method.procedure_does_not_return) {
        format(s, "<tr>%n");
        format(s, "<TD colspan=%1 align=\"center\"><b>%2</b></TD>%n", image(span_all_columns),
               keyword + " does not return.");
        format(s, "</tr>%n");
    }
    if (this_method.check_fails_on_every_call) {
        format(s, "<tr>%n");
        format(s, "<TD colspan=%1 align=\"center\"><b>%2%3</b></TD>%n", image(span_all_columns), keyword,
               " fails for all possible inputs.");
        format(s, "</tr>%n");
    }
    format(s, "</table>%n");
    format(s, "<BR><BR> <BR><BR>%n");
}

}  // namespace st::html_listings
