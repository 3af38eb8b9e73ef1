/*
 * Checks a mapping from spellings to values, first its lookup rules and then where its memory
 * comes from. Each instance is named by a string, which also names the pool that its mappings
 * allocate from. The second test reads the allocation counts of that pool and of a caller's region
 * to show that only the former is used.
 */
#include "utils/spellings/mappings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace {

using utils::spellings::intern;

struct handle {
    // A lookup that finds nothing returns a default handle, so this null is what marks a miss in
    // the test below.
    const int* p = nullptr;
};
using handles = utils::spellings::mappings::instance<handle, "Test_Handles">;

TEST(SpellingMappings, LookupAndDefaults) {
    static const int one = 1, two = 2;
    handles::mapping m;
    EXPECT_TRUE(handles::is_empty(m));
    EXPECT_EQ(handles::lookup(m, intern("absent"), true).p, nullptr);
    handles::insert(m, intern("Key"), handle{&one});
    handles::insert(m, intern("KEY"), handle{&two});
    EXPECT_FALSE(handles::is_empty(m));
    // Ignoring case, both entries match and the one inserted first wins; with exact case "KEY"
    // reaches the second.
    EXPECT_EQ(handles::lookup(m, intern("key"), true).p, &one);
    EXPECT_EQ(handles::lookup(m, intern("KEY"), false).p, &two);
    EXPECT_EQ(handles::lookup(m, intern("key"), false).p, nullptr);
    EXPECT_TRUE(handles::is_present(m, intern("kEy"), true));
    EXPECT_THROW(handles::insert(m, utils::spellings::no_spelling, handle{}),
                 utils::constraint_error);
}

namespace sm = utils::storage_management;

sm::statistics_pools_impl::memory_stats stats_of(const sm::named_pool& p) {
    // The cast is to a reference, so a pool that keeps no statistics raises std::bad_cast instead
    // of giving a null.
    return dynamic_cast<const sm::statistics_pools_impl::statistics_pool&>(p).get_memory_stats();
}

TEST(ContainerPools, SpellingMappingsKeepToTheirOwnPool) {
    using names = utils::spellings::mappings::instance<int, "Pool_Test_Names">;
    auto& own = names::get_mapping_pool();
    EXPECT_EQ(own.pool_name_method(), "Pool_Test_Names-Spellings_Mappings_Pool");
    sm::subpools::subpool region("Caller_Region");
    sm::varying_pools::within_pool in_region(region);
    // This is a copy of the counts, taken before the mapping exists, to compare with the region's
    // counts after the insertions.
    const auto region_before = stats_of(region);
    names::mapping m;
    for (int i = 0; i < 20; ++i)
        names::insert(m, utils::spellings::intern(std::string("n").append(std::to_string(i))), i);
    EXPECT_EQ(stats_of(region).allocations, region_before.allocations);
    EXPECT_GE(stats_of(own).allocations, 20 + 3);  // elements and bucket arrays
    EXPECT_EQ(m.my_pool, &own);
    EXPECT_EQ(names::lookup(m, utils::spellings::intern("N7"), true), 7);
}

}  // namespace
