// The statistics layer every concrete pool inherits, and the pool families
// that group pools for the statistics report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/doubly_linked_lists.hpp"
#include "utils/storage_management.hpp"

namespace utils::storage_management::statistics_pools_impl {

using natural = std::int32_t;

// Counters of one pool or of a whole family.  The byte counts saturate at
// byte_count_last; a saturated bytes_in_use is never decreased again.
struct memory_stats {
    byte_count bytes_in_use = 0;
    byte_count high_water_mark = 0;
    byte_count bytes_deallocated = 0;
    natural allocations = 0;
    natural deallocations = 0;
};

// Writes one record, without a line end:
//   " 12-3 allocs; 3,456 bytes(120 freed); high water = 4,000 bytes"
void dump_stats(const memory_stats& stats);

class root_statistics_pool : public named_pool {
public:
    memory_stats stats;
};

class statistics_pools_statistics;
struct family_list_tag;

// A pool linked on its family's list.  The constructor joins the family
// (init) and the destructor leaves it (final).
class statistics_pool : public root_statistics_pool,
                        public doubly_linked_lists::linkable<statistics_pool, family_list_tag> {
public:
    explicit statistics_pool(statistics_pools_statistics& family);
    ~statistics_pool() override;

    // The pool name, then its statistics in the dump_stats form.
    void dump_pool_method() const override;
    memory_stats get_memory_stats() const { return stats; }

    statistics_pools_statistics& family() const { return family_; }

    // Leaves the family (final) once.  A class that overrides note_leak
    // calls it from its own destructor, while it is still that class.
    void leave_family();

    // Counting, forwarded to the family operations below.
    void log_allocation(const void* address, storage_count size, std::size_t alignment);
    void log_deallocation(const void* address, storage_count size, std::size_t alignment);
    void log_clean();

private:
    statistics_pools_statistics& family_;
    bool in_family_ = false;
};

// A family: a statistics object (printed by the statistics registry from
// its min_verbosity on) with totals over every pool that ever belonged to
// it and the list of its live pools in order of construction.  Families
// are never destroyed.
statistics_pools_statistics& make_family(std::string_view name, int min_verbosity);

std::string family_name(const statistics_pools_statistics& family);
memory_stats get_totals(const statistics_pools_statistics& family);
// Pools alive in the family now.
std::size_t pool_count(const statistics_pools_statistics& family);
// The family report at a verbosity of 1 to 4.
void print_family(const statistics_pools_statistics& family, int verbosity);

void init(statistics_pools_statistics& family, statistics_pool& pool);
// Reports a pool that still has bytes in use (note_leak) and takes its bytes
// out of the family's bytes in use; then unlinks it.
void final(statistics_pools_statistics& family, statistics_pool& pool);
void log_allocation(statistics_pools_statistics& family, statistics_pool& pool, const void* address,
                    storage_count size, std::size_t alignment);
void log_deallocation(statistics_pools_statistics& family, statistics_pool& pool,
                      const void* address, storage_count size, std::size_t alignment);
// The pool freed all its memory at once.
void log_clean(statistics_pools_statistics& family, statistics_pool& pool);

// Saturating arithmetic on byte counts, shared with the report code.
byte_count saturating_add(byte_count a, std::uint64_t b);

// Resets a family's totals; for tests.
void reset_totals(statistics_pools_statistics& family);

}  // namespace utils::storage_management::statistics_pools_impl

namespace utils::storage_management {

// A family instance: `Name` and `MinVerbosity` fix the family; the family
// object is made on first use (the start-up sequence touches every family
// in order, so they register with the statistics registry in that order).
template <std::size_t N>
struct family_name_literal {
    constexpr family_name_literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
    char text[N];
};

template <family_name_literal Name, int MinVerbosity>
struct generic_statistics_pools {
    static statistics_pools_impl::statistics_pools_statistics& the_statistics_pools_statistics() {
        static statistics_pools_impl::statistics_pools_statistics& family =
            statistics_pools_impl::make_family(Name.view(), MinVerbosity);
        return family;
    }

    class statistics_pool : public statistics_pools_impl::statistics_pool {
    public:
        statistics_pool()
            : statistics_pools_impl::statistics_pool(the_statistics_pools_statistics()) {}
    };
};

}  // namespace utils::storage_management
