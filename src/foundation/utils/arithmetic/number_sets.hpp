// Sets of numbers in one 32-bit word.
//
// A set holds saturating big integers or rationals, never both.  The word is
// canonical: two sets are equal exactly when their words are equal, so the
// word is also the hash.  Call a word plain when it lies within
// +-499,999,999:
//
//   400,000,000                     the empty set
//   -399,999,999 .. 399,999,999     the integer singleton {p} (p is the
//                                   element's big-integer word)
//   400,000,001 .. 499,999,999      interned integer range set at position
//                                   p - 400,000,000
//   -499,999,999 .. -400,000,001    interned rational range set at position
//                                   p + 500,000,000
//
// Bit 30 made different from bit 31 (xor 16#4000_0000#) complements a plain
// word; bit 29 made different from bit 31 (xor 16#2000_0000#) adds NaN.
//
// Canonical integer sets: the empty set; a one-element set is its element's
// word; all integers is the complemented empty set; a set whose complement
// has one element y is the complemented word of y; any other set containing
// -Inf is the complement of its complement's word; every other set is an
// interned bound sequence that starts above -Inf.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "utils/arithmetic/basic_range_sets.hpp"
#include "utils/arithmetic/binary_op_cache.hpp"
#include "utils/arithmetic/saturating_big_ints.hpp"
#include "utils/arithmetic/saturating_big_rats.hpp"
#include "utils/output/streams.hpp"

