/*
 * Checks the copying hash mappings: when storage is taken, how the chains grow, which node wins
 * among duplicates, what removal leaves behind and in which order nodes are visited. Three hash
 * functions serve different ends: identity_hash makes chain numbers easy to work out, zero_hash
 * puts every key on one chain, and scatter_hash spreads them. The visiting order is compared with
 * a plain model built from vectors, and the final test follows a freed node back to the region it
 * came from.
 */
#include "utils/hash_mappings.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/int_keys.hpp"
#include "support/scratch_region.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace {

using test_support::identity_hash;
using test_support::int_equal;
using test_support::scatter_hash;
using test_support::zero_hash;

using mappings =
    utils::hash_mappings::instance<int, int, identity_hash, int_equal, "Test_Mappings">;
using one_chain = utils::hash_mappings::instance<int, int, zero_hash, int_equal, "Test_One_Chain">;
using scattered =
    utils::hash_mappings::instance<int, int, scatter_hash, int_equal, "Test_Scattered">;

// Returns the pairs exactly as iterate delivers them, unsorted, because the order itself is what
// the callers compare.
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
    // The third argument is the result for an absent key; without it, lookup raises program_error,
    // as InsertIncludeAndLookupRules shows.
    EXPECT_EQ(mappings::lookup(m, 3, -1), -1);
    EXPECT_EQ(mappings::lookup_optional_ptr(m, 3), nullptr);
    EXPECT_EQ(mappings::chain_count(m), 0u);
    EXPECT_EQ(m.data, nullptr);
}

TEST(HashMappings, GrowthStepsAndLookupAfterGrowth) {
    test_support::scratch_region region;
    // (insertions, chains after them)
    const std::vector<std::pair<int, unsigned>> steps = {
        {1, 8}, {5, 8}, {6, 15}, {10, 15}, {11, 29}, {19, 29}, {20, 57}, {38, 57}, {39, 113},
    };
    mappings::mapping m;
    int inserted = 0;
    // Growth is decided before a node is added: when 2 * (chains - 1) < 3 * count, the chains
    // become 2 * (chains - 1) + 1. With 8 chains, 14 < 15 first holds at count 5, so the sixth
    // insertion gives 15. With 15 chains, 28 < 30 holds at count 10, so the eleventh gives 29. The
    // rows sit on both sides of each such step.
    for (const auto& [n, chains] : steps) {
        while (inserted < n) {
            ++inserted;
            mappings::insert(m, inserted * 7, inserted);
        }
        SCOPED_TRACE(n);
        EXPECT_EQ(mappings::chain_count(m), chains);
        EXPECT_EQ(mappings::count(m), static_cast<unsigned>(n));
        // Looks up every key again after each step, so a node lost or misplaced by relinking shows
        // up at once.
        for (int k = 1; k <= n; ++k) EXPECT_EQ(mappings::lookup(m, k * 7), k);
        EXPECT_FALSE(mappings::is_present(m, (n + 1) * 7));
    }
}

TEST(HashMappings, InsertIncludeAndLookupRules) {
    test_support::scratch_region region;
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
    // The key is present, so the 99 is ignored and the existing node comes back.
    EXPECT_EQ(mappings::lookup_or_insert_ptr(m, 2, 99), p);
    *mappings::lookup_ptr(m, 2) = 21;
    EXPECT_EQ(*mappings::lookup_cptr(m, 2), 21);
    // With no value given, the new node's int starts at zero.
    EXPECT_EQ(*mappings::insert_ptr(m, 3), 0);

    EXPECT_THROW(mappings::lookup(m, 4), utils::program_error);
    EXPECT_THROW(mappings::lookup_ptr(m, 4), utils::program_error);
    EXPECT_THROW(mappings::lookup_cptr(m, 4), utils::program_error);
    // Keys 1, 2 and 3 have one node each; the failed lookups added nothing.
    EXPECT_EQ(mappings::count(m), 3u);
}

