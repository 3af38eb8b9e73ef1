// Heap pools: pools on the process heap that share one allocation limit and
// the out-of-memory procedure with its reserve block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/storage_management/statistics_pools_impl.hpp"

namespace utils::program_exit {
struct status_id;
}

namespace utils::storage_management::basic_pools {

using basic_stats = generic_statistics_pools<"Basic_Pools", 1>;

// The heap limit a run starts with.  Sized for 64-bit data: twice the
// 1,350,000,000 bytes a 32-bit address space allowed, since nodes and
// pointers are about twice as large; it still fits a byte count.
inline constexpr byte_count default_initial_hard_allocation_limit = 2'700'000'000u;
// What the first out-of-memory event lends on top of the limit.
inline constexpr byte_count out_of_memory_limit_raise = 30'000'000;
// What increase_memory_limit adds.
inline constexpr byte_count increase_limit_step = 300'000'000;
// Below the limit by this much counts as almost out of memory.
inline constexpr byte_count almost_out_of_memory_margin = 40'000'000;
// The block set aside at start-up and given back at the first event.
inline constexpr std::size_t reserve_memory_size = 1'000'000;
// The allowance for the heap's own overhead counted with each block.
inline constexpr std::size_t heap_overhead_allowance = 8;

// A pool on the process heap; destroyed with bytes in use it says nothing.
class leaky_pool : public basic_stats::statistics_pool {
public:
    explicit leaky_pool(std::string_view name) : name_(name) {}

    storage_count storage_size() const override { return 0; }
    std::string pool_name_method() const override { return name_; }
    std::string_view external_tag() const override {
        return "UTILS.STORAGE_MANAGEMENT.BASIC_POOLS.LEAKY_POOL";
    }

protected:
    void* do_allocate(std::size_t size, std::size_t alignment) override;
    void do_deallocate(void* address, std::size_t size, std::size_t alignment) override;

private:
    std::string name_;
};

// A heap pool that reports "Storage leak: " and its pool line when it is
// destroyed with bytes in use (unless the run is fault tolerant).
class basic_pool : public leaky_pool {
public:
    using leaky_pool::leaky_pool;
    ~basic_pool() override;
    void note_leak() override;
    std::string_view external_tag() const override {
        return "UTILS.STORAGE_MANAGEMENT.BASIC_POOLS.BASIC_POOL";
    }
};

// Module state shared by every heap pool.
byte_count initial_hard_allocation_limit();
byte_count hard_allocation_limit();
byte_count allocation_limit();
// Bytes requested from the heap and not yet freed, over all heap pools.
std::uint64_t bytes_in_use();
bool already_out_of_memory();
bool holds_reserve_memory();

// Statuses 121 ("out of memory -- malloc failed") and 122 ("out of memory --
// limit reached"), registered at start-up.
program_exit::status_id malloc_failed();
program_exit::status_id limit_reached();

// The out-of-memory procedure: frees the reserve and lends
// out_of_memory_limit_raise more bytes the first time, reports the status's
// meaning, raises the statistics verbosity to 4 and raises memory_limit.
[[noreturn]] void out_of_memory(program_exit::status_id status);

void reset_already_out_of_memory();
bool almost_out_of_memory();
void increase_memory_limit();

// Start-up: the reserve block and statuses 121 and 122.  Idempotent.
void initialize();

// For tests: the state of a fresh start with the given starting limit (the
// reserve block is taken again), and a stand-in for the process heap's
// malloc (null restores it).
void reset(byte_count initial_limit = default_initial_hard_allocation_limit);
using heap_function = void* (*)(std::size_t);
void set_heap_for_test(heap_function heap);

}  // namespace utils::storage_management::basic_pools
