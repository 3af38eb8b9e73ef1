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

namespace st::html_listings {

namespace {

using utils::image;
using utils::messages::format;
namespace html = utils::strings::html;
namespace bm = be::be_messages;
using message_tables::lineage_enum;
using message_tables::proc_rec;
using subkind = bm::be_message_subkind;

constexpr severity levels_low_to_high[] = {severity::LOW, severity::MEDIUM, severity::HIGH};
constexpr int unknown_line = message_tables::max_line;

severity level_of(const db::message_record& m) {
    return db_message_leveling_and_suppression::calculate_message_probability_level(m);
}

subkind kind_of(const db::message_record& m) { return m.message_key.message_kind; }

std::string readable(severity sev) { return bm::readable_severity(sev); }

std::string method_anchor(int proc_index) { return "Method_Sum_Table_" + image(proc_index); }

int line_of(utils::messages::source_position p) { return static_cast<int>(p.line()); }

// Text as shown in a cell: escaped, with break hints after the
// punctuation of qualified names.
std::string cell_name(std::string_view name) {
    return html::allow_breaks_in_word(html::escape_html_meta_chars(name));
}

}  // namespace

// ------------------------------------------------------------ free helpers

bool should_print_method_summary_table(const proc_rec& p) {
    return message_tables::proc_has_any_messages(&p) || p.procedure_does_not_return || p.check_fails_on_every_call;
}

// ------------------------------------------------------------ writer

source_pages::source_pages(source_file_tables tables)
    : t_(std::move(tables)),
      with_database_(is_display_with_database()),
      is_valid_baseline_(db::is_valid_inspection_id(t_.old_inspection_id)) {
    if (t_.file_rec == nullptr || t_.current_file_info == nullptr)
        utils::exceptions::raise_exception<utils::constraint_error>("source pages without a file");
    nick_ = html_output::nick_name(db::the_handle().source_file_name(*t_.file_rec));
    back_to_html_ = file_prefix_back_to_html_dir(*t_.file_rec);
    for (message_tables::module_rec* mod : message_tables::module_seqs::view(t_.modules_in_file))
        for (proc_rec* p : message_tables::proc_seqs::view(mod->list_of_procs)) procs_.push_back(p);
}

std::string source_pages::frameset_name() const { return html_output::html_frameset_file_name(nick_); }
std::string source_pages::status_name() const { return html_output::html_status_file_name(nick_); }

std::string source_pages::method_name(const proc_rec& p, bool include_profile) const {
    return bm::procedure_name(p.proc_name, "", {.include_module = false, .include_profile = include_profile,
                                                .for_html_display = false});
}

const db::message_record* source_pages::first_message_of_line(int line) const {
    const auto lines = message_tables::line_with_messages_seqs::view(t_.line_seq);
    const auto it = std::lower_bound(lines.begin(), lines.end(), line,
                                     [](const message_tables::line_with_messages_rec* r, int l) {
                                         return static_cast<int>(r->line) < l;
                                     });
    if (it == lines.end() || static_cast<int>((*it)->line) != line) return nullptr;
    const auto msgs = db::message_seqs::view((*it)->messages);
    return msgs.empty() ? nullptr : msgs.front();
}

// ------------------------------------------------------------ message tables

void source_pages::print_message_block(out_stream& s, const message_tables::line_with_messages_rec& line_info,
                                       bool source_exists) {
    const auto msgs = db::message_seqs::view(line_info.messages);
    std::vector<severity> levels;
    levels.reserve(msgs.size());
    for (const db::message_record* m : msgs) levels.push_back(level_of(*m));
    if (source_exists) format(s, "<table width=\"90%%\" border=\"1\">%n");
    for (severity level : {severity::HIGH, severity::MEDIUM, severity::LOW, severity::INFORMATIONAL}) {
        for (std::size_t i = 0; i < msgs.size(); ++i) {
            const db::message_record& m = *msgs[i];
            if (levels[i] == level && !bm::is_annotation(kind_of(m)) && message_is_printable(m, level))
                print_entry_source_error_msg_tbl(s, m, "", !source_exists, static_cast<int>(line_info.line));
        }
    }
    if (source_exists) format(s, "</table>%n");
}

void source_pages::print_annotation_block(out_stream& messages_page, const db::message_record& msg,
                                          const proc_rec& this_method) {
    auto handle_annotation = [&](const db::message_record& m) {
        if (message_leveling_and_suppression::is_message_level_suppressed(
                message_leveling_and_suppression::suppression_context_kind::HTML_DISPLAY, level_of(m)))
            return;
        std::string anchor;
        if (kind_of(m) == subkind::PRECONDITION_ANNOTATION) {
            anchor = format("<A NAME=\"%1-P%2\"></A>", image(line_of(this_method.srcpos)),
                            image(db::the_handle().precondition_index(*t_.file_rec, m)));
        }
        print_entry_source_error_msg_tbl(messages_page, m, anchor, false, unknown_line);
    };
    format(messages_page, "<table width=\"90%%\" border=\"1\">%n");
    handle_annotation(msg);
    if (this_method.proc_annotations != db::message_seqs::seq())
        for (const db::message_record* m : db::message_seqs::view(this_method.proc_annotations)) handle_annotation(*m);
    format(messages_page, "</table>%n");
}

void source_pages::print_entry_source_error_msg_tbl(out_stream& s, const db::message_record& m,
                                                    std::string_view anchor_string, bool display_line_number,
                                                    int line) {
    const severity level = level_of(m);
    const subkind kind = kind_of(m);
    const bool warning_or_check = bm::is_warning_or_check(kind);
    format(s, "<TR>%n");
    std::string_view age_marker = "U";
    if (message_tables::display_msg_as_new(t_.message_age_mapping, m)) {
        format(s, "<TD><B><FONT family=\"courier\">%1</B></FONT></TD>", "+");
        age_marker = "+";
    } else if (warning_or_check) {
        format(s, "<TD>&nbsp</TD>%n");
    }
    if (display_line_number) {
        format(s, "<TD ID=\"ID_E%1\"><A NAME=\"E%1\"></A>", image(line));
        if (line == unknown_line)
            format(s, "line ?" "?</TD>");
        else
            format(s, "line %1</TD>", image(line));
    }
    if (kind == subkind::PRECONDITION_CHECK) {
        const db::db_handle& h = db::the_handle();
        format(s, "<TD>");
        const int callee_line = line_of(h.precond_check_callee_precondition_srcpos(*t_.file_rec, m));
        const int index = h.precond_check_callee_precondition_index(*t_.file_rec, m);
        const std::string annotation_loc = format("%1-P%2", image(callee_line), image(index));
        const std::string frameset = html_frameset_file_name_for_precond_from_root(*t_.file_rec, m);
        gen_precond_click(s, frameset, bm::readable_subkind(subkind::PRECONDITION_CHECK), back_to_html_ + frameset,
                          callee_line, annotation_loc, html_output::unique_window_id());
        format(s, "</TD>");
    } else {
        format(s, "<td>%2%1</td>", html::escape_html_meta_chars(bm::readable_subkind(kind)), anchor_string);
    }
    if (warning_or_check) {
        if (level == severity::LOW || level == severity::MEDIUM || level == severity::HIGH) {
            if (inspection_configuration::inspection().gen_message_status) {
                format(s, "%n<TD>%n  <TABLE BORDER=\"0\">%n    <TR>%n");
                const std::string popup = message_status::html::popup_for_message_status(
                    dir_from_html_root(*t_.file_rec), status_name(), false, "#id_" + image(m.message_id), "top",
                    age_marker, readable(level));
                format(s, "      <TD>%n        <img src=\"%1\"%n        title=\"%2\"%n        onClick=\"%3\">%n      </TD>%n",
                       html::escape_html_meta_chars(back_to_html_ + "editicon.gif"),
                       "click for all messages in this file", html::escape_html_meta_chars(popup));
                format(s, "      <TD ID=\"msg_id_%2\">%1 Prob.</td>%n", readable(level), image(m.message_id));
                format(s, "    </TR>%n  </TABLE>%n</TD>%n");
            } else {
                format(s, "<td>%1 Prob.</td>", readable(level));
            }
        } else {
            format(s, "<td>%1</td>", "Info");
        }
    }
    std::string text(db::text(m.message));
    if (warning_or_check) text = improve_error_assertion(kind, text);
    text = html::break_up_readable_text(text, 50, 15, 250);
    text = html::escape_html_meta_chars(text);
    text = html_output::improve_number_readability(text);
    text = html::allow_breaks_in_word(text);
    format(s, "<td>%1</td>", text);
    format(s, "</tr>%n");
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

// ------------------------------------------------------------ listing and messages pages

namespace {

// The text with '"', '&', '<' and '>' written as character references,
// without a copy of the text.
void put_escaped(out_stream& s, std::string_view text) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* ref = nullptr;
        switch (text[i]) {
            case '"': ref = "&quot;"; break;
            case '&': ref = "&amp;"; break;
            case '<': ref = "&lt;"; break;
            case '>': ref = "&gt;"; break;
            default: continue;
        }
        s.put_chars(text.substr(from, i - from));
        s.put_chars(ref);
        from = i + 1;
    }
    s.put_chars(text.substr(from));
}

std::string colour_for_severity(severity sev) {
    switch (sev) {
        case severity::NOT_AN_ERROR: return "blue";
        case severity::LOW: return "green";
        case severity::MEDIUM: return "#FF9900";
        case severity::HIGH: return "red";
        case severity::INFORMATIONAL:
        case severity::SUPPRESSED: break;
    }
    return "black";
}

bool known_line(utils::messages::source_position p) {
    const int l = line_of(p);
    return l != 0 && l != unknown_line;
}

constexpr std::string_view eight_blanks = "        ";

}  // namespace

