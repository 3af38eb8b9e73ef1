// Heap pools and counters shared by every sequence instance.
#pragma once

#include <cstdint>
#include <string_view>

#include "utils/storage_management/basic_pools.hpp"

namespace utils::sequences_pools {

// Temporary buffers of temp_seq and gtemp_seq.
storage_management::basic_pools::basic_pool& temp_seq_pool();   // "Temp_Seq_Pool"
storage_management::basic_pools::basic_pool& gtemp_seq_pool();  // "GTemp_Seq_Pool"

// An element count and the bytes they take.
struct counter {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
};

// The global counters, updated by every sequence instance.
counter& var_seq_elts_in_use();
counter& var_seq_elts_allocated();
counter& var_seq_elts_realloc_wasted();
counter& var_seq_elts_tail_wasted();
counter& seq_elts_in_use();

// The statistics text of one sequence instance: nothing when all five
// counts are 0; otherwise the title and one line per non-zero count.
void print_stats(std::string_view title, const counter& in_use, const counter& allocated,
                 const counter& realloc_wasted, const counter& tail_wasted,
                 const counter& seq_elts_in_use);

// Counts a clean of "GTemp_Seq_Pool" in its family.
void empty_pool_after_abort();
void check_leaks();

// Start-up: the two pools and the statistics object ("Total statistics for
// all sequences", printed from verbosity 3).  Idempotent.
void initialize();
// For tests: all global counters back to 0.
void reset();

}  // namespace utils::sequences_pools
