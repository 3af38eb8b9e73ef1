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

// The fixed text of the listing page (L) and the messages page (M) in page
// order.  Each section is a format template: "%1" .. "%5" stand for the
// values its writer supplies, "%%" for one '%', "%n" for a line end after
// a trailing blank.

// ---- heads

// L: %1 the file's nick name.
constexpr std::string_view listing_title = R"(
<TITLE>%1</TITLE>
)";

constexpr std::string_view messages_title = R"(<TITLE>Messages</TITLE>
)";

// In the head of the page that holds the message tables.
constexpr std::string_view precond_click_script = R"(<SCRIPT TYPE="text/javascript">
<!--
  function precond_click(line, msg_anchor, file_frameset)
  {
    top.push_complete_view(line, 'P', "#", msg_anchor, file_frameset);
  }
//-->
</SCRIPT>
)";

constexpr std::string_view messages_body = R"(</HEAD>
<BODY BGCOLOR="#FFFFFF" onLoad="msg_onload();">
)";

// L: %1 the file's nick name.
constexpr std::string_view listing_body = R"(</HEAD>
<BODY BGCOLOR="#FFFFFF" onLoad="listing_onload();">
<CENTER><H3>File Source: %1</H3></CENTER>
)";

// L: %1 the notice of a skipped file.
constexpr std::string_view skipped_notice = R"(<CENTER><H3>%1</H3></CENTER>
)";

constexpr std::string_view source_start = R"(<PRE>
)";

constexpr std::string_view no_source_notice = R"(<CENTER><H4>No source file available.</H4></CENTER>
)";

// M: %1 the line of the last countable error, %2 of the first.
constexpr std::string_view last_and_first_links = R"html(<BR><A HREF="#lasterr" onClick="scroll_src_and_set_msg_anchor(%1,'lasterr','E')" ><FONT SIZE="-1">Last Msg</FONT></A>
<A HREF="#err1" onClick="scroll_src_and_set_msg_anchor(%2,'err1','E')" ><FONT SIZE="-1">First Msg</FONT></A>
<BR><BR><BR><BR><BR><BR>)html";

// M: before the first table and after the last.
constexpr std::string_view messages_space = R"(<BR><BR> <BR><BR> <BR><BR> <BR><BR> <BR><BR>
<BR><BR> <BR><BR> <BR><BR> <BR><BR>
)";

// L without source text: the table of the message rows.
constexpr std::string_view no_source_table_start = R"(<TABLE WIDTH="90%%" BORDER="1">
)";

// ---- a source line (%1 its number)

constexpr std::string_view line_anchor = R"(<A NAME="E%1"></A>)";

// The mark of a method's line that links to its annotations instead of
// showing them, new or not.
constexpr std::string_view new_annotations_mark = R"(<FONT COLOR="black"><B>+   </B></FONT>)";

constexpr std::string_view annotations_mark = R"(<FONT COLOR="black"><B>    </B></FONT>)";

constexpr std::string_view new_line_mark = R"(<FONT COLOR="black"><B>+</B></FONT>)";

constexpr std::string_view line_end = "\n";

// ---- a link to the messages page: %1 the element id's prefix, %2 the
// line, %3 the target, then the script string of the anchor (%2), the
// window id (%3) and the prefix again (%4).

constexpr std::string_view link_start = R"(<A ID="ID_%1%2" HREF="%3" )";

constexpr std::string_view link_undecorated = R"(style="text-decoration:none" )";

constexpr std::string_view link_click =
    R"html(onClick="set_src_and_msg_anchors(%1, '%2', '%4')" TARGET="messages_%3">)html";

constexpr std::string_view link_end = "</A>";

// The colour of a link's text by the level of its line.
constexpr std::string_view font_blue = R"(<FONT COLOR="blue">)";
constexpr std::string_view font_green = R"(<FONT COLOR="green">)";
constexpr std::string_view font_orange = R"(<FONT COLOR="#FF9900">)";
constexpr std::string_view font_red = R"(<FONT COLOR="red">)";
constexpr std::string_view font_black = R"(<FONT COLOR="black">)";
constexpr std::string_view font_end = "</FONT>";

