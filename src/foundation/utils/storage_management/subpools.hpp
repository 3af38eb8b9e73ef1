// Regions ("subpools"): objects are carved from fixed blocks of reserved
// address space or get a heap block of their own, single objects are never
// given back, and the whole region is emptied at once by clean_pool_method
// or when the subpool is destroyed.  Emptied fixed blocks go to one free list
// shared by every subpool.
//
// Anything that lives in a region must be trivially destructible or own
// only region memory: a region is freed without running destructors.
//
// The free list keeps warm_free_blocks blocks with their memory; once more
// than release_batch_blocks further ones have been emptied, the memory of
// all the further ones goes back to the system at once, and the blocks are
// handed out again, after the kept ones, before any new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <new>
#include <type_traits>
#include <utility>

#include "utils/doubly_linked_lists.hpp"
#include "utils/spellings.hpp"
#include "utils/storage_management/config.hpp"
#include "utils/storage_management/statistics_pools_impl.hpp"
#include "utils/utils.hpp"

namespace utils::storage_management::subpools {

using subpool_statistics_pools = generic_statistics_pools<"Subpools", 1>;
using natural = std::int32_t;

enum class memory_protection : std::uint8_t { PROT_NONE = 0, PROT_READ = 1, PROT_READ_WRITE = 3 };
enum class clean_reason { GC_REASON, FINALIZE_REASON, OTHER_REASON };

class subpool;
struct all_pools_tag;

struct fixed_memory_block;
struct var_memory_block;
struct reclamation_info_record;

// Objects of at most this size are never kept for reuse (the freed object
// itself holds the size and the link).
inline constexpr std::size_t min_reclaimable_block_size = 2 * sizeof(void*);
// Emptied fixed blocks kept with their memory on the free list (4 MiB).
inline constexpr std::size_t warm_free_blocks = 1'024;
// The emptied blocks beyond the warm ones that may wait before their memory
// goes back (1 MiB): a region emptied a few blocks at a time then gives back
// its memory in a few large calls, not one small call per emptying, each of
// which costs as much as a large one.
inline constexpr std::size_t release_batch_blocks = 256;
// How many of a region's newest variable blocks a release looks through
// for the object's own block; an older one stays until the region is
// emptied, so a release never costs more than this.
inline constexpr int var_blocks_looked_at = 64;
// Heads of the reuse lists of a region.
inline constexpr std::size_t reclamation_modulus = 101;

// A variable block starts with its size, alignment, owner and link; the
// object follows at data_offset (further for a larger alignment).
inline constexpr std::size_t var_block_data_offset = round_up(4 * sizeof(void*), min_alignment);

class subpool : public subpool_statistics_pools::statistics_pool,
                public doubly_linked_lists::linkable<subpool, all_pools_tag> {
public:
    explicit subpool(std::string_view name);
    ~subpool() override;

    storage_count storage_size() const override { return 100'000'000; }
    std::string pool_name_method() const override;
    void dump_pool_method() const override;
    std::string_view external_tag() const override {
        return "UTILS.STORAGE_MANAGEMENT.SUBPOOLS.SUBPOOL";
    }

    // Hands out an object freed by reclaimable_deallocate when one of
    // exactly this size and a compatible alignment is kept; else allocates.
    void* reclaimable_allocate(storage_count size, std::size_t alignment) override;
    // Keeps the object for reuse by an allocation of the same size (objects
    // of at most min_reclaimable_block_size are dropped).
    void reclaimable_deallocate(void* address, storage_count size, std::size_t alignment) override;

    // Empties the region; the pool stays usable.
    virtual void clean_pool_method(clean_reason reason);
    virtual void allocate_hook() {}
    virtual void deallocate_hook() {}

    // Bytes held in blocks: fixed blocks plus variable blocks with headers.
    std::size_t bytes_held() const;

    spellings::spelling name;
    bool finalized = false;
    std::uint32_t serial_number = 0;
    memory_protection protection = memory_protection::PROT_READ_WRITE;
    var_memory_block* var_blocks = nullptr;
    fixed_memory_block* fixed_blocks = nullptr;
    fixed_memory_block* last_fixed_block = nullptr;
    natural num_fixed_blocks = 0;
    // Offset in the current block's data area of the lowest byte handed
    // out; objects are carved downward from the end.
    storage_count last_alloc = 0;
    reclamation_info_record* reclamation = nullptr;
    natural num_var_blocks = 0;
    storage_count total_var_block_size = 0;
    storage_count internal_fragmentation = 0;
    spellings::spelling debug_info;

protected:
    void* do_allocate(std::size_t size, std::size_t alignment) override;
    // A single object is only counted; its memory stays until the region is
    // emptied.  But an object that had a variable block of its own gives the
    // block back when the block is among the var_blocks_looked_at newest
    // ones: a table that grows in a region would otherwise keep every bucket
    // array it outgrew (the array it moved to is the newest block then).
    void do_deallocate(void* address, std::size_t size, std::size_t alignment) override;

    // Destruction: the most derived class calls this first, so its own
    // clean_pool_method runs.  Idempotent.
    void finalize_subpool();

private:
    void take_fixed_block();
    void* take_var_block(std::size_t size, std::size_t alignment);
    bool give_back_var_block(void* address, std::size_t alignment);
};

struct fixed_memory_block {
    subpool* containing_pool;
    fixed_memory_block* next_fixed_block;
    unsigned char* data() {
        return reinterpret_cast<unsigned char*>(this) + config::fixed_block_header_size;
    }
};

struct var_memory_block {
    std::size_t size_in_bytes;  // the object's size
    std::size_t block_alignment;
    subpool* containing_pool;
    var_memory_block* next_var_block;
};

// Makes a T in a region.  The region is freed without running destructors,
// so only trivially destructible types may be made this way; a type that
// owns memory elsewhere would leak it.
template <class T, class... Args>
T* make_in_region(subpool& pool, Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>,
                  "a region is freed without running destructors");
    void* place = pool.allocate(sizeof(T), alignof(T));
    // An aggregate is made from its members' values with braces, which
    // every C++20 compiler accepts (parentheses need newer ones).
    if constexpr (std::is_constructible_v<T, Args...>) {
        return new (place) T(std::forward<Args>(args)...);
    } else {
        return new (place) T{std::forward<Args>(args)...};
    }
}