// Counts of one line with messages.
struct source_pages::line_state {
    int error_msg_count = 0;
    int informational_msg_count = 0;
    int annote_block_count = 0;
    severity sev = severity::NOT_AN_ERROR;
    int unique_id = 0;
    bool mark_as_new = false;
    bool mark_as_informational = false;
};

const message_tables::proc_rec* source_pages::find_proc(const db::message_record& m) const {
    if (t_.module_mapping != nullptr) return message_tables::find_proc_info(*t_.module_mapping, m);
    const db::db_handle& h = db::the_handle();
    const db::spelling module = h.message_module(m);
    const db::spelling proc = h.message_procedure(m);
    for (const proc_rec* p : procs_)
        if (p->proc_name == proc && p->module_name == module) return p;
    return nullptr;
}

bool source_pages::has_countable_error(const message_tables::line_with_messages_rec& rec, bool backwards,
                                       int& error_line) const {
    const auto msgs = db::message_seqs::view(rec.messages);
    auto test = [&](const db::message_record* m) {
        if (!html_messages::message_is_countable_error(*m, level_of(*m))) return false;
        error_line = line_of(db::the_handle().get_source_position_for_error_message(*t_.file_rec, *m));
        return true;
    };
    if (backwards) return std::any_of(msgs.rbegin(), msgs.rend(), test);
    return std::any_of(msgs.begin(), msgs.end(), test);
}

