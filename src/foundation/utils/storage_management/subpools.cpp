/*
 * Gives each subpool memory from fixed-size blocks, filled from the top down, and from separate
 * heap blocks for objects too large for them. Cleaning a subpool empties it in one step; its fixed
 * blocks then pass to a shared free list, whose surplus is returned to the system and remembered
 * in released. The record behind state() holds these lists, the byte counts and the limits, and
 * the byte counts raised in the take_ methods are lowered in give_back_var_block or
 * clean_pool_method. Collection runs through a hook, called before new blocks are taken.
 */
#include "utils/storage_management/subpools.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "std_output/impure.hpp"
#include "utils/statistics.hpp"
#include "utils/storage_management/basic_pools.hpp"
#include "utils/storage_management/memory_limits.hpp"
#include "utils/storage_management/virtual_memory.hpp"
#include "utils/tasks.hpp"
#include "utils/utils.hpp"

namespace utils::storage_management::subpools {

namespace impure = std_output::impure;

// When false, collect returns at once, whatever the limit.
bool collection_enabled = true;
// Makes collect call the hook even below the GC limit; it has no effect while collection_enabled
// is false.
bool always_collect = false;

// A freed object kept for reuse; its own first bytes hold the record.
struct reclaimable_block {
    // The full size is needed, since one table slot holds sizes that differ by multiples of
    // reclamation_modulus.
    std::size_t size_in_storage_elements;
    reclaimable_block* next_block;
};

// Lives inside the subpool it serves, allocated by the first reclaimable_deallocate that needs it,
// so it goes away with the blocks when the subpool is cleaned.
struct reclamation_info_record {
    std::size_t modulus_minus_one;
    reclaimable_block* reclamation_table[reclamation_modulus];
};

namespace {

struct module_state {
    // Sum of the two counts below; a block taken or returned changes this and one of them
    // together.
    std::uint64_t block_bytes_in_use = 0;
    std::uint64_t fixed_block_bytes_in_use = 0;
    std::uint64_t var_block_bytes_in_use = 0;
    std::uint64_t gc_allocation_limit = default_gc_allocation_limit;
    std::uint64_t allocation_limit = default_allocation_limit;
    collect_hook collect_one = no_collection;
    // Linked through next_fixed_block; free_list_last is null exactly when the list is empty.
    fixed_memory_block* free_list = nullptr;
    fixed_memory_block* free_list_last = nullptr;
    std::size_t free_list_count = 0;
    // Emptied blocks whose memory went back to the system: their own bytes
    // read as zeros, so they are listed here rather than linked.
    std::vector<fixed_memory_block*> released;
    std::uint32_t last_serial_number = 0;
    doubly_linked_lists::list<subpool, all_pools_tag> all_pools;
};

module_state& state() {
    static module_state& s = *new module_state;
    return s;
}

basic_pools::basic_pool& var_memory_block_pool() {
    static basic_pools::basic_pool& pool = *new basic_pools::basic_pool("Var_Memory_Block_Pool");
    return pool;
}

spellings::spelling empty_spelling() {
    static const spellings::spelling s = spellings::intern("");
    return s;
}

class subpools_statistics : public ::utils::statistics::statistics_object {
public:
    subpools_statistics() : ::utils::statistics::statistics_object(3) {}
    void print_stats_method(int verbosity) override { print_subpools_statistics(verbosity); }
};

std::string img(std::uint64_t n) { return utils::image(static_cast<unsigned long long>(n), ','); }

// Whether an object of this size and alignment may have been given a
// variable block (a smaller one always lies in a fixed block; a larger one
// is carved from the current fixed block when it fits there).
bool may_have_var_block(std::size_t size, std::size_t alignment) {
    return size > config::fixed_limit || std::max(alignment, min_alignment) > config::fixed_limit;
}

// Where a variable block's object starts for an alignment.
std::size_t var_data_offset(std::size_t alignment) {
    // A multiple of the alignment, so a block that starts aligned puts its object on an aligned
    // address too.
    return round_up(var_block_data_offset, alignment);
}

// Once the free list holds more than release_batch_blocks blocks beyond
// warm_free_blocks, gives the memory of all of those back to the system,
// taking them from its head (the blocks emptied last).  They are released
// in address order, so that the pages of adjacent blocks go in one call.
void release_surplus_free_blocks() {
    module_state& s = state();
    if (s.free_list_count <= warm_free_blocks + release_batch_blocks) return;
    const std::size_t first = s.released.size();
    while (s.free_list_count > warm_free_blocks && s.free_list != nullptr) {
        fixed_memory_block* block = s.free_list;
        // Read before the release below, after which the block's bytes, link included, read as
        // zeros.
        s.free_list = block->next_fixed_block;
        if (s.free_list == nullptr) s.free_list_last = nullptr;
        --s.free_list_count;
        s.released.push_back(block);
    }
    const auto surplus = s.released.begin() + static_cast<std::ptrdiff_t>(first);
    std::sort(surplus, s.released.end(), std::less<>());
    std::uintptr_t run_low = 0;
    std::size_t run_size = 0;
    for (auto it = surplus; it != s.released.end(); ++it) {
        const auto at = reinterpret_cast<std::uintptr_t>(*it);
        // Adjacent blocks join one run: with block size B, blocks at A, A+B and A+3B give one
        // release of 2B at A and one of B at A+3B. The first pass has no open run, so its call
        // carries size 0, and the call after the loop closes the last run.
        if (run_size != 0 && at == run_low + run_size) {
            run_size += config::fixed_block_size;
        } else {
            virtual_memory::release(reinterpret_cast<void*>(run_low), run_size);
            run_low = at;
            run_size = config::fixed_block_size;
        }
    }
    virtual_memory::release(reinterpret_cast<void*>(run_low), run_size);
}

void collect(const char* reason) {
    module_state& s = state();
    if (!collection_enabled) return;
    // Repeats until use is within the limit or the hook returns false. With always_collect set,
    // only a false ends the loop, so a hook must give one eventually.
    while (s.block_bytes_in_use > s.gc_allocation_limit || always_collect) {
        if (!s.collect_one(reason)) break;
    }
}

}  // namespace

// ---------------------------------------------------------------- subpool

subpool::subpool(std::string_view pool_name)
    : name(spellings::intern(pool_name)), debug_info(empty_spelling()) {
    module_state& s = state();
    serial_number = ++s.last_serial_number;
    protection = memory_protection::PROT_READ_WRITE;
    s.all_pools.append(*this);
}

subpool::~subpool() { finalize_subpool(); }

void subpool::finalize_subpool() {
    // The destructor calls this too, so after an explicit call the second one must do nothing.
    if (finalized) return;
    tasks::assert_abort_deferred();
    // Cleaning comes first, while the pool is still in its family, so that log_clean can settle
    // the family's totals. Unless the count has saturated, leave_family then finds no bytes in use
    // and notes no leak.
    clean_pool_method(clean_reason::FINALIZE_REASON);
    module_state& s = state();
    if (s.all_pools.is_on_list(*this)) s.all_pools.remove(*this);
    finalized = true;
    leave_family();
}

std::string subpool::pool_name_method() const { return spellings::to_string(name); }

std::size_t subpool::bytes_held() const {
    return config::fixed_block_size * static_cast<std::size_t>(num_fixed_blocks) +
           total_var_block_size;
}

void* subpool::do_allocate(std::size_t size, std::size_t alignment) {
    const std::size_t align = std::max(alignment, min_alignment);
    void* result = nullptr;
    // last_alloc is the offset of the lowest object, and so the number of bytes still free beneath
    // it. With 96 free and data aligned to 16, 20 bytes at alignment 16 go to 76 rounded down to
    // 64, and last_alloc becomes 64. Rounding down may fall below data, hence the second test.
    if (fixed_blocks != nullptr && size <= last_alloc) {
        const auto data = reinterpret_cast<std::uintptr_t>(fixed_blocks->data());
        const std::uintptr_t at = (data + last_alloc - size) & ~(std::uintptr_t{align} - 1);
        if (at >= data) {
            result = reinterpret_cast<void*>(at);
            last_alloc = at - data;
        }
    }
    if (result == nullptr) {
        if (size > config::fixed_limit || align > config::fixed_limit) {
            // The current fixed block is untouched here, so later small objects go on filling it.
            result = take_var_block(size, align);
        } else {
            // What is left of the old block is given up, since objects go only into the newest
            // one.
            internal_fragmentation += last_alloc;
            take_fixed_block();
            const auto data = reinterpret_cast<std::uintptr_t>(fixed_blocks->data());
            // The result is not tested against data, so the config sizes must leave room for
            // fixed_limit bytes even after rounding down to an alignment of fixed_limit.
            const std::uintptr_t at =
                (data + config::fixed_block_data_size - size) & ~(std::uintptr_t{align} - 1);
            result = reinterpret_cast<void*>(at);
            last_alloc = at - data;
        }
    }
    // do_deallocate logs the same rounded size, so the two balance.
    log_allocation(result, round_up(size, min_alignment), alignment);
    return result;
}

void subpool::do_deallocate(void* address, std::size_t size, std::size_t alignment) {
    log_deallocation(address, round_up(size, min_alignment), alignment);
    // Only a separate block can be handed back. An object in a fixed block, or one whose block
    // lies too deep in the list, keeps its space until the pool is cleaned, so a false result is
    // no error.
    if (may_have_var_block(size, alignment))
        (void)give_back_var_block(address, std::max(alignment, min_alignment));
}

void subpool::take_fixed_block() {
    module_state& s = state();
    // Compares the use before this block is added, so a use exactly at the limit still gets one
    // more block.
    if (s.block_bytes_in_use > s.allocation_limit) {
        impure::put_line("Exceeded Allocation_Limit in Subpools.");
        exceptions::raise_exception<memory_limit>("utils.storage_management.subpools:364");
    }
    // Must precede the choice below: a collection may clean subpools and so put blocks on the free
    // list.
    collect("fixed blocks");
    tasks::assert_abort_deferred();
    fixed_memory_block* block;
    if (s.free_list != nullptr) {
        // Counts the block again, as clean_pool_method took it off with note_dealloc. This may
        // raise, so it comes before the list is changed.
        memory_limits::note_alloc(config::fixed_block_size);
        block = s.free_list;
        s.free_list = block->next_fixed_block;
        if (s.free_list == nullptr) s.free_list_last = nullptr;
        --s.free_list_count;
    } else if (!s.released.empty()) {
        memory_limits::note_alloc(config::fixed_block_size);
        block = s.released.back();
        s.released.pop_back();
    } else {
        void* memory = virtual_memory::alloc(config::fixed_block_size);
        if (memory == nullptr)
            exceptions::raise_exception<memory_limit>("utils.storage_management.subpools:330");
        block = static_cast<fixed_memory_block*>(memory);
    }
    s.block_bytes_in_use += config::fixed_block_size;
    s.fixed_block_bytes_in_use += config::fixed_block_size;
    ++num_fixed_blocks;
    block->containing_pool = this;
    // Goes in front, so the first block taken stays last; clean_pool_method splices the whole
    // chain through last_fixed_block without walking it.
    block->next_fixed_block = fixed_blocks;
    fixed_blocks = block;
    if (last_fixed_block == nullptr) last_fixed_block = block;
}

void* subpool::take_var_block(std::size_t size, std::size_t alignment) {
    module_state& s = state();
    collect("out of var blocks");
    tasks::assert_abort_deferred();
    const std::size_t offset = var_data_offset(alignment);
    // The counts use size + offset and the heap call the rounded sum; both release paths must
    // rebuild this same figure. If the offset were 64 and min_alignment 16, a size of 1,001 would
    // count 1,065 bytes and take 1,072.
    const std::size_t heap_size = round_up(size + offset, min_alignment);
    void* memory = var_memory_block_pool().allocate(heap_size, alignment);
    auto* block = static_cast<var_memory_block*>(memory);
    block->size_in_bytes = size;
    block->block_alignment = alignment;
    block->containing_pool = this;
    block->next_var_block = var_blocks;
    var_blocks = block;
    s.block_bytes_in_use += size + offset;
    s.var_block_bytes_in_use += size + offset;
    total_var_block_size += size + offset;
    ++num_var_blocks;
    return static_cast<unsigned char*>(memory) + offset;
}

// Searches from the newest block and gives up after var_blocks_looked_at entries, which bounds the
// cost of a free. The alignment must be the one used on allocation, raised to min_alignment,
// because it fixes the offset from block to object.
bool subpool::give_back_var_block(void* address, std::size_t alignment) {
    const std::size_t offset = var_data_offset(alignment);
    var_memory_block** link = &var_blocks;
    for (int looked_at = 0; *link != nullptr && looked_at < var_blocks_looked_at; ++looked_at) {
        var_memory_block* block = *link;
        if (reinterpret_cast<unsigned char*>(block) + offset == address &&
            block->block_alignment == alignment) {
            *link = block->next_var_block;
            module_state& s = state();
            const std::size_t held = block->size_in_bytes + offset;
            s.block_bytes_in_use -= held;
            s.var_block_bytes_in_use -= held;
            total_var_block_size -= held;
            --num_var_blocks;
            var_memory_block_pool().deallocate(block, round_up(held, min_alignment), alignment);
            return true;
        }
        link = &block->next_var_block;
    }
    return false;
}

// Takes the first freed object of exactly this size that happens to meet the alignment, and
// otherwise falls back to allocate.
void* subpool::reclaimable_allocate(storage_count size, std::size_t alignment) {
    if (reclamation != nullptr && size > min_reclaimable_block_size) {
        reclaimable_block** link = &reclamation->reclamation_table[size % reclamation_modulus];
        for (reclaimable_block* b = *link; b != nullptr; link = &b->next_block, b = b->next_block) {
            if (b->size_in_storage_elements == size &&
                reinterpret_cast<std::uintptr_t>(b) % alignment == 0) {
                *link = b->next_block;
                b->next_block = nullptr;
                // No logging here: reclaimable_deallocate did not log this object as freed, so the
                // statistics still count it as in use.
                return b;
            }
        }
    }
    return allocate(size, alignment);
}

// Tries three ways in turn: give a separate block back to the heap, write off an object too small
// for reuse, or chain it in the table. The first two log a deallocation, the third does not.
void subpool::reclaimable_deallocate(void* address, storage_count size, std::size_t alignment) {
    if (may_have_var_block(size, alignment) &&
        give_back_var_block(address, std::max(alignment, min_alignment))) {
        log_deallocation(address, round_up(size, min_alignment), alignment);
        return;
    }
    if (size <= min_reclaimable_block_size) {
        log_deallocation(address, round_up(size, min_alignment), alignment);
        return;
    }
    if (reclamation == nullptr) {
        void* memory = allocate(sizeof(reclamation_info_record), alignof(reclamation_info_record));
        reclamation = static_cast<reclamation_info_record*>(memory);
        reclamation->modulus_minus_one = reclamation_modulus - 1;
        for (auto& head : reclamation->reclamation_table) head = nullptr;
    }
    auto* block = static_cast<reclaimable_block*>(address);
    reclaimable_block*& head = reclamation->reclamation_table[size % reclamation_modulus];
    block->size_in_storage_elements = size;
    block->next_block = head;
    head = block;
}

// Leaves the subpool empty but usable; its name, serial number and family membership stay.
void subpool::clean_pool_method(clean_reason /*reason*/) {
    module_state& s = state();
    tasks::assert_abort_deferred();
    set_protection(*this, memory_protection::PROT_READ_WRITE);
    reclamation = nullptr;  // it lived in the blocks
    const std::uint64_t fixed_bytes =
        config::fixed_block_size * static_cast<std::uint64_t>(num_fixed_blocks);
    if (deallocation_enabled && fixed_blocks != nullptr) {
        // Puts the whole chain in front of the free list: the pool's last block points at the old
        // head. The tail changes only if the list was empty.
        last_fixed_block->next_fixed_block = s.free_list;
        if (s.free_list == nullptr) s.free_list_last = last_fixed_block;
        s.free_list = fixed_blocks;
        s.free_list_count += static_cast<std::size_t>(num_fixed_blocks);
    }
    s.block_bytes_in_use -= fixed_bytes;
    s.fixed_block_bytes_in_use -= fixed_bytes;
    if (fixed_bytes != 0) memory_limits::note_dealloc(fixed_bytes);
    // From here fixed_blocks may point to memory on the free list or already released, and must
    // not be followed before it is cleared below.
    release_surplus_free_blocks();
    log_clean();
    for (var_memory_block* b = var_blocks; b != nullptr;) {
        var_memory_block* next = b->next_var_block;
        const std::size_t offset = var_data_offset(b->block_alignment);
        const std::size_t held = b->size_in_bytes + offset;
        s.block_bytes_in_use -= held;
        s.var_block_bytes_in_use -= held;
        var_memory_block_pool().deallocate(b, round_up(held, min_alignment), b->block_alignment);
        b = next;
    }
    var_blocks = nullptr;
    fixed_blocks = nullptr;
    last_fixed_block = nullptr;
    last_alloc = 0;
    protection = memory_protection::PROT_READ_WRITE;
    num_fixed_blocks = 0;
    num_var_blocks = 0;
    total_var_block_size = 0;
    internal_fragmentation = 0;
}

void subpool::dump_pool_method() const {
    impure::put_string(img(serial_number));
    statistics_pool::dump_pool_method();
    std::string text;
    if (debug_info != empty_spelling() && spellings::is_proper_spelling(debug_info)) {
        text += " \"";
        text += spellings::string_ref(debug_info);
        text += '"';
    }
    text += ' ';
    text += protection_image(protection);
    // The unused figures are the space given up in older blocks plus what is still free in the
    // current one.
    text += " (" + img(bytes_held()) + " bytes in " +
            img(static_cast<std::uint64_t>(num_fixed_blocks) +
                static_cast<std::uint64_t>(num_var_blocks)) +
            " blocks unused=" + img(internal_fragmentation) + "+" + img(last_alloc) + ")";
    impure::put_string(text);
}

// ---------------------------------------------------------------- module

void clean_subpool(subpool& pool, clean_reason reason) { pool.clean_pool_method(reason); }

void set_protection(subpool& /*pool*/, memory_protection /*protection*/) {}

std::string_view protection_image(memory_protection protection) {
    switch (protection) {
        case memory_protection::PROT_NONE:
            return "PROT_NONE";
        case memory_protection::PROT_READ:
            return "PROT_READ";
        case memory_protection::PROT_READ_WRITE:
            return "PROT_READ_WRITE";
    }
    return " Prot??";
}

bool no_collection(std::string_view /*reason*/) { return false; }
void set_collect_one(collect_hook hook) {
    // Null restores no_collection, so collect can call the hook without a test.
    state().collect_one = hook != nullptr ? hook : no_collection;
}

std::uint64_t block_bytes_in_use() { return state().block_bytes_in_use; }
std::uint64_t fixed_block_bytes_in_use() { return state().fixed_block_bytes_in_use; }
std::uint64_t var_block_bytes_in_use() { return state().var_block_bytes_in_use; }
std::uint64_t gc_allocation_limit() { return state().gc_allocation_limit; }
void set_gc_allocation_limit(std::uint64_t limit) { state().gc_allocation_limit = limit; }
std::uint64_t allocation_limit() { return state().allocation_limit; }

void put_limits() {
    impure::put_line("GC_Allocation_Limit = " + img(state().gc_allocation_limit));
    impure::put_line("Allocation_Limit = " + img(state().allocation_limit));
}

std::size_t free_list_length() {
    // Both kinds of empty block count, so this can exceed free_list_count.
    std::size_t n = state().released.size();
    for (const fixed_memory_block* b = state().free_list; b != nullptr; b = b->next_fixed_block)
        ++n;
    return n;
}

std::size_t released_blocks() { return state().released.size(); }

const fixed_memory_block* free_list_head() { return state().free_list; }

doubly_linked_lists::list<subpool, all_pools_tag>& all_pools() { return state().all_pools; }

// Walks the blocks of the live subpools until one matches, so its cost grows with them. Headers
// count as part of a block; an address in none of them, such as one in a free block, gives null.
subpool* pool_of_addr(const void* address) {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    subpool* found = nullptr;
    state().all_pools.for_each([&](subpool& p) {
        if (found != nullptr) return;
        for (fixed_memory_block* b = p.fixed_blocks; b != nullptr; b = b->next_fixed_block) {
            const auto start = reinterpret_cast<std::uintptr_t>(b);
            if (a >= start && a < start + config::fixed_block_size) {
                found = &p;
                return;
            }
        }
        for (var_memory_block* b = p.var_blocks; b != nullptr; b = b->next_var_block) {
            const auto start = reinterpret_cast<std::uintptr_t>(b);
            if (a >= start && a < start + var_data_offset(b->block_alignment) + b->size_in_bytes) {
                found = &p;
                return;
            }
        }
    });
    return found;
}

bool is_empty(const subpool& pool) {
    return pool.fixed_blocks == nullptr && pool.var_blocks == nullptr;
}

void set_debug_info(subpool& pool, std::string_view info) {
    pool.debug_info = spellings::intern(info);
}

void print_subpools_statistics(int verbosity) {
    module_state& s = state();
    impure::put_line("Subpools statistics:");
    impure::put_line("  GC_Allocation_Limit = " + img(s.gc_allocation_limit));
    impure::put_line("  Var_Block_Bytes_In_Use = " + img(s.var_block_bytes_in_use));
    impure::put_line("  Fixed_Block_Bytes_In_Use = " + img(s.fixed_block_bytes_in_use));
    impure::put_line("  Block_Bytes_In_Use = " + img(s.block_bytes_in_use));
    impure::put_line("  Fixed_Block_Size = " + img(config::fixed_block_size));
    impure::put_line("  VM high water = " + img(virtual_memory::bytes_handed_out()));
    if (verbosity > 2) {
        const std::size_t n = free_list_length();
        impure::put_line("  Free_List_Length = " + img(n) + " (" +
                         img(n * config::fixed_block_size) + " bytes)");
    }
    const std::size_t k = verbosity <= 3 ? 100 : 1'000'000;
    const std::size_t pools = s.all_pools.length();
    std::uint64_t total = 0, fragmentation = 0, unused = 0;
    std::size_t i = 0;
    s.all_pools.for_each([&](subpool& p) {
        const std::size_t held = p.bytes_held();
        total += held;
        fragmentation += p.internal_fragmentation;
        unused += p.last_alloc;
        if (held == 0) return;
        ++i;
        // Shortens long lists: with k = 100 and 500 pools that all hold memory, 1 to 99 are
        // candidates, 100 becomes the ellipsis, and 401 to 500 follow. Below verbosity 4, those
        // holding 100,000 bytes or less are skipped too.
        if (i == k) {
            impure::put_line("    ...&c");
        } else if (i < k || i + k > pools) {
            if (verbosity >= 4 || held > 100'000) {
                impure::put_string("    ");
                dump_pool(p);
            }
        }
    });
    impure::put_line("  Total " + img(total) + " bytes = " + img(total) + " bytes");
    if (total != s.block_bytes_in_use) {
        impure::put_line(
            "  Bingo: " +
            utils::image(
                static_cast<long long>(s.block_bytes_in_use) - static_cast<long long>(total), ',') +
            " extra");
    }
    impure::put_line("  Total fragmentation: " + img(fragmentation) + "+" + img(unused) + "=" +
                     img(fragmentation + unused));
}

void initialize() {
    static const bool done = [] {
        subpool_statistics_pools::the_statistics_pools_statistics();
        var_memory_block_pool();
        static subpools_statistics& stats = *new subpools_statistics;
        (void)stats;
        // Made at start-up, so it is subpool number 1.
        default_subpools::default_pool();
        return true;
    }();
    (void)done;
}

// Byte counts, free blocks and the collection hook are left as they are.
void reset_limits(std::uint64_t allocation_limit, std::uint64_t gc_allocation_limit) {
    module_state& s = state();
    s.allocation_limit = allocation_limit;
    s.gc_allocation_limit = gc_allocation_limit;
    collection_enabled = true;
    always_collect = false;
}

}  // namespace utils::storage_management::subpools

namespace utils::storage_management::default_subpools {
subpools::subpool& default_pool();
}  // namespace utils::storage_management::default_subpools

namespace utils::storage_management::default_subpools {

subpools::subpool& default_pool() {
    // Not destroyed, so the pool remains usable in static destructors at exit.
    static subpools::subpool& pool = *new subpools::subpool("the default subpool");
    return pool;
}

}  // namespace utils::storage_management::default_subpools
