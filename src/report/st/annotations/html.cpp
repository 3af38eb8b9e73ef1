#include "st/annotations/html.hpp"

#include <optional>
#include <span>
#include <string>

#include "be/be_messages.hpp"
#include "db/comparison.hpp"
#include "db/db_handle.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/html_listings/simple_pages.hpp"
#include "st/html_output.hpp"
#include "st/html_output/fragments.hpp"
#include "st/html_output/filter_boxes.hpp"
#include "st/html_output/page_stream.hpp"
#include "st/inspection_configuration.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "st/page_files.hpp"
#include "st/page_names.hpp"
#include "st/run_context.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/spellings.hpp"
#include "utils/strings/html.hpp"
#include "utils/utils.hpp"

namespace st::annotations::html {

namespace {

namespace mt = message_tables;
namespace files = utils::output::streams::files;
namespace ps = html_output::page_stream;
namespace boxes = html_output::filter_boxes;
using boxes::box_state;
using namespace ps::writing;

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
// Some lines end in a blank, as the pages have always been written.

constexpr section overview_title = R"html(<TITLE>Annotations Report</TITLE>
)html";

// After the style-sheet link, up to the inspection line.
constexpr section overview_heading = R"html(</HEAD>
<BODY BGCOLOR="#FFFFFF" onLoad="opener.annotation_report_onload(window)">
<TABLE WIDTH="90%" BORDER="0"> 
  <TR>
    <TH align="left" ><H2>Annotations Report</H2></TH>
  </TR>
  <TR><BR>
)html";

// The file table and its header: with deltas a lineage column and three
// count columns per counted kind (base, deltas, now; the now column's class
// names the kind), without only the now column.
constexpr section delta_header_start = R"html(<TABLE width="90%" BORDER="1">
<TR>
<TH rowspan="2">-/+</TH>
<TH rowspan="2">File</TH>
)html";
constexpr page_template<html_text> delta_kind_header = R"html(<TH colspan="3">%1</TH>
)html";
constexpr section delta_header_second_row = R"html(</TR>
<TR>
)html";
constexpr page_template<attribute> delta_kind_columns =
    R"html(<TH title= "annotations in base inspection">base</TH>
<TH title="changes between base and current inspections">deltas</TH>
<TH title="annotations in current inspection" class="now_%1">now</TH>
)html";
constexpr section header_start = R"html(<TABLE width="90%" BORDER="1">
<TR>
<TH>File</TH>
)html";
constexpr page_template<html_text> kind_header = R"html(<TH>%1</TH>
)html";
constexpr section header_end = R"html(</TR>
)html";

// A file row: with deltas first its lineage mark.
constexpr section row_start = R"html(  <TR>
)html";
constexpr section dropped_file_mark = R"html(  <TD align="center">
-&nbsp;
 </TD>
)html";
constexpr section added_file_mark = R"html(  <TD align="center">
+&nbsp;
 </TD>
)html";
constexpr section unchanged_file_mark = R"html(  <TD align="center">
&nbsp&nbsp;
 </TD>
)html";

// The opening of a file's cell; fragments::file_link_cell_rest ends it.
constexpr section file_cell_opening = R"html(    <TD>
)html";

// A kind's counts: the base count (with deltas), the deltas, the now count.
constexpr page_template<number> base_count = R"html(  <TD class="base">%1
 </TD>)html";
constexpr section no_base_count = R"html(  <TD class="base">&nbsp;
 </TD>)html";
constexpr page_template<number> now_count = R"html(  <TD align="center" class="now">%1
 </TD>)html";
constexpr section no_now_count = R"html(  <TD class="now">&nbsp;
 </TD>)html";

constexpr section row_end = R"html(  </TR>
)html";

constexpr section overview_end = R"html(  </TR>
</TABLE>
  </BODY>
)html";

class overview_page {
public:
    explicit overview_page(const run_context& run)
        : run_(run),
          deltas_(run.current_id() != run.comparison_id()),
          file_(page_name(run), run.pages_not_written()) {}

    void start() {
        s_.put(ps::page_opening);
        s_.put(overview_title);
        html_output::fragments::gen_link_to_style_sheet(s_, "./");
        s_.put(overview_heading);
        gen_current_and_base_inspection_line(s_, run_);
        if (deltas_) {
            s_.put(delta_header_start);
            for (subkind k : counted_kinds)
                s_.put(delta_kind_header, be::be_messages::readable_subkind(k));
            s_.put(delta_header_second_row);
            for (subkind k : counted_kinds)
                s_.put(delta_kind_columns, be::be_messages::readable_subkind(k));
        } else {
            s_.put(header_start);
            for (subkind k : counted_kinds)
                s_.put(kind_header, be::be_messages::readable_subkind(k));
        }
        s_.put(header_end);
    }

