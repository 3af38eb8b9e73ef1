/*
 * Checks hash sets in three ways: rules for single elements, set algebra against a table of
 * expected results, and step-by-step agreement with the mapping type that int_sets exposes. The
 * algebra operations change their first operand, so the tests work on copies and also confirm that
 * the second operand is left alone. Where only membership matters the elements are sorted; where
 * the visiting order matters they are compared as iterated.
 */
#include "utils/hash_sets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "support/int_keys.hpp"
#include "support/scratch_region.hpp"

namespace {

using int_sets = utils::hash_sets::instance<int, test_support::scatter_hash,
                                            test_support::int_equal, "Test_Int_Sets">;

// Sorts the elements, because the scattering hash visits them in an order that the expected lists
// do not follow.
std::vector<int> members(const int_sets::set& s) {
    std::vector<int> out;
    int_sets::iterate(s, [&out](int k) { out.push_back(k); });
    std::sort(out.begin(), out.end());
    return out;
}

// Uses include, so a key listed twice would still be stored once.
int_sets::set make_set(std::initializer_list<int> keys) {
    int_sets::set s;
    for (int k : keys) int_sets::include(s, k);
    return s;
}

TEST(HashSets, IncludeAndInsertRules) {
    test_support::scratch_region region;
    int_sets::set s;
    int_sets::include(s, 4);
    int_sets::include(s, 4);
    EXPECT_EQ(int_sets::count(s), 1u);
    int_sets::insert(s, 4);  // unchecked: a second node
    EXPECT_EQ(int_sets::count(s), 2u);
    int_sets::exclude(s, 4);
    // The second exclude is needed: each call removes one node, and the unchecked insert left two
    // for key 4.
    int_sets::exclude(s, 4);
    EXPECT_TRUE(int_sets::is_empty(s));
    EXPECT_TRUE(int_sets::insert_if_absent(s, 9));
    EXPECT_FALSE(int_sets::insert_if_absent(s, 9));
    EXPECT_EQ(int_sets::the_only_element(s), 9);
    int k = 0;
    int_sets::remove_one(s, k);
    EXPECT_EQ(k, 9);
    // Symmetric difference refuses the same set as both operands, even an empty one, unlike the
    // operations in OperandsMayBeTheSameSet.
    EXPECT_THROW(int_sets::set_symmetric_difference(s, s), utils::program_error);
}

TEST(HashSets, SetAlgebra) {
    test_support::scratch_region region;
    // The lists must be written in ascending order in intersect, difference and union_, since they
    // are compared with sorted members; a and b may be in any order.
    struct algebra_case {
        std::vector<int> a, b;
        std::vector<int> intersect, difference, union_;
        bool subset, equal, proper_subset, overlap;
    };
    const std::vector<algebra_case> cases = {
        {{1, 2, 3}, {2, 3, 4}, {2, 3}, {1}, {1, 2, 3, 4}, false, false, false, true},
        {{1, 2}, {2}, {2}, {1}, {1, 2}, false, false, false, true},
        {{1, 2}, {2, 1}, {1, 2}, {}, {1, 2}, true, true, false, true},
        {{2}, {1, 2, 3}, {2}, {}, {1, 2, 3}, true, false, true, true},
        {{}, {1}, {}, {}, {1}, true, false, true, false},
        {{}, {}, {}, {}, {}, true, true, false, false},
        {{1, 2}, {3, 4}, {}, {1, 2}, {1, 2, 3, 4}, false, false, false, false},
        // Big enough that the smaller side is iterated in intersect.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {12, 5, 40},
         {5, 12},
         {1, 2, 3, 4, 6, 7, 8, 9, 10, 11},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 40},
         false,
         false,
         false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " vs " + ::testing::PrintToString(c.b));
        int_sets::set a, b;
        for (int k : c.a) int_sets::include(a, k);
        for (int k : c.b) int_sets::include(b, k);
        EXPECT_EQ(int_sets::is_subset(a, b), c.subset);
        EXPECT_EQ(int_sets::equal(a, b), c.equal);
        EXPECT_EQ(int_sets::is_proper_subset(a, b), c.proper_subset);
        EXPECT_EQ(int_sets::overlap(a, b), c.overlap);
        // Two empty sets share nothing, so they count as disjoint although they are also equal.
        EXPECT_EQ(int_sets::disjoint(a, b), !c.overlap);

