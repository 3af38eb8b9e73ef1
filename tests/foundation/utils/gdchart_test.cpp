/*
 * Draws a small chart through write_graph, then checks what reaches the disk and which exceptions
 * come back. The fixture's labels, colours and data are sized for three points in two sets. The
 * success case reads the file back, and the refusal cases change one argument at a time and look
 * for the exception and, for bad sizes, for the absence of a file.
 */
#include "utils/gdchart.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_directory.hpp"
#include "utils/exceptions.hpp"
#include "utils/gdchart_options.hpp"

namespace fs = std::filesystem;
using utils::gdchart::chart_type;

namespace {

class GdchartTest : public ::testing::Test {
protected:
    test_support::scratch_directory scratch_{"gdchart_test"};
    // Initialised from scratch_, so it has to stay declared after it; members are built in
    // declaration order.
    const fs::path dir_ = scratch_.path();
    char l1_[4] = "r1";
    char l2_[4] = "r2";
    char l3_[4] = "r3";
    utils::gdchart::array_of_labels labels_{l1_, l2_, l3_};
    utils::gdchart::array_of_colors colors_{0xFF0000, 0x00FF00};
    // Two sets of three points: 3 * 2 = 6 values.
    utils::gdchart::array_of_data data_{1, 2, 3, 4, 5, 6};
};

TEST_F(GdchartTest, WritesGif) {
    const std::string out = (dir_ / "history.gif").string();
    utils::gdchart::write_graph(300, 200, utils::spellings::intern(out), chart_type::GDC_3DBAR,
                                colors_, 3, 2, labels_, data_);
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stops the test here if the file is missing or nearly empty, since the checks below need its
    // first bytes.
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 4), "GIF8");
    EXPECT_EQ(GDC_image_type, GDC_GIF);
    // The global still points at the fixture's own array after the call, not at a copy.
    EXPECT_EQ(GDC_SetColor, colors_.data());
}

TEST_F(GdchartTest, OversizeRefusedBeforeFileIsCreated) {
    const std::string out = (dir_ / "big.gif").string();
    for (auto [w, h] : {std::pair{32768, 100}, std::pair{100, 32768}, std::pair{-1, 100}}) {
        EXPECT_THROW(utils::gdchart::write_graph(w, h, out, chart_type::GDC_3DBAR, colors_, 3, 2,
                                                 labels_, data_),
                     utils::constraint_error)
            << w << "x" << h;
        EXPECT_FALSE(fs::exists(out));
    }
    // Arrays shorter than the counts say are refused the same way: three
    // data sets but two colours, four points but three labels.
    EXPECT_THROW(utils::gdchart::write_graph(300, 200, out, chart_type::GDC_3DBAR, colors_, 2, 3,
                                             labels_, data_),
                 utils::constraint_error);
    // Four points in one set need four values and one colour, which the fixture has, so only the
    // three labels fall short.
    EXPECT_THROW(utils::gdchart::write_graph(300, 200, out, chart_type::GDC_3DBAR, colors_, 4, 1,
                                             labels_, data_),
                 utils::constraint_error);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(GdchartTest, UnopenableFileIsCannotCreate) {
    // The directory "missing" is not made, so the file cannot be opened although the arguments are
    // good.
    const std::string out = (dir_ / "missing" / "chart.gif").string();
    try {
        utils::gdchart::write_graph(300, 200, out, chart_type::GDC_3DBAR, colors_, 3, 2, labels_,
                                    data_);
        FAIL() << "no exception";
    } catch (const utils::cannot_create_file& e) {
        EXPECT_STREQ(e.name(), "UTILS.CANNOT_CREATE_FILE");
        // rfind with position 0 can match only at the start, so this is a prefix test; the text
        // after "cannot create" is left open.
        EXPECT_EQ(std::string(e.message()).rfind(" " + out + ": cannot create", 0), 0u)
            << e.message();
    }
}

}  // namespace
