/*
 * Tests the chained hash mappings and hash sets, including the order in which they visit their
 * entries. Several hash functions drive the same container code: one makes chain numbers
 * predictable, one puts everything on a single chain and one collides often. Visiting order is
 * checked against a small independent model that is fed the same operations. The sets are checked
 * through tables of operands and expected results, and the last test follows a node through the
 * storage region that owns it.
 */
#include "utils/hash_mappings.hpp"
#include "utils/hash_sets.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// The chain of a key is simply the key modulo the number of chains, so tests can choose
// collisions: with 8 chains, keys 3 and 11 both land on chain 3.
struct identity_hash {
    utils::hash_value operator()(int k) const { return static_cast<utils::hash_value>(k); }
};
// Every key on one chain whatever the table size.
struct zero_hash {
    utils::hash_value operator()(int) const { return 0; }
};
// Spreads keys but collides often in small tables.
struct scatter_hash {
    utils::hash_value operator()(int k) const {
        // The product is formed first and wraps as unsigned arithmetic; the shift then drops its
        // low 7 bits.
        return static_cast<utils::hash_value>(k) * 2654435761u >> 7;
    }
};
struct int_equal {
    bool operator()(int a, int b) const { return a == b; }
};

using mappings = utils::hash_mappings::instance<int, int, identity_hash, int_equal, "Test_Mappings">;
using one_chain = utils::hash_mappings::instance<int, int, zero_hash, int_equal, "Test_One_Chain">;
using scattered = utils::hash_mappings::instance<int, int, scatter_hash, int_equal, "Test_Scattered">;
using int_sets = utils::hash_sets::instance<int, scatter_hash, int_equal, "Test_Int_Sets">;

// M cannot be deduced from a type nested in it, so callers have to name the instance, as in
// visit_order<scattered>(m).
template <class M>
std::vector<std::pair<int, int>> visit_order(const typename M::mapping& m) {
    std::vector<std::pair<int, int>> out;
    M::iterate(m, [&out](int k, int v) { out.emplace_back(k, v); });
    return out;
}

TEST(HashMappings, FreshMappingNeedsNoStorage) {
    mappings::mapping m;
    EXPECT_TRUE(mappings::is_empty(m));
    EXPECT_EQ(mappings::count(m), 0u);
    EXPECT_FALSE(mappings::is_present(m, 3));
    EXPECT_EQ(mappings::lookup(m, 3, -1), -1);
    EXPECT_EQ(mappings::lookup_optional_ptr(m, 3), nullptr);
    EXPECT_EQ(mappings::chain_count(m), 0u);
    // None of the queries above may allocate the bucket array.
    EXPECT_EQ(m.data, nullptr);
}

// The table grows before an insertion when 2 * (chains - 1) < 3 * count, and its new size is 2 *
// (chains - 1) + 1. With 8 chains and 5 entries, 14 < 15 holds, so the sixth insertion gives 15
// chains. With 15 chains and 10 entries, 28 < 30 holds, so the eleventh gives 29.
TEST(HashMappings, GrowthStepsAndLookupAfterGrowth) {
    // (insertions, chains after them)
    const std::vector<std::pair<int, unsigned>> steps = {
        {1, 8}, {5, 8}, {6, 15}, {10, 15}, {11, 29}, {19, 29}, {20, 57}, {38, 57}, {39, 113},
    };
    mappings::mapping m;
    int inserted = 0;
    // One mapping runs through all the steps, so the entries checked at the end have been relinked
    // by every earlier growth.
    for (const auto& [n, chains] : steps) {
        while (inserted < n) {
            ++inserted;
            mappings::insert(m, inserted * 7, inserted);
        }
        SCOPED_TRACE(n);
        EXPECT_EQ(mappings::chain_count(m), chains);
        EXPECT_EQ(mappings::count(m), static_cast<unsigned>(n));
        for (int k = 1; k <= n; ++k) EXPECT_EQ(mappings::lookup(m, k * 7), k);
        EXPECT_FALSE(mappings::is_present(m, (n + 1) * 7));
    }
}

