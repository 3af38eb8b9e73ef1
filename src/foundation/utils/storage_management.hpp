// Root of the pool class tree and the module-level items of storage
// management.
//
// Every allocation of the system goes through a pool: a
// std::pmr::memory_resource whose allocate/deallocate reach the pool's
// do_allocate/do_deallocate with size and alignment.  named_pool adds a name,
// a printable class tag and the hooks the region pools and the forwarding
// pools rely on.  Containers bind to a pool through std::pmr allocators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

#include "utils/exceptions.hpp"

namespace utils::storage_management {

// Statistics byte counts; they saturate at byte_count_last.
using byte_count = std::uint32_t;
inline constexpr byte_count byte_count_last = 0xFFFF'FFFFu;
using storage_count = std::size_t;

// Every pool hands out memory aligned to at least this, except the
// forwarding pools (varying_pool_internals): they align an object as it
// asks, and at least to a pointer.
inline constexpr std::size_t min_alignment = alignof(std::max_align_t);

// Memory ran out: the heap limit, the heap itself, or the reserved address
// space.
UTILS_DECLARE_EXCEPTION(memory_limit, exceptions::exception,
                        "UTILS.STORAGE_MANAGEMENT.MEMORY_LIMIT");

// When false, heap pools and regions keep memory instead of freeing it.
// Nothing changes it.
inline bool deallocation_enabled = true;
// Switch for overwriting freed memory; off, and trash_memory does nothing.
inline bool trashing_enabled = false;
inline void trash_memory(void* /*address*/, storage_count /*size*/) {}

// Upper-case hexadecimal image of an address.
std::string image(const void* address);

// Anything that can print its class tag in a pool line.  The tag is the
// class's full dotted upper-case name, e.g.
// "UTILS.STORAGE_MANAGEMENT.BASIC_POOLS.LEAKY_POOL".
class tagged {
public:
    virtual ~tagged() = default;
    virtual std::string_view external_tag() const = 0;
};

// Abstract root of every named pool of the system.
class named_pool : public std::pmr::memory_resource, public tagged {
public:
    named_pool() = default;
    named_pool(const named_pool&) = delete;
    named_pool& operator=(const named_pool&) = delete;

    // Bytes the pool can still provide; a figure for reports only.
    virtual storage_count storage_size() const = 0;

    virtual std::string pool_name_method() const = 0;
    // Writes the pool's part of a pool line (no line end); by default the name.
    virtual void dump_pool_method() const;
    // Only collectable pools can say no.
    virtual bool is_under_construction() const { return true; }
    // Called when a pool is destroyed with bytes still in use.
    virtual void note_leak() {}
    // Allocation that may reuse memory given back by reclaimable_deallocate
    // (regions keep free lists of equal-sized objects); by default plain.
    virtual void* reclaimable_allocate(storage_count size, std::size_t alignment) {
        return allocate(size, alignment);
    }
    virtual void reclaimable_deallocate(void* address, storage_count size, std::size_t alignment) {
        deallocate(address, size, alignment);
    }

protected:
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

using named_pool_ptr = named_pool*;

// The pool's name (dispatches pool_name_method).
std::string pool_name(const named_pool& pool);

// Writes one line describing a pool: its class image, " under-constr" for a
// named pool under construction, a blank and the pool's own text.
void dump_pool(const std::pmr::memory_resource& pool);
// The same for a pool pointer; a debugging entry point.
void dpool(const std::pmr::memory_resource* pool);

// Start-up of the pool families, in the order their reports appear.  The
// pools themselves are started by each package's own initialize, in the
// order of utils::startup::initialize_pools.  Idempotent.
void initialize();

}  // namespace utils::storage_management

namespace utils::tags {

// Printable class name for a dotted upper-case class name: the last part
// (the last two when it is "SEQUENCE_NODE") in mixed case.
std::string tag_image(std::string_view external_tag);
// Writes the full dotted class name on a line.
void dump_tag(std::string_view external_tag);

}  // namespace utils::tags