constexpr std::string_view bold_start = "<B>";
constexpr std::string_view bold_end = "</B>";
constexpr std::string_view italic_start = "<I>";
constexpr std::string_view italic_end = "</I>";

// ---- a method's annotations as a block comment above its line: %1 the
// line's leading blanks, %2 the comment's prefix for the line.

// %3 the method's line; the link to its annotation table follows.
constexpr std::string_view comment_start = R"(        %1<FONT COLOR="purple"> %2
<A NAME="P%3"></A>    )";

// %3 the procedure keyword, %4 the method's name.
constexpr std::string_view comment_method = R"( %1 %2 <B>%3:</B> %4
)";

constexpr std::string_view comment_preconditions = R"(        %1 %2
        %1 %2 <B>Preconditions:</B>
)";

constexpr std::string_view comment_presumptions = R"(        %1 %2
        %1 %2 <B>Presumptions:</B>
)";

constexpr std::string_view comment_postconditions = R"(        %1 %2
        %1 %2 <B>Postconditions:</B>
)";

// %3 the annotation's text.
constexpr std::string_view comment_annotation = R"(        %1 %2   %3
)";

// The link to the rest of the group follows.
constexpr std::string_view comment_more = R"(        %1 %2   )";

constexpr std::string_view comment_end = R"(        %1 %2</FONT>
)";

// ---- without source text, a method's header row in the listing's table:
// %1 its line, then the link to its annotations; %1 its name.

constexpr std::string_view method_row_start = R"(<TR>
<TD><A NAME="P%1"></A>
)";

constexpr std::string_view method_row_end = R"(</TD>
<TD colspan="4">%1</TD>
</TR>
)";

// ---- M: the tables of one line

// %1 the line's message index, %2 the method's line.
constexpr std::string_view annotations_anchor = R"(<A NAME="%1-Ann"></A>)";

constexpr std::string_view annotations_line_anchor = R"(<A NAME="Ann_L%1"></A><BR>
)";

constexpr std::string_view after_annotation_table = R"(<BR>
)";

constexpr std::string_view after_annotation_tables = R"(<BR><BR><BR><BR><BR><BR><BR><BR>
)";

constexpr std::string_view messages_start = R"(<P>
)";

// %1 the line's message index, %2 the line.
constexpr std::string_view messages_anchors = R"(<A NAME="%1"></A>
<A NAME="Src%2"></A>)";

// %1 the number of the countable error.
constexpr std::string_view error_anchor = R"(<A NAME="err%1"></A>
)";

constexpr std::string_view last_error_anchor = R"(<A NAME="lasterr" ></A>
)";

constexpr std::string_view messages_end = R"(</P><BR><BR><BR><BR><BR><BR><BR><BR><BR>
)";

// The links to the previous and next countable error (%1 its number, %2
// its line), before the table and after it, or grey without one.
constexpr std::string_view prev_link_before_table = R"html(<A HREF="#err%1" onClick="scroll_src_and_set_msg_anchor(%2,'err%1','E')" ><FONT SIZE="-1">Prev Msg</FONT></A>
)html";

constexpr std::string_view prev_link_after_table = R"html(<A HREF="#err%1" onClick="scroll_src_and_set_msg_anchor(%2,'err%1','E')"><FONT SIZE="-1">Prev Msg</FONT></A>
)html";

constexpr std::string_view no_prev_link = R"(<FONT SIZE="-1" COLOR="gray"> Prev Msg</FONT>
)";

constexpr std::string_view next_link = R"html(<A HREF="#err%1" onClick="scroll_src_and_set_msg_anchor(%2,'err%1','E')"><FONT SIZE="-1">Next Msg</FONT></A>
)html";

