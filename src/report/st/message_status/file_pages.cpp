#include "st/message_status/file_pages.hpp"

#include "db/comparison.hpp"
#include "db/db_handle.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/html_output.hpp"
#include "st/html_output/fragments.hpp"
#include "st/html_output/filter_boxes.hpp"
#include "st/inspection_configuration.hpp"
#include "st/message_status/html.hpp"
#include "st/page_names.hpp"
#include "st/page_paths.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/utils.hpp"

namespace st::message_status::html {

namespace {

using utils::image;
namespace files = utils::output::streams::files;
namespace ps = html_output::page_stream;
namespace filter_boxes = html_output::filter_boxes;
using filter_boxes::box_state;
using namespace ps::writing;

// ------------------------------------------------------------ status page
// Some lines end in a blank, as the page has always been written.

// The page's filters are not in use yet: every box of its filter form is
// shown checked and cannot be changed.
constexpr box_state box_not_in_use = box_state::CHECKED_DISABLED;

// The head up to the style-sheet link.
constexpr section status_title = R"html(<TITLE>Message Status</TITLE>
)html";

// The rest of the head, the script the rows' links call and the heading up
// to the base inspection: the frameset path (the file's key in the report
// window), the nick name, the current inspection's start time and id.
constexpr page_template<script_in_attribute, html_text, html_text, html_text> status_heading_start =
    R"html(</HEAD>
<STYLE TYPE="text/css">
body, th, td, select
  {font-size: 90%}
</STYLE>
<BODY onLoad="opener.msg_status_onload(window, '%1')">
<SCRIPT TYPE="text/javascript">
<!--
  function set_msg_status_anchors(src_line, msg_anchor, src_id_pfx, file)
  {
    opener.push_src_and_msg_view(src_line, msg_anchor, src_id_pfx, file);
    opener.focus();
  }
//-->
</SCRIPT>
<TABLE WIDTH="90%" BORDER="0">
  <TR>
    <TH align="left"><H2>%2</H2></TH>
  </TR>
  <TR>
    <TD align="left">
<FONT SIZE="-1"><B>current inspection  = </B> %3 (id #%4)</FONT>
    </TD>
)html";

constexpr section no_base_inspection =
    R"html(  <TD align="right"><FONT SIZE="-1"><B>base = </B><I>current inspection (no )html"
    R"html(database)</I></FONT></TD>
)html";

// The end of the heading; the filter form's head and its History column
// follow.
constexpr section heading_end = R"html(  </TR>
</TABLE>
)html";

// The end of the filter form, after its Original Probability column, and
// the cell of the save and restore buttons.
constexpr section filter_end = R"html(        </TR>
        </FORM>
      </TABLE>
    </TD>
      <TD align="right">
        <TABLE BORDER="0">
          <TR>
            <TD align="right">
)html";

// The end of the buttons' cell and the table's header row.
constexpr section table_header = R"html(          </TD>
        </TR>
      </TABLE>
    </TD>
  </TR>
</TABLE>
<BR>
<TABLE ID="mytable" WIDTH="90%" BORDER="1">
<TR>
  <TH><A HREF = "#" title="Sort by Status"  onClick="return opener.sortTable(this)">Status</A></TH>
  <TH><A HREF = "#" title="Sort by History"  onClick="return opener.sortTable(this)">+/-</A></TH>
  <TH><A HREF = "#" title="Sort by Id"  onClick="return opener.sortTable(this)">Msg Id</A></TH>
  <TH><A HREF = "#" title="Sort by Method"  onClick="return opener.sortTable(this)">Method</A></TH>
  <TH><A HREF = "#" title="Sort by Line"  onClick="return opener.sortTable(this)">Line</A></TH>
  <TH><A HREF = "#" title="Sort by Message_Category"  onClick="return )html"
                                 R"html(opener.sortTable(this)">Message Category</A></TH>
  <TH><A HREF = "#" title="Sort by Original_Probability"  onClick="return )html"
                                 R"html(opener.sortTable(this)">Original Probability</A></TH>
<TH>Message Text</TH>
<TH>Date Of First Appearance</TH>
</TR>
)html";

