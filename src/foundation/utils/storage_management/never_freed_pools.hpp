// Pools for data that lives until the end of the run, carved by pointer bump
// from chunks of reserved address space.  All never-freed pools share one
// current chunk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utils/storage_management/statistics_pools_impl.hpp"

namespace utils::program_exit {
struct status_id;
}

namespace utils::storage_management::never_freed_pools {

using never_freed_stats = generic_statistics_pools<"Never_Freed_Pools", 1>;

inline constexpr std::size_t chunk_size = 262'144;
// Larger requests get a block of their own.
inline constexpr std::size_t large_request = 4'096;

class pool_type : public never_freed_stats::statistics_pool {
public:
    explicit pool_type(std::string_view name) : name_(name) {}

    storage_count storage_size() const override { return 0; }
    std::string pool_name_method() const override { return name_; }
    std::string_view external_tag() const override {
        return "UTILS.STORAGE_MANAGEMENT.NEVER_FREED_POOLS.POOL_TYPE";
    }

protected:
    void* do_allocate(std::size_t size, std::size_t alignment) override;
    // Raises PROGRAM_ERROR: nothing is ever freed here.
    void do_deallocate(void* address, std::size_t size, std::size_t alignment) override;

private:
    std::string name_;
};

// Status 124 ("out of memory for never-freed pools").
program_exit::status_id never_freed_out_of_memory();

// Start-up: status 124.  Idempotent.
void initialize();
// For tests: no current chunk.
void reset();
// The shared chunk: next free address and its end.
const void* chunk_next();
const void* chunk_after();

}  // namespace utils::storage_management::never_freed_pools
