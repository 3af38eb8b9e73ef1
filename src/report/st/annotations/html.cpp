#include "st/annotations/html.hpp"

#include <string>

#include "be/be_messages.hpp"
#include "db/comparison.hpp"
#include "db/db_handle.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/html_listings.hpp"
#include "st/html_listings/fragments.hpp"
#include "st/html_listings/simple_pages.hpp"
#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "st/output_paths.hpp"
#include "utils/files/operations.hpp"
#include "utils/messages/format.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/spellings.hpp"
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"

namespace st::annotations::html {

namespace {

namespace mt = message_tables;
namespace files = utils::output::streams::files;
namespace text = utils::strings::html;
using utils::image;
using utils::messages::format;

bool diffable() { return inspection_configuration::inspection().diffable_output; }

const std::string& html_folder() { return output_paths::current().html_directory(); }

bool level_is_shown(const db::message_record& m) {
    namespace mls = message_leveling_and_suppression;
    return !mls::is_message_level_suppressed(
        mls::suppression_context_kind::HTML_DISPLAY,
        db_message_leveling_and_suppression::calculate_message_probability_level(m));
}

lineage_enum lineage_of(const message_to_age_mappings::mapping& lineage, db::message_id_type id) {
    return message_to_age_mappings::lookup(lineage, id, lineage_enum::UNCHANGED);
}

// ------------------------------------------------------------ overview page

class overview_page {
public:
    overview_page(db::inspection_id_type inspection_id, db::inspection_id_type old_inspection_id)
        : inspection_id_(inspection_id),
          old_inspection_id_(old_inspection_id),
          deltas_(inspection_id != old_inspection_id),
          s_(page_name()) {}

    void start() {
        html_output::gen_unique_window_id();
        format(s_, html_output::page_start("<TITLE>Annotations Report</TITLE>%n"));
        html_listings::gen_link_to_style_sheet(s_, "./");
        format(s_, "</HEAD>%n");
        format(s_, "<BODY BGCOLOR=\"#FFFFFF\" onLoad=\"opener.annotation_report_onload(window)\">%n");
        format(s_,
               "<TABLE WIDTH=\"90%%\" BORDER=\"0\"> %n  <TR>%n    <TH align=\"left\" ><H2>Annotations Report</H2></TH>%n"
               "  </TR>%n  <TR><BR>%n");
        gen_current_and_base_inspection_line(s_, inspection_id_, old_inspection_id_);
        format(s_, "<TABLE width=\"90%%\" BORDER=\"1\">%n");
        if (deltas_) {
            format(s_, "<TR>%n<TH rowspan=\"2\">-/+</TH>%n<TH rowspan=\"2\">File</TH>%n");
            for (subkind k : counted_kinds) format(s_, "<TH colspan=\"3\">%1</TH>%n", be::be_messages::readable_subkind(k));
            format(s_, "</TR>%n");
            format(s_, "<TR>%n");
            for (subkind k : counted_kinds) {
                format(s_,
                       "<TH title= \"annotations in base inspection\">base</TH>%n<TH title=\"changes between base and "
                       "current inspections\">deltas</TH>%n");
                format(s_, "<TH title=\"annotations in current inspection\" class=\"now_%1\">now</TH>%n",
                       be::be_messages::readable_subkind(k));
            }
        } else {
            format(s_, "<TR>%n<TH>File</TH>%n");
            for (subkind k : counted_kinds) format(s_, "<TH>%1</TH>%n", be::be_messages::readable_subkind(k));
        }
        format(s_, "</TR>%n");
    }