// A row's status cell: the verdict list and the comment box, which a
// dropped row shows disabled.  Values: the message id, the frameset path,
// the message's probability.
constexpr page_template<number> status_cell_start = R"html(<TR>
<TD>
  <A NAME ="id_%1"></A>
  <TABLE>
    <TR>
      <TD>
        <FORM name="form_%1">
          <SELECT name="status" )html";

constexpr section disabled = "DISABLED";

constexpr page_template<number, script_in_attribute, script_in_attribute> verdict_list =
    R"html(
            onChange="opener.Change_Message_Status('%2', %1, )html"
    R"html(window.document.form_%1.status.options[selectedIndex].value, '', '%3')">
            <OPTION value="not examined">Not Examined Yet</OPTION>
            <OPTION value="not a bug">Not A Bug</OPTION>
            <OPTION value="is a bug">Is A Bug</OPTION>
            <OPTION value="possible bug high">Possible Bug HIGH</OPTION>
            <OPTION value="possible bug med">Possible Bug MED</OPTION>
            <OPTION value="possible bug low">Possible Bug LOW</OPTION>
          </SELECT>
        </FORM>
      </TD>
    </TR>
    <TR>
)html";

constexpr page_template<number> comments_cell = R"html(      <TD ID="comments_%1">
        Comments : <FORM name="comments_%1">
          <TEXTAREA name="text_%1" ROWS="2" COLS="20" )html";

constexpr page_template<number> disabled_comments_cell =
    R"html(      <TD class="color_disabled" ID="comments_%1">
        Comments : <FORM name="comments_%1">
          <TEXTAREA name="text_%1" ROWS="2" COLS="20" )html";

constexpr page_template<number, script_in_attribute, script_in_attribute> comments_box =
    R"html(
            onChange="opener.Change_Message_Status( '%2', '%1',  '', )html"
    R"html(window.document.comments_%1.text_%1.value, '%3')"></TEXTAREA>
        </FORM>
      </TD>
    </TR>
  </TABLE>
</TD>
)html";

// The history and id cells of a current message: "+" when it is new; the
// id links to the message's line (the line, the line's unique id, the
// frameset path).
constexpr section new_message_mark = R"html(<TD align="center">+</TD>)html";
constexpr section no_mark = R"html(<TD align="center"></TD>)html";
constexpr page_template<attribute, attribute, number, script_in_attribute, script_in_attribute,
                        number>
    id_link =
        R"html(<TD>
<A HREF="%1" TARGET="%2" onClick="set_msg_status_anchors(%3,'%4','E','%5')">%6</A></TD>
)html";

// The history and id cells of a dropped message: no link.
constexpr page_template<number> dropped_id = R"html(<TD align="center">-</TD><TD class="disabled">
<A NAME="zzz">%1</A></TD>
)html";

// The method cell: the frameset path kept for the sort, and the name.
constexpr page_template<attribute, html_text> method_cell = R"html(<TD align="center">
  <FORM>
    <INPUT TYPE="hidden"
     NAME="file_name" 
     VALUE="%1" 
    </INPUT>
  </FORM>
%2
</TD>
)html";

constexpr page_template<number, html_text> line_and_category = R"html(<TD align="center">%1</TD>
<TD align="center">%2</TD>
)html";
// A dropped row's line column holds the caller's text.
constexpr page_template<html_text, html_text> dropped_line_and_category =
    R"html(<TD class="disabled">%1</TD>
<TD align="center">%2</TD>
)html";

// Probability, message text and date of first appearance.
constexpr page_template<html_text, html_text, html_text> last_three_cells =
    R"html(<TD align="center">%1</TD>
<TD align="center">%2</TD>
<TD align="center">%3</TD>
</TR>
)html";

constexpr section status_end = R"html(</TABLE><BR>
</HTML>
)html";

// --------------------------------------------------------------- map page

constexpr section map_start = R"html(<TITLE>Msg Map</TITLE>
<SCRIPT TYPE="text/javascript">
<!--
  function create_msg_map()
  {
    opener.Msg_Map_Array = [
)html";

// Message id, line, category, probability.
constexpr page_template<number, number, script_string, script_string> map_entry_line =
    R"html(    [%1, %2, "%3", "%4"], 
)html";

// The closing entry, the function that hands the map on (its frameset
// path) and the body that says so (the same path as text).
constexpr page_template<script_string, html_text> map_end = R"html( ["end",0,"end","end"]
 ];
  }