bool source_pages::check_error_msgs_to_print(std::size_t start_from, int& error_line) const {
    const auto lines = message_tables::line_with_messages_seqs::view(t_.line_seq);
    for (std::size_t i = start_from; i < lines.size(); ++i)
        if (has_countable_error(*lines[i], false, error_line)) return true;
    return false;
}

void source_pages::gen_link_to_msgfile(out_stream& L, std::string_view text, std::string_view link_to, severity sev,
                                       int line, bool has_informational_msg, char element_id_prefix) {
    if (link_to.empty()) {
        put_escaped(L, text);
        return;
    }
    const std::size_t hash = link_to.find('#');
    if (hash == std::string_view::npos)
        utils::exceptions::raise_exception<utils::constraint_error>("link without anchor");
    const std::string_view anchor = link_to.substr(hash + 1);
    const std::string prefix(1, element_id_prefix);
    format(L, "<A ID=\"ID_%1%2\" HREF=\"%3\" ", prefix, image(line), html::escape_html_meta_chars(link_to));
    if (sev == severity::INFORMATIONAL) format(L, "style=\"text-decoration:none\" ");
    format(L, "onClick=\"set_src_and_msg_anchors(%1, '%2', '%4')\" TARGET=\"%3\">", image(line),
           html::escape_script_string_in_attribute(anchor), "messages_" + window_id_, prefix);
    if (sev != severity::NOT_AN_ERROR) format(L, "<FONT COLOR=\"%1\">", colour_for_severity(sev));
    const bool bold = sev > severity::INFORMATIONAL && sev != severity::SUPPRESSED;
    if (bold) format(L, "<B>");
    if (has_informational_msg) format(L, "<I>");
    put_escaped(L, text);
    if (bold) format(L, "</B>");
    if (has_informational_msg) format(L, "</I>");
    if (sev != severity::NOT_AN_ERROR) format(L, "</FONT>");
    format(L, "</A>");
}

