// Address space reserved at start-up and handed out, never given back, to
// the never-freed pools and the fixed blocks of regions.  It is committed
// 64 KiB at a time, so the reservation costs no memory until it is used.
#pragma once

#include <cstddef>
#include <cstdint>

namespace utils::storage_management::virtual_memory {

// The reservation made at start-up.  Sized for 64-bit data: twice the
// 1,258,291,200 bytes (1,200 MiB) a 32-bit address space allowed; reserving
// address space without access costs nothing.
inline constexpr std::size_t default_reservation_size = 2 * std::size_t{1'258'291'200};
inline constexpr int reservation_attempts = 40;
// Committed at a time for requests up to this size.
inline constexpr std::size_t commit_size = 65'536;
// The unit of max_reservation's probe.
inline constexpr std::size_t unit = 1'048'576;

// Start-up: the page size and the reservation of start_up_reservation_size()
// bytes (" ** Can't get virtual memory **" and PROGRAM_ERROR when it fails).
// Without an address-space limit a failed reservation is tried again, one
// second apart, up to reservation_attempts times; under a limit it fails at
// once, since the process's own limit does not change by waiting.
// Idempotent.
void initialize();

// The size of the start-up reservation: default_reservation_size, or under
// an address-space limit (RLIMIT_AS) half of the largest block that can
// still be reserved, in whole units, when that is smaller; the other half
// is left to the heap, the stacks and the libraries.  0 when not even one
// unit would be left.
std::size_t start_up_reservation_size();

// `size` bytes of committed read-write address space, or null when the
// reservation is used up (which leaves it unchanged).  A refused commit
// records status 115 and raises MEMORY_LIMIT.
void* alloc(std::size_t size);

// Gives the memory of whole pages handed out by alloc back to the system;
// they stay handed out and usable, and read as zeros when next touched.  A
// refusal leaves them as they were.
void release(void* address, std::size_t size);

std::size_t page_size_in_storage_elements();
std::uintptr_t first_reserved();
std::uintptr_t next();
std::uintptr_t first_uncommitted();
std::uintptr_t first_unreserved();
// Address space handed out so far.
std::size_t bytes_handed_out();

// The largest number of units that can be reserved now (each candidate is
// reserved and released again).
std::size_t max_reservation();

// For tests: a fresh reservation of `size` bytes (the old one is abandoned,
// not released, since blocks handed out from it may still be in use).
void reset(std::size_t size = default_reservation_size);
// For tests: the start-up reservation made again, as initialize() makes it;
// the old one is abandoned.
void reserve_at_start_up();

}  // namespace utils::storage_management::virtual_memory
