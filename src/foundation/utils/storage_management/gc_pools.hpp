// Collectable regions: a region that the system may empty on its own when
// memory held in blocks runs high.  While it is neither pinned nor under
// construction and collection is allowed, it waits on the collectable list;
// the collection hook empties the oldest waiting region first.
#pragma once

#include <cstdint>
#include <string_view>

#include "utils/doubly_linked_lists.hpp"
#include "utils/storage_management/subpools.hpp"

namespace utils::storage_management::gc_pools {

struct gc_pool_lists_tag;
class gc_pool;

using root_gc_pool = subpools::subpool;

class gc_pool : public root_gc_pool,
                public doubly_linked_lists::linkable<gc_pool, gc_pool_lists_tag> {
public:
    explicit gc_pool(std::string_view name);
    ~gc_pool() override;

    bool is_under_construction() const override { return under_construction; }
    // The region's pool line, then "; Coll" when it waits on the list.
    void dump_pool_method() const override;
    // Takes the region off the collectable list and empties it.
    void clean_pool_method(subpools::clean_reason reason) override;
    std::string_view external_tag() const override {
        return "UTILS.STORAGE_MANAGEMENT.GC_POOLS.GC_POOL";
    }

    // In use: off the collectable list.
    virtual void pin();
    // No longer in use: emptied when its construction was abandoned, else
    // put on the collectable list when collection is allowed.
    virtual void unpin();
    virtual void check_pinned() {}

    bool pinned = false;
    bool under_construction = false;
    bool collection_allowed = true;
};

// Pins a region for the guard's lifetime.
class pinned {
public:
    explicit pinned(gc_pool& pool) : pool_(pool) { pool_.pin(); }
    ~pinned() { pool_.unpin(); }
    pinned(const pinned&) = delete;
    pinned& operator=(const pinned&) = delete;

private:
    gc_pool& pool_;
};

void start_construction(gc_pool& pool);
void resume_construction(gc_pool& pool);
void pause_construction(gc_pool& pool);
void finish_construction(gc_pool& pool);
// The region never joins the collectable list afterwards.
void do_not_collect(gc_pool& pool);
// Clears under-construction and empties the region.
void clean(gc_pool& pool, subpools::clean_reason reason);

// Empties the oldest waiting region; false when none waits.
bool collect_one(std::string_view reason);
void collect_all(std::string_view reason);

// Regions waiting to be collected, oldest first.
doubly_linked_lists::list<gc_pool, gc_pool_lists_tag>& collectable();
std::uint64_t gc_count();
extern bool collect_immediately;

// Start-up: installs collect_one as the regions' collection hook.
void initialize();

}  // namespace utils::storage_management::gc_pools
