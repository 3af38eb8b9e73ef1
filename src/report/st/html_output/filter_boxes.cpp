#include "st/html_output/filter_boxes.hpp"

namespace st::html_output::filter_boxes {

namespace {

namespace ps = page_stream;
using namespace ps::writing;

// A box is its input element (name, value, an optional title), the click
// of its page, its state and its label, which closes the cell it stands in.
// The first two lines end in a blank.

constexpr page_template<attribute, attribute> box_input =
    R"html(<INPUT type="checkbox" name="%1" value="%2" 
)html";

constexpr page_template<attribute> box_title = R"html(  title="%1" 
)html";

constexpr page_template<script_in_attribute> status_click =
    R"html(  onClick="opener.Filter('%1', this.checked, this.value)" )html";

constexpr page_template<script_in_attribute, number> annotation_click =
    R"html(  onClick="opener.Annot_Filter('%1', this.checked, this.value, '%2')" )html";

constexpr section checked = "CHECKED";
constexpr section checked_then_blank = "CHECKED ";
constexpr section checked_disabled = "CHECKED DISABLED";
constexpr section unchecked = "UNCHECKED";

constexpr page_template<html_text> box_label = R"html(>%1</TD>
)html";

// The head of a form, up to and including its caption row.
constexpr section form_head_rows = R"html(<TABLE BORDER="0" WIDTH="90%">
  <TR>
    <TD align="left">
      <TABLE BORDER="3">
        <FORM name="filter">
        <TR>
          <TD>
            <CAPTION>Filter Options</CAPTION>
          </TD>
        </TR>
)html";

// The History column in the row it opens; its boxes each stand in a cell
// these sections open.  The column's first line ends in a blank.
constexpr section history_start = R"html(        <TR>
          <TD>History:<BR> 
            <TABLE BORDER="0">
              <TR>
                <TD>
)html";

constexpr section after_added_box = R"html(                <TD><I>added</I></TD>
              </TR>
              <TR>
                <TD>
)html";

constexpr section after_dropped_box = R"html(                <TD><I>dropped</I></TD>
              </TR>
              <TR>
                <TD>
)html";

constexpr section after_unchanged_box = R"html(                <TD><I>unchanged</I></TD>
              </TR>
            </TABLE>
          </TD>
)html";

// A column of boxes in the row it stands in: its caption (%1), then its
// boxes, each in a cell these sections open.  The caption's line ends in a
// blank.
constexpr page_template<html_text> box_column_start = R"html(          <TD> %1:<BR> 
            <TABLE BORDER="0">
              <TR>
                <TD>
)html";

constexpr section between_column_boxes = R"html(              </TR>
              <TR>
                <TD>
)html";

constexpr section box_column_end = R"html(              </TR>
            </TABLE>
          </TD>
)html";

void box_start(ps::stream& s, const filter_box& box) {
    s.put(box_input, box.name, box.value);
    if (!box.title.empty()) s.put(box_title, box.title);
}

void box_end(ps::stream& s, const filter_box& box) {
    switch (box.state) {
        case box_state::CHECKED:
            s.put(checked);
            break;
        case box_state::CHECKED_THEN_BLANK:
            s.put(checked_then_blank);
            break;
        case box_state::CHECKED_DISABLED:
            s.put(checked_disabled);
            break;
        case box_state::UNCHECKED:
            s.put(unchecked);
            break;
    }
    s.put(box_label, box.value);
}

// The History column, each box written by write_box, which takes the box.
template <class box_writer>
void history_column(ps::stream& s, std::string_view name, const history_states& states,
                    box_writer write_box) {
    s.put(history_start);
    write_box(filter_box{name, "+", "added since base inspection", states.added});
    s.put(after_added_box);
    write_box(filter_box{name, "-", "dropped since base inspection", states.dropped});
    s.put(after_dropped_box);
    write_box(filter_box{name, "U", "unchanged since base inspection", states.unchanged});
    s.put(after_unchanged_box);
}

// A column of boxes, each written by write_box, which takes the box.
template <class box_writer>
void box_column(ps::stream& s, std::string_view caption, std::string_view name,
                std::initializer_list<std::string_view> values, box_state state,
                box_writer write_box) {
    s.put(box_column_start, caption);
    bool first = true;
    for (std::string_view value : values) {
        if (!first) s.put(between_column_boxes);
        first = false;
        write_box(filter_box{name, value, "", state});
    }
    s.put(box_column_end);
}

}  // namespace

void status_filter_box(ps::stream& s, const filter_box& box) {
    box_start(s, box);
    s.put(status_click, box.name);
    box_end(s, box);
}

void annotation_filter_box(ps::stream& s, const filter_box& box, int number_of_procs) {
    box_start(s, box);
    s.put(annotation_click, box.name, number_of_procs);
    box_end(s, box);
}

void form_head(ps::stream& s) { s.put(form_head_rows); }

void status_history_column(ps::stream& s, std::string_view name, const history_states& states) {
    history_column(s, name, states, [&s](const filter_box& box) { status_filter_box(s, box); });
}

void annotation_history_column(ps::stream& s, std::string_view name, const history_states& states,
                               int number_of_procs) {
    history_column(s, name, states, [&s, number_of_procs](const filter_box& box) {
        annotation_filter_box(s, box, number_of_procs);
    });
}

void status_box_column(ps::stream& s, std::string_view caption, std::string_view name,
                       std::initializer_list<std::string_view> values, box_state state) {
    box_column(s, caption, name, values, state,
               [&s](const filter_box& box) { status_filter_box(s, box); });
}

void annotation_box_column(ps::stream& s, std::string_view caption, std::string_view name,
                           std::initializer_list<std::string_view> values, box_state state,
                           int number_of_procs) {
    box_column(s, caption, name, values, state, [&s, number_of_procs](const filter_box& box) {
        annotation_filter_box(s, box, number_of_procs);
    });
}

}  // namespace st::html_output::filter_boxes