TEST(HashMappings, InsertIncludeAndLookupRules) {
    mappings::mapping m;
    mappings::insert(m, 1, 10);
    mappings::include(m, 1, 11);  // replaces
    EXPECT_EQ(mappings::count(m), 1u);
    EXPECT_EQ(mappings::lookup(m, 1), 11);
    mappings::insert(m, 1, 12);  // a second node: the newer one is found
    EXPECT_EQ(mappings::count(m), 2u);
    EXPECT_EQ(mappings::lookup(m, 1), 12);
    mappings::exclude(m, 1);  // removes the newer one
    EXPECT_EQ(mappings::lookup(m, 1), 11);

    int* p = mappings::lookup_or_insert_ptr(m, 2, 20);
    EXPECT_EQ(*p, 20);
    // Key 2 is present, so the offered 99 is ignored and the address of the stored value comes
    // back.
    EXPECT_EQ(mappings::lookup_or_insert_ptr(m, 2, 99), p);
    *mappings::lookup_ptr(m, 2) = 21;
    EXPECT_EQ(*mappings::lookup_cptr(m, 2), 21);
    // Without a value argument the new entry starts at zero.
    EXPECT_EQ(*mappings::insert_ptr(m, 3), 0);

    EXPECT_THROW(mappings::lookup(m, 4), utils::program_error);
    EXPECT_THROW(mappings::lookup_ptr(m, 4), utils::program_error);
    EXPECT_THROW(mappings::lookup_cptr(m, 4), utils::program_error);
    // Keys 1, 2 and 3 have one node each; the failed lookups added nothing for key 4.
    EXPECT_EQ(mappings::count(m), 3u);
}

TEST(HashMappings, ReferencesStayValidAcrossGrowth) {
    mappings::mapping m;
    int* first = mappings::insert_ptr(m, 1, 100);
    // Growth must relink the existing nodes and not copy them, or the pointer taken before this
    // loop would no longer match the stored value's address.
    for (int k = 2; k <= 200; ++k) mappings::insert(m, k, k);
    EXPECT_EQ(first, mappings::lookup_ptr(m, 1));
    EXPECT_EQ(*first, 100);
}

TEST(HashMappings, RemovalRules) {
    mappings::mapping m;
    mappings::exclude(m, 5);  // absent, nothing allocated
    EXPECT_EQ(m.data, nullptr);
    EXPECT_THROW(mappings::the_only_element(m), utils::constraint_error);  // never allocated
    int k = 0, v = 0;
    EXPECT_THROW(mappings::remove_one(m, k, v), utils::constraint_error);

    mappings::insert(m, 5, 50);
    EXPECT_TRUE(mappings::is_singleton(m));
    EXPECT_EQ(mappings::the_only_element(m), 50);
    EXPECT_EQ(mappings::the_only_key(m), 5);
    mappings::exclude(m, 6);
    EXPECT_EQ(mappings::count(m), 1u);
    mappings::exclude(m, 5);
    EXPECT_TRUE(mappings::is_empty(m));
    EXPECT_EQ(mappings::chain_count(m), 8u);  // the bucket array stays
    // Now that a bucket array exists, an empty mapping raises program_error; the mapping that had
    // never allocated one raised constraint_error for the same call.
    EXPECT_THROW(mappings::the_only_element(m), utils::program_error);
    EXPECT_THROW(mappings::remove_one(m, k, v), utils::program_error);

    // remove_one takes the head of the lowest-numbered non-empty chain.
    mappings::insert(m, 3, 30);
    mappings::insert(m, 11, 110);  // chain 3 too, now its head
    mappings::insert(m, 2, 20);
    mappings::remove_one(m, k, v);
    EXPECT_EQ(std::make_pair(k, v), std::make_pair(2, 20));
    mappings::remove_one(m, k, v);
    EXPECT_EQ(std::make_pair(k, v), std::make_pair(11, 110));
    EXPECT_EQ(mappings::count(m), 1u);

    mappings::remove_all(m);
    // Unlike exclude, remove_all gives up the bucket array too.
    EXPECT_EQ(m.data, nullptr);
    EXPECT_TRUE(mappings::is_empty(m));

    mappings::mapping a, b;
    mappings::insert(a, 1, 1);
    mappings::move(a, b);
    EXPECT_TRUE(mappings::is_empty(a));
    EXPECT_EQ(mappings::lookup(b, 1), 1);
}

