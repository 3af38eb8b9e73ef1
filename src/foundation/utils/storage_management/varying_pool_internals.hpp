// Forwarding pools that allocate in whatever pool is current, and the scope
// guard that switches the current pool.
//
// Allocation goes to the pool current at the moment of allocation; release
// always goes back to the pool that handed the block out, whatever pool is
// current then.  To know that pool, each block handed out by a forwarding
// pool carries the owning pool in a small header just before it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utils/spellings.hpp"
#include "utils/storage_management/basic_pools.hpp"
#include "utils/storage_management/statistics_pools_impl.hpp"

namespace utils::storage_management::varying_pool_internals {

using varying_pool_stats = generic_statistics_pools<"Varying_Pool_Internals", 3>;
using stats_varying_pool_stats = generic_statistics_pools<"Stats_Varying_Pool_Internals", 3>;

// "Initial_Pool": current until the first within_pool.
basic_pools::leaky_pool& initial_pool();

// Header in front of every block a forwarding pool hands out: the pool that
// owns the block.  Its size is one pointer for an object aligned to at most
// a pointer (which then lies 8 bytes into a block aligned to min_alignment),
// else the object's alignment, at least min_alignment.
std::size_t owner_header_size(std::size_t alignment);
// The pool that owns a block handed out by a forwarding pool.
named_pool& owner_of(void* address, std::size_t alignment);

// Forwards allocation to its current pool.
class varying_pool : public varying_pool_stats::statistics_pool {
public:
    varying_pool(std::string_view name, named_pool_ptr current);

    storage_count storage_size() const override;
    std::string pool_name_method() const override;
    std::string_view external_tag() const override {
        return "UTILS.STORAGE_MANAGEMENT.VARYING_POOL_INTERNALS.VARYING_POOL";
    }

    named_pool_ptr current() const { return private_current; }

    spellings::spelling name;
    named_pool_ptr private_current;

protected:
    void* do_allocate(std::size_t size, std::size_t alignment) override;
    void do_deallocate(void* address, std::size_t size, std::size_t alignment) override;
};

// Allocates in its varying pool's current pool and keeps its own line in the
// pool report.
class stats_varying_pool : public stats_varying_pool_stats::statistics_pool {
public:
    stats_varying_pool(std::string_view name, varying_pool& v_pool);

    storage_count storage_size() const override;
    std::string pool_name_method() const override;
    std::string_view external_tag() const override {
        return "UTILS.STORAGE_MANAGEMENT.VARYING_POOL_INTERNALS.STATS_VARYING_POOL";
    }

    spellings::spelling name;
    varying_pool* v_pool;

protected:
    void* do_allocate(std::size_t size, std::size_t alignment) override;
    void do_deallocate(void* address, std::size_t size, std::size_t alignment) override;
    // Whether to go through the pools' reclaimable operations.
    virtual bool reclaims() const { return false; }
};

// A stats-varying pool that reuses freed nodes: it allocates and releases
// through the reclaimable operations (in a region, freed nodes of equal size
// are handed out again).
class reclaiming_pool : public stats_varying_pool {
public:
    using stats_varying_pool::stats_varying_pool;
    std::string_view external_tag() const override {
        return "UTILS.STORAGE_MANAGEMENT.VARYING_POOL_INTERNALS.RECLAIMING_POOL";
    }

protected:
    bool reclaims() const override { return true; }
};

// Makes `new_pool` current in `the_varying_pool` for the guard's lifetime and
// restores the previous pool when it ends, also while an exception passes.
class within_pool {
public:
    within_pool(named_pool& new_pool, varying_pool& the_varying_pool);
    within_pool(named_pool_ptr new_pool, varying_pool& the_varying_pool);
    ~within_pool();
    within_pool(const within_pool&) = delete;
    within_pool& operator=(const within_pool&) = delete;

private:
    named_pool* new_pool_;
    varying_pool& the_varying_pool_;
    named_pool_ptr old_;
};

}  // namespace utils::storage_management::varying_pool_internals
