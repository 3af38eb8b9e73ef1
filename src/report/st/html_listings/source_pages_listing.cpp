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

}  // namespace st::html_listings
