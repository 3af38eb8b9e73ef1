/*
 * Tests a reserved address range that is committed piece by piece, and the never-freed pools that
 * draw on it. vm::alloc hands out addresses upward from the start of the reservation; the pools
 * take chunks from it and serve small requests out of the current chunk. Both keep process-wide
 * state, so each test sets a reservation of known size with vm::reset before measuring. Several
 * failures arrive as memory_limit exceptions, whose message tells which check raised them.
 */
#include "utils/storage_management/never_freed_pools.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/mman.h>

#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"
#include "utils/startup.hpp"
#include "utils/storage_management.hpp"
#include "utils/storage_management/memory_limits.hpp"
#include "utils/storage_management/virtual_memory.hpp"

namespace {

namespace sm = utils::storage_management;
namespace vm = sm::virtual_memory;
namespace nf = sm::never_freed_pools;

class ReservedMemory : public ::testing::Test {
protected:
    // The exit status is reset so that a status found later was recorded by the test itself.
    // nf::reset drops the current chunk, since the tests go on to replace the reservation.
    void SetUp() override {
        utils::program_exit::initialize();
        utils::program_exit::errors::initialize();
        utils::startup::initialize_pools();
        utils::program_exit::reset_status();
        nf::reset();
    }
    void TearDown() override { nf::reset(); }

