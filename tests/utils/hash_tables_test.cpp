/*
 * Exercises three hash containers by inserting elements, checking the chain count as they grow,
 * and removing elements again. In the first, the caller owns the records and the table strings
 * them together through a pointer inside each one; the other two hand out pointers to elements
 * they hold themselves. The hash functions return the integer unchanged, so a test can choose
 * which keys are likely to collide. Pointers taken before growth are compared afterwards, so
 * growth has to relink elements and not move them.
 */
#include "utils/hash_mappings_lim.hpp"
#include "utils/hash_tables.hpp"
#include "utils/keyless_hash_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ------------------------------------------------------ intrusive tables

struct record {
    int key;
    int tag;
    // The table writes this field while the record is in it. A record must therefore stay at its
    // address for that time, and can be in one table at once.
    record* link = nullptr;
};

struct record_traits {
    using key_type = int;
    static int get_key(const record& r) { return r.key; }
    // Returned by reference because the table has to set the link as well as follow it.
    static record*& same_hash_chain(record& r) { return r.link; }
    static utils::hash_value hash(int k) { return static_cast<utils::hash_value>(k); }
    static bool equal(int a, int b) { return a == b; }
    static std::string image(int k) { return std::to_string(k); }
};

using records = utils::hash_tables::instance<record, record_traits, "Test_Records">;

TEST(HashTables, DuplicateKeysAndTheEarliestMatch) {
    // 13 and 5 leave the same remainder modulo 8, the chain count the growth test expects for five
    // elements, so a modulo reduction puts both keys in one chain and a lookup of 5 has to tell
    // them apart.
    std::vector<record> storage = {{5, 1}, {13, 2}, {5, 3}, {5, 4}, {6, 5}};
    records::table t;
    EXPECT_EQ(records::lookup(t, 5), nullptr);
    for (auto& r : storage) records::insert_multi(t, r);
    EXPECT_EQ(records::count(t), 5u);
    EXPECT_EQ(records::lookup(t, 5)->tag, 1);  // the earliest inserted
    EXPECT_EQ(records::count_matches(t, 5), 3u);
    std::vector<int> tags;
    for (record* r : records::lookup_array(t, 5)) tags.push_back(r->tag);
    // The array lists matches newest first, while lookup gives the oldest one.
    EXPECT_EQ(tags, (std::vector<int>{4, 3, 1}));
    EXPECT_FALSE(records::is_present(t, 7));

    records::remove(t, storage[0]);  // the element itself, not the first match
    EXPECT_EQ(records::lookup(t, 5)->tag, 3);
    EXPECT_EQ(records::count(t), 4u);
    // A refused removal must leave the table as it was, so the count is read again afterwards.
    EXPECT_THROW(records::remove(t, storage[0]), utils::program_error);  // no longer in it
    EXPECT_EQ(records::count(t), 4u);
}

TEST(HashTables, GrowthKeepsEveryElementFindable) {
    // Sized before the first insert: the table links these records by address, and a reallocating
    // vector would leave it with dangling pointers.
    std::vector<record> storage(40);
    records::table t;
    // Pairs of elements inserted and chains expected. The next size is twice the old one less one:
    // 8, 15, 29, 57, 113.
    const std::vector<std::pair<int, unsigned>> steps = {{5, 8}, {6, 15}, {11, 29}, {20, 57}, {39, 113}};
    int inserted = 0;
    for (const auto& [n, chains] : steps) {
        while (inserted < n) {
            // Filled before insertion, because the assignment also sets link to null and would cut
            // a chain the record was already in.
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

// --------------------------------------------------------- keyless tables

struct interned {
    int value;
    int stamp = 0;
    interned* link = nullptr;
};

struct interned_traits {
    using context_type = int;
    static utils::hash_value hash(const interned& e) { return static_cast<utils::hash_value>(e.value); }
    static bool equal(const interned& a, const interned& b) { return a.value == b.value; }
    static interned*& same_hash_chain(interned& e) { return e.link; }
    static void initialize(interned& e, const int& ctx) { e.stamp = ctx; }
};

using interned_table = utils::keyless_hash_tables::instance<interned, interned_traits, "Test_Interned">;

TEST(KeylessHashTables, IncludeStoresOnceAndGrowsAtTheFifth) {
    interned_table::table t;
    t.ctx = 77;
    EXPECT_EQ(interned_table::lookup(t, interned{1}), nullptr);
    // Here the chain count doubles: the fifth element takes it from 8 to 16 and the eleventh from
    // 16 to 32.
    const std::vector<std::pair<int, unsigned>> steps = {{1, 8}, {4, 8}, {5, 16}, {10, 16}, {11, 32}};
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
    // The probe equals the first element by value, so include returns the stored one and leaves
    // change_count alone.
    EXPECT_EQ(interned_table::include(t, interned{10}), first);  // the stored one
    EXPECT_EQ(t.change_count, before);
    EXPECT_EQ(interned_table::count(t), 11u);

    interned_table::exclude(t, interned{10});
    EXPECT_EQ(interned_table::lookup(t, interned{10}), nullptr);
    EXPECT_EQ(interned_table::count(t), 10u);
    interned_table::exclude(t, interned{10});  // absent: ignored
    EXPECT_EQ(interned_table::count(t), 10u);
}

// ------------------------------------------------ mappings of owned values

int destroyed = 0;

// Without copy or move, a value has to be constructed in place in its node. The destructor count
// shows when nodes are given up.
struct owned_value {
    owned_value() = default;
    owned_value(const owned_value&) = delete;
    owned_value& operator=(const owned_value&) = delete;
    ~owned_value() { ++destroyed; }
    std::vector<int> items;
};

struct int_hash {
    utils::hash_value operator()(int k) const { return static_cast<utils::hash_value>(k); }
};
struct int_equal {
    bool operator()(int a, int b) const { return a == b; }
};

using owned_map = utils::hash_mappings_lim::instance<int, owned_value, int_hash, int_equal, "Test_Owned">;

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
    // Exactly one destruction so far also proves that growth to 57 chains destroyed no value. The
    // 29 values left bring the total to 30 below.
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(owned_map::is_present(m, 1));
    owned_map::remove_all(m);
    EXPECT_EQ(destroyed, 30);
    EXPECT_TRUE(owned_map::is_empty(m));
}

}  // namespace
