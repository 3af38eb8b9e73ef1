// A small direct-mapped memo table in front of a pure function of two
// 32-bit words.  The slot of (a, b) is (a + b) mod the table size, the sum
// taken as an unsigned 32-bit number; a slot keeps whatever was computed
// last for it.  The key is ordered: (a, b) and (b, a) share a slot but only
// match when stored in the same order.
//
// Traits: static std::int32_t op(a, b) (the full operation) and
// restricted_op(a, b) (the same on a narrower domain; the two agree where
// both are defined, so they share entries), op_name, num_cache_entries,
// sample_arg1, sample_arg2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/exceptions.hpp"
#include "utils/utils.hpp"

namespace utils::arithmetic {

template <class Traits>
class binary_op_cache {
public:
    struct cache_entry {
        std::int32_t arg1;
        std::int32_t arg2;
        std::int32_t result;
    };

    static std::int32_t cached_op(std::int32_t a, std::int32_t b) {
        return lookup(a, b, &Traits::op);
    }
    static std::int32_t cached_restricted_op(std::int32_t a, std::int32_t b) {
        return lookup(a, b, &Traits::restricted_op);
    }

    static std::int32_t hits() { return state().hits; }
    static std::int32_t misses() { return state().misses; }
    // Refills every slot with the sample entry and clears the counters.
    static void reset() { fill(state()); }

    static std::string statistics_text() {
        return "Binary_Op_Cache_Statistics(" + std::string(Traits::op_name) +
               "):" + utils::image(hits(), ',') + " hits, " + utils::image(misses(), ',') +
               " misses.\n";
    }

private:
    struct cache_state {
        std::vector<cache_entry> table;
        std::int32_t hits = 0;
        std::int32_t misses = 0;
    };
    static void fill(cache_state& s) {
        const std::int32_t sample = Traits::restricted_op(Traits::sample_arg1, Traits::sample_arg2);
        s.table.assign(static_cast<std::size_t>(Traits::num_cache_entries),
                       cache_entry{Traits::sample_arg1, Traits::sample_arg2, sample});
        s.hits = 0;
        s.misses = 0;
    }
    static cache_state& state() {
        static cache_state& s = *[] {
            auto* made = new cache_state();
            fill(*made);
            return made;
        }();
        return s;
    }
    static void bump(std::int32_t& c) {
        if (c < INT32_MAX) ++c;
    }
    static std::int32_t lookup(std::int32_t a, std::int32_t b,
                               std::int32_t (*op)(std::int32_t, std::int32_t)) {
        if (a == INT32_MIN || b == INT32_MIN)
            exceptions::raise_exception<constraint_error>(std::string(Traits::op_name) +
                                                          ": no set given");
        cache_state& s = state();
        const std::uint32_t sum = static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b);
        cache_entry& e = s.table[sum % static_cast<std::uint32_t>(Traits::num_cache_entries)];
        if (e.arg1 == a && e.arg2 == b) {
            bump(s.hits);
            return e.result;
        }
        bump(s.misses);
        // Computed before the slot is touched, so a failing operation leaves
        // no entry behind.
        const std::int32_t result = op(a, b);
        e = cache_entry{a, b, result};
        return result;
    }
};

}  // namespace utils::arithmetic
