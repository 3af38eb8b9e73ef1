/*
 * Exercises growable builders and the frozen sequences made from them. Elements are appended to a
 * builder, whose buffer grows by half its size at a time; freezing turns the contents into a
 * sequence that can share the buffer instead of copying it. Builders differ in where the buffer
 * starts: var_seq and gtemp_seq begin without one, temp_seq has room inside the object. The tests
 * therefore watch addresses, counters and pool statistics as well as contents. Positions count
 * from 1, and failed checks raise constraint_error.
 */
#include "utils/sequences.hpp"

#include <gtest/gtest.h>

#include "support/fd_capture.hpp"
#include "support/scratch_region.hpp"
#include "utils/sequences_pools.hpp"
#include "utils/statistics.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

#include <cstdint>
#include <vector>

namespace {

using ints = utils::sequences::instance<int, 4, 8, "Test_Int_Seqs">;
using small_ints = utils::sequences::instance<int, 4, 4, "Test_Small_Int_Seqs">;
using no_inline_ints = utils::sequences::instance<int, 4, 0, "Test_No_Inline_Seqs">;

// These two copies into a vector let expectations compare and print whole contents; the
// growable_seq overload serves the different builder kinds alike.
std::vector<int> contents(ints::seq s) { return ints::elements(s); }
std::vector<int> contents(const ints::growable_seq& v) { return ints::elements(v); }

// The lengths at which appending moved the buffer, for `appends` appends.
template <class Inst, class Builder>
std::vector<int> growth_points(Builder& v, int appends) {
    std::vector<int> moved_at;
    // For a temp_seq with inline room this is already a usable buffer, so its first append is not
    // reported as a move; a builder without one reports append 1.
    const int* before = Inst::buffer_ptr(v);
    for (int i = 1; i <= appends; ++i) {
        Inst::append(v, i);
        if (Inst::buffer_ptr(v) != before) moved_at.push_back(i);
        // Taken again after each append, so that each growth is compared with the buffer directly
        // before it.
        before = Inst::buffer_ptr(v);
    }
    return moved_at;
}

TEST(Sequences, GrowthStepsOfEachBuilderKind) {
    test_support::scratch_region region;
    // Appending n moves the buffer when n - 1 equals the old capacity.
    {
        ints::var_seq v;
        // Capacities run 8, 12, 18, 27, 40, each the old one times 3 / 2 rounded down. Append 9 is
        // the first that does not fit in 8, append 41 the first that does not fit in 40.
        EXPECT_EQ(growth_points<ints>(v, 41), (std::vector<int>{1, 9, 13, 19, 28, 41}));
    }
    {
        ints::gtemp_seq v;
        EXPECT_EQ(growth_points<ints>(v, 41), (std::vector<int>{1, 9, 13, 19, 28, 41}));
    }
    {
        ints::temp_seq v;  // inline 8, then 12, 18, 27, 40
        EXPECT_EQ(growth_points<ints>(v, 41), (std::vector<int>{9, 13, 19, 28, 41}));
    }
    {
        small_ints::temp_seq v;  // inline 4, then 6, 9, 13
        // 4 becomes 6, then 9, then 13 (13.5 rounded down), so the moves come at 5, 7, 10 and 14.
        EXPECT_EQ(growth_points<small_ints>(v, 14), (std::vector<int>{5, 7, 10, 14}));
    }
    {
        no_inline_ints::temp_seq v;  // inline 0, then 8, 12
        // Zero inline room cannot grow by half; the first buffer gets the starting capacity of 8
        // instead.
        EXPECT_EQ(growth_points<no_inline_ints>(v, 13), (std::vector<int>{1, 9, 13}));
    }
}

TEST(Sequences, VarSeqCountersFollowTheGrowth) {
    test_support::scratch_region region;
    ints::var_seq v;
    for (int i = 1; i <= 13; ++i) ints::append(v, i);  // capacities 8, 12, 18
    // A reference, so later reads show the current values. The expected counts are absolute and
    // hold only if the counters of this instance stood at zero when v was made.
    const auto& c = ints::counters();
    EXPECT_EQ(c.var_seq_elts_in_use.count, 13u);
    EXPECT_EQ(c.var_seq_elts_allocated.count, 8u + 12u + 18u);
    // The buffers of 8 and 12 were given up for larger ones and count as waste; the total
    // allocated, 38, still includes them.
    EXPECT_EQ(c.var_seq_elts_realloc_wasted.count, 8u + 12u);
    EXPECT_EQ(c.var_seq_elts_allocated.bytes, 4u * (8u + 12u + 18u));

    // Freezing moves the 13 elements from the builder's count to that of frozen sequences. The
    // final buffer of 18 leaves the allocated count, 38 - 18 = 20, and its 5 unused slots become
    // tail waste.
    ints::seq s = ints::freeze(v);
    EXPECT_EQ(ints::length(s), 13);
    EXPECT_EQ(c.var_seq_elts_in_use.count, 0u);
    EXPECT_EQ(c.var_seq_elts_allocated.count, 8u + 12u);
    EXPECT_EQ(c.var_seq_elts_tail_wasted.count, 18u - 13u);
    EXPECT_EQ(c.seq_elts_in_use.count, 13u);
}

TEST(Sequences, SmallInitialBufferStillGrows) {
    test_support::scratch_region region;
    // A capacity of 1 times 3 / 2 is still 1: growth must make room anyway.
    ints::var_seq v;
    ints::init_buffer(v, 1);
    for (int i = 1; i <= 5; ++i) ints::append(v, i);
    EXPECT_EQ(contents(v), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(Sequences, FreezeInPlaceKeepsTheBuffer) {
    test_support::scratch_region region;
    ints::var_seq v;
    for (int i = 1; i <= 5; ++i) ints::append(v, i);
    const int* buffer = ints::buffer_ptr(v);
    ints::seq s = ints::freeze(v);
    EXPECT_EQ(ints::length(s), 5);
    // Same address: the 5 elements stay in their buffer of 8 and are not copied.
    EXPECT_EQ(ints::buffer_ptr(s), buffer);

    ints::var_seq none;
    // Nothing was appended, so there is no buffer to keep and the shared empty sequence comes
    // back.
    EXPECT_EQ(ints::freeze(none), ints::empty());
}

// A builder frozen in place no longer owns the frozen storage: appending,
// shrinking, overwriting or releasing afterwards never touches the frozen
// sequence (under the address sanitizer a release would also show).
TEST(Sequences, BuilderNeverDisturbsWhatItFroze) {
    // after_freeze is what is done to the builder once its contents are frozen, and builder_after
    // what the builder must hold then. The functions are plain pointers, so the lambdas capture
    // nothing.
    struct step {
        const char* what;
        void (*after_freeze)(ints::var_seq&);
        std::vector<int> builder_after;
    };
    // The builder can still read the frozen elements, but a change needs storage of its own. In
    // "shrink then append" the 7 belongs in slot 3, where the frozen sequence has its 3, so
    // writing in place would be seen there. The always-true predicate of "unique" makes all
    // neighbours equal and leaves only the first element.
    const std::vector<step> steps = {
        {"append", [](ints::var_seq& v) { ints::append(v, 9); }, {1, 2, 3, 4, 5, 9}},
        {"shrink then append",
         [](ints::var_seq& v) {
             ints::shrink(v, 2);
             ints::append(v, 7);
         },
         {1, 2, 7}},
        {"set_nth", [](ints::var_seq& v) { ints::set_nth(v, 1, 100); }, {100, 2, 3, 4, 5}},
        {"unique", [](ints::var_seq& v) { v.unique([](int, int) { return true; }); }, {1}},
        {"free_seq", [](ints::var_seq& v) { ints::free_seq(v); }, {}},
        {"freeze again",
         [](ints::var_seq& v) {
             ints::shrink(v, 3);
             // Kept to the end: the builder reads it until it grows again.
             static ints::seq again;
             again = ints::freeze(v);
             EXPECT_EQ(ints::elements(again), (std::vector<int>{1, 2, 3}));
         },
         {1, 2, 3}},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.what);
        ints::var_seq v;
        for (int i = 1; i <= 5; ++i) ints::append(v, i);
        ints::seq frozen = ints::freeze(v);
        st.after_freeze(v);
        EXPECT_EQ(contents(frozen), (std::vector<int>{1, 2, 3, 4, 5}));
        EXPECT_EQ(contents(v), st.builder_after);
        // Growth normally releases the old buffer; from here on that must not be the one the
        // frozen sequence reads.
        for (int i = 0; i < 40; ++i) ints::append(v, i);  // several growths
        EXPECT_EQ(contents(frozen), (std::vector<int>{1, 2, 3, 4, 5}));
        // No scratch region is open in this test, so both are released by hand. If they still
        // shared storage it would be released twice.
        ints::free_seq(v);
        ints::free_seq(frozen);
    }
}

// Fills v's buffer (capacity 8) for two builders to share by move.  After
// the move neither owns it: it goes with the region it was grown in, and in
// the heap pool it stays (tests/lsan.supp names this function).
void fill_buffer_to_share(ints::var_seq& v) {
    for (int i = 1; i <= 8; ++i) ints::append(v, i);
}

TEST(Sequences, MoveLeavesBothBuildersUsable) {
    ints::var_seq from;
    fill_buffer_to_share(from);  // full buffer
    ints::var_seq to;
    // Both builders now read the same full buffer of 8, and the capacity leaves no room for
    // another element in it.
    ints::move(from, to);
    EXPECT_EQ(contents(to), contents(from));
    ints::append(to, 100);  // grows: must not release what `from` reads
    ints::append(from, 200);
    // Going back to 3 and appending writes 300 into slot 4. That must be slot 4 of the buffer `to`
    // got by growing, and `from` must still show its own 4.
    ints::shrink(to, 3);
    ints::append(to, 300);
    EXPECT_EQ(contents(from), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 200}));
    EXPECT_EQ(contents(to), (std::vector<int>{1, 2, 3, 300}));
    ints::free_seq(from);
    ints::free_seq(to);

