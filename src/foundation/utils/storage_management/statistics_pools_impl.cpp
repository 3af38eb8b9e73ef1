/*
 * Counts each allocation twice, once for the pool and once for the family it belongs to, and
 * prints both as a report. A statistics_pool links itself to its family on construction and
 * unlinks through leave_family, while its log_ methods forward to the free functions here, which
 * update the family totals and the pool's own stats together. The totals keep the history of pools
 * that are gone, but bytes still in use leave with the pool in final. print_family reads the
 * totals and the live list, and compares the two where it can.
 */
#include "utils/storage_management/statistics_pools_impl.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "std_output/impure.hpp"
#include "utils/debugging.hpp"
#include "utils/sorting.hpp"
#include "utils/statistics.hpp"
#include "utils/utils.hpp"

namespace utils::storage_management::statistics_pools_impl {

namespace impure = std_output::impure;

namespace {

std::string img(std::uint64_t n) { return utils::image(static_cast<unsigned long long>(n), ','); }

void count_allocation(memory_stats& s, storage_count size) {
    s.bytes_in_use = saturating_add(s.bytes_in_use, size);
    if (s.bytes_in_use > s.high_water_mark) s.high_water_mark = s.bytes_in_use;
    if (s.allocations < natural_last) ++s.allocations;
}

// A saturated figure has lost its true value, so it stays put instead of being lowered. Otherwise
// the result stops at zero: 100 in use less 40 leaves 60, less 200 leaves 0.
void count_deallocation(memory_stats& s, storage_count size) {
    if (s.bytes_in_use != byte_count_last) {
        s.bytes_in_use =
            size >= s.bytes_in_use ? 0 : static_cast<byte_count>(s.bytes_in_use - size);
    }
    s.bytes_deallocated = saturating_add(s.bytes_deallocated, size);
    if (s.deallocations < natural_last) ++s.deallocations;
}

}  // namespace

// The header only declares this type, so code outside reaches a family through the free functions
// below.
class statistics_pools_statistics : public utils::statistics::statistics_object {
public:
    statistics_pools_statistics(std::string_view family_name, int min_verbosity)
        : utils::statistics::statistics_object(min_verbosity), name(family_name) {}

    void print_stats_method(int verbosity) override { print_family(*this, verbosity); }

