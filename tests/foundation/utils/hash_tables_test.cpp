/*
 * Checks a hash table that chains the caller's own records through a link field inside them, so a
 * lookup returns the address of the stored record itself. The traits supply key, link, hash and
 * equality. One test covers duplicate keys and removal by identity, the other growth, emptying and
 * access to a sole element.
 */
#include "utils/hash_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_region.hpp"

namespace {

struct record {
    int key;
    int tag;
    record* link = nullptr;
};

struct record_traits {
    using key_type = int;
    static int get_key(const record& r) { return r.key; }
    static record*& same_hash_chain(record& r) { return r.link; }
    // The key is its own hash, so 5 and 13, which differ by 8, are equal modulo the smallest chain
    // count seen here.
    static utils::hash_value hash(int k) { return static_cast<utils::hash_value>(k); }
    static bool equal(int a, int b) { return a == b; }
    static std::string image(int k) { return std::to_string(k); }
};

using records = utils::hash_tables::instance<record, record_traits, "Test_Records">;

TEST(HashTables, DuplicateKeysAndTheEarliestMatch) {
    test_support::scratch_region region;
    std::vector<record> storage = {{5, 1}, {13, 2}, {5, 3}, {5, 4}, {6, 5}};
    records::table t;
    EXPECT_EQ(records::lookup(t, 5), nullptr);
    for (auto& r : storage) records::insert_multi(t, r);
    EXPECT_EQ(records::count(t), 5u);
    EXPECT_EQ(records::lookup(t, 5)->tag, 1);  // the earliest inserted
    EXPECT_EQ(records::count_matches(t, 5), 3u);
    std::vector<int> tags;
    for (record* r : records::lookup_array(t, 5)) tags.push_back(r->tag);
    // Matches come latest first, the reverse of insertion, although lookup gives the earliest.
    EXPECT_EQ(tags, (std::vector<int>{4, 3, 1}));
    EXPECT_FALSE(records::is_present(t, 7));

    records::remove(t, storage[0]);  // the element itself, not the first match
    EXPECT_EQ(records::lookup(t, 5)->tag, 3);
    EXPECT_EQ(records::count(t), 4u);
    EXPECT_THROW(records::remove(t, storage[0]), utils::program_error);  // no longer in it
    EXPECT_EQ(records::count(t), 4u);
}

TEST(HashTables, GrowthKeepsEveryElementFindable) {
    // Sized once, because the table links these elements in place and a reallocation would leave
    // it pointing at freed memory.
    std::vector<record> storage(40);
    records::table t;
    // Pairs of element count and expected chain count; a growth doubles the chains less one, as in
    // 2 * 8 - 1 = 15.
    const std::vector<std::pair<int, unsigned>> steps = {
        {5, 8}, {6, 15}, {11, 29}, {20, 57}, {39, 113}};
    int inserted = 0;
    for (const auto& [n, chains] : steps) {
        while (inserted < n) {
            storage[inserted] = {inserted * 3, inserted};
            records::insert(t, storage[inserted]);
            ++inserted;
        }
        EXPECT_EQ(records::chain_count(t), chains);
        for (int i = 0; i < n; ++i) EXPECT_EQ(records::lookup(t, i * 3), &storage[i]);
    }
    record& one = records::remove_one(t);
    EXPECT_FALSE(records::is_present(t, one.key));
    records::remove_all(t);
    EXPECT_TRUE(records::is_empty(t));
    EXPECT_THROW(records::the_only_element(t), utils::constraint_error);
}

}  // namespace
