// Storage and bookkeeping shared by the container templates.
//
// Containers allocate in whatever pool is current when they grow, and every
// block remembers the pool it was allocated through, so a release always
// goes back to its owner whatever pool is current at that moment.
//
// LOCAL STAND-IN: until the bodies of the current-pool machinery, the
// sequence pools and the statistics registry are available, the pools here
// are the heap and statistics are kept but not registered.  Only this file
// changes when they arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string_view>

#include "utils/sequences_pools.hpp"
#include "utils/statistics.hpp"

namespace utils::detail::container_storage {

using pool = std::pmr::memory_resource;

// The pool through which sequences allocate in the current pool.
inline pool* current_pool() { return std::pmr::new_delete_resource(); }
inline pool& temp_seq_pool() { return *std::pmr::new_delete_resource(); }
inline pool& gtemp_seq_pool() { return *std::pmr::new_delete_resource(); }

inline void* allocate(pool* owner, std::size_t size, std::size_t alignment) {
    return owner->allocate(size, alignment);
}
inline void release(pool* owner, void* address, std::size_t size, std::size_t alignment) {
    owner->deallocate(address, size, alignment);
}

// The pool of a container instance, named "<Instance>-<Kind>_Pool": it
// allocates in the pool current at the time and releases to the owner;
// a reclaiming one goes through the pools' reclaimable operations.
inline pool& new_instance_pool(std::string_view /*name*/, bool /*reclaiming*/ = true) {
    return *std::pmr::new_delete_resource();
}
// A never-freed pool named `name` (the storage of interned values).
inline pool& new_never_freed_pool(std::string_view /*name*/) { return *std::pmr::new_delete_resource(); }

// A leaky heap pool named `name` (spelling mappings keep their elements and
// bucket arrays there for the whole run).
inline pool& new_leaky_pool(std::string_view /*name*/) { return *std::pmr::new_delete_resource(); }

// The global varying pool: allocates in the pool current at the time.
inline pool& varying_pool() { return *std::pmr::new_delete_resource(); }

// Makes a pool current for the guard's lifetime.
class within_pool {
public:
    explicit within_pool(pool& /*p*/) {}
    within_pool(const within_pool&) = delete;
    within_pool& operator=(const within_pool&) = delete;
};

// The pool current now, as recorded in a container's `my_pool`.
inline pool* current_pool_handle() { return nullptr; }

using counter = sequences_pools::counter;

// The system-wide sequence counters.
struct global_counters {
    counter var_seq_elts_in_use;
    counter var_seq_elts_allocated;
    counter var_seq_elts_realloc_wasted;
    counter var_seq_elts_tail_wasted;
    counter seq_elts_in_use;
};
inline global_counters& all_sequences() {
    static global_counters& c = *new global_counters();
    return c;
}
inline counter& var_seq_elts_in_use() { return all_sequences().var_seq_elts_in_use; }
inline counter& var_seq_elts_allocated() { return all_sequences().var_seq_elts_allocated; }
inline counter& var_seq_elts_realloc_wasted() { return all_sequences().var_seq_elts_realloc_wasted; }
inline counter& var_seq_elts_tail_wasted() { return all_sequences().var_seq_elts_tail_wasted; }
inline counter& seq_elts_in_use() { return all_sequences().seq_elts_in_use; }

inline void print_sequence_stats(std::string_view, const counter&, const counter&, const counter&,
                                 const counter&, const counter&) {}

// Statistics objects register with the system's registry.
using statistics_object = statistics::statistics_object;

}  // namespace utils::detail::container_storage
