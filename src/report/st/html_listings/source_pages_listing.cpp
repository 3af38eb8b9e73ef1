// The listing page and the messages page of a source file, written in one
// pass over its lines with messages: with source text, every line copied
// and a line with messages linked to its tables on the messages page;
// without it, the message tables in the listing page.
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
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"
#include "st/html_listings/source_pages_detail.hpp"

namespace st::html_listings {

namespace {

using namespace source_pages_detail;

// The fixed text of the listing page (L) and the messages page (M) in page
// order; "%1" .. "%3" are the values their writer supplies.  Some lines end
// in a blank, as the pages have always been written.

// ---- heads

// L: %1 the file's nick name.
constexpr page_template<html_text> listing_title = R"html(
<TITLE>%1</TITLE>
)html";

constexpr section messages_title = R"html(<TITLE>Messages</TITLE>
)html";

// In the head of the page that holds the message tables.
constexpr section precond_click_script = R"html(<SCRIPT TYPE="text/javascript">
<!--
  function precond_click(line, msg_anchor, file_frameset)
  {
    top.push_complete_view(line, 'P', "#", msg_anchor, file_frameset);
  }
//-->
</SCRIPT>
)html";

constexpr section messages_body = R"html(</HEAD>
<BODY BGCOLOR="#FFFFFF" onLoad="msg_onload();">
)html";

// L: %1 the file's nick name.
constexpr page_template<html_text> listing_body = R"html(</HEAD>
<BODY BGCOLOR="#FFFFFF" onLoad="listing_onload();">
<CENTER><H3>File Source: %1</H3></CENTER>
)html";

// L: the notice of a file without lines with messages.
constexpr section skipped_notice =
    R"html(<CENTER><H3>File was skipped during inspection.</H3></CENTER>
)html";

constexpr section source_start = R"html(<PRE>
)html";

constexpr section no_source_notice = R"html(<CENTER><H4>No source file available.</H4></CENTER>
)html";

// M: %1 the line of the last countable error, %2 of the first.  (A long
// line is written as adjacent literals.)
constexpr page_template<number, number> last_and_first_links =
    R"html(<BR><A HREF="#lasterr" onClick="scroll_src_and_set_msg_anchor(%1,'lasterr','E')" >)html"
    R"html(<FONT SIZE="-1">Last Msg</FONT></A>
<A HREF="#err1" onClick="scroll_src_and_set_msg_anchor(%2,'err1','E')" >)html"
    R"html(<FONT SIZE="-1">First Msg</FONT></A>
<BR><BR><BR><BR><BR><BR>)html";

// M: before the first table and after the last.
constexpr section messages_space = R"html(<BR><BR> <BR><BR> <BR><BR> <BR><BR> <BR><BR>
<BR><BR> <BR><BR> <BR><BR> <BR><BR>
)html";

// L without source text: the table of the message rows.
constexpr section no_source_table_start = R"html(<TABLE WIDTH="90%" BORDER="1">
)html";

// ---- a source line: its anchor (%1 its number) and its number in a
// field (%2), marked "+" when the line is new; then its text

// The line of a method whose annotations are linked instead of shown: the
// anchor, then the mark (new or not), the link to the annotations and a
// blank in place of the number.
constexpr page_template<number> line_anchor = R"html(<A NAME="E%1"></A>)html";

constexpr section new_annotations_mark = R"html(<FONT COLOR="black"><B>+   </B></FONT>)html";

constexpr section annotations_mark = R"html(<FONT COLOR="black"><B>    </B></FONT>)html";

constexpr section after_annotations_link = " ";

constexpr page_template<number, html_text> new_line_start =
    R"html(<A NAME="E%1"></A><FONT COLOR="black"><B>+</B></FONT>%2)html";

constexpr page_template<number, html_text> line_start = R"html(<A NAME="E%1"></A>%2)html";

// The text of a line without a link and its end (%1 the text); or the
// blanks that start a linked line (%1), then its link and line_end.
constexpr page_template<html_text> line_text_and_end = "%1\n";

constexpr page_template<html_text> line_indent = "%1";

constexpr section line_end = "\n";

// ---- a link to the messages page: the start names the line's element
// (%1 the line, %2 the target); the click sets the frames' anchors (%1 the
// line, %2 the anchor, %3 the window id).  A source line's element id is
// "ID_E" and the line, a method's "ID_P" and its line.

constexpr page_template<number, attribute> source_link_start =
    R"html(<A ID="ID_E%1" HREF="%2" )html";

constexpr page_template<number, attribute> annotations_link_start =
    R"html(<A ID="ID_P%1" HREF="%2" )html";

