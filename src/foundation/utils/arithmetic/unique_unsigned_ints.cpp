/*
 * Interns unsigned integers: a lookup by value finds the existing record, or a new record is
 * appended and given the next id. Records live in a deque, the hash table points into them, and a
 * vector leads from an id back to its record. All of this sits in one process-wide table, which
 * the public operations that touch it fill on first use through initialize, so the preloaded ids
 * come before those of callers' values.
 */
#include "utils/arithmetic/unique_unsigned_ints.hpp"

#include "utils/arithmetic/detail/statistics_objects.hpp"

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace utils::arithmetic::unique_unsigned_ints {

using unsigned_ints::unsigned_int;

namespace {

// Hashes the pointed-to value, not the address, so a pointer to a caller's temporary finds the
// stored record.
struct key_hash {
    std::size_t operator()(const unsigned_int* k) const { return unique_unsigned_ints::hash(*k); }
};
struct key_eq {
    bool operator()(const unsigned_int* a, const unsigned_int* b) const {
        return unique_unsigned_ints::key_equal(*a, *b);
    }
};

struct table {
    std::deque<unique_unsigned_rec> entries;  // stable addresses, never freed
    // Each key points at the value inside its own record, so that value must not change once it is
    // in the table.
    std::unordered_map<const unsigned_int*, unique_unsigned_rec*, key_hash, key_eq> htable;
    std::vector<unique_unsigned_rec*> id_table;  // position p holds id 299,999,999 + p
    unsigned_int max_finite;
    bool ready = false;
};

table& the_table() {
    // Allocated once and never destroyed, so references handed out stay valid even during static
    // destruction at exit.
    static table& t = *new table();
    return t;
}

// Expects a value without leading zeros. It does not call initialize, because initialize itself
// uses it to preload.
big_int_id intern_normalized(table& t, unsigned_int value) {
    auto found = t.htable.find(&value);
    if (found != t.htable.end()) {
        // The count sticks at INT32_MAX instead of overflowing.
        if (found->second->count < INT32_MAX) ++found->second->count;
        return found->second->id;
    }
    if (t.id_table.size() >= 100'000'000u)
        exceptions::raise_exception<constraint_error>("intern_unsigned: id range exhausted");
    unique_unsigned_rec& rec = t.entries.emplace_back();
    rec.count = 1;
    // The value must be in place before the emplace below, which hashes it through the key
    // pointer.
    rec.value = std::move(value);
    rec.id = first_id + static_cast<big_int_id>(t.id_table.size());
    t.id_table.push_back(&rec);
    t.htable.emplace(&rec.value, &rec);
    return rec.id;
}

}  // namespace

void initialize() {
    table& t = the_table();
    if (t.ready) return;
    // Set before the work, so a nested call returns at once instead of preloading again.
    t.ready = true;
    // 256 digits of 16 one bits each make 4096 one bits, hence 2^4096 - 1.
    t.max_finite = unsigned_int(255);
    for (auto& d : t.max_finite.digits) d = 0xFFFF;
    t.id_table.reserve(2000);
    // Preload 2^k - 15 .. 2^k + 15 upward from 2^28 until id 300,000,218.
    big_int_id counter = first_id - 1;
    // Seven full rounds of 31 values give 217 ids and the eighth stops after two, 219 in all. The
    // ranges do not overlap, so each call creates a record and the counter keeps step with the
    // ids.
    for (std::int64_t p = std::int64_t{1} << 28; counter < 300'000'218; p *= 2) {
        for (int d = -15; d <= 15 && counter < 300'000'218; ++d) {
            ++counter;
            intern_normalized(t,
                              unsigned_ints::conversions<std::int64_t>::signed_to_unsigned(p + d));
        }
    }
    intern_normalized(t, t.max_finite);
    t.id_table.push_back(nullptr);  // +Inf
    t.id_table.push_back(nullptr);  // More_Than_Inf
    detail::register_statistics(3, [](int verbosity) { return statistics_text(verbosity); });
}

big_int_id intern_unsigned(const unsigned_int& x) {
    initialize();
    return intern_normalized(the_table(), unsigned_ints::normalized(x));
}

const unique_unsigned_rec& entry(big_int_id id) {
    initialize();
    table& t = the_table();
    // Positions count from 1: id 300,000,000 gives 1 and is read from id_table[0].
    const std::int64_t pos = static_cast<std::int64_t>(id) - (first_id - 1);
    if (pos < 1 || pos > static_cast<std::int64_t>(t.id_table.size()) ||
        t.id_table[pos - 1] == nullptr)
        exceptions::raise_exception<constraint_error>("to_unsigned_int_ptr: no value of id " +
                                                      std::to_string(id));
    return *t.id_table[static_cast<std::size_t>(pos - 1)];
}

unsigned_ints::unsigned_int_ptr to_unsigned_int_ptr(big_int_id id) { return &entry(id).value; }

std::uint32_t hash(const unsigned_int& x) {
    // Leading zeros are skipped, so equal values hash alike whatever their stored length. The
    // single digit 5 gives 1 xor 5 = 4.
    const std::int32_t last = unsigned_ints::max_digit(x);
    std::uint32_t h = static_cast<std::uint32_t>(last + 1);
    for (std::int32_t i = 0; i <= last; ++i) h ^= x.digits[static_cast<std::size_t>(i)];
    return h;
}

bool key_equal(const unsigned_int& a, const unsigned_int& b) {
    return unsigned_ints::unsigned_equal(a, b);
}

std::int32_t num_ids() {
    initialize();
    return static_cast<std::int32_t>(the_table().id_table.size());
}

const unsigned_int& unsigned_max_finite() {
    initialize();
    return the_table().max_finite;
}

void print_stats(int verbosity) { std_output::impure::put_string(statistics_text(verbosity)); }

std::string statistics_text(int verbosity) {
    initialize();
    table& t = the_table();
    std::string out = "Unique_Unsigned_Ints Statistics:\n";
    auto grouped = [](std::int64_t v) {
        return unsigned_ints::image(unsigned_ints::conversions<std::int64_t>::signed_to_unsigned(v),
                                    ',');
    };
    out += grouped(static_cast<std::int64_t>(t.entries.size())) + " unique numbers.\n";
    std::int64_t total = 0, preloaded = 0;
    std::map<std::int32_t, std::int64_t> by_length;
    for (std::size_t p = 0; p < t.id_table.size(); ++p) {
        const unique_unsigned_rec* e = t.id_table[p];
        if (verbosity >= 4 && p < 999) {
            if (e == nullptr) {
                out += "  Reserved\n";
            } else {
                out += "  " + grouped(e->count) + " occurrences of " +
                       unsigned_ints::image(e->value, ',');
                if (unsigned_ints::unsigned_less_than_or_equal(
                        e->value, unsigned_ints::largest_small_as_unsigned()))
                    out += " (small)";
                if (e->id < inf_id) out += " (preloaded)";
                out += " id=" + grouped(e->id) + "\n";
            }
        }
        if (e == nullptr) continue;
        total += e->count;
        // The id decides, so later uses of a preloaded value count as preloaded too.
        if (e->id < inf_id) preloaded += e->count;
        // Values of 101 or more digits share one bucket; 2^4096 - 1, with 256 digits, is reported
        // there.
        by_length[std::min(e->value.max_digit, 100)] += 1;
    }
    out += grouped(total) + " occurrences total.\n";
    out += grouped(preloaded) + " preloaded, " + grouped(total - preloaded) + " not preloaded.\n";
    for (auto [len, n] : by_length) out += grouped(n) + " with " + grouped(len + 1) + " digits.\n";
    out += "end Unique_Unsigned_Ints Statistics.\n";
    return out;
}

}  // namespace utils::arithmetic::unique_unsigned_ints
