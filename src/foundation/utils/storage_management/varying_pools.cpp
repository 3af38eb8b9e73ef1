/*
 * Allocation here goes to whichever pool is current, and each block carries a pointer to its real
 * owner so that release can find it again. A request passes through allocate_with_owner, which
 * asks the current pool for a larger block, writes the owner at its start and returns the address
 * behind the header; release_to_owner undoes this with the same arithmetic. The current pool is
 * one pointer inside a varying_pool, shared by the stats pools built on it and switched by
 * within_pool. Size and alignment at release must match those at allocation, since the header's
 * place is computed from them.
 */
#include "utils/storage_management/varying_pools.hpp"

#include <algorithm>

namespace utils::storage_management::varying_pool_internals {

namespace {

// The current pool is null after unset_pool, so allocation and storage_size raise here; release
// doesn't come this way and still works.
named_pool& checked(named_pool_ptr pool) {
    if (pool == nullptr) exceptions::raise_exception<constraint_error>("no current pool");
    return *pool;
}

std::size_t block_alignment(std::size_t alignment) { return std::max(alignment, min_alignment); }

// The owner is one pointer.  An object that needs no more than a pointer's
// alignment follows it directly, 8 bytes into a block aligned for anything;
// a more demanding object starts a whole alignment into its block.  Small
// nodes (most of what containers allocate) so pay 8 bytes for their owner,
// not 16.
constexpr std::size_t owner_size = sizeof(named_pool*);
// Keeps both the owner pointer and an object placed right behind it aligned to a pointer.
static_assert(min_alignment % owner_size == 0);

// Allocates size plus the owner header in `owner` and records the owner.
void* allocate_with_owner(named_pool& owner, std::size_t size, std::size_t alignment,
                          bool reclaim) {
    const std::size_t header = owner_header_size(alignment);
    // With 8-byte pointers, a 24-byte object aligned to 8 is requested as 32 bytes.
    void* raw = reclaim ? owner.reclaimable_allocate(size + header, block_alignment(alignment))
                        : owner.allocate(size + header, block_alignment(alignment));
    *static_cast<named_pool**>(raw) = &owner;
    return static_cast<unsigned char*>(raw) + header;
}

// Releases a block to the pool that handed it out.
void release_to_owner(void* address, std::size_t size, std::size_t alignment, bool reclaim) {
    const std::size_t header = owner_header_size(alignment);
    void* raw = static_cast<unsigned char*>(address) - header;
    // The owner is read before the release because it lies inside the memory being given back.
    named_pool& owner = **static_cast<named_pool**>(raw);
    if (reclaim) {
        owner.reclaimable_deallocate(raw, size + header, block_alignment(alignment));
    } else {
        owner.deallocate(raw, size + header, block_alignment(alignment));
    }
}

}  // namespace

basic_pools::leaky_pool& initial_pool() {
    // Never deleted, so blocks released during static destruction still find their owner.
    static basic_pools::leaky_pool& pool = *new basic_pools::leaky_pool("Initial_Pool");
    return pool;
}

std::size_t owner_header_size(std::size_t alignment) {
    return alignment <= owner_size ? owner_size : block_alignment(alignment);
}

named_pool& owner_of(void* address, std::size_t alignment) {
    void* raw = static_cast<unsigned char*>(address) - owner_header_size(alignment);
    return **static_cast<named_pool**>(raw);
}

// ---------------------------------------------------------------- varying

varying_pool::varying_pool(std::string_view pool_name, named_pool_ptr current)
    : name(spellings::intern(pool_name)), private_current(current) {}

storage_count varying_pool::storage_size() const { return checked(private_current).storage_size(); }
std::string varying_pool::pool_name_method() const { return spellings::to_string(name); }

void* varying_pool::do_allocate(std::size_t size, std::size_t alignment) {
    // A missing current pool raises before anything is logged, so the statistics stay unchanged.
    void* result = allocate_with_owner(checked(private_current), size, alignment, false);
    log_allocation(result, size, alignment);
    return result;
}

void varying_pool::do_deallocate(void* address, std::size_t size, std::size_t alignment) {
    // Logs the object's own address and size, without the header, matching what do_allocate
    // logged.
    log_deallocation(address, size, alignment);
    release_to_owner(address, size, alignment, false);
}

// ---------------------------------------------------------------- stats-varying

stats_varying_pool::stats_varying_pool(std::string_view pool_name, varying_pool& pool)
    : name(spellings::intern(pool_name)), v_pool(&pool) {}

storage_count stats_varying_pool::storage_size() const {
    return checked(v_pool->private_current).storage_size();
}
std::string stats_varying_pool::pool_name_method() const { return spellings::to_string(name); }

void* stats_varying_pool::do_allocate(std::size_t size, std::size_t alignment) {
    // Goes straight to the current pool instead of through v_pool's allocate, so the block gets
    // one header; v_pool's statistics must therefore be updated by hand below.
    void* result =
        allocate_with_owner(checked(v_pool->private_current), size, alignment, reclaims());
    v_pool->log_allocation(result, size, alignment);
    log_allocation(result, size, alignment);
    return result;
}

void stats_varying_pool::do_deallocate(void* address, std::size_t size, std::size_t alignment) {
    log_deallocation(address, size, alignment);
    v_pool->log_deallocation(address, size, alignment);
    release_to_owner(address, size, alignment, reclaims());
}

// ---------------------------------------------------------------- scope

within_pool::within_pool(named_pool& new_pool, varying_pool& the_varying_pool)
    : new_pool_(&new_pool),
      the_varying_pool_(the_varying_pool),
      old_(the_varying_pool.private_current) {
    // old_ has already saved the previous pool, which may be null. Nested guards must end in
    // reverse order, or an older pool is restored too early.
    the_varying_pool_.private_current = new_pool_;
}

// A null pool raises before the switch, leaving the current pool as it was.
within_pool::within_pool(named_pool_ptr new_pool, varying_pool& the_varying_pool)
    : within_pool(checked(new_pool), the_varying_pool) {}

within_pool::~within_pool() { the_varying_pool_.private_current = old_; }

}  // namespace utils::storage_management::varying_pool_internals

namespace utils::storage_management::varying_pools {

varying_pool_internals::varying_pool& the_varying_pool() {
    static varying_pool_internals::varying_pool& pool = *new varying_pool_internals::varying_pool(
        "Varying_Pools", &varying_pool_internals::initial_pool());
    return pool;
}

// Built on the_varying_pool, so a within_pool on that pool redirects this one too.
varying_pool_internals::reclaiming_pool& the_reclaiming_pool() {
    static varying_pool_internals::reclaiming_pool& pool =
        *new varying_pool_internals::reclaiming_pool("Varying_Pools", the_varying_pool());
    return pool;
}

namespace debug {
named_pool_ptr get_current_pool() { return the_varying_pool().private_current; }
}  // namespace debug

void unset_pool() { the_varying_pool().private_current = nullptr; }

void initialize() {
    varying_pool_internals::initial_pool();
    the_varying_pool();
    the_reclaiming_pool();
}

// A within_pool still alive at this point will overwrite this with its saved pool when it ends.
void reset() { the_varying_pool().private_current = &varying_pool_internals::initial_pool(); }

}  // namespace utils::storage_management::varying_pools