    // Turns pointers into integers, so that distances and remainders can be computed on void
    // pointers.
    static std::uintptr_t at(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
};

TEST_F(ReservedMemory, CommitsSixtyFourKilobytesOrTheRequestRoundedToPages) {
    struct case_ {
        std::size_t size;
        std::size_t committed;
    };
    // 65,537 bytes need 17 pages of 4,096, which is 69,632; 200,000 need 49 pages, which is
    // 200,704. Anything up to 65,536 commits the minimum.
    const case_ cases[] = {{1, 65'536}, {65'536, 65'536}, {65'537, 69'632}, {200'000, 200'704}};
    for (const case_& c : cases) {
        // A new reservation for each case, so that the committed length is measured from its
        // start.
        vm::reset(1 << 20);
        void* p = vm::alloc(c.size);
        EXPECT_EQ(at(p), vm::first_reserved());
        EXPECT_EQ(vm::first_uncommitted() - vm::first_reserved(), c.committed) << c.size;
        static_cast<char*>(p)[c.size - 1] = 'x';  // committed read-write
    }
}

TEST_F(ReservedMemory, UsedUpReservationRefusesWithoutMovingOn) {
    // Three pages: the first request takes two, the second asks for two when one is left, and the
    // last takes exactly that one. Running out here gives a null pointer, not an exception.
    vm::reset(3 * 4'096);
    const auto before = sm::memory_limits::current_alloc();
    EXPECT_NE(vm::alloc(8'192), nullptr);
    const auto next = vm::next();
    EXPECT_EQ(vm::alloc(8'192), nullptr);
    EXPECT_EQ(vm::next(), next);  // the refused request left nothing behind
    // What is left still serves a request that fits, exactly to the end.
    void* last = vm::alloc(4'096);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(vm::next(), vm::first_unreserved());
    // Only the three pages handed out are counted; the refused request adds nothing.
    EXPECT_EQ(sm::memory_limits::current_alloc(), before + 3 * 4'096);
}

TEST_F(ReservedMemory, ARefusedCommitRecordsStatus115) {
    vm::reset(1 << 20);
    // Give the upper half of the reservation back behind its back, so the
    // operating system refuses to commit there.
    ASSERT_EQ(::munmap(reinterpret_cast<void*>(vm::first_reserved() + (1 << 19)), 1 << 19), 0);
    // Eight requests of 65,536 bytes fill exactly the lower 524,288 bytes, so the ninth is the
    // first to need a commit in the unmapped half.
    for (int i = 0; i < 8; ++i) ASSERT_NE(vm::alloc(65'536), nullptr);
    try {
        (void)vm::alloc(65'536);
        FAIL() << "the commit was not refused";
    } catch (const sm::memory_limit& e) {
        EXPECT_EQ(e.message(), " utils.storage_management.virtual_memory:41");
    }
    // The handler above records nothing, so the status was set by the refused commit before the
    // exception arrived.
    EXPECT_EQ(utils::program_exit::current_status(), 115);
    EXPECT_EQ(utils::program_exit::meaning(utils::program_exit::errors::fatal_virtual_memory_error),
              "out of virtual memory");
}

TEST_F(ReservedMemory, NeverFreedChunkServesExactFitsAndAbandonsItsRestForOneMore) {
    vm::reset(1 << 22);
    nf::pool_type pool("Chunk_Pool");
    void* first = pool.allocate(16, 8);
    const std::uintptr_t room = at(nf::chunk_after()) - at(nf::chunk_next());
    // The first request opens a new chunk and takes 16 bytes from its start.
    EXPECT_EQ(room, nf::chunk_size - 16);

    // Fill up to 64 bytes short of the end, then take exactly the rest.
    void* middle = pool.allocate(room - 64, 8);
    EXPECT_EQ(at(middle), at(first) + 16);
    void* exact = pool.allocate(64, 8);
    EXPECT_EQ(at(exact) + 64, at(nf::chunk_after()));
    // One byte more than the (now empty) rest takes a new chunk.
    void* next_chunk = pool.allocate(1, 1);
    EXPECT_EQ(at(next_chunk) % 4'096, 0u);
    EXPECT_EQ(at(nf::chunk_after()) - at(next_chunk), nf::chunk_size);
    EXPECT_EQ(pool.get_memory_stats().allocations, 4);
    // The statistics add up the sizes asked for, so the last request counts as 1 byte although a
    // whole chunk was taken for it.
    EXPECT_EQ(pool.get_memory_stats().bytes_in_use, 16 + (room - 64) + 64 + 1);
}

TEST_F(ReservedMemory, LargeNeverFreedRequestsGetPagesOfTheirOwn) {
    vm::reset(1 << 22);
    nf::pool_type pool("Large_Pool");
    // A large request that fits the chunk is served from it like any other;
    // one that does not gets pages of its own and leaves the chunk as it is.
    (void)pool.allocate(100, 8);
    void* in_chunk = pool.allocate(4'097, 8);
    // The position moves on in steps of 16 bytes here: 4,097 is rounded up to 4,112.
    EXPECT_EQ(at(in_chunk) + 4'112, at(nf::chunk_next()));
    (void)pool.allocate(at(nf::chunk_after()) - at(nf::chunk_next()) - 4'096, 8);
    // The filling request above leaves at most 4,096 bytes in the chunk, so the next request of
    // 4,097 cannot fit.
    const void* next = nf::chunk_next();
    const void* after = nf::chunk_after();
    const auto handed_out = vm::bytes_handed_out();
    void* big = pool.allocate(4'097, 8);
    // Pages of its own means whole pages: 4,097 bytes take two of them.
    EXPECT_EQ(vm::bytes_handed_out() - handed_out, 8'192u);
    EXPECT_EQ(nf::chunk_next(), next);
    EXPECT_EQ(nf::chunk_after(), after);
    static_cast<char*>(big)[4'096] = 'x';
}

TEST_F(ReservedMemory, NeverFreedResultsAreAlignedAndNeverFreed) {
    vm::reset(1 << 22);
    nf::pool_type pool("Aligned_Pool");
    // The three-byte request before each aligned one moves the position on, so the result is not
    // aligned merely by standing at the start of a chunk. Alignments below min_alignment are
    // raised to it.
    for (std::size_t alignment : {1u, 4u, 8u, 16u, 64u}) {
        (void)pool.allocate(3, 1);
        void* p = pool.allocate(24, alignment);
        EXPECT_EQ(at(p) % std::max<std::size_t>(alignment, sm::min_alignment), 0u);
    }
    void* p = pool.allocate(8, 8);
    EXPECT_THROW(pool.deallocate(p, 8, 8), utils::program_error);
}

TEST_F(ReservedMemory, UsedUpNeverFreedMemoryRecordsStatus113AndLeavesRoomForSmallerRequests) {
    // Room for three chunks and two pages more.
    vm::reset(3 * nf::chunk_size + 2 * 4'096);
    nf::pool_type pool("Exhausted_Pool");
    // Each request leaves at most 64 bytes, too few for the next, so each takes a chunk of its
    // own. The 1,000 bytes that follow then need a fourth chunk, and only two pages remain.
    for (int i = 0; i < 3; ++i) (void)pool.allocate(nf::chunk_size - 64, 8);
    try {
        (void)pool.allocate(1'000, 8);
        FAIL() << "no failure";
    } catch (const sm::memory_limit& e) {
        EXPECT_EQ(e.message(), " utils.storage_management.never_freed_pools:72");
    }
    EXPECT_EQ(utils::program_exit::current_status(), 113);
    EXPECT_EQ(utils::program_exit::meaning(utils::program_exit::errors::fatal_memory_error),
              "out of never-freed memory");
    // The two pages are still there for a large request.
    EXPECT_NE(pool.allocate(8'000, 8), nullptr);
    // The 8,000 bytes above were rounded up to 8,192, the last two pages. This request fails in
    // the branch for large requests, hence a different number in the message.
    try {
        (void)pool.allocate(8'000, 8);
        FAIL() << "no failure";
    } catch (const sm::memory_limit& e) {
        EXPECT_EQ(e.message(), " utils.storage_management.never_freed_pools:90");
    }
    EXPECT_EQ(nf::never_freed_out_of_memory().stat, 124);
    EXPECT_EQ(utils::program_exit::meaning(nf::never_freed_out_of_memory()),
              "out of memory for never-freed pools");
}

TEST_F(ReservedMemory, BudgetScopeRefusesPastItsBytesAndReportsOnExit) {
    sm::memory_limits::reset();
    vm::reset(1 << 22);
    try {
        // The first 8,192 bytes fit the budget of 10,000; the second would bring the total to
        // 16,384 and raises. The budget object is destroyed during unwinding, before the handler
        // runs, so its limit is gone afterwards.
        sm::memory_limits::limit_memory_use budget("the test budget", 10'000);
        (void)vm::alloc(8'192);
        (void)vm::alloc(8'192);
        FAIL() << "the budget held";
    } catch (const sm::memory_limit& e) {
        EXPECT_EQ(e.message(), " utils.storage_management.memory_limits:77");
    }
    EXPECT_EQ(sm::memory_limits::allocation_limit(), sm::memory_limits::no_limit);
    // The size that was just refused is served again, which shows that the limit and not the
    // reservation stood in the way.
    EXPECT_NE(vm::alloc(8'192), nullptr);
}

}  // namespace