void source_pages::print_annotations_as_comments(out_stream& L, const proc_rec& proc, std::string_view line_prefix,
                                                 std::string_view link_to) {
    using languages::comment_location_type;
    using languages::comment_type;
    const std::string start = languages::comment_prefix(comment_type::BLOCK_COMMENT, comment_location_type::START);
    const std::string middle = languages::comment_prefix(comment_type::BLOCK_COMMENT, comment_location_type::MIDDLE);
    const std::string ending = languages::comment_prefix(comment_type::BLOCK_COMMENT, comment_location_type::ENDING);
    const std::string ann_link = std::string(link_to) + "-Ann";
    const int proc_line = line_of(proc.srcpos);
    format(L, "%1%2<FONT COLOR=\"purple\"> %3%n", eight_blanks, line_prefix, start);
    format(L, "<A NAME=\"P%1\"></A>", image(proc_line));
    L.put_chars("    ");
    gen_link_to_msgfile(L, "P/P", ann_link, severity::NOT_AN_ERROR, proc_line, false, 'P');
    L.put_chars(" ");
    format(L, "%1 %2 <B>%3</B> %4%n", line_prefix, middle, languages::procedure_keyword_string() + ":",
           html::escape_html_meta_chars(method_name(proc, true)));
    subkind group = subkind::PROCEDURE_ANNOTATION;
    int count = 0;
    int limit = 0;
    if (proc.proc_annotations != db::message_seqs::seq()) {
        for (const db::message_record* m : db::message_seqs::view(proc.proc_annotations)) {
            const subkind kind = kind_of(*m);
            if (level_of(*m) == severity::SUPPRESSED) continue;
            if (kind != subkind::PRECONDITION_ANNOTATION && kind != subkind::PRESUMPTION_ANNOTATION &&
                kind != subkind::POSTCONDITION_ANNOTATION)
                continue;
            if (kind != group) {
                format(L, "%1%2 %3%n", eight_blanks, line_prefix, middle);
                const char* heading = kind == subkind::PRECONDITION_ANNOTATION  ? "%1%2 %3 <B>Preconditions:</B>%n"
                                      : kind == subkind::PRESUMPTION_ANNOTATION ? "%1%2 %3 <B>Presumptions:</B>%n"
                                                                                : "%1%2 %3 <B>Postconditions:</B>%n";
                format(L, heading, eight_blanks, line_prefix, middle);
                limit = kind == subkind::PRESUMPTION_ANNOTATION ? 5 : 10;
                count = 0;
                group = kind;
            }
            ++count;
            if (count <= limit) {
                format(L, "%1%2 %3   %4%n", eight_blanks, line_prefix, middle,
                       html_output::improve_number_readability(html::escape_html_meta_chars(db::text(m->message))));
            } else if (count == limit + 1) {
                format(L, "%1%2 %3   ", eight_blanks, line_prefix, middle);
                gen_link_to_msgfile(L, "...", ann_link, severity::NOT_AN_ERROR, proc_line, false, 'P');
                format(L, "%n");
            }
        }
    }
    format(L, "%1%2 %3</FONT>%n", eight_blanks, line_prefix, ending);
}

void source_pages::copy_line(out_stream& L, std::string_view link_to, severity sev, bool emit_annotation_link,
                             bool is_new, bool has_informational_msg) {
    const int line = next_source_line_++;
    bool ended = false;
    const std::string_view text = reader_.exhausted() ? std::string_view() : reader_.next(ended);
    const std::size_t non_blank = text.find_first_not_of(" \t");
    const std::size_t first_non_blank = non_blank == std::string_view::npos ? 0 : non_blank;
    const std::string_view prefix = text.substr(0, first_non_blank);
    if (show_annotations_ && emit_annotation_link && current_method_ != nullptr &&
        line_of(current_method_->srcpos) == line)
        print_annotations_as_comments(L, *current_method_, prefix, link_to);
    format(L, "<A NAME=\"E%1\"></A>", image(line));
    if (!show_annotations_ && emit_annotation_link && !link_to.empty()) {
        format(L, "<FONT COLOR=\"black\"><B>%1   </B></FONT>", is_new ? "+" : " ");
        gen_link_to_msgfile(L, "P/P", std::string(link_to) + "-Ann", severity::NOT_AN_ERROR, line, false, 'P');
        L.put_chars(" ");
    } else if (is_new) {
        format(L, "<FONT COLOR=\"black\"><B>%1</B></FONT>", "+");
        L.put_chars(line_image(7, line));
    } else {
        L.put_chars(line_image(8, line));
    }
    if (sev != severity::NOT_AN_ERROR && !link_to.empty()) {
        L.put_chars(prefix);
        const std::string_view rest = non_blank == std::string_view::npos ? std::string_view() : text.substr(non_blank);
        gen_link_to_msgfile(L, rest.empty() ? std::string_view("Other Messages") : rest, link_to, sev, line,
                            has_informational_msg, 'E');
    } else {
        put_escaped(L, text);
    }
    format(L, "%n");
}

