/*
 * Pins down the exact HTML of the two filter-box writers, blanks and line ends included. A writer
 * runs on a page stream laid over an in-memory stream, and the text collected there is compared as
 * one string. Both forms build the same nested table and differ in the script function they call
 * on the opener window and in its arguments.
 */
#include "st/html_output/filter_boxes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "utils/output/streams/storage.hpp"

namespace {

namespace boxes = st::html_output::filter_boxes;
namespace ps = st::html_output::page_stream;

// The contents are read while the page stream is still alive, so a writer's text must have reached
// the storage stream by then without help from a destructor.
std::string written(auto&& write) {
    utils::output::streams::storage::stream out;
    ps::stream s(out);
    write(s);
    return out.contents();
}

// A column of boxes as both filter forms show it: the caption, a row per
// box, each box's click handing its column to the page's filter, and the
// column's cell closed.
TEST(FilterBoxes, ColumnsOfBoxesUnderTheirCaption) {
    const std::string status = written([](ps::stream& s) {
        boxes::status_box_column(s, "Original Probability", "original_probability", {"High", "Low"},
                                 boxes::box_state::CHECKED_DISABLED);
    });
    // A click passes three values: the column name, the new checked state and the box's value.
    // CHECKED_DISABLED leaves no blank before the closing bracket.
    EXPECT_EQ(status,
              "          <TD> Original Probability:<BR> \n"
              "            <TABLE BORDER=\"0\">\n"
              "              <TR>\n"
              "                <TD>\n"
              "<INPUT type=\"checkbox\" name=\"original_probability\" value=\"High\" \n"
              "  onClick=\"opener.Filter('original_probability', this.checked, this.value)\" "
              "CHECKED DISABLED>High</TD>\n"
              "              </TR>\n"
              "              <TR>\n"
              "                <TD>\n"
              "<INPUT type=\"checkbox\" name=\"original_probability\" value=\"Low\" \n"
              "  onClick=\"opener.Filter('original_probability', this.checked, this.value)\" "
              "CHECKED DISABLED>Low</TD>\n"
              "              </TR>\n"
              "            </TABLE>\n"
              "          </TD>\n");

    const std::string annotation = written([](ps::stream& s) {
        boxes::annotation_box_column(s, "Annotation Kind", "annotation_kind", {"pre"},
                                     boxes::box_state::CHECKED_THEN_BLANK, 3);
    });
    // The trailing 3 becomes a fourth, quoted argument of Annot_Filter, and CHECKED_THEN_BLANK
    // leaves a blank after CHECKED.
    EXPECT_EQ(annotation,
              "          <TD> Annotation Kind:<BR> \n"
              "            <TABLE BORDER=\"0\">\n"
              "              <TR>\n"
              "                <TD>\n"
              "<INPUT type=\"checkbox\" name=\"annotation_kind\" value=\"pre\" \n"
              "  onClick=\"opener.Annot_Filter('annotation_kind', this.checked, this.value, "
              "'3')\" CHECKED >pre</TD>\n"
              "              </TR>\n"
              "            </TABLE>\n"
              "          </TD>\n");
}

}  // namespace