    // mark: "-", "+" or "" (unchanged); only with deltas.
    void row(const db::source_history_record& file_rec, char mark, const annotation_count_array& counts) {
        const std::string root = html_listings::nick_name_from_html_root(file_rec);
        const std::string nick = html_output::nick_name(db::the_handle().source_file_name(file_rec));
        format(s_, "  <TR>%n");
        if (deltas_) {
            format(s_, "  <TD align=\"center\">%n");
            if (mark == '-')
                format(s_, "-&nbsp;");
            else if (mark == '+')
                format(s_, "+&nbsp;");
            else
                format(s_, "&nbsp&nbsp;");
            format(s_, "%n </TD>%n");
        }
        const std::string popup = popup_for_annotation(html_listings::dir_from_html_root(file_rec),
                                                       nick + "-annots.html", true, "#", "opener");
        format(s_,
               "    <TD>%n     <A HREF=\"%3\" %n        title=\"%1\"%n        TARGET=\"%4\"  %n       onClick=\"%5\">%n"
               "       %2%n     </A>%n   </TD>%n",
               text::escape_html_meta_chars(root), text::escape_html_meta_chars(nick),
               text::escape_html_meta_chars(html_output::html_annotation_file_name(root)),
               "annotations_" + html_output::unique_window_id(), text::escape_html_meta_chars(popup));
        for (subkind k : counted_kinds) {
            if (deltas_) {
                const utils::natural base = counts.base(k);
                format(s_, "  <TD class=\"base\">%1%n </TD>", base == 0 ? std::string("&nbsp;") : image(base));
                html_listings::gen_deltas_count(s_, counts.at(lineage_enum::DROPPED, k), counts.at(lineage_enum::ADDED, k));
            }
            const utils::natural now = counts.now(k);
            if (now > 0)
                format(s_, "  <TD align=\"center\" class=\"now\">%1%n </TD>", image(now));
            else
                format(s_, "  <TD class=\"now\">%1%n </TD>", "&nbsp;");
        }
        format(s_, "  </TR>%n");
    }

    void finish() {
        format(s_, "  </TR>%n</TABLE>%n");
        format(s_, "  </BODY>%n");
        files::close(s_);
    }

private:
    // html/annotations-overview.html; the html folder is made when missing
    // (a run by hand before any report was written).
    static std::string page_name() {
        utils::files::make_directory_if_nonexistent(html_folder());
        return html_folder() + "/" + std::string(html_listings::annotation_report_file_name);
    }

    db::inspection_id_type inspection_id_;
    db::inspection_id_type old_inspection_id_;
    bool deltas_;
    files::stream s_;
};

// ------------------------------------------------------------ annotation page

class annotation_page {
public:
    annotation_page(const mt::file_info* file, const db::source_history_record& file_rec,
                    db::inspection_id_type inspection_id, db::inspection_id_type old_inspection_id,
                    const message_to_age_mappings::mapping& lineage)
        : file_(file),
          file_rec_(file_rec),
          inspection_id_(inspection_id),
          old_inspection_id_(old_inspection_id),
          deltas_(inspection_id != old_inspection_id),
          lineage_(lineage),
          root_(html_listings::nick_name_from_html_root(file_rec)),
          nick_(html_output::nick_name(db::the_handle().source_file_name(file_rec))),
          s_(page_name(file_rec, nick_)) {}

    void start(std::int32_t number_of_procs) {
        html_output::gen_unique_window_id();
        format(s_, html_output::page_start("<TITLE>%1</TITLE>%n"), text::escape_html_meta_chars(nick_));
        html_listings::gen_link_to_style_sheet(s_, html_listings::file_prefix_back_to_html_dir(file_rec_));
        format(s_, "</HEAD>%n");
        format(s_, "<STYLE TYPE=\"text/css\">%nbody, th, td, select%n  {font-size: 90%%}%n</STYLE>%n");
        format(s_, "<BODY BGCOLOR=\"#FFFFFF\" onLoad=\"opener.annotation_file_onload(window,'%1', '%2', '%3')\">%n",
               text::escape_script_string_in_attribute(html_output::html_annotation_file_name(root_)),
               image(number_of_procs), deltas_ ? "TRUE" : "FALSE");
        format(s_,
               "<SCRIPT TYPE=\"text/javascript\">%n<!--%n  function go_to_source(src_line, msg_anchor, src_id_pfx, "
               "file)%n  {%n    %1.push_src_and_msg_view(src_line, msg_anchor, src_id_pfx, file);%n    %1.focus();%n"
               "  }%n//-->%n</SCRIPT>%n",
               "top.opener.top");
        if (mt::is_dropped(file_->is_dropped))
            format(s_,
                   "<TABLE WIDTH=\"100%%\" BORDER=\"0\"> %n  <TR>%n    <TD align=\"left\" rowspan=\"3\"><H2>%1 "
                   "(dropped)</H2></TD>%n  </TR>%n  <TR>%n",
                   text::escape_html_meta_chars(nick_));
        else
            format(s_,
                   "<TABLE WIDTH=\"100%%\" BORDER=\"0\"> %n  <TR>%n    <TD align=\"left\" rowspan=\"3\"><H2>%1</H2></TD>%n"
                   "  </TR>%n  <TR>%n",
                   text::escape_html_meta_chars(nick_));
        format(s_, "    <TD align=\"right\">%n");
        format(s_, "    </TD>%n  </TR>%n</TABLE>%n");
        gen_current_and_base_inspection_line(s_, inspection_id_, old_inspection_id_);
        if (deltas_)
            filter_checkboxes(number_of_procs);
        else
            filter_checkboxes_no_deltas(number_of_procs);
    }

