// The running count of memory taken from the heap and the reserved address
// space, with an optional budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utils::storage_management::memory_limits {

// No budget.  The figures are 64-bit: heap and address space together
// pass 4 GiB in 64-bit use, which a 32-bit "no limit" would refuse.
inline constexpr std::uint64_t no_limit = UINT64_MAX;
// The largest single request noted.
inline constexpr std::size_t max_request = 1'073'741'822;

// Notes `size` bytes taken; over the budget raises MEMORY_LIMIT (with a
// "Hit memory limit: " line at statistics verbosity above 1).
void note_alloc(std::size_t size);
void note_dealloc(std::size_t size);

std::uint64_t current_alloc();
std::uint64_t high_water();
std::uint64_t max_alloc();
std::uint64_t allocation_limit();

// A budget scope: allocations inside may raise the figure by at most
// `bytes`; on exit it reports the change and lifts the budget.
class limit_memory_use {
public:
    limit_memory_use(std::string_view message, std::uint64_t bytes);
    ~limit_memory_use();
    limit_memory_use(const limit_memory_use&) = delete;
    limit_memory_use& operator=(const limit_memory_use&) = delete;

    // The budget's report, written on exit.
    void report() const;

private:
    std::string message_;
    std::uint64_t bytes_;
    std::uint64_t old_bytes_in_use_;
};

// For tests: no budget, high water at the running figure (which stays).
void reset();

}  // namespace utils::storage_management::memory_limits