void source_pages::print_header_for_method(out_stream& L, int n, const proc_rec& proc, std::string_view link_to) {
    format(L, "<TR>%n<TD>");
    format(L, "<A NAME=\"P%1\"></A>%n", image(n));
    gen_link_to_msgfile(L, "P/P", std::string(link_to) + "-Ann", severity::NOT_AN_ERROR, n, false, 'P');
    format(L, "</TD>%n");
    format(L, "<TD colspan=\"%1\">%2</TD>%n", "4", html::escape_html_meta_chars(method_name(proc, true)));
    format(L, "</TR>%n");
}

void source_pages::handle_messages_for_line(out_stream& L, out_stream& M,
                                            const message_tables::line_with_messages_rec& rec, line_state& st) {
    const int n = static_cast<int>(rec.line);
    bool first = true;
    for (const db::message_record* mp : db::message_seqs::view(rec.messages)) {
        const db::message_record& m = *mp;
        const severity level = level_of(m);
        if (first) {
            st.unique_id = db::the_handle().get_message_index(*t_.file_rec, m);
            first = false;
        }
        if (!message_is_printable(m, level)) continue;
        const subkind kind = kind_of(m);
        if (bm::is_annotation(kind)) {
            const proc_rec* proc = kind == subkind::PROCEDURE_ANNOTATION ? find_proc(m) : nullptr;
            if (proc != nullptr) {
                if (st.annote_block_count == 0) {
                    format(M, "<A NAME=\"%1-Ann\"></A>", image(st.unique_id));
                    if (known_line(proc->srcpos)) format(M, "<A NAME=\"Ann_L%1\"></A><BR>%n", image(line_of(proc->srcpos)));
                }
                ++st.annote_block_count;
                print_annotation_block(M, m, *proc);
                if (known_line(proc->srcpos)) current_method_ = proc;
                if (!t_.source_exists) print_header_for_method(L, n, *proc, messages_name() + "#" + image(st.unique_id));
                format(M, "<BR>%n");
            }
        } else if (html_messages::message_is_countable_error(m, level)) {
            if (st.error_msg_count == 0) curr_error_line_ = n;
            ++st.error_msg_count;
            if (!st.mark_as_new && message_tables::display_msg_as_new(t_.message_age_mapping, m)) st.mark_as_new = true;
        } else if (level == severity::INFORMATIONAL) {
            st.mark_as_informational = true;
            ++st.informational_msg_count;
        }
        st.sev = std::max(st.sev, level);
    }
}

void source_pages::navigation(out_stream& M, bool before_table) const {
    if (error_number_ > 1)
        format(M,
               before_table ? "<A HREF=\"#err%1\" onClick=\"scroll_src_and_set_msg_anchor(%2,'err%1','E')\" >"
                              "<FONT SIZE=\"-1\">Prev Msg</FONT></A>%n"
                            : "<A HREF=\"#err%1\" onClick=\"scroll_src_and_set_msg_anchor(%2,'err%1','E')\">"
                              "<FONT SIZE=\"-1\">Prev Msg</FONT></A>%n",
               image(error_number_ - 1), image(prev_error_line_));
    else
        format(M, "<FONT SIZE=\"-1\" COLOR=\"gray\"> %1</FONT>%n", "Prev Msg");
    if (is_more_errors_)
        format(M,
               "<A HREF=\"#err%1\" onClick=\"scroll_src_and_set_msg_anchor(%2,'err%1','E')\">"
               "<FONT SIZE=\"-1\">Next Msg</FONT></A>%n",
               image(error_number_ + 1), image(next_error_line_));
    else
        format(M, "<FONT SIZE=\"-1\" COLOR=\"gray\"> %1</FONT>%n", "Next Msg");
}