// Empties a region (dispatches clean_pool_method).
void clean_subpool(subpool& pool, clean_reason reason);
// Does nothing: memory protection is switched off.
void set_protection(subpool& pool, memory_protection protection);
std::string_view protection_image(memory_protection protection);

// The collection hook: given a reason, empties one collectable region and
// says whether it did.
using collect_hook = bool (*)(std::string_view reason);
bool no_collection(std::string_view reason);
void set_collect_one(collect_hook hook);

// Module state shared by every subpool.
std::uint64_t block_bytes_in_use();
std::uint64_t fixed_block_bytes_in_use();
std::uint64_t var_block_bytes_in_use();
std::uint64_t gc_allocation_limit();
void set_gc_allocation_limit(std::uint64_t limit);
// Above this no fixed block is given any more.
std::uint64_t allocation_limit();
void put_limits();
// Emptied blocks waiting for reuse, those whose memory went back to the
// system included.
std::size_t free_list_length();
// Of them, the blocks whose memory went back to the system.
std::size_t released_blocks();
// The first block of the shared free list (of the blocks that kept their
// memory), or null.
const fixed_memory_block* free_list_head();

inline constexpr std::uint64_t default_gc_allocation_limit = 100'000'000;
inline constexpr std::uint64_t default_allocation_limit = 2'147'483'647;
inline constexpr std::uint64_t allocation_hard_limit = 800'000'000;

// Switches of the collection hook.
extern bool collection_enabled;
extern bool always_collect;

// Every live subpool, in order of construction.
doubly_linked_lists::list<subpool, all_pools_tag>& all_pools();

// The subpool holding an address, or null.
subpool* pool_of_addr(const void* address);
bool is_empty(const subpool& pool);
void set_debug_info(subpool& pool, std::string_view info);

// The subpool report, as the statistics registry prints it.
void print_subpools_statistics(int verbosity);

// Start-up: the subpool report's statistics object.  Idempotent.
void initialize();
// For tests: the limits and switches of a fresh start (live pools, the free
// list and the collection hook stay).
void reset_limits(std::uint64_t allocation_limit = default_allocation_limit,
                  std::uint64_t gc_allocation_limit = default_gc_allocation_limit);

}  // namespace utils::storage_management::subpools

namespace utils::storage_management::default_subpools {
// "the default subpool".
subpools::subpool& default_pool();
}  // namespace utils::storage_management::default_subpools
