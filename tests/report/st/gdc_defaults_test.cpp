/*
 * Checks that `set_gdc_defaults` puts the chart library's global options back to their starting
 * values. The test first overwrites a number of them, makes the one call, then compares these and
 * further options with fixed values. The options are globals shared by every chart in the process,
 * so a value left over would reach the next one.
 */
#include "st/gdc_defaults.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "utils/gdchart_options.hpp"

namespace {

// The options the error-history chart sets, then a few more: every one is
// back at its starting value after set_gdc_defaults.
TEST(GdcDefaults, ResetsTheOptionsAChartChanged) {
    // The options hold plain pointers to these locals, so the reset must clear them before the
    // test's scope ends.
    char title[] = "Messages";
    unsigned long colors[] = {0xCC3333};
    GDC_BGColor = 0xFFFFFF;
    GDC_LineColor = 0x000000;
    GDC_GridColor = 0xFFFFFF;
    GDC_ytitle = title;
    GDC_xtitle = title;
    GDC_title = title;
    GDC_requested_yinterval = 1.0F;
    GDC_stack_type = GDC_STACK_LAYER;
    GDC_SetColor = colors;
    GDC_3d_depth = 9.0F;
    GDC_xaxis = 0;
    GDC_image_type = GDC_PNG;

    st::gdc_defaults::set_gdc_defaults();

    EXPECT_EQ(GDC_BGColor, 0x000000UL);
    EXPECT_EQ(GDC_LineColor, 0x02000000UL);
    EXPECT_EQ(GDC_GridColor, 0xA0A0A0UL);
    // Not changed above, as with several options below: the check covers its value after the call,
    // not a change undone.
    EXPECT_EQ(GDC_VolColor, 0xA0A0FFUL);
    EXPECT_EQ(GDC_ytitle, nullptr);
    EXPECT_EQ(GDC_xtitle, nullptr);
    EXPECT_EQ(GDC_title, nullptr);
    EXPECT_EQ(GDC_SetColor, nullptr);
    EXPECT_EQ(GDC_stack_type, GDC_STACK_DEPTH);
    EXPECT_EQ(GDC_image_type, GDC_GIF);
    EXPECT_EQ(GDC_3d_depth, 5.0F);
    EXPECT_EQ(GDC_xaxis, 1);
    // "No value requested": the lowest finite single-precision value.
    std::uint32_t bits;
    // Copying the bytes compares the exact bit pattern, which is that of `-FLT_MAX`.
    std::memcpy(&bits, &GDC_requested_yinterval, sizeof bits);
    EXPECT_EQ(bits, 0xFF7FFFFFu);
    EXPECT_EQ(GDC_requested_ymin, -FLT_MAX);
    EXPECT_EQ(GDC_thumbval, -FLT_MAX);
    EXPECT_EQ(GDC_jpeg_quality, -1);
    EXPECT_EQ(GDC_title_size, GDC_MEDBOLD);
    EXPECT_EQ(GDC_xaxisfont_size, GDC_SMALL);
    EXPECT_EQ(GDC_xaxis_angle, 90.0);
    EXPECT_EQ(GDC_xlabel_spacing, 5);
    EXPECT_EQ(GDC_ylabel_density, 80);
    EXPECT_EQ(GDC_grid, GDC_TICK_LABELS);
    EXPECT_EQ(GDC_3d_angle, 45);
    EXPECT_EQ(GDC_bar_width, 75);
    EXPECT_EQ(GDC_HLC_style, GDC_HLC_CLOSE_CONNECTED);
    EXPECT_EQ(GDC_HLC_cap_width, 25);
    EXPECT_EQ(GDC_border, GDC_BORDER_ALL);
}

}  // namespace
