/*
 * Covers the containers keyed by interned spellings: intrusive tables, mappings, sets and
 * sequences. The boolean passed to lookups chooses the comparison: true ignores case, false wants
 * the exact spelling, and both work on the same stored elements. The table tests pin down chain
 * counts and traversal order as well as results, so a change to the growth rule or to where an
 * element is linked shows up here.
 */
#include "utils/spellings/mappings.hpp"
#include "utils/spellings/seqs.hpp"
#include "utils/spellings/sets.hpp"
#include "utils/spellings/tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using utils::spellings::intern;
using utils::spellings::spelling;

struct named {
    spelling key;
    int tag;
    named* link = nullptr;
};
// There is no hash or equality here, unlike the traits of the general hash table: the key is
// always a spelling.
struct named_traits {
    static spelling get_key(const named& n) { return n.key; }
    static named*& same_hash_chain(named& n) { return n.link; }
};
using names = utils::spellings::tables::instance<named, named_traits, "Test_Names">;

TEST(SpellingTables, CaseRulesAndTheEarliestMatch) {
    // Two exact "Foo" entries around one "FOO" separate the two rules: ignoring case finds three
    // matches, exact case two.
    std::vector<named> storage = {{intern("Foo"), 1}, {intern("FOO"), 2}, {intern("Foo"), 3}};
    names::table t;
    for (auto& n : storage) names::insert_multi(t, n);
    EXPECT_EQ(names::lookup(t, intern("foo"), true)->tag, 1);
    EXPECT_EQ(names::lookup(t, intern("foo"), false), nullptr);
    EXPECT_EQ(names::lookup(t, intern("FOO"), false)->tag, 2);
    EXPECT_EQ(names::lookup(t, intern("Foo"), false)->tag, 1);  // inserted first
    EXPECT_EQ(names::count_matches(t, intern("foo"), true), 3u);
    EXPECT_EQ(names::count_matches(t, intern("Foo"), false), 2u);
    EXPECT_EQ(names::lookup_array(t, intern("Foo"), false).size(), 2u);
    EXPECT_FALSE(names::is_present(t, intern("bar"), true));

    names::remove(t, storage[0]);
    // With tag 1 gone the next exact match is tag 3; tag 2 differs in case and is passed over.
    EXPECT_EQ(names::lookup(t, intern("Foo"), false)->tag, 3);
    EXPECT_EQ(names::number_of_elements(t), 2u);
}

TEST(SpellingTables, GrowthSteps) {
    // (insertions, chains after them)
    const std::vector<std::pair<int, unsigned>> steps = {{1, 2}, {2, 5}, {3, 5}, {4, 17},
                                                         {11, 17}, {12, 65}, {43, 65}, {44, 257}};
    // Given its full size at once, because the table keeps the addresses of these elements.
    std::vector<named> storage(44);
    names::table t;
    EXPECT_EQ(names::number_of_elements(t), 0u);
    int inserted = 0;
    for (const auto& [n, chains] : steps) {
        while (inserted < n) {
            storage[inserted] = {intern("growth_" + std::to_string(inserted)), inserted};
            names::insert(t, storage[inserted]);
            ++inserted;
        }
        SCOPED_TRACE(n);
        EXPECT_EQ(names::chain_count(t), chains);
        // The keys were interned in lower case and are sought in upper case, so the elements must
        // stay findable without regard to case after each growth.
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(names::lookup(t, intern("GROWTH_" + std::to_string(i)), true), &storage[i]);
    }
}

TEST(SpellingTables, AllElementsFollowChainIndexThenLinkOrder) {
    // Class numbers are handed out in interning order; intern the keys in a
    // scrambled order first so chains mix.
    std::vector<std::string> texts;
    // 7 and 30 share no factor, so this visits every number below 30 once, starting 0, 7, 14, 21,
    // 28, 5.
    for (int i = 0; i < 30; ++i) texts.push_back("order_" + std::to_string((i * 7) % 30));
    for (const auto& s : texts) (void)intern(s);

    std::vector<named> storage;
    // The tag equals the index in storage, which lets the model find an element's key again from
    // its tag. The vector is complete before any address goes into the table.
    for (int i = 0; i < 30; ++i) storage.push_back({intern("order_" + std::to_string(i)), i});

    // Model: each chain in link order; growth relinks old chains in index
    // order, each in link order.
    std::vector<std::vector<int>> model;
    std::size_t count = 0;
    names::table t;
    for (auto& n : storage) {
        // The first insertion creates two chains and does not count as growth.
        if (model.empty()) {
            model.assign(2, {});
        } else if (2 * (model.size() - 1) < 3 * count) {
            std::vector<std::vector<int>> grown(4 * (model.size() - 1) + 1);
            for (const auto& chain : model)
                for (int tag : chain)
                    grown[utils::spellings::hash_spelling(storage[tag].key) % grown.size()].push_back(tag);
            model = std::move(grown);
        }
        // Counted only after the growth test, and the new tag goes to the end of its chain in the
        // already enlarged model.
        ++count;
        model[utils::spellings::hash_spelling(n.key) % model.size()].push_back(n.tag);
        names::insert(t, n);

        std::vector<int> expected, actual;
        for (const auto& chain : model) expected.insert(expected.end(), chain.begin(), chain.end());
        for (named* e : names::all_elements(t)) actual.push_back(e->tag);
        // Compared after each insertion, so a wrong order is reported at the step that caused it.
        ASSERT_EQ(actual, expected);
    }
}

