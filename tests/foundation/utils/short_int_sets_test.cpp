/*
 * Checks sets of small integers that are kept in chunks of 16: value / 16 is the chunk number and
 * value % 16 the bit in its mask. Up to three chunks fit in the melted slots; from four on a set
 * also has a frozen piece, and the slots then override chunks of that piece. Some tests look
 * straight into both parts, others go through membership, iteration and text images. The last test
 * builds random sets beside std::set models and compares the results of the algebra.
 */
#include "utils/short_int_sets.hpp"

#include "utils/exceptions.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace si = utils::short_int_sets;
using si::short_int_set;

namespace {
short_int_set of(std::initializer_list<si::short_int> v) {
    return si::make_short_int_set(std::vector<si::short_int>(v));
}
// min_element gives 0 for the empty set as well as for a set whose lowest element is 0, so
// emptiness is tested first. After that a 0 can only mean the end, because next_element moves
// upward from x.
std::set<si::short_int> elements(const short_int_set& s) {
    std::set<si::short_int> out;
    if (si::is_empty_set(s)) return out;
    si::short_int x = si::min_element(s);
    out.insert(x);
    while ((x = si::next_element(s, x)) != 0) out.insert(x);
    return out;
}
}  // namespace

TEST(ShortIntSets, SmallSetsStayMelted) {
    EXPECT_TRUE(short_int_set{} == si::empty_set);
    EXPECT_TRUE(si::is_empty_set(short_int_set{}));
    const short_int_set s37 = si::singleton_set(37);
    // 37 = 2 * 16 + 5, so the value sits in chunk 2 at bit 5, which is 0x0020.
    EXPECT_EQ(s37.melted[0].num, 2u);
    EXPECT_EQ(s37.melted[0].mask, 0x0020);
    EXPECT_TRUE(si::is_in(37, s37));
    EXPECT_FALSE(si::is_in(36, s37));
    EXPECT_TRUE(si::is_singleton_set(s37));
    EXPECT_EQ(si::the_only_element(s37), 37);

    const short_int_set d35 = si::doubleton_set(3, 5);
    // Both values fall in chunk 0: bit 3 (0x0008) and bit 5 (0x0020) share one mask, and the
    // second slot keeps a zero mask.
    EXPECT_EQ(d35.melted[0].mask, 0x0028);
    EXPECT_EQ(d35.melted[1].mask, 0);
    const short_int_set d403 = si::doubleton_set(40, 3);
    // Slots are ordered by chunk number, not by argument order: 3 is in chunk 0, 40 in chunk 2.
    EXPECT_EQ(d403.melted[0].num, 0u);
    EXPECT_EQ(d403.melted[1].num, 2u);
    EXPECT_EQ(si::min_element(si::empty_set), 0);
    EXPECT_EQ(si::max_element(si::empty_set), 0);
    // Three consecutive values are shortened to a range; two, as in the next case, are listed one
    // by one.
    EXPECT_EQ(si::image(of({1, 2, 3, 7})), "{1..3, 7}");
    EXPECT_EQ(si::image(of({4, 5})), "{4, 5}");
    EXPECT_EQ(si::image(of({1000, 1001, 1002, 5000})), "{1_000..1_002, 5_000}");
    // The largest value is 2^20 - 1 = 1'048'575, so this is the first one refused.
    EXPECT_THROW(si::singleton_set(1'048'576), utils::constraint_error);
}

TEST(ShortIntSets, FrozenPieceAndMeltedOverrides) {
    const short_int_set four = of({1, 17, 33, 49});  // four chunks
    ASSERT_NE(four.frozen, si::private_part::no_frozen_piece);
    EXPECT_EQ(four.melted[0].num, 0u);
    EXPECT_EQ(four.melted[1].num, 1u);
    EXPECT_EQ(four.melted[2].num, 2u);
    EXPECT_EQ(si::num_elements(four), 4);

    const short_int_set five = of({1, 17, 33, 49, 65});
    const short_int_set removed = si::remove(five, 65);
    // The frozen piece is kept rather than rebuilt. It was made with 65 in it (chunk 4), so a
    // melted slot has to hide that chunk.
    EXPECT_EQ(removed.frozen, five.frozen);
    EXPECT_FALSE(si::is_in(65, removed));
    EXPECT_EQ(si::num_elements(removed), 4);
    // The two sets reach the same elements by different routes, so equality and hash must depend
    // on the contents and not on how they are split between slots and piece.
    EXPECT_TRUE(removed == four);
    EXPECT_EQ(si::hash(removed), si::hash(four));

    // Three chunks remain, which the melted slots can hold alone, so the frozen piece is given up.
    const short_int_set three = si::remove(four, 49);
    EXPECT_EQ(three.frozen, si::private_part::no_frozen_piece);
    EXPECT_EQ(si::image(three), "{1, 17, 33}");
}

