/*
 * Checks sets of integers and rationals that are represented by a single 32-bit word. Equal sets
 * must have equal words, so most tests build a set in several ways and compare the words directly.
 * The first part covers fixed words, images, the byte stream, the operation cache and the merging
 * of bounds. The second part runs random sets against a plain list of intervals, with to_big and
 * to_rank translating between the two worlds. Interned sets and cache counters outlive a single
 * test, so tests that count begin with a reset.
 */
#include "utils/arithmetic/number_sets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "utils/arithmetic/int_sets.hpp"

namespace ns = utils::arithmetic::number_sets;
namespace sb = utils::arithmetic::saturating_big_ints;
namespace br = utils::arithmetic::big_rats;
using ops = sb::basic_big_ints;
using big_int = sb::big_int;

namespace {
big_int B(std::int32_t v) { return ops::integer_to_big_int(v); }
// Writes the low byte first, as the stream form does for its counts and indexes.
std::string le(std::int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
// An integer in the stream is a first index, a last index and its digits; the text must have last
// - first + 1 characters.
std::string framed(std::int32_t first, std::int32_t last, const std::string& t) {
    return le(first) + le(last) + t;
}
std::string bytes(ns::number_set s) {
    std::ostringstream out;
    ns::number_set_write(out, s);
    return out.str();
}
ns::number_set read_back(const std::string& b) {
    std::istringstream in(b);
    return ns::number_set_read(in);
}
const br::big_rat rat_inf{utils::arithmetic::big_ints::inf, br::big_int{1}};
}  // namespace

TEST(NumberSets, NamedSetsHaveTheirFixedWords) {
    // The named constants are compared with sets built by the operations, so the tables are set up
    // before the first one is used.
    ns::initialize();
    struct named_case {
        const char* name;
        ns::number_set constant, built;
    };
    const br::big_rat zero = br::from_integer(0);
    // Each constant is rebuilt from ranges or set operations and must come out as the same word.
    // Ranges given as a pair exclude their upper bound, so more_than_inf is needed there to
    // include +Inf; the closed form names inf itself.
    const named_case cases[] = {
        {"boolean", ns::boolean_set, ns::int_closed_range_set(0, 1)},
        {"non_negative", ns::non_negative_int_set,
         ns::range_to_number_set({B(0), sb::more_than_inf})},
        {"positive", ns::positive_int_set, ns::range_to_number_set({B(1), sb::more_than_inf})},
        {"negative", ns::negative_int_set, ns::int_closed_range_set(sb::minus_inf, B(-1))},
        {"non_positive", ns::non_positive_int_set, ns::int_closed_range_set(sb::minus_inf, B(0))},
        {"non_zero", ns::non_zero_int_set,
         ns::set_difference(ns::universal_set, ns::just_zero_int_set)},
        {"universal", ns::universal_set, ns::int_closed_range_set(sb::minus_inf, sb::inf)},
        {"non_negative_rat", ns::non_negative_rat_set, ns::rat_closed_range_set(zero, rat_inf)},
        {"positive_rat", ns::positive_rat_set, ns::rat_open_closed_range_set(zero, rat_inf)},
        {"just_zero_rat", ns::just_zero_rat_set, ns::rat_singleton_set(zero)},
        {"negative_rat", ns::negative_rat_set, ns::invert(ns::non_negative_rat_set)},
        {"nans_universal", ns::nans_universal_set, ns::include_nan(ns::universal_set)},
        {"just_nan", ns::just_nan_set, ns::include_nan(ns::empty_set)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.constant, c.built) << c.name;
    EXPECT_EQ(ns::negative_rat_set, -1'573'741'823);
    EXPECT_EQ(utils::arithmetic::int_sets::non_zero_int_set, ns::non_zero_int_set);
}

TEST(NumberSets, CanonicalWordsAtTheEdges) {
    struct word_case {
        const char* what;
        ns::number_set got, want;
    };
    // Inserting a second element moves the set from a plain element word to an interned range set.
    const ns::number_set seven_eight = ns::int_insert(ns::int_insert(ns::empty_set, 7), 8);
    // A one-element set is the word of its element. Complementing flips the bit worth
    // 1,073,741,824, so all but 5 is 5 + 1,073,741,824 = 1,073,741,829. In a negative word that
    // bit is already set and gets cleared: {-Inf} is -300,000,220, and everything except -Inf is
    // -1,373,742,044.
    const word_case cases[] = {
        {"insert into empty", ns::int_insert(ns::empty_set, 7), 7},
        {"insert again", ns::int_insert(seven_eight, 7), seven_eight},
        {"3 with 3", ns::set_union(3, 3), 3},
        {"non-negative with negative",
         ns::set_union(ns::non_negative_int_set, ns::negative_int_set), ns::universal_set},
        {"non-negative and positive", ns::intersect(ns::non_negative_int_set, ns::positive_int_set),
         400'000'003},
        {"invert empty", ns::invert(ns::empty_set), ns::universal_set},
        {"invert universal", ns::invert(ns::universal_set), ns::empty_set},
        {"all but 5", ns::set_difference(ns::universal_set, 5), 1'073'741'829},
        {"{-Inf}", ns::int_singleton_set(sb::minus_inf), -300'000'220},
        {"Min_Finite..+Inf", ns::int_closed_range_set(sb::min_finite, sb::inf), -1'373'742'044},
        {"-Inf..Max_Finite", ns::int_closed_range_set(sb::minus_inf, sb::max_finite),
         1'373'742'044},
        {"empty range", ns::range_to_number_set({B(4), B(4)}), ns::empty_set},
        {"two-element range", ns::int_closed_range_set(7, 8), seven_eight},
        {"remove the only element", ns::int_remove(7, B(7)), ns::empty_set},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_GT(seven_eight, 400'000'000);
    const auto bounds = ns::int_range_sets::get_bounds(seven_eight);
    // Bounds are half-open pairs, so {7, 8} is stored as 7 and 9. The size is asserted first
    // because the next two lines index into the bounds.
    ASSERT_EQ(bounds.size(), 2u);
    EXPECT_EQ(bounds[0], B(7));
    EXPECT_EQ(bounds[1], B(9));

    // This word is all but 5, which leaves one range on each side of 5.
    EXPECT_EQ(ns::num_ranges(1'073'741'829), 2);
    EXPECT_EQ(ns::min_element(-1'373'742'044), sb::min_finite);
    EXPECT_EQ(ns::max_element(1'373'742'044), sb::max_finite);
    // Everything except +Inf is one range: the missing element lies at the end and splits nothing.
    EXPECT_EQ(ns::num_ranges(1'373'742'044), 1);
    EXPECT_TRUE(ns::int_is_in(sb::inf, ns::universal_set));
    for (big_int x : {sb::minus_inf, B(0), sb::inf}) EXPECT_FALSE(ns::int_is_in(x, ns::empty_set));
    EXPECT_THROW(ns::min_element(ns::empty_set), utils::program_error);
    EXPECT_THROW(ns::max_element(ns::empty_set), utils::program_error);
    // Extending keeps the far end: {7, 8} becomes 7 to +Inf here and -Inf to 8 below.
    EXPECT_EQ(ns::extend_to_plus_inf(seven_eight),
              ns::range_to_number_set({B(7), sb::more_than_inf}));
    EXPECT_EQ(ns::extend_to_minus_inf(seven_eight), ns::int_closed_range_set(sb::minus_inf, B(8)));
    // Taking 0 out of -2..2 leaves two separate ranges.
    EXPECT_EQ(ns::non_zero_portion(ns::int_closed_range_set(-2, 2)),
              ns::set_union(ns::int_closed_range_set(-2, -1), ns::int_closed_range_set(1, 2)));
}

TEST(NumberSets, NanFlags) {
    EXPECT_EQ(ns::include_nan(ns::empty_set), ns::just_nan_set);
    EXPECT_TRUE(ns::contains_nan(ns::nans_universal_set));
    EXPECT_FALSE(ns::contains_nan(ns::universal_set));
    EXPECT_EQ(ns::exclude_nan(ns::boolean_set), ns::boolean_set);
    // Membership of NaN is a single flipped bit in the word, so the set of 3 and NaN is 3 +
    // 536,870,912 = 536,870,915.
    EXPECT_EQ(ns::nans_union(ns::just_nan_set, 3), 3 ^ 0x2000'0000);
    // Inverting with NaN in the universe toggles that flag as well, so the result has all integers
    // but no NaN.
    EXPECT_EQ(ns::nans_invert(ns::just_nan_set), ns::universal_set);
    EXPECT_EQ(utils::arithmetic::int_sets::to_int_set_part(ns::include_nan(5)), 5);
    // A NaN-flagged word is no integer set.
    EXPECT_THROW(ns::int_is_in(B(1), ns::include_nan(5)), utils::program_error);
    EXPECT_THROW(ns::set_union(ns::include_nan(5), 6), utils::program_error);
}

TEST(NumberSets, MisuseIsReported) {
    EXPECT_THROW(ns::set_union(ns::no_set, 3), utils::constraint_error);
    EXPECT_THROW(ns::intersect(3, ns::no_set), utils::constraint_error);
    EXPECT_THROW(ns::from_optional_number_set(ns::no_set), utils::constraint_error);
    // Integer sets and rational sets share the type number_set, so mixing them is caught when the
    // operation runs and not by the compiler.
    EXPECT_THROW(ns::set_union(ns::boolean_set, ns::positive_rat_set), utils::constraint_error);
    EXPECT_THROW(ns::the_only_int_element(ns::boolean_set), utils::constraint_error);
    EXPECT_EQ(ns::the_only_int_element(42), B(42));
    EXPECT_THROW(ns::int_is_in(B(1), -400'000'000), utils::program_error);
    // 5 is the last element of the set, so there is no next one to return.
    EXPECT_THROW(ns::next_element(5, B(5)), utils::program_error);
    // Descending bounds are an error, while equal bounds are a valid way to write the empty set.
    EXPECT_THROW(ns::range_to_number_set({B(5), B(2)}), utils::constraint_error);
    // No set has been given this id, so there are no bounds to return.
    EXPECT_THROW(ns::int_range_sets::get_bounds(499'999'999), utils::constraint_error);
}

TEST(NumberSets, ImagesWalksAndCounts) {
    const ns::number_set one_two_three_seven = ns::set_union(ns::int_closed_range_set(1, 3), 7);
    struct image_case {
        ns::number_set s;
        const char* text;
    };
    // A range of two elements is printed as a pair, three or more with dots, and ranges are
    // separated by a comma and a blank. Adjacency holds for special values too, so Max_Finite and
    // +Inf form a pair. The NaN flag does not show in the text.
    const image_case cases[] = {
        {ns::empty_set, "{}"},
        {5, "{5}"},
        {ns::int_closed_range_set(1, 2), "{1,2}"},
        {ns::int_closed_range_set(1, 3), "{1..3}"},
        {one_two_three_seven, "{1..3, 7}"},
        {ns::universal_set, "{-Inf..+Inf}"},
        {ns::invert(5), "{-Inf..4, 6..+Inf}"},
        {ns::int_closed_range_set(1'000'000, 2'000'000), "{1_000_000..2_000_000}"},
        {ns::int_closed_range_set(sb::max_finite, sb::inf), "{Max_Finite,+Inf}"},
        {ns::include_nan(5), "{5}"},
    };
    for (const auto& c : cases) EXPECT_EQ(ns::image(c.s), c.text);
    EXPECT_EQ(ns::image_of_elements(one_two_three_seven), "1..3, 7");

    std::vector<std::pair<big_int, big_int>> walked;
    // The word of a value is also the set holding just that value, so this inverts {+Inf}. The
    // callback gets closed ranges: the upper end is Max_Finite, not the excluded bound +Inf.
    ns::range_walk(ns::invert(sb::inf.word), [&](big_int a, big_int b) {
        walked.push_back({a, b});
    });
    ASSERT_EQ(walked.size(), 1u);
    EXPECT_EQ(walked[0].first, sb::minus_inf);
    EXPECT_EQ(walked[0].second, sb::max_finite);

    struct count_case {
        ns::number_set s;
        big_int n;
    };
    // An infinity counts as one ordinary element, so {-Inf, 5} has 2. A set that reaches from a
    // finite value to +Inf has the count inf.
    const count_case counts[] = {
        {ns::set_union(sb::minus_inf.word, 5), B(2)},
        {ns::universal_set, sb::inf},
        {ns::int_closed_range_set(0, 9), B(10)},
        {ns::empty_set, B(0)},
        {ns::positive_int_set, sb::inf},
    };
    for (const auto& c : counts) EXPECT_EQ(ns::num_elements(c.s), c.n) << ns::image(c.s);
    EXPECT_EQ(ns::num_elements_integer(ns::int_closed_range_set(0, 9)), 10);
}

TEST(NumberSets, ByteStreamForm) {
    const std::string marker = le(0x4E4E4E4E);
    EXPECT_EQ(bytes(ns::empty_set), le(0));
    // The layout is the number of ranges, one marker, and then both closed ends of each range. A
    // single element is therefore written twice. The empty set is just the count 0 without a
    // marker.
    EXPECT_EQ(bytes(7), le(1) + marker + framed(14, 14, "7") + framed(14, 14, "7"));
    EXPECT_EQ(bytes(ns::universal_set),
              le(1) + marker + framed(1, 4, "-Inf") + framed(1, 4, "+Inf"));
    // Two ranges follow one marker. "10" has two characters, so its indexes are 13 and 14, while
    // the one-digit ends use 14 and 14.
    EXPECT_EQ(bytes(ns::set_union(ns::int_closed_range_set(1, 3), 10)),
              le(2) + marker + framed(14, 14, "1") + framed(14, 14, "3") + framed(13, 14, "10") +
                  framed(13, 14, "10"));
    for (ns::number_set s :
         {ns::empty_set, 7, ns::universal_set, ns::invert(5), ns::negative_int_set}) {
        EXPECT_EQ(read_back(bytes(s)), s) << ns::image(s);
    }
    EXPECT_THROW(read_back(le(1).substr(0, 2)), utils::arithmetic::end_error);
    // The count announces one range but the stream ends after its lower end, so the reader must
    // raise and not return half a range.
    EXPECT_THROW(read_back(le(1) + marker + framed(14, 14, "7")), utils::arithmetic::end_error);
    EXPECT_THROW(bytes(ns::no_set), utils::constraint_error);
}

TEST(NumberSets, OperationCaches) {
    ns::initialize();
    // Earlier tests have used the same cache, so the exact counts below hold only after this
    // reset.
    ns::memoizing_union::reset();
    // The union of two empty sets is a hit even right after the reset, without any miss before it.
    EXPECT_EQ(ns::set_union(ns::empty_set, ns::empty_set), ns::empty_set);
    EXPECT_EQ(ns::memoizing_union::hits(), 1);
    EXPECT_EQ(ns::memoizing_union::misses(), 0);

    const ns::number_set first = ns::set_union(3, 4);
    EXPECT_EQ(ns::memoizing_union::misses(), 1);
    // Repeating the operands in the same order is answered from the slot filled by the miss above.
    EXPECT_EQ(ns::set_union(3, 4), first);
    EXPECT_EQ(ns::memoizing_union::hits(), 2);
    EXPECT_EQ(ns::set_union(4, 3), first);  // same slot, other order: a miss
    EXPECT_EQ(ns::memoizing_union::misses(), 2);

    // (3, 4) and (2, 5) share a slot and evict each other.
    ns::set_union(3, 4);
    // Overwrites the entry that the line above stored for (3, 4).
    ns::set_union(2, 5);
    // Taken after the eviction, so the one extra miss counted below belongs to the repeated (3, 4)
    // alone.
    const std::int32_t misses = ns::memoizing_union::misses();
    ns::set_union(3, 4);
    EXPECT_EQ(ns::memoizing_union::misses(), misses + 1);
    EXPECT_EQ(ns::memoizing_union::statistics_text().rfind("Binary_Op_Cache_Statistics(Union):", 0),
              0u);

    // A failing operation leaves no entry behind.
    EXPECT_THROW(ns::set_union(ns::boolean_set, ns::positive_rat_set), utils::constraint_error);
    // The repetition is the point of the check: a leftover entry from the first failure would turn
    // this call into a hit that returns a word instead of raising.
    EXPECT_THROW(ns::set_union(ns::boolean_set, ns::positive_rat_set), utils::constraint_error);
}

TEST(RangeSets, MergesOfBoundSequences) {
    ns::initialize();
    using rs = ns::int_range_sets;
    // Builds a flat list of bounds, in which each pair is a start and an excluded end.
    auto seq = [](std::initializer_list<int> v) {
        rs::var_seq s;
        for (int x : v) s.push_back(B(x));
        return s;
    };
    struct merge_case {
        const char* what;
        rs::var_seq got, want;
    };
    // The merge operations append to an output argument; this wrapper hands the output back so
    // that a case fits on one table row.
    auto run = [](auto op, rs::var_seq a, rs::var_seq b) {
        rs::var_seq r;
        op(a, b, r);
        return r;
    };
    // As ends are excluded, {1, 3} and {3, 5} share no element but leave no gap: their union is
    // {1, 5} and their intersection is empty. In the chain, 1..4 meets 3..7, which reaches 6..9,
    // which reaches 8..12, so a single range {1, 12} remains. Each merge must keep extending its
    // current range across both inputs.
    const merge_case cases[] = {
        {"touching ranges merge", run(rs::union_bounds, seq({1, 3}), seq({3, 5})), seq({1, 5})},
        {"separate ranges stay", run(rs::union_bounds, seq({1, 3}), seq({4, 5})),
         seq({1, 3, 4, 5})},
        {"one range swallows many", run(rs::union_bounds, seq({1, 2, 4, 5, 7, 8}), seq({0, 10})),
         seq({0, 10})},
        {"chain of overlaps", run(rs::union_bounds, seq({1, 4, 6, 9}), seq({3, 7, 8, 12})),
         seq({1, 12})},
        {"touching ranges do not intersect", run(rs::intersect_bounds, seq({1, 3}), seq({3, 5})),
         seq({})},
        {"intersection pieces", run(rs::intersect_bounds, seq({0, 10}), seq({1, 2, 4, 6})),
         seq({1, 2, 4, 6})},
        {"hole punched", run(rs::bounds_difference, seq({1, 10}), seq({3, 5})), seq({1, 3, 5, 10})},
        {"all removed", run(rs::bounds_difference, seq({1, 10}), seq({0, 20})), seq({})},
        {"nothing removed", run(rs::bounds_difference, seq({1, 10}), seq({})), seq({1, 10})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    rs::var_seq tail{B(5), sb::more_than_inf};
    rs::var_seq r;
    // The subtracted range has no finite end. Removing everything from 5 on leaves {1, 5}, that is
    // the elements 1 to 4.
    rs::bounds_difference(seq({1, 10}), tail, r);
    EXPECT_EQ(r, seq({1, 5}));

    EXPECT_TRUE(rs::is_in_bounds(B(2), seq({1, 3})));
    // 3 is the excluded end of the range.
    EXPECT_FALSE(rs::is_in_bounds(B(3), seq({1, 3})));
    // An odd number of bounds leaves a start without an end, which is refused and not read as an
    // open range.
    EXPECT_THROW(rs::is_in_bounds(B(3), seq({1, 3, 4})), utils::constraint_error);

    rs::var_seq a = seq({20, 30, 40, 50});
    // The copy is needed because interning empties the sequence passed to it. The copy must then
    // find the same id, showing that equal bounds are stored once.
    rs::var_seq b = a;
    const std::int32_t id = rs::intern_range_set(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(rs::intern_range_set(b), id);
    // Holds when the last id is at least as large as the one just returned. Both bounds may
    // already have been interned, so no exact value is expected.
    EXPECT_EQ(rs::last_set_id(), std::max(id, rs::last_set_id()));
    // Means everything below 0 and everything from 5 on. Its complement is {0, 5}: the outer
    // bounds at -Inf and more_than_inf vanish and the inner two swap roles.
    rs::var_seq from_minus_inf{sb::minus_inf, B(0), B(5), sb::more_than_inf};
    const std::int32_t inverse = rs::intern_inverse_range_set(from_minus_inf);
    EXPECT_EQ(std::vector<big_int>(rs::get_bounds(inverse).begin(), rs::get_bounds(inverse).end()),
              seq({0, 5}));
}

TEST(RationalSets, BoundsSetsAndTheSignOfZero) {
    namespace rb = ns::rat_bounds;
    // Between two rationals there is always another one, so an excluded end cannot be written as
    // the next value. A bound therefore has a flag for the point just after its value, and 1
    // without the flag comes before 1 with it.
    const br::big_rat one = br::from_integer(1), half = br::divide(1, 2);
    EXPECT_TRUE(rb::rat_bound_less(rb::make_rat_bound(one, false), rb::make_rat_bound(one, true)));
    EXPECT_FALSE(
        rb::rat_bound_equal(rb::make_rat_bound(one, false), rb::make_rat_bound(one, true)));
    EXPECT_EQ(rb::image(rb::make_rat_bound(half, true)), "1/2+e");
    EXPECT_EQ(rb::image(rb::make_rat_bound(half, false)), "1/2");

    // {1} is stored as the range from 1 up to but excluding the point just after 1, so the first
    // bound lacks the flag and the second has it.
    const ns::number_set s1 = ns::rat_singleton_set(one);
    const auto b = ns::rat_range_sets::get_bounds(s1);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_FALSE(b[0].plus_epsilon);
    EXPECT_TRUE(b[1].plus_epsilon);
    EXPECT_TRUE(ns::is_singleton_set(s1));
    EXPECT_EQ(ns::the_only_rat_element(s1), one);
    EXPECT_TRUE(ns::rat_is_in(one, s1));
    EXPECT_FALSE(ns::rat_is_in(half, s1));
    // Half-open ranges print as they are stored; a closed upper end shows up as the added e.
    EXPECT_EQ(ns::image(ns::rat_closed_open_range_set(half, one)), "{1/2 <= x < 1}");
    EXPECT_EQ(ns::image(s1), "{1 <= x < 1+e}");
    EXPECT_EQ(ns::num_elements(s1), B(1));
    // Unlike a range of integers, a rational range with two different ends has no finite count.
    EXPECT_EQ(ns::num_elements(ns::rat_closed_range_set(half, one)), sb::inf);
    // Sets that start at -Inf are stored complemented.
    const ns::number_set up_to_half = ns::rat_closed_range_set(br::rat_negate(rat_inf), half);
    EXPECT_TRUE(ns::is_inverted(up_to_half));
    EXPECT_TRUE(ns::rat_is_in(br::from_integer(-7), up_to_half));
    EXPECT_FALSE(ns::rat_is_in(one, up_to_half));
    // The first set ends just after 1/2 and the second begins at the same point, so they meet
    // without a gap and the union must be the universal set.
    EXPECT_EQ(ns::set_union(up_to_half, ns::rat_open_closed_range_set(half, rat_inf)),
              ns::universal_set);
    EXPECT_EQ(ns::intersect(ns::rat_closed_range_set(br::from_integer(0), one),
                            ns::rat_closed_range_set(half, br::from_integer(2))),
              ns::rat_closed_range_set(half, one));

    // -0 and +0 are the same value: every way of writing it gives one word.
    const br::big_rat minus_zero = br::minus(0), plus_zero = br::plus(0);
    // Without this the checks below would compare a value with itself and could not fail.
    ASSERT_FALSE(br::identical(minus_zero, plus_zero));
    EXPECT_EQ(rb::hash(rb::make_rat_bound(minus_zero, false)),
              rb::hash(rb::make_rat_bound(plus_zero, false)));
    // These bounds are put together without make_rat_bound, so the hash itself has to give both
    // zeros the same result.
    EXPECT_EQ(rb::hash(rb::rat_bound{minus_zero, true}), rb::hash(rb::rat_bound{plus_zero, true}));
    EXPECT_EQ(ns::rat_closed_range_set(minus_zero, one), ns::rat_closed_range_set(plus_zero, one));
    EXPECT_EQ(ns::rat_singleton_set(minus_zero), ns::just_zero_rat_set);
    EXPECT_EQ(ns::rat_closed_range_set(minus_zero, rat_inf), ns::non_negative_rat_set);
    EXPECT_EQ(ns::image(ns::just_zero_rat_set), "{+0 <= x < +0+e}");
}

// ------------------------------------------------------------- model

// Number sets against a simple model: a sorted list of disjoint,
// non-adjacent closed intervals over ranks.  Small values are their own
// rank; the words near the infinities get ranks next to +-1,000,000 so that
// adjacency (Min_Finite follows -Inf, +Inf follows Max_Finite) is the same
// in both.
namespace {

using rank = std::int64_t;
// Far away from the small values, which are their own ranks, so a special rank cannot be mistaken
// for one of them.
constexpr rank bottom = -1'000'000, top = 1'000'000;

struct special {
    rank r;
    big_int w;
};
// Random sets end at the outermost two ranks on each side. Complementing such a set moves an end
// by one, which is why the third rank from each end needs a word as well.
const std::vector<special>& specials() {
    static const std::vector<special> s = {
        {bottom, sb::minus_inf},
        {bottom + 1, sb::min_finite},
        {bottom + 2, ops::successor(sb::min_finite)},
        {top - 2, ops::predecessor(sb::max_finite)},
        {top - 1, sb::max_finite},
        {top, sb::inf},
    };
    return s;
}

big_int to_big(rank r) {
    // The special ranks have to be looked up first: taken as plain integers, they would give
    // 1,000,000 and not +Inf.
    for (const auto& s : specials())
        if (s.r == r) return s.w;
    return ops::integer_to_big_int(static_cast<std::int32_t>(r));
}

rank to_rank(big_int w) {
    for (const auto& s : specials())
        if (s.w == w) return s.r;
    // A word outside the small range and not in the table has no rank, and its id would pass for a
    // number. The check is a non-fatal one because fatal assertions need a function that returns
    // void.
    EXPECT_TRUE(ops::is_small(w)) << ops::image(w);
    return w.word;
}

using model = std::vector<std::pair<rank, rank>>;

// After sorting by start, each interval either extends the last one or begins a new one. The + 1
// joins neighbours as well, so {1..2} and {3..5} become {1..5}. Taking the maximum keeps the
// longer end when an interval lies inside the previous one: {1..9} and {2..3} stay {1..9}.
model normalized(model m) {
    std::sort(m.begin(), m.end());
    model out;
    for (auto [a, b] : m) {
        if (!out.empty() && a <= out.back().second + 1)
            out.back().second = std::max(out.back().second, b);
        else
            out.push_back({a, b});
    }
    return out;
}

// Emits the gap before each interval and then what is left up to top; {1..3} gives bottom..0 and
// 4..top. The intervals must be sorted and disjoint. One that begins at bottom or ends at top
// produces no gap there, and the empty model gives the whole range.
model complement(const model& m) {
    model out;
    rank next = bottom;
    for (auto [a, b] : m) {
        if (a > next) out.push_back({next, a - 1});
        next = b + 1;
    }
    if (next <= top) out.push_back({next, top});
    return out;
}

bool contains(const model& m, rank x) {
    for (auto [a, b] : m)
        if (a <= x && x <= b) return true;
    return false;
}

model model_union(const model& a, const model& b) {
    model all = a;
    all.insert(all.end(), b.begin(), b.end());
    return normalized(all);
}
// An element is in both sets exactly when it is in neither complement, so the intersection follows
// from union and complement.
model model_intersect(const model& a, const model& b) {
    return complement(model_union(complement(a), complement(b)));
}
model model_difference(const model& a, const model& b) { return model_intersect(a, complement(b)); }

// The endpoints random sets are built from: small values and the words next
// to the infinities.
rank random_point(std::mt19937& rng) {
    // Four of the twenty outcomes pick a value at the edge, so about one endpoint in five is an
    // infinity or its finite neighbour. The rest lie between -30 and 30.
    const unsigned pick = rng() % 20;
    if (pick == 0) return bottom;
    if (pick == 1) return bottom + 1;
    if (pick == 2) return top - 1;
    if (pick == 3) return top;
    // The cast to a signed type comes before the subtraction; on the unsigned remainder, a draw
    // below 30 would wrap around.
    return static_cast<rank>(rng() % 61) - 30;
}

model random_model(std::mt19937& rng) {
    model m;
    const unsigned n = rng() % 5;
    for (unsigned k = 0; k < n; ++k) {
        // About a third of the ranges are made single elements on purpose, because these have
        // their own form of word. Normalizing can merge ranges, so the model may end up with fewer
        // than n of them, and n = 0 gives the empty set.
        rank a = random_point(rng), b = (rng() % 3 == 0) ? a : random_point(rng);
        if (a > b) std::swap(a, b);
        m.push_back({a, b});
    }
    return normalized(m);
}

// Builds the set one element or range at a time, in a shuffled order, the
// way the history database adds ids.
ns::number_set build_by_inserts(model m, std::mt19937& rng) {
    // The final word must not depend on the order in which the parts arrive.
    std::shuffle(m.begin(), m.end(), rng);
    ns::number_set s = ns::empty_set;
    for (auto [a, b] : m) {
        // Ranges of up to four elements away from the special ranks go in element by element, the
        // others as one union. This mixes both ways of growing a set and keeps the number of
        // inserts small.
        if (b - a <= 3 && a > bottom + 2 && b < top - 2) {
            for (rank x = a; x <= b; ++x) ns::int_insert_update(s, to_big(x));
        } else {
            s = ns::set_union(s, ns::int_closed_range_set(to_big(a), to_big(b)));
        }
    }
    return s;
}

ns::number_set build_from_ranges(const model& m) {
    std::vector<ns::int_range> ranges;
    // Goes backwards, so the ranges arrive in descending order and ranges_to_int_set has to cope
    // with that.
    for (auto it = m.rbegin(); it != m.rend(); ++it)
        ranges.push_back(ns::int_closed_range(to_big(it->first), to_big(it->second)));
    return ns::ranges_to_int_set(ranges);
}

ns::number_set build_from_complement(const model& m) {
    ns::number_set c = ns::empty_set;
    for (auto [a, b] : complement(m))
        c = ns::set_union(c, ns::int_closed_range_set(to_big(a), to_big(b)));
    // The complement is inverted in two ways that must agree. If they differ, no_set is returned
    // and the caller's comparison of words fails.
    return ns::invert(c) == ns::set_difference(ns::universal_set, c)
               ? ns::set_difference(ns::universal_set, c)
               : ns::no_set;
}

ns::number_set stream_round_trip(ns::number_set s) {
    std::stringstream bytes;
    ns::number_set_write(bytes, s);
    return ns::number_set_read(bytes);
}

// Writes the expected text from the model alone, so the library's image function is checked
// against separate code. Just the spelling of a single value is borrowed from ops::image.
std::string model_image(const model& m) {
    std::string out = "{";
    for (std::size_t k = 0; k < m.size(); ++k) {
        if (k) out += ", ";
        const big_int a = to_big(m[k].first), b = to_big(m[k].second);
        out += ops::image(a, '_');
        if (m[k].first == m[k].second) continue;
        // Ranks are consecutive exactly where values are, so the pair form also applies to
        // Max_Finite and +Inf.
        out += m[k].second == m[k].first + 1 ? "," : "..";
        out += ops::image(b, '_');
    }
    return out + "}";
}

void expect_agrees(ns::number_set s, const model& m, const std::string& what) {
    // Adds the name of the path and the expected set to each failure below, as the same checks run
    // for hundreds of random sets.
    SCOPED_TRACE(what + " " + model_image(m));
    for (const auto& sp : specials())
        EXPECT_EQ(ns::int_is_in(sp.w, s), contains(m, sp.r)) << ops::image(sp.w);
    // Goes five steps beyond the random endpoints at -30 and 30, so values just outside a range
    // are tested too.
    for (rank x = -35; x <= 35; ++x) EXPECT_EQ(ns::int_is_in(to_big(x), s), contains(m, x)) << x;
    EXPECT_EQ(ns::num_ranges(s), static_cast<std::int32_t>(m.size()));
    EXPECT_EQ(ns::image(s), model_image(m));
    model walked;
    // Walking must return the ranges in ascending order and already merged, because the result is
    // compared with the normalized model element by element.
    ns::range_walk(s, [&](big_int a, big_int b) { walked.push_back({to_rank(a), to_rank(b)}); });
    EXPECT_EQ(walked, m);
    if (!m.empty()) {
        EXPECT_EQ(ns::min_element(s), to_big(m.front().first));
        EXPECT_EQ(ns::max_element(s), to_big(m.back().second));
    } else {
        EXPECT_EQ(s, ns::empty_set);
    }
    // The element count is compared just for sets among the small values. Ranks between 30 and the
    // top stand for a far larger stretch of numbers, so the length of a range that reaches a
    // special rank is not its number of elements.
    const bool finite =
        std::all_of(m.begin(), m.end(), [](auto p) { return p.first > -100 && p.second < 100; });
    if (finite) {
        rank n = 0;
        for (auto [a, b] : m) n += b - a + 1;
        EXPECT_EQ(ns::num_elements(s), ops::integer_to_big_int(static_cast<std::int32_t>(n)));
    }
}

}  // namespace

TEST(NumberSetsModel, EveryPathGivesTheSameWordAndAgreesWithTheModel) {
    std::mt19937 rng(4242);
    for (int i = 0; i < 400; ++i) {
        const model m = random_model(rng);
        // Serves as the reference: once it agrees with the model, the other ways of building the
        // set are compared with it by word.
        const ns::number_set by_inserts = build_by_inserts(m, rng);
        expect_agrees(by_inserts, m, "inserts");
        EXPECT_EQ(build_from_ranges(m), by_inserts) << model_image(m);
        EXPECT_EQ(build_from_complement(m), by_inserts) << model_image(m);
        EXPECT_EQ(stream_round_trip(by_inserts), by_inserts) << model_image(m);
        // Inverting twice must return the very same word, and so must combining with the neutral
        // element of each operation below.
        EXPECT_EQ(ns::invert(ns::invert(by_inserts)), by_inserts);
        EXPECT_EQ(ns::intersect(by_inserts, ns::universal_set), by_inserts);
        EXPECT_EQ(ns::set_union(by_inserts, ns::empty_set), by_inserts);
        expect_agrees(ns::invert(by_inserts), complement(m), "invert");
    }
}

TEST(NumberSetsModel, AlgebraAgreesWithTheModel) {
    std::mt19937 rng(99);
    for (int i = 0; i < 400; ++i) {
        const model ma = random_model(rng), mb = random_model(rng);
        const ns::number_set a = build_by_inserts(ma, rng), b = build_by_inserts(mb, rng);
        const model u = model_union(ma, mb), n = model_intersect(ma, mb),
                    d = model_difference(ma, mb);
        // The library results are first held against the model, then against each other, since a
        // correct set with a second word would still break equality.
        const ns::number_set su = ns::set_union(a, b), sn = ns::intersect(a, b),
                             sd = ns::set_difference(a, b);
        expect_agrees(su, u, "union");
        expect_agrees(sn, n, "intersect");
        expect_agrees(sd, d, "difference");
        // The symmetric difference is what is in a but not b, together with what is in b but not
        // a.
        expect_agrees(ns::set_symmetric_difference(a, b), model_union(d, model_difference(mb, ma)),
                      "symmetric");
        // The same results through other paths have the same words.
        EXPECT_EQ(su, ns::set_union(b, a));
        EXPECT_EQ(sn, ns::intersect(b, a));
        // Rebuilds each result from the model's ranges, without using the operation under test.
        EXPECT_EQ(su, build_from_ranges(u));
        EXPECT_EQ(sn, build_from_ranges(n));
        EXPECT_EQ(sd, build_from_ranges(d));
        // Bypasses the cache, so a wrong or stale cache entry would show up as a different word.
        EXPECT_EQ(ns::uncached_union(a, b), su);
        EXPECT_EQ(ns::uncached_intersect(a, b), sn);
        EXPECT_EQ(ns::is_subset(sn, a), true);
        // The sets are disjoint exactly when the model's intersection has no range.
        EXPECT_EQ(ns::disjoint(a, b), n.empty());
        // NaN-aware forms agree on NaN-free words and carry the flag.
        EXPECT_EQ(ns::nans_union(a, b), su);
        // For a union one flagged operand is enough to carry NaN over. The intersections below
        // keep it just when both operands have it.
        EXPECT_EQ(ns::nans_union(ns::include_nan(a), b), ns::include_nan(su));
        EXPECT_EQ(ns::nans_intersect(ns::include_nan(a), b), sn);
        EXPECT_EQ(ns::nans_intersect(ns::include_nan(a), ns::include_nan(b)), ns::include_nan(sn));
    }
}
