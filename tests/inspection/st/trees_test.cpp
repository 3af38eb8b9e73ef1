/*
 * Checks that st::trees start-up registers a single statistics object, and that the printed report
 * counts it among its items but leaves out its section.
 */
#include "st/trees.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/fd_capture.hpp"
#include "utils/sequences.hpp"
#include "utils/statistics.hpp"

namespace {

TEST(Trees, StartUpAddsOneStatisticsObjectThatAnUnusedRunDoesNotPrint) {
    utils::statistics::initialize();
    // Sequences register their shared statistics at first use; have that
    // done before counting.
    utils::sequences::instance<int, 4, 8, "Warm_Up_Seqs">::initialize();
    // Compared as a difference, because the warm-up above has already registered objects of its
    // own.
    const auto objects_before = utils::statistics::length();

    st::trees::initialize();
    st::trees::initialize();  // start-up is idempotent
    EXPECT_EQ(utils::statistics::length(), objects_before + 1);

    test_capture::fd_capture out(1);
    utils::statistics::do_print_statistics("idle", 3);
    const std::string report = out.text();
    EXPECT_EQ(st::trees::tree_seqs::statistics_heading(),
              "Tree_Seqs statistics -- Element_Size = " + std::to_string(sizeof(void*)) + " bytes");
    // The heading checked above contains "Tree_Seqs", so its absence shows the section was
    // skipped, while the item count below still includes the object.
    EXPECT_EQ(report.find("Tree_Seqs"), std::string::npos) << report;
    EXPECT_NE(report.find("###Statistics: idle -- " + std::to_string(utils::statistics::length()) +
                          " items"),
              std::string::npos)
        << report;
}

}  // namespace
