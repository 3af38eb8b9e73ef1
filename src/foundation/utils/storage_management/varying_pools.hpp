// The current pool.
//
// Code does not name a pool at each allocation: it allocates through
// the_varying_pool (or a container's own reclaiming or stats-varying pool),
// which forwards to the pool made current by the innermost within_pool
// scope.  Until the first scope, that is "Initial_Pool" on the heap.
//
//     subpools::subpool lister("Lister_Pool");
//     varying_pools::within_pool in_lister(lister);
//     std::pmr::vector<int> v(&varying_pools::the_varying_pool());
//     v.push_back(1);   // lands in Lister_Pool
//
// A block is always released to the pool that handed it out, so a container
// may grow in one scope and shrink or die in another.
#pragma once

#include "utils/storage_management/varying_pool_internals.hpp"

namespace utils::storage_management::varying_pools {

// "Varying_Pools": allocates in the current pool.
varying_pool_internals::varying_pool& the_varying_pool();
// "Varying_Pools": the same through the current pool's reclaimable
// operations; sequence buffers are allocated and freed through it.
varying_pool_internals::reclaiming_pool& the_reclaiming_pool();

// Makes a pool current for the extent of a scope.  A null pool is refused
// with CONSTRAINT_ERROR.
class within_pool : public varying_pool_internals::within_pool {
public:
    explicit within_pool(named_pool& new_pool)
        : varying_pool_internals::within_pool(new_pool, the_varying_pool()) {}
    explicit within_pool(named_pool_ptr new_pool)
        : varying_pool_internals::within_pool(new_pool, the_varying_pool()) {}
};

namespace debug {
// The pool current now; containers ask it to learn where they insert.
named_pool_ptr get_current_pool();
}  // namespace debug

// Makes no pool current; allocating through the varying pool then fails
// with CONSTRAINT_ERROR.
void unset_pool();

// Start-up: "Initial_Pool", the varying pool and its reclaiming pool.
void initialize();
// For tests: "Initial_Pool" current again.
void reset();

}  // namespace utils::storage_management::varying_pools
