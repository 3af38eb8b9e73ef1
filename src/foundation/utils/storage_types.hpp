// The null address.
#pragma once

namespace utils::storage_types {

inline constexpr void* null_addr = nullptr;

}  // namespace utils::storage_types