constexpr std::string_view no_next_link = R"(<FONT SIZE="-1" COLOR="gray"> Next Msg</FONT>
)";

// ---- feet

constexpr std::string_view source_end = R"(</PRE>
)";

constexpr std::string_view no_source_table_end = R"(</TABLE>
)";

constexpr std::string_view listing_foot_space = " <BR><BR> <BR><BR> <BR><BR><BR><BR> %n";

constexpr std::string_view page_end = R"(</BODY></HTML>
)";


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

std::string_view font_for_severity(severity sev) {
    switch (sev) {
        case severity::NOT_AN_ERROR: return font_blue;
        case severity::LOW: return font_green;
        case severity::MEDIUM: return font_orange;
        case severity::HIGH: return font_red;
        case severity::INFORMATIONAL:
        case severity::SUPPRESSED: break;
    }
    return font_black;
}

bool known_line(utils::messages::source_position p) {
    const int l = line_of(p);
    return l != 0 && l != unknown_line;
}

}  // namespace

// ------------------------------------------------------------ listing and messages pages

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
    const db::db_handle& h = run_.database();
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
        error_line = line_of(run_.database().get_source_position_for_error_message(*t_.file_rec, *m));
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
    format(L, link_start, prefix, image(line), html::escape_html_meta_chars(link_to));
    if (sev == severity::INFORMATIONAL) format(L, link_undecorated);
    format(L, link_click, image(line), html::escape_script_string_in_attribute(anchor), window_id_, prefix);
    if (sev != severity::NOT_AN_ERROR) format(L, font_for_severity(sev));
    const bool bold = sev > severity::INFORMATIONAL && sev != severity::SUPPRESSED;
    if (bold) format(L, bold_start);
    if (has_informational_msg) format(L, italic_start);
    put_escaped(L, text);
    if (bold) format(L, bold_end);
    if (has_informational_msg) format(L, italic_end);
    if (sev != severity::NOT_AN_ERROR) format(L, font_end);
    format(L, link_end);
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
    format(L, comment_start, line_prefix, start, image(proc_line));
    gen_link_to_msgfile(L, "P/P", ann_link, severity::NOT_AN_ERROR, proc_line, false, 'P');
    format(L, comment_method, line_prefix, middle, languages::procedure_keyword_string(),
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
                format(L,
                       kind == subkind::PRECONDITION_ANNOTATION   ? comment_preconditions
                       : kind == subkind::PRESUMPTION_ANNOTATION ? comment_presumptions
                                                                 : comment_postconditions,
                       line_prefix, middle);
                limit = kind == subkind::PRESUMPTION_ANNOTATION ? 5 : 10;
                count = 0;
                group = kind;
            }
            ++count;
            if (count <= limit) {
                format(L, comment_annotation, line_prefix, middle,
                       html_output::improve_number_readability(html::escape_html_meta_chars(db::text(m->message))));
            } else if (count == limit + 1) {
                format(L, comment_more, line_prefix, middle);
                gen_link_to_msgfile(L, "...", ann_link, severity::NOT_AN_ERROR, proc_line, false, 'P');
                format(L, line_end);
            }
        }
    }
    format(L, comment_end, line_prefix, ending);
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
    format(L, line_anchor, image(line));
    if (!show_annotations_ && emit_annotation_link && !link_to.empty()) {
        format(L, is_new ? new_annotations_mark : annotations_mark);
        gen_link_to_msgfile(L, "P/P", std::string(link_to) + "-Ann", severity::NOT_AN_ERROR, line, false, 'P');
        L.put_chars(" ");
    } else if (is_new) {
        format(L, new_line_mark);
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
    format(L, line_end);
}

void source_pages::print_header_for_method(out_stream& L, int n, const proc_rec& proc, std::string_view link_to) {
    format(L, method_row_start, image(n));
    gen_link_to_msgfile(L, "P/P", std::string(link_to) + "-Ann", severity::NOT_AN_ERROR, n, false, 'P');
    format(L, method_row_end, html::escape_html_meta_chars(method_name(proc, true)));
}

