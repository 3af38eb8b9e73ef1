/*
 * Combines figures kept by other modules, namely the heap pools' family totals and the subpool and
 * address-space counts, either as a printed report or as one number.
 */
#include "utils/storage_management/statistics.hpp"

#include "utils/storage_management/basic_pools.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/virtual_memory.hpp"

namespace utils::storage_management::statistics {

void print_memory_statistics() {
    statistics_pools_impl::print_family(basic_pools::basic_stats::the_statistics_pools_statistics(),
                                        2);
    subpools::print_subpools_statistics(2);
}

// The heap part saturates at byte_count_last; beyond that the sum no longer follows the heap.
std::uint64_t bytes_used() {
    return statistics_pools_impl::get_totals(
               basic_pools::basic_stats::the_statistics_pools_statistics())
               .bytes_in_use +
           virtual_memory::bytes_handed_out();
}

}  // namespace utils::storage_management::statistics
