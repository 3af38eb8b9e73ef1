/*
 * Checks the text of the sequence statistics and the two named pools for temporary buffers. The
 * report is built from five counters of elements and bytes and goes to standard output, where it
 * is captured.
 */
#include "utils/sequences_pools.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/fd_capture.hpp"

namespace {

namespace seq = utils::sequences_pools;
using test_capture::fd_capture;

std::string stats_text(const seq::counter& in_use, const seq::counter& allocated,
                       const seq::counter& realloc_wasted, const seq::counter& tail_wasted,
                       const seq::counter& seq_in_use) {
    fd_capture out(1);
    seq::print_stats("Some_Seqs statistics", in_use, allocated, realloc_wasted, tail_wasted,
                     seq_in_use);
    return out.text();
}

TEST(SequencesPools, StatisticsTextShowsTheNonZeroCountsAndTheirSums) {
    // With nothing counted the report is left out completely, heading included.
    const seq::counter none{};
    EXPECT_EQ(stats_text(none, none, none, none, none), "");
    // Lines with a zero count are dropped. Wasted is the sum of the reallocation and tail waste,
    // here 0 + 2; In_Use adds the elements in builders to those in frozen sequences, here 3 + 0.
    EXPECT_EQ(stats_text({3, 24}, {1'500, 12'000}, none, {2, 16}, none),
              "Some_Seqs statistics\n"
              "  Var_Seq_Elts_In_Use = 3 = 24 bytes.\n"
              "  Var_Seq_Elts_Allocated = 1,500 = 12,000 bytes.\n"
              "  Var_Seq_Elts_Tail_Wasted = 2 = 16 bytes.\n"
              "  Var_Seq_Elts_Wasted = 2 = 16 bytes.\n"
              "  In_Use = 3 = 24 bytes.\n");
    // Both kinds of waste are present: 1 + 2 = 3 elements and 8 + 16 = 24 bytes. In_Use comes from
    // the frozen side alone.
    EXPECT_EQ(stats_text(none, none, {1, 8}, {2, 16}, {5, 40}),
              "Some_Seqs statistics\n"
              "  Var_Seq_Elts_Realloc_Wasted = 1 = 8 bytes.\n"
              "  Var_Seq_Elts_Tail_Wasted = 2 = 16 bytes.\n"
              "  Var_Seq_Elts_Wasted = 3 = 24 bytes.\n"
              "  Seq_Elts_In_Use = 5 = 40 bytes.\n"
              "  In_Use = 5 = 40 bytes.\n");
}

TEST(SequencesPools, TemporaryBufferPoolsAreNamedHeapPools) {
    seq::initialize();
    EXPECT_EQ(seq::temp_seq_pool().pool_name_method(), "Temp_Seq_Pool");
    EXPECT_EQ(seq::gtemp_seq_pool().pool_name_method(), "GTemp_Seq_Pool");
    void* p = seq::gtemp_seq_pool().allocate(64, 8);
    // The release repeats the two numbers given to allocate.
    seq::gtemp_seq_pool().deallocate(p, 64, 8);
    // The accessor gives the shared counter itself, so this assignment is what reset has to clear.
    seq::var_seq_elts_in_use().count = 4;
    seq::reset();
    EXPECT_EQ(seq::var_seq_elts_in_use().count, 0u);
}

}  // namespace