// A change to a low chunk of a large set must not leave a melted slot that
// wipes out or duplicates a chunk of the frozen piece.
TEST(ShortIntSets, KeptFrozenPieceAlwaysHasThreeDistinctSlots) {
    short_int_set s = of({1, 17, 33, 49, 65, 81});
    ASSERT_NE(s.frozen, si::private_part::no_frozen_piece);
    s = si::insert(s, 2);   // changes chunk 0 only: the lowest unchanged chunks fill the slots
    s = si::remove(s, 81);  // chunk 5 removed while the piece is kept
    EXPECT_EQ(si::image(s), "{1, 2, 17, 33, 49, 65}");
    EXPECT_TRUE(si::is_in(1, s));
    EXPECT_TRUE(si::is_in(2, s));
    for (int k = 0; k < 3; ++k)
        for (int l = k + 1; l < 3; ++l) EXPECT_NE(s.melted[k].num, s.melted[l].num);
    // A later merge that keeps the frozen piece keeps the removal too.
    const short_int_set later = si::set_union(s, si::singleton_set(3));
    EXPECT_FALSE(si::is_in(81, later));
    EXPECT_EQ(si::image(later), "{1..3, 17, 33, 49, 65}");
}

TEST(ShortIntSets, NothingComesAfterTheTopValue) {
    const short_int_set top = of({3, 1'048'575});
    EXPECT_EQ(si::next_element(top, 3), 1'048'575);
    // The top value is bit 15 of chunk 65'535; the search has to end there and report 0.
    EXPECT_EQ(si::next_element(top, 1'048'575), 0);
    EXPECT_TRUE(si::is_max(top, 1'048'575));
    EXPECT_FALSE(si::is_max(top, 3));
    const short_int_set five = si::singleton_set(5);
    EXPECT_EQ(si::next_element(five, 5), 0);
    EXPECT_TRUE(si::is_max(five, 5));
}

TEST(ShortIntSets, AlgebraAgreesWithStdSet) {
    std::mt19937 rng(31337);
    auto random_set = [&](std::set<si::short_int>& model) {
        short_int_set s;
        const int n = static_cast<int>(rng() % 40);
        // Values lie between base and base + 199, so at most 999 + 199 = 1198, which the
        // membership probes below 1300 cover. Draws can repeat, so the model may end up with fewer
        // than n elements.
        const si::short_int base = static_cast<si::short_int>(rng() % 1000);
        for (int k = 0; k < n; ++k) {
            const auto v = static_cast<si::short_int>(base + rng() % 200);
            model.insert(v);
            si::insert_update(s, v);
        }
        return s;
    };
    for (int i = 0; i < 500; ++i) {
        std::set<si::short_int> ma, mb;
        short_int_set a = random_set(ma), b = random_set(mb);
        // A few removals on the built sets exercise the melted overrides.
        for (int k = 0; k < 3 && !ma.empty(); ++k) {
            auto it = ma.begin();
            std::advance(it, static_cast<long>(rng() % ma.size()));
            // The value is read through the iterator before the model erases it, since erasing
            // invalidates the iterator.
            si::remove_update(a, *it);
            ma.erase(it);
        }
        ASSERT_EQ(elements(a), ma);
        std::set<si::short_int> mu = ma, mi, md, mx;
        mu.insert(mb.begin(), mb.end());
        // One pass splits a's model: values also in b go to the intersection, the rest to the
        // difference.
        for (auto v : ma) (mb.count(v) ? mi : md).insert(v);
        for (auto v : mu)
            if (!mi.count(v)) mx.insert(v);
        EXPECT_EQ(elements(si::set_union(a, b)), mu);
        EXPECT_EQ(elements(si::intersect(a, b)), mi);
        EXPECT_EQ(elements(si::set_difference(a, b)), md);
        EXPECT_EQ(elements(si::set_symmetric_difference(a, b)), mx);
        EXPECT_EQ(si::num_elements(a), static_cast<std::int32_t>(ma.size()));
        EXPECT_EQ(si::is_subset(si::intersect(a, b), b), true);
        EXPECT_EQ(si::disjoint(a, b), mi.empty());
        EXPECT_TRUE(si::set_union(a, b) == si::set_union(b, a));
        for (si::short_int v = 0; v < 1300; v += 7)
            EXPECT_EQ(si::is_in(v, a), ma.count(v) == 1) << v;
        if (!ma.empty()) {
            EXPECT_EQ(si::min_element(a), *ma.begin());
            EXPECT_EQ(si::max_element(a), *ma.rbegin());
        }
    }
}
