/*
 * Assigns the chart library's global options one by one: output image, titles and fonts, axes and
 * scaling, colours, then fixed sizes. No assignment reads another option, so their order is free,
 * but a caller must set its own values after the call or lose them.
 */
#include "st/gdc_defaults.hpp"

#include <cfloat>

#include "utils/gdchart_options.hpp"

namespace st::gdc_defaults {

void set_gdc_defaults() {
    // The library's own default colour: the contrast of the background.
    constexpr unsigned long default_color = 0x02000000UL;
    // The lowest finite float marks a numeric option as not requested, which leaves zero usable as
    // a real axis limit.
    constexpr float no_value = -FLT_MAX;

    GDC_image_type = GDC_GIF;
    GDC_jpeg_quality = -1;
    GDC_generate_img = 1;
    GDC_hold_img = GDC_DESTROY_IMAGE;
    GDC_image = nullptr;

    // Clearing the pointers drops references to strings of an earlier chart; draw_totals, for one,
    // leaves its axis titles set.
    GDC_title = nullptr;
    GDC_xtitle = nullptr;
    GDC_ytitle = nullptr;
    GDC_ytitle2 = nullptr;
    GDC_title_size = GDC_MEDBOLD;
    GDC_ytitle_size = GDC_MEDBOLD;
    GDC_xtitle_size = GDC_MEDBOLD;
    GDC_yaxisfont_size = GDC_SMALL;
    GDC_xaxisfont_size = GDC_SMALL;
    GDC_annotation_font_size = GDC_SMALL;
    GDC_xaxis_angle = 90.0;

    GDC_ylabel_fmt = nullptr;
    GDC_ylabel2_fmt = nullptr;
    GDC_xlabel_ctl = nullptr;
    GDC_xlabel_spacing = 5;
    GDC_ylabel_density = 80;
    GDC_interpolations = 0;
    GDC_requested_ymin = no_value;
    GDC_requested_ymax = no_value;
    GDC_requested_yinterval = no_value;
    GDC_0Shelf = 1;
    GDC_grid = GDC_TICK_LABELS;
    GDC_ticks = GDC_TICK_LABELS;
    GDC_xaxis = 1;
    GDC_yaxis = 1;
    GDC_yaxis2 = 1;
    GDC_yval_style = 1;
    GDC_stack_type = GDC_STACK_DEPTH;
    GDC_3d_depth = 5.0F;
    GDC_3d_angle = 45;
    GDC_bar_width = 75;
    GDC_HLC_style = GDC_HLC_CLOSE_CONNECTED;
    GDC_HLC_cap_width = 25;
    GDC_annotation = nullptr;
    GDC_num_scatter_pts = 0;
    GDC_scatter = nullptr;
    GDC_thumbnail = 0;
    GDC_thumblabel = nullptr;
    GDC_thumbval = no_value;
    GDC_border = GDC_BORDER_ALL;

    GDC_BGColor = 0x000000UL;
    GDC_GridColor = 0xA0A0A0UL;
    // default_color lies above 0xFFFFFF, the largest RGB value, so it cannot be mistaken for a
    // colour chosen by a caller.
    GDC_LineColor = default_color;
    GDC_PlotColor = default_color;
    GDC_VolColor = 0xA0A0FFUL;
    GDC_TitleColor = default_color;
    GDC_XTitleColor = default_color;
    GDC_YTitleColor = default_color;
    GDC_YTitle2Color = default_color;
    GDC_XLabelColor = default_color;
    GDC_YLabelColor = default_color;
    GDC_YLabel2Color = default_color;
    GDC_ExtVolColor = nullptr;
    GDC_SetColor = nullptr;
    GDC_ExtColor = nullptr;
    GDC_transparent_bg = 0;
    GDC_BGImage = nullptr;

    GDC_hard_size = 0;
    GDC_hard_xorig = 0;
    GDC_hard_graphwidth = 0;
    GDC_hard_yorig = 0;
    GDC_hard_grapheight = 0;
}

}  // namespace st::gdc_defaults
