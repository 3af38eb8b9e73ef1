// Sets of numbers as strictly increasing sequences of bounds read as
// half-open ranges b1 <= x < b2, b3 <= x < b4, ...  Ranges never touch:
// adjacent or overlapping ranges are always merged into one.  Every sequence
// that is kept is interned once in a table, so it is named by its position
// (a set id = set_id_offset + position), and sequences are combined by
// linear merges.
//
// Traits supply the bound type and its order:
//   using bound;  static bool less(bound, bound);  static bool equal(bound, bound);
//   static std::uint32_t hash(bound);  static bound minus_inf_bound();
//   static bound plus_inf_bound();  static constexpr const char* name;
//   static constexpr std::uint32_t expected_num_sets;
//   static constexpr std::int32_t set_id_offset;
//   static constexpr sequences::instance_name bound_seqs_name, unique_bound_seqs_name;
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "utils/exceptions.hpp"
#include "utils/sequences.hpp"
#include "utils/unique_sequences.hpp"
#include "utils/utils.hpp"

namespace utils::arithmetic {

template <class Traits>
class basic_range_sets {
public:
    using bound = typename Traits::bound;
    struct bound_equal {
        bool operator()(const bound& x, const bound& y) const { return Traits::equal(x, y); }
    };
    struct bound_hash {
        hash_value operator()(const bound& x) const { return Traits::hash(x); }
    };
    using bound_seqs =
        sequences::instance<bound, sizeof(bound), 0, Traits::bound_seqs_name, bound_equal>;
    // Every interned sequence, once, in a never-freed pool named after the
    // instance; a set id is set_id_offset + its position.
    using unique_bound_seqs =
        unique_sequences::instance<bound_seqs, bound_hash, Traits::expected_num_sets,
                                   Traits::set_id_offset, Traits::unique_bound_seqs_name>;
    using bound_seq = std::span<const bound>;
    using var_seq = std::vector<bound>;
    using set_id = std::int32_t;
    struct range {
        bound first;
        bound after_last;
    };

    struct counters {
        std::int32_t union_bounds_calls = 0;
        std::int32_t intersect_bounds_calls = 0;
        std::int32_t bounds_difference_calls = 0;
        std::int32_t iterate_ranges_calls = 0;
        std::int32_t iterate_inverse_ranges_calls = 0;
        std::int32_t is_in_calls = 0;
    };
    static counters& stats() {
        static counters& c = *new counters();
        return c;
    }
    static void count(std::int32_t& c) {
        if (c < INT32_MAX) ++c;
    }

    // The interned sequence of an id; an id outside the table raises
    // CONSTRAINT_ERROR.  The sequence stays valid to the end of the run.
    static bound_seq get_bounds(set_id set) {
        const auto v = bound_seqs::view(unique_bound_seqs::id_to_seq(set));
        return bound_seq(v.data(), v.size());
    }

    static bool is_in_bounds(bound v, bound_seq b) {
        check_even(b);
        for (std::size_t k = 0; k < b.size(); k += 2) {
            if (Traits::less(v, b[k])) return false;
            if (Traits::less(v, b[k + 1])) return true;
        }
        return false;
    }
    static bool is_in(bound v, set_id set) {
        count(stats().is_in_calls);
        return is_in_bounds(v, get_bounds(set));
    }

