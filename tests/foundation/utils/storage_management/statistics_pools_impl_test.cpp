/*
 * Checks the bookkeeping of pools grouped in families: the counters of a pool, the totals of its
 * family, the printed reports, and what a pool leaves behind when it goes. Most tests make a
 * family under a name of their own, so the totals they read hold only their own traffic. A stub
 * pool logs sizes without handing out memory, which lets a test reach any count cheaply. Reports
 * go to descriptor 1, so a test opens a capture first, prints, and reads the text while the
 * capture is still in scope.
 */
#include "utils/storage_management/statistics_pools_impl.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/fd_capture.hpp"
#include "utils/startup.hpp"
#include "utils/storage_management.hpp"
#include "utils/storage_management/basic_pools.hpp"

namespace {

namespace sm = utils::storage_management;
namespace impl = sm::statistics_pools_impl;
using test_capture::fd_capture;

// A pool that only counts: tests drive its counters directly.
class counting_pool : public impl::statistics_pool {
public:
    // The tag is kept as a view, so its characters must outlive the pool; string literals do. A
    // null leaks pointer means the test doesn't count leak notices.
    counting_pool(impl::statistics_pools_statistics& family, std::string name, int* leaks = nullptr,
                  std::string_view tag = "TESTS.COUNTING_POOL")
        : impl::statistics_pool(family), name_(std::move(name)), leaks_(leaks), tag_(tag) {}
    // Leaving must happen here and not in the base destructor: by then name_ and leaks_ would be
    // gone, and a virtual call such as note_leak would no longer reach this class.
    ~counting_pool() override { leave_family(); }

    sm::storage_count storage_size() const override { return 0; }
    std::string pool_name_method() const override { return name_; }
    std::string_view external_tag() const override { return tag_; }
    void note_leak() override {
        if (leaks_ != nullptr) ++*leaks_;
    }

