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

// The fixed text of the message tables.  Each section is a format
// template: "%1" .. "%5" stand for the values its writer supplies, "%%"
// for one '%'.

constexpr std::string_view table_start = R"(<table width="90%%" border="1">
)";

constexpr std::string_view table_end = R"(</table>
)";

// The anchor of a precondition in the annotation table (%1 the method's
// line, %2 the precondition's index), written before its kind.
constexpr std::string_view precondition_anchor = R"(<A NAME="%1-P%2"></A>)";

// ---- one message row, its cells left to right

constexpr std::string_view row_start = R"(<TR>
)";

constexpr std::string_view new_message_cell = R"(<TD><B><FONT family="courier">+</B></FONT></TD>)";

constexpr std::string_view not_new_cell = R"(<TD>&nbsp</TD>
)";

// Without source text: the message's line (%1).
constexpr std::string_view line_cell = R"(<TD ID="ID_E%1"><A NAME="E%1"></A>line %1</TD>)";

constexpr std::string_view unknown_line_cell = R"(<TD ID="ID_E%1"><A NAME="E%1"></A>line ??</TD>)";

// A precondition check's kind, linked to the callee's precondition.
constexpr std::string_view precondition_kind_cell_start = "<TD>";

constexpr std::string_view precondition_kind_cell_end = "</TD>";

// %1 an anchor (or nothing), %2 the kind.
constexpr std::string_view kind_cell = R"(<td>%1%2</td>)";

// With message status pages: the edit icon (%1 its path, %2 the pop-up
// call) and the level (%3 the message's id, %4 the level).
constexpr std::string_view level_cell_with_status = R"(
<TD>
  <TABLE BORDER="0">
    <TR>
      <TD>
        <img src="%1"
        title="click for all messages in this file"
        onClick="%2">
      </TD>
      <TD ID="msg_id_%3">%4 Prob.</td>
    </TR>
  </TABLE>
</TD>
)";

constexpr std::string_view level_cell = R"(<td>%1 Prob.</td>)";

constexpr std::string_view info_level_cell = R"(<td>Info</td>)";

// %1 the message's text.
constexpr std::string_view text_cell_and_row_end = R"(<td>%1</td></tr>
)";

}  // namespace

// ------------------------------------------------------------ message tables

void source_pages::print_message_block(out_stream& s, const message_tables::line_with_messages_rec& line_info,
                                       bool source_exists) {
    const auto msgs = db::message_seqs::view(line_info.messages);
    std::vector<severity> levels;
    levels.reserve(msgs.size());
    for (const db::message_record* m : msgs) levels.push_back(level_of(*m));
    if (source_exists) format(s, table_start);
    for (severity level : {severity::HIGH, severity::MEDIUM, severity::LOW, severity::INFORMATIONAL}) {
        for (std::size_t i = 0; i < msgs.size(); ++i) {
            const db::message_record& m = *msgs[i];
            if (levels[i] == level && !bm::is_annotation(kind_of(m)) && message_is_printable(m, level))
                print_entry_source_error_msg_tbl(s, m, "", !source_exists, static_cast<int>(line_info.line));
        }
    }
    if (source_exists) format(s, table_end);
}

void source_pages::print_annotation_block(out_stream& messages_page, const db::message_record& msg,
                                          const proc_rec& this_method) {
    auto handle_annotation = [&](const db::message_record& m) {
        if (message_leveling_and_suppression::is_message_level_suppressed(
                message_leveling_and_suppression::suppression_context_kind::HTML_DISPLAY, level_of(m)))
            return;
        std::string anchor;
        if (kind_of(m) == subkind::PRECONDITION_ANNOTATION) {
            anchor = format(precondition_anchor, image(line_of(this_method.srcpos)),
                            image(run_.database().precondition_index(*t_.file_rec, m)));
        }
        print_entry_source_error_msg_tbl(messages_page, m, anchor, false, unknown_line);
    };
    format(messages_page, table_start);
    handle_annotation(msg);
    if (this_method.proc_annotations != db::message_seqs::seq())
        for (const db::message_record* m : db::message_seqs::view(this_method.proc_annotations)) handle_annotation(*m);
    format(messages_page, table_end);
}

void source_pages::print_entry_source_error_msg_tbl(out_stream& s, const db::message_record& m,
                                                    std::string_view anchor_string, bool display_line_number,
                                                    int line) {
    const severity level = level_of(m);
    const subkind kind = kind_of(m);
    const bool warning_or_check = bm::is_warning_or_check(kind);
    format(s, row_start);
    std::string_view age_marker = "U";
    if (message_tables::display_msg_as_new(t_.message_age_mapping, m)) {
        format(s, new_message_cell);
        age_marker = "+";
    } else if (warning_or_check) {
        format(s, not_new_cell);
    }
    if (display_line_number) format(s, line == unknown_line ? unknown_line_cell : line_cell, image(line));
    if (kind == subkind::PRECONDITION_CHECK) {
        const db::db_handle& h = run_.database();
        format(s, precondition_kind_cell_start);
        const int callee_line = line_of(h.precond_check_callee_precondition_srcpos(*t_.file_rec, m));
        const int index = h.precond_check_callee_precondition_index(*t_.file_rec, m);
        const std::string annotation_loc = image(callee_line) + "-P" + image(index);
        const std::string frameset = html_frameset_file_name_for_precond_from_root(*t_.file_rec, m);
        gen_precond_click(s, frameset, bm::readable_subkind(subkind::PRECONDITION_CHECK), back_to_html_ + frameset,
                          callee_line, annotation_loc, html_output::unique_window_id());
        format(s, precondition_kind_cell_end);
    } else {
        format(s, kind_cell, anchor_string, html::escape_html_meta_chars(bm::readable_subkind(kind)));
    }
    if (warning_or_check) {
        if (level == severity::LOW || level == severity::MEDIUM || level == severity::HIGH) {
            if (inspection_configuration::inspection().gen_message_status) {
                const std::string popup = message_status::html::popup_for_message_status(
                    dir_from_html_root(*t_.file_rec), status_name(), false, "#id_" + image(m.message_id), "top",
                    age_marker, readable(level));
                format(s, level_cell_with_status, html::escape_html_meta_chars(back_to_html_ + "editicon.gif"),
                       html::escape_html_meta_chars(popup), image(m.message_id), readable(level));
            } else {
                format(s, level_cell, readable(level));
            }
        } else {
            format(s, info_level_cell);
        }
    }
    std::string text(db::text(m.message));
    if (warning_or_check) text = improve_error_assertion(kind, text);
    text = html::break_up_readable_text(text, 50, 15, 250);
    text = html::escape_html_meta_chars(text);
    text = html_output::improve_number_readability(text);
    text = html::allow_breaks_in_word(text);
    format(s, text_cell_and_row_end, text);
}

}  // namespace st::html_listings
