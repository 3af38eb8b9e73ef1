/*
 * Keeps one running count of bytes taken, with its peak, its largest single request and an
 * optional ceiling. note_alloc checks a request against the ceiling and then counts it, and
 * note_dealloc takes bytes off again. A limit_memory_use object sets the ceiling relative to the
 * count at its construction; its destructor reports the change and lifts it. They share the single
 * record behind state(), so one such scope can be open at a time.
 */
#include "utils/storage_management/memory_limits.hpp"

#include "std_output/impure.hpp"
#include "utils/statistics.hpp"
#include "utils/storage_management.hpp"
#include "utils/utils.hpp"

namespace utils::storage_management::memory_limits {

namespace impure = std_output::impure;

namespace {

struct module_state {
    std::uint64_t the_current_alloc = 0;
    std::uint64_t high_water = 0;
    std::uint64_t max_alloc = 0;
    std::uint64_t allocation_limit = no_limit;
    bool in_limit_memory_use_region = false;
    const limit_memory_use* cur_limit_memory_use = nullptr;
};

// Allocated once and not deleted, so the figures stay usable in static destructors that run at
// exit.
module_state& state() {
    static module_state& s = *new module_state;
    return s;
}

std::string img(std::uint64_t n) { return utils::image(static_cast<unsigned long long>(n), ','); }

}  // namespace

void note_alloc(std::size_t size) {
    module_state& s = state();
    assert_that(size <= max_request && s.the_current_alloc + size >= s.the_current_alloc);
    // A request that lands exactly on the limit passes: with limit 1,000 and 900 in use, 100 gives
    // 900 < 900, false, while 101 gives 899 < 900 and raises. If size exceeds the limit the
    // subtraction wraps, which the second test catches. The counters change after this, so a
    // refused request leaves them as they were.
    if (s.allocation_limit - size < s.the_current_alloc || size > s.allocation_limit) {
        if (::utils::statistics::statistics_verbosity() > 1) {
            impure::put_line("Hit memory limit: " + img(s.the_current_alloc) + " + " + img(size) +
                             " > " + img(s.allocation_limit));
            if (s.cur_limit_memory_use != nullptr) s.cur_limit_memory_use->report();
        }
        exceptions::raise_exception<memory_limit>("utils.storage_management.memory_limits:77");
    }
    s.the_current_alloc += size;
    if (s.the_current_alloc > s.high_water) s.high_water = s.the_current_alloc;
    if (size > s.max_alloc) s.max_alloc = size;
}

void note_dealloc(std::size_t size) {
    module_state& s = state();
    assert_that(size <= s.the_current_alloc);
    s.the_current_alloc -= size;
}

std::uint64_t current_alloc() { return state().the_current_alloc; }
std::uint64_t high_water() { return state().high_water; }
std::uint64_t max_alloc() { return state().max_alloc; }
std::uint64_t allocation_limit() { return state().allocation_limit; }

limit_memory_use::limit_memory_use(std::string_view message, std::uint64_t bytes)
    : message_(message), bytes_(bytes) {
    module_state& s = state();
    assert_that(!s.in_limit_memory_use_region && s.allocation_limit == no_limit);
    s.in_limit_memory_use_region = true;
    s.cur_limit_memory_use = this;
    // If the sum would not fit in 64 bits, the limit stays at no_limit.
    if (bytes <= no_limit - s.the_current_alloc) s.allocation_limit = s.the_current_alloc + bytes;
    old_bytes_in_use_ = s.the_current_alloc;
}

limit_memory_use::~limit_memory_use() {
    module_state& s = state();
    // Must come before the resets, since it reads high_water and max_alloc.
    report();
    s.allocation_limit = no_limit;
    s.high_water = 0;
    s.max_alloc = 0;
    s.in_limit_memory_use_region = false;
    s.cur_limit_memory_use = nullptr;
}

void limit_memory_use::report() const {
    const module_state& s = state();
    const int verbosity = ::utils::statistics::statistics_verbosity();
    if (s.the_current_alloc < old_bytes_in_use_) {
        if (verbosity >= 2) {
            impure::put_line(img(old_bytes_in_use_ - s.the_current_alloc) +
                             ": net bytes FREED for " + message_);
        }
    } else {
        const std::uint64_t rise = s.the_current_alloc - old_bytes_in_use_;
        if (verbosity >= 4 || (verbosity >= 2 && rise >= 100'000)) {
            impure::put_line(img(rise) + ": net bytes allocated for " + message_);
            impure::put_line(img(s.max_alloc) + " max.");
            // high_water may lie below the starting figure, as the destructor sets it to 0 and it
            // stays there until the next note_alloc or reset; the test then prints 0 instead of a
            // wrapped difference.
            impure::put_line(
                img(s.high_water > old_bytes_in_use_ ? s.high_water - old_bytes_in_use_ : 0) +
                " high water.");
        }
    }
}

void reset() {
    // The running figure stays: pools still hold what it counts.
    module_state& s = state();
    s.high_water = s.the_current_alloc;
    s.max_alloc = 0;
    s.allocation_limit = no_limit;
    s.in_limit_memory_use_region = false;
    s.cur_limit_memory_use = nullptr;
}

}  // namespace utils::storage_management::memory_limits