TEST(HashMappings, OneChainIteratesInInsertionOrder) {
    one_chain::mapping m;
    std::vector<std::pair<int, int>> expected;
    for (int k = 1; k <= 30; ++k) {  // several growths on the way
        one_chain::insert(m, k * 3, k);
        expected.emplace_back(k * 3, k);
    }
    // Visiting runs from the oldest node to the newest, while lookup finds the newest duplicate
    // first. Each growth has to keep that order within the chain.
    EXPECT_EQ(visit_order<one_chain>(m), expected);
    EXPECT_EQ(one_chain::bucket_length(m, 0), 30u);
}

// A small model of the visiting order: each chain is kept as the list of
// its nodes in the order they were linked onto it; growth relinks the old
// chains in index order, each in that order.
class order_model {
public:
    // Growth is decided on the count before this insertion and carried out first, so the new node
    // ends up behind all relinked ones on its chain.
    void insert(int key, int value) {
        if (chains_.empty()) {
            chains_.assign(8, {});
        } else if (2 * (chains_.size() - 1) < 3 * count_) {
            std::vector<std::vector<std::pair<int, int>>> grown(2 * (chains_.size() - 1) + 1);
            for (const auto& chain : chains_)
                for (const auto& node : chain) grown[chain_of(node.first, grown.size())].push_back(node);
            chains_ = std::move(grown);
        }
        ++count_;
        chains_[chain_of(key, chains_.size())].emplace_back(key, value);
    }
    void exclude(int key) {
        // Without chains, chain_of would divide by zero.
        if (chains_.empty()) return;
        auto& chain = chains_[chain_of(key, chains_.size())];
        // New nodes are appended at the end, so searching backwards meets the newest duplicate
        // first, the one the mapping removes.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {  // the newest match
            if (it->first == key) {
                // A reverse iterator's base() points one element past the one it refers to, so it
                // is advanced by one step before the conversion.
                chain.erase(std::next(it).base());
                --count_;
                return;
            }
        }
    }
    std::vector<std::pair<int, int>> order() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& chain : chains_) out.insert(out.end(), chain.begin(), chain.end());
        return out;
    }

private:
    // Has to use the same hash as the scattered instance, or the model would place nodes on other
    // chains.
    static std::size_t chain_of(int key, std::size_t chains) { return scatter_hash{}(key) % chains; }
    std::vector<std::vector<std::pair<int, int>>> chains_;
    // Counts nodes, duplicates included, and decides when to grow. Removal lowers it, but the
    // number of chains never shrinks.
    std::size_t count_ = 0;
};

TEST(HashMappings, IterationOrderAfterGrowthMatchesTheModel) {
    scattered::mapping m;
    order_model model;
    // A fixed seed gives the same key sequence in each run, so a failure can be repeated.
    unsigned seed = 12345;
    // The multiplication wraps as unsigned arithmetic. The upper bits are taken and reduced to
    // keys from 0 to 499, few enough for 320 insertions to produce repeats.
    auto next = [&seed] { return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 500; };
    for (int i = 1; i <= 400; ++i) {
        const int key = next();
        if (i % 5 == 0) {
            scattered::exclude(m, key);
            model.exclude(key);
        } else {
            scattered::insert(m, key, i);  // duplicates included
            model.insert(key, i);
        }
        // Comparing at intervals as well as at the end narrows a difference down to at most 37
        // operations.
        if (i % 37 == 0 || i == 400) {
            SCOPED_TRACE(i);
            ASSERT_EQ(visit_order<scattered>(m), model.order());
        }
    }
}

// Adding only absent keys in one step builds the same mapping, through
// every growth, as looking first and inserting after.
TEST(HashMappings, InsertIfAbsentMatchesLookThenInsert) {
    scattered::mapping once;
    scattered::mapping twice;
    unsigned seed = 777;
    auto next = [&seed] { return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 300; };
    for (int i = 1; i <= 600; ++i) {
        const int key = next();
        // Has to be asked before the insertion below, which would make the key present.
        const bool absent = !scattered::is_present(twice, key);
        if (absent) scattered::insert(twice, key, i);
        ASSERT_EQ(scattered::insert_if_absent(once, key, i), absent) << i;
    }
    EXPECT_EQ(scattered::count(once), scattered::count(twice));
    EXPECT_EQ(scattered::chain_count(once), scattered::chain_count(twice));
    // A refused insertion must not count as a change, because the second mapping is left alone in
    // that case.
    EXPECT_EQ(once.change_count, twice.change_count);
    EXPECT_EQ(visit_order<scattered>(once), visit_order<scattered>(twice));
}

