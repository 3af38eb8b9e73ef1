// Thin binding to the chart library: draws one chart into a GIF file.
//
// The library's option variables (titles, fonts, colours, 3D depth, ...)
// are defined by gdchart.cpp, the one place that includes the library's
// headers; callers that set them include utils/gdchart_options.hpp.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "utils/output/streams.hpp"
#include "utils/spellings.hpp"

namespace utils::gdchart {

// The library's chart types, in the library's order.
enum class chart_type {
    GDC_LINE,
    GDC_AREA,
    GDC_BAR,
    GDC_FLOATINGBAR,
    GDC_HILOCLOSE,
    GDC_COMBO_LINE_BAR,
    GDC_COMBO_HLC_BAR,
    GDC_COMBO_LINE_AREA,
    GDC_COMBO_LINE_LINE,
    GDC_COMBO_HLC_AREA,
    GDC_3DHILOCLOSE,
    GDC_3DCOMBO_LINE_BAR,
    GDC_3DCOMBO_LINE_AREA,
    GDC_3DCOMBO_LINE_LINE,
    GDC_3DCOMBO_HLC_BAR,
    GDC_3DCOMBO_HLC_AREA,
    GDC_3DBAR,
    GDC_3DFLOATINGBAR,
    GDC_3DAREA,
    GDC_3DLINE,
};

// The library's stacking modes, in the library's order.
enum class stack_type { GDC_STACK_DEPTH, GDC_STACK_SUM, GDC_STACK_BESIDE, GDC_STACK_LAYER };

// One colour per data set, 0xRRGGBB, in the library's own colour type.
using array_of_colors = std::vector<unsigned long>;
// One NUL-terminated x-axis label per point.
using array_of_labels = std::vector<char*>;
// Data set by data set, point by point within a set.
using array_of_data = std::vector<float>;

// Draws a chart of number_of_data sets of number_of_points values each into
// the GIF file `output` (created or truncated).  Width and height must be
// below 32768; the spans must hold at least number_of_data colours,
// number_of_points labels and number_of_data * number_of_points values
// (CONSTRAINT_ERROR otherwise, before the file is touched).  A file that
// cannot be opened raises UTILS.CANNOT_CREATE_FILE.  Only chart types that
// draw the data sets alone are served (no combination series).
void write_graph(int width, int height, std::string_view output, chart_type type_of_graph,
                 std::span<unsigned long> colors, int number_of_points, int number_of_data,
                 std::span<char*> labels, std::span<float> data);
// The same chart put into the stream `output`, drawn in memory first.
void write_graph(int width, int height, output::streams::stream& output, chart_type type_of_graph,
                 std::span<unsigned long> colors, int number_of_points, int number_of_data,
                 std::span<char*> labels, std::span<float> data);
void write_graph(int width, int height, spellings::spelling output, chart_type type_of_graph,
                 std::span<unsigned long> colors, int number_of_points, int number_of_data,
                 std::span<char*> labels, std::span<float> data);

}  // namespace utils::gdchart
