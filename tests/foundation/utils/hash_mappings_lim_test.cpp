#include "utils/hash_mappings_lim.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/int_keys.hpp"

namespace {

int destroyed = 0;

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
    for (int k = 2; k <= 30; ++k) owned_map::insert_ptr(m, k)->items.push_back(k);
    EXPECT_EQ(owned_map::lookup_or_insert_ptr(m, 1), first);  // same node after growth
    EXPECT_EQ(owned_map::lookup_cptr(m, 1)->items, std::vector<int>{10});
    EXPECT_EQ(owned_map::chain_count(m), 57u);
    EXPECT_THROW(owned_map::lookup_ptr(m, 31), utils::program_error);
    EXPECT_EQ(owned_map::lookup_optional_ptr(m, 31), nullptr);

    owned_map::exclude(m, 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(owned_map::is_present(m, 1));
    owned_map::remove_all(m);
    EXPECT_EQ(destroyed, 30);
    EXPECT_TRUE(owned_map::is_empty(m));
}

}  // namespace
