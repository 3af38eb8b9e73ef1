#include "st/report_startup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "db/add_messages.hpp"
#include "db/comparison.hpp"
#include "st/be_message_leveling_and_suppression.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/db_message_patterns.hpp"
#include "utils/statistics.hpp"

namespace {

// Each start-up runs in a child process, so the packages of this test
// executable keep their own lazy start-up.  The child is a fresh run of the
// test executable ("threadsafe" style), not a fork, so start-ups that other
// tests ran before in this process do not count.
class ReportStartup : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ReportStartup, FillsTheLevelAndComparisonHooksOfTheLowerLayers) {
    EXPECT_EXIT(
        {
            st::report_startup::initialize();
            const bool messages =
                be::be_messages::set_message_level_function(nullptr) ==
                &st::be_message_leveling_and_suppression::level_by_message_patterns;
            const bool database = db::set_higher_probability_function(nullptr) ==
                                  &st::db_message_leveling_and_suppression::is_higher_probability;
            const bool comparison = st::db_message_patterns::set_comparison_inspection_function(
                                        nullptr) == &db::determine_inspection_id_for_old;
            std::_Exit(messages && database && comparison ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ReportStartup, OnlyTrindlesListAddsTheProgramModelsThreeStatistics) {
    EXPECT_EXIT(
        {
            st::report_startup::initialize();
            const auto shared = utils::statistics::length();
            st::report_startup::initialize();  // idempotent
            const bool same = utils::statistics::length() == shared;
            st::report_startup::initialize_trindle();
            const bool three_more = utils::statistics::length() == shared + 3;
            std::_Exit(same && three_more ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
