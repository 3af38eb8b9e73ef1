// A pool that forwards everything to another pool chosen at run time.
#pragma once

#include <memory_resource>

#include "utils/storage_management.hpp"

namespace utils::storage_management::indirect_storage_pools {

class indirect_storage_pool : public std::pmr::memory_resource, public tagged {
public:
    // The null default only defers the choice: storage_size, do_allocate and do_deallocate use
    // pool without a test, so it must be set before them.
    explicit indirect_storage_pool(named_pool* target = nullptr) : pool(target) {}

    storage_count storage_size() const { return pool->storage_size(); }
    std::string_view external_tag() const override {
        return "UTILS.STORAGE_MANAGEMENT.INDIRECT_STORAGE_POOLS.INDIRECT_STORAGE_POOL";
    }

    // Memory must go back to the pool it came from, so change the target only when nothing taken
    // from the old one is outstanding.
    named_pool* pool;

protected:
    void* do_allocate(std::size_t size, std::size_t alignment) override {
        return pool->allocate(size, alignment);
    }
    void do_deallocate(void* address, std::size_t size, std::size_t alignment) override {
        pool->deallocate(address, size, alignment);
    }
    // Identity counts: two forwarders to one target compare unequal.
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

}  // namespace utils::storage_management::indirect_storage_pools
