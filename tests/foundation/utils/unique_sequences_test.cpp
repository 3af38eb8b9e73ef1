/*
 * Checks interning of integer sequences: equal contents give one id, ids count up from the base of
 * the instance, and an id leads back to the one shared sequence. Each instance named below keeps a
 * global table that lasts as long as the process, while a unique_container passed as last argument
 * has a table of its own. Tests that expect exact ids or counts from a global table therefore need
 * one that no earlier test in the same process has filled.
 */
#include "utils/unique_sequences.hpp"

#include <gtest/gtest.h>

#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

#include <memory_resource>
#include <vector>

#include "support/scratch_region.hpp"

namespace {

using bounds = utils::sequences::instance<int, 4, 0, "Test_Bound_Seqs">;

// Gives each element itself as its hash, which lets HashOfElements work out its expected value by
// hand.
struct bound_hash {
    utils::hash_value operator()(int b) const { return static_cast<utils::hash_value>(b); }
};

using int_ranges =
    utils::unique_sequences::instance<bounds, bound_hash, 16384, 400'000'000, "Test_Int_Ranges">;
using rat_ranges =
    utils::unique_sequences::instance<bounds, bound_hash, 128, -500'000'000, "Test_Rat_Ranges">;
using chunks = utils::unique_sequences::instance<bounds, bound_hash, 131072, 0, "Test_Chunks">;
// One chain only, so every lookup compares contents.
using tiny = utils::unique_sequences::instance<bounds, bound_hash, 1, 1000, "Test_Tiny">;

// The span only borrows the elements, so the vector must outlive the use of the span.
std::span<const int> span_of(const std::vector<int>& v) { return {v.data(), v.size()}; }

TEST(UniqueSequences, FirstIdsPerInstance) {
    const std::vector<int> some = {1, 5};
    // The first id is the base plus one, also for a negative base: -500'000'000 gives -499'999'999
    // below.
    EXPECT_EQ(int_ranges::intern_seq(span_of(some)), 400'000'001);
    EXPECT_EQ(rat_ranges::intern_seq(span_of(some)), -499'999'999);
    EXPECT_EQ(chunks::intern_seq(span_of(some)), 1);
    EXPECT_EQ(int_ranges::intern_seq(7), 400'000'002);
    EXPECT_EQ(int_ranges::last_seq_id(), 400'000'002);
}

TEST(UniqueSequences, EqualContentsGiveOneId) {
    // Permutations, prefixes, a repeated element and the empty sequence share the single chain, so
    // neither length nor order may be ignored in the comparison.
    const std::vector<std::vector<int>> contents = {
        {1, 2, 3}, {3, 2, 1}, {}, {1, 2}, {1, 2, 3, 4}, {2}, {0}, {-1, -1},
    };
    std::vector<int> ids;
    for (const auto& c : contents) ids.push_back(tiny::intern_seq(span_of(c)));
    for (std::size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ids[i], 1000 + static_cast<int>(i) + 1);  // dense, in first-seen order
        EXPECT_EQ(tiny::intern_seq(span_of(contents[i])), ids[i]);
        const bounds::seq s = tiny::id_to_seq(ids[i]);
        EXPECT_EQ(bounds::elements(s), contents[i]);
        EXPECT_EQ(tiny::copy_seq(s), s);
        EXPECT_EQ(tiny::intern_to_seq(span_of(contents[i])), s);  // the same shared sequence
        EXPECT_EQ(tiny::id_to_unique_seq_ptr(ids[i])->the_seq, s);
    }
    EXPECT_EQ(tiny::intern_seq(1, 2), ids[3]);
    EXPECT_EQ(tiny::intern_seq(2), ids[5]);
    // Eight distinct contents on base 1000 end at 1008; the repeated calls above added no ids.
    EXPECT_EQ(tiny::last_seq_id(), 1008);
    EXPECT_EQ(tiny::num_occurrences(ids[0]), 0);
}

TEST(UniqueSequences, BadIdsAndUnprovidedLookup) {
    (void)chunks::intern_seq(4);
    // With one sequence stored only id 1 is valid: 0 is the base itself and 2 is one past the
    // last.
    for (int id : {0, 2, -1, utils::unique_sequences::null_id}) {
        SCOPED_TRACE(id);
        EXPECT_THROW(chunks::id_to_seq(id), utils::constraint_error);
        EXPECT_THROW(chunks::id_to_unique_seq_ptr(id), utils::constraint_error);
    }
    EXPECT_THROW(chunks::seq_to_id(chunks::id_to_seq(1)), utils::program_error);
}

