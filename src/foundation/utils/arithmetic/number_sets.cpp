/*
 * Represents a set of numbers as one 32-bit word and does set algebra on such words. A single
 * integer stands for itself, larger sets are ids of interned bound sequences, and separate bits
 * mark complement and NaN. Union and intersection go through the memoizing templates to the
 * uncached functions, which reduce inverted operands to plain ones by De Morgan's laws, combine
 * the bounds and normalise the result. Equal sets thus get equal words and compare with ==. The
 * range tables must be set up by initialize before anything else is interned.
 */
#include "utils/arithmetic/number_sets.hpp"

#include <cstdio>
#include <istream>
#include <ostream>

#include "std_output/impure.hpp"
#include "utils/arithmetic/binary_op_cache.hpp"
#include "utils/arithmetic/detail/statistics_objects.hpp"
#include "utils/arithmetic/detail/stream_words.hpp"

namespace utils::arithmetic::number_sets {

namespace sb = saturating_big_ints;
using ops = sb::basic_big_ints;
using int_seq = int_range_sets::var_seq;
using rat_seq = rat_range_sets::var_seq;

// ------------------------------------------------------------ rational bounds

namespace rat_bounds {

namespace {
// A zero numerator becomes 0/1 whatever the sign of its denominator, so 0/-1 and 0/1 end up as one
// bound. A value whose denominator is no_big_int is passed through as it is, even with numerator
// 0.
big_rat canonical(big_rat v) {
    if (v.num.word == 0 && v.den.word != big_ints::no_big_int.word)
        return big_rat{big_ints::big_int{0}, big_ints::big_int{1}};
    return v;
}
}  // namespace

// With plus_epsilon the bound lies just above value. This lets half-open ranges express every mix
// of open and closed ends.
rat_bound make_rat_bound(big_rat value, bool plus_epsilon) {
    return rat_bound{canonical(value), plus_epsilon};
}
bool rat_bound_equal(rat_bound x, rat_bound y) {
    return x.value == y.value && x.plus_epsilon == y.plus_epsilon;
}
// Orders by value first and then puts the plain bound before the one with epsilon, so 1 < 1+e < 2.
// The other order comparisons, min and max all derive from this one.
bool rat_bound_less(rat_bound x, rat_bound y) {
    if (x.value < y.value) return true;
    return x.value == y.value && !x.plus_epsilon && y.plus_epsilon;
}
bool rat_bound_less_or_equal(rat_bound x, rat_bound y) { return !rat_bound_less(y, x); }
bool rat_bound_greater(rat_bound x, rat_bound y) { return rat_bound_less(y, x); }
bool rat_bound_greater_or_equal(rat_bound x, rat_bound y) { return !rat_bound_less(x, y); }
rat_bound rat_bound_min(rat_bound x, rat_bound y) { return rat_bound_less(x, y) ? x : y; }
rat_bound rat_bound_max(rat_bound x, rat_bound y) { return rat_bound_greater(x, y) ? x : y; }
// Equal bounds hash alike: the zero is hashed as +0 whichever sign it has.
std::uint32_t hash(rat_bound x) {
    return static_cast<std::uint32_t>(big_rats::hash(canonical(x.value))) +
           (x.plus_epsilon ? 1u : 0u);
}
std::string image(rat_bound x) { return big_rats::image(x.value) + (x.plus_epsilon ? "+e" : ""); }
void test() {
    const rat_bound a = make_rat_bound(big_rats::from_integer(1), false),
                    b = make_rat_bound(a.value, true);
    (void)rat_bound_less(a, b);
    (void)image(b);
}

}  // namespace rat_bounds

// The least bound has no epsilon and the greatest has one, so the range between them includes both
// infinities.
rat_bound rat_range_traits::minus_inf_bound() {
    return rat_bound{big_rat{big_ints::basic_big_ints::minus_inf, big_ints::big_int{1}}, false};
}
rat_bound rat_range_traits::plus_inf_bound() {
    return rat_bound{big_rat{big_ints::inf, big_ints::big_int{1}}, true};
}

// ------------------------------------------------------------ words

namespace detail {

// Takes the complement mark off an inverted word. Raises CONSTRAINT_ERROR if is_plain rejects what
// is left, so a caller can hand the result straight to kind_of.
std::int32_t plain_complement(number_set s) {
    const std::int32_t p = s ^ complement_bit;
    if (!is_plain(p))
        exceptions::raise_exception<constraint_error>("number_sets: not a set word " +
                                                      std::to_string(s));
    return p;
}

// Raises PROGRAM_ERROR with the word in the message. The switches over kind_of end here when they
// meet a word they cannot handle.
void no_set_word(number_set s) {
    exceptions::raise_exception<program_error>("number_sets: word encodes no set " +
                                               std::to_string(s));
}

}  // namespace detail

namespace {

// Plain words stay within 499'999'999 in size, below 2^29, so their bit 29 equals their sign bit.
// Flipping it marks NaN: 5 becomes 536'870'917 and -5 becomes -536'870'917.
constexpr std::int32_t nan_bit = 0x2000'0000;

// The shape of a set word, told from its numeric range alone. It is meaningful for words without
// complement and NaN marks; with either mark the word falls outside the ranges and gives NONE.
enum class kind { EMPTY, INT_SINGLETON, INT_RANGES, RAT_RANGES, NONE };

// A singleton's word is the big_int word of its element. Integer range ids start at 400'000'001
// and rational ids at -499'999'999. Rationals have no singleton form, so even {0} as a rational
// set is a RAT_RANGES word.
kind kind_of(std::int32_t w) {
    if (w == empty_set) return kind::EMPTY;
    if (w >= -399'999'999 && w <= 399'999'999) return kind::INT_SINGLETON;
    if (w >= 400'000'001 && w <= 499'999'999) return kind::INT_RANGES;
    if (w >= -499'999'999 && w <= -400'000'001) return kind::RAT_RANGES;
    return kind::NONE;
}

bool is_int_kind(kind k) { return k == kind::INT_SINGLETON || k == kind::INT_RANGES; }

big_int succ(big_int x) { return ops::successor(x); }
big_int pred(big_int x) { return ops::predecessor(x); }

// Full normalisation of an integer bound sequence into its canonical word.
number_set normalize_full(int_seq& b) {
    const std::size_t n = b.size();
    if (n == 0) return empty_set;
    if (b[0] != sb::minus_inf) {
        // Everything but minus_inf is kept as the complement of the singleton minus_inf. It is the
        // one set lacking minus_inf that gets an inverted word.
        if (n == 2 && b[0] == sb::min_finite && b[1] == sb::more_than_inf)
            return invert(sb::minus_inf.word);
        // A range with one element, such as [7, 8), becomes the word of 7. Interning it as well
        // would give the same set two words and break comparison with ==.
        if (n == 2 && b[0] == pred(b[1])) return b[0].word;
        return int_range_sets::intern_range_set(b);
    }
    // From here on the set contains minus_inf. The two-bound cases are the whole line, everything
    // but inf, and minus_inf alone, which stays a plain singleton.
    if (n == 2) {
        if (b[1] == sb::more_than_inf) return universal_set;
        if (b[1] == sb::inf) return invert(sb::inf.word);
        if (b[1] == sb::min_finite) return sb::minus_inf.word;
    } else if (n == 4 && b[3] == sb::more_than_inf && b[1] == pred(b[2])) {
        // Bounds minus_inf, 7, 8, more_than_inf describe everything except 7, so the word is the
        // inverted singleton 7.
        return invert(b[1].word);
    }
    // Any other set with minus_inf is stored through its complement. A plain INT_RANGES word
    // therefore never contains minus_inf, which min_element, max_element and num_ranges rely on.
    return invert(int_range_sets::intern_inverse_range_set(b));
}

// The short form, for results that cannot need complementing.
number_set normalize_short(int_seq& b) {
    // Enough for subsets of a plain range set: they lack minus_inf and cannot be everything but
    // minus_inf, so none of the inverted forms of normalize_full can arise.
    if (b.empty()) return empty_set;
    if (b.size() == 2 && b[0] == pred(b[1])) return b[0].word;
    return int_range_sets::intern_range_set(b);
}

// Follows the integer rule that a set starting at minus infinity is stored as the inverted id of
// its complement. There is no shortcut for one element: {1/2} is interned with the bounds 1/2 and
// 1/2+e.
number_set normalize_rat(rat_seq& b) {
    if (b.empty()) return empty_set;
    const rat_bound lo = rat_range_traits::minus_inf_bound(),
                    hi = rat_range_traits::plus_inf_bound();
    if (rat_bounds::rat_bound_equal(b[0], lo)) {
        if (b.size() == 2 && rat_bounds::rat_bound_equal(b[1], hi)) return universal_set;
        return invert(rat_range_sets::intern_inverse_range_set(b));
    }
    return rat_range_sets::intern_range_set(b);
}

// The empty set has no number kind and mixes with either. So does the universal set, because only
// its complement, the empty set, reaches this check.
void check_same_kind(kind a, kind b) {
    if (a == kind::EMPTY || b == kind::EMPTY) return;
    if (is_int_kind(a) != is_int_kind(b))
        exceptions::raise_exception<constraint_error>(
            "number_sets: integer and rational sets mixed");
}

// Stops operands that still carry a complement or NaN mark, since kind_of gives NONE for them.
void check_set(number_set s, kind k) {
    if (k == kind::NONE) detail::no_set_word(s);
}

// Expects p without complement and NaN marks; a rational set word raises PROGRAM_ERROR.
bool plain_int_is_in(big_int x, number_set p) {
    switch (kind_of(p)) {
        case kind::EMPTY:
            return false;
        case kind::INT_SINGLETON:
            return x.word == p;
        case kind::INT_RANGES:
            return int_range_sets::is_in(x, p);
        default:
            detail::no_set_word(p);
    }
}

// Both operands are plain, but the union need not be: the singleton minus_inf united with a range
// starting at min_finite needs an inverted word. That is why integer results go through
// normalize_full and not the short form.
number_set union_noninverted(number_set a, number_set b) {
    const kind ka = kind_of(a), kb = kind_of(b);
    check_set(a, ka);
    check_set(b, kb);
    if (ka == kind::EMPTY) return b;
    if (kb == kind::EMPTY) return a;
    check_same_kind(ka, kb);
    if (ka == kind::RAT_RANGES) {
        rat_seq r;
        rat_range_sets::union__2(a, b, r);
        return normalize_rat(r);
    }
    int_seq r;
    if (ka == kind::INT_SINGLETON && kb == kind::INT_SINGLETON) {
        if (a == b) return a;
        const big_int x{a}, y{b};
        // Each element is turned into a half-open range, so 3 and 4 go in as [3, 4) and [4, 5).
        const big_int one_x[2] = {x, succ(x)}, one_y[2] = {y, succ(y)};
        int_range_sets::union_bounds(one_x, one_y, r);
        return normalize_full(r);
    }
    if (ka == kind::INT_SINGLETON || kb == kind::INT_SINGLETON) {
        const big_int x{ka == kind::INT_SINGLETON ? a : b};
        const number_set set = ka == kind::INT_SINGLETON ? b : a;
        // An element that is already present returns the set's own word without building or
        // interning a sequence.
        if (int_range_sets::is_in(x, set)) return set;
        int_range_sets::union_range__2(set, {x, succ(x)}, r);
        return normalize_full(r);
    }
    int_range_sets::union__2(a, b, r);
    return normalize_full(r);
}

// The result is contained in both plain operands, so it never needs a complement. Rational results
// are interned directly and integer ones take normalize_short.
number_set intersect_noninverted(number_set a, number_set b) {
    const kind ka = kind_of(a), kb = kind_of(b);
    check_set(a, ka);
    check_set(b, kb);
    if (ka == kind::EMPTY || kb == kind::EMPTY) return empty_set;
    check_same_kind(ka, kb);
    if (ka == kind::RAT_RANGES) {
        rat_seq r;
        rat_range_sets::intersect(a, b, r);
        if (r.empty()) return empty_set;
        return rat_range_sets::intern_range_set(r);
    }
    // A singleton meets another set either in itself or in nothing, so equality or a membership
    // test settles the next three cases without bounds.
    if (ka == kind::INT_SINGLETON && kb == kind::INT_SINGLETON) return a == b ? a : empty_set;
    if (ka == kind::INT_SINGLETON) return int_range_sets::is_in(big_int{a}, b) ? a : empty_set;
    if (kb == kind::INT_SINGLETON) return int_range_sets::is_in(big_int{b}, a) ? b : empty_set;
    int_seq r;
    int_range_sets::intersect(a, b, r);
    return normalize_short(r);
}

// Computes a minus b. The operands are not interchangeable, and uncached_union and
// uncached_intersect depend on their order.
number_set difference_noninverted(number_set a, number_set b) {
    const kind ka = kind_of(a), kb = kind_of(b);
    check_set(a, ka);
    check_set(b, kb);
    if (ka == kind::EMPTY) return empty_set;
    if (kb == kind::EMPTY) return a;
    check_same_kind(ka, kb);
    if (ka == kind::RAT_RANGES) {
        rat_seq r;
        rat_range_sets::set_difference(a, b, r);
        if (r.empty()) return empty_set;
        return rat_range_sets::intern_range_set(r);
    }
    if (ka == kind::INT_SINGLETON) {
        if (kb == kind::INT_SINGLETON) return a == b ? empty_set : a;
        return int_range_sets::is_in(big_int{a}, b) ? empty_set : a;
    }
    int_seq r;
    if (kb == kind::INT_SINGLETON) {
        const big_int x{b};
        // Removing an absent element gives back a itself. Otherwise, cutting 5 out of [3, 8)
        // leaves the bounds 3, 5, 6, 8.
        if (!int_range_sets::is_in(x, a)) return a;
        int_range_sets::set_difference_range(a, {x, succ(x)}, r);
    } else {
        int_range_sets::set_difference(a, b, r);
    }
    return normalize_short(r);
}

// no_set means that there is no set at all, which differs from the empty set, so it is rejected
// before the word is taken apart.
void check_not_no_set(number_set a, number_set b) {
    if (a == no_set || b == no_set)
        exceptions::raise_exception<constraint_error>("number_sets: no set given");
}

}  // namespace

// op accepts sets that may hold NaN, restricted_op only sets without it. nans_union asks for the
// first through cached_op, set_union for the second through cached_restricted_op; intersection is
// arranged the same way.
std::int32_t union_traits::op(std::int32_t a, std::int32_t b) { return uncached_nans_union(a, b); }
std::int32_t union_traits::restricted_op(std::int32_t a, std::int32_t b) {
    return uncached_union(a, b);
}
std::int32_t intersect_traits::op(std::int32_t a, std::int32_t b) {
    return uncached_nans_intersect(a, b);
}
std::int32_t intersect_traits::restricted_op(std::int32_t a, std::int32_t b) {
    return uncached_intersect(a, b);
}

// Does its work once; functions that need the range tables call it first. If another set were
// interned before the fixed ones, it would take an id that the header's constants stand for.
void initialize() {
    static bool done = false;
    if (done) return;
    // Set before the work, so a nested call returns at once instead of interning again.
    done = true;
    // The first three sets of each table are fixed: the constants name them.
    const big_int zero{0}, one{1}, two{2};
    // b1 is {0, 1}, b2 is 0 and up, b3 is 1 and up. The order of the intern calls decides the ids,
    // so it must stay as it is.
    const big_int b1[2] = {zero, two}, b2[2] = {zero, sb::more_than_inf},
                  b3[2] = {one, sb::more_than_inf};
    int_range_sets::intern(b1);
    int_range_sets::intern(b2);
    int_range_sets::intern(b3);
    const big_rat rzero = big_rats::from_integer(0);
    const rat_bound hi = rat_range_traits::plus_inf_bound();
    // r1 is 0 and up, r2 is everything above 0, and r3 is zero alone, written as 0 up to 0+e.
    // Their intern order is fixed as well.
    const rat_bound r1[2] = {rat_bounds::make_rat_bound(rzero, false), hi};
    const rat_bound r2[2] = {rat_bounds::make_rat_bound(rzero, true), hi};
    const rat_bound r3[2] = {rat_bounds::make_rat_bound(rzero, false),
                             rat_bounds::make_rat_bound(rzero, true)};
    rat_range_sets::intern(r1);
    rat_range_sets::intern(r2);
    rat_range_sets::intern(r3);
    sb::initialize();
    arithmetic::detail::register_statistics(3,
                                            [](int) { return int_range_sets::statistics_text(); });
    arithmetic::detail::register_statistics(3,
                                            [](int) { return rat_range_sets::statistics_text(); });
    arithmetic::detail::register_statistics(3,
                                            [](int) { return memoizing_union::statistics_text(); });
    arithmetic::detail::register_statistics(
        3, [](int) { return memoizing_intersect::statistics_text(); });
    arithmetic::detail::register_statistics(
        3, [](int verbosity) { return statistics_text(verbosity); });
}

// ------------------------------------------------------------ kind and flags

bool is_empty_set(number_set s) { return s == empty_set; }
bool is_universal_set(number_set s) { return s == universal_set; }
// Words within plus or minus 1'073'741'823 are not inverted. A NaN mark does not disturb the test:
// the largest plain id with it is 499'999'999 + 536'870'912 = 1'036'870'911, still inside.
bool is_inverted(number_set s) { return s < -1'073'741'823 || s > 1'073'741'823; }
// Complementing is one XOR with no table lookup, and doing it twice gives the first word back. NaN
// membership is kept; nans_invert changes that too.
number_set invert(number_set s) { return s ^ detail::complement_bit; }
void invert_update(number_set& s) { s = invert(s); }
number_set invert_inv(number_set s) { return invert(s); }
number_set invert_non_inv(number_set s) { return invert(s); }
number_set to_non_inv(number_set s) { return is_inverted(s) ? invert(s) : s; }
number_set to_inv(number_set s) { return is_inverted(s) ? s : invert(s); }
// Any complement is taken off first, so a set and its complement get the same answer. A word with
// NaN fails: 5 with NaN is 536'870'917, above the limit.
bool is_int_compatible(number_set s) {
    const std::int32_t t = to_non_inv(s);
    return t >= -399'999'999 && t <= 499'999'999;
}
// The empty set passes, and so does the universal set, whose complement is empty.
bool is_rat_compatible(number_set s) {
    const std::int32_t t = to_non_inv(s);
    return t == empty_set || (t >= -499'999'999 && t <= -400'000'001);
}
optional_number_set to_optional_number_set(number_set s) { return s; }
number_set from_optional_number_set(optional_number_set s) {
    if (s == no_set)
        exceptions::raise_exception<constraint_error>("from_optional_number_set: no set");
    return s;
}

// ------------------------------------------------------------ integer construction

number_set int_singleton_set(big_int x) { return x.word; }
number_set int_singleton_set(std::int32_t x) { return ops::integer_to_big_int(x).word; }
number_set int_doubleton_set(big_int x, big_int y) {
    const big_int v[2] = {x, y};
    return make_int_set(v);
}
// Grows the set by repeated union, so neither order nor duplicates change the resulting word, and
// an empty span gives empty_set.
number_set make_int_set(std::span<const big_int> values) {
    number_set r = empty_set;
    for (big_int v : values) r = set_union(r, range_to_number_set(int_singleton_range(v)));
    return r;
}
number_set ranges_to_int_set(std::span<const int_range> ranges) {
    number_set r = empty_set;
    for (const int_range& g : ranges) r = set_union(r, range_to_number_set(g));
    return r;
}
number_set range_to_number_set(int_range r) {
    initialize();
    // Equal bounds are a valid empty range; only an end below the start is an error. Closed 5 .. 4
    // becomes {5, 5} and is empty, while closed 5 .. 3 becomes {5, 4} and raises CONSTRAINT_ERROR.
    if (r.first == r.after_last) return empty_set;
    if (ops::int_less_than(r.after_last, r.first))
        exceptions::raise_exception<constraint_error>(
            "range_to_number_set: range ends before it starts");
    int_seq b{r.first, r.after_last};
    return normalize_full(b);
}

// Ranges are kept half-open as first and after_last, so succ adjusts the ends that need it: closed
// 2 .. 5 is {2, 6} and open 2 .. 5 is {3, 5}. These builders accept bounds in any order;
// range_to_number_set checks them.
int_range int_closed_range(big_int f, big_int l) { return {f, succ(l)}; }
int_range int_open_range(big_int bf, big_int al) { return {succ(bf), al}; }
int_range int_closed_open_range(big_int f, big_int al) { return {f, al}; }
int_range int_open_closed_range(big_int bf, big_int l) { return {succ(bf), succ(l)}; }
int_range int_singleton_range(big_int x) { return {x, succ(x)}; }
int_range make_int_range(big_int f, big_int al) { return {f, al}; }
namespace {
big_int B(std::int32_t i) { return ops::integer_to_big_int(i); }
}  // namespace
int_range int_closed_range(std::int32_t f, std::int32_t l) { return int_closed_range(B(f), B(l)); }
int_range int_open_range(std::int32_t bf, std::int32_t al) { return int_open_range(B(bf), B(al)); }
int_range int_closed_open_range(std::int32_t f, std::int32_t al) {
    return int_closed_open_range(B(f), B(al));
}
int_range int_open_closed_range(std::int32_t bf, std::int32_t l) {
    return int_open_closed_range(B(bf), B(l));
}
int_range int_singleton_range(std::int32_t x) { return int_singleton_range(B(x)); }
big_int first(int_range r) { return r.first; }
big_int after_last(int_range r) { return r.after_last; }
// For an empty range this lies one below first: {5, 5} gives 4.
big_int last(int_range r) { return pred(r.after_last); }
number_set int_closed_range_set(big_int f, big_int l) {
    return range_to_number_set(int_closed_range(f, l));
}
number_set int_open_range_set(big_int bf, big_int al) {
    return range_to_number_set(int_open_range(bf, al));
}
number_set int_closed_open_range_set(big_int f, big_int al) {
    return range_to_number_set(int_closed_open_range(f, al));
}
number_set int_open_closed_range_set(big_int bf, big_int l) {
    return range_to_number_set(int_open_closed_range(bf, l));
}
number_set int_closed_range_set(std::int32_t f, std::int32_t l) {
    return int_closed_range_set(B(f), B(l));
}
number_set int_open_range_set(std::int32_t bf, std::int32_t al) {
    return int_open_range_set(B(bf), B(al));
}
number_set int_closed_open_range_set(std::int32_t f, std::int32_t al) {
    return int_closed_open_range_set(B(f), B(al));
}
number_set int_open_closed_range_set(std::int32_t bf, std::int32_t l) {
    return int_open_closed_range_set(B(bf), B(l));
}

// ------------------------------------------------------------ rational construction

rat_range make_rat_range(rat_bound f, rat_bound al) {
    // Rebuilding the bounds turns zeros into 0/1, also when the caller filled in a rat_bound
    // directly.
    return {rat_bounds::make_rat_bound(f.value, f.plus_epsilon),
            rat_bounds::make_rat_bound(al.value, al.plus_epsilon)};
}
rat_bound first(rat_range r) { return r.first; }
rat_bound after_last(rat_range r) { return r.after_last; }
namespace {
// ea and eb tell whether the start and the end lie just above their values.
rat_range rr(big_rat a, bool ea, big_rat b, bool eb) {
    return {rat_bounds::make_rat_bound(a, ea), rat_bounds::make_rat_bound(b, eb)};
}
}  // namespace
// A start takes the epsilon when it is open, an end when it is closed. Closed a .. b runs from a
// to b+e, open a .. b from a+e to b, and a singleton from a to a+e.
rat_range rat_closed_range(big_rat a, big_rat b) { return rr(a, false, b, true); }
rat_range rat_open_range(big_rat a, big_rat b) { return rr(a, true, b, false); }
rat_range rat_closed_open_range(big_rat a, big_rat b) { return rr(a, false, b, false); }
rat_range rat_open_closed_range(big_rat a, big_rat b) { return rr(a, true, b, true); }
rat_range rat_singleton_range(big_rat a) { return rr(a, false, a, true); }
number_set rat_range_to_number_set(rat_range r) {
    initialize();
    const rat_range c = make_rat_range(r.first, r.after_last);
    // With a = b, both half-open forms have equal bounds and give the empty set. The open form
    // runs from a+e to a, ends before it starts and raises.
    if (rat_bounds::rat_bound_equal(c.first, c.after_last)) return empty_set;
    if (rat_bounds::rat_bound_less(c.after_last, c.first))
        exceptions::raise_exception<constraint_error>(
            "rat_range_to_number_set: range ends before it starts");
    rat_seq b{c.first, c.after_last};
    return normalize_rat(b);
}
number_set rat_closed_range_set(big_rat a, big_rat b) {
    return rat_range_to_number_set(rat_closed_range(a, b));
}
number_set rat_open_range_set(big_rat a, big_rat b) {
    return rat_range_to_number_set(rat_open_range(a, b));
}
number_set rat_closed_open_range_set(big_rat a, big_rat b) {
    return rat_range_to_number_set(rat_closed_open_range(a, b));
}
number_set rat_open_closed_range_set(big_rat a, big_rat b) {
    return rat_range_to_number_set(rat_open_closed_range(a, b));
}
number_set rat_singleton_range_set(big_rat a) {
    return rat_range_to_number_set(rat_singleton_range(a));
}
number_set make_rat_set(std::span<const big_rat> values) {
    number_set r = empty_set;
    for (const big_rat& v : values) r = set_union(r, rat_singleton_range_set(v));
    return r;
}
number_set ranges_to_rat_set(std::span<const rat_range> ranges) {
    number_set r = empty_set;
    for (const rat_range& g : ranges) r = set_union(r, rat_range_to_number_set(g));
    return r;
}
// Gives the same word as rat_singleton_range_set, because a union with empty_set returns the other
// operand.
number_set rat_singleton_set(big_rat r) {
    const big_rat v[1] = {r};
    return make_rat_set(v);
}

// ------------------------------------------------------------ membership and elements

bool int_is_in(big_int x, number_set s) {
    initialize();
    if (!is_inverted(s)) return plain_int_is_in(x, s);
    // An element belongs to an inverted set when the complement lacks it. The complement of the
    // universal set is empty, so each x is found there.
    return !plain_int_is_in(x, detail::plain_complement(s));
}
bool int_is_in(std::int32_t x, number_set s) { return int_is_in(B(x), s); }

// The value is looked up as a bound without epsilon. For r = b it lies inside a .. b+e but outside
// a .. b, which is how closed and open ends are told apart. An integer set word raises
// PROGRAM_ERROR.
bool rat_is_in(big_rat r, number_set s) {
    initialize();
    const bool inverted = is_inverted(s);
    const std::int32_t p = inverted ? detail::plain_complement(s) : s;
    bool in;
    switch (kind_of(p)) {
        case kind::EMPTY:
            in = false;
            break;
        case kind::RAT_RANGES:
            in = rat_range_sets::is_in(rat_bounds::make_rat_bound(r, false), p);
            break;
        default:
            detail::no_set_word(s);
    }
    return inverted ? !in : in;
}

// The word of an integer is also the word of its singleton set, so it can be an operand of
// set_union directly. int_remove uses the same fact.
number_set int_insert(number_set s, big_int x) { return set_union(s, x.word); }
number_set int_insert(number_set s, std::int32_t x) { return int_insert(s, B(x)); }
void int_insert_update(number_set& s, big_int x) { s = int_insert(s, x); }
void int_insert_update(number_set& s, std::int32_t x) { s = int_insert(s, x); }
number_set rat_insert(number_set s, big_rat r) { return set_union(s, rat_singleton_set(r)); }
void rat_insert_update(number_set& s, big_rat r) { s = rat_insert(s, r); }
number_set int_remove(number_set s, big_int x) { return set_difference(s, x.word); }
void int_remove_update(number_set& s, big_int x) { s = int_remove(s, x); }

// Inverted words give false, as kind_of reports NONE for them. A rational set qualifies when its
// single range is a .. a+e, that is, equal values with the epsilon on the end.
bool is_singleton_set(number_set s) {
    initialize();
    switch (kind_of(s)) {
        case kind::INT_SINGLETON:
            return true;
        case kind::RAT_RANGES: {
            const auto b = rat_range_sets::get_bounds(s);
            return b.size() == 2 && b[0].value == b[1].value && b[1].plus_epsilon;
        }
        default:
            return false;
    }
}

// Needs no table, because the set word is the element's own big_int word.
big_int the_only_int_element(number_set s) {
    if (kind_of(s) != kind::INT_SINGLETON)
        exceptions::raise_exception<constraint_error>(
            "the_only_int_element: not a one-element set");
    return big_int{s};
}

// Only the kind is checked and the value of the first bound is returned, so the caller must
// already know that the set has one element.
big_rat the_only_rat_element(number_set s) {
    initialize();
    if (kind_of(s) != kind::RAT_RANGES)
        exceptions::raise_exception<constraint_error>(
            "the_only_rat_element: not a rational range set");
    return rat_range_sets::get_bounds(s)[0].value;
}

// Raises PROGRAM_ERROR for an empty or a rational set.
big_int min_element(number_set s) {
    initialize();
    if (!is_inverted(s)) {
        switch (kind_of(s)) {
            case kind::INT_SINGLETON:
                return big_int{s};
            case kind::INT_RANGES:
                return int_range_sets::get_bounds(s)[0];
            default:
                exceptions::raise_exception<program_error>(
                    "min_element: empty or not an integer set");
        }
    }
    const std::int32_t p = detail::plain_complement(s);
    // An inverted integer set contains minus_inf unless that is the very element left out. In that
    // case the smallest element is min_finite, so no bounds have to be read.
    if (p == sb::minus_inf.word) return sb::min_finite;
    const kind k = kind_of(p);
    if (k == kind::EMPTY || k == kind::INT_SINGLETON || k == kind::INT_RANGES) return sb::minus_inf;
    exceptions::raise_exception<program_error>("min_element: not an integer set");
}

big_int max_element(number_set s) {
    initialize();
    if (!is_inverted(s)) {
        switch (kind_of(s)) {
            case kind::INT_SINGLETON:
                return big_int{s};
            case kind::INT_RANGES:
                // Bounds alternate between a start and the value after an end, so the last bound
                // is one past the greatest element.
                return pred(int_range_sets::get_bounds(s).back());
            default:
                exceptions::raise_exception<program_error>(
                    "max_element: empty or not an integer set");
        }
    }
    const std::int32_t p = detail::plain_complement(s);
    if (p == sb::inf.word) return sb::max_finite;
    switch (kind_of(p)) {
        case kind::EMPTY:
        case kind::INT_SINGLETON:
            return sb::inf;
        case kind::INT_RANGES: {
            const auto b = int_range_sets::get_bounds(p);
            // If the complement reaches the top, as 5 .. inf does, this set stops just before the
            // complement's last range, here at 4. Otherwise inf itself is in the set.
            if (b.back() == sb::more_than_inf) return pred(b[b.size() - 2]);
            return sb::inf;
        }
        default:
            exceptions::raise_exception<program_error>("max_element: not an integer set");
    }
}

// Counts stored bound pairs for a plain set and the gaps around the complement for an inverted
// one.
std::int32_t num_ranges(number_set s) {
    initialize();
    if (!is_inverted(s)) {
        switch (kind_of(s)) {
            case kind::EMPTY:
                return 0;
            case kind::INT_SINGLETON:
                return 1;
            case kind::INT_RANGES:
                return static_cast<std::int32_t>(int_range_sets::get_bounds(s).size() / 2);
            case kind::RAT_RANGES:
                return static_cast<std::int32_t>(rat_range_sets::get_bounds(s).size() / 2);
            default:
                detail::no_set_word(s);
        }
    }
    const std::int32_t p = detail::plain_complement(s);
    switch (kind_of(p)) {
        case kind::EMPTY:
            return 1;
        case kind::INT_SINGLETON:
            // Leaving out one element splits the line in two, except at either infinity, where one
            // range remains.
            return (p == sb::minus_inf.word || p == sb::inf.word) ? 1 : 2;
        case kind::INT_RANGES: {
            const auto b = int_range_sets::get_bounds(p);
            const auto n = static_cast<std::int32_t>(b.size());
            // The complement does not start at minus_inf, so one range precedes each of its
            // ranges, and one more follows unless it reaches the top. Leaving out {3, 4} has n = 2
            // and gives 2 / 2 + 1 = 2 ranges: up to 2, and from 5.
            return b.back() == sb::more_than_inf ? n / 2 : n / 2 + 1;
        }
        case kind::RAT_RANGES: {
            const auto b = rat_range_sets::get_bounds(p);
            const auto n = static_cast<std::int32_t>(b.size());
            // The same count for rationals, where the top of the line is inf with epsilon.
            return rat_bounds::rat_bound_equal(b.back(), rat_range_traits::plus_inf_bound())
                       ? n / 2
                       : n / 2 + 1;
        }
        default:
            detail::no_set_word(s);
    }
}

bool has_exactly_one_range(number_set s) { return num_ranges(s) == 1; }

// Keeps the first range of the walk, however many follow. An empty set yields {0, 0}, which is an
// empty range. The walk passes inclusive ends, hence succ(l).
int_range the_only_range(number_set s) {
    bool seen = false;
    int_range r{big_int{0}, big_int{0}};
    range_walk(s, [&](big_int f, big_int l) {
        if (!seen) r = {f, succ(l)};
        seen = true;
    });
    return r;
}

big_int next_element(number_set, big_int) { utils::tbd(); }
bool is_max(number_set, big_int) { utils::tbd(); }
big_rat rat_min_element(number_set) { utils::tbd(); }
big_rat rat_max_element(number_set) { utils::tbd(); }
big_int min_element_open(number_set) { utils::tbd(); }
big_int max_element_open(number_set) { utils::tbd(); }

// ------------------------------------------------------------ set algebra

number_set uncached_union(number_set s1, number_set s2) {
    check_not_no_set(s1, s2);
    initialize();
    const bool i1 = is_inverted(s1), i2 = is_inverted(s2);
    if (!i1 && !i2) return union_noninverted(s1, s2);
    // Uniting s1 with the complement of q is the complement of q minus s1. For {5} and everything
    // but {5, 6}, q minus s1 is {6}, so the result is everything but 6.
    if (!i1) return invert(difference_noninverted(detail::plain_complement(s2), s1));
    if (!i2) return invert(difference_noninverted(detail::plain_complement(s1), s2));
    // Two complements unite to the complement of what both leave out.
    return invert(
        intersect_noninverted(detail::plain_complement(s1), detail::plain_complement(s2)));
}

number_set uncached_intersect(number_set s1, number_set s2) {
    check_not_no_set(s1, s2);
    initialize();
    const bool i1 = is_inverted(s1), i2 = is_inverted(s2);
    if (!i1 && !i2) return intersect_noninverted(s1, s2);
    // Intersecting with a complement is a difference: {5, 6} and everything but 5 give {5, 6}
    // minus {5}, which is {6}.
    if (!i1) return difference_noninverted(s1, detail::plain_complement(s2));
    if (!i2) return difference_noninverted(s2, detail::plain_complement(s1));
    // Two complements share what neither leaves out. union_noninverted may return an inverted word
    // here, and invert then turns it into the plain one.
    return invert(union_noninverted(detail::plain_complement(s1), detail::plain_complement(s2)));
}

number_set uncached_nans_union(number_set s1, number_set s2) {
    check_not_no_set(s1, s2);
    // NaN is settled apart from the numbers: the union has it if either operand does, the
    // intersection below if both do. The numeric result r is without NaN, so the XOR sets the
    // mark.
    const bool n = contains_nan(s1) || contains_nan(s2);
    const number_set r = uncached_union(exclude_nan(s1), exclude_nan(s2));
    return n ? r ^ nan_bit : r;
}

number_set uncached_nans_intersect(number_set s1, number_set s2) {
    check_not_no_set(s1, s2);
    const bool n = contains_nan(s1) && contains_nan(s2);
    const number_set r = uncached_intersect(exclude_nan(s1), exclude_nan(s2));
    return n ? r ^ nan_bit : r;
}

// Operands must be without NaN, since kind_of does not recognise marked words; nans_union takes
// the others.
number_set set_union(number_set s1, number_set s2) {
    initialize();
    return memoizing_union::cached_restricted_op(s1, s2);
}
number_set intersect(number_set s1, number_set s2) {
    initialize();
    return memoizing_intersect::cached_restricted_op(s1, s2);
}
// Expressed as an intersection, so differences share its memo, at the price of one XOR for s2.
number_set set_difference(number_set s1, number_set s2) { return intersect(s1, invert(s2)); }
number_set set_symmetric_difference(number_set s1, number_set s2) {
    return set_union(set_difference(s1, s2), set_difference(s2, s1));
}
void set_union_update(number_set& s1, number_set s2) { s1 = set_union(s1, s2); }
void intersect_update(number_set& s1, number_set s2) { s1 = intersect(s1, s2); }
void set_difference_update(number_set& s1, number_set s2) { s1 = set_difference(s1, s2); }
void set_symmetric_difference_update(number_set& s1, number_set s2) {
    s1 = set_symmetric_difference(s1, s2);
}
// Relies on equal sets having equal words: s1 is contained in s2 exactly when the intersection
// gives back the word of s1.
bool is_subset(number_set s1, number_set s2) { return intersect(s1, s2) == s1; }
bool is_proper_subset(number_set s1, number_set s2) { return s1 != s2 && is_subset(s1, s2); }
bool disjoint(number_set s1, number_set s2) { return intersect(s1, s2) == empty_set; }
bool overlap(number_set s1, number_set s2) { return !disjoint(s1, s2); }
// The added range starts at the present maximum, so gaps below it remain: {1, 4} becomes 1 and 4
// .. inf. An empty set raises PROGRAM_ERROR in max_element.
number_set extend_to_plus_inf(number_set s) {
    return set_union(s, range_to_number_set({max_element(s), sb::more_than_inf}));
}
// succ makes the present minimum the last element of the added range, so {1, 4} becomes -inf .. 1
// and 4.
number_set extend_to_minus_inf(number_set s) {
    return set_union(s, range_to_number_set({sb::minus_inf, succ(min_element(s))}));
}
void extend_to_plus_inf_update(number_set& s) { s = extend_to_plus_inf(s); }
void extend_to_minus_inf_update(number_set& s) { s = extend_to_minus_inf(s); }
number_set negative_portion(number_set s) { return intersect(s, negative_int_set); }
number_set positive_portion(number_set s) { return intersect(s, positive_int_set); }
number_set non_negative_portion(number_set s) { return intersect(s, non_negative_int_set); }
number_set non_positive_portion(number_set s) { return intersect(s, non_positive_int_set); }
number_set non_zero_portion(number_set s) { return intersect(s, non_zero_int_set); }

// ------------------------------------------------------------ NaN

bool contains_nan(number_set s) {
    // The unsigned copy makes u >> 31 give 0 or 1 for negative words too. NaN is present when bit
    // 29 differs from the sign bit, and this holds for inverted words as well.
    const auto u = static_cast<std::uint32_t>(s);
    return ((u >> 29) & 1u) != (u >> 31);
}
number_set include_nan(number_set s) { return contains_nan(s) ? s : s ^ nan_bit; }
number_set exclude_nan(number_set s) { return contains_nan(s) ? s ^ nan_bit : s; }
number_set include_or_exclude_nan(number_set s, bool include) {
    return include ? include_nan(s) : exclude_nan(s);
}
// insert_nan and remove_nan flip the mark without testing it, so the caller must know that NaN is
// absent or present. include_nan and exclude_nan test first and can be repeated without effect.
number_set insert_nan(number_set s) { return s ^ nan_bit; }
number_set remove_nan(number_set s) { return s ^ nan_bit; }
number_set toggle_nan(number_set s) { return s ^ nan_bit; }
void include_nan_update(number_set& s) { s = include_nan(s); }
void exclude_nan_update(number_set& s) { s = exclude_nan(s); }
void insert_nan_update(number_set& s) { s = insert_nan(s); }
void remove_nan_update(number_set& s) { s = remove_nan(s); }
// Flips the complement mark and the NaN mark together, so the complement of a set without NaN
// holds NaN.
number_set nans_invert(number_set s) { return s ^ 0x6000'0000; }
number_set nans_union(number_set s1, number_set s2) {
    initialize();
    return memoizing_union::cached_op(s1, s2);
}
number_set nans_intersect(number_set s1, number_set s2) {
    initialize();
    return memoizing_intersect::cached_op(s1, s2);
}
// If s2 holds NaN, its complement does not, and the result loses NaN. If s2 lacks it, a NaN in s1
// survives.
number_set nans_set_difference(number_set s1, number_set s2) {
    return nans_intersect(s1, nans_invert(s2));
}
bool nans_is_subset(number_set s1, number_set s2) { return nans_intersect(s1, s2) == s1; }
bool nans_is_proper_subset(number_set s1, number_set s2) {
    return s1 != s2 && nans_is_subset(s1, s2);
}
bool nans_disjoint(number_set s1, number_set s2) { return nans_intersect(s1, s2) == empty_set; }
bool nans_overlap(number_set s1, number_set s2) { return !nans_disjoint(s1, s2); }

// Checks the kind of the word and, for range sets, the stored sequence behind it. The NaN mark is
// not removed here, so a word that holds NaN raises PROGRAM_ERROR.
void validate(number_set s) {
    initialize();
    const std::int32_t p = to_non_inv(s);
    switch (kind_of(p)) {
        case kind::EMPTY:
        case kind::INT_SINGLETON:
            return;
        case kind::INT_RANGES:
            int_range_sets::validate(p);
            return;
        case kind::RAT_RANGES:
            rat_range_sets::validate(p);
            return;
        default:
            detail::no_set_word(s);
    }
}
void validate(number_set s1, number_set s2) {
    validate(s1);
    validate(s2);
}

// ------------------------------------------------------------ counting and images

big_int num_elements(number_set s) {
    initialize();
    if (!is_inverted(s)) {
        switch (kind_of(s)) {
            case kind::EMPTY:
                return big_int{0};
            case kind::INT_SINGLETON:
                return big_int{1};
            case kind::INT_RANGES: {
                big_int total{0};
                // Adds last - first + 1 for each range, so 3 .. 7 counts 7 - 3 + 1 = 5. Equal ends
                // count as 1 without subtracting, which also covers a range holding only inf.
                range_walk(s, [&](big_int f, big_int l) {
                    total = ops::int_add(
                        total,
                        f == l ? big_int{1} : ops::int_add(ops::int_subtract(l, f), big_int{1}));
                });
                return total;
            }
            case kind::RAT_RANGES: {
                big_int total{0};
                rat_range_walk(s, [&](big_rat f, big_rat l, bool, bool) {
                    // A range a .. a+e arrives with equal ends and has one element; between two
                    // different rationals there are infinitely many.
                    total = ops::int_add(total, f == l ? big_int{1} : sb::inf);
                });
                return total;
            }
            default:
                detail::no_set_word(s);
        }
    }
    const std::int32_t p = detail::plain_complement(s);
    if (kind_of(p) == kind::RAT_RANGES) detail::no_set_word(s);
    // An inverted integer set can still be finite if it holds minus_inf but not min_finite: {-inf,
    // 1, 2} counts 1 + 2 = 3. Taking out minus_inf leaves a plain set, so the recursion goes one
    // level deep.
    if (int_is_in(sb::minus_inf, s) && !int_is_in(sb::min_finite, s))
        return ops::int_add(big_int{1}, num_elements(set_difference(s, sb::minus_inf.word)));
    return sb::inf;
}

std::int32_t num_elements_integer(number_set s) { return sb::big_int_to_integer(num_elements(s)); }

namespace {

// Empty and universal sets count as not rational and are therefore walked as integer ranges by the
// callers.
bool is_rational_set(number_set s) {
    const std::int32_t p = to_non_inv(exclude_nan(s));
    return p >= -499'999'999 && p <= -400'000'001;
}

// NaN is stripped without a trace in the text; dump_number_set adds it itself.
std::string elements_text(number_set s) {
    std::string out;
    bool first_range = true;
    if (is_rational_set(s)) {
        rat_range_walk(exclude_nan(s), [&](big_rat f, big_rat l, bool first_open, bool last_open) {
            if (!first_range) out += ", ";
            first_range = false;
            out += big_rats::image(f);
            if (first_open) out += "+e";
            // The text shows the half-open bounds: closed a .. b reads a <= x < b+e, and open a ..
            // b reads a+e <= x < b.
            out += " <= x < ";
            out += big_rats::image(l);
            if (!last_open) out += "+e";
        });
        return out;
    }
    range_walk(exclude_nan(s), [&](big_int a, big_int b) {
        if (!first_range) out += ", ";
        first_range = false;
        out += ops::image(a, '_');
        if (b == a) return;
        // Two neighbouring integers are listed as 3,4 and longer runs are shortened to 3..5.
        out += succ(a) == b ? "," : "..";
        out += ops::image(b, '_');
    });
    return out;
}

}  // namespace

void put_elements(output::streams::stream& stream, number_set s) {
    output::streams::put(stream, elements_text(s));
}
void put(output::streams::stream& stream, number_set s) {
    output::streams::put(stream, '{');
    put_elements(stream, s);
    output::streams::put(stream, '}');
}
std::string image_of_elements(number_set s) { return elements_text(s); }
std::string image(number_set s) {
    std::string text(1, '{');
    text += elements_text(s);
    text += '}';
    return text;
}

// Prints a line such as 2/1 elts/ranges:{3,4} with element count, range count and elements. The
// counts are taken without NaN because num_elements and num_ranges do not accept a marked word.
void dump_number_set(number_set s) {
    std::string line = ops::image(num_elements(exclude_nan(s)));
    line += '/';
    line += utils::image(num_ranges(exclude_nan(s)));
    line += " elts/ranges:{";
    line += elements_text(s);
    if (contains_nan(s)) line += ", NaN";
    line += '}';
    std_output::impure::put_line(line);
}

// ------------------------------------------------------------ byte-stream form

namespace {

// These words are part of the stream format. The reader takes the items as integer pairs when it
// finds int_marker and as rational items otherwise.
constexpr std::int32_t int_marker = 0x4E4E4E4E;
constexpr std::int32_t rat_marker = 0x3E3E3E3E;
constexpr std::int32_t open_flag = 0x2C2C2C2C;
constexpr std::int32_t closed_flag = 0x1C1C1C1C;

void write_i32(std::ostream& s, std::int32_t v) { arithmetic::detail::write_i32(s, v); }

std::int32_t read_i32(std::istream& s) {
    return arithmetic::detail::read_i32(s, "number_set_read");
}

// A text is written as its first index 1, its last index and the bytes, so an empty text is 1, 0.
void write_text(std::ostream& s, const std::string& text) {
    write_i32(s, 1);
    write_i32(s, static_cast<std::int32_t>(text.size()));
    s.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string read_text(std::istream& s) {
    const std::int32_t f = read_i32(s), l = read_i32(s);
    // Computed in 64 bits because the difference of two arbitrary 32-bit indexes can overflow.
    // Indexes 1 and 5 give length 5; 1 and 0 give 0, which is accepted.
    const std::int64_t length = static_cast<std::int64_t>(l) - f + 1;
    // Checked before the string is allocated, so a damaged length cannot ask for a huge buffer.
    if (length < 0 || length > 100'000)
        exceptions::raise_exception<constraint_error>("number_set_read: bad text length");
    std::string text(static_cast<std::size_t>(length), '\0');
    s.read(text.data(), static_cast<std::streamsize>(length));
    // At the end of the stream read delivers fewer bytes than asked for, and gcount shows how many
    // arrived.
    if (s.gcount() != length)
        exceptions::raise_exception<end_error>("number_set_read: stream ends inside a text");
    return text;
}

}  // namespace

// Writes the range count, a marker and then the ranges; the empty set is a lone 0 without marker.
// The bounds are written instead of the set word because range ids depend on what the running
// program has interned.
void output_stream_elements(std::ostream& stream, number_set s) {
    if (s == empty_set) {
        write_i32(stream, 0);
        return;
    }
    write_i32(stream, num_ranges(s));
    if (is_rational_set(s)) {
        write_i32(stream, rat_marker);
        rat_range_walk(s, [&](big_rat f, big_rat l, bool first_open, bool last_open) {
            write_text(stream, big_rats::image(f));
            write_i32(stream, first_open ? open_flag : closed_flag);
            write_text(stream, big_rats::image(l));
            write_i32(stream, last_open ? open_flag : closed_flag);
        });
        return;
    }
    write_i32(stream, int_marker);
    // Both ends are written inclusive; input_stream_elements turns the last element back into an
    // exclusive bound with succ(l).
    range_walk(s, [&](big_int f, big_int l) {
        ops::big_int_write(stream, f);
        ops::big_int_write(stream, l);
    });
}

void number_set_write(std::ostream& stream, number_set s) {
    if (s == no_set) exceptions::raise_exception<constraint_error>("number_set_write: no set");
    output_stream_elements(stream, s);
}

number_set input_stream_elements(std::istream& stream) {
    initialize();
    const std::int32_t count = read_i32(stream);
    if (count == 0) return empty_set;
    const std::int32_t marker = read_i32(stream);
    if (marker == int_marker) {
        int_seq b;
        for (std::int32_t k = 0; k < count; ++k) {
            const big_int f = ops::big_int_read(stream);
            const big_int l = ops::big_int_read(stream);
            // The ranges gather in a local sequence that is normalised once at the end, so partial
            // sets are not interned along the way.
            int_range_sets::union_closed_open(b, f, succ(l));
        }
        return normalize_full(b);
    }
    // A rational set: the items are consumed, but rationals cannot be read
    // back from their images (big_rats::value is not provided).
    std::vector<std::string> texts;
    for (std::int32_t k = 0; k < count; ++k) {
        texts.push_back(read_text(stream));
        (void)read_i32(stream);
        texts.push_back(read_text(stream));
        (void)read_i32(stream);
    }
    (void)big_rats::value(texts.front());
}

number_set number_set_read(std::istream& stream) { return input_stream_elements(stream); }

std::string statistics_text(int verbosity) {
    initialize();
    std::string out;
    auto section = [&](const char* title, std::int32_t count, std::int32_t offset) {
        out += std::string("Number_Sets Statistics for ") + title + "(" + utils::image(count, ',') +
               " unique sets):\n";
        if (verbosity > 3) {
            // Ids are consecutive, so offset + k is the word of the k-th set. At most 1001 sets
            // are listed, to keep the text bounded.
            for (std::int32_t k = 1; k <= count && k <= 1001; ++k) {
                const number_set s = offset + k;
                out += "  0 occurrences of ";
                out += ops::image(num_elements(s));
                out += '/';
                out += utils::image(num_ranges(s));
                out += " elts/ranges:{";
                out += elements_text(s);
                out += "}\n";
            }
        }
        out += "0 occurrences total.\n";
    };
    // The counts come from the last ids: integer ids run up from 400'000'001 and rational ids from
    // -499'999'999, so a last integer id of 400'000'003 means 3 sets.
    section("Int_Sets", int_range_sets::last_set_id() - 400'000'000, 400'000'000);
    section("Rat_Sets", rat_range_sets::last_set_id() + 500'000'000, -500'000'000);
    return out;
}

}  // namespace utils::arithmetic::number_sets
