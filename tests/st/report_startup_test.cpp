/*
 * Checks what the start-up calls leave behind by running them in a forked child, which folds its
 * findings into one exit status, 0 when all held, that the parent asserts.
 */
#include "st/report_startup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "db/add_messages.hpp"
#include "st/be_message_leveling_and_suppression.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "utils/statistics.hpp"

namespace {

// Each start-up runs in a child process, so the packages of this test
// executable keep their own lazy start-up.

TEST(ReportStartup, FillsTheLevelHooksOfTheAnalyzerMessagesAndTheDatabase) {
    // Passing nullptr to each setter is how the installed hook is read: the return value is
    // compared with the expected function. Both calls run before the verdict.
    EXPECT_EXIT(
        {
            st::report_startup::initialize();
            const bool messages = be::be_messages::set_message_level_function(nullptr) ==
                                  &st::be_message_leveling_and_suppression::level_by_message_patterns;
            const bool database = db::set_higher_probability_function(nullptr) ==
                                  &st::db_message_leveling_and_suppression::is_higher_probability;
            std::_Exit(messages && database ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Counts are relative to the length after the first call: were that 10, the repeat must leave 10
// and initialize_trindle must give 13.
TEST(ReportStartup, OnlyTrindlesListAddsTheProgramModelsThreeStatistics) {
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