namespace utils::arithmetic::number_sets {

using number_set = std::int32_t;
using optional_number_set = std::int32_t;
using big_int = saturating_big_ints::big_int;
using big_rat = big_rats::big_rat;

inline constexpr optional_number_set no_set = INT32_MIN;
inline constexpr number_set empty_set = 400'000'000;
inline constexpr number_set universal_set = 1'473'741'824;
inline constexpr number_set boolean_set = 400'000'001;
inline constexpr number_set non_negative_int_set = 400'000'002;
inline constexpr number_set negative_int_set = 1'473'741'826;
inline constexpr number_set positive_int_set = 400'000'003;
inline constexpr number_set non_positive_int_set = 1'473'741'827;
inline constexpr number_set just_zero_int_set = 0;
inline constexpr number_set non_zero_int_set = 1'073'741'824;
inline constexpr number_set just_one_int_set = 1;
inline constexpr number_set just_false_set = 0;
inline constexpr number_set just_true_set = 1;
inline constexpr number_set non_negative_rat_set = -499'999'999;
inline constexpr number_set negative_rat_set = -1'573'741'823;
inline constexpr number_set positive_rat_set = -499'999'998;
inline constexpr number_set non_positive_rat_set = -1'573'741'822;
inline constexpr number_set just_zero_rat_set = -499'999'997;
inline constexpr number_set non_zero_rat_set = -1'573'741'821;
inline constexpr number_set just_nan_set = 936'870'912;
inline constexpr number_set nans_universal_set = 2'010'612'736;

// ------------------------------------------------------------ bounds

namespace rat_bounds {

// (v, false) stands just at v, (v, true) just after v.  A bound made with
// make_rat_bound never holds the negative zero: -0 and +0 are equal values,
// and turning -0 into +0 keeps equal bounds hashing alike, so one set
// always gets one word.
struct rat_bound {
    big_rat value;
    bool plus_epsilon;
};
rat_bound make_rat_bound(big_rat value, bool plus_epsilon);
bool rat_bound_equal(rat_bound x, rat_bound y);
bool rat_bound_less(rat_bound x, rat_bound y);
bool rat_bound_less_or_equal(rat_bound x, rat_bound y);
bool rat_bound_greater(rat_bound x, rat_bound y);
bool rat_bound_greater_or_equal(rat_bound x, rat_bound y);
rat_bound rat_bound_min(rat_bound x, rat_bound y);
rat_bound rat_bound_max(rat_bound x, rat_bound y);
std::uint32_t hash(rat_bound x);
std::string image(rat_bound x);
void test();

}  // namespace rat_bounds

using rat_bounds::rat_bound;

struct int_range_traits {
    using bound = big_int;
    static bool less(big_int x, big_int y) {
        return saturating_big_ints::basic_big_ints::int_less_than(x, y);
    }
    static bool equal(big_int x, big_int y) { return x == y; }
    static std::uint32_t hash(big_int x) { return static_cast<std::uint32_t>(x.word); }
    static big_int minus_inf_bound() { return saturating_big_ints::minus_inf; }
    static big_int plus_inf_bound() { return saturating_big_ints::more_than_inf; }
    static constexpr const char* name = "Int_Range_Sets";
    static constexpr std::uint32_t expected_num_sets = 16'384;
    static constexpr std::int32_t set_id_offset = 400'000'000;
    static constexpr sequences::instance_name bound_seqs_name{"Int_Range_Sets.Bound_Seqs"};
    static constexpr sequences::instance_name unique_bound_seqs_name{
        "Int_Range_Sets.Unique_Bound_Seqs"};
};

struct rat_range_traits {
    using bound = rat_bound;
    static bool less(rat_bound x, rat_bound y) { return rat_bounds::rat_bound_less(x, y); }
    static bool equal(rat_bound x, rat_bound y) { return rat_bounds::rat_bound_equal(x, y); }
    static std::uint32_t hash(rat_bound x) { return rat_bounds::hash(x); }
    static rat_bound minus_inf_bound();
    static rat_bound plus_inf_bound();
    static constexpr const char* name = "Rat_Range_Sets";
    static constexpr std::uint32_t expected_num_sets = 128;
    static constexpr std::int32_t set_id_offset = -500'000'000;
    static constexpr sequences::instance_name bound_seqs_name{"Rat_Range_Sets.Bound_Seqs"};
    static constexpr sequences::instance_name unique_bound_seqs_name{
        "Rat_Range_Sets.Unique_Bound_Seqs"};
};

using int_range_sets = basic_range_sets<int_range_traits>;
using rat_range_sets = basic_range_sets<rat_range_traits>;

struct int_range {
    big_int first;
    big_int after_last;  // exclusive; More_Than_Inf for a range reaching +Inf
};
struct rat_range {
    rat_bound first;
    rat_bound after_last;
};
using int_array = std::vector<big_int>;
using int_range_array = std::vector<int_range>;
using rat_array = std::vector<big_rat>;
using rat_range_array = std::vector<rat_range>;

// Creates the range-set tables and the fixed sets; idempotent.  Every entry
// point calls it.
void initialize();

// ------------------------------------------------------------ kind and flags

bool is_empty_set(number_set s);
bool is_universal_set(number_set s);
bool is_inverted(number_set s);
number_set invert(number_set s);
void invert_update(number_set& s);
number_set invert_inv(number_set s);
number_set invert_non_inv(number_set s);
number_set to_non_inv(number_set s);
number_set to_inv(number_set s);
bool is_int_compatible(number_set s);
bool is_rat_compatible(number_set s);
optional_number_set to_optional_number_set(number_set s);
number_set from_optional_number_set(optional_number_set s);  // no_set raises CONSTRAINT_ERROR
inline std::int32_t hash(number_set s) { return s; }

// ------------------------------------------------------------ integer construction

number_set int_singleton_set(big_int x);
number_set int_singleton_set(std::int32_t x);
number_set int_doubleton_set(big_int x, big_int y);
number_set make_int_set(std::span<const big_int> values);
number_set ranges_to_int_set(std::span<const int_range> ranges);
number_set range_to_number_set(int_range r);

int_range int_closed_range(big_int first, big_int last);
int_range int_open_range(big_int before_first, big_int after_last);
int_range int_closed_open_range(big_int first, big_int after_last);
int_range int_open_closed_range(big_int before_first, big_int last);
int_range int_singleton_range(big_int x);
int_range make_int_range(big_int first, big_int after_last);
int_range int_closed_range(std::int32_t first, std::int32_t last);
int_range int_open_range(std::int32_t before_first, std::int32_t after_last);
int_range int_closed_open_range(std::int32_t first, std::int32_t after_last);
int_range int_open_closed_range(std::int32_t before_first, std::int32_t last);
int_range int_singleton_range(std::int32_t x);
big_int first(int_range r);
big_int after_last(int_range r);
big_int last(int_range r);  // after_last - 1, saturating
// The same builders returning the set.
number_set int_closed_range_set(big_int first, big_int last);
number_set int_open_range_set(big_int before_first, big_int after_last);
number_set int_closed_open_range_set(big_int first, big_int after_last);
number_set int_open_closed_range_set(big_int before_first, big_int last);
number_set int_closed_range_set(std::int32_t first, std::int32_t last);
number_set int_open_range_set(std::int32_t before_first, std::int32_t after_last);
number_set int_closed_open_range_set(std::int32_t first, std::int32_t after_last);
number_set int_open_closed_range_set(std::int32_t before_first, std::int32_t last);

// ------------------------------------------------------------ rational construction

rat_range make_rat_range(rat_bound first, rat_bound after_last);
rat_bound first(rat_range r);
rat_bound after_last(rat_range r);
rat_range rat_closed_range(big_rat a, big_rat b);
rat_range rat_open_range(big_rat a, big_rat b);
rat_range rat_closed_open_range(big_rat a, big_rat b);
rat_range rat_open_closed_range(big_rat a, big_rat b);
rat_range rat_singleton_range(big_rat a);
number_set rat_range_to_number_set(rat_range r);
number_set rat_closed_range_set(big_rat a, big_rat b);
number_set rat_open_range_set(big_rat a, big_rat b);
number_set rat_closed_open_range_set(big_rat a, big_rat b);
number_set rat_open_closed_range_set(big_rat a, big_rat b);
number_set rat_singleton_range_set(big_rat a);
number_set make_rat_set(std::span<const big_rat> values);
number_set ranges_to_rat_set(std::span<const rat_range> ranges);
number_set rat_singleton_set(big_rat r);

// ------------------------------------------------------------ membership and elements

bool int_is_in(big_int x, number_set s);
bool int_is_in(std::int32_t x, number_set s);
bool rat_is_in(big_rat r, number_set s);
number_set int_insert(number_set s, big_int x);
number_set int_insert(number_set s, std::int32_t x);
void int_insert_update(number_set& s, big_int x);
void int_insert_update(number_set& s, std::int32_t x);
void rat_insert_update(number_set& s, big_rat r);
number_set rat_insert(number_set s, big_rat r);
number_set int_remove(number_set s, big_int x);
void int_remove_update(number_set& s, big_int x);
bool is_singleton_set(number_set s);
big_int the_only_int_element(number_set s);
big_rat the_only_rat_element(number_set s);
big_int min_element(number_set s);
big_int max_element(number_set s);
std::int32_t num_ranges(number_set s);
bool has_exactly_one_range(number_set s);
int_range the_only_range(number_set s);

// Not provided: they print "TBD" and raise PROGRAM_ERROR.
[[noreturn]] big_int next_element(number_set s, big_int after);
[[noreturn]] bool is_max(number_set s, big_int x);
[[noreturn]] big_rat rat_min_element(number_set s);
[[noreturn]] big_rat rat_max_element(number_set s);
[[noreturn]] big_int min_element_open(number_set s);
[[noreturn]] big_int max_element_open(number_set s);

// ------------------------------------------------------------ set algebra (memoised)

number_set set_union(number_set s1, number_set s2);
number_set intersect(number_set s1, number_set s2);
number_set set_difference(number_set s1, number_set s2);
number_set set_symmetric_difference(number_set s1, number_set s2);
// Updating forms: the result is stored back into the first argument.
void set_union_update(number_set& s1, number_set s2);
void intersect_update(number_set& s1, number_set s2);
void set_difference_update(number_set& s1, number_set s2);
void set_symmetric_difference_update(number_set& s1, number_set s2);
void extend_to_plus_inf_update(number_set& s);
void extend_to_minus_inf_update(number_set& s);
void include_nan_update(number_set& s);
void exclude_nan_update(number_set& s);
void insert_nan_update(number_set& s);
void remove_nan_update(number_set& s);
bool is_subset(number_set s1, number_set s2);
bool is_proper_subset(number_set s1, number_set s2);
bool disjoint(number_set s1, number_set s2);
bool overlap(number_set s1, number_set s2);
number_set extend_to_plus_inf(number_set s);
number_set extend_to_minus_inf(number_set s);
number_set negative_portion(number_set s);
number_set positive_portion(number_set s);
number_set non_negative_portion(number_set s);
number_set non_positive_portion(number_set s);
number_set non_zero_portion(number_set s);

// The uncached operations behind the caches.
number_set uncached_union(number_set s1, number_set s2);
number_set uncached_intersect(number_set s1, number_set s2);
number_set uncached_nans_union(number_set s1, number_set s2);
number_set uncached_nans_intersect(number_set s1, number_set s2);

// The memo tables in front of union and intersection.  The full operation
// is NaN-aware; the restricted one is the plain union or intersection of
// NaN-free words.
struct union_traits {
    static std::int32_t op(std::int32_t a, std::int32_t b);
    static std::int32_t restricted_op(std::int32_t a, std::int32_t b);
    static constexpr const char* op_name = "Union";
    static constexpr std::int32_t num_cache_entries = 997;
    static constexpr std::int32_t sample_arg1 = empty_set;
    static constexpr std::int32_t sample_arg2 = empty_set;
};
struct intersect_traits {
    static std::int32_t op(std::int32_t a, std::int32_t b);
    static std::int32_t restricted_op(std::int32_t a, std::int32_t b);
    static constexpr const char* op_name = "Intersect";
    static constexpr std::int32_t num_cache_entries = 997;
    static constexpr std::int32_t sample_arg1 = empty_set;
    static constexpr std::int32_t sample_arg2 = empty_set;
};

using memoizing_union = binary_op_cache<union_traits>;
using memoizing_intersect = binary_op_cache<intersect_traits>;

// ------------------------------------------------------------ NaN

bool contains_nan(number_set s);
number_set include_nan(number_set s);
number_set exclude_nan(number_set s);
number_set include_or_exclude_nan(number_set s, bool include);
number_set insert_nan(number_set s);
number_set remove_nan(number_set s);
number_set toggle_nan(number_set s);
number_set nans_invert(number_set s);
number_set nans_union(number_set s1, number_set s2);
number_set nans_intersect(number_set s1, number_set s2);
number_set nans_set_difference(number_set s1, number_set s2);
bool nans_is_subset(number_set s1, number_set s2);
bool nans_is_proper_subset(number_set s1, number_set s2);
bool nans_disjoint(number_set s1, number_set s2);
bool nans_overlap(number_set s1, number_set s2);

void validate(number_set s);
void validate(number_set s1, number_set s2);

// ------------------------------------------------------------ walks, images, streams

// Calls action(first, last) once per range of an integer set, in increasing
// order; ranges are closed and use -Inf and +Inf as outermost elements.
template <class Action>
void range_walk(number_set s, Action&& action);
// The rational walk: action(first value, last value, first_open, last_open).
template <class Action>
void rat_range_walk(number_set s, Action&& action);

big_int num_elements(number_set s);
std::int32_t num_elements_integer(number_set s);
void put(output::streams::stream& stream, number_set s);
void put_elements(output::streams::stream& stream, number_set s);
std::string image(number_set s);
std::string image_of_elements(number_set s);
void dump_number_set(number_set s);
void output_stream_elements(std::ostream& stream, number_set s);
void number_set_write(std::ostream& stream, number_set s);
number_set input_stream_elements(std::istream& stream);
number_set number_set_read(std::istream& stream);
std::string statistics_text(int verbosity);

// ------------------------------------------------------------ implementation of the walks

namespace detail {
inline constexpr std::int32_t complement_bit = 0x4000'0000;
inline bool is_plain(std::int32_t w) { return w >= -499'999'999 && w <= 499'999'999; }
// The plain word of a complemented set; a word that is still not plain
// raises CONSTRAINT_ERROR.
std::int32_t plain_complement(number_set s);
[[noreturn]] void no_set_word(number_set s);
}  // namespace detail

template <class Action>
void range_walk(number_set s, Action&& action) {
    namespace sb = saturating_big_ints;
    using ops = sb::basic_big_ints;
    initialize();
    if (!is_inverted(s)) {
        if (s == empty_set) return;
        if (s >= -399'999'999 && s <= 399'999'999) {
            action(big_int{s}, big_int{s});
            return;
        }
        if (s >= 400'000'001 && s <= 499'999'999) {
            int_range_sets::count(int_range_sets::stats().iterate_ranges_calls);
            const auto b = int_range_sets::get_bounds(s);
            for (std::size_t k = 0; k + 1 < b.size(); k += 2)
                action(b[k], ops::predecessor(b[k + 1]));
            return;
        }
        detail::no_set_word(s);
    }
    const std::int32_t p = detail::plain_complement(s);
    if (p == empty_set) {
        action(sb::minus_inf, sb::inf);
        return;
    }
    if (p >= -399'999'999 && p <= 399'999'999) {
        const big_int x{p};
        if (x != sb::minus_inf) action(sb::minus_inf, ops::predecessor(x));
        if (x != sb::inf) action(ops::successor(x), sb::inf);
        return;
    }
    if (p >= 400'000'001 && p <= 499'999'999) {
        int_range_sets::count(int_range_sets::stats().iterate_inverse_ranges_calls);
        const auto b = int_range_sets::get_bounds(p);
        const std::size_t n = b.size();
        action(sb::minus_inf, ops::predecessor(b[0]));
        for (std::size_t k = 1; k + 1 < n; k += 2) action(b[k], ops::predecessor(b[k + 1]));
        if (b[n - 1] != sb::more_than_inf) action(b[n - 1], sb::inf);
        return;
    }
    detail::no_set_word(s);
}

template <class Action>
void rat_range_walk(number_set s, Action&& action) {
    initialize();
    const rat_bound lo_inf = rat_range_traits::minus_inf_bound(),
                    hi_inf = rat_range_traits::plus_inf_bound();
    if (!is_inverted(s)) {
        if (s == empty_set) return;
        if (s >= -499'999'999 && s <= -400'000'001) {
            rat_range_sets::count(rat_range_sets::stats().iterate_ranges_calls);
            const auto b = rat_range_sets::get_bounds(s);
            for (std::size_t k = 0; k + 1 < b.size(); k += 2)
                action(b[k].value, b[k + 1].value, b[k].plus_epsilon, !b[k + 1].plus_epsilon);
            return;
        }
        detail::no_set_word(s);
    }
    const std::int32_t p = detail::plain_complement(s);
    if (p == empty_set) {
        action(lo_inf.value, hi_inf.value, false, false);
        return;
    }
    if (p >= -499'999'999 && p <= -400'000'001) {
        rat_range_sets::count(rat_range_sets::stats().iterate_inverse_ranges_calls);
        const auto b = rat_range_sets::get_bounds(p);
        std::vector<rat_bound> c;
        c.reserve(b.size() + 2);
        c.push_back(lo_inf);
        c.insert(c.end(), b.begin(), b.end());
        if (rat_bounds::rat_bound_equal(c.back(), hi_inf))
            c.pop_back();
        else
            c.push_back(hi_inf);
        for (std::size_t k = 0; k + 1 < c.size(); k += 2)
            action(c[k].value, c[k + 1].value, c[k].plus_epsilon, !c[k + 1].plus_epsilon);
        return;
    }
    detail::no_set_word(s);
}

}  // namespace utils::arithmetic::number_sets