void source_pages::handle_messages_for_line(out_stream& L, out_stream& M,
                                            const message_tables::line_with_messages_rec& rec, line_state& st) {
    const int n = static_cast<int>(rec.line);
    bool first = true;
    for (const db::message_record* mp : db::message_seqs::view(rec.messages)) {
        const db::message_record& m = *mp;
        const severity level = level_of(m);
        if (first) {
            st.unique_id = run_.database().get_message_index(*t_.file_rec, m);
            first = false;
        }
        if (!message_is_printable(m, level)) continue;
        const subkind kind = kind_of(m);
        if (bm::is_annotation(kind)) {
            const proc_rec* proc = kind == subkind::PROCEDURE_ANNOTATION ? find_proc(m) : nullptr;
            if (proc != nullptr) {
                if (st.annote_block_count == 0) {
                    format(M, annotations_anchor, image(st.unique_id));
                    if (known_line(proc->srcpos)) format(M, annotations_line_anchor, image(line_of(proc->srcpos)));
                }
                ++st.annote_block_count;
                print_annotation_block(M, m, *proc);
                if (known_line(proc->srcpos)) current_method_ = proc;
                if (!t_.source_exists) print_header_for_method(L, n, *proc, messages_name() + "#" + image(st.unique_id));
                format(M, after_annotation_table);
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
        format(M, before_table ? prev_link_before_table : prev_link_after_table, image(error_number_ - 1),
               image(prev_error_line_));
    else
        format(M, no_prev_link);
    if (is_more_errors_)
        format(M, next_link, image(error_number_ + 1), image(next_error_line_));
    else
        format(M, no_next_link);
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

    L.put_chars(html_output::page_start({}));
    format(L, listing_title, html::escape_html_meta_chars(nick_));
    gen_listing_onload_function(L, *t_.file_rec);
    gen_set_src_and_msg_anchors_function(L, *t_.file_rec);
    M.put_chars(html_output::page_start({}));
    format(M, messages_title);
    gen_msg_onload_function(M, *t_.file_rec);
    gen_scroll_src_and_set_msg_anchor_function(M, *t_.file_rec);
    format(source_exists ? M : L, precond_click_script);
    format(M, messages_body);
    format(L, listing_body, html::escape_html_meta_chars(nick_));
    const auto lines = message_tables::line_with_messages_seqs::view(t_.line_seq);
    if (lines.empty()) format(L, skipped_notice, message_tables::file_was_skipped_msg);
    format(L, source_exists ? source_start : no_source_notice);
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
            format(M, last_and_first_links, image(last_line), image(first_line));
        }
    }
    format(M, messages_space);
    if (!source_exists) format(L, no_source_table_start);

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
        if (st.annote_block_count > 0) format(M, after_annotation_tables);
        if (st.error_msg_count + st.informational_msg_count == 0) continue;
        if (source_exists) format(M, messages_start);
        format(M, messages_anchors, image(st.unique_id), image(n));
        if (source_exists && st.error_msg_count > 0) {
            ++error_number_;
            format(M, error_anchor, image(error_number_));
            is_more_errors_ = check_error_msgs_to_print(idx + 1, next_error_line_);
            if (!is_more_errors_) format(M, last_error_anchor);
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
        format(M, messages_end);
    }

    if (source_exists) {
        while (!reader_.exhausted()) copy_line(L, no_link, severity::NOT_AN_ERROR, false, false, false);
        format(L, source_end);
    } else {
        format(L, no_source_table_end);
    }
    format(L, listing_foot_space);
    put_auditra_version(L);
    const db::db_handle& h = run_.database();
    put_all_source_timestamps(
        L, *t_.file_rec,
        sort_root_source_files(h.get_generated_files(run_.current_id(), h.source_file_name(*t_.file_rec))));
    format(L, page_end);
    format(M, messages_space);
    format(M, page_end);
}

}  // namespace st::html_listings
