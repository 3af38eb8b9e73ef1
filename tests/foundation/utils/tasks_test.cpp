/*
 * Checks that after a reset there is no environment task to abort, so the attempt raises
 * program_error, that initialize records the calling thread, and that an abortable_region lasts
 * only for its scope.
 */
#include "utils/tasks.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "utils/exceptions.hpp"

namespace {

TEST(Tasks, EnvironmentTaskAndAbortableRegion) {
    utils::tasks::reset_for_tests();
    EXPECT_THROW(utils::tasks::abort_the_environment_task(), utils::program_error);
    utils::tasks::initialize();
    EXPECT_EQ(utils::tasks::the_environment_task(), std::this_thread::get_id());
    EXPECT_FALSE(utils::tasks::abort_deferred());
    EXPECT_FALSE(utils::tasks::abort_allowed());
    {
        utils::tasks::abortable_region region;
        EXPECT_TRUE(utils::tasks::in_abortable_region());
    }
    EXPECT_FALSE(utils::tasks::in_abortable_region());
}

}  // namespace