void source_pages::write_listing_and_messages(out_stream& L, out_stream& M, std::string_view source_text) {
    const bool source_exists = t_.source_exists;
    reader_ = lister_utils::line_reader(source_exists ? source_text : std::string_view());
    next_source_line_ = 1;
    error_number_ = 0;
    prev_error_line_ = unknown_line;
    next_error_line_ = 0;
    // Without source text no look-ahead is made: "Next Msg" stays grey.
    is_more_errors_ = false;
    current_method_ = nullptr;
    show_annotations_ = db::command_arguments::debug_flag_is_on("show_annotations", true);
    window_id_ = html_output::unique_window_id();
    const std::string_view no_link;

    format(L, html_output::page_start("%n<TITLE>%1</TITLE>%n"), html::escape_html_meta_chars(nick_));
    gen_listing_onload_function(L, *t_.file_rec);
    gen_set_src_and_msg_anchors_function(L, *t_.file_rec);
    format(M, html_output::page_start("<TITLE>Messages</TITLE>%n"));
    gen_msg_onload_function(M, *t_.file_rec);
    gen_scroll_src_and_set_msg_anchor_function(M, *t_.file_rec);
    format(source_exists ? M : L,
           "<SCRIPT TYPE=\"text/javascript\">%n<!--%n  function precond_click(line, msg_anchor, file_frameset)%n  {%n"
           "    top.push_complete_view(line, 'P', \"#\", msg_anchor, file_frameset);%n  }%n//-->%n</SCRIPT>%n");
    format(M, "</HEAD>%n<BODY BGCOLOR=\"#FFFFFF\" onLoad=\"msg_onload();\">%n");
    format(L, "</HEAD>%n<BODY BGCOLOR=\"#FFFFFF\" onLoad=\"listing_onload();\">%n");
    format(L, "<CENTER><H3>File Source: %1</H3></CENTER>%n", html::escape_html_meta_chars(nick_));
    const auto lines = message_tables::line_with_messages_seqs::view(t_.line_seq);
    if (lines.empty()) format(L, "<CENTER><H3>%1</H3></CENTER>%n", message_tables::file_was_skipped_msg);
    if (source_exists)
        format(L, "<PRE>%n");
    else
        format(L, "<CENTER><H4>No source file available.</H4></CENTER>%n");
    if (source_exists) {
        int first_line = 0, last_line = 0;
        bool found = false;
        for (const auto* rec : lines)
            if (has_countable_error(*rec, false, first_line)) {
                found = true;
                break;
            }
        if (found) {
            for (auto it = lines.rbegin(); it != lines.rend(); ++it)
                if (has_countable_error(**it, true, last_line)) break;
            format(M,
                   "<BR><A HREF=\"#lasterr\" onClick=\"scroll_src_and_set_msg_anchor(%1,'lasterr','E')\" >"
                   "<FONT SIZE=\"-1\">Last Msg</FONT></A>%n<A HREF=\"#err1\" "
                   "onClick=\"scroll_src_and_set_msg_anchor(%2,'err1','E')\" ><FONT SIZE=\"-1\">First Msg</FONT></A>%n"
                   "<BR><BR><BR><BR><BR><BR>",
                   image(last_line), image(first_line));
        }
    }
    format(M, "<BR><BR> <BR><BR> <BR><BR> <BR><BR> <BR><BR>%n<BR><BR> <BR><BR> <BR><BR> <BR><BR>%n");
    if (!source_exists) format(L, "<TABLE WIDTH=\"90%%\" BORDER=\"1\">%n");

    for (std::size_t idx = 0; idx < lines.size(); ++idx) {
        const message_tables::line_with_messages_rec& rec = *lines[idx];
        const int n = static_cast<int>(rec.line);
        if (source_exists)
            while (next_source_line_ < n && !reader_.exhausted())
                copy_line(L, no_link, severity::NOT_AN_ERROR, false, false, false);
        line_state st;
        handle_messages_for_line(L, M, rec, st);
        const std::string link_to = messages_name() + "#" + image(st.unique_id);
        if (source_exists) {
            if (st.error_msg_count + st.informational_msg_count + st.annote_block_count > 0)
                copy_line(L, link_to, st.sev, st.annote_block_count > 0, st.mark_as_new, st.mark_as_informational);
            else if (!reader_.exhausted())
                copy_line(L, no_link, severity::NOT_AN_ERROR, false, false, false);
        }
        if (st.annote_block_count > 0) format(M, "<BR><BR><BR><BR><BR><BR><BR><BR>%n");
        if (st.error_msg_count + st.informational_msg_count == 0) continue;
        if (source_exists) format(M, "<P>%n");
        format(M, "<A NAME=\"%1\"></A>%n", image(st.unique_id));
        format(M, "<A NAME=\"Src%1\"></A>", image(n));
        if (source_exists && st.error_msg_count > 0) {
            ++error_number_;
            format(M, "<A NAME=\"err%1\"></A>%n", image(error_number_));
            is_more_errors_ = check_error_msgs_to_print(idx + 1, next_error_line_);
            if (!is_more_errors_) format(M, "<A NAME=\"lasterr\" ></A>%n");
            navigation(M, true);
        }
        if (source_exists) {
            print_message_block(M, rec, true);
        } else {
            print_message_block(L, rec, false);
            print_message_block(M, rec, false);
        }
        if (st.error_msg_count > 0) {
            navigation(M, false);
            prev_error_line_ = curr_error_line_;
        }
        format(M, "</P><BR><BR><BR><BR><BR><BR><BR><BR><BR>%n");
    }

    if (source_exists) {
        while (!reader_.exhausted()) copy_line(L, no_link, severity::NOT_AN_ERROR, false, false, false);
        format(L, "</PRE>%n");
    } else {
        format(L, "</TABLE>%n");
    }
    format(L, " <BR><BR> <BR><BR> <BR><BR><BR><BR> %n");
    put_auditra_version(L);
    const db::db_handle& h = db::the_handle();
    put_all_source_timestamps(
        L, *t_.file_rec, sort_root_source_files(h.get_generated_files(t_.inspection_id, h.source_file_name(*t_.file_rec))));
    format(L, "</BODY></HTML>%n");
    format(M, "<BR><BR> <BR><BR> <BR><BR> <BR><BR> <BR><BR>%n<BR><BR> <BR><BR> <BR><BR> <BR><BR>%n</BODY></HTML>%n");
}