    // The i-th procedure (from 1) with its annotations.
    void procedure(std::int32_t i, const db::message_record& p, db::message_seqs::seq annotations) {
        const lineage_enum lineage = lineage_of(lineage_, p.message_id);
        const char* mark = !deltas_ ? " " : lineage == lineage_enum::DROPPED ? "-" : lineage == lineage_enum::ADDED ? "+" : " ";
        const std::string proc_text = text::allow_breaks_in_word(text::escape_html_meta_chars(db::text(p.message)));
        if (file_->file_available == mt::availability_enum::AVAILABLE && !mt::is_dropped(file_->is_dropped) &&
            lineage != lineage_enum::DROPPED) {
            const int line = static_cast<int>(
                db::the_handle().get_source_position_for_subp_annotation(file_rec_, p).line());
            const std::string frameset = html_output::html_frameset_file_name(nick_);
            // The anchor is made of digits; the frameset name appears once as
            // an attribute and once as a script string.
            format(s_,
                   std::string("<BR>%n<LI>") + mark + " " + "  <A HREF=\"%4\"" + "      TARGET=\"%5\"" +
                       "     onClick=%n" + "      \"go_to_source(%2,'" +
                       html_output::msg_file_anchor_for_line('P', line) + "','P','%3');\">%1" + "     </A>%n</LI><BR>",
                   proc_text, image(line), text::escape_script_string_in_attribute(frameset),
                   text::escape_html_meta_chars(frameset), html_output::main_frame_name());
        } else {
            format(s_, "<BR>%n<LI>");
            format(s_, mark);
            format(s_, " %1%n</LI>%n<BR>", proc_text);
        }
        format(s_, "<table id=\"method_table%1\" width=\"90%%\" border=\"1\">%n", image(i));
        if (deltas_) {
            format(s_, "%n<TR><TH> -/+ </TH>");
            format(s_, "%n<TH> Kind </TH>");
            format(s_, "%n<TH> Annotation Text </TH>");
            format(s_, "%n<TH> Date Of First Appearance </TH></TR>");
        } else {
            format(s_, "<TR>");
            format(s_, "%n<TH> Kind </TH>");
            format(s_, "%n<TH> Annotation Text </TH>");
            format(s_, "</TR>");
        }
        annotation_block(annotations);
    }

    void finish() {
        format(s_, "  %n</BODY>%n</HTML>%n");
        files::close(s_);
    }

private:
    // html/<directory>/<nick>-annots.html; the directory is made when
    // missing (a dropped file's package may have no other page).
    static std::string page_name(const db::source_history_record& file_rec, const std::string& nick) {
        const std::string dir = html_folder() + "/" + html_listings::dir_from_html_root(file_rec);
        utils::files::make_directory_if_nonexistent(dir);
        return dir + "/" + html_output::html_annotation_file_name(nick);
    }

    // The annotations by kind, input to postcondition, each kind in the
    // list's order; suppressed ones left out.
    void annotation_block(db::message_seqs::seq annotations) {
        using enum be::be_messages::be_message_subkind;
        if (!db::message_seqs::is_null_seq(annotations))
            for (subkind k : {INPUT_ANNOTATION, OUTPUT_ANNOTATION, NEW_OBJ_ANNOTATION, PRECONDITION_ANNOTATION,
                              PRESUMPTION_ANNOTATION, POSTCONDITION_ANNOTATION})
                for (const db::message_record* m : db::message_seqs::view(annotations))
                    if (m->message_key.message_kind == k && level_is_shown(*m)) one_annotation(*m);
        format(s_, "</table>%n");
    }

