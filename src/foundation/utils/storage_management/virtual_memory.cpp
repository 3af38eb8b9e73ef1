/*
 * Hands out address space from one large reservation by moving a pointer upward, and commits it in
 * steps as the pointer advances. alloc first makes sure the start-up reservation exists, then
 * refuses the request or commits what is lacking and moves the pointer. One shared state record
 * holds the bounds, and each successful reservation sets them all afresh. Under an address-space
 * limit the size to reserve is found by probing what the system still grants.
 */
#include "utils/storage_management/virtual_memory.hpp"

#include <chrono>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>

#include "std_output/impure.hpp"
#include "utils/os_dep.hpp"
#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"
#include "utils/storage_management.hpp"
#include "utils/storage_management/memory_limits.hpp"
#include "utils/utils.hpp"

namespace utils::storage_management::virtual_memory {

namespace {

// The addresses rise in this order: up to next is handed out, from there to first_uncommitted is
// committed but free, and from there to first_unreserved is only reserved. All are 0 until the
// first reservation.
struct module_state {
    std::size_t page_size = 0;
    std::uintptr_t first_reserved = 0;
    std::uintptr_t next = 0;
    std::uintptr_t first_uncommitted = 0;
    std::uintptr_t first_unreserved = 0;
};

// Never destroyed, so it can still be used while static objects are torn down at exit.
module_state& state() {
    static module_state& s = *new module_state;
    return s;
}

void check_invariants() {
    const module_state& s = state();
    assert_that(s.first_reserved <= s.next && s.next <= s.first_uncommitted &&
                s.first_uncommitted <= s.first_unreserved && s.first_reserved % s.page_size == 0);
}

bool address_space_is_limited() {
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

void reserve(std::size_t size, int attempts) {
    module_state& s = state();
    s.page_size = os_dep::page_size_in_storage_elements();
    void* block = nullptr;
    for (int attempt = 1; size > 0 && attempt <= attempts; ++attempt) {
        block = os_dep::reserve_virtual_memory(size);
        if (block != nullptr) break;
        if (attempt < attempts) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (block == nullptr) {
        std_output::impure::put_line(" ** Can't get virtual memory **");
        exceptions::raise_exception<program_error>("utils.storage_management.virtual_memory");
    }
    s.first_reserved = reinterpret_cast<std::uintptr_t>(block);
    s.next = s.first_reserved;
    s.first_uncommitted = s.first_reserved;
    s.first_unreserved = s.first_reserved + size;
    check_invariants();
}

}  // namespace

void initialize() {
    static const bool done = [] {
        reserve_at_start_up();
        return true;
    }();
    (void)done;
}

std::size_t start_up_reservation_size() {
    if (!address_space_is_limited()) return default_reservation_size;
    // Halving comes before scaling, so the result is a whole number of units: a probe of 5 gives 2
    // units or 2,097,152 bytes, and a probe of 1 gives 0.
    const std::size_t half = max_reservation() / 2 * unit;
    return half < default_reservation_size ? half : default_reservation_size;
}

void reserve_at_start_up() {
    reserve(start_up_reservation_size(), address_space_is_limited() ? 1 : reservation_attempts);
}

void* alloc(std::size_t size) {
    initialize();
    module_state& s = state();
    const std::uintptr_t result = s.next;
    // Used up: the request is refused and nothing moves, so a later smaller
    // request can still be served.
    if (size > s.first_unreserved - s.next) return nullptr;
    const std::uintptr_t new_next = s.next + size;
    if (new_next > s.first_uncommitted) {
        // The amount is at least the request, so it suffices even when no committed space was
        // left. With pages of 4,096 bytes, a request for 100 asks for 65,536 and one for 100,000
        // asks for 102,400, before the cap below.
        std::size_t amount = size <= commit_size ? commit_size : round_up(size, s.page_size);
        // Never commit past the end of the reservation: what lies beyond is
        // not ours.
        if (amount > s.first_unreserved - s.first_uncommitted)
            amount = s.first_unreserved - s.first_uncommitted;
        if (os_dep::commit_virtual_memory(reinterpret_cast<void*>(s.first_uncommitted), amount) ==
            nullptr) {
            program_exit::update_error_status(program_exit::errors::fatal_virtual_memory_error);
            exceptions::raise_exception<memory_limit>("utils.storage_management.virtual_memory:41");
        }
        s.first_uncommitted += amount;
    }
    memory_limits::note_alloc(size);
    // Moved only after any commit has succeeded, so a refused commit hands out nothing.
    s.next = new_next;
    return reinterpret_cast<void*>(result);
}

void release(void* address, std::size_t size) {
    if (address == nullptr || size == 0) return;
    (void)::madvise(address, size, MADV_DONTNEED);
}

std::size_t page_size_in_storage_elements() {
    initialize();
    return state().page_size;
}
std::uintptr_t first_reserved() { return state().first_reserved; }
std::uintptr_t next() { return state().next; }
std::uintptr_t first_uncommitted() { return state().first_uncommitted; }
std::uintptr_t first_unreserved() { return state().first_unreserved; }
std::size_t bytes_handed_out() { return state().next - state().first_reserved; }

// Doubles the candidate until one fails, then bisects. If 100 units are the most that fit, 64
// succeeds and 128 fails; then 96 succeeds, 112 and 104 fail, 100 succeeds, 102 and 101 fail, and
// the result is 100. If even one unit fails, the gap is already 1 and the result is 0.
std::size_t max_reservation() {
    std::size_t low = 0;   // known to succeed
    std::size_t high = 1;  // first candidate
    // Grow until a reservation fails (bounded by the 64-bit address space).
    while (high < (std::size_t{1} << 27)) {
        void* p = os_dep::reserve_virtual_memory(high * unit);
        if (p == nullptr) break;
        os_dep::free_virtual_memory(p, high * unit);
        low = high;
        high *= 2;
    }
    // Halve the gap between what succeeded and what failed.
    while (high - low > 1) {
        const std::size_t mid = low + (high - low) / 2;
        void* p = os_dep::reserve_virtual_memory(mid * unit);
        if (p != nullptr) {
            os_dep::free_virtual_memory(p, mid * unit);
            low = mid;
        } else {
            high = mid;
        }
    }
    return low;
}

// initialize comes first so that the one-time start-up reservation is already done; otherwise the
// next alloc would make it and replace this one.
void reset(std::size_t size) {
    initialize();
    reserve(size, 1);
}

}  // namespace utils::storage_management::virtual_memory