// ------------------------------------------------------------ page set

void gen_html_listing_for_source(std::string_view source_text, std::string_view html_file_dir,
                                 const source_file_tables& tables) {
    namespace files = utils::output::streams::files;
    utils::files::make_directory_if_nonexistent(output_paths::current().html_directory());
    utils::files::make_directory_if_nonexistent(html_file_dir);
    source_pages pages(tables);
    const std::string dir = std::string(html_file_dir) + "/";
    if (!tables.is_dropped_file) {
        gen_frameset_page(html_file_dir, pages.nick(), html_output::unique_window_id());
        files::stream listing(dir + pages.nick() + ".html");
        files::stream messages(dir + pages.messages_name());
        pages.write_listing_and_messages(listing, messages, source_text);
        files::close(listing);
        files::close(messages);
    }
    files::stream summary(dir + pages.summary_name());
    pages.write_summary_page(summary);
    files::close(summary);
}

void gen_html_listing(std::string_view html_file_dir, source_file_tables tables) {
    const std::string name(db::text(db::source_file_long_name(tables.inspection_id, *tables.file_rec)));
    html_output::gen_unique_window_id();
    auto without_source = [&] {
        message_tables::set_file_availability(tables.current_file_info, message_tables::availability_enum::NOT_AVAILABLE);
        tables.source_exists = false;
        gen_html_listing_for_source(html_output::get_empty_orig_source_file(), html_file_dir, tables);
    };
    if (!utils::files::check_in_zip_archive(name).is_zip && !utils::files::file_exists(name)) {
        without_source();
        return;
    }
    try {
        std::string text = lister_utils::read_source_file(name);
        // The reader ends the text with one NUL that is not part of it.
        if (!text.empty()) text.pop_back();
        message_tables::set_file_availability(tables.current_file_info, message_tables::availability_enum::AVAILABLE);
        tables.source_exists = true;
        gen_html_listing_for_source(text, html_file_dir, tables);
    } catch (const utils::file_not_found&) {
        without_source();
    }
}

}  // namespace st::html_listings
