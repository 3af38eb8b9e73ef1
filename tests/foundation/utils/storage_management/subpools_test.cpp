#include "utils/storage_management/subpools.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/fd_capture.hpp"
#include "utils/startup.hpp"
#include "utils/storage_management.hpp"
#include "utils/storage_management/config.hpp"
#include "utils/storage_management/virtual_memory.hpp"
#include "utils/utils.hpp"

namespace {

namespace sm = utils::storage_management;
namespace sp = sm::subpools;
namespace cfg = sm::config;
using test_capture::fd_capture;

class Subpools : public ::testing::Test {
protected:
    void SetUp() override {
        utils::startup::initialize_pools();
        sp::reset_limits();
        sp::set_collect_one(sp::no_collection);
    }
    void TearDown() override { sp::reset_limits(); }

    static std::uintptr_t at(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
    static std::uintptr_t data_of(const sp::subpool& p) {
        return at(p.fixed_blocks) + cfg::fixed_block_header_size;
    }
};

TEST_F(Subpools, ObjectsAreCarvedDownwardFromTheEndOfAFixedBlock) {
    sp::subpool pool("Carving_Pool");
    void* first = pool.allocate(100, 8);
    ASSERT_NE(pool.fixed_blocks, nullptr);
    EXPECT_EQ(at(pool.fixed_blocks) % cfg::fixed_block_size, 0u);
    const std::uintptr_t expected =
        (cfg::fixed_block_data_size - 100) / sm::min_alignment * sm::min_alignment;
    EXPECT_EQ(at(first), data_of(pool) + expected);
    EXPECT_EQ(pool.last_alloc, expected);
    void* second = pool.allocate(24, 8);
    EXPECT_EQ(at(second), at(first) - 32);  // 24 rounded to the alignment
    EXPECT_EQ(pool.num_fixed_blocks, 1);
    EXPECT_EQ(sp::pool_of_addr(second), &pool);
}

TEST_F(Subpools, FixedLimitDecidesBetweenFixedAndVariableBlocks) {
    struct case_ {
        std::size_t size;
        int fixed_blocks;
        int var_blocks;
        std::size_t held;
    };
    const case_ cases[] = {
        {cfg::fixed_limit, 1, 0, cfg::fixed_block_size},
        {cfg::fixed_limit + 1, 0, 1, cfg::fixed_limit + 1 + sp::var_block_data_offset},
        {100'000, 0, 1, 100'000 + sp::var_block_data_offset},
    };
    for (const case_& c : cases) {
        sp::subpool pool("Limit_Pool");
        const auto before = sp::block_bytes_in_use();
        void* p = pool.allocate(c.size, 8);
        static_cast<char*>(p)[c.size - 1] = 'x';
        EXPECT_EQ(pool.num_fixed_blocks, c.fixed_blocks) << c.size;
        EXPECT_EQ(pool.num_var_blocks, c.var_blocks) << c.size;
        EXPECT_EQ(pool.bytes_held(), c.held) << c.size;
        EXPECT_EQ(sp::block_bytes_in_use() - before, c.held) << c.size;
        EXPECT_EQ(sp::pool_of_addr(p), &pool);
    }
}

TEST_F(Subpools, TheRestOfAFullBlockCountsAsFragmentation) {
    sp::subpool pool("Fragment_Pool");
    (void)pool.allocate(8, 8);
    // Larger than 480 but it fits the current block, so it is carved there.
    (void)pool.allocate(cfg::fixed_block_data_size - 16 - 100, 8);
    EXPECT_EQ(pool.num_var_blocks, 0);
    const auto rest = pool.last_alloc;
    ASSERT_LT(rest, 400u);
    void* p = pool.allocate(400, 8);
    EXPECT_EQ(pool.internal_fragmentation, rest);
    EXPECT_EQ(pool.num_fixed_blocks, 2);
    EXPECT_EQ(at(p), data_of(pool) + (cfg::fixed_block_data_size - 400) / 16 * 16);
}

// A table that grows in a region releases the bucket array it outgrew:
// when that array had a variable block of its own, the block goes back at
// once, whichever way it is released; an object carved from a fixed block,
// or a block older than the newest var_blocks_looked_at, stays until the
// region is emptied.
TEST_F(Subpools, AReleasedObjectGivesBackItsOwnVariableBlock) {
    const std::size_t big = 2 * cfg::fixed_block_size;
    const std::size_t held = big + sp::var_block_data_offset;
    struct row {
        const char* what;
        bool reclaimable;
    };
    for (const row r : {row{"deallocate", false}, row{"reclaimable_deallocate", true}}) {
        SCOPED_TRACE(r.what);
        sp::subpool pool("Growing_Pool");
        void* older = pool.allocate(big, 8);
        void* newer = pool.allocate(big, 8);
        ASSERT_EQ(pool.num_var_blocks, 2);
        const auto in_use = sp::var_block_bytes_in_use();
        if (r.reclaimable)
            pool.reclaimable_deallocate(older, big, 8);
        else
            pool.deallocate(older, big, 8);
        EXPECT_EQ(pool.num_var_blocks, 1);
        EXPECT_EQ(reinterpret_cast<unsigned char*>(pool.var_blocks) + sp::var_block_data_offset,
                  newer);
        EXPECT_EQ(pool.bytes_held(), held);
        EXPECT_EQ(sp::var_block_bytes_in_use(), in_use - held);
        // Nothing of it is kept for reuse: the next one is a new block.
        void* again = pool.reclaimable_allocate(big, 8);
        EXPECT_EQ(pool.num_var_blocks, 2);
        static_cast<char*>(again)[big - 1] = 'x';
        static_cast<char*>(newer)[big - 1] = 'y';
    }
    {
        SCOPED_TRACE("carved from the current fixed block");
        sp::subpool pool("Carved_Pool");
        (void)pool.allocate(8, 8);
        void* carved = pool.allocate(cfg::fixed_limit + 100, 8);
        ASSERT_EQ(pool.num_var_blocks, 0);
        const auto held_before = pool.bytes_held();
        pool.deallocate(carved, cfg::fixed_limit + 100, 8);
        EXPECT_EQ(pool.bytes_held(), held_before);
        EXPECT_EQ(pool.num_fixed_blocks, 1);
    }
    {
        SCOPED_TRACE("older than the blocks looked at");
        sp::subpool pool("Old_Block_Pool");
        void* oldest = pool.allocate(big, 8);
        for (int i = 0; i < sp::var_blocks_looked_at; ++i) (void)pool.allocate(big, 8);
        pool.deallocate(oldest, big, 8);
        EXPECT_EQ(pool.num_var_blocks, sp::var_blocks_looked_at + 1);
    }
}

TEST_F(Subpools, ACleanedPoolsBlocksAreReusedNewestFirstByAnyPool) {
    sp::subpool a("Cleaned_Pool");
    for (int i = 0; i < 30; ++i) (void)a.allocate(400, 8);  // three blocks
    ASSERT_EQ(a.num_fixed_blocks, 3);
    const sp::fixed_memory_block* newest = a.fixed_blocks;
    const auto free_before = sp::free_list_length();
    const auto in_use = sp::block_bytes_in_use();
    (void)a.allocate(5'000, 8);
    sp::clean_subpool(a, sp::clean_reason::OTHER_REASON);
    EXPECT_TRUE(sp::is_empty(a));
    EXPECT_EQ(sp::free_list_head(), newest);
    EXPECT_EQ(sp::free_list_length(), free_before + 3);
    EXPECT_EQ(sp::block_bytes_in_use(), in_use - 3 * cfg::fixed_block_size);
    EXPECT_EQ(a.get_memory_stats().bytes_in_use, 0u);
    EXPECT_EQ(a.bytes_held(), 0u);

    sp::subpool b("Reusing_Pool");
    (void)b.allocate(8, 8);
    EXPECT_EQ(b.fixed_blocks, newest);
    EXPECT_EQ(sp::free_list_length(), free_before + 2);
    // The cleaned pool stays usable.
    (void)a.allocate(8, 8);
    EXPECT_EQ(a.num_fixed_blocks, 1);
}

TEST_F(Subpools, BlocksBeyondTheWarmOnesGiveTheirMemoryBackAndAreReusedBeforeNewOnes) {
    // Objects of the largest fixed size until the pool holds n blocks, each
    // written at both ends.
    auto take_blocks = [](sp::subpool& pool, std::size_t n) {
        while (static_cast<std::size_t>(pool.num_fixed_blocks) < n) {
            auto* bytes = static_cast<unsigned char*>(pool.allocate(cfg::fixed_limit, 8));
            bytes[0] = 0xA5;
            bytes[cfg::fixed_limit - 1] = 0x5A;
        }
    };
    // A surplus of at most release_batch_blocks keeps its memory; one more
    // block and the whole surplus goes back at once.
    constexpr std::size_t blocks = sp::release_batch_blocks + 1;
    auto big = std::make_unique<sp::subpool>("Big_Pool");
    take_blocks(*big, blocks);
    auto waiting = std::make_unique<sp::subpool>("Waiting_Pool");
    take_blocks(*waiting, sp::release_batch_blocks);
    // Exactly the warm blocks on the free list, whatever earlier tests left:
    // a pool that takes more than the warm and waiting ones together and is
    // emptied.
    {
        sp::subpool filler("Filler_Pool");
        take_blocks(filler, sp::warm_free_blocks + sp::release_batch_blocks + 1);
    }
    const std::size_t released_before = sp::released_blocks();
    ASSERT_EQ(sp::free_list_length() - released_before, sp::warm_free_blocks);
    waiting.reset();
    EXPECT_EQ(sp::released_blocks(), released_before);
    EXPECT_EQ(sp::free_list_length(),
              released_before + sp::warm_free_blocks + sp::release_batch_blocks);
    big.reset();
    // Every block is listed for reuse; those beyond the warm ones no longer
    // hold their memory.
    EXPECT_EQ(sp::free_list_length(),
              released_before + sp::warm_free_blocks + sp::release_batch_blocks + blocks);
    EXPECT_EQ(sp::released_blocks(), released_before + sp::release_batch_blocks + blocks);

    // A new pool takes the warm blocks, then the released ones (usable
    // again), before any new address space.
    const std::size_t handed_out = sm::virtual_memory::bytes_handed_out();
    const std::size_t to_take = sp::free_list_length();
    sp::subpool reuse("Reuse_Pool");
    take_blocks(reuse, to_take);
    EXPECT_EQ(reuse.fixed_blocks->containing_pool, &reuse);
    EXPECT_EQ(sp::free_list_length(), 0u);
    EXPECT_EQ(sp::released_blocks(), 0u);
    EXPECT_EQ(sm::virtual_memory::bytes_handed_out(), handed_out);
    take_blocks(reuse, to_take + 1);
    EXPECT_EQ(sm::virtual_memory::bytes_handed_out(), handed_out + cfg::fixed_block_size);
}

TEST_F(Subpools, DestroyingAPoolEmptiesItAndTakesItOffTheList) {
    const auto pools = sp::all_pools().length();
    const auto in_use = sp::block_bytes_in_use();
    {
        sp::subpool pool("Short_Lived_Pool");
        EXPECT_EQ(sp::all_pools().length(), pools + 1);
        EXPECT_EQ(&sp::all_pools().last(), &pool);
        (void)pool.allocate(100, 8);
        (void)pool.allocate(1'000, 8);
    }
    EXPECT_EQ(sp::all_pools().length(), pools);
    EXPECT_EQ(sp::block_bytes_in_use(), in_use);
}

TEST_F(Subpools, FreedObjectsOfEqualSizeAreHandedOutAgain) {
    sp::subpool pool("Reclaiming_Pool");
    void* small = pool.allocate(sp::min_reclaimable_block_size, 8);
    void* obj = pool.allocate(24, 8);
    pool.reclaimable_deallocate(small, sp::min_reclaimable_block_size, 8);
    pool.reclaimable_deallocate(obj, 24, 8);
    EXPECT_NE(pool.reclaimable_allocate(25, 8), obj);  // other size
    EXPECT_NE(pool.reclaimable_allocate(sp::min_reclaimable_block_size, 8),
              small);  // too small to keep
    // Objects are carved 16 bytes into a page at the least: never page-aligned.
    EXPECT_NE(pool.reclaimable_allocate(24, 4'096), obj);
    // Same size, compatible alignment: the same object.
    void* again = nullptr;
    for (int i = 0; i < 2 && again != obj; ++i) again = pool.reclaimable_allocate(24, 8);
    EXPECT_EQ(again, obj);
    // Cleaning drops the free lists with the blocks.
    sp::clean_subpool(pool, sp::clean_reason::OTHER_REASON);
    EXPECT_EQ(pool.reclamation, nullptr);
}

TEST_F(Subpools, AboveTheCollectionLimitEveryNewBlockAsksTheHookUntilItGivesUp) {
    static int calls;
    static int answers_left;
    sp::subpool pool("Collecting_Pool");
    (void)pool.allocate(8, 8);  // blocks are held from here on
    calls = 0;
    answers_left = 2;
    sp::set_collect_one([](std::string_view reason) {
        EXPECT_TRUE(reason == "fixed blocks" || reason == "out of var blocks");
        ++calls;
        return answers_left-- > 0;
    });
    sp::set_gc_allocation_limit(0);
    (void)pool.allocate(cfg::fixed_block_data_size, 8);  // a variable block
    EXPECT_EQ(calls, 3);                                 // two collections, then "nothing more"
    (void)pool.allocate(cfg::fixed_block_data_size - 100, 8);  // fits the current block
    EXPECT_EQ(calls, 3);
    (void)pool.allocate(400, 8);  // a new fixed block
    EXPECT_EQ(calls, 4);
    sp::collection_enabled = false;
    (void)pool.allocate(4'000, 8);
    EXPECT_EQ(calls, 4);
    sp::collection_enabled = true;
    // Under the limit the hook is not asked, unless collection is forced.
    sp::set_gc_allocation_limit(sp::default_gc_allocation_limit);
    (void)pool.allocate(4'000, 8);
    EXPECT_EQ(calls, 4);
    sp::always_collect = true;
    (void)pool.allocate(4'000, 8);
    EXPECT_EQ(calls, 5);
    sp::always_collect = false;
}

TEST_F(Subpools, PastTheAllocationLimitNoFixedBlockIsGiven) {
    sp::subpool pool("Limited_Pool");
    (void)pool.allocate(8, 8);
    sp::reset_limits(0);
    (void)pool.allocate(4'000, 8);    // from the current block: no new block needed
    (void)pool.allocate(100'000, 8);  // variable blocks are not held to the limit
    fd_capture out(1);
    try {
        (void)pool.allocate(400, 8);
        FAIL() << "no failure";
    } catch (const sm::memory_limit& e) {
        EXPECT_EQ(e.message(), " utils.storage_management.subpools:364");
    }
    EXPECT_EQ(out.text(), "Exceeded Allocation_Limit in Subpools.\n");
}

TEST_F(Subpools, PoolLineShowsSerialStatisticsProtectionBlocksAndUnusedBytes) {
    sp::subpool pool("Line_Pool");
    (void)pool.allocate(100, 8);
    (void)pool.allocate(5'000, 8);
    const std::string serial =
        utils::image(static_cast<unsigned long long>(pool.serial_number), ',');
    const std::string unused = utils::image(static_cast<unsigned long long>(pool.last_alloc), ',');
    {
        fd_capture out(1);
        sm::dump_pool(pool);
        EXPECT_EQ(out.text(),
                  "Subpool under-constr " + serial + "Line_Pool 2 allocs; 5,120 bytes(0 freed)" +
                      " PROT_READ_WRITE (9,128 bytes in 2 blocks unused=0+" + unused + ")\n");
    }
    sp::set_debug_info(pool, "reading a.xml");
    fd_capture out(1);
    sm::dump_pool(pool);
    EXPECT_NE(out.text().find("(0 freed) \"reading a.xml\" PROT_READ_WRITE ("), std::string::npos)
        << out.text();
}

TEST_F(Subpools, ObjectsMadeInARegionLiveThereUntilItIsEmptied) {
    struct point {
        int x, y;
    };
    sp::subpool pool("Points_Pool");
    point* p = sp::make_in_region<point>(pool, 3, 4);
    EXPECT_EQ(p->x + p->y, 7);
    EXPECT_EQ(sp::pool_of_addr(p), &pool);
    EXPECT_EQ(at(p) % alignof(point), 0u);
    sp::clean_subpool(pool, sp::clean_reason::OTHER_REASON);
    EXPECT_EQ(sp::pool_of_addr(p), nullptr);
}

TEST_F(Subpools, SerialNumbersCountUpFromOne) {
    // The default subpool is made at start-up: it is number 1.
    EXPECT_EQ(sm::default_subpools::default_pool().serial_number, 1u);
    EXPECT_EQ(sm::default_subpools::default_pool().pool_name_method(), "the default subpool");
    sp::subpool a("First_Numbered");
    sp::subpool b("Second_Numbered");
    EXPECT_GE(a.serial_number, 2u);
    EXPECT_EQ(b.serial_number, a.serial_number + 1);
}

TEST_F(Subpools, ReportListsBigPoolsAndTheTotals) {
    std::vector<std::unique_ptr<sp::subpool>> pools;
    pools.push_back(std::make_unique<sp::subpool>("Big_Report_Pool"));
    (void)pools.back()->allocate(200'000, 8);
    pools.push_back(std::make_unique<sp::subpool>("Small_Report_Pool"));
    (void)pools.back()->allocate(100, 8);
    fd_capture out(1);
    sp::print_subpools_statistics(3);
    const std::string text = out.text();
    const std::string total =
        utils::image(static_cast<unsigned long long>(sp::block_bytes_in_use()), ',');
    EXPECT_EQ(text.rfind("Subpools statistics:\n  GC_Allocation_Limit = 100,000,000\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("  Fixed_Block_Size = 4,096\n"), std::string::npos);
    EXPECT_NE(text.find("  Free_List_Length = "), std::string::npos);
    EXPECT_NE(text.find("Big_Report_Pool"), std::string::npos);
    EXPECT_EQ(text.find("Small_Report_Pool"), std::string::npos);  // 100,000 bytes or less
    EXPECT_NE(text.find("  Total " + total + " bytes = " + total + " bytes\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Bingo"), std::string::npos);
    EXPECT_NE(text.find("  Total fragmentation: "), std::string::npos);

    fd_capture out2(1);
    sp::print_subpools_statistics(2);
    EXPECT_EQ(out2.text().find("Free_List_Length"), std::string::npos);
}

TEST_F(Subpools, ReportShowsTheFirstAndLastHundredNonEmptyPools) {
    std::vector<std::unique_ptr<sp::subpool>> pools;
    for (int i = 0; i < 250; ++i) {
        pools.push_back(std::make_unique<sp::subpool>("Crowd_" + std::to_string(i)));
        (void)pools.back()->allocate(100'001, 8);
    }
    fd_capture out(1);
    sp::print_subpools_statistics(3);
    const std::string text = out.text();
    int lines = 0;
    for (std::size_t p = text.find("Crowd_"); p != std::string::npos;
         p = text.find("Crowd_", p + 1))
        ++lines;
    // The window counts non-empty pools but measures its tail against every
    // pool on the list, empty ones (the default subpool) included.
    const int listed = static_cast<int>(sp::all_pools().length());
    const int first_of_tail = listed - 100;  // i > listed - 100, i counted from 1
    EXPECT_EQ(lines, 99 + (250 - first_of_tail));
    EXPECT_NE(text.find("Crowd_98 "), std::string::npos);
    EXPECT_EQ(text.find("Crowd_99 "), std::string::npos);
    EXPECT_NE(text.find("    ...&c\n"), std::string::npos);
    EXPECT_EQ(text.find("Crowd_" + std::to_string(first_of_tail - 1) + " "), std::string::npos);
    EXPECT_NE(text.find("Crowd_" + std::to_string(first_of_tail) + " "), std::string::npos);
    EXPECT_NE(text.find("Crowd_249 "), std::string::npos);
}

}  // namespace