    // mark: "-", "+" or "" (unchanged); only with deltas.
    void row(const db::source_history_record& file_rec, char mark,
             const annotation_count_array& counts) {
        const std::string root = page_names::page_path(run_, file_rec);
        const std::string nick =
            page_names::reader_name(run_, db::text(run_.database().source_file_name(file_rec)));
        s_.put(row_start);
        if (deltas_)
            s_.put(mark == '-'   ? dropped_file_mark
                   : mark == '+' ? added_file_mark
                                 : unchanged_file_mark);
        const std::string popup = popup_for_annotation(
            page_names::dir_from_html_root(run_, file_rec),
            html_output::html_annotation_file_name(page_names::page_name(run_, file_rec)), true,
            "#", "opener", run_.settings().window_id);
        s_.put(file_cell_opening);
        s_.put(html_output::fragments::file_link_cell_rest,
               ps::file_link(html_output::html_annotation_file_name(root)), root,
               "annotations_" + run_.settings().window_id, popup, nick);
        for (subkind k : counted_kinds) {
            if (deltas_) {
                const utils::natural base = counts.base(k);
                if (base == 0)
                    s_.put(no_base_count);
                else
                    s_.put(base_count, base);
                html_output::fragments::gen_deltas_count(s_, counts.at(lineage_enum::DROPPED, k),
                                                         counts.at(lineage_enum::ADDED, k));
            }
            const utils::natural now = counts.now(k);
            if (now > 0)
                s_.put(now_count, now);
            else
                s_.put(no_now_count);
        }
        s_.put(row_end);
    }

    void finish() {
        s_.put(overview_end);
        files::close(file_);
    }

private:
    // html/annotations-overview.html; the html folder is made when missing
    // (a run by hand before any report was written).
    static std::string page_name(const run_context& run) {
        const std::string& html_folder = run.paths().html_directory();
        utils::files::make_directory_if_nonexistent(html_folder);
        return html_folder + "/" + std::string(html_listings::annotation_report_file_name);
    }

    const run_context& run_;
    bool deltas_;
    page_files::page_file file_;
    ps::stream s_{file_};
};

// ------------------------------------------------------------ annotation page

// The head up to the style-sheet link: the nick name.
constexpr page_template<html_text> annotation_title = R"html(<TITLE>%1</TITLE>
)html";

constexpr section annotation_style = R"html(</HEAD>
<STYLE TYPE="text/css">
body, th, td, select
  {font-size: 90%}
</STYLE>
)html";

// The body hands the report window the page's path and its number of
// procedures, and whether the page shows deltas.
constexpr page_template<script_in_attribute, number> body_with_deltas =
    R"html(<BODY BGCOLOR="#FFFFFF" onLoad="opener.annotation_file_onload(window,'%1', '%2', 'TRUE')">
)html";
constexpr page_template<script_in_attribute, number> body_without_deltas =
    R"html(<BODY BGCOLOR="#FFFFFF" onLoad="opener.annotation_file_onload(window,'%1', '%2', 'FALSE')">
)html";

// The script the procedures' links call, and the heading with the nick
// name, " (dropped)" after it for a dropped file.
constexpr page_template<html_text> annotation_heading = R"html(<SCRIPT TYPE="text/javascript">
<!--
  function go_to_source(src_line, msg_anchor, src_id_pfx, file)
  {
    top.opener.top.push_src_and_msg_view(src_line, msg_anchor, src_id_pfx, file);
    top.opener.top.focus();
  }
//-->
</SCRIPT>
<TABLE WIDTH="100%" BORDER="0"> 
  <TR>
    <TD align="left" rowspan="3"><H2>%1)html";
constexpr section dropped_heading = " (dropped)";
constexpr section heading_end = R"html(</H2></TD>
  </TR>
  <TR>
    <TD align="right">
    </TD>
  </TR>
</TABLE>
)html";

// Both filter forms open with a break, then the form's head.
constexpr section filter_start = R"html(<BR>
)html";

// The end of the filter form with deltas, after its History column and its
// column of kind boxes.
constexpr section lineage_filter_end = R"html(        </TR>
        </FORM>
      </TABLE>
    
 <BR>          </TD>
        </TR>
      </TABLE>
    </TD>
  </TR>
