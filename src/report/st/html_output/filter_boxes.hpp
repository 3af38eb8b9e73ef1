// The check boxes of the filter forms on a file's status page and its
// annotation page: one box per value of a filtered column, whose click
// hands the column's name, the box's state and its value to the report
// window's filter function for the page.
#pragma once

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

}  // namespace st::html_output::filter_boxes