    std::string name;
    memory_stats totals;
    doubly_linked_lists::list<statistics_pool, family_list_tag> all_pools;
};

// The sum is formed in 64 bits and then capped. A count that lands exactly on byte_count_last
// looks the same as a capped one and is treated as overflowed from then on.
byte_count saturating_add(byte_count a, std::uint64_t b) {
    const std::uint64_t sum = std::uint64_t{a} + b;
    return sum > byte_count_last ? byte_count_last : static_cast<byte_count>(sum);
}

// Parts that say nothing are left out: 12 allocations, no deallocations and 3,456 bytes at their
// peak give " 12 allocs; 3,456 bytes(0 freed)". The leading space parts the text from the name
// written before it.
void dump_stats(const memory_stats& s) {
    std::string text = " ";
    if (s.allocations != 0) {
        text += img(static_cast<std::uint64_t>(s.allocations));
        if (s.deallocations != 0) {
            text += '-';
            text += img(static_cast<std::uint64_t>(s.deallocations));
        }
        text += " allocs; ";
    }
    text += img(s.bytes_in_use);
    text += " bytes(";
    text += img(s.bytes_deallocated);
    text += " freed)";
    if (s.high_water_mark != s.bytes_in_use) {
        text += "; high water = ";
        text += img(s.high_water_mark);
        text += " bytes";
    }
    impure::put_string(text);
    if (s.bytes_in_use == byte_count_last) {
        impure::new_line();
        impure::put_string("  bytes-in-use overflowed!");
    }
    if (s.bytes_deallocated == byte_count_last) {
        impure::new_line();
        impure::put_string("  freed bytes overflowed!");
    }
}

statistics_pools_statistics& make_family(std::string_view name, int min_verbosity) {
    return *new statistics_pools_statistics(name, min_verbosity);
}

std::string family_name(const statistics_pools_statistics& family) { return family.name; }
memory_stats get_totals(const statistics_pools_statistics& family) { return family.totals; }
std::size_t pool_count(const statistics_pools_statistics& family) {
    return family.all_pools.length();
}
void reset_totals(statistics_pools_statistics& family) { family.totals = memory_stats{}; }

// Runs inside the base constructor, when the derived pool does not exist yet, so it may link the
// pool but not rely on its virtual methods.
void init(statistics_pools_statistics& family, statistics_pool& pool) {
    family.all_pools.append(pool);
}

void final(statistics_pools_statistics& family, statistics_pool& pool) {
    if (pool.stats.bytes_in_use != 0) {
        pool.note_leak();
        // Only the bytes in use are taken out of the family; its allocation counts, freed bytes
        // and peak stay as history.
        if (family.totals.bytes_in_use != byte_count_last) {
            family.totals.bytes_in_use = pool.stats.bytes_in_use >= family.totals.bytes_in_use
                                             ? 0
                                             : family.totals.bytes_in_use - pool.stats.bytes_in_use;
        }
    }
    if (family.all_pools.is_on_list(pool)) family.all_pools.remove(pool);
}

void log_allocation(statistics_pools_statistics& family, statistics_pool& pool, const void* address,
                    storage_count size, std::size_t /*alignment*/) {
    count_allocation(family.totals, size);
    count_allocation(pool.stats, size);
    if (address == nullptr) {
        // A watch on the null address: it reports and stops nothing.
        impure::put_line("Allocated at address " + image(address));
        utils::debugging::put_call_traceback();
    }
}

void log_deallocation(statistics_pools_statistics& family, statistics_pool& pool,
                      const void* /*address*/, storage_count size, std::size_t /*alignment*/) {
    count_deallocation(family.totals, size);
    count_deallocation(pool.stats, size);
}

void log_clean(statistics_pools_statistics& family, statistics_pool& pool) {
    // The pool's whole balance goes out as one deallocation: after 3 allocations of 100 bytes the
    // family gains 1 deallocation and 300 freed bytes. The size is passed by value, so lowering
    // the pool's count does not disturb it. The pool's high-water mark is kept.
    log_deallocation(family, pool, nullptr, pool.stats.bytes_in_use, 1);
    pool.stats.bytes_deallocated = 0;
    pool.stats.allocations = 0;
    pool.stats.deallocations = 0;
}

// ---------------------------------------------------------------- pools

statistics_pool::statistics_pool(statistics_pools_statistics& family) : family_(family) {
    init(family_, *this);
    in_family_ = true;
}

statistics_pool::~statistics_pool() { leave_family(); }

void statistics_pool::leave_family() {
    if (!in_family_) return;
    // Cleared first, so the base destructor's later call returns at once after a derived class has
    // already left.
    in_family_ = false;
    final(family_, *this);
}

void statistics_pool::dump_pool_method() const {
    impure::put_string(pool_name_method());
    dump_stats(stats);
}

void statistics_pool::log_allocation(const void* address, storage_count size,
                                     std::size_t alignment) {
    statistics_pools_impl::log_allocation(family_, *this, address, size, alignment);
}

void statistics_pool::log_deallocation(const void* address, storage_count size,
                                       std::size_t alignment) {
    statistics_pools_impl::log_deallocation(family_, *this, address, size, alignment);
}

void statistics_pool::log_clean() { statistics_pools_impl::log_clean(family_, *this); }

// ---------------------------------------------------------------- report

namespace {

// Biggest first: bytes in use, then high-water mark, then the greater name,
// then the higher address.
bool pool_greater_or_equal(const statistics_pool* p, const statistics_pool* q) {
    // Equal pointers give true, so this is a greater-or-equal relation, not the strict order
    // std::sort asks for.
    if (p == q) return true;
    if (p->stats.bytes_in_use != q->stats.bytes_in_use)
        return p->stats.bytes_in_use > q->stats.bytes_in_use;
    if (p->stats.high_water_mark != q->stats.high_water_mark) {
        return p->stats.high_water_mark > q->stats.high_water_mark;
    }
    const std::string pn = p->pool_name_method();
    const std::string qn = q->pool_name_method();
    if (pn != qn) return pn > qn;  // std::string compares as unsigned bytes
    return p > q;
}

}  // namespace

void print_family(const statistics_pools_statistics& family, int verbosity) {
    // The threshold is at least 1 on every path, so a pool with no bytes in use is counted but not
    // listed.
    byte_count threshold = byte_count_last;
    if (verbosity >= 4) {
        threshold = 1;
    } else if (verbosity == 2 || verbosity == 3) {
        const byte_count d = verbosity == 2 ? 100 : 10'000;
        // Finds the first power of ten not below total / d, which leaves out small pools. With
        // 5,000,000 bytes in use, verbosity 2 gives 50,000 and so a threshold of 100,000;
        // verbosity 3 gives 500 and so 1,000.
        threshold = 1;
        while (family.totals.bytes_in_use / d > threshold) threshold *= 10;
    }

    std::vector<const statistics_pool*> chosen;
    std::size_t all = 0;
    family.all_pools.for_each([&](statistics_pool& p) {
        ++all;
        if (p.stats.bytes_in_use >= threshold) chosen.push_back(&p);
    });

    std::string header = family.name + " Statistics_Pools statistics -- " + img(all) + " pools";
    if (chosen.size() != all && verbosity > 1) {
        header += " (" + img(chosen.size()) + " >= " + img(threshold) + ")";
    }
    impure::put_line(header);
    impure::put_string("  " + family.name + " total:");
    dump_stats(family.totals);
    impure::new_line();
    if (verbosity <= 1) return;

    impure::put_line("  Allocations - Deallocations = " +
                     utils::image(static_cast<long long>(family.totals.allocations) -
                                      static_cast<long long>(family.totals.deallocations),
                                  ','));
    utils::sorting::sort_elements(chosen, pool_greater_or_equal);
    byte_count sum = 0;
    bool overflowed = false;
    for (const statistics_pool* p : chosen) {
        impure::put_string("    ");
        dump_pool(*p);
        const std::uint64_t s = std::uint64_t{sum} + p->stats.bytes_in_use;
        if (s > byte_count_last) overflowed = true;
        sum = saturating_add(sum, p->stats.bytes_in_use);
    }
    impure::put_line("  Total " + img(sum) + " bytes");
    if (overflowed) impure::put_line("  Total overflowed!");
    // At threshold 1 all pools with bytes in use are in the sum, so it should match the family
    // total; a difference, which may be negative, is printed. At a higher threshold the sum is
    // partial and cannot be compared.
    if (threshold == 1 && sum != family.totals.bytes_in_use) {
        impure::put_line("  bingo: " +
                         utils::image(static_cast<long long>(family.totals.bytes_in_use) -
                                          static_cast<long long>(sum),
                                      ',') +
                         " extra");
    }
}

}  // namespace utils::storage_management::statistics_pools_impl