constexpr section link_undecorated = R"html(style="text-decoration:none" )html";

constexpr page_template<number, script_in_attribute, attribute> source_link_click =
    R"html(onClick="set_src_and_msg_anchors(%1, '%2', 'E')" TARGET="messages_%3">)html";

constexpr page_template<number, script_in_attribute, attribute> annotations_link_click =
    R"html(onClick="set_src_and_msg_anchors(%1, '%2', 'P')" TARGET="messages_%3">)html";

// %1 the link's text.
constexpr page_template<html_text> link_text = "%1";

constexpr section link_end = "</A>";

// The colour of a link's text by the level of its line.
constexpr section font_blue = R"html(<FONT COLOR="blue">)html";
constexpr section font_green = R"html(<FONT COLOR="green">)html";
constexpr section font_orange = R"html(<FONT COLOR="#FF9900">)html";
constexpr section font_red = R"html(<FONT COLOR="red">)html";
constexpr section font_black = R"html(<FONT COLOR="black">)html";
constexpr section font_end = "</FONT>";

constexpr section bold_start = "<B>";
constexpr section bold_end = "</B>";
constexpr section italic_start = "<I>";
constexpr section italic_end = "</I>";

// ---- a method's annotations as a block comment above its line: %1 the
// line's leading blanks, %2 the comment's prefix for the line.

// %3 the method's line; the link to its annotation table follows.
constexpr page_template<html_text, html_text, number> comment_start =
    R"html(        %1<FONT COLOR="purple"> %2
<A NAME="P%3"></A>    )html";

// %3 the procedure keyword, %4 the method's name.
constexpr page_template<html_text, html_text, html_text, html_text> comment_method =
    R"html( %1 %2 <B>%3:</B> %4
)html";

constexpr page_template<html_text, html_text> comment_preconditions = R"html(        %1 %2
        %1 %2 <B>Preconditions:</B>
)html";

constexpr page_template<html_text, html_text> comment_presumptions = R"html(        %1 %2
        %1 %2 <B>Presumptions:</B>
)html";

constexpr page_template<html_text, html_text> comment_postconditions = R"html(        %1 %2
        %1 %2 <B>Postconditions:</B>
)html";

// The line of the link to the rest of a group: the link follows, then
// line_end.
constexpr page_template<html_text, html_text> comment_line = R"html(        %1 %2   )html";
// One annotation of the method (%3 its text).
constexpr page_template<html_text, html_text, html_text> comment_text_line =
    R"html(        %1 %2   %3
)html";

constexpr page_template<html_text, html_text> comment_end = R"html(        %1 %2</FONT>
)html";

// ---- without source text, a method's header row in the listing's table:
// %1 its line, then the link to its annotations; %1 its name.

constexpr page_template<number> method_row_start = R"html(<TR>
<TD><A NAME="P%1"></A>
)html";

constexpr page_template<html_text> method_row_end = R"html(</TD>
<TD colspan="4">%1</TD>
</TR>
)html";

// ---- M: the tables of one line

// %1 the line's message index.
constexpr page_template<number> annotations_anchor = R"html(<A NAME="%1-Ann"></A>)html";

// %1 the method's line.
constexpr page_template<number> annotations_line_anchor = R"html(<A NAME="Ann_L%1"></A><BR>
)html";

constexpr section after_annotation_table = R"html(<BR>
)html";

constexpr section after_annotation_tables = R"html(<BR><BR><BR><BR><BR><BR><BR><BR>
)html";

constexpr section messages_start = R"html(<P>
)html";

// %1 the line's message index, %2 the line.
constexpr page_template<number, number> messages_anchors = R"html(<A NAME="%1"></A>
<A NAME="Src%2"></A>)html";

// %1 the number of the countable error.
constexpr page_template<number> error_anchor = R"html(<A NAME="err%1"></A>
)html";

constexpr section last_error_anchor = R"html(<A NAME="lasterr" ></A>
)html";

constexpr section messages_end = R"html(</P><BR><BR><BR><BR><BR><BR><BR><BR><BR>
)html";

// The links to the previous and next countable error (%1 its number, %2
// its line), before the table and after it, or grey without one.
constexpr page_template<number, number> prev_link_before_table =
    R"html(<A HREF="#err%1" onClick="scroll_src_and_set_msg_anchor(%2,'err%1','E')" >)html"
    R"html(<FONT SIZE="-1">Prev Msg</FONT></A>
)html";

constexpr page_template<number, number> prev_link_after_table =
    R"html(<A HREF="#err%1" onClick="scroll_src_and_set_msg_anchor(%2,'err%1','E')">)html"
    R"html(<FONT SIZE="-1">Prev Msg</FONT></A>
)html";

