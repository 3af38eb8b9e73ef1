// Layout constants of the region pools.
#pragma once

#include <cstddef>

#include "utils/storage_management.hpp"
#include "utils/utils.hpp"

namespace utils::storage_management::config {

// Fixed blocks are carved from reserved address space, one page each.
inline constexpr std::size_t fixed_block_size = 4'096;
inline constexpr std::size_t address_size = sizeof(void*);
// A fixed block starts with its owner and the next block of the chain; the
// header is padded so the data area keeps min_alignment.
inline constexpr std::size_t fixed_block_header_size = round_up(2 * address_size, min_alignment);
inline constexpr std::size_t fixed_block_data_size = fixed_block_size - fixed_block_header_size;
// Larger objects get a variable block of their own.
inline constexpr std::size_t fixed_limit = 480;
inline constexpr bool protection_enabled = false;

}  // namespace utils::storage_management::config
