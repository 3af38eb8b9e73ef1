// Storage and bookkeeping shared by the container templates.
//
// Containers allocate in whatever pool is current when they grow, through a
// forwarding pool that records the owner of every block, and release through
// the same forwarding pool, so a release always goes back to the pool that
// owns the block whatever pool is current at that moment.  Storage of the
// heap pools (temporary sequence buffers) is released to those pools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string_view>

#include "utils/sequences_pools.hpp"
#include "utils/statistics.hpp"
#include "utils/storage_management.hpp"
#include "utils/storage_management/basic_pools.hpp"
#include "utils/storage_management/never_freed_pools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace utils::detail::container_storage {

using pool = std::pmr::memory_resource;
namespace sm = storage_management;

// The pool through which sequences allocate in the current pool.
inline pool* current_pool() { return &sm::varying_pools::the_reclaiming_pool(); }
inline pool& temp_seq_pool() { return sequences_pools::temp_seq_pool(); }
inline pool& gtemp_seq_pool() { return sequences_pools::gtemp_seq_pool(); }

inline void* allocate(pool* owner, std::size_t size, std::size_t alignment) {
    return owner->allocate(size, alignment);
}
inline void release(pool* owner, void* address, std::size_t size, std::size_t alignment) {
    owner->deallocate(address, size, alignment);
}

// The pool of a container instance, named "<Instance>-<Kind>_Pool": it
// allocates in the pool current at the time and releases to the owner;
// a reclaiming one goes through the pools' reclaimable operations.
inline pool& new_instance_pool(std::string_view name, bool reclaiming = true) {
    auto& v = sm::varying_pools::the_varying_pool();
    if (reclaiming) return *new sm::varying_pool_internals::reclaiming_pool(name, v);
    return *new sm::varying_pool_internals::stats_varying_pool(name, v);
}

// A never-freed pool named `name` (the storage of interned values).
inline pool& new_never_freed_pool(std::string_view name) {
    return *new sm::never_freed_pools::pool_type(name);
}

// A leaky heap pool named `name` (spelling mappings keep their elements and
// bucket arrays there for the whole run).
inline sm::named_pool& new_leaky_pool(std::string_view name) {
    return *new sm::basic_pools::leaky_pool(name);
}

// The global varying pool: allocates in the pool current at the time.
inline pool& varying_pool() { return sm::varying_pools::the_varying_pool(); }

// Makes a pool current for the guard's lifetime.
using within_pool = sm::varying_pools::within_pool;

// The pool current now, as recorded in a container's `my_pool`.
inline pool* current_pool_handle() { return sm::varying_pools::debug::get_current_pool(); }

using counter = sequences_pools::counter;

// The system-wide sequence counters.
inline counter& var_seq_elts_in_use() { return sequences_pools::var_seq_elts_in_use(); }
inline counter& var_seq_elts_allocated() { return sequences_pools::var_seq_elts_allocated(); }
inline counter& var_seq_elts_realloc_wasted() {
    return sequences_pools::var_seq_elts_realloc_wasted();
}
inline counter& var_seq_elts_tail_wasted() { return sequences_pools::var_seq_elts_tail_wasted(); }
inline counter& seq_elts_in_use() { return sequences_pools::seq_elts_in_use(); }

inline void print_sequence_stats(std::string_view title, const counter& in_use,
                                 const counter& allocated, const counter& realloc_wasted,
                                 const counter& tail_wasted, const counter& seq_elts) {
    sequences_pools::print_stats(title, in_use, allocated, realloc_wasted, tail_wasted, seq_elts);
}

// Statistics objects register with the system's registry.
using statistics_object = statistics::statistics_object;

}  // namespace utils::detail::container_storage