//-->
</SCRIPT>
<SCRIPT TYPE="text/javascript">
<!--
  function msg_map_onload()
  {
      create_msg_map();
      opener.Msg_Map_Restore_File("%1");
  }
//-->
</SCRIPT>
</HEAD>
<BODY onLoad="msg_map_onload()">
Restoring %2....
</HTML>
)html";

}  // namespace

bool is_shown_message(const db::message_record& msg, severity level) {
    return html_messages::message_is_countable_error(msg, level);
}

file_status_pages::file_status_pages(std::string_view page_dir, std::string_view page_name,
                                     std::string_view nick, std::string_view frameset,
                                     std::string_view prefix_back,
                                     page_files::pages_not_written* not_written)
    : nick_(nick),
      frameset_(frameset),
      prefix_back_(prefix_back),
      frameset_script_(ps::script_attr_link(frameset_)),
      frameset_attribute_(ps::attr(frameset_)),
      frameset_link_(ps::file_link(utils::files::last_part(frameset_))),
      status_file_(std::string(page_dir) + "/" + html_output::html_status_file_name(page_name),
                   not_written),
      map_file_(page_paths::page_of(std::string(page_dir) + "/" + std::string(page_name),
                                    page_paths::message_map_page_suffix),
                not_written) {}

const file_status_pages::level_texts& file_status_pages::texts_of(severity level) {
    std::optional<level_texts>& texts = levels_.at(static_cast<std::size_t>(level));
    if (!texts) {
        const std::string readable = be::be_messages::readable_severity(level);
        texts.emplace(
            level_texts{ps::text(readable), ps::script_attr(readable), ps::script(readable)});
    }
    return *texts;
}

const file_status_pages::kind_texts& file_status_pages::texts_of(
    be::be_messages::be_message_subkind kind) {
    std::optional<kind_texts>& texts = kinds_.at(static_cast<std::size_t>(kind));
    if (!texts) {
        const std::string readable = be::be_messages::readable_subkind(kind);
        texts.emplace(kind_texts{ps::text(readable), ps::script(readable)});
    }
    return *texts;
}

void file_status_pages::start(const status_heading& heading) {
    main_frame_.emplace(ps::attr("main_frame_" + heading.window_id));
    auto& s = status_;
    s.put(ps::page_opening);
    s.put(status_title);
    html_output::fragments::gen_link_to_style_sheet(s, prefix_back_);
    s.put(status_heading_start, frameset_script_, nick_, heading.current_date_and_time,
          heading.current_id_image);
    if (heading.base)
        html_output::fragments::gen_key_for_old_new(s, heading.base->first, heading.base->second);
    else
        s.put(no_base_inspection);
    s.put(heading_end);
    filter_boxes::form_head(s);
    filter_boxes::status_history_column(
        s, "lineage",
        {.added = box_not_in_use, .dropped = box_not_in_use, .unchanged = box_not_in_use});
    filter_boxes::status_box_column(s, "Original Probability", "original_probability",
                                    {"High", "Medium", "Low"}, box_not_in_use);
    s.put(filter_end);
    gen_save_restore_buttons_with_enable(s, "Update_For_Save_Restore", heading.window_id,
                                         prefix_back_);
    s.put(table_header);

    map_.put(ps::page_opening);
    map_.put(map_start);
}

void file_status_pages::status_cell(const status_row& row, bool disabled_controls) {
    auto& s = status_;
    const script_in_attribute& key = frameset_script_;
    const script_in_attribute& level = texts_of(row.level).in_attribute;
    s.put(status_cell_start, row.message_id);
    if (disabled_controls) s.put(disabled);
    s.put(verdict_list, row.message_id, key, level);
    s.put(disabled_controls ? disabled_comments_cell : comments_cell, row.message_id);
    if (disabled_controls) s.put(disabled);
    s.put(comments_box, row.message_id, key, level);
}