// Growth must relink the nodes and not move or copy them, because callers keep pointers into them
// while they insert.
TEST(HashMappings, ReferencesStayValidAcrossGrowth) {
    test_support::scratch_region region;
    mappings::mapping m;
    int* first = mappings::insert_ptr(m, 1, 100);
    for (int k = 2; k <= 200; ++k) mappings::insert(m, k, k);
    EXPECT_EQ(first, mappings::lookup_ptr(m, 1));
    EXPECT_EQ(*first, 100);
}

TEST(HashMappings, RemovalRules) {
    test_support::scratch_region region;
    mappings::mapping m;
    mappings::exclude(m, 5);  // absent, nothing allocated
    EXPECT_EQ(m.data, nullptr);
    // An empty mapping fails in two ways: constraint_error while there has never been a bucket
    // array, and program_error further down, once the array exists but holds no node.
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
    EXPECT_THROW(mappings::the_only_element(m), utils::program_error);
    EXPECT_THROW(mappings::remove_one(m, k, v), utils::program_error);

    // remove_one takes the head of the lowest-numbered non-empty chain.
    mappings::insert(m, 3, 30);
    mappings::insert(m, 11, 110);  // chain 3 too, now its head
    mappings::insert(m, 2, 20);
    // With eight chains, key 2 is in chain 2, and keys 3 and 11 share chain 3, as 11 % 8 = 3.
    // Chain 2 is emptied first, then 11 goes before 3 because it was linked later.
    mappings::remove_one(m, k, v);
    EXPECT_EQ(std::make_pair(k, v), std::make_pair(2, 20));
    mappings::remove_one(m, k, v);
    EXPECT_EQ(std::make_pair(k, v), std::make_pair(11, 110));
    EXPECT_EQ(mappings::count(m), 1u);

    mappings::remove_all(m);
    // Unlike excluding the last key, remove_all gives up the bucket array too.
    EXPECT_EQ(m.data, nullptr);
    EXPECT_TRUE(mappings::is_empty(m));

    mappings::mapping a, b;
    mappings::insert(a, 1, 1);
    mappings::move(a, b);
    EXPECT_TRUE(mappings::is_empty(a));
    EXPECT_EQ(mappings::lookup(b, 1), 1);
}

// Lookup finds the newest node of a chain first, yet iteration visits the oldest first. Growth has
// to keep that order, or the pairs would come out reversed or mixed after a rehash.
TEST(HashMappings, OneChainIteratesInInsertionOrder) {
    test_support::scratch_region region;
    one_chain::mapping m;
    std::vector<std::pair<int, int>> expected;
    for (int k = 1; k <= 30; ++k) {  // several growths on the way
        one_chain::insert(m, k * 3, k);
        expected.emplace_back(k * 3, k);
    }
    EXPECT_EQ(visit_order<one_chain>(m), expected);
    EXPECT_EQ(one_chain::bucket_length(m, 0), 30u);
}