        // Each operation overwrites its first operand, so each gets its own copy of a.
        int_sets::set i, d, u;
        int_sets::copy(a, i);
        int_sets::copy(a, d);
        int_sets::copy(a, u);
        int_sets::intersect(i, b);
        int_sets::set_difference(d, b);
        int_sets::union_(u, b);
        EXPECT_EQ(members(i), c.intersect);
        EXPECT_EQ(members(d), c.difference);
        EXPECT_EQ(members(u), c.union_);
        // The second operand must come through unchanged. The row's list is sorted first, as it
        // may be written out of order, like {12, 5, 40}.
        EXPECT_EQ(members(b), [&] {
            auto v = c.b;
            std::sort(v.begin(), v.end());
            return v;
        }());
    }
}

// When both operands are one set, the operation reads the very set it is changing. Intersection
// and union must leave it as it was, and the difference must empty it.
TEST(HashSets, OperandsMayBeTheSameSet) {
    test_support::scratch_region region;
    int_sets::set s = make_set({1, 2, 3});
    int_sets::intersect(s, s);
    EXPECT_EQ(members(s), (std::vector<int>{1, 2, 3}));
    int_sets::union_(s, s);
    EXPECT_EQ(members(s), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(int_sets::is_proper_subset(s, s));
    EXPECT_TRUE(int_sets::equal(s, s));
    int_sets::set_difference(s, s);
    EXPECT_TRUE(int_sets::is_empty(s));
}

// A set keeps its first element without a bucket array; whatever the mix of
// insertions and removals, it must answer and iterate exactly as the plain
// mapping does when driven the same way.
TEST(HashSets, BehavesAsTheMappingWhateverItsHistory) {
    test_support::scratch_region region;
    using int_mappings = int_sets::mappings;
    // Positive: include; negative: exclude; 0: insert the last key again
    // unchecked (a duplicate node).
    const std::vector<std::vector<int>> histories = {
        {},
        {5},
        {5, 9},
        {9, 5},
        {5, -5},
        {5, -5, 9},
        {5, -5, 9, 3},
        {5, 9, -5, 12},
        {5, -9, 9, -9, -5},
        {5, 0},
        {5, 0, -5},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
        {17, 3, -17, 8, 33, -3, 64, 2, 5, 1, 11},
    };
    for (const auto& history : histories) {
        SCOPED_TRACE(::testing::PrintToString(history));
        int_sets::set s;
        int_mappings::mapping m;
        // Set by positive steps only, so a 0 has to follow at least one of them. In {5, 0, -5} the
        // 0 adds a second 5 and the exclude takes one away, leaving a count of 1.
        int last = 0;
        for (int step : history) {
            if (step > 0) {
                // Both calls must also agree on whether the key was new, not only on the contents.
                EXPECT_EQ(int_sets::insert_if_absent(s, step),
                          int_mappings::insert_if_absent(m, step, {}));
                last = step;
            } else if (step < 0) {
                int_sets::exclude(s, -step);
                int_mappings::exclude(m, -step);
            } else {
                int_sets::insert(s, last);
                int_mappings::insert(m, last, {});
            }
            ASSERT_EQ(int_sets::count(s), int_mappings::count(m));
        }
        std::vector<int> in_set, in_mapping;
        int_sets::iterate(s, [&](int k) { in_set.push_back(k); });
        int_mappings::iterate(
            m, [&](int k, utils::hash_sets::empty_value&) { in_mapping.push_back(k); });
        // Compared without sorting: the set has to visit its elements in the mapping's own order.
        EXPECT_EQ(in_set, in_mapping);
        // The range takes in every key of the histories, the largest being 64, and absent keys as
        // well.
        for (int k = 0; k <= 70; ++k)
            EXPECT_EQ(int_sets::is_present(s, k), int_mappings::is_present(m, k)) << k;
        if (int_sets::count(s) == 1) {
            EXPECT_EQ(int_sets::the_only_element(s), int_mappings::the_only_key(m));
        } else if (int_sets::is_empty(s) && history.empty()) {
            // A set that never held anything raises constraint_error, while one emptied again,
            // such as {5, -5}, raises program_error. The set must keep the two apart even though
            // it stores a first element without a bucket array.
            EXPECT_THROW((void)int_sets::the_only_element(s), utils::constraint_error);
        } else if (int_sets::is_empty(s)) {
            EXPECT_THROW((void)int_sets::the_only_element(s), utils::program_error);
        }
        // Later insertions land where they would in the mapping.
        for (int k : {40, 41, 5}) {
            // Key 5 may already be present from the history; then neither side adds a node.
            int_sets::include(s, k);
            (void)int_mappings::insert_if_absent(m, k, {});
        }
        // Emptied before reuse, or the second pass would be appended to the first.
        in_set.clear();
        in_mapping.clear();
        int_sets::iterate(s, [&](int k) { in_set.push_back(k); });
        int_mappings::iterate(
            m, [&](int k, utils::hash_sets::empty_value&) { in_mapping.push_back(k); });
        EXPECT_EQ(in_set, in_mapping);
    }
}

}  // namespace