    void one_annotation(const db::message_record& m) {
        format(s_, "<TR>%n");
        if (deltas_) {
            switch (lineage_of(lineage_, m.message_id)) {
                case lineage_enum::ADDED:
                    format(s_, "<TD align=\"center\"><B><FONT family=\"courier\">%1</B></FONT></TD>", "+");
                    break;
                case lineage_enum::DROPPED:
                    format(s_, "<TD align=\"center\"><B><FONT family=\"courier\">%1</B></FONT></TD>", "-");
                    break;
                case lineage_enum::UNCHANGED:
                    format(s_, "<TD align=\"center\">U</TD>%n");
                    break;
            }
        }
        format(s_, "<td align=\"center\">%1</td>", be::be_messages::readable_subkind(m.message_key.message_kind));
        format(s_, "<td>%1</td>",
               text::allow_breaks_in_word(html_output::improve_number_readability(
                   text::escape_html_meta_chars(text::break_up_readable_text(db::text(m.message), 50, 15, 250)))));
        if (deltas_)
            format(s_, "<td align=\"center\">%1</td>", text::escape_html_meta_chars(db::date_of_first_appearance(m)));
        format(s_, "</tr>%n");
    }

    void checkbox(std::int32_t number_of_procs, std::string_view name, std::string_view value,
                  std::string_view properties, std::string_view title) {
        format(s_, "<INPUT type=\"checkbox\" name=\"%1\" value=\"%2\" %n", name, value);
        if (!title.empty()) format(s_, "  title=\"%1\" %n", title);
        format(s_, "  onClick=\"opener.Annot_Filter('%1', this.checked, this.value, '%4')\" %3>%2</TD>%n", name, value,
               properties, image(number_of_procs));
    }

    void kind_boxes(std::int32_t number_of_procs, std::string_view name, std::string_view properties) {
        format(s_, "            <TABLE BORDER=\"0\">%n              <TR>%n                <TD>%n");
        checkbox(number_of_procs, name, "pre", properties, "");
        format(s_, "              </TR>%n              <TR>%n                <TD>%n");
        checkbox(number_of_procs, name, "presumption", properties, "");
        format(s_, "              </TR>%n              <TR>%n                <TD>%n");
        checkbox(number_of_procs, name, "post", properties, "");
        format(s_, "              </TR>%n            </TABLE>%n");
    }

    void filter_checkboxes_no_deltas(std::int32_t number_of_procs) {
        format(s_,
               "<BR>%n<TABLE BORDER=\"0\" WIDTH=\"90%%\">%n  <TR>%n    <TD align=\"left\">%n      <TABLE BORDER=\"3\">%n"
               "        <FORM name=\"filter\">%n        <TR>%n          <TD>%n            <CAPTION>Filter "
               "Options</CAPTION>%n          </TD>%n        </TR>%n<BR> %n");
        format(s_, "          <TD> Annotation Kind:<BR> %n");
        kind_boxes(number_of_procs, "annotation_kind_no_delta", "CHECKED");
        format(s_, "          </TD>%n        </TR>%n        </FORM>%n      </TABLE>%n    %n <BR>");
        format(s_, "          </TD>%n        </TR>%n</TABLE>%n");
    }

    void filter_checkboxes(std::int32_t number_of_procs) {
        format(s_,
               "<BR>%n<TABLE BORDER=\"0\" WIDTH=\"90%%\">%n  <TR>%n    <TD align=\"left\">%n      <TABLE BORDER=\"3\">%n"
               "        <FORM name=\"filter\">%n        <TR>%n          <TD>%n            <CAPTION>Filter "
               "Options</CAPTION>%n          </TD>%n        </TR>%n        <TR>%n          <TD>History:<BR> %n");
        format(s_, "            <TABLE BORDER=\"0\">%n              <TR>%n                <TD>%n");
        checkbox(number_of_procs, "annotation_lineage", "+", "CHECKED", "added since base inspection");
        format(s_, "                <TD><I>added</I></TD>%n              </TR>%n              <TR>%n                <TD>%n");
        checkbox(number_of_procs, "annotation_lineage", "-", "CHECKED ", "dropped since base inspection");
        format(s_, "                <TD><I>dropped</I></TD>%n              </TR>%n              <TR>%n                <TD>%n");
        checkbox(number_of_procs, "annotation_lineage", "U", "UNCHECKED", "unchanged since base inspection");
        format(s_, "                <TD><I>unchanged</I></TD>%n              </TR>%n            </TABLE>%n");
        format(s_, "          </TD>%n          <TD> Annotation Kind:<BR> %n");
        kind_boxes(number_of_procs, "annotation_kind", "CHECKED ");
        format(s_, "          </TD>%n        </TR>%n        </FORM>%n      </TABLE>%n    %n <BR>");
        format(s_, "          </TD>%n        </TR>%n      </TABLE>%n    </TD>%n  </TR>%n</TABLE>%n");
    }