// A small model of the visiting order: each chain is kept as the list of
// its nodes in the order they were linked onto it; growth relinks the old
// chains in index order, each in that order.
class order_model {
public:
    // Does not look for the key first, so a duplicate becomes a further node, as with the
    // mapping's own insert.
    void insert(int key, int value) {
        // Handled first because size() - 1 below would wrap round on an empty vector.
        if (chains_.empty()) {
            chains_.assign(8, {});
        } else if (2 * (chains_.size() - 1) < 3 * count_) {
            std::vector<std::vector<std::pair<int, int>>> grown(2 * (chains_.size() - 1) + 1);
            // Walking the old chains by index, each from oldest to newest, fixes the order in
            // which nodes from different old chains meet on one new chain.
            for (const auto& chain : chains_)
                for (const auto& node : chain)
                    grown[chain_of(node.first, grown.size())].push_back(node);
            chains_ = std::move(grown);
        }
        ++count_;
        chains_[chain_of(key, chains_.size())].emplace_back(key, value);
    }
    void exclude(int key) {
        if (chains_.empty()) return;
        auto& chain = chains_[chain_of(key, chains_.size())];
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {  // the newest match
            if (it->first == key) {
                // A reverse iterator's base() is one place past its element, so stepping on once
                // before taking it gives the forward iterator to the match itself.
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
    // Uses the same hash as the scattered mapping; with another one the two orders could not be
    // compared.
    static std::size_t chain_of(int key, std::size_t chains) {
        return scatter_hash{}(key) % chains;
    }
    std::vector<std::vector<std::pair<int, int>>> chains_;
    std::size_t count_ = 0;
};

TEST(HashMappings, IterationOrderAfterGrowthMatchesTheModel) {
    test_support::scratch_region region;
    scattered::mapping m;
    order_model model;
    unsigned seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps without harm, and the shift leaves a value that is not
        // negative, so keys fall in 0 to 499. The fixed seed makes each run repeat the same
        // sequence.
        return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 500;
    };
    for (int i = 1; i <= 400; ++i) {
        const int key = next();
        // Every fifth step removes, which gives 80 removals against 320 insertions. The key drawn
        // may be absent, and then neither side may change.
        if (i % 5 == 0) {
            scattered::exclude(m, key);
            model.exclude(key);
        } else {
            scattered::insert(m, key, i);  // duplicates included
            model.insert(key, i);
        }
        // Compares at ten points on the way and once at the end, so a difference is caught near
        // the step that caused it.
        if (i % 37 == 0 || i == 400) {
            SCOPED_TRACE(i);
            ASSERT_EQ(visit_order<scattered>(m), model.order());
        }
    }
}

// Adding only absent keys in one step builds the same mapping, through
// every growth, as looking first and inserting after.
TEST(HashMappings, InsertIfAbsentMatchesLookThenInsert) {
    test_support::scratch_region region;
    scattered::mapping once;
    scattered::mapping twice;
    unsigned seed = 777;
    auto next = [&seed] {
        return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 300;
    };
    // Draws 600 keys from only 300 possible ones, so many are repeats and the refusing path is
    // taken often.
    for (int i = 1; i <= 600; ++i) {
        const int key = next();
        const bool absent = !scattered::is_present(twice, key);
        if (absent) scattered::insert(twice, key, i);
        ASSERT_EQ(scattered::insert_if_absent(once, key, i), absent) << i;
    }
    EXPECT_EQ(scattered::count(once), scattered::count(twice));
    EXPECT_EQ(scattered::chain_count(once), scattered::chain_count(twice));
    // A refused insertion must not count as a change, since the other mapping makes no insertion
    // at all for that key.
    EXPECT_EQ(once.change_count, twice.change_count);
    EXPECT_EQ(visit_order<scattered>(once), visit_order<scattered>(twice));
}

// Values wide enough that a node is reused through a region's free list.
struct wide {
    long a, b, c;
};
using wide_map =
    utils::hash_mappings::instance<int, wide, identity_hash, int_equal, "Pool_Test_Map">;

// A node must go back to the region it was taken from, not to the pool that is current when it is
// freed. The inner scopes make the region current only while a node is being inserted.
TEST(ContainerPools, MappingNodesGoBackToTheRegionThatOwnsThem) {
    utils::storage_management::subpools::subpool region("Map_Region");
    wide_map::mapping m;
    wide* first = nullptr;
    {
        utils::storage_management::varying_pools::within_pool in_region(region);
        first = wide_map::insert_ptr(m, 1, wide{1, 2, 3});
    }
    wide_map::exclude(m, 1);  // Initial_Pool is current now
    {
        // Only the address in first is compared; the value it pointed to is gone since the
        // exclude.
        utils::storage_management::varying_pools::within_pool in_region(region);
        // The freed node sits in the region's free list and is handed out again.
        EXPECT_EQ(wide_map::insert_ptr(m, 2, wide{4, 5, 6}), first);
    }
    EXPECT_EQ(wide_map::lookup(m, 2).c, 6);
}

}  // namespace