void file_status_pages::message_row(const status_row& row) {
    auto& s = status_;
    status_cell(row, false);
    s.put(row.is_new ? new_message_mark : no_mark);
    if (!main_frame_)
        utils::exceptions::raise_exception<utils::program_error>(
            "status row before the page start");
    s.put(id_link, frameset_link_, *main_frame_, row.line, row.unique_id, frameset_script_,
          row.message_id);
    s.put(method_cell, frameset_attribute_, ps::text_with_breaks(row.procedure));
    s.put(line_and_category, row.line, texts_of(row.kind).text);
    s.put(last_three_cells, texts_of(row.level).text, ps::text_with_breaks(row.text),
          row.first_appearance);
}

void file_status_pages::dropped_row(const status_row& row, std::string_view line_text) {
    auto& s = status_;
    status_cell(row, true);
    s.put(dropped_id, row.message_id);
    s.put(method_cell, frameset_attribute_, ps::text_with_breaks(row.procedure));
    s.put(dropped_line_and_category, line_text, texts_of(row.kind).text);
    s.put(last_three_cells, texts_of(row.level).text, ps::text_with_breaks(row.text),
          row.first_appearance);
}

void file_status_pages::map_entry(const status_row& row) {
    map_.put(map_entry_line, row.message_id, row.line, texts_of(row.kind).in_script,
             texts_of(row.level).in_script);
}

void file_status_pages::finish() {
    status_.put(status_end);
    files::close(status_file_);
    map_.put(map_end, ps::script_link(frameset_), frameset_);
    files::close(map_file_);
}

namespace {

namespace mt = message_tables;

// One pass over the messages of a file for both pages.
class file_status_driver {
public:
    file_status_driver(const run_context& run, file_status_pages& pages,
                       const db::source_history_record& file_rec,
                       const mt::message_to_age_mapping* ages, bool source_exists)
        : run_(run),
          pages_(pages),
          file_rec_(file_rec),
          ages_(ages),
          source_exists_(source_exists) {}

    // What a line's rows are made for.
    enum class rows_for {
        // The file's own lines: every shown message, each with its map
        // entry.
        FILE_LINES,
        // The lines of the version a renamed file had under its old name,
        // without map entries: a message the file still reports is left
        // out, as it is listed among the current ones.
        RENAMED_FILE_LINES,
    };

    // The rows of one line's messages, each message's level found once.
    // The line's unique id is the index of its first message in the file's
    // version (none for a dropped file).
    // `reported`: the messages the file reports, for RENAMED_FILE_LINES.
    void rows_of_line(int line, db::message_seqs::seq messages, bool is_dropped, rows_for what,
                      const mt::message_identity_set* reported = nullptr) {
        const bool of_rename = what == rows_for::RENAMED_FILE_LINES;
        std::string unique_id;
        bool first = true;
        for (const db::message_record* m : db::message_seqs::view(messages)) {
            const severity level =
                db_message_leveling_and_suppression::calculate_message_probability_level(*m);
            if (first && !is_dropped && source_exists_)
                unique_id = image(run_.database().get_message_index(file_rec_, *m));
            first = false;
            if (of_rename && reported != nullptr && reported->has(*m)) continue;
            if (!is_shown_message(*m, level)) continue;
            const status_row row = row_of(*m, level, line, unique_id);
            if (is_dropped)
                pages_.dropped_row(row, image(line));
            else
                pages_.message_row(row);
            if (!of_rename) pages_.map_entry(row);
        }
    }

    // A row of a message gone since the base inspection, at its line in the
    // base version of the file.
    void dropped_message_row(const db::message_record& m, severity level,
                             const db::source_history_record& old_version) {
        const int line = static_cast<int>(
            run_.database().get_source_position_for_error_message(old_version, m).line());
        pages_.dropped_row(row_of(m, level, line, ""), image(line));
    }

private:
    status_row row_of(const db::message_record& m, severity level, int line,
                      const std::string& unique_id) const {
        status_row r;
        r.message_id = m.message_id;
        r.unique_id = unique_id;
        r.line = line;
        const db::spelling proc = run_.database().message_procedure(m);
        if (utils::spellings::is_proper_spelling(proc))
            r.procedure = be::be_messages::procedure_name(proc, "");
        r.kind = m.message_key.message_kind;
        r.level = level;
        r.text = db::text(m.message);
        r.first_appearance = mt::date_of_first_appearance_on_page(run_, file_rec_, m);
        r.is_new = mt::display_msg_as_new(ages_, m, run_.settings().has_history_database);
        return r;
    }