    // From a temp_seq whose elements sit in its inline buffer.
    ints::gtemp_seq target;
    {
        ints::temp_seq local;
        ints::append(local, 5);
        ints::append(local, 6);
        // The inline buffer ends with local at the closing brace, so the elements have to be
        // copied into target; sharing the address would leave it dangling.
        ints::move(local, target);
    }
    EXPECT_EQ(contents(target), (std::vector<int>{5, 6}));
}

TEST(Sequences, TempSeqUsesItsInlineBufferFirst) {
    test_support::scratch_region region;
    ints::temp_seq t;
    // The bytes of the object itself, from its address up to but not including the end; a buffer
    // address in that range is the inline one.
    const auto* object_begin = reinterpret_cast<const char*>(&t);
    const auto* object_end = object_begin + sizeof(t);
    auto inside = [&](const int* p) {
        const auto* c = reinterpret_cast<const char*>(p);
        return c >= object_begin && c < object_end;
    };
    for (int i = 1; i <= 8; ++i) ints::append(t, i);
    EXPECT_TRUE(inside(ints::buffer_ptr(t)));
    // The inline room holds 8, so the ninth element moves the contents out of the object.
    ints::append(t, 9);
    EXPECT_FALSE(inside(ints::buffer_ptr(t)));
    EXPECT_EQ(contents(t), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // After handing out the 9 elements the builder starts over with length 0 and its inline
    // buffer, not with the larger one it had grown.
    ints::seq s = ints::freeze_and_reinit(t);
    EXPECT_EQ(ints::length(s), 9);
    EXPECT_EQ(ints::length(t), 0);
    EXPECT_TRUE(inside(ints::buffer_ptr(t)));
}

TEST(Sequences, GrowableIndicesAreCheckedAgainstLength) {
    test_support::scratch_region region;
    ints::var_seq v;
    // Capacity 10 with only 2 elements leaves slots 3 to 10 allocated but without a value, which
    // separates the check against length from one against capacity.
    ints::init_buffer(v, 10);
    ints::append(v, 1);
    ints::append(v, 2);
    EXPECT_EQ(ints::nth(v, 2), 2);
    EXPECT_THROW(ints::nth(v, 3), utils::constraint_error);  // within capacity, past length
    EXPECT_THROW(ints::nth(v, 0), utils::constraint_error);
    EXPECT_THROW(ints::set_nth(v, 3, 0), utils::constraint_error);
    EXPECT_THROW(ints::ptr_nth(v, 11), utils::constraint_error);
    EXPECT_THROW(ints::shrink(v, 11), utils::constraint_error);  // past the capacity
    EXPECT_EQ(ints::length(v), 2);
}

TEST(Sequences, FailedChecksRaiseConstraintError) {
    test_support::scratch_region region;
    // The null sequence is not the empty one: it stands for no sequence at all, and even asking
    // for its length raises, while the empty sequence is valid and has length 0.
    const ints::seq null = ints::null_seq();
    const ints::seq two = ints::to_seq(1, 2);
    ints::var_seq empty_builder;
    // Each case gets the same three arguments and uses what it needs. For the capacity overflow,
    // 0x40000000 is 1073741824; times 3 that is 3221225472, beyond a signed 32-bit number,
    // although half of it would fit again.
    const std::vector<std::pair<const char*, void (*)(ints::seq, ints::seq, ints::var_seq&)>>
        cases = {
            {"length of null",
             [](ints::seq n, ints::seq, ints::var_seq&) { (void)ints::length(n); }},
            {"nth of null", [](ints::seq n, ints::seq, ints::var_seq&) { (void)ints::nth(n, 1); }},
            {"elements of null",
             [](ints::seq n, ints::seq, ints::var_seq&) { (void)ints::elements(n); }},
            {"seq_equal with null",
             [](ints::seq n, ints::seq t, ints::var_seq&) { (void)ints::seq_equal(t, n); }},
            {"append null", [](ints::seq n, ints::seq, ints::var_seq& v) { ints::append(v, n); }},
            {"unique of null",
             [](ints::seq n, ints::seq, ints::var_seq&) { (void)ints::unique(n); }},
            {"linear_search of null",
             [](ints::seq n, ints::seq, ints::var_seq&) { (void)ints::linear_search(n, 1); }},
            {"nth past length",
             [](ints::seq, ints::seq t, ints::var_seq&) { (void)ints::nth(t, 3); }},
            {"nth 0", [](ints::seq, ints::seq t, ints::var_seq&) { (void)ints::nth(t, 0); }},
            {"only element of empty",
             [](ints::seq, ints::seq, ints::var_seq&) {
                 (void)ints::the_only_element(ints::empty());
             }},
            {"top of empty", [](ints::seq, ints::seq, ints::var_seq& v) { (void)ints::top(v); }},
            {"pop of empty", [](ints::seq, ints::seq, ints::var_seq& v) { ints::pop(v); }},
            {"capacity overflow",
             [](ints::seq, ints::seq, ints::var_seq&) {
                 (void)utils::sequences::bigger_length(0x40000000);
             }},
        };
    for (const auto& [what, call] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(call(null, two, empty_builder), utils::constraint_error);
    }
    // Checked last: the refused calls have not changed the sequence they were given.
    EXPECT_EQ(contents(two), (std::vector<int>{1, 2}));
}

TEST(Sequences, FrozenOperations) {
    test_support::scratch_region region;
    const std::vector<int> none;
    // Results without elements are the one shared empty sequence, so comparing with empty() is
    // enough to recognize them.
    EXPECT_EQ(ints::to_seq(std::span<const int>(none)), ints::empty());
    EXPECT_EQ(ints::copy_seq(ints::empty()), ints::empty());
    EXPECT_EQ(ints::make_seq(0), ints::empty());
    // New elements start as zero.
    EXPECT_EQ(contents(ints::make_seq(3)), (std::vector<int>{0, 0, 0}));

    const ints::seq one = ints::to_seq(7);
    // Joining makes a new sequence even when one side is empty. The comparison with == is about
    // identity, so joined and one differ although both contain 7.
    const ints::seq joined = ints::empty() & one;
    EXPECT_NE(joined, one);
    EXPECT_EQ(contents(joined), (std::vector<int>{7}));
    EXPECT_EQ(contents(one & 8), (std::vector<int>{7, 8}));
    EXPECT_EQ(contents(6 & one), (std::vector<int>{6, 7}));
    EXPECT_EQ(contents(ints::to_seq(1, 2) & ints::to_seq(3, 4)), (std::vector<int>{1, 2, 3, 4}));

    const std::vector<int> aaba = {1, 1, 2, 1};
    // Only neighbours are merged: the last 1 stays because a 2 stands before it.
    EXPECT_EQ(contents(ints::unique(ints::to_seq(std::span<const int>(aaba)))),
              (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(ints::unique(ints::empty()), ints::empty());

    const ints::seq s = ints::to_seq(std::span<const int>(aaba));
    EXPECT_EQ(ints::linear_search(s, 2), 3);
    // A search without a hit returns length + 1, here 4 + 1, so the result has to be compared with
    // the length before it is used as an index.
    EXPECT_EQ(ints::linear_search(s, 5), 5);
    // The copy is a different sequence with equal elements, which seq_equal accepts where == would
    // not.
    EXPECT_TRUE(ints::seq_equal(s, ints::copy_seq(s)));
    EXPECT_FALSE(ints::seq_equal(s, one));
    // Overwrites the element in place and returns the same sequence, so other holders of s see the
    // 9 too.
    EXPECT_EQ(ints::set_nth(s, 4, 9), s);
    EXPECT_EQ(ints::nth(s, 4), 9);
    EXPECT_EQ(ints::the_only_element(one), 7);

    ints::seq freed = ints::to_seq(3);
    // The variable is set to null by the release, so a later use raises instead of reading freed
    // storage.
    ints::free_seq(freed);
    EXPECT_TRUE(ints::is_null_seq(freed));
    ints::seq e = ints::empty();
    ints::free_seq(e);  // ignored
    EXPECT_EQ(e, ints::empty());
}

TEST(Sequences, BuilderOperations) {
    test_support::scratch_region region;
    ints::var_seq v;
    const std::vector<int> abc = {1, 2, 3};
    ints::append(v, std::span<const int>(abc));
    ints::append(v, ints::to_seq(4));
    // Source and target are the same builder, so the number of elements to copy must be fixed
    // before the length changes: 4 become 8.
    ints::append(v, v);  // appending itself doubles it
    EXPECT_EQ(contents(v), (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4}));
    int former = 0;
    // Takes off the last of 8 elements and hands it over in former; position 7, with value 3,
    // becomes the top.
    ints::pop(v, former);
    EXPECT_EQ(former, 4);
    EXPECT_EQ(ints::top(v), 3);
    *ints::ptr_top(v) = 30;
    EXPECT_EQ(ints::nth(v, 7), 30);
    ints::make_empty(v);
    EXPECT_EQ(ints::length(v), 0);

    const std::vector<int> runs = {5, 5, 6, 6, 6, 5};
    ints::append(v, std::span<const int>(runs));
    // Merges runs in place: 5, 5 and 6, 6, 6 shrink to one element each, and the last 5 is a run
    // of its own.
    ints::unique(v);
    EXPECT_EQ(contents(v), (std::vector<int>{5, 6, 5}));
    EXPECT_EQ(contents(ints::to_seq(v)), (std::vector<int>{5, 6, 5}));
    EXPECT_EQ(ints::length(v), 3);  // to_seq leaves the builder alone
}

TEST(Sequences, StatisticsHeading) {
    using spelling_like = utils::sequences::instance<std::uint32_t, 4, 8, "Spelling_Seqs">;
    using wide = utils::sequences::instance<char, 1234, 8, "Wide_Seqs">;
    EXPECT_EQ(spelling_like::statistics_heading(),
              "Spelling_Seqs statistics -- Element_Size = 4 bytes");
    // The size shown is the second template argument, not the size of the element type: char takes
    // one byte, yet 1,234 is printed.
    EXPECT_EQ(wide::statistics_heading(), "Wide_Seqs statistics -- Element_Size = 1,234 bytes");
}

TEST(Sequences, StatisticsReportFromVerbosityThree) {
    test_support::scratch_region region;
    using reported = utils::sequences::instance<int, 4, 8, "Reported_Seqs">;
    using silent = utils::sequences::instance<int, 4, 8, "Silent_Seqs">;
    // Being registered puts an instance among those asked for a report; with zero counts it must
    // still print nothing.
    silent::initialize();  // registered, but nothing happened
    reported::var_seq v;
    // Three elements in a first buffer of 8 give the 12 and 32 bytes expected below. Both
    // instances have names used only in this test, so other tests do not add to their counts.
    for (int i = 1; i <= 3; ++i) reported::append(v, i);

    auto report = [](int verbosity) {
        test_capture::fd_capture out(1);
        utils::statistics::do_print_statistics("T", verbosity);
        return out.text();
    };
    const std::string at3 = report(3);
    // Searched for as a piece of the text, since other instances may report in the same output.
    EXPECT_NE(at3.find("Reported_Seqs statistics -- Element_Size = 4 bytes\n"
                       "  Var_Seq_Elts_In_Use = 3 = 12 bytes.\n"
                       "  Var_Seq_Elts_Allocated = 8 = 32 bytes.\n"
                       "  In_Use = 3 = 12 bytes.\n"),
              std::string::npos)
        << at3;
    EXPECT_EQ(at3.find("Silent_Seqs"), std::string::npos);
    // The same builder is still alive and counted, so the lower verbosity alone keeps it out.
    EXPECT_EQ(report(2).find("Reported_Seqs"), std::string::npos);
}

// Where a sequence's buffer is allocated and where its release goes.
namespace sm = utils::storage_management;
using pool_ints = utils::sequences::instance<int, 4, 8, "Pool_Test_Int_Seqs">;

TEST(ContainerPools, VarSeqGrowsInTheCurrentPoolAndReleasesToTheOwner) {
    sm::subpools::subpool region("Seq_Region");
    pool_ints::var_seq v;
    const int* in_region = nullptr;
    {
        // Buffers are taken from region while this guard lives; after the closing brace the pool
        // that was current before is used again.
        sm::varying_pools::within_pool in(region);
        for (int i = 1; i <= 8; ++i) pool_ints::append(v, i);  // capacity 8, in the region
        in_region = pool_ints::buffer_ptr(v);
    }
    // Kept as a copy, so that the counts after the growth can be compared with it.
    const auto initial_before = sm::varying_pool_internals::initial_pool().get_memory_stats();
    // Capacity 8 is full, so a buffer of 12 is allocated outside the region. The old one must go
    // back to the pool it came from, not to the current one, which is why the deallocation count
    // of Initial_Pool stays the same.
    pool_ints::append(v, 9);  // grows in Initial_Pool; the old buffer goes back to the region
    EXPECT_EQ(sm::varying_pool_internals::initial_pool().get_memory_stats().allocations,
              initial_before.allocations + 1);
    EXPECT_EQ(sm::varying_pool_internals::initial_pool().get_memory_stats().deallocations,
              initial_before.deallocations);
    {
        sm::varying_pools::within_pool in(region);
        pool_ints::var_seq w;
        pool_ints::init_buffer(w, 8);  // the region hands the released buffer out again
        // Getting the same address again shows that the buffer really went back to the region.
        EXPECT_EQ(pool_ints::buffer_ptr(w), in_region);
    }
    EXPECT_EQ(pool_ints::elements(v), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The last buffer lies in Initial_Pool and does not go away with the region, so it is released
    // here.
    pool_ints::free_seq(v);
}

TEST(ContainerPools, TempSeqSpillsToTheTemporaryPoolAndReturnsItsBuffer) {
    auto& temp_pool = utils::sequences_pools::temp_seq_pool();
    // The pool is shared by the whole process, so the checks compare with this starting point and
    // not with zero.
    const auto before = temp_pool.get_memory_stats();
    {
        pool_ints::temp_seq t;
        for (int i = 1; i <= 8; ++i) pool_ints::append(t, i);
        EXPECT_EQ(temp_pool.get_memory_stats().allocations, before.allocations);  // inline
        // The ninth element exceeds the inline 8 and causes the single allocation from the
        // temporary pool.
        pool_ints::append(t, 9);
        EXPECT_EQ(temp_pool.get_memory_stats().allocations, before.allocations + 1);
        EXPECT_GT(temp_pool.get_memory_stats().bytes_in_use, before.bytes_in_use);
    }
    // The end of the block destroyed t, and that alone returned the buffer: bytes in use are back
    // at the start and one deallocation has been added.
    EXPECT_EQ(temp_pool.get_memory_stats().bytes_in_use, before.bytes_in_use);
    EXPECT_EQ(temp_pool.get_memory_stats().deallocations, before.deallocations + 1);
}

}  // namespace
