/*
 * Hands out memory by moving a pointer through a chunk of reserved address space, and refuses to
 * take any back. do_allocate tries the chunk that the pools share, then either opens a new chunk
 * or fetches a separate block, and logs the result for the statistics. When address space runs
 * out, the exit status is set before memory_limit is raised.
 */
#include "utils/storage_management/never_freed_pools.hpp"

#include <algorithm>
#include <cstdint>

#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"
#include "utils/storage_management/virtual_memory.hpp"
#include "utils/utils.hpp"

namespace utils::storage_management::never_freed_pools {

namespace {

struct chunk {
    std::uintptr_t next = 0;
    std::uintptr_t after = 0;
};

chunk& current_chunk() {
    static chunk& c = *new chunk;
    return c;
}

[[noreturn]] void out_of_reserved_memory(const char* where) {
    program_exit::update_error_status(program_exit::errors::fatal_memory_error);
    exceptions::raise_exception<memory_limit>(where);
}

}  // namespace

program_exit::status_id never_freed_out_of_memory() {
    static const program_exit::status_id id =
        program_exit::register_error_status(124, program_exit::badness_enum::FATAL_INTERNAL_ERROR,
                                            "out of memory for never-freed pools");
    return id;
}

void* pool_type::do_allocate(std::size_t size, std::size_t alignment) {
    const std::uintptr_t align = std::max(alignment, min_alignment);
    // Zero bytes count as one, so each request gets an address of its own; with align 64, a size
    // of 100 becomes 128.
    const std::uintptr_t rounded = round_up(std::max<std::size_t>(size, 1), align);
    chunk& c = current_chunk();
    void* result = nullptr;
    const std::uintptr_t start = round_up(c.next, align);
    // A next of 0 means no chunk yet. Testing start <= after first keeps the unsigned subtraction
    // from wrapping when alignment moves start past the end.
    if (c.next != 0 && start <= c.after && rounded <= c.after - start) {
        result = reinterpret_cast<void*>(start);
        c.next = start + rounded;
    } else if (rounded <= large_request) {
        void* block = virtual_memory::alloc(chunk_size);
        if (block == nullptr)
            out_of_reserved_memory("utils.storage_management.never_freed_pools:72");
        // The rest of the old chunk is abandoned.
        c.next = reinterpret_cast<std::uintptr_t>(block) + rounded;
        c.after = reinterpret_cast<std::uintptr_t>(block) + chunk_size;
        result = block;
    } else {
        // Reached when more than 4,096 bytes do not fit the current chunk, which stays in use:
        // 10,000 bytes at alignment 16 take a block of 12,288.
        result = virtual_memory::alloc(round_up(rounded, large_request));
        if (result == nullptr)
            out_of_reserved_memory("utils.storage_management.never_freed_pools:90");
    }
    // Logs the requested size, so padding does not show in the statistics.
    log_allocation(result, size, alignment);
    return result;
}

void pool_type::do_deallocate(void* /*address*/, std::size_t /*size*/, std::size_t /*alignment*/) {
    exceptions::raise_exception<program_error>("never-freed pool: " + name_ + ": deallocate");
}

void initialize() {
    never_freed_stats::the_statistics_pools_statistics();
    never_freed_out_of_memory();
}

void reset() { current_chunk() = chunk{}; }
const void* chunk_next() { return reinterpret_cast<const void*>(current_chunk().next); }
const void* chunk_after() { return reinterpret_cast<const void*>(current_chunk().after); }

}  // namespace utils::storage_management::never_freed_pools
