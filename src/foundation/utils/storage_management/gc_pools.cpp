/*
 * Tracks which regions may be emptied and empties them on demand. A region is pinned, built
 * between start_construction and finish_construction, then unpinned, which appends it to the
 * shared collectable list. collect_one takes from the front of that list, so the region that has
 * waited longest goes first. Each step also requests the matching memory protection: none when
 * idle, read when pinned, read and write during construction.
 */
#include "utils/storage_management/gc_pools.hpp"

#include "std_output/impure.hpp"
#include "utils/tasks.hpp"

namespace utils::storage_management::gc_pools {

// When true, unpinning a collectable region runs one collection at once. That empties the oldest
// waiting region, which need not be the one just unpinned.
bool collect_immediately = false;

namespace {

struct module_state {
    doubly_linked_lists::list<gc_pool, gc_pool_lists_tag> collectable;
    std::uint64_t gc_count = 0;
};

module_state& state() {
    static module_state& s = *new module_state;
    return s;
}

void request(gc_pool& pool, subpools::memory_protection protection) {
    subpools::set_protection(pool, protection);
}

}  // namespace

gc_pool::gc_pool(std::string_view pool_name) : root_gc_pool(pool_name) {
    request(*this, subpools::memory_protection::PROT_NONE);
}

// Finalized here, while virtual calls still reach gc_pool's own clean_pool_method.
gc_pool::~gc_pool() { finalize_subpool(); }

void gc_pool::dump_pool_method() const {
    root_gc_pool::dump_pool_method();
    if (state().collectable.is_on_list(*this)) std_output::impure::put_string("; Coll");
}

void gc_pool::clean_pool_method(subpools::clean_reason reason) {
    module_state& s = state();
    // The region may be absent, for instance because collect_one has already removed it.
    if (s.collectable.is_on_list(*this)) s.collectable.remove(*this);
    root_gc_pool::clean_pool_method(reason);
    request(*this, subpools::memory_protection::PROT_NONE);
}

void gc_pool::pin() {
    tasks::assert_abort_deferred();
    // A flag, not a count: pins do not nest, and the first unpin ends them all.
    pinned = true;
    module_state& s = state();
    // A region left on the list could be emptied while in use.
    if (s.collectable.is_on_list(*this)) s.collectable.remove(*this);
    request(*this, subpools::memory_protection::PROT_READ);
}

void gc_pool::unpin() {
    tasks::assert_abort_deferred();
    request(*this, subpools::memory_protection::PROT_NONE);
    if (under_construction) {
        // Its contents were never finished: empty it.
        pinned = false;
        clean(*this, subpools::clean_reason::OTHER_REASON);
    } else if (collection_allowed) {
        // Relies on an earlier pin having taken the region off the list, as it is not checked
        // here.
        state().collectable.append(*this);
        pinned = false;
        if (collect_immediately) collect_one("Unpin");
    } else {
        pinned = false;
    }
}

void start_construction(gc_pool& pool) {
    pool.check_pinned();
    pool.under_construction = true;
    request(pool, subpools::memory_protection::PROT_READ_WRITE);
}

void resume_construction(gc_pool& pool) { start_construction(pool); }

void pause_construction(gc_pool& pool) {
    request(pool, subpools::memory_protection::PROT_READ);
    // With the flag cleared, unpin keeps the contents and lets the region wait for collection;
    // left set, unpin would empty it.
    pool.under_construction = false;
}

void finish_construction(gc_pool& pool) { pause_construction(pool); }

// Read at the next unpin only; a region already waiting stays on the list.
void do_not_collect(gc_pool& pool) { pool.collection_allowed = false; }

void clean(gc_pool& pool, subpools::clean_reason reason) {
    pool.under_construction = false;
    subpools::clean_subpool(pool, reason);
}

bool collect_one(std::string_view /*reason*/) {
    tasks::assert_abort_deferred();
    module_state& s = state();
    // Counts calls, not emptied regions: collect_all with three regions waiting adds 4.
    ++s.gc_count;
    if (s.collectable.is_empty()) return false;
    gc_pool& oldest = s.collectable.first();
    // Taken off before cleaning, so each successful pass of collect_all shortens the list.
    s.collectable.remove(oldest);
    oldest.under_construction = false;
    subpools::clean_subpool(oldest, subpools::clean_reason::GC_REASON);
    return true;
}

void collect_all(std::string_view reason) {
    while (collect_one(reason)) {
    }
}

doubly_linked_lists::list<gc_pool, gc_pool_lists_tag>& collectable() { return state().collectable; }
std::uint64_t gc_count() { return state().gc_count; }

void initialize() {
    static const bool done = [] {
        subpools::set_collect_one(collect_one);
        return true;
    }();
    (void)done;
}

}  // namespace utils::storage_management::gc_pools
