#include "utils/storage_management/basic_pools.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "support/fd_capture.hpp"
#include "utils/debugging.hpp"
#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"
#include "utils/startup.hpp"
#include "utils/statistics.hpp"
#include "utils/storage_management.hpp"

namespace {

namespace sm = utils::storage_management;
namespace bp = sm::basic_pools;
using test_capture::fd_capture;

void* no_heap(std::size_t) { return nullptr; }

class BasicPools : public ::testing::Test {
protected:
    void SetUp() override {
        utils::program_exit::initialize();
        utils::program_exit::errors::initialize();
        utils::startup::initialize_pools();
        utils::statistics::set_statistics_verbosity(0);
    }
    void TearDown() override { bp::reset(); }

    // A limit just above what is in use now, so the next request of more
    // than `room` bytes passes it.
    static sm::byte_count limit_with_room(std::size_t room) {
        return static_cast<sm::byte_count>(bp::bytes_in_use() + room);
    }
};

// Allocates and expects the out-of-memory procedure; returns what it wrote.
std::string expect_out_of_memory(sm::named_pool& pool, std::size_t size) {
    fd_capture out(1);
    try {
        (void)pool.allocate(size, 8);
        ADD_FAILURE() << "no failure for " << size << " bytes";
    } catch (const sm::memory_limit& e) {
        EXPECT_STREQ(e.name(), "UTILS.STORAGE_MANAGEMENT.MEMORY_LIMIT");
        EXPECT_EQ(e.message(), " utils.storage_management.basic_pools:200");
    }
    return out.text();
}

TEST_F(BasicPools, OutOfMemoryFreesTheReserveLendsMoreAndSaysItOnceThenAgain) {
    const sm::byte_count limit = limit_with_room(1'000);
    bp::reset(limit);
    bp::leaky_pool pool("Hungry_Pool");
    ASSERT_TRUE(bp::holds_reserve_memory());
    const auto in_use = bp::bytes_in_use();

    // First event: the limit is passed.
    EXPECT_EQ(expect_out_of_memory(pool, 2'000), "\nout of memory -- limit reached\n");
    EXPECT_EQ(bp::bytes_in_use(), in_use);  // the refused request left no trace
    EXPECT_TRUE(bp::already_out_of_memory());
    EXPECT_FALSE(bp::holds_reserve_memory());
    EXPECT_EQ(bp::hard_allocation_limit(), limit + bp::out_of_memory_limit_raise);
    EXPECT_EQ(bp::allocation_limit(), limit + bp::out_of_memory_limit_raise);
    EXPECT_EQ(utils::statistics::statistics_verbosity(), 4);

    // The lent room lets the handlers work.
    void* p = pool.allocate(2'000, 8);
    pool.deallocate(p, 2'000, 8);

    // Second event, past the raised limit: no second raise.
    EXPECT_EQ(expect_out_of_memory(pool, 40'000'000),
              "Out of memory again!\nout of memory -- limit reached\n");
    EXPECT_EQ(bp::allocation_limit(), limit + bp::out_of_memory_limit_raise);

    // The heap itself refuses.
    bp::set_heap_for_test(no_heap);
    EXPECT_EQ(expect_out_of_memory(pool, 100),
              "Out of memory again!\nout of memory -- malloc failed\n");
    bp::set_heap_for_test(nullptr);
    EXPECT_EQ(bp::bytes_in_use(), in_use);
    EXPECT_EQ(pool.get_memory_stats().allocations, 1);
}

TEST_F(BasicPools, AFailedHeapIsTheFirstEventWhenTheLimitHoldsAndTheStatusesAreRegistered) {
    bp::reset();
    bp::leaky_pool pool("Refused_Pool");
    bp::set_heap_for_test(no_heap);
    EXPECT_EQ(expect_out_of_memory(pool, 64), "\nout of memory -- malloc failed\n");
    bp::set_heap_for_test(nullptr);
    EXPECT_EQ(bp::malloc_failed().stat, 121);
    EXPECT_EQ(bp::limit_reached().stat, 122);
    EXPECT_EQ(utils::program_exit::badness(121),
              utils::program_exit::badness_enum::FATAL_INTERNAL_ERROR);
    EXPECT_EQ(utils::program_exit::badness(122),
              utils::program_exit::badness_enum::RECOVERABLE_INTERNAL_ERROR);
}

TEST_F(BasicPools, FaultTolerantRunKeepsTheStatisticsVerbosity) {
    bp::reset(limit_with_room(10));
    bp::leaky_pool pool("Tolerant_Pool");
    utils::debugging::fault_tolerant = true;
    expect_out_of_memory(pool, 100);
    utils::debugging::fault_tolerant = false;
    EXPECT_EQ(utils::statistics::statistics_verbosity(), 0);
}

TEST_F(BasicPools, ResetIncreaseAndAlmostOutOfMemory) {
    bp::reset(limit_with_room(10));
    bp::leaky_pool pool("Reset_Pool");
    expect_out_of_memory(pool, 100);
    bp::reset_already_out_of_memory();
    EXPECT_FALSE(bp::already_out_of_memory());
    EXPECT_TRUE(bp::holds_reserve_memory());
    EXPECT_EQ(bp::allocation_limit(), bp::initial_hard_allocation_limit());
    // Within 40,000,000 bytes of the limit counts as almost out of memory.
    EXPECT_TRUE(bp::almost_out_of_memory());
    const sm::byte_count before = bp::initial_hard_allocation_limit();
    bp::increase_memory_limit();
    EXPECT_FALSE(bp::holds_reserve_memory());
    EXPECT_EQ(bp::initial_hard_allocation_limit(), before + bp::increase_limit_step);
    EXPECT_EQ(bp::hard_allocation_limit(), bp::initial_hard_allocation_limit());
    EXPECT_EQ(bp::allocation_limit(), bp::initial_hard_allocation_limit());
    EXPECT_FALSE(bp::almost_out_of_memory());
}

TEST_F(BasicPools, ABasicPoolReportsItsLeakAndALeakyPoolStaysSilent) {
    void* kept[2];
    std::string text;
    {
        fd_capture out(1);
        {
            bp::basic_pool basic("Leaking_Basic_Pool");
            kept[0] = basic.allocate(100, 8);
        }
        {
            bp::leaky_pool leaky("Leaking_Leaky_Pool");
            kept[1] = leaky.allocate(100, 8);
        }
        {
            bp::basic_pool tidy("Tidy_Basic_Pool");
            tidy.deallocate(tidy.allocate(100, 8), 100, 8);
        }
        text = out.text();
    }
    EXPECT_EQ(
        text,
        "Storage leak: Basic_Pool under-constr Leaking_Basic_Pool 1 allocs; 108 bytes(0 freed)\n");
    std::free(kept[0]);
    std::free(kept[1]);
}

// The whole road: the limit is passed, the handler records the status, the
// program ends through the exit statuses, and the exit hook writes the full
// statistics report because the out-of-memory event raised its verbosity.
void run_out_of_memory_to_the_end(bool heap_fails) {
    ::dup2(2, 1);  // the report goes to standard output; the check reads stderr
    utils::program_exit::initialize();
    utils::program_exit::errors::initialize();
    utils::statistics::initialize();
    utils::startup::initialize_pools();
    utils::program_exit::reset_status();
    bp::leaky_pool pool("Doomed_Pool");
    // In use until the program ends: the report counts it as not freed.
    [[maybe_unused]] static void* volatile in_use;
    in_use = pool.allocate(500, 8);
    // Room for the request when the heap is the one to refuse.
    bp::reset(static_cast<sm::byte_count>(bp::bytes_in_use() + (heap_fails ? 1'000'000 : 1'000)));
    if (heap_fails) bp::set_heap_for_test(no_heap);
    try {
        (void)pool.allocate(2'000, 8);
    } catch (const sm::memory_limit&) {
        utils::program_exit::update_error_status(heap_fails ? bp::malloc_failed()
                                                            : bp::limit_reached());
    }
    bp::set_heap_for_test(nullptr);
    try {
        utils::program_exit::exit_program();
    } catch (const utils::program_exit::exit_request& r) {
        std::exit(r.stat);
    }
}

TEST(OutOfMemoryEndToEnd, TheStatusIsTheExitCodeAndTheReportFollows) {
    const char* report =
        "out of memory -- limit reached\n.*"
        "###Statistics: Exit_Program -- [0-9]+ items\n.*"
        "Basic_Pools Statistics_Pools statistics -- [0-9]+ pools.*"
        "Leaky_Pool under-constr Doomed_Pool 1 allocs; 508 bytes\\(0 freed\\).*"
        "Never_Freed_Pools Statistics_Pools statistics.*"
        "Subpools Statistics_Pools statistics.*"
        "Spellings statistics:.*"
        "Subpools statistics:.*"
        "##End Statistics: Exit_Program\n";
    EXPECT_EXIT(run_out_of_memory_to_the_end(false), ::testing::ExitedWithCode(122), report);
    EXPECT_EXIT(run_out_of_memory_to_the_end(true), ::testing::ExitedWithCode(121),
                "\nout of memory -- malloc failed\n.*###Statistics: Exit_Program.*##End "
                "Statistics: Exit_Program\n");
}

}  // namespace