</TABLE>
)html";

// The filter form without deltas: the column of kind boxes only, after a
// break where the other form opens its row of columns.  The break ends in
// a blank.
constexpr section kind_filter_break = R"html(<BR> 
)html";
constexpr section kind_filter_end = R"html(        </TR>
        </FORM>
      </TABLE>
    
 <BR>          </TD>
        </TR>
</TABLE>
)html";

// A procedure: its lineage mark (with deltas), then its name, linked to its
// line when the source is there: the name, the line, the frameset path as
// a script string and as the link, the main frame, the line's anchor.
constexpr section procedure_start = R"html(<BR>
<LI>)html";
constexpr section no_procedure_mark = " ";
constexpr section dropped_procedure_mark = "-";
constexpr section added_procedure_mark = "+";
constexpr page_template<html_text, number, script_in_attribute, attribute, attribute,
                        script_in_attribute>
    linked_procedure = R"html(   <A HREF="%4"      TARGET="%5"     onClick=
      "go_to_source(%2,'%6','P','%3');">%1     </A>
</LI><BR>)html";
constexpr page_template<html_text> unlinked_procedure = R"html( %1
</LI>
<BR>)html";

// The procedure's table of annotations and its header.
constexpr page_template<number> delta_annotation_table =
    R"html(<table id="method_table%1" width="90%" border="1">

<TR><TH> -/+ </TH>
<TH> Kind </TH>
<TH> Annotation Text </TH>
<TH> Date Of First Appearance </TH></TR>)html";
constexpr page_template<number> annotation_table =
    R"html(<table id="method_table%1" width="90%" border="1">
<TR>
<TH> Kind </TH>
<TH> Annotation Text </TH></TR>)html";

// An annotation: with deltas its lineage, then its kind and text, with
// deltas its date of first appearance.
constexpr section annotation_start = R"html(<TR>
)html";
constexpr section added_annotation =
    R"html(<TD align="center"><B><FONT family="courier">+</B></FONT></TD>)html";
constexpr section dropped_annotation =
    R"html(<TD align="center"><B><FONT family="courier">-</B></FONT></TD>)html";
constexpr section unchanged_annotation = R"html(<TD align="center">U</TD>
)html";
constexpr page_template<html_text, html_text> annotation_cells =
    R"html(<td align="center">%1</td><td>%2</td>)html";
constexpr page_template<html_text> first_appearance = R"html(<td align="center">%1</td>)html";
constexpr section annotation_end = R"html(</tr>
)html";

constexpr section annotation_table_end = R"html(</table>
)html";

constexpr section annotation_page_end = R"html(  
</BODY>
</HTML>
)html";

class annotation_page {
public:
    annotation_page(const run_context& run, const mt::file_info* file,
                    const message_to_age_mappings::mapping& lineage,
                    std::span<const db::source_file_id_type> lineage_files)
        : run_(run),
          file_(file),
          file_rec_(file->file_rec),
          deltas_(run.current_id() != run.comparison_id()),
          lineage_(lineage),
          lineage_files_(lineage_files),
          root_(page_names::page_path(run, file_rec_)),
          nick_(page_names::reader_name(run, db::text(run.database().source_file_name(file_rec_)))),
          page_file_(page_name(run, file_rec_, page_names::page_name(run, file_rec_)),
                     run.pages_not_written()) {}

    void start(std::int32_t number_of_procs) {
        s_.put(ps::page_opening);
        s_.put(annotation_title, nick_);
        html_output::fragments::gen_link_to_style_sheet(
            s_, html_output::fragments::file_prefix_back_to_html_dir(run_, file_rec_));
        s_.put(annotation_style);
        s_.put(deltas_ ? body_with_deltas : body_without_deltas,
               ps::script_attr_link(html_output::html_annotation_file_name(root_)),
               number_of_procs);
        s_.put(annotation_heading, nick_);
        if (mt::is_dropped(file_->presence)) s_.put(dropped_heading);
        s_.put(heading_end);
        gen_current_and_base_inspection_line(s_, run_);
        if (deltas_)
            filter_boxes(number_of_procs);
        else
            filter_boxes_no_deltas(number_of_procs);
    }