constexpr section no_prev_link = R"html(<FONT SIZE="-1" COLOR="gray"> Prev Msg</FONT>
)html";

constexpr page_template<number, number> next_link =
    R"html(<A HREF="#err%1" onClick="scroll_src_and_set_msg_anchor(%2,'err%1','E')">)html"
    R"html(<FONT SIZE="-1">Next Msg</FONT></A>
)html";

constexpr section no_next_link = R"html(<FONT SIZE="-1" COLOR="gray"> Next Msg</FONT>
)html";

// ---- feet

constexpr section source_end = R"html(</PRE>
)html";

constexpr section no_source_table_end = R"html(</TABLE>
)html";

constexpr section listing_foot_space = R"html( <BR><BR> <BR><BR> <BR><BR><BR><BR> 
)html";

constexpr section page_end = R"html(</BODY></HTML>
)html";

// The font of a linked line's text, by the level of its messages.
const section& font_for_severity(severity sev) {
    switch (sev) {
        case severity::NOT_AN_ERROR:
            return font_blue;
        case severity::LOW:
            return font_green;
        case severity::MEDIUM:
            return font_orange;
        case severity::HIGH:
            return font_red;
        case severity::INFORMATIONAL:
        case severity::SUPPRESSED:
            break;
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
    if (t_.module_mapping != nullptr)
        return message_tables::find_proc_info(run_, *t_.module_mapping, m);
    const db::db_handle& h = run_.database();
    const db::spelling module = h.message_module(m);
    const db::spelling proc = h.message_procedure(m);
    for (const proc_rec* p : procs_)
        if (p->proc_name == proc && p->module_name == module) return p;
    return nullptr;
}

bool source_pages::has_countable_error(const message_tables::line_with_messages_rec& rec,
                                       bool backwards, int& error_line) const {
    const auto msgs = db::message_seqs::view(rec.messages);
    // A countable error is a warning or check, which the tables place on
    // the line of its position: the record's line is the error's line, and
    // the database need not be asked for the position again.
    auto test = [&](const db::message_record* m) {
        if (!html_messages::message_is_countable_error(*m, level_of(*m))) return false;
        error_line = static_cast<int>(rec.line);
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

void source_pages::gen_link_to_msgfile(stream& s, std::string_view text, std::string_view link_to,
                                       severity sev, int line, bool has_informational_msg,
                                       link_kind kind) {
    if (link_to.empty()) {
        s.put(link_text, text);
        return;
    }
    // The anchor follows the last "#": the page's name may hold one of its
    // own.
    const std::size_t hash = link_to.rfind('#');
    if (hash == std::string_view::npos)
        utils::exceptions::raise_exception<utils::constraint_error>("link without anchor");
    const std::string_view anchor = link_to.substr(hash + 1);
    const bool to_annotations = kind == link_kind::ANNOTATIONS;
    s.put(to_annotations ? annotations_link_start : source_link_start, line,
          ps::file_link(link_to.substr(0, hash), link_to.substr(hash + 1)));
    if (sev == severity::INFORMATIONAL) s.put(link_undecorated);
    s.put(to_annotations ? annotations_link_click : source_link_click, line, anchor, window_id_);
    if (sev != severity::NOT_AN_ERROR) s.put(font_for_severity(sev));
    const bool bold = sev > severity::INFORMATIONAL && sev != severity::SUPPRESSED;
    if (bold) s.put(bold_start);
    if (has_informational_msg) s.put(italic_start);
    s.put(link_text, text);
    if (bold) s.put(bold_end);
    if (has_informational_msg) s.put(italic_end);
    if (sev != severity::NOT_AN_ERROR) s.put(font_end);
    s.put(link_end);
}

void source_pages::print_annotations_as_comments(stream& s, const proc_rec& proc,
                                                 std::string_view line_prefix,
                                                 std::string_view link_to) {
    using languages::comment_location_type;
    using languages::comment_type;
    const std::string_view indent = line_prefix;
    const std::string start =
        languages::comment_prefix(comment_type::BLOCK_COMMENT, comment_location_type::START);
    const std::string middle =
        languages::comment_prefix(comment_type::BLOCK_COMMENT, comment_location_type::MIDDLE);
    const std::string ending =
        languages::comment_prefix(comment_type::BLOCK_COMMENT, comment_location_type::ENDING);
    const std::string ann_link = std::string(link_to) + "-Ann";
    const int proc_line = line_of(proc.srcpos);
    s.put(comment_start, indent, start, proc_line);
    gen_link_to_msgfile(s, "P/P", ann_link, severity::NOT_AN_ERROR, proc_line, false,
                        link_kind::ANNOTATIONS);
    s.put(comment_method, indent, middle, languages::procedure_keyword_string(),
          method_name(proc, true));
    subkind group = subkind::PROCEDURE_ANNOTATION;
    int count = 0;
    int limit = 0;
    if (proc.proc_annotations != db::message_seqs::seq()) {
        for (const db::message_record* m : db::message_seqs::view(proc.proc_annotations)) {
            const subkind kind = kind_of(*m);
            if (level_of(*m) == severity::SUPPRESSED) continue;
            if (kind != subkind::PRECONDITION_ANNOTATION &&
                kind != subkind::PRESUMPTION_ANNOTATION &&
                kind != subkind::POSTCONDITION_ANNOTATION)
                continue;
            if (kind != group) {
                s.put(kind == subkind::PRECONDITION_ANNOTATION  ? comment_preconditions
                      : kind == subkind::PRESUMPTION_ANNOTATION ? comment_presumptions
                                                                : comment_postconditions,
                      indent, middle);
                limit = kind == subkind::PRESUMPTION_ANNOTATION ? 5 : 10;
                count = 0;
                group = kind;
            }
            ++count;
            if (count <= limit) {
                s.put(comment_text_line, indent, middle, ps::readable_text(db::text(m->message)));
            } else if (count == limit + 1) {
                s.put(comment_line, indent, middle);
                gen_link_to_msgfile(s, "...", ann_link, severity::NOT_AN_ERROR, proc_line, false,
                                    link_kind::ANNOTATIONS);
                s.put(line_end);
            }
        }
    }
    s.put(comment_end, indent, ending);
}

void source_pages::copy_line(stream& s, std::string_view link_to, severity sev,
                             bool emit_annotation_link, bool is_new, bool has_informational_msg,
                             int line_past_end) {
    // Past the end of the text a row stands for the line whose messages it
    // links, so that its anchor and number are those the messages page,
    // the summary and the status page name.
    const bool past_end = reader_.exhausted();
    const int line = past_end && line_past_end > 0 ? line_past_end : next_source_line_;
    next_source_line_ = line + 1;
    bool ended = false;
    const std::string_view text = past_end ? std::string_view() : reader_.next(ended);
    const std::size_t non_blank = text.find_first_not_of(" \t");
    const std::size_t first_non_blank = non_blank == std::string_view::npos ? 0 : non_blank;
    const std::string_view prefix = text.substr(0, first_non_blank);
    if (show_annotations_ && emit_annotation_link && current_method_ != nullptr &&
        line_of(current_method_->srcpos) == line)
        print_annotations_as_comments(s, *current_method_, prefix, link_to);
    if (!show_annotations_ && emit_annotation_link && !link_to.empty()) {
        s.put(line_anchor, line);
        s.put(is_new ? new_annotations_mark : annotations_mark);
        gen_link_to_msgfile(s, "P/P", std::string(link_to) + "-Ann", severity::NOT_AN_ERROR, line,
                            false, link_kind::ANNOTATIONS);
        s.put(after_annotations_link);
    } else if (is_new) {
        s.put(new_line_start, line, line_image(7, line));
    } else {
        s.put(line_start, line, line_image(8, line));
    }
    if (sev != severity::NOT_AN_ERROR && !link_to.empty()) {
        s.put(line_indent, prefix);
        const std::string_view rest =
            non_blank == std::string_view::npos ? std::string_view() : text.substr(non_blank);
        gen_link_to_msgfile(s, rest.empty() ? std::string_view("Other Messages") : rest, link_to,
                            sev, line, has_informational_msg, link_kind::SOURCE_LINE);
        s.put(line_end);
    } else {
        s.put(line_text_and_end, text);
    }
}

void source_pages::print_header_for_method(stream& s, int n, const proc_rec& proc,
                                           std::string_view link_to) {
    s.put(method_row_start, n);
    gen_link_to_msgfile(s, "P/P", std::string(link_to) + "-Ann", severity::NOT_AN_ERROR, n, false,
                        link_kind::ANNOTATIONS);
    s.put(method_row_end, method_name(proc, true));
}

void source_pages::handle_messages_for_line(stream& ls, stream& ms,
                                            const message_tables::line_with_messages_rec& rec,
                                            line_state& st) {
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
                    ms.put(annotations_anchor, st.unique_id);
                    if (known_line(proc->srcpos))
                        ms.put(annotations_line_anchor, line_of(proc->srcpos));
                }
                ++st.annote_block_count;
                print_annotation_block(ms, m, *proc);
                if (known_line(proc->srcpos)) current_method_ = proc;
                if (!t_.source_exists)
                    print_header_for_method(ls, n, *proc,
                                            messages_name() + "#" + image(st.unique_id));
                ms.put(after_annotation_table);
            }
        } else if (html_messages::message_is_countable_error(m, level)) {
            if (st.error_msg_count == 0) curr_error_line_ = n;
            ++st.error_msg_count;
            if (!st.mark_as_new &&
                message_tables::display_msg_as_new(t_.message_age_mapping, m, with_database_))
                st.mark_as_new = true;
        } else if (level == severity::INFORMATIONAL) {
            st.mark_as_informational = true;
            ++st.informational_msg_count;
        }
        st.sev = std::max(st.sev, level);
    }
}