    const run_context& run_;
    file_status_pages& pages_;
    const db::source_history_record& file_rec_;
    const mt::message_to_age_mapping* ages_;
    bool source_exists_;
};

// The base inspection's version of the file's source file, gathered for
// all its files on first need; null when it had none.
const db::source_history_record* old_version_of(run_context& run,
                                                const db::source_history_record& file_rec) {
    comparison_inspection_cache& cache = run.comparison_cache();
    if (!cache.got_file_versions) {
        for (const db::source_history_record& r : db::source_history_seqs::view(
                 run.database().source_files_in_inspection(run.comparison_id())))
            cache.file_versions.emplace(r.source_id, r);
        cache.got_file_versions = true;
    }
    const auto found = cache.file_versions.find(file_rec.source_id);
    return found == cache.file_versions.end() ? nullptr : &found->second;
}

}  // namespace

void process_one_file_for_message_status(run_context& run, std::string_view html_file_dir,
                                         const mt::source_file_tables& file,
                                         const mt::dropped_file_mapping* dropped_files) {
    const mt::file_info* current_file_info = file.current_file_info;
    if (file.file_rec == nullptr)
        throw utils::constraint_error("message status without a file version");
    const db::source_history_record& file_rec = *file.file_rec;
    const bool is_dropped_file = file.is_dropped_file;
    if (current_file_info == nullptr)
        throw utils::constraint_error("message status of a null file record");
    db::db_handle& h = run.database();
    const std::string nick = page_names::reader_name(run, db::text(h.source_file_name(file_rec)));
    const std::string frameset =
        html_output::html_frameset_file_name(page_names::page_path(run, file_rec));
    if (!mt::file_has_any_messages(current_file_info)) return;

    const bool diffable = run.settings().diffable_output;
    status_heading heading{h.date_and_time_of_inspection(run.current_id(), diffable),
                           db::image(run.current_id(), diffable), std::nullopt,
                           run.settings().window_id};
    if (run.settings().has_history_database)
        heading.base.emplace(h.date_and_time_of_inspection(run.comparison_id(), diffable),
                             db::image(run.comparison_id(), diffable));
    file_status_pages pages(html_file_dir, page_names::page_name(run, file_rec), nick, frameset,
                            html_output::fragments::file_prefix_back_to_html_dir(run, file_rec),
                            run.pages_not_written());
    pages.start(heading);
    file_status_driver driver(run, pages, file_rec, file.message_age_mapping, file.source_exists);
    for (const mt::line_with_messages_rec* line :
         mt::line_with_messages_seqs::view(file.line_seq)) {
        driver.rows_of_line(static_cast<int>(line->line), line->messages, is_dropped_file,
                            file_status_driver::rows_for::FILE_LINES);
    }
    if (!is_dropped_file && run.settings().has_history_database &&
        db::is_valid_inspection_id(run.comparison_id())) {
        if (mt::file_is_a_rename(run, file_rec, dropped_files)) {
            const mt::dropped_file_rec* dropped =
                mt::find_dropped_file(run, dropped_files, file_rec);
            mt::message_identity_set reported;
            for (const mt::line_with_messages_rec* line :
                 mt::line_with_messages_seqs::view(file.line_seq))
                reported.add(line->messages);
            for (const mt::line_with_messages_rec* line :
                 mt::line_with_messages_seqs::view(dropped->line_seq))
                driver.rows_of_line(static_cast<int>(line->line), line->messages, true,
                                    file_status_driver::rows_for::RENAMED_FILE_LINES, &reported);
        } else if (!file.dropped_messages.empty()) {
            // The messages the file's tables counted as dropped.
            const db::source_history_record* old_version = old_version_of(run, file_rec);
            if (old_version == nullptr)
                throw utils::constraint_error("no base version of the source file " +
                                              std::string(db::text(h.source_file_name(file_rec))));
            for (const db::message_record* m : file.dropped_messages) {
                const severity level =
                    db_message_leveling_and_suppression::calculate_message_probability_level(*m);
                if (is_shown_message(*m, level))
                    driver.dropped_message_row(*m, level, *old_version);
            }
        }
    }
    pages.finish();
}

}  // namespace st::message_status::html
