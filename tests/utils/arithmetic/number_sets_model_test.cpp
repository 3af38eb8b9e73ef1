// Number sets against a simple model: a sorted list of disjoint,
// non-adjacent closed intervals over ranks.  Small values are their own
// rank; the words near the infinities get ranks next to +-1,000,000 so that
// adjacency (Min_Finite follows -Inf, +Inf follows Max_Finite) is the same
// in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "utils/arithmetic/number_sets.hpp"

namespace ns = utils::arithmetic::number_sets;
namespace sb = utils::arithmetic::saturating_big_ints;
using ops = sb::basic_big_ints;
using big_int = sb::big_int;

namespace {

using rank = std::int64_t;
// Far outside the -30 .. 30 that random_point draws, so small values never touch the words next to
// the infinities.
constexpr rank bottom = -1'000'000, top = 1'000'000;

// Ties one of the outermost ranks to the word that stands for it.
struct special {
    rank r;
    big_int w;
};
// Holds three words at each end, though random_point draws only the outer two. The third is needed
// by complements: the complement of the set of min_finite alone has an interval that starts at
// bottom + 2.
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

// Ranks outside the table are taken as the integers they are, so a rank near bottom or top that is
// missing from it would become an ordinary number instead of a word next to an infinity.
big_int to_big(rank r) {
    for (const auto& s : specials())
        if (s.r == r) return s.w;
    return ops::integer_to_big_int(static_cast<std::int32_t>(r));
}

// The inverse of to_big. A word that is neither in the table nor small records a test failure, but
// the function still returns its raw word.
rank to_rank(big_int w) {
    for (const auto& s : specials())
        if (s.w == w) return s.r;
    EXPECT_TRUE(ops::is_small(w)) << ops::image(w);
    return w.word;
}

using model = std::vector<std::pair<rank, rank>>;

// Brings a list into the one form the other model functions expect: ascending, with at least one
// rank between neighbours. The + 1 merges touching intervals, so 1..2 and 3..5 become 1..5.
model normalized(model m) {
    std::sort(m.begin(), m.end());
    model out;
    for (auto [a, b] : m) {
        // The max matters when one interval lies inside the one before it: 1..9 followed by 2..3
        // must stay 1..9.
        if (!out.empty() && a <= out.back().second + 1)
            out.back().second = std::max(out.back().second, b);
        else
            out.push_back({a, b});
    }
    return out;
}

// Collects the gaps between intervals, so m must be normalized. For bottom..3 no gap comes first,
// next becomes 4, and the result is 4..top; an empty model gives bottom..top.
model complement(const model& m) {
    model out;
    rank next = bottom;
    for (auto [a, b] : m) {
        if (a > next) out.push_back({next, a - 1});
        next = b + 1;
    }
    // When the last interval ends at top, next is top + 1 and nothing is left to add.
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
// By De Morgan: what is outside neither set. For 1..5 and 4..9 the complements unite to all but
// 4..5, and the last complement gives 4..5.
model model_intersect(const model& a, const model& b) { return complement(model_union(complement(a), complement(b))); }
model model_difference(const model& a, const model& b) { return model_intersect(a, complement(b)); }

// The endpoints random sets are built from: small values and the words next
// to the infinities.
rank random_point(std::mt19937& rng) {
    // One draw in five is one of the four outermost ranks; the rest are spread over -30 .. 30.
    const unsigned pick = rng() % 20;
    if (pick == 0) return bottom;
    if (pick == 1) return bottom + 1;
    if (pick == 2) return top - 1;
    if (pick == 3) return top;
    // The cast comes before the subtraction because rng yields an unsigned number, which would
    // wrap below zero.
    return static_cast<rank>(rng() % 61) - 30;
}

// Up to four intervals, a third of them single points by intent, merged where they meet; no
// intervals at all gives the empty model.
model random_model(std::mt19937& rng) {
    model m;
    const unsigned n = rng() % 5;
    for (unsigned k = 0; k < n; ++k) {
        rank a = random_point(rng), b = (rng() % 3 == 0) ? a : random_point(rng);
        if (a > b) std::swap(a, b);
        m.push_back({a, b});
    }
    return normalized(m);
}

// Builds the set one element or range at a time, in a shuffled order, the
// way the history database adds ids.
ns::number_set build_by_inserts(model m, std::mt19937& rng) {
    std::shuffle(m.begin(), m.end(), rng);
    ns::number_set s = ns::empty_set;
    for (auto [a, b] : m) {
        // Short intervals of at most four small values go in one by one, the others as one range.
        // Stepping through ranks would not do near the ends, where a set such as 5..top has about
        // a million of them.
        if (b - a <= 3 && a > bottom + 2 && b < top - 2) {
            for (rank x = a; x <= b; ++x) ns::int_insert_update(s, to_big(x));
        } else {
            s = ns::set_union(s, ns::int_closed_range_set(to_big(a), to_big(b)));
        }
    }
    return s;
}

// Hands the ranges over from the highest down, so ranges_to_int_set has to give the same set
// without ascending input.
ns::number_set build_from_ranges(const model& m) {
    std::vector<ns::int_range> ranges;
    for (auto it = m.rbegin(); it != m.rend(); ++it)
        ranges.push_back(ns::int_closed_range(to_big(it->first), to_big(it->second)));
    return ns::ranges_to_int_set(ranges);
}

// Builds the set of everything outside the model and turns it round in two ways, by invert and by
// subtraction from the universal set. If the two disagree it returns no_set for the caller to
// compare.
ns::number_set build_from_complement(const model& m) {
    ns::number_set c = ns::empty_set;
    for (auto [a, b] : complement(m)) c = ns::set_union(c, ns::int_closed_range_set(to_big(a), to_big(b)));
    return ns::invert(c) == ns::set_difference(ns::universal_set, c) ? ns::set_difference(ns::universal_set, c)
                                                                     : ns::no_set;
}

ns::number_set stream_round_trip(ns::number_set s) {
    std::stringstream bytes;
    ns::number_set_write(bytes, s);
    return ns::number_set_read(bytes);
}

// The text that image must give: a single value alone, two neighbours with a comma, longer runs
// with dots. The model 1..1, 3..4, 6..9 gives {1, 3,4, 6..9}.
std::string model_image(const model& m) {
    std::string out = "{";
    for (std::size_t k = 0; k < m.size(); ++k) {
        if (k) out += ", ";
        const big_int a = to_big(m[k].first), b = to_big(m[k].second);
        out += ops::image(a, '_');
        if (m[k].first == m[k].second) continue;
        out += m[k].second == m[k].first + 1 ? "," : "..";
        out += ops::image(b, '_');
    }
    return out + "}";
}

// Checks one set against its model through membership, count, image, walk, extremes and size. The
// trace puts the operation and the model into every failure message.
void expect_agrees(ns::number_set s, const model& m, const std::string& what) {
    SCOPED_TRACE(what + " " + model_image(m));
    for (const auto& sp : specials()) EXPECT_EQ(ns::int_is_in(sp.w, s), contains(m, sp.r)) << ops::image(sp.w);
    // Goes five beyond the drawn values on both sides, so the neighbours of every small endpoint
    // are asked about too.
    for (rank x = -35; x <= 35; ++x) EXPECT_EQ(ns::int_is_in(to_big(x), s), contains(m, x)) << x;
    EXPECT_EQ(ns::num_ranges(s), static_cast<std::int32_t>(m.size()));
    EXPECT_EQ(ns::image(s), model_image(m));
    model walked;
    ns::range_walk(s, [&](big_int a, big_int b) { walked.push_back({to_rank(a), to_rank(b)}); });
    // Compares whole lists, so the walk must give ascending, already merged ranges.
    EXPECT_EQ(walked, m);
    if (!m.empty()) {
        EXPECT_EQ(ns::min_element(s), to_big(m.front().first));
        EXPECT_EQ(ns::max_element(s), to_big(m.back().second));
    } else {
        // Empty results must equal empty_set itself, however they were reached; min_element and
        // max_element are not asked of them.
        EXPECT_EQ(s, ns::empty_set);
    }
    // Sizes are compared only when no interval reaches the outermost ranks, whose distances in the
    // model are not real counts. The empty model passes and must give 0.
    const bool finite = std::all_of(m.begin(), m.end(), [](auto p) { return p.first > -100 && p.second < 100; });
    if (finite) {
        rank n = 0;
        for (auto [a, b] : m) n += b - a + 1;
        EXPECT_EQ(ns::num_elements(s), ops::integer_to_big_int(static_cast<std::int32_t>(n)));
    }
}

}  // namespace

// Equality here is between the set words themselves, so a set must have one representation
// whatever the path that built it. The fixed seed makes a failure repeatable.
TEST(NumberSetsModel, EveryPathGivesTheSameWordAndAgreesWithTheModel) {
    std::mt19937 rng(4242);
    for (int i = 0; i < 400; ++i) {
        const model m = random_model(rng);
        const ns::number_set by_inserts = build_by_inserts(m, rng);
        expect_agrees(by_inserts, m, "inserts");
        EXPECT_EQ(build_from_ranges(m), by_inserts) << model_image(m);
        EXPECT_EQ(build_from_complement(m), by_inserts) << model_image(m);
        EXPECT_EQ(stream_round_trip(by_inserts), by_inserts) << model_image(m);
        EXPECT_EQ(ns::invert(ns::invert(by_inserts)), by_inserts);
        EXPECT_EQ(ns::intersect(by_inserts, ns::universal_set), by_inserts);
        EXPECT_EQ(ns::set_union(by_inserts, ns::empty_set), by_inserts);
        expect_agrees(ns::invert(by_inserts), complement(m), "invert");
    }
}

// Checks each operation against the model, then through other paths that must end in the same
// word.
TEST(NumberSetsModel, AlgebraAgreesWithTheModel) {
    std::mt19937 rng(99);
    for (int i = 0; i < 400; ++i) {
        const model ma = random_model(rng), mb = random_model(rng);
        const ns::number_set a = build_by_inserts(ma, rng), b = build_by_inserts(mb, rng);
        const model u = model_union(ma, mb), n = model_intersect(ma, mb), d = model_difference(ma, mb);
        const ns::number_set su = ns::set_union(a, b), sn = ns::intersect(a, b), sd = ns::set_difference(a, b);
        expect_agrees(su, u, "union");
        expect_agrees(sn, n, "intersect");
        expect_agrees(sd, d, "difference");
        // Built in the model as what is in a alone united with what is in b alone.
        expect_agrees(ns::set_symmetric_difference(a, b), model_union(d, model_difference(mb, ma)), "symmetric");
        // The same results through other paths have the same words.
        EXPECT_EQ(su, ns::set_union(b, a));
        EXPECT_EQ(sn, ns::intersect(b, a));
        EXPECT_EQ(su, build_from_ranges(u));
        EXPECT_EQ(sn, build_from_ranges(n));
        EXPECT_EQ(sd, build_from_ranges(d));
        EXPECT_EQ(ns::uncached_union(a, b), su);
        EXPECT_EQ(ns::uncached_intersect(a, b), sn);
        EXPECT_EQ(ns::is_subset(sn, a), true);
        EXPECT_EQ(ns::disjoint(a, b), n.empty());
        // NaN-aware forms agree on NaN-free words and carry the flag.
        EXPECT_EQ(ns::nans_union(a, b), su);
        EXPECT_EQ(ns::nans_union(ns::include_nan(a), b), ns::include_nan(su));
        // An intersection keeps NaN only when both operands have it; here b has none, so the
        // result is the plain one.
        EXPECT_EQ(ns::nans_intersect(ns::include_nan(a), b), sn);
        EXPECT_EQ(ns::nans_intersect(ns::include_nan(a), ns::include_nan(b)), ns::include_nan(sn));
    }
}