TEST(SpellingTables, NoSpellingIsRefused) {
    names::table t;
    named n{utils::spellings::no_spelling, 0};
    EXPECT_THROW(names::insert(t, n), utils::constraint_error);
    EXPECT_THROW(names::lookup(t, utils::spellings::no_spelling, false), utils::constraint_error);
    // The refused insertion must not have been counted.
    EXPECT_EQ(names::number_of_elements(t), 0u);
}

struct handle {
    const int* p = nullptr;
};
using handles = utils::spellings::mappings::instance<handle, "Test_Handles">;

TEST(SpellingMappings, LookupAndDefaults) {
    static const int one = 1, two = 2;
    handles::mapping m;
    EXPECT_TRUE(handles::is_empty(m));
    // A missing key gives a default handle, whose pointer is null, and not an exception.
    EXPECT_EQ(handles::lookup(m, intern("absent"), true).p, nullptr);
    handles::insert(m, intern("Key"), handle{&one});
    handles::insert(m, intern("KEY"), handle{&two});
    EXPECT_FALSE(handles::is_empty(m));
    // Both spellings are stored; when case is ignored, the one inserted first wins.
    EXPECT_EQ(handles::lookup(m, intern("key"), true).p, &one);
    EXPECT_EQ(handles::lookup(m, intern("KEY"), false).p, &two);
    EXPECT_EQ(handles::lookup(m, intern("key"), false).p, nullptr);
    EXPECT_TRUE(handles::is_present(m, intern("kEy"), true));
    EXPECT_THROW(handles::insert(m, utils::spellings::no_spelling, handle{}), utils::constraint_error);
}

TEST(SpellingSets, IncludeFollowsTheCaseRule) {
    namespace sets = utils::spellings::sets;
    sets::set s;
    sets::insert(s, intern("FOO"));
    // "FOO" already counts as "Foo" when case is ignored, so nothing is added. The exact rule
    // below finds no "Foo" and adds a second element.
    sets::include(s, intern("Foo"), true);
    EXPECT_EQ(sets::mappings_inst::tables::number_of_elements(s), 1u);
    sets::include(s, intern("Foo"), false);
    EXPECT_EQ(sets::mappings_inst::tables::number_of_elements(s), 2u);
    EXPECT_TRUE(sets::is_present(s, intern("Foo"), false));
    EXPECT_FALSE(sets::is_present(s, intern("foo"), false));
    EXPECT_TRUE(sets::is_present(s, intern("foo"), true));
}

using utils::spellings::seqs::spelling_seqs;

// Turns the elements into strings, so that comparisons depend on the text and not on the order of
// interning.
std::vector<std::string> texts_of(spelling_seqs::seq s) {
    std::vector<std::string> out;
    for (spelling e : spelling_seqs::view(s)) out.push_back(utils::spellings::to_string(e));
    return out;
}

TEST(SpellingSeqs, SortByTextBytes) {
    const std::vector<std::string> unsorted = {"b", "B", "a", "A", "ab", "a"};
    // Upper case sorts before lower case by byte value, a prefix comes before the longer text, and
    // the duplicate "a" is kept.
    const std::vector<std::string> sorted = {"A", "B", "a", "a", "ab", "b"};
    spelling_seqs::var_seq v;
    for (const auto& t : unsorted) spelling_seqs::append(v, intern(t));
    spelling_seqs::seq frozen = spelling_seqs::to_seq(v);
    utils::spellings::seqs::sort_spellings(v);
    EXPECT_EQ(texts_of(spelling_seqs::to_seq(v)), sorted);
    utils::spellings::seqs::sort_spellings(frozen);
    EXPECT_EQ(texts_of(frozen), sorted);
    // A null sequence is an error for sorting, while the empty one is accepted by concatenation
    // below.
    EXPECT_THROW(utils::spellings::seqs::sort_spellings(spelling_seqs::null_seq()),
                 utils::constraint_error);
}

TEST(SpellingSeqs, Concatenation) {
    using utils::spellings::seqs::concat_spellings;
    spelling_seqs::var_seq v;
    for (const char* t : {"x", "y", "z"}) spelling_seqs::append(v, intern(t));
    // The separator goes only between elements, so one element has none and an empty sequence
    // gives an empty string.
    EXPECT_EQ(concat_spellings(spelling_seqs::freeze(v), ", "), "x, y, z");
    EXPECT_EQ(concat_spellings(spelling_seqs::to_seq(intern("only")), ", "), "only");
    EXPECT_EQ(concat_spellings(spelling_seqs::empty(), ", "), "");
    EXPECT_EQ(spelling_seqs::statistics_heading(), "Spelling_Seqs statistics -- Element_Size = 4 bytes");
}

}  // namespace
