// Where the containers allocate and where their releases go.
#include "utils/hash_mappings.hpp"
#include "utils/sequences.hpp"
#include "utils/sequences_pools.hpp"
#include "utils/spellings.hpp"
#include "utils/spellings/mappings.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/unique_sequences.hpp"

#include <gtest/gtest.h>

namespace {

namespace sm = utils::storage_management;
using sm::varying_pools::within_pool;

using ints = utils::sequences::instance<int, 4, 8, "Pool_Test_Int_Seqs">;

struct int_hash {
    utils::hash_value operator()(int k) const { return static_cast<utils::hash_value>(k); }
};
struct int_equal {
    bool operator()(int a, int b) const { return a == b; }
};
// Values wide enough that a node is reused through a region's free list.
struct wide {
    long a, b, c;
};
using wide_map = utils::hash_mappings::instance<int, wide, int_hash, int_equal, "Pool_Test_Map">;

// Returns a copy, so a result kept in a variable is a snapshot from before the steps under test. A
// pool that is not a statistics_pool makes the cast throw std::bad_cast.
sm::statistics_pools_impl::memory_stats stats_of(const sm::named_pool& p) {
    return dynamic_cast<const sm::statistics_pools_impl::statistics_pool&>(p).get_memory_stats();
}

// Fills a sequence while the region is current and grows it while Initial_Pool is, so that the
// pool that allocates and the pool that owns the old buffer differ.
TEST(ContainerPools, VarSeqGrowsInTheCurrentPoolAndReleasesToTheOwner) {
    sm::subpools::subpool region("Seq_Region");
    ints::var_seq v;
    const int* in_region = nullptr;
    {
        within_pool in(region);
        for (int i = 1; i <= 8; ++i) ints::append(v, i);  // capacity 8, in the region
        in_region = ints::buffer_ptr(v);
    }
    // Taken after the inner scope has ended, so that the ninth append is the only step between the
    // two readings.
    const auto initial_before = stats_of(sm::varying_pool_internals::initial_pool());
    ints::append(v, 9);  // grows in Initial_Pool; the old buffer goes back to the region
    EXPECT_EQ(stats_of(sm::varying_pool_internals::initial_pool()).allocations,
              initial_before.allocations + 1);
    // An unchanged count shows that the old buffer was not released to the pool that was current
    // during the growth.
    EXPECT_EQ(stats_of(sm::varying_pool_internals::initial_pool()).deallocations,
              initial_before.deallocations);
    {
        within_pool in(region);
        ints::var_seq w;
        // Asks for the same capacity as the released buffer; getting the same address back shows
        // that the release reached the region.
        ints::init_buffer(w, 8);  // the region hands the released buffer out again
        EXPECT_EQ(ints::buffer_ptr(w), in_region);
    }
    // All nine values must survive the move from one pool's buffer to the other's.
    EXPECT_EQ(ints::elements(v), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ints::free_seq(v);
}

// The pool is shared, so its counts are compared with those at the start and not with zero.
TEST(ContainerPools, TempSeqSpillsToTheTemporaryPoolAndReturnsItsBuffer) {
    auto& temp_pool = utils::sequences_pools::temp_seq_pool();
    const auto before = temp_pool.get_memory_stats();
    {
        // The scope ends the sequence's life before the last two checks, which see what its
        // destructor gave back: one deallocation, and the bytes in use as before.
        ints::temp_seq t;
        for (int i = 1; i <= 8; ++i) ints::append(t, i);
        EXPECT_EQ(temp_pool.get_memory_stats().allocations, before.allocations);  // inline
        ints::append(t, 9);
        EXPECT_EQ(temp_pool.get_memory_stats().allocations, before.allocations + 1);
        EXPECT_GT(temp_pool.get_memory_stats().bytes_in_use, before.bytes_in_use);
    }
    EXPECT_EQ(temp_pool.get_memory_stats().bytes_in_use, before.bytes_in_use);
    EXPECT_EQ(temp_pool.get_memory_stats().deallocations, before.deallocations + 1);
}

// The node is made under one current pool and excluded under another; only its address is used
// afterwards, to recognise it.
TEST(ContainerPools, MappingNodesGoBackToTheRegionThatOwnsThem) {
    sm::subpools::subpool region("Map_Region");
    wide_map::mapping m;
    wide* first = nullptr;
    {
        within_pool in_region(region);
        first = wide_map::insert_ptr(m, 1, wide{1, 2, 3});
    }
    // Done outside the inner scope on purpose: with the region current, a release to the current
    // pool would look the same as one to the owner.
    wide_map::exclude(m, 1);  // Initial_Pool is current now
    {
        within_pool in_region(region);
        // The freed node sits in the region's free list and is handed out again.
        EXPECT_EQ(wide_map::insert_ptr(m, 2, wide{4, 5, 6}), first);
    }
    EXPECT_EQ(wide_map::lookup(m, 2).c, 6);
}

// Keeps a caller's region current for the whole life of the mapping and expects its allocation
// count not to move, although twenty insertions need storage.
TEST(ContainerPools, SpellingMappingsKeepToTheirOwnPool) {
    using names = utils::spellings::mappings::instance<int, "Pool_Test_Names">;
    auto& own = names::get_mapping_pool();
    EXPECT_EQ(own.pool_name_method(), "Pool_Test_Names-Spellings_Mappings_Pool");
    sm::subpools::subpool region("Caller_Region");
    within_pool in_region(region);
    const auto region_before = stats_of(region);
    names::mapping m;
    for (int i = 0; i < 20; ++i) names::insert(m, utils::spellings::intern(std::string("n").append(std::to_string(i))), i);
    EXPECT_EQ(stats_of(region).allocations, region_before.allocations);
    // A lower bound, since the count is a total for the pool and the exact number of bucket arrays
    // is not what is tested.
    EXPECT_GE(stats_of(own).allocations, 20 + 3);  // elements and bucket arrays
    EXPECT_EQ(m.my_pool, &own);
    // Inserted as "n7" and asked for as "N7", so the lookup must find the name in another letter
    // case.
    EXPECT_EQ(names::lookup(m, utils::spellings::intern("N7"), true), 7);
}

// The instance is built on a hash type local to this test, so no other test can add to it and the
// last id can be compared with an exact number.
TEST(ContainerPools, UniqueSequencesLiveInTheirGlobalPool) {
    struct h {
        utils::hash_value operator()(int b) const { return static_cast<utils::hash_value>(b); }
    };
    using unique = utils::unique_sequences::instance<ints, h, 64, 0, "Pool_Test_Unique">;
    sm::subpools::subpool region("Caller_Region");
    within_pool in_region(region);
    const auto region_before = stats_of(region);
    // Fifty different sequences, so each call has to store a new one; a repeated one would leave
    // the last id below 50.
    for (int i = 0; i < 50; ++i) (void)unique::intern_seq(i, i + 1);
    EXPECT_EQ(stats_of(region).allocations, region_before.allocations);
    EXPECT_EQ(unique::last_seq_id(), 50);
}

}  // namespace