    static void union_bounds(bound_seq a, bound_seq b, var_seq& result) {
        count(stats().union_bounds_calls);
        check_even(a);
        check_even(b);
        result.clear();
        result.reserve(a.size() + b.size());
        std::size_t i = 0, j = 0;
        for (;;) {
            if (j >= b.size()) {
                result.insert(result.end(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
                return;
            }
            if (i >= a.size()) {
                result.insert(result.end(), b.begin() + static_cast<std::ptrdiff_t>(j), b.end());
                return;
            }
            if (Traits::less(b[j + 1], a[i])) {
                result.push_back(b[j]);
                result.push_back(b[j + 1]);
                j += 2;
            } else if (Traits::less(a[i + 1], b[j])) {
                result.push_back(a[i]);
                result.push_back(a[i + 1]);
                i += 2;
            } else {
                const bound start = min(a[i], b[j]);
                bound end = max(a[i + 1], b[j + 1]);
                i += 2;
                j += 2;
                for (;;) {
                    if (j < b.size() && !Traits::less(end, b[j])) {
                        end = max(end, b[j + 1]);
                        j += 2;
                    } else if (i < a.size() && !Traits::less(end, a[i])) {
                        end = max(end, a[i + 1]);
                        i += 2;
                    } else {
                        break;
                    }
                }
                result.push_back(start);
                result.push_back(end);
            }
        }
    }

    static void intersect_bounds(bound_seq a, bound_seq b, var_seq& result) {
        count(stats().intersect_bounds_calls);
        check_even(a);
        check_even(b);
        result.clear();
        result.reserve(std::max(a.size(), b.size()));
        intersect_walk(
            a, [&](std::size_t k) { return b[k]; }, b.size(), result);
    }

    // a without b: the intersection of a with b's complement, read through
    // an index function instead of being built.
    static void bounds_difference(bound_seq a, bound_seq b, var_seq& result) {
        count(stats().bounds_difference_calls);
        check_even(a);
        check_even(b);
        const std::size_t n = b.size();
        const bool ends_at_top = n > 0 && Traits::equal(b[n - 1], Traits::plus_inf_bound());
        const std::size_t c_size = ends_at_top ? n : n + 2;
        auto c = [&](std::size_t k) -> bound {
            if (k == 0) return Traits::minus_inf_bound();
            if (k <= n) return b[k - 1];
            return Traits::plus_inf_bound();
        };
        result.clear();
        result.reserve(std::max(a.size(), c_size));
        intersect_walk(a, c, c_size, result);
    }

    // Adds [first, after_last) to s; nothing happens when they are equal.
    static void union_closed_open(var_seq& s, bound first, bound after_last) {
        if (Traits::equal(first, after_last)) return;
        const var_seq copy = s;
        const bound one[2] = {first, after_last};
        union_bounds(copy, bound_seq(one, 2), s);
    }
    static void union_range(var_seq& s, range r) { union_closed_open(s, r.first, r.after_last); }
    // Adds every range of an interned set to s, in increasing order.
    static void union_set(var_seq& s, set_id set) {
        const bound_seq b = get_bounds(set);
        for (std::size_t k = 0; k < b.size(); k += 2) union_closed_open(s, b[k], b[k + 1]);
    }

    // Interns s unchanged and releases its buffer.
    static set_id intern_range_set(var_seq& s) {
        var_seq local = std::move(s);
        s = var_seq();
        return intern(local);
    }
    // s begins with minus_inf_bound; interns its complement.
    static set_id intern_inverse_range_set(var_seq& s) {
        var_seq local = std::move(s);
        s = var_seq();
        return intern(complement_of_minus_inf_seq(local));
    }
    // The bounds of the complement of a sequence that starts at
    // minus_inf_bound.
    static var_seq complement_of_minus_inf_seq(bound_seq b) {
        var_seq c;
        if (b.empty()) return c;
        const bool ends_at_top = Traits::equal(b.back(), Traits::plus_inf_bound());
        c.assign(b.begin() + 1, ends_at_top ? b.end() - 1 : b.end());
        if (!ends_at_top) c.push_back(Traits::plus_inf_bound());
        return c;
    }

    static set_id range_to_range_set(bound first, bound after_last) {
        var_seq s{first, after_last};
        return intern(s);
    }
    static set_id range_to_range_set(range r) { return range_to_range_set(r.first, r.after_last); }

    static void union__2(set_id a, set_id b, var_seq& result) {
        union_bounds(get_bounds(a), get_bounds(b), result);
    }
    static void intersect(set_id a, set_id b, var_seq& result) {
        intersect_bounds(get_bounds(a), get_bounds(b), result);
    }
    static void set_difference(set_id a, set_id b, var_seq& result) {
        bounds_difference(get_bounds(a), get_bounds(b), result);
    }
    static void union_range__2(set_id a, range r, var_seq& result) {
        if (Traits::equal(r.first, r.after_last)) return;
        const bound one[2] = {r.first, r.after_last};
        union_bounds(get_bounds(a), bound_seq(one, 2), result);
    }
    static void set_difference_range(set_id a, range r, var_seq& result) {
        if (Traits::equal(r.first, r.after_last)) return;
        const bound one[2] = {r.first, r.after_last};
        bounds_difference(get_bounds(a), bound_seq(one, 2), result);
    }

    static set_id last_set_id() { return unique_bound_seqs::last_seq_id(); }
    static std::int32_t num_occurrences(set_id) { return 0; }

    static void validate(set_id set) { (void)get_bounds(set); }
    static void validate(set_id a, set_id b) {
        validate(a);
        validate(b);
    }

    static std::string statistics_text() {
        const counters& c = stats();
        std::string out = std::string(Traits::name) + " Basic_Range_Sets statistics:\n";
        auto line = [&](const char* label, std::int32_t v) {
            out += label + utils::image(v, ',') + "\n";
        };
        line("  Union_Bounds_Calls = ", c.union_bounds_calls);
        line("  Intersect_Bounds_Calls = ", c.intersect_bounds_calls);
        line("  Bounds_Difference_Calls = ", c.bounds_difference_calls);
        line("  Iterate_Ranges_Calls = ", c.iterate_ranges_calls);
        line("  Iterate_Inverse_Ranges_Calls = ", c.iterate_inverse_ranges_calls);
        line("  Is_In_Calls = ", c.is_in_calls);
        return out;
    }

    // Interns a sequence (copied) and returns its id.
    static set_id intern(bound_seq elements) { return unique_bound_seqs::intern_seq(elements); }

private:
    static const bound& min(const bound& x, const bound& y) { return Traits::less(x, y) ? x : y; }
    static const bound& max(const bound& x, const bound& y) { return Traits::less(y, x) ? x : y; }
    static void check_even(bound_seq b) {
        if (b.size() % 2 != 0)
            exceptions::raise_exception<constraint_error>(std::string(Traits::name) +
                                                          ": bound sequence of odd length");
    }
    template <class At>
    static void intersect_walk(bound_seq a, At b, std::size_t b_size, var_seq& result) {
        std::size_t i = 0, j = 0;
        while (i < a.size() && j < b_size) {
            const bound bj = b(j), bj1 = b(j + 1);
            if (Traits::less(bj1, a[i])) {
                j += 2;
            } else if (Traits::less(a[i + 1], bj)) {
                i += 2;
            } else {
                const bound lo = max(a[i], bj), hi = min(a[i + 1], bj1);
                if (!Traits::equal(lo, hi)) {
                    result.push_back(lo);
                    result.push_back(hi);
                }
                if (!Traits::less(hi, bj1)) j += 2;
                if (!Traits::less(hi, a[i + 1])) i += 2;
            }
        }
    }
};

}  // namespace utils::arithmetic