    // Goes straight to the log and bypasses do_allocate, so even a size near the counter's limit
    // costs no memory. The size is counted as given, with no rounding.
    void take(std::size_t size) { log_allocation(this, size, 8); }
    void give(std::size_t size) { log_deallocation(this, size, 8); }

protected:
    void* do_allocate(std::size_t, std::size_t) override { return nullptr; }
    void do_deallocate(void*, std::size_t, std::size_t) override {}

private:
    std::string name_;
    int* leaks_;
    std::string_view tag_;
};

std::string stats_text(const impl::memory_stats& s) {
    fd_capture out(1);
    impl::dump_stats(s);
    return out.text();
}

TEST(StatisticsPools, DumpStatsShowsOnlyThePartsThatApply) {
    struct case_ {
        impl::memory_stats stats;
        std::string text;
    };
    // The fields are bytes in use, high water, bytes freed, allocations, deallocations. The
    // allocation part vanishes when both counts are zero, and the high water is printed only when
    // it differs from the bytes in use: 5,000 against 100 shows it, 3,456 against 3,456 doesn't.
    const std::vector<case_> cases = {
        {{0, 0, 0, 0, 0}, " 0 bytes(0 freed)"},
        {{3'456, 3'456, 0, 12, 0}, " 12 allocs; 3,456 bytes(0 freed)"},
        {{100, 5'000, 4'900, 7, 3},
         " 7-3 allocs; 100 bytes(4,900 freed); high water = 5,000 bytes"},
        {{0, 64, 64, 0, 0}, " 0 bytes(64 freed); high water = 64 bytes"},
        {{sm::byte_count_last, sm::byte_count_last, sm::byte_count_last, 2, 1},
         " 2-1 allocs; 4,294,967,295 bytes(4,294,967,295 freed)\n  bytes-in-use overflowed!\n"
         "  freed bytes overflowed!"},
    };
    for (const case_& c : cases) EXPECT_EQ(stats_text(c.stats), c.text);
}

TEST(StatisticsPools, ByteCountsSaturateAndStaySaturated) {
    auto& family = impl::make_family("Saturating_Family", 1);
    counting_pool p(family, "Big");
    p.take(sm::byte_count_last - 10);
    // The exact sum would lie 90 past the last representable count, so the counter stops at that
    // last value instead of wrapping to a small number.
    p.take(100);
    EXPECT_EQ(p.stats.bytes_in_use, sm::byte_count_last);
    // Once saturated, the true amount in use is unknown, so subtracting 50 would give a false
    // figure. The count of freed bytes has not overflowed and still moves, to exactly 50.
    p.give(50);
    EXPECT_EQ(p.stats.bytes_in_use, sm::byte_count_last);
    EXPECT_EQ(p.stats.high_water_mark, sm::byte_count_last);
    EXPECT_EQ(p.stats.bytes_deallocated, 50u);
    EXPECT_EQ(impl::get_totals(family).bytes_in_use, sm::byte_count_last);
    fd_capture out(1);
    impl::print_family(family, 4);
    EXPECT_NE(out.text().find("  bytes-in-use overflowed!"), std::string::npos);
}

TEST(StatisticsPools, ALeakingPoolIsReportedOnceAndLeavesTheFamilyTotal) {
    auto& family = impl::make_family("Leaking_Family", 1);
    // Declared before the pools because locals die in reverse order: keeper still holds 10 bytes
    // at the end of the test and can write here while it is destroyed.
    int leaks = 0;
    counting_pool keeper(family, "Keeper", &leaks);
    keeper.take(10);
    {
        counting_pool leaking(family, "Leaker", &leaks);
        leaking.take(300);
        leaking.give(100);
        counting_pool tidy(family, "Tidy", &leaks);
        tidy.take(40);
        tidy.give(40);
        // Keeper holds 10, Leaker 300 - 100 = 200 and Tidy 40 - 40 = 0, which makes 210.
        EXPECT_EQ(impl::get_totals(family).bytes_in_use, 210u);
        EXPECT_EQ(impl::pool_count(family), 3u);
    }
    // Only Leaker went with bytes outstanding. Its 200 are taken out of the family total, 210 -
    // 200 = 10, so the total again matches the pools that remain.
    EXPECT_EQ(leaks, 1);
    EXPECT_EQ(impl::get_totals(family).bytes_in_use, 10u);
    EXPECT_EQ(impl::pool_count(family), 1u);
    // The totals keep counting pools that are gone.
    EXPECT_EQ(impl::get_totals(family).allocations, 3);
    // One release each by Leaker and Tidy; removing the leaked bytes doesn't count as a
    // deallocation.
    EXPECT_EQ(impl::get_totals(family).deallocations, 2);
}

// The family report: header, totals, and at verbosity 2 and more the pools
// biggest first, the total and the "bingo" line.
TEST(StatisticsPools, FamilyReportListsPoolsBiggestFirstWithTiesByHighWaterNameAndAddress) {
    auto& family = impl::make_family("Report_Family", 1);
    counting_pool small(family, "Small");
    counting_pool alpha(family, "Alpha");
    counting_pool beta(family, "Beta");
    counting_pool peak(family, "Peak");
    counting_pool empty(family, "Empty");
    small.take(5);
    alpha.take(2'000);
    beta.take(2'000);
    peak.take(3'000);
    peak.give(1'000);  // 2,000 in use like Alpha and Beta, but a higher mark

    {
        fd_capture out(1);
        // Verbosity 1 stops after the totals. The high water is the family's own peak, 5 + 2,000 +
        // 2,000 + 3,000 = 7,005, reached just before Peak gave 1,000 back.
        impl::print_family(family, 1);
        EXPECT_EQ(out.text(),
                  "Report_Family Statistics_Pools statistics -- 5 pools\n"
                  "  Report_Family total: 4-1 allocs; 6,005 bytes(1,000 freed); high water = 7,005 "
                  "bytes\n");
    }
    {
        fd_capture out(1);
        // At this verbosity the threshold is 1 byte, so Empty is counted among the 5 pools but
        // gets no line, and the header says 4. Peak leads its equals by high water; Beta precedes
        // Alpha because names tie-break in descending order.
        impl::print_family(family, 4);
        EXPECT_EQ(out.text(),
                  "Report_Family Statistics_Pools statistics -- 5 pools (4 >= 1)\n"
                  "  Report_Family total: 4-1 allocs; 6,005 bytes(1,000 freed); high water = 7,005 "
                  "bytes\n"
                  "  Allocations - Deallocations = 3\n"
                  "    Counting_Pool under-constr Peak 1-1 allocs; 2,000 bytes(1,000 freed); high "
                  "water = 3,000 bytes\n"
                  "    Counting_Pool under-constr Beta 1 allocs; 2,000 bytes(0 freed)\n"
                  "    Counting_Pool under-constr Alpha 1 allocs; 2,000 bytes(0 freed)\n"
                  "    Counting_Pool under-constr Small 1 allocs; 5 bytes(0 freed)\n"
                  "  Total 6,005 bytes\n");
    }
    {
        // Verbosity 2: the threshold grows by tens until in-use / 100 fits
        // under it: 6,005 / 100 = 60, so 100.
        fd_capture out(1);
        impl::print_family(family, 2);
        const std::string text = out.text();
        EXPECT_NE(text.find("-- 5 pools (3 >= 100)\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("Small"), std::string::npos);
        // Small, with 5 bytes, is below the threshold of 100, so this sum covers just the three
        // listed pools, 3 * 2,000, and falls short of the family's 6,005.
        EXPECT_NE(text.find("  Total 6,000 bytes\n"), std::string::npos);
        EXPECT_EQ(text.find("bingo"), std::string::npos);  // only at threshold 1
    }
}

TEST(StatisticsPools, EqualPoolsWithEqualNamesGoHigherAddressFirst) {
    // Both pools share a name, so the differing tags, printed as First and Second, are what tells
    // their lines apart.
    auto& family = impl::make_family("Twins_Family", 1);
    // Members of one object: `second` lies at the higher address.
    struct twins {
        counting_pool first;
        counting_pool second;
    } t{{family, "Twin", nullptr, "TESTS.FIRST"}, {family, "Twin", nullptr, "TESTS.SECOND"}};
    // Equal amounts leave bytes in use and high water tied at 10, and the names tie too, so the
    // address alone decides the order.
    t.first.take(10);
    t.second.take(10);
    fd_capture out(1);
    impl::print_family(family, 4);
    const std::string text = out.text();
    EXPECT_LT(text.find("Second under-constr Twin"), text.find("First under-constr Twin")) << text;
}

TEST(StatisticsPools, AFamilyWithoutPoolsPrintsAnEmptyReport) {
    auto& family = impl::make_family("Empty_Family", 1);
    fd_capture out(1);
    // With no pools the header drops its threshold part, yet the difference and total lines are
    // still printed, with zeros.
    impl::print_family(family, 2);
    EXPECT_EQ(out.text(),
              "Empty_Family Statistics_Pools statistics -- 0 pools\n"
              "  Empty_Family total: 0 bytes(0 freed)\n"
              "  Allocations - Deallocations = 0\n"
              "  Total 0 bytes\n");
}

TEST(StatisticsPools, ACleanGivesEveryByteBackAndKeepsTheHighWaterMark) {
    auto& family = impl::make_family("Clean_Family", 1);
    counting_pool p(family, "Cleaned");
    p.take(100);
    p.take(20);
    p.give(20);
    // At this point 100 bytes are in use and 20 are freed. Cleaning resets the pool's own counters
    // but not its peak of 100 + 20 = 120.
    p.log_clean();
    EXPECT_EQ(p.stats.bytes_in_use, 0u);
    EXPECT_EQ(p.stats.allocations, 0);
    EXPECT_EQ(p.stats.deallocations, 0);
    EXPECT_EQ(p.stats.bytes_deallocated, 0u);
    EXPECT_EQ(p.stats.high_water_mark, 120u);
    // The family keeps the history the pool drops: 20 bytes from the give plus 100 from the clean,
    // and one deallocation for each of the two.
    EXPECT_EQ(impl::get_totals(family).bytes_deallocated, 120u);
    EXPECT_EQ(impl::get_totals(family).deallocations, 2);
}

TEST(Tags, TagImageKeepsTheLastPartInMixedCase) {
    struct case_ {
        const char* tag;
        const char* image;
    };
    // A letter is upper case only at the start of a part or after an underscore, so the Y behind
    // the digit in X2Y_Z turns lower. SEQUENCE_NODE keeps the part in front of it as well, and a
    // tag without dots is used whole.
    const case_ cases[] = {
        {"UTILS.STORAGE_MANAGEMENT.BASIC_POOLS.LEAKY_POOL", "Leaky_Pool"},
        {"UTILS.STORAGE_MANAGEMENT.SUBPOOLS.SUBPOOL", "Subpool"},
        {"A.B.SEQUENCE_NODE", "B.Sequence_Node"},
        {"UTILS.X2Y_Z", "X2y_Z"},
        {"NODOTS", "Nodots"},
    };
    for (const case_& c : cases) EXPECT_EQ(utils::tags::tag_image(c.tag), c.image) << c.tag;
}

TEST(DumpPool, LeakyPoolLineReadsClassUnderConstructionNameAndStatistics) {
    utils::startup::initialize_pools();
    sm::basic_pools::leaky_pool pool("Initial_Pool");
    std::vector<void*> blocks;
    // Twelve blocks of 280 bytes count 288 each with the heap allowance.
    for (int i = 0; i < 12; ++i) blocks.push_back(pool.allocate(280, 8));
    {
        fd_capture out(1);
        // 12 * 288 = 3,456 bytes. Nothing was freed yet, so the peak equals the bytes in use and
        // no high water is printed.
        sm::dump_pool(pool);
        EXPECT_EQ(out.text(),
                  "Leaky_Pool under-constr Initial_Pool 12 allocs; 3,456 bytes(0 freed)\n");
    }
    // Size and alignment repeat those of the allocation. The blocks must go back before the pool
    // is destroyed at the end of the test.
    for (void* b : blocks) pool.deallocate(b, 280, 8);
}

}  // namespace