TEST(UniqueSequences, BuildersAreInternedAndReleased) {
    bounds::temp_seq small;  // no inline room: its buffer spills at once
    bounds::append(small, 8);
    bounds::append(small, 9);
    const int id = int_ranges::intern_seq(small);
    // Interning empties the builder, so its elements must not be expected in it afterwards.
    EXPECT_EQ(bounds::length(small), 0);
    bounds::append(small, 8);  // usable again
    bounds::append(small, 9);
    EXPECT_EQ(int_ranges::intern_seq(small), id);

    bounds::var_seq v;
    bounds::append(v, 8);
    bounds::append(v, 9);
    EXPECT_EQ(int_ranges::intern_to_seq(v), int_ranges::id_to_seq(id));
    EXPECT_EQ(bounds::length(v), 0);
}

TEST(UniqueSequences, LimitFailureKeepsWhatWasStored) {
    test_support::scratch_region region;
    // The container holds at most three sequences. It numbers them from the instance's base, apart
    // from the global table, and region is declared first so that it outlives the container.
    tiny::unique_container limited(region.region(), 3);
    EXPECT_EQ(tiny::intern_seq(1, limited), 1001);
    EXPECT_EQ(tiny::intern_seq(2, limited), 1002);
    EXPECT_EQ(tiny::intern_seq(3, limited), 1003);
    // The fourth new content is refused before the last id moves, as the next line shows.
    EXPECT_THROW(tiny::intern_seq(4, limited), utils::constraint_error);
    EXPECT_EQ(tiny::last_seq_id(limited), 1003);
    EXPECT_EQ(tiny::intern_seq(2, limited), 1002);  // known contents still found
    EXPECT_EQ(bounds::elements(tiny::id_to_seq(1003, limited)), std::vector<int>{3});
}

TEST(UniqueSequences, HashOfElements) {
    // h := n; h := rotl (h, 11) + e; rotl (h, 17) + h.
    const std::vector<int> e = {1, 2};
    // The start value is the length, 2. Rotating gives 4096, plus 1 is 4097; rotating again gives
    // 8,390,656, plus 2 is 8,390,658.
    utils::hash_value h = 2;
    h = (h << 11 | h >> 21) + 1;
    h = (h << 11 | h >> 21) + 2;
    const utils::hash_value expected = (h << 17 | h >> 15) + h;
    EXPECT_EQ(utils::unique_sequences::hash_elements(span_of(e), bound_hash{}), expected);
}

TEST(UniqueSequences, StatisticsByLength) {
    (void)chunks::intern_seq(1);
    (void)chunks::intern_seq(1, 2);
    (void)chunks::intern_seq(3, 4);
    const std::string text = chunks::statistics_text();
    EXPECT_EQ(
        text.rfind("  For each length:\n    number of seqs of that length (or > for last...)\n", 0),
        0u);
    EXPECT_NE(text.find("    1: 1 "), std::string::npos);
    EXPECT_NE(text.find("    2: 2 "), std::string::npos);
    // Lengths that no sequence has get no line.
    EXPECT_EQ(text.find("    0: "), std::string::npos);
}

using pool_ints = utils::sequences::instance<int, 4, 8, "Pool_Test_Int_Seqs">;

TEST(ContainerPools, UniqueSequencesLiveInTheirGlobalPool) {
    struct h {
        utils::hash_value operator()(int b) const { return static_cast<utils::hash_value>(b); }
    };
    using unique = utils::unique_sequences::instance<pool_ints, h, 64, 0, "Pool_Test_Unique">;
    utils::storage_management::subpools::subpool region("Caller_Region");
    utils::storage_management::varying_pools::within_pool in_region(region);
    // The subpool is in force from here on, so storage that followed the current pool would raise
    // its allocation count. An unchanged count shows that the table takes its storage elsewhere.
    const auto region_before = region.get_memory_stats();
    // The pairs all differ, (0, 1) to (49, 50), so they get the ids 1 to 50.
    for (int i = 0; i < 50; ++i) (void)unique::intern_seq(i, i + 1);
    EXPECT_EQ(region.get_memory_stats().allocations, region_before.allocations);
    EXPECT_EQ(unique::last_seq_id(), 50);
}

}  // namespace