    // The i-th procedure (from 1) with its annotations.
    void procedure(std::int32_t i, const db::message_record& p, db::message_seqs::seq annotations) {
        const lineage_enum lineage = lineage_of(lineage_, p.message_id);
        const html_text proc_text = ps::text_with_breaks(db::text(p.message));
        s_.put(procedure_start);
        if (!deltas_ || lineage == lineage_enum::UNCHANGED)
            s_.put(no_procedure_mark);
        else
            s_.put(lineage == lineage_enum::DROPPED ? dropped_procedure_mark
                                                    : added_procedure_mark);
        if (file_->file_available == mt::availability_enum::AVAILABLE &&
            !mt::is_dropped(file_->presence) && lineage != lineage_enum::DROPPED) {
            const int line = static_cast<int>(
                run_.database().get_source_position_for_subp_annotation(file_rec_, p).line());
            const std::string frameset =
                html_output::html_frameset_file_name(page_names::page_name(run_, file_rec_));
            s_.put(linked_procedure, proc_text, line, ps::script_attr_link(frameset),
                   ps::file_link(frameset), run_.settings().main_frame_name(),
                   html_output::msg_file_anchor_for_line(html_output::src_id_prefix_enum::METHOD,
                                                         line));
        } else {
            s_.put(unlinked_procedure, proc_text);
        }
        s_.put(deltas_ ? delta_annotation_table : annotation_table, i);
        annotation_block(annotations);
    }

    void finish() {
        s_.put(annotation_page_end);
        files::close(page_file_);
    }

private:
    // html/<directory>/<name>-annots.html for the name of the file's pages;
    // the directory is made when missing (a dropped file's package may have
    // no other page), through the page step: a folder that cannot be made
    // leaves out the pages below it.
    static std::string page_name(const run_context& run, const db::source_history_record& file_rec,
                                 const std::string& name) {
        const std::string dir = page_names::page_folder(run, file_rec);
        page_files::page_folder(dir, run.pages_not_written());
        return dir + "/" + html_output::html_annotation_file_name(name);
    }

    // The annotations by kind, input to postcondition, each kind in the
    // list's order; suppressed ones left out.
    void annotation_block(db::message_seqs::seq annotations) {
        using enum be::be_messages::be_message_subkind;
        if (!db::message_seqs::is_null_seq(annotations))
            for (subkind k :
                 {INPUT_ANNOTATION, OUTPUT_ANNOTATION, NEW_OBJ_ANNOTATION, PRECONDITION_ANNOTATION,
                  PRESUMPTION_ANNOTATION, POSTCONDITION_ANNOTATION})
                for (const db::message_record* m : db::message_seqs::view(annotations))
                    if (m->message_key.message_kind == k && level_is_shown(*m)) one_annotation(*m);
        s_.put(annotation_table_end);
    }

    void one_annotation(const db::message_record& m) {
        s_.put(annotation_start);
        if (deltas_) {
            switch (lineage_of(lineage_, m.message_id)) {
                case lineage_enum::ADDED:
                    s_.put(added_annotation);
                    break;
                case lineage_enum::DROPPED:
                    s_.put(dropped_annotation);
                    break;
                case lineage_enum::UNCHANGED:
                    s_.put(unchanged_annotation);
                    break;
            }
        }
        s_.put(annotation_cells, be::be_messages::readable_subkind(m.message_key.message_kind),
               ps::message_text(db::text(m.message)));
        if (deltas_) s_.put(first_appearance, date_of_first_appearance_here(m));
        s_.put(annotation_end);
    }

    // The start of the first inspection in which this file, or a file
    // whose page it goes on from (the gone file whose page it takes over,
    // and each one before that, while it held the page), reported the
    // annotation: another file that reported it earlier does not date it
    // here.
    std::string date_of_first_appearance_here(const db::message_record& m) const {
        const std::optional<db::message_record> seen =
            run_.database().message_seen_in_files(m, file_rec_, lineage_files_);
        return mt::date_of_first_appearance_on_page(run_, file_rec_, seen ? *seen : m);
    }

    // The column of kind boxes of both forms.
    void kind_boxes(std::int32_t number_of_procs, std::string_view name, box_state state) {
        boxes::annotation_box_column(s_, "Annotation Kind", name, {"pre", "presumption", "post"},
                                     state, number_of_procs);
    }

    void filter_boxes_no_deltas(std::int32_t number_of_procs) {
        s_.put(filter_start);
        boxes::form_head(s_);
        s_.put(kind_filter_break);
        kind_boxes(number_of_procs, "annotation_kind_no_delta", box_state::CHECKED);
        s_.put(kind_filter_end);
    }

