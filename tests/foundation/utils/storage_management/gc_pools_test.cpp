/*
 * Tests pools whose contents can be thrown away to regain memory. A filled pool joins the tail of
 * the collectable list once it is unpinned, and collect_one empties the pool at the head. Pinning,
 * cleaning or destroying a pool takes it off the list. The list is shared by the process, so the
 * tests rely on their local pools leaving it at the end of each scope.
 */
#include "utils/storage_management/gc_pools.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/fd_capture.hpp"
#include "utils/startup.hpp"
#include "utils/storage_management.hpp"

namespace {

namespace sm = utils::storage_management;
namespace gc = sm::gc_pools;
namespace sp = sm::subpools;
using test_capture::fd_capture;

class GcPools : public ::testing::Test {
protected:
    // One test lowers the allocation limit, so the limits are put back before each test.
    void SetUp() override {
        utils::startup::initialize_pools();
        sp::reset_limits();
    }
};

// A pool with something in it, pinned and filled, then left in the state
// the case asks for.
void fill(gc::gc_pool& pool) {
    // Declared first so that it is released last. The construction must be paused before the pin
    // goes, because a pool unpinned in mid-construction is emptied instead of listed.
    gc::pinned pin(pool);
    gc::start_construction(pool);
    (void)pool.allocate(100, 8);
    gc::pause_construction(pool);
}

TEST_F(GcPools, UnpinnedPoolsAreCollectedOldestFirst) {
    gc::gc_pool a("Pool_A");
    gc::gc_pool b("Pool_B");
    fill(a);
    fill(b);
    EXPECT_EQ(gc::collectable().length(), 2u);
    // The order is that of unpinning: a was filled, and so unpinned, before b.
    EXPECT_EQ(&gc::collectable().first(), &a);
    EXPECT_TRUE(gc::collect_one("test"));
    EXPECT_TRUE(sp::is_empty(a));
    EXPECT_FALSE(sp::is_empty(b));
    EXPECT_TRUE(gc::collect_one("test"));
    EXPECT_TRUE(sp::is_empty(b));
    EXPECT_FALSE(gc::collect_one("test"));
}

TEST_F(GcPools, AnAbandonedConstructionIsEmptiedWhenUnpinned) {
    gc::gc_pool pool("Abandoned_Pool");
    try {
        gc::pinned pin(pool);
        gc::start_construction(pool);
        (void)pool.allocate(100, 8);
        // Leaves the construction neither paused nor finished. Unwinding destroys the pin before
        // the handler runs, and that release empties the pool.
        throw std::runtime_error("reading failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(sp::is_empty(pool));
    EXPECT_FALSE(pool.is_under_construction());
    EXPECT_FALSE(gc::collectable().is_on_list(pool));
    EXPECT_FALSE(pool.pinned);
}

TEST_F(GcPools, DoNotCollectKeepsThePoolOffTheListAndItsContents) {
    gc::gc_pool pool("Kept_Pool");
    {
        gc::pinned pin(pool);
        gc::start_construction(pool);
        gc::do_not_collect(pool);
        (void)pool.allocate(100, 8);
        gc::finish_construction(pool);
    }
    EXPECT_FALSE(gc::collectable().is_on_list(pool));
    EXPECT_FALSE(gc::collect_one("test"));
    EXPECT_FALSE(sp::is_empty(pool));
}

TEST_F(GcPools, PinningTakesAPoolOffTheList) {
    gc::gc_pool a("Pinned_Again");
    gc::gc_pool b("Left_Alone");
    fill(a);
    fill(b);
    {
        gc::pinned pin(a);
        EXPECT_FALSE(gc::collectable().is_on_list(a));
        EXPECT_TRUE(gc::collect_one("test"));  // takes b, not the pinned a
        EXPECT_TRUE(sp::is_empty(b));
        EXPECT_FALSE(sp::is_empty(a));
        // Only a still has contents and it is pinned, so there is nothing to take and the call
        // returns false.
        EXPECT_FALSE(gc::collect_one("test"));
    }
    // Unpinned again, it waits at the tail.
    EXPECT_TRUE(gc::collectable().is_on_list(a));
}

TEST_F(GcPools, CleaningOrDestroyingTakesAPoolOffTheList) {
    gc::gc_pool a("Cleaned_Pool");
    fill(a);
    gc::clean(a, sp::clean_reason::OTHER_REASON);
    EXPECT_FALSE(gc::collectable().is_on_list(a));
    {
        gc::gc_pool b("Destroyed_Pool");
        fill(b);
        EXPECT_TRUE(gc::collectable().is_on_list(b));
    }
    // A destroyed pool must not stay listed, or the collector would later reach a dead object.
    EXPECT_TRUE(gc::collectable().is_empty());
}

TEST_F(GcPools, PoolLineEndsWithCollWhileWaiting) {
    gc::gc_pool pool("Waiting_Pool");
    fill(pool);
    std::string waiting;
    {
        fd_capture out(1);
        sm::dump_pool(pool);
        waiting = out.text();
    }
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // of the line.
    EXPECT_EQ(waiting.rfind("Gc_Pool ", 0), 0u) << waiting;  // not under construction
    EXPECT_NE(waiting.find("Waiting_Pool 1 allocs; 112 bytes(0 freed) PROT_READ_WRITE ("),
              std::string::npos)
        << waiting;
    // The expected ending is eight characters long, counting the newline.
    EXPECT_EQ(waiting.substr(waiting.size() - 8), "); Coll\n");
    gc::pinned pin(pool);
    fd_capture out(1);
    sm::dump_pool(pool);
    EXPECT_EQ(out.text().find("; Coll"), std::string::npos);
}

TEST_F(GcPools, RegionsAskTheCollectorBeforeANewBlockAboveTheLimit) {
    gc::gc_pool victim("Victim_Pool");
    fill(victim);
    const auto count = gc::gc_count();
    // With a limit of 0, the first block the worker needs is already above it, so the collector
    // runs before that block is obtained and empties the victim.
    sp::set_gc_allocation_limit(0);
    sp::subpool worker("Worker_Pool");
    (void)worker.allocate(8, 8);
    EXPECT_TRUE(sp::is_empty(victim));
    EXPECT_GT(gc::gc_count(), count);
    sp::reset_limits();
}

}  // namespace
