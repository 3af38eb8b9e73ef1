// A pool that places an object at an address given beforehand.
#pragma once

#include <memory_resource>

#include "utils/storage_management.hpp"

namespace utils::storage_management::known_address_pools {

class known_address_pool : public std::pmr::memory_resource, public tagged {
public:
    void set_known_address(void* address) { address_ = address; }
    // Raises PROGRAM_ERROR.
    storage_count storage_size() const {
        exceptions::raise_exception<program_error>("known_address_pool: storage_size");
    }
    std::string_view external_tag() const override {
        return "UTILS.STORAGE_MANAGEMENT.KNOWN_ADDRESS_POOLS.KNOWN_ADDRESS_POOL";
    }

protected:
    // The known address, whatever the size.
    void* do_allocate(std::size_t /*size*/, std::size_t /*alignment*/) override {
        if (address_ == nullptr)
            exceptions::raise_exception<constraint_error>("known_address_pool: no address");
        return address_;
    }
    void do_deallocate(void* /*address*/, std::size_t /*size*/,
                       std::size_t /*alignment*/) override {
        exceptions::raise_exception<program_error>("known_address_pool: deallocate");
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

private:
    void* address_ = nullptr;
};

}  // namespace utils::storage_management::known_address_pools
