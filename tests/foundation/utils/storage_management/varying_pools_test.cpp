/*
 * Checks a memory resource that forwards each allocation to whichever pool is current, and sends
 * each release to the pool the block came from. A within_pool object makes a pool current for its
 * lifetime and restores the previous one when destroyed. The owner is recorded in a header in
 * front of the block, so a release doesn't depend on the scope it happens in. Tests tell the
 * destinations apart by address, since pool_of_addr finds the region of a block and yields null
 * for heap blocks, and by the heap's byte count. A second, reclaiming resource follows the same
 * current pool but reuses nodes freed in a region.
 */
#include "utils/storage_management/varying_pools.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <stdexcept>
#include <vector>

#include "utils/startup.hpp"
#include "utils/storage_management.hpp"
#include "utils/storage_management/basic_pools.hpp"
#include "utils/storage_management/subpools.hpp"

namespace {

namespace sm = utils::storage_management;
using sm::varying_pools::within_pool;
using sm::varying_pools::debug::get_current_pool;

// The current pool is state shared by all these tests, so it is reset on both sides of each one.
// The reset afterwards matters too: one test ends with no current pool at all.
class VaryingPools : public ::testing::Test {
protected:
    void SetUp() override {
        utils::startup::initialize_pools();
        sm::varying_pools::reset();
    }
    void TearDown() override { sm::varying_pools::reset(); }
};

TEST_F(VaryingPools, NestedScopesRestoreTheOuterPoolInTurn) {
    sm::named_pool* initial = &sm::varying_pool_internals::initial_pool();
    // The regions are declared before the scopes that point at them, so they outlive them. Blocks
    // left in a region need no release of their own; they go when the region is destroyed.
    sm::subpools::subpool a("Scope_A");
    sm::subpools::subpool b("Scope_B");
    auto& vp = sm::varying_pools::the_varying_pool();
    EXPECT_EQ(get_current_pool(), initial);
    {
        within_pool in_a(a);
        void* pa = vp.allocate(40, 8);
        // Two independent checks: owner_of reads the header in front of the block, for which it
        // needs the alignment used at allocation, while pool_of_addr works from the address alone.
        EXPECT_EQ(&sm::varying_pool_internals::owner_of(pa, 8), &a);
        EXPECT_EQ(sm::subpools::pool_of_addr(pa), &a);
        {
            within_pool in_b(b);
            EXPECT_EQ(get_current_pool(), &b);
            void* pb = vp.allocate(40, 8);
            EXPECT_EQ(sm::subpools::pool_of_addr(pb), &b);
        }
        EXPECT_EQ(get_current_pool(), &a);
        // The inner scope has ended, so the same resource object allocates in the outer region
        // again; the pool is looked up at each call.
        void* pa2 = vp.allocate(40, 8);
        EXPECT_EQ(sm::subpools::pool_of_addr(pa2), &a);
    }
    EXPECT_EQ(get_current_pool(), initial);
    const auto heap_before = sm::basic_pools::bytes_in_use();
    void* ph = vp.allocate(40, 8);
    EXPECT_EQ(sm::subpools::pool_of_addr(ph), nullptr);
    EXPECT_GT(sm::basic_pools::bytes_in_use(), heap_before);
    // Back at the initial pool the block came from the heap, and its release brings the heap count
    // down to the earlier value, header included.
    vp.deallocate(ph, 40, 8);
    EXPECT_EQ(sm::basic_pools::bytes_in_use(), heap_before);
}

TEST_F(VaryingPools, AnExceptionLeavingScopesRestoresThePoolBeforeThem) {
    sm::subpools::subpool outer("Outer_Scope");
    sm::subpools::subpool a("Scope_A");
    sm::subpools::subpool b("Scope_B");
    within_pool in_outer(outer);
    try {
        within_pool in_a(a);
        within_pool in_b(b);
        // Unwinding destroys in_b first, which restores a, and then in_a, which restores outer.
        // Any other order would leave a dead scope's pool current.
        throw std::runtime_error("leaves both scopes");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(get_current_pool(), &outer);
}

TEST_F(VaryingPools, NullPoolIsRefusedAndAnUnsetPoolCannotAllocate) {
    sm::named_pool* before = get_current_pool();
    EXPECT_THROW(within_pool(static_cast<sm::named_pool_ptr>(nullptr)), utils::constraint_error);
    // A constructor that throws never gets its destructor run, so nothing would undo a change: the
    // refusal has to leave the current pool untouched.
    EXPECT_EQ(get_current_pool(), before);
    sm::varying_pools::unset_pool();
    EXPECT_THROW((void)sm::varying_pools::the_varying_pool().allocate(8, 8),
                 utils::constraint_error);
}

// A container grown inside a scope lands in that scope's region; grown again
// after the scope, it allocates in the pool current then and gives the old
// buffer back to the region that owns it (not to the heap, which never
// handed it out).
TEST_F(VaryingPools, AContainerGrownInAScopeFreesToItsOwnerAfterTheScope) {
    sm::subpools::subpool region("Container_Region");
    // The vector holds the forwarding resource, not the region, which is why each growth can land
    // in a different pool.
    std::pmr::vector<long> v(&sm::varying_pools::the_varying_pool());
    {
        within_pool in_region(region);
        // Reserving up front makes one buffer for all ten elements, so the pushes that follow
        // don't reallocate.
        v.reserve(10);
        for (long i = 0; i < 10; ++i) v.push_back(i);
        EXPECT_EQ(sm::subpools::pool_of_addr(v.data()), &region);
    }
    // Taken after the scope, so that only releases caused by the later growth count.
    const auto region_freed_before = region.get_memory_stats().deallocations;
    const auto heap_before = sm::basic_pools::bytes_in_use();
    for (long i = 10; i < 1000; ++i) v.push_back(i);  // grows with Initial_Pool current
    EXPECT_EQ(sm::subpools::pool_of_addr(v.data()), nullptr);
    EXPECT_GT(sm::basic_pools::bytes_in_use(), heap_before);
    // The region's buffer was released to the region.
    EXPECT_GT(region.get_memory_stats().deallocations, region_freed_before);
    for (long i = 0; i < 1000; ++i) ASSERT_EQ(v[static_cast<std::size_t>(i)], i);
    // Both vectors use the same resource, so the move assignment releases the old buffer and takes
    // over the empty one. That returns the last heap buffer while the count can still be compared.
    v = std::pmr::vector<long>(&sm::varying_pools::the_varying_pool());
    EXPECT_EQ(sm::basic_pools::bytes_in_use(), heap_before);
}

// The reverse: a block taken from the heap and released inside a region's
// scope goes back to the heap.
TEST_F(VaryingPools, ABlockFreedInsideAnotherScopeGoesBackToTheHeap) {
    sm::subpools::subpool region("Other_Region");
    const auto heap_before = sm::basic_pools::bytes_in_use();
    auto& vp = sm::varying_pools::the_varying_pool();
    void* p = vp.allocate(100, 8);
    EXPECT_GT(sm::basic_pools::bytes_in_use(), heap_before);
    {
        within_pool in_region(region);
        // The region is current here, but the header names the heap pool. Following the current
        // pool would hand the region a block it never gave out, and its deallocation count would
        // not stay 0.
        vp.deallocate(p, 100, 8);
    }
    EXPECT_EQ(sm::basic_pools::bytes_in_use(), heap_before);
    EXPECT_EQ(region.get_memory_stats().deallocations, 0);
}

TEST_F(VaryingPools, TheReclaimingPoolReusesNodesInARegionAndFreesToTheHeapOtherwise) {
    auto& rp = sm::varying_pools::the_reclaiming_pool();
    sm::subpools::subpool region("Reclaiming_Region");
    {
        within_pool in_region(region);
        void* first = rp.allocate(48, 8);
        // The region keeps the freed node on offer: the next request for 48 bytes gets the same
        // address, while 56 bytes is another size and gets a different block.
        rp.deallocate(first, 48, 8);
        void* second = rp.allocate(48, 8);
        EXPECT_EQ(second, first);
        void* other_size = rp.allocate(56, 8);
        EXPECT_NE(other_size, first);
    }
    const auto heap_before = sm::basic_pools::bytes_in_use();
    void* p = rp.allocate(48, 8);
    EXPECT_GT(sm::basic_pools::bytes_in_use(), heap_before);
    // With the heap pool current nothing is held back for reuse; the heap count drops at once.
    rp.deallocate(p, 48, 8);
    EXPECT_EQ(sm::basic_pools::bytes_in_use(), heap_before);
}

TEST_F(VaryingPools, ForwardingPoolsCountInTheirFamilies) {
    auto& vp = sm::varying_pools::the_varying_pool();
    auto& rp = sm::varying_pools::the_reclaiming_pool();
    // Both resources live on from test to test, so the counts are compared as differences and not
    // as absolute values.
    const auto v_before = vp.get_memory_stats();
    const auto r_before = rp.get_memory_stats();
    // The reclaiming resource counts in both statistics. Its bytes rise by the 64 requested,
    // without the owner header.
    void* p = rp.allocate(64, 8);
    EXPECT_EQ(vp.get_memory_stats().allocations, v_before.allocations + 1);
    EXPECT_EQ(rp.get_memory_stats().allocations, r_before.allocations + 1);
    EXPECT_EQ(rp.get_memory_stats().bytes_in_use, r_before.bytes_in_use + 64);
    rp.deallocate(p, 64, 8);
    EXPECT_EQ(rp.get_memory_stats().bytes_in_use, r_before.bytes_in_use);
    EXPECT_EQ(vp.pool_name_method(), "Varying_Pools");
    EXPECT_EQ(rp.pool_name_method(), "Varying_Pools");
}

TEST_F(VaryingPools, LargeAlignmentsAreHonouredThroughTheOwnerHeader) {
    sm::subpools::subpool region("Aligned_Region");
    within_pool in_region(region);
    auto& vp = sm::varying_pools::the_varying_pool();
    for (std::size_t alignment : {1u, 8u, 16u, 32u, 64u, 256u}) {
        // The size of 24 is no multiple of the larger alignments, so an aligned address can't come
        // from the size alone. The header must keep the block behind it aligned, and the release
        // has to name the same alignment to find the owner.
        void* p = vp.allocate(24, alignment);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u) << alignment;
        EXPECT_EQ(&sm::varying_pool_internals::owner_of(p, alignment), &region);
        vp.deallocate(p, 24, alignment);
    }
}

// Container nodes are mostly aligned to a pointer: their owner takes one
// pointer in front of them, so a 24-byte node fills 32 bytes of a region,
// not the 48 a header of a whole min_alignment would round it to.
TEST_F(VaryingPools, ANodeAlignedToAPointerPaysOnePointerForItsOwner) {
    struct row {
        std::size_t alignment;
        std::size_t header;
    };
    // The header is the larger of the alignment and one 8-byte pointer: alignments 1 and 4 still
    // need 8 bytes, while 64 needs 64 to keep the object aligned.
    const row rows[] = {{1, 8}, {4, 8}, {8, 8}, {16, 16}, {64, 64}};
    for (const row& r : rows) {
        EXPECT_EQ(sm::varying_pool_internals::owner_header_size(r.alignment), r.header)
            << r.alignment;
    }
    sm::subpools::subpool region("Node_Region");
    within_pool in_region(region);
    auto& vp = sm::varying_pools::the_varying_pool();
    void* first = vp.allocate(24, 8);
    void* second = vp.allocate(24, 8);
    // A region carves downward, so the first block lies higher. Each takes 8 + 24 = 32 bytes,
    // already a multiple of 16; a 16-byte header would make 40, rounded up to 48.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) - reinterpret_cast<std::uintptr_t>(second),
              32u);
    EXPECT_EQ(&sm::varying_pool_internals::owner_of(second, 8), &region);
    vp.deallocate(second, 24, 8);
    vp.deallocate(first, 24, 8);
}

}  // namespace