    const mt::file_info* file_;
    const db::source_history_record& file_rec_;
    db::inspection_id_type inspection_id_;
    db::inspection_id_type old_inspection_id_;
    bool deltas_;
    const message_to_age_mappings::mapping& lineage_;
    std::string root_;
    std::string nick_;
    files::stream s_;
};

}  // namespace

void gen_current_and_base_inspection_line(out_stream& s, db::inspection_id_type inspection_id,
                                          db::inspection_id_type old_inspection_id) {
    const db::db_handle& h = db::the_handle();
    format(s,
           "<BR>%n<TABLE WIDTH=\"90%%\" BORDER=\"0\">%n<TR><TD>%n<FONT SIZE=\"-1\"><B>current inspection = </B> %1 (id "
           "#%2)</FONT>%n</TD>%n",
           text::escape_html_meta_chars(h.date_and_time_of_inspection(inspection_id, diffable())),
           db::image(inspection_id, diffable()));
    if (inspection_id != old_inspection_id) {
        format(s, "  <TD align=\"right\"><FONT SIZE=\"-1\"><B>base = </B>");
        format(s, "%1  (id #%2)</FONT></TD>%n",
               text::escape_html_meta_chars(h.date_and_time_of_inspection(old_inspection_id, diffable())),
               db::image(old_inspection_id, diffable()));
    }
    format(s, " </TD> </TR>%n</TABLE>");
}

std::string popup_for_annotation(std::string_view dir_from_html, std::string_view file_name_no_dir, bool use_dir,
                                 std::string_view anchor, std::string_view top_window) {
    return std::string(top_window) + ".annotation_popup_or_give_focus('" + text::escape_script_string(dir_from_html) +
           "', '" + text::escape_script_string(file_name_no_dir) + "', " + (use_dir ? "true" : "false") + ", '" +
           text::escape_script_string(anchor) + "', '" + "annotations_" + html_output::unique_window_id() + "')";
}

void gen_html_annotations_overview(db::inspection_id_type inspection_id, db::inspection_id_type old_inspection_id,
                                   mt::file_info_seq all_files,
                                   const rename_to_original_file_mappings::mapping& rename_file_mapping,
                                   const file_to_counts::mapping& all_file_counts) {
    overview_page page(inspection_id, old_inspection_id);
    page.start();
    const db::db_handle& h = db::the_handle();
    for (const mt::file_info* file : mt::file_info_seqs::view(all_files)) {
        if (mt::has_been_renamed(file->is_dropped)) continue;
        char mark = ' ';
        if (mt::is_dropped(file->is_dropped))
            mark = '-';
        else if (!db::is_in_range(old_inspection_id, h.source_file_inspection_range(file->file_rec)) &&
                 !rename_to_original_file_mappings::is_present(rename_file_mapping, file->file_rec.source_id))
            mark = '+';
        page.row(file->file_rec, mark,
                 file_to_counts::lookup(all_file_counts, file->file_rec.source_id, annotation_count_array{}));
    }
    page.finish();
}

void process_one_file_for_annotations(const mt::file_info* current_file_info, const db::source_history_record& file_rec,
                                      db::inspection_id_type inspection_id, db::inspection_id_type old_inspection_id,
                                      db::message_seqs::seq proc_list, const proc_to_annotations::mapping& annot_mapping,
                                      const message_to_age_mappings::mapping& all_msg_lineage) {
    annotation_page page(current_file_info, file_rec, inspection_id, old_inspection_id, all_msg_lineage);
    const std::int32_t number_of_procs = db::message_seqs::length(proc_list);
    page.start(number_of_procs);
    std::int32_t i = 0;
    for (const db::message_record* p : db::message_seqs::view(proc_list))
        page.procedure(++i, *p, proc_to_annotations::lookup(annot_mapping, p->message_id, db::message_seqs::null_seq()));
    page.finish();
}

}  // namespace st::annotations::html
