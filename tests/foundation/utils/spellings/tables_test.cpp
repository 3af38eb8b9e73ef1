/*
 * Checks a hash table that chains the caller's own elements together instead of copying them. The
 * traits give the table an element's key and its link field, so elements must stay at one address
 * while they are in a table. The tests cover the case rules, the growth of the chain array, the
 * order of iteration and the refusal of no_spelling.
 */
#include "utils/spellings/tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_region.hpp"

namespace {

using utils::spellings::intern;
using utils::spellings::spelling;

struct named {
    spelling key;
    int tag;
    named* link = nullptr;
};
struct named_traits {
    static spelling get_key(const named& n) { return n.key; }
    // Returns a reference to the link, so that the table can rewrite it when chains change.
    static named*& same_hash_chain(named& n) { return n.link; }
};
using names = utils::spellings::tables::instance<named, named_traits, "Test_Names">;

TEST(SpellingTables, CaseRulesAndTheEarliestMatch) {
    test_support::scratch_region region;
    std::vector<named> storage = {{intern("Foo"), 1}, {intern("FOO"), 2}, {intern("Foo"), 3}};
    names::table t;
    for (auto& n : storage) names::insert_multi(t, n);
    // All three keys match when case is ignored, and the earliest inserted is returned.
    EXPECT_EQ(names::lookup(t, intern("foo"), true)->tag, 1);
    EXPECT_EQ(names::lookup(t, intern("foo"), false), nullptr);
    EXPECT_EQ(names::lookup(t, intern("FOO"), false)->tag, 2);
    EXPECT_EQ(names::lookup(t, intern("Foo"), false)->tag, 1);  // inserted first
    EXPECT_EQ(names::count_matches(t, intern("foo"), true), 3u);
    EXPECT_EQ(names::count_matches(t, intern("Foo"), false), 2u);
    EXPECT_EQ(names::lookup_array(t, intern("Foo"), false).size(), 2u);
    EXPECT_FALSE(names::is_present(t, intern("bar"), true));

    names::remove(t, storage[0]);
    // Tags 1 and 3 have the same key, so with tag 1 gone tag 3 becomes the earliest match.
    EXPECT_EQ(names::lookup(t, intern("Foo"), false)->tag, 3);
    EXPECT_EQ(names::number_of_elements(t), 2u);
}

TEST(SpellingTables, GrowthSteps) {
    test_support::scratch_region region;
    // (insertions, chains after them)
    const std::vector<std::pair<int, unsigned>> steps = {{1, 2},   {2, 5},   {3, 5},   {4, 17},
                                                         {11, 17}, {12, 65}, {43, 65}, {44, 257}};
    // Sized in full beforehand: growing the vector later would move elements that the table
    // already links to.
    std::vector<named> storage(44);
    names::table t;
    EXPECT_EQ(names::number_of_elements(t), 0u);
    int inserted = 0;
    for (const auto& [n, chains] : steps) {
        while (inserted < n) {
            // The assignment also resets link to null, so it has to come before the insertion;
            // done afterwards it would cut the chain.
            storage[inserted] = {intern("growth_" + std::to_string(inserted)), inserted};
            names::insert(t, storage[inserted]);
            ++inserted;
        }
        SCOPED_TRACE(n);
        EXPECT_EQ(names::chain_count(t), chains);
        // Every element so far is looked up again after each step, so one lost while relinking
        // would show. The upper-case text needs the lookup that ignores case.
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(names::lookup(t, intern("GROWTH_" + std::to_string(i)), true), &storage[i]);
    }
}

TEST(SpellingTables, AllElementsFollowChainIndexThenLinkOrder) {
    test_support::scratch_region region;
    // Class numbers are handed out in interning order; intern the keys in a
    // scrambled order first so chains mix.
    std::vector<std::string> texts;
    // 7 and 30 have no common factor, so the products modulo 30 reach each number from 0 to 29
    // once.
    for (int i = 0; i < 30; ++i) texts.push_back("order_" + std::to_string((i * 7) % 30));
    for (const auto& s : texts) (void)intern(s);

    std::vector<named> storage;
    // All elements are in place before the first insertion. The tag equals the index, which lets
    // the model find a key from a tag.
    for (int i = 0; i < 30; ++i) storage.push_back({intern("order_" + std::to_string(i)), i});

    // Model: each chain in link order; growth relinks old chains in index
    // order, each in link order.
    std::vector<std::vector<int>> model;
    std::size_t count = 0;
    names::table t;
    for (auto& n : storage) {
        if (model.empty()) {
            // The first insertion creates two chains.
            model.assign(2, {});
        } else if (2 * (model.size() - 1) < 3 * count) {
            // The check uses the count before the new element is added. With 5 chains and 3
            // elements, 2 * 4 < 3 * 3 holds, so the fourth insertion grows the model to 4 * 4 + 1
            // = 17 chains.
            std::vector<std::vector<int>> grown(4 * (model.size() - 1) + 1);
            for (const auto& chain : model)
                for (int tag : chain)
                    grown[utils::spellings::hash_spelling(storage[tag].key) % grown.size()]
                        .push_back(tag);
            model = std::move(grown);
        }
        ++count;
        model[utils::spellings::hash_spelling(n.key) % model.size()].push_back(n.tag);
        names::insert(t, n);

        std::vector<int> expected, actual;
        for (const auto& chain : model) expected.insert(expected.end(), chain.begin(), chain.end());
        for (named* e : names::all_elements(t)) actual.push_back(e->tag);
        // Compared after every insertion, so the order is checked on both sides of each growth; a
        // mismatch ends the test at once.
        ASSERT_EQ(actual, expected);
    }
}

TEST(SpellingTables, NoSpellingIsRefused) {
    names::table t;
    named n{utils::spellings::no_spelling, 0};
    EXPECT_THROW(names::insert(t, n), utils::constraint_error);
    EXPECT_THROW(names::lookup(t, utils::spellings::no_spelling, false), utils::constraint_error);
    // The refused insertion must leave the table as it was.
    EXPECT_EQ(names::number_of_elements(t), 0u);
}

}  // namespace
