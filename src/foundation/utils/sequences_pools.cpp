/*
 * Keeps one process-wide set of element counters and two named temporary pools, and turns counters
 * into report text. Code that creates or grows sequences adds to the counters through the mutable
 * references handed out here, and print_stats formats whichever five counters it is given. The
 * statistics object built by initialize passes the global ones to that same function. Pools,
 * counters and the statistics object are created on first use and never destroyed, so references
 * to them stay valid until the program ends.
 */
#include "utils/sequences_pools.hpp"

#include <string>

#include "std_output/impure.hpp"
#include "utils/statistics.hpp"
#include "utils/utils.hpp"

namespace utils::sequences_pools {

namespace {

struct counters {
    counter in_use, allocated, realloc_wasted, tail_wasted, seq_in_use;
};

counters& global_counters() {
    static counters& c = *new counters;
    return c;
}

class sequences_statistics : public statistics::statistics_object {
public:
    sequences_statistics() : statistics::statistics_object(3) {}
    void print_stats_method(int /*verbosity*/) override {
        const counters& c = global_counters();
        // The counters are read when the report runs, so it shows the totals of that moment.
        print_stats("Total statistics for all sequences", c.in_use, c.allocated, c.realloc_wasted,
                    c.tail_wasted, c.seq_in_use);
    }
};

std::string img(std::uint64_t n) { return utils::image(static_cast<unsigned long long>(n), ','); }

// Prints nothing for a zero count, whatever the bytes; with count 5 and bytes 40, the prefix "
// In_Use = " gives "  In_Use = 5 = 40 bytes."
void line(std::string_view prefix, std::uint64_t count, std::uint64_t bytes) {
    if (count == 0) return;
    std::string text(prefix);
    text += img(count) + " = " + img(bytes) + " bytes.";
    std_output::impure::put_line(text);
}

}  // namespace

storage_management::basic_pools::basic_pool& temp_seq_pool() {
    static auto& pool = *new storage_management::basic_pools::basic_pool("Temp_Seq_Pool");
    return pool;
}

storage_management::basic_pools::basic_pool& gtemp_seq_pool() {
    static auto& pool = *new storage_management::basic_pools::basic_pool("GTemp_Seq_Pool");
    return pool;
}

counter& var_seq_elts_in_use() { return global_counters().in_use; }
counter& var_seq_elts_allocated() { return global_counters().allocated; }
counter& var_seq_elts_realloc_wasted() { return global_counters().realloc_wasted; }
counter& var_seq_elts_tail_wasted() { return global_counters().tail_wasted; }
counter& seq_elts_in_use() { return global_counters().seq_in_use; }

void print_stats(std::string_view title, const counter& in_use, const counter& allocated,
                 const counter& realloc_wasted, const counter& tail_wasted,
                 const counter& seq_in_use) {
    // Only counts decide here, and the test comes before the title so that an unused instance
    // leaves no bare heading.
    if (in_use.count == 0 && allocated.count == 0 && realloc_wasted.count == 0 &&
        tail_wasted.count == 0 && seq_in_use.count == 0) {
        return;
    }
    std_output::impure::put_line(title);
    line("  Var_Seq_Elts_In_Use = ", in_use.count, in_use.bytes);
    line("  Var_Seq_Elts_Allocated = ", allocated.count, allocated.bytes);
    line("  Var_Seq_Elts_Realloc_Wasted = ", realloc_wasted.count, realloc_wasted.bytes);
    line("  Var_Seq_Elts_Tail_Wasted = ", tail_wasted.count, tail_wasted.bytes);
    // Derived line: reallocation and tail waste added together, so it repeats elements already
    // shown in the two lines above.
    line("  Var_Seq_Elts_Wasted = ", realloc_wasted.count + tail_wasted.count,
         realloc_wasted.bytes + tail_wasted.bytes);
    line("  Seq_Elts_In_Use = ", seq_in_use.count, seq_in_use.bytes);
    line("  In_Use = ", in_use.count + seq_in_use.count, in_use.bytes + seq_in_use.bytes);
}

void empty_pool_after_abort() { gtemp_seq_pool().log_clean(); }

void check_leaks() {}

void initialize() {
    // The static's initializer runs once, which makes later calls do nothing and keeps a second
    // statistics object from being created.
    static const bool done = [] {
        temp_seq_pool();
        gtemp_seq_pool();
        static sequences_statistics& stats = *new sequences_statistics;
        (void)stats;
        return true;
    }();
    (void)done;
}

// Assigns in place, so references obtained earlier from the accessors stay valid and read 0
// afterwards.
void reset() { global_counters() = counters{}; }

}  // namespace utils::sequences_pools