// ------------------------------------------------------------------- sets

std::vector<int> members(const int_sets::set& s) {
    // Visiting order depends on the hash and the history of the set, so the result is sorted to
    // make it comparable with a plain list.
    std::vector<int> out;
    int_sets::iterate(s, [&out](int k) { out.push_back(k); });
    std::sort(out.begin(), out.end());
    return out;
}

// Goes through include, so a key given twice is stored once.
int_sets::set make_set(std::initializer_list<int> keys) {
    int_sets::set s;
    for (int k : keys) int_sets::include(s, k);
    return s;
}

TEST(HashSets, IncludeAndInsertRules) {
    int_sets::set s;
    int_sets::include(s, 4);
    int_sets::include(s, 4);
    EXPECT_EQ(int_sets::count(s), 1u);
    int_sets::insert(s, 4);  // unchecked: a second node
    EXPECT_EQ(int_sets::count(s), 2u);
    // Each call removes one node, so two are needed to get rid of the duplicate.
    int_sets::exclude(s, 4);
    int_sets::exclude(s, 4);
    EXPECT_TRUE(int_sets::is_empty(s));
    EXPECT_TRUE(int_sets::insert_if_absent(s, 9));
    EXPECT_FALSE(int_sets::insert_if_absent(s, 9));
    EXPECT_EQ(int_sets::the_only_element(s), 9);
    int k = 0;
    int_sets::remove_one(s, k);
    EXPECT_EQ(k, 9);
    // The two operands must be different sets here, unlike for the operations in
    // OperandsMayBeTheSameSet.
    EXPECT_THROW(int_sets::set_symmetric_difference(s, s), utils::program_error);
}

TEST(HashSets, SetAlgebra) {
    // The three result lists must be written in ascending order, since they are compared with
    // sorted members; the operands a and b may be in any order.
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
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {12, 5, 40}, {5, 12},
         {1, 2, 3, 4, 6, 7, 8, 9, 10, 11}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 40},
         false, false, false, true},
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
        EXPECT_EQ(int_sets::disjoint(a, b), !c.overlap);

        int_sets::set i, d, u, copied;
        // The operations change their first operand in place, so each gets its own copy of a.
        int_sets::copy(a, i);
        int_sets::copy(a, d);
        int_sets::copy(a, u);
        int_sets::intersect(i, b);
        int_sets::set_difference(d, b);
        int_sets::union_(u, b);
        EXPECT_EQ(members(i), c.intersect);
        EXPECT_EQ(members(d), c.difference);
        EXPECT_EQ(members(u), c.union_);
        // The second operand must come through all three operations unchanged. Its list is sorted
        // first because a case may give it unordered, such as 12, 5, 40.
        EXPECT_EQ(members(b), [&] { auto v = c.b; std::sort(v.begin(), v.end()); return v; }());
    }
}

// With one set on both sides, the operation reads the set it is changing. Intersection and union
// must leave it alone, and the difference must empty it completely.
TEST(HashSets, OperandsMayBeTheSameSet) {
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

// Values wide enough that a node is reused through a region's free list.
struct wide {
    long a, b, c;
};
using wide_map = utils::hash_mappings::instance<int, wide, identity_hash, int_equal, "Pool_Test_Map">;

TEST(ContainerPools, MappingNodesGoBackToTheRegionThatOwnsThem) {
    // Declared before the mapping and therefore destroyed after it, so the nodes' storage outlasts
    // the mapping that uses it.
    utils::storage_management::subpools::subpool region("Map_Region");
    wide_map::mapping m;
    wide* first = nullptr;
    {
        // Makes the region the current pool until the end of the block, so the node inserted here
        // is allocated from it.
        utils::storage_management::varying_pools::within_pool in_region(region);
        first = wide_map::insert_ptr(m, 1, wide{1, 2, 3});
    }
    // The node has to return to the region it came from and not to the pool that is current at
    // this point.
    wide_map::exclude(m, 1);  // Initial_Pool is current now
    {
        utils::storage_management::varying_pools::within_pool in_region(region);
        // The freed node sits in the region's free list and is handed out again.
        EXPECT_EQ(wide_map::insert_ptr(m, 2, wide{4, 5, 6}), first);
    }
    EXPECT_EQ(wide_map::lookup(m, 2).c, 6);
}

}  // namespace