void source_pages::navigation(stream& ms, bool before_table) const {
    if (error_number_ > 1)
        ms.put(before_table ? prev_link_before_table : prev_link_after_table, error_number_ - 1,
               prev_error_line_);
    else
        ms.put(no_prev_link);
    if (is_more_errors_)
        ms.put(next_link, error_number_ + 1, next_error_line_);
    else
        ms.put(no_next_link);
}

void source_pages::write_listing_and_messages(stream& ls, stream& ms,
                                              std::string_view source_text) {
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
    window_id_ = run_.settings().window_id;
    const std::string_view no_link;
    const std::string_view nick = nick_;

    ls.put(ps::page_opening);
    ls.put(listing_title, nick);
    gen_listing_onload_function(ls, run_, *t_.file_rec);
    gen_set_src_and_msg_anchors_function(ls, run_, *t_.file_rec);
    ms.put(ps::page_opening);
    ms.put(messages_title);
    gen_msg_onload_function(ms, run_, *t_.file_rec);
    gen_scroll_src_and_set_msg_anchor_function(ms, run_, *t_.file_rec);
    (source_exists ? ms : ls).put(precond_click_script);
    ms.put(messages_body);
    ls.put(listing_body, nick);
    const auto lines = message_tables::line_with_messages_seqs::view(t_.line_seq);
    if (lines.empty()) ls.put(skipped_notice);
    ls.put(source_exists ? source_start : no_source_notice);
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
            ms.put(last_and_first_links, last_line, first_line);
        }
    }
    ms.put(messages_space);
    if (!source_exists) ls.put(no_source_table_start);

    for (std::size_t idx = 0; idx < lines.size(); ++idx) {
        const message_tables::line_with_messages_rec& rec = *lines[idx];
        const int n = static_cast<int>(rec.line);
        if (source_exists)
            while (next_source_line_ < n && !reader_.exhausted())
                copy_line(ls, no_link, severity::NOT_AN_ERROR, false, false, false);
        line_state st;
        handle_messages_for_line(ls, ms, rec, st);
        const std::string link_to = messages_name() + "#" + image(st.unique_id);
        if (source_exists) {
            if (st.error_msg_count + st.informational_msg_count + st.annote_block_count > 0)
                copy_line(ls, link_to, st.sev, st.annote_block_count > 0, st.mark_as_new,
                          st.mark_as_informational, n);
            else if (!reader_.exhausted())
                copy_line(ls, no_link, severity::NOT_AN_ERROR, false, false, false);
        }
        if (st.annote_block_count > 0) ms.put(after_annotation_tables);
        if (st.error_msg_count + st.informational_msg_count == 0) continue;
        if (source_exists) ms.put(messages_start);
        ms.put(messages_anchors, st.unique_id, n);
        if (source_exists && st.error_msg_count > 0) {
            ++error_number_;
            ms.put(error_anchor, error_number_);
            is_more_errors_ = check_error_msgs_to_print(idx + 1, next_error_line_);
            if (!is_more_errors_) ms.put(last_error_anchor);
            navigation(ms, true);
        }
        if (source_exists) {
            print_message_block(ms, rec, true);
        } else {
            print_message_block(ls, rec, false);
            print_message_block(ms, rec, false);
        }
        if (st.error_msg_count > 0) {
            navigation(ms, false);
            prev_error_line_ = curr_error_line_;
        }
        ms.put(messages_end);
    }

    if (source_exists) {
        while (!reader_.exhausted())
            copy_line(ls, no_link, severity::NOT_AN_ERROR, false, false, false);
        ls.put(source_end);
    } else {
        ls.put(no_source_table_end);
    }
    ls.put(listing_foot_space);
    put_auditra_version(ls, run_.settings());
    put_all_source_timestamps(ls, run_, *t_.file_rec, generated_files());
    ls.put(page_end);
    ms.put(messages_space);
    ms.put(page_end);
}

}  // namespace st::html_listings
