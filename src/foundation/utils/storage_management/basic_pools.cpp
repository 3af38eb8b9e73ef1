/*
 * Serves pool memory from the process heap under one limit shared by the heap pools, and handles
 * running out. do_allocate charges the shared total first, then calls the heap, then tells
 * memory_limits, and undoes the earlier steps when a later one fails. Failures go to
 * out_of_memory, which lends extra room once and raises memory_limit. The three limits are equal
 * until that loan, and reset_already_out_of_memory makes them equal again.
 */
#include "utils/storage_management/basic_pools.hpp"

#include <cstdlib>

#include "std_output/impure.hpp"
#include "utils/debugging.hpp"
#include "utils/program_exit.hpp"
#include "utils/statistics.hpp"
#include "utils/storage_management/memory_limits.hpp"
#include "utils/utils.hpp"

namespace utils::storage_management::basic_pools {

namespace impure = std_output::impure;

namespace {

struct module_state {
    // The limit that reset_already_out_of_memory returns to; out_of_memory never changes it.
    byte_count initial_hard_allocation_limit = default_initial_hard_allocation_limit;
    byte_count hard_allocation_limit = default_initial_hard_allocation_limit;
    // The limit do_allocate tests.
    byte_count allocation_limit = default_initial_hard_allocation_limit;
    // Wider than the limits, so adding a request to the total does not wrap before the comparison.
    std::uint64_t bytes_in_use = 0;
    bool already_out_of_memory = false;
    void* reserve_memory = nullptr;
    heap_function heap = nullptr;
};

module_state& state() {
    static module_state& s = *new module_state;
    return s;
}

struct statuses {
    program_exit::status_id malloc_failed;
    program_exit::status_id limit_reached;
};

// initialize() calls this at start-up, so the statuses are registered before an out-of-memory
// event needs them.
statuses& registered_statuses() {
    static statuses& s = *new statuses{
        program_exit::register_error_status(121, program_exit::badness_enum::FATAL_INTERNAL_ERROR,
                                            "out of memory -- malloc failed"),
        program_exit::register_error_status(122,
                                            program_exit::badness_enum::RECOVERABLE_INTERNAL_ERROR,
                                            "out of memory -- limit reached"),
    };
    return s;
}

// std::aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes at alignment
// 64 become 128. Blocks from either call can be given to std::free.
void* heap_allocate(std::size_t size, std::size_t alignment) {
    module_state& s = state();
    if (s.heap != nullptr) return s.heap(size);
    if (alignment <= min_alignment) return std::malloc(size);
    return std::aligned_alloc(alignment, round_up(size, alignment));
}

// Limits are summed in 64 bits and capped here, as a 32-bit sum could wrap to a tiny limit.
byte_count saturating(std::uint64_t x) {
    return x > byte_count_last ? byte_count_last : static_cast<byte_count>(x);
}

// Does nothing while a block is held, so repeated calls do not leak. The block counts neither in
// bytes_in_use nor against the limit, and if malloc fails the pointer stays null and a later call
// tries again.
void take_reserve() {
    module_state& s = state();
    if (s.reserve_memory == nullptr) s.reserve_memory = std::malloc(reserve_memory_size);
}

void free_reserve() {
    module_state& s = state();
    std::free(s.reserve_memory);
    // Nulling the pointer prevents a second free and lets take_reserve work again.
    s.reserve_memory = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- pools

void* leaky_pool::do_allocate(std::size_t size, std::size_t alignment) {
    module_state& s = state();
    s.bytes_in_use += size;
    if (s.bytes_in_use > s.allocation_limit) {
        // A request that fails leaves nothing behind in the total.
        s.bytes_in_use -= size;
        // Does not return, so the heap is not called for a refused request.
        out_of_memory(limit_reached());
    }
    void* result = heap_allocate(size, alignment);
    if (result == nullptr) {
        s.bytes_in_use -= size;
        out_of_memory(malloc_failed());
    }
    try {
        // May raise. The block is not logged yet, so freeing it and lowering the total undoes
        // everything done here.
        memory_limits::note_alloc(size);
    } catch (...) {
        std::free(result);
        s.bytes_in_use -= size;
        throw;
    }
    // The pool's statistics include the allowance, the shared total does not: a 100-byte request
    // is logged as 108 but adds 100 to bytes_in_use.
    log_allocation(result, size + heap_overhead_allowance, alignment);
    return result;
}

void leaky_pool::do_deallocate(void* address, std::size_t size, std::size_t alignment) {
    // Uses the same allowance as do_allocate, so the two log entries cancel out.
    log_deallocation(address, size + heap_overhead_allowance, alignment);
    if (deallocation_enabled) {
        std::free(address);
        module_state& s = state();
        // Stops at 0, because an unsigned subtraction below it would wrap to a huge total and make
        // every later request fail.
        s.bytes_in_use = size >= s.bytes_in_use ? 0 : s.bytes_in_use - size;
    }
    memory_limits::note_dealloc(size);
}

// Called from this destructor because virtual calls made here still reach basic_pool's note_leak
// and external_tag; in a base destructor they would reach the base versions.
basic_pool::~basic_pool() { leave_family(); }

void basic_pool::note_leak() {
    if (debugging::fault_tolerant) return;
    impure::put_string("Storage leak: ");
    dump_pool(*this);
}

// ---------------------------------------------------------------- state

byte_count initial_hard_allocation_limit() { return state().initial_hard_allocation_limit; }
byte_count hard_allocation_limit() { return state().hard_allocation_limit; }
byte_count allocation_limit() { return state().allocation_limit; }
std::uint64_t bytes_in_use() { return state().bytes_in_use; }
bool already_out_of_memory() { return state().already_out_of_memory; }
bool holds_reserve_memory() { return state().reserve_memory != nullptr; }

program_exit::status_id malloc_failed() { return registered_statuses().malloc_failed; }
program_exit::status_id limit_reached() { return registered_statuses().limit_reached; }

void out_of_memory(program_exit::status_id status) {
    module_state& s = state();
    if (!s.already_out_of_memory) {
        s.already_out_of_memory = true;
        // Freed before the messages are written and the exception is raised, since both may need
        // heap memory.
        free_reserve();
        // From the default 2,700,000,000 the first event goes to 2,730,000,000. Later events lend
        // nothing until reset_already_out_of_memory is called. The failed request is not retried.
        s.hard_allocation_limit =
            saturating(std::uint64_t{s.hard_allocation_limit} + out_of_memory_limit_raise);
        s.allocation_limit = s.hard_allocation_limit;
        impure::new_line();
        impure::put_line(program_exit::meaning(status));
    } else {
        impure::put_line("Out of memory again!");
        impure::put_line(program_exit::meaning(status));
    }
    // The exit report reads this verbosity, so a run that ends without normal_end shows its
    // statistics in full.
    if (!debugging::fault_tolerant) ::utils::statistics::set_statistics_verbosity(4);
    exceptions::raise_exception<memory_limit>("utils.storage_management.basic_pools:200");
}

void reset_already_out_of_memory() {
    module_state& s = state();
    s.already_out_of_memory = false;
    take_reserve();
    s.hard_allocation_limit = s.initial_hard_allocation_limit;
    s.allocation_limit = s.initial_hard_allocation_limit;
}

bool almost_out_of_memory() {
    module_state& s = state();
    // Holds only while no loan is outstanding, so after an out-of-memory event
    // reset_already_out_of_memory must come first.
    assert_that(s.initial_hard_allocation_limit == s.hard_allocation_limit &&
                s.hard_allocation_limit == s.allocation_limit);
    // With the default limit this turns true above 2,660,000,000 bytes in use.
    return s.bytes_in_use + almost_out_of_memory_margin > s.initial_hard_allocation_limit;
}

void increase_memory_limit() {
    module_state& s = state();
    assert_that(s.initial_hard_allocation_limit == s.hard_allocation_limit &&
                s.hard_allocation_limit == s.allocation_limit);
    free_reserve();
    // Raises the starting limit itself, so the increase outlasts reset_already_out_of_memory. From
    // the default, five calls reach 4,200,000,000 and the sixth stops at byte_count_last.
    s.initial_hard_allocation_limit =
        saturating(std::uint64_t{s.initial_hard_allocation_limit} + increase_limit_step);
    s.hard_allocation_limit = s.initial_hard_allocation_limit;
    s.allocation_limit = s.initial_hard_allocation_limit;
}

void initialize() {
    static const bool done = [] {
        basic_stats::the_statistics_pools_statistics();
        take_reserve();
        registered_statuses();
        return true;
    }();
    (void)done;
}

void reset(byte_count initial_limit) {
    initialize();
    module_state& s = state();
    s.initial_hard_allocation_limit = initial_limit;
    s.hard_allocation_limit = initial_limit;
    s.allocation_limit = initial_limit;
    s.already_out_of_memory = false;
    s.heap = nullptr;
    take_reserve();
}

// The function gets no alignment, and its blocks end in std::free, so it must return memory from
// malloc or null to simulate failure.
void set_heap_for_test(heap_function heap) { state().heap = heap; }

}  // namespace utils::storage_management::basic_pools