    void filter_boxes(std::int32_t number_of_procs) {
        s_.put(filter_start);
        boxes::form_head(s_);
        boxes::annotation_history_column(s_, "annotation_lineage",
                                         {.added = box_state::CHECKED,
                                          .dropped = box_state::CHECKED_THEN_BLANK,
                                          .unchanged = box_state::UNCHECKED},
                                         number_of_procs);
        kind_boxes(number_of_procs, "annotation_kind", box_state::CHECKED_THEN_BLANK);
        s_.put(lineage_filter_end);
    }

    const run_context& run_;
    const mt::file_info* file_;
    const db::source_history_record& file_rec_;
    bool deltas_;
    const message_to_age_mappings::mapping& lineage_;
    std::span<const db::source_file_id_type> lineage_files_;
    std::string root_;
    std::string nick_;
    page_files::page_file page_file_;
    ps::stream s_{page_file_};
};

// The line naming the inspections: the current one's start time and id,
// the base one's (with deltas), each as the handle shows it.
constexpr page_template<html_text, html_text> current_inspection = R"html(<BR>
<TABLE WIDTH="90%" BORDER="0">
<TR><TD>
<FONT SIZE="-1"><B>current inspection = </B> %1 (id #%2)</FONT>
</TD>
)html";
constexpr page_template<html_text, html_text> base_inspection =
    R"html(  <TD align="right"><FONT SIZE="-1"><B>base = </B>%1  (id #%2)</FONT></TD>
)html";
constexpr section inspection_line_end = R"html( </TD> </TR>
</TABLE>)html";

}  // namespace

void gen_current_and_base_inspection_line(ps::stream& s, const run_context& run) {
    const db::db_handle& h = run.database();
    const bool diffable = run.settings().diffable_output;
    s.put(current_inspection, h.date_and_time_of_inspection(run.current_id(), diffable),
          db::image(run.current_id(), diffable));
    if (run.current_id() != run.comparison_id())
        s.put(base_inspection, h.date_and_time_of_inspection(run.comparison_id(), diffable),
              db::image(run.comparison_id(), diffable));
    s.put(inspection_line_end);
}

std::string popup_for_annotation(std::string_view dir_from_html, std::string_view file_name_no_dir,
                                 bool use_dir, std::string_view anchor, std::string_view top_window,
                                 std::string_view window_id) {
    namespace html = utils::strings::html;
    return std::string(top_window) + ".annotation_popup_or_give_focus('" +
           html::escape_script_string(html::escape_url_path(dir_from_html)) + "', '" +
           html::escape_script_string(html::escape_url_path(file_name_no_dir)) + "', " +
           (use_dir ? "true" : "false") + ", '" + html::escape_script_string(anchor) + "', '" +
           "annotations_" + std::string(window_id) + "')";
}

void gen_html_annotations_overview(
    const run_context& run, mt::file_info_seq all_files,
    const rename_to_original_file_mappings::mapping& rename_file_mapping,
    const file_to_counts::mapping& all_file_counts) {
    overview_page page(run);
    page.start();
    const db::db_handle& h = run.database();
    for (const mt::file_info* file : mt::file_info_seqs::view(all_files)) {
        if (mt::has_been_renamed(file->presence)) continue;
        char mark = ' ';
        if (mt::is_dropped(file->presence))
            mark = '-';
        else if (!db::is_in_range(run.comparison_id(),
                                  h.source_file_inspection_range(file->file_rec)) &&
                 !rename_to_original_file_mappings::is_present(rename_file_mapping,
                                                               file->file_rec.source_id))
            mark = '+';
        page.row(file->file_rec, mark,
                 file_to_counts::lookup(all_file_counts, file->file_rec.source_id,
                                        annotation_count_array{}));
    }
    page.finish();
}

void process_one_file_for_annotations(const run_context& run,
                                      const mt::file_info* current_file_info,
                                      db::message_seqs::seq proc_list,
                                      const proc_to_annotations::mapping& annot_mapping,
                                      const message_to_age_mappings::mapping& all_msg_lineage,
                                      std::span<const db::source_file_id_type> lineage_files) {
    if (current_file_info == nullptr)
        throw utils::constraint_error("annotations of a null file record");
    annotation_page page(run, current_file_info, all_msg_lineage, lineage_files);
    const std::int32_t number_of_procs = db::message_seqs::length(proc_list);
    page.start(number_of_procs);
    std::int32_t i = 0;
    for (const db::message_record* p : db::message_seqs::view(proc_list))
        page.procedure(++i, *p,
                       proc_to_annotations::lookup(annot_mapping, p->message_id,
                                                   db::message_seqs::null_seq()));
    page.finish();
}

}  // namespace st::annotations::html
