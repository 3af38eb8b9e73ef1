// Memory figures for debugging sessions.
#pragma once

#include <cstdint>

namespace utils::storage_management::statistics {

// The "Basic_Pools" family report and the region report, at verbosity 2.
void print_memory_statistics();
// Heap bytes in use over the heap pools plus the address space handed out.
std::uint64_t bytes_used();

}  // namespace utils::storage_management::statistics
