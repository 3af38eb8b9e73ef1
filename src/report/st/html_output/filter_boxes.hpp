// The filter forms on a file's status page and its annotation page: the
// parts both forms share (the form's head, its History column and its
// columns of boxes under a caption) and their check boxes, one box per value of a filtered column, whose click
// hands the column's name, the box's state and its value to the report
// window's filter function for the page.
#pragma once

#include <initializer_list>
#include <string_view>

#include "st/html_output/page_stream.hpp"

namespace st::html_output::filter_boxes {

// How a box is shown at first.  CHECKED_THEN_BLANK is CHECKED followed by a
// blank, as some boxes of the annotation page have always been written.
enum class box_state { CHECKED, CHECKED_THEN_BLANK, CHECKED_DISABLED, UNCHECKED };

struct filter_box {
    std::string_view name;   // the filtered column
    std::string_view value;  // the column's value, also the box's label
    std::string_view title;  // the tool tip; none when empty
    box_state state = box_state::CHECKED;
};

// A box of the status page, filtered by opener.Filter.
void status_filter_box(page_stream::stream& s, const filter_box& box);
// A box of the annotation page, filtered by opener.Annot_Filter over the
// page's number_of_procs procedure tables.
void annotation_filter_box(page_stream::stream& s, const filter_box& box, int number_of_procs);

// The head of a filter form: the outer table, its first cell, the bordered
// table holding the form "filter", and the form's caption row ("Filter
// Options").  The page writes the form's columns after it and closes it.
void form_head(page_stream::stream& s);

// How the boxes of a History column are shown at first.
struct history_states {
    box_state added;
    box_state dropped;
    box_state unchanged;
};

// The History column: opens the form's row of columns and writes the
// column, a box for each lineage of a message in the filtered column
// `name` (added "+", dropped "-", unchanged "U").  The row stays open for
// the page's further columns.  The boxes are the status page's, or the
// annotation page's over its number_of_procs procedure tables.
void status_history_column(page_stream::stream& s, std::string_view name,
                           const history_states& states);
void annotation_history_column(page_stream::stream& s, std::string_view name,
                               const history_states& states, int number_of_procs);

// A column of boxes under its caption ("Original Probability", "Annotation
// Kind"), a box in a row of its own for each of the values, which filter
// the column `name`, each shown as `state`.  It stands in the form's row
// of columns, after the History column where the form has one.  The boxes
// are the status page's, or the annotation page's over its number_of_procs
// procedure tables.
void status_box_column(page_stream::stream& s, std::string_view caption, std::string_view name,
                       std::initializer_list<std::string_view> values, box_state state);
void annotation_box_column(page_stream::stream& s, std::string_view caption, std::string_view name,
                           std::initializer_list<std::string_view> values, box_state state,
                           int number_of_procs);

}  // namespace st::html_output::filter_boxes
