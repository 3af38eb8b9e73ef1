// The message tables of a source file's pages: the rows of a line's
// messages, and the table of a method's annotations.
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
#include "st/page_names.hpp"

namespace st::html_listings {

namespace {

using namespace source_pages_detail;

// The fixed text of the message tables, in the order of a table and its
// rows; "%1" .. "%4" are the values its writer supplies.

constexpr section table_start = R"html(<table width="90%" border="1">
)html";

constexpr section table_end = R"html(</table>
)html";

// ---- one message row, its cells left to right

constexpr section row_start = R"html(<TR>
)html";

constexpr section new_message_cell = R"html(<TD><B><FONT family="courier">+</B></FONT></TD>)html";

constexpr section not_new_cell = R"html(<TD>&nbsp</TD>
)html";

// Without source text: %1 the message's line.
constexpr page_template<number> line_cell =
    R"html(<TD ID="ID_E%1"><A NAME="E%1"></A>line %1</TD>)html";

// %1 the line number that stands for an unknown line.
constexpr page_template<number> unknown_line_cell =
    R"html(<TD ID="ID_E%1"><A NAME="E%1"></A>line ??</TD>)html";

// A precondition check's kind, linked to the callee's precondition.
constexpr section precondition_kind_cell_start = "<TD>";

constexpr section precondition_kind_cell_end = "</TD>";

// The kind of a precondition check whose callee the run shows no page of.
constexpr page_template<html_text> unlinked_kind = "%1";

// %1 the kind.
constexpr page_template<html_text> kind_cell = R"html(<td>%1</td>)html";

// A precondition in its method's annotation table, with the anchor the
// checks of its callers link to: %1 the method's line, %2 the
// precondition's index, %3 the kind.
constexpr page_template<number, number, html_text> precondition_kind_cell =
    R"html(<td><A NAME="%1-P%2"></A>%3</td>)html";

// With message status pages: the edit icon (%1 the way back to the html
// folder, %2 the pop-up call) and the level (%3 the message's id, %4 the
// level).
constexpr page_template<attribute, attribute, number, html_text> level_cell_with_status = R"html(
<TD>
  <TABLE BORDER="0">
    <TR>
      <TD>
        <img src="%1editicon.gif"
        title="click for all messages in this file"
        onClick="%2">
      </TD>
      <TD ID="msg_id_%3">%4 Prob.</td>
    </TR>
  </TABLE>
</TD>
)html";

// %1 the level.
constexpr page_template<html_text> level_cell = R"html(<td>%1 Prob.</td>)html";

constexpr section info_level_cell = R"html(<td>Info</td>)html";

// %1 the message's text.
constexpr page_template<html_text> text_cell_and_row_end = R"html(<td>%1</td></tr>
)html";

}  // namespace

// ------------------------------------------------------------ message tables

void source_pages::print_message_block(stream& s,
                                       const message_tables::line_with_messages_rec& line_info,
                                       bool source_exists) {
    const auto msgs = db::message_seqs::view(line_info.messages);
    std::vector<severity> levels;
    levels.reserve(msgs.size());
    for (const db::message_record* m : msgs) levels.push_back(level_of(*m));
    if (source_exists) s.put(table_start);
    for (severity level :
         {severity::HIGH, severity::MEDIUM, severity::LOW, severity::INFORMATIONAL}) {
        for (std::size_t i = 0; i < msgs.size(); ++i) {
            const db::message_record& m = *msgs[i];
            if (levels[i] == level && !bm::is_annotation(kind_of(m)) &&
                message_is_printable(m, level))
                print_entry_source_error_msg_tbl(s, m, !source_exists,
                                                 static_cast<int>(line_info.line));
        }
    }
    if (source_exists) s.put(table_end);
}

void source_pages::print_annotation_block(stream& s, const db::message_record& msg,
                                          const proc_rec& this_method) {
    auto handle_annotation = [&](const db::message_record& m) {
        if (message_leveling_and_suppression::is_message_level_suppressed(
                message_leveling_and_suppression::suppression_context_kind::HTML_DISPLAY,
                level_of(m)))
            return;
        std::optional<precondition_anchor> anchor;
        if (kind_of(m) == subkind::PRECONDITION_ANNOTATION) {
            anchor = precondition_anchor{line_of(this_method.srcpos),
                                         run_.database().precondition_index(*t_.file_rec, m)};
        }
        print_entry_source_error_msg_tbl(s, m, false, unknown_line, anchor);
    };
    s.put(table_start);
    handle_annotation(msg);
    if (this_method.proc_annotations != db::message_seqs::seq())
        for (const db::message_record* m : db::message_seqs::view(this_method.proc_annotations))
            handle_annotation(*m);
    s.put(table_end);
}

void source_pages::print_entry_source_error_msg_tbl(stream& s, const db::message_record& m,
                                                    bool display_line_number, int line,
                                                    std::optional<precondition_anchor> anchor) {
    const severity level = level_of(m);
    const subkind kind = kind_of(m);
    const bool warning_or_check = bm::is_warning_or_check(kind);
    s.put(row_start);
    std::string_view age_marker = "U";
    if (message_tables::display_msg_as_new(t_.message_age_mapping, m, with_database_)) {
        s.put(new_message_cell);
        age_marker = "+";
    } else if (warning_or_check) {
        s.put(not_new_cell);
    }
    if (display_line_number) s.put(line == unknown_line ? unknown_line_cell : line_cell, line);
    if (kind == subkind::PRECONDITION_CHECK) {
        const db::db_handle& h = run_.database();
        s.put(precondition_kind_cell_start);
        const int callee_line =
            line_of(h.precond_check_callee_precondition_srcpos(*t_.file_rec, m));
        const int index = h.precond_check_callee_precondition_index(*t_.file_rec, m);
        const std::string annotation_loc = image(callee_line) + "-P" + image(index);
        const std::optional<std::string> callee_page =
            precondition_callee_page_from_root(run_, *t_.file_rec, m);
        if (callee_page)
            gen_precond_click(s, *callee_page, bm::readable_subkind(subkind::PRECONDITION_CHECK),
                              back_to_html_ + *callee_page, callee_line, annotation_loc,
                              run_.settings().window_id);
        else
            s.put(unlinked_kind, bm::readable_subkind(subkind::PRECONDITION_CHECK));
        s.put(precondition_kind_cell_end);
    } else if (anchor) {
        s.put(precondition_kind_cell, anchor->method_line, anchor->index,
              bm::readable_subkind(kind));
    } else {
        s.put(kind_cell, bm::readable_subkind(kind));
    }
    if (warning_or_check) {
        if (level == severity::LOW || level == severity::MEDIUM || level == severity::HIGH) {
            if (run_.settings().gen_message_status) {
                const std::string popup = message_status::html::popup_for_message_status(
                    page_names::dir_from_html_root(run_, *t_.file_rec), status_name(), false,
                    "#id_" + image(m.message_id), "top", age_marker, readable(level),
                    run_.settings().window_id);
                s.put(level_cell_with_status, ps::file_link(back_to_html_), popup, m.message_id,
                      readable(level));
            } else {
                s.put(level_cell, readable(level));
            }
        } else {
            s.put(info_level_cell);
        }
    }
    const std::string_view text = db::text(m.message);
    s.put(text_cell_and_row_end,
          ps::message_text(warning_or_check ? improve_error_assertion(kind, text)
                                            : std::string(text)));
}

}  // namespace st::html_listings
