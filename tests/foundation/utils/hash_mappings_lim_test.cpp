/*
 * Exercises mappings whose values are built inside their nodes, and holds them against the copying
 * mappings of utils::hash_mappings. One test follows node addresses and destructor runs through
 * growth and removal, one compares the two kinds of instance pool, and the last drives both kinds
 * with the same keys and expects equal chain counts and order.
 */
#include "utils/hash_mappings_lim.hpp"

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <vector>

#include "support/int_keys.hpp"
#include "utils/hash_mappings.hpp"
#include "utils/storage_management.hpp"

namespace {

// Counts destructor runs over the whole program, so a test that reads it must set it to zero
// first.
int destroyed = 0;

// Cannot be copied, and the declared copy operations also keep the compiler from supplying a move.
// A mapping that compiles with it must build the value in the node and leave it there.
struct owned_value {
    owned_value() = default;
    owned_value(const owned_value&) = delete;
    owned_value& operator=(const owned_value&) = delete;
    ~owned_value() { ++destroyed; }
    std::vector<int> items;
};

using owned_map = utils::hash_mappings_lim::instance<int, owned_value, test_support::identity_hash,
                                                     test_support::int_equal, "Test_Owned">;

TEST(HashMappingsLim, ValuesLiveInTheirNodes) {
    destroyed = 0;
    owned_map::mapping m;
    owned_value* first = owned_map::lookup_or_insert_ptr(m, 1);
    first->items.push_back(10);
    // With key 1 this makes 30 nodes. The chains go 8, 15, 29 and then 57 at the 20th insertion,
    // so the address taken above has to survive three growths.
    for (int k = 2; k <= 30; ++k) owned_map::insert_ptr(m, k)->items.push_back(k);
    EXPECT_EQ(owned_map::lookup_or_insert_ptr(m, 1), first);  // same node after growth
    EXPECT_EQ(owned_map::lookup_cptr(m, 1)->items, std::vector<int>{10});
    EXPECT_EQ(owned_map::chain_count(m), 57u);
    EXPECT_THROW(owned_map::lookup_ptr(m, 31), utils::program_error);
    EXPECT_EQ(owned_map::lookup_optional_ptr(m, 31), nullptr);

    owned_map::exclude(m, 1);
    // Excluding a key destroys its value at once, even though this kind of pool does not reclaim
    // the node.
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(owned_map::is_present(m, 1));
    owned_map::remove_all(m);
    // The 29 values left are destroyed too: 1 + 29 = 30.
    EXPECT_EQ(destroyed, 30);
    EXPECT_TRUE(owned_map::is_empty(m));
}

// Both kinds of mapping run on one core; what sets them apart must stay
// apart: the instance pool's name and whether it reclaims freed nodes.
using same_named_copying = utils::hash_mappings::instance<int, int, test_support::identity_hash,
                                                          test_support::int_equal, "Test_Owned">;

TEST(HashMappingsLim, PoolIsItsOwnNonReclaimingOne) {
    struct {
        std::pmr::memory_resource& pool;
        std::string name, tag;
    } const cases[] = {
        {owned_map::get_mapping_pool(), "Test_Owned-Hash_Mappings_Lim_Pool",
         "UTILS.STORAGE_MANAGEMENT.VARYING_POOL_INTERNALS.STATS_VARYING_POOL"},
        {same_named_copying::get_mapping_pool(), "Test_Owned-Hash_Mappings_Pool",
         "UTILS.STORAGE_MANAGEMENT.VARYING_POOL_INTERNALS.RECLAIMING_POOL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pool is handed out as a plain memory_resource; the cast recovers the interface that
        // carries the name and tag.
        const auto* named = dynamic_cast<const utils::storage_management::named_pool*>(&c.pool);
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(utils::storage_management::pool_name(*named), c.name);
        EXPECT_EQ(named->external_tag(), c.tag);
    }
}

// Nodes built in place are sized, grown and visited exactly as copied ones:
// the same keys give the same chain counts and the same visiting order.
TEST(HashMappingsLim, GrowthAndOrderMatchTheCopyingMappings) {
    using in_place = utils::hash_mappings_lim::instance<int, int, test_support::scatter_hash,
                                                        test_support::int_equal, "Test_In_Place">;
    using copying = utils::hash_mappings::instance<int, int, test_support::scatter_hash,
                                                   test_support::int_equal, "Test_Copying">;
    in_place::mapping a;
    copying::mapping b;
    EXPECT_THROW(in_place::the_only_key(a), utils::constraint_error);  // never allocated
    for (int k = 1; k <= 60; ++k) {
        *in_place::insert_ptr(a, k) = k;
        copying::insert(b, k, k);
        ASSERT_EQ(in_place::chain_count(a), copying::chain_count(b)) << k;
    }
    // Removes the eight keys 5, 12, 19 and so on up to 54. With 5 put back afterwards, both
    // mappings should hold 60 - 8 + 1 = 53 nodes.
    for (int k = 5; k <= 60; k += 7) {
        in_place::exclude(a, k);
        copying::exclude(b, k);
    }
    *in_place::lookup_or_insert_ptr(a, 5) = 5;  // back, at the head of its chain
    (void)copying::lookup_or_insert_ptr(b, 5, 5);
    std::vector<int> in_place_order, copying_order;
    // Packs key and value into one number, so key 12 with value 12 gives 12012. Values stay below
    // 1000, so two different pairs cannot look alike.
    in_place::iterate(a, [&](int k, int& v) { in_place_order.push_back(k * 1000 + v); });
    copying::iterate(b, [&](int k, int& v) { copying_order.push_back(k * 1000 + v); });
    EXPECT_EQ(in_place_order, copying_order);
    EXPECT_EQ(in_place::count(a), copying::count(b));

    in_place::remove_all(a);
    copying::remove_all(b);
    EXPECT_EQ(a.data, nullptr);
}

}  // namespace
