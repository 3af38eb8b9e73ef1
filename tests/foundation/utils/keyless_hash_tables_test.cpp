/*
 * Checks a hash table whose elements serve as their own keys and are looked up with a sample
 * element. Including a new value stores it and sets it up from the table's context, while
 * including an equal one hands back the stored element unchanged.
 */
#include "utils/keyless_hash_tables.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/scratch_region.hpp"

namespace {

struct interned {
    int value;
    int stamp = 0;
    interned* link = nullptr;
};

struct interned_traits {
    using context_type = int;
    // Only the value takes part in hash and equality, so a probe needs no stamp or link.
    static utils::hash_value hash(const interned& e) {
        return static_cast<utils::hash_value>(e.value);
    }
    static bool equal(const interned& a, const interned& b) { return a.value == b.value; }
    static interned*& same_hash_chain(interned& e) { return e.link; }
    static void initialize(interned& e, const int& ctx) { e.stamp = ctx; }
};

using interned_table =
    utils::keyless_hash_tables::instance<interned, interned_traits, "Test_Interned">;

TEST(KeylessHashTables, IncludeStoresOnceAndGrowsAtTheFifth) {
    test_support::scratch_region region;
    interned_table::table t;
    t.ctx = 77;
    EXPECT_EQ(interned_table::lookup(t, interned{1}), nullptr);
    // Element counts with expected chain counts: the fifth element doubles 8 to 16 and the
    // eleventh doubles 16 to 32.
    const std::vector<std::pair<int, unsigned>> steps = {
        {1, 8}, {4, 8}, {5, 16}, {10, 16}, {11, 32}};
    int included = 0;
    interned* first = nullptr;
    for (const auto& [n, chains] : steps) {
        while (included < n) {
            ++included;
            interned* stored = interned_table::include(t, interned{included * 10});
            if (first == nullptr) first = stored;
        }
        EXPECT_EQ(interned_table::chain_count(t), chains);
        EXPECT_EQ(t.change_count, static_cast<unsigned>(n));
    }
    EXPECT_EQ(first->stamp, 77);
    EXPECT_EQ(first->value, 10);

    const auto before = t.change_count;
    // The same address after two growths shows that growing does not move stored elements.
    EXPECT_EQ(interned_table::include(t, interned{10}), first);  // the stored one
    EXPECT_EQ(t.change_count, before);
    EXPECT_EQ(interned_table::count(t), 11u);

    interned_table::exclude(t, interned{10});
    EXPECT_EQ(interned_table::lookup(t, interned{10}), nullptr);
    EXPECT_EQ(interned_table::count(t), 10u);
    interned_table::exclude(t, interned{10});  // absent: ignored
    EXPECT_EQ(interned_table::count(t), 10u);
}

}  // namespace
