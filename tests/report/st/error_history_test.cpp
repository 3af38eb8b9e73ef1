/*
 * Checks how messages are counted per inspection id, severity level and directory, and how the
 * totals are drawn as a GIF chart. The counting tests feed `error_history_counter` by hand with
 * `add_message`, then call `finish`, which yields a total and a list of directories; `ids` builds
 * the input ranges and `column` flattens a count table for comparison. The database test gets the
 * same kind of result from `gen_error_history` over stored messages. The chart tests fill a count
 * table, write it to a scratch directory and read the image back through `gif`.
 */
#include "st/error_history.hpp"

#include <gd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "db/xml/database.hpp"
#include "st/run_context.hpp"
#include "support/report_state.hpp"
#include "support/scratch_directory.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/exceptions.hpp"

namespace {

using namespace st::error_history;
namespace ns = utils::arithmetic::number_sets;

// Both ends of a pair are included, so `{3, 5}` holds 3, 4 and 5, and `{8, 8}` holds the single id
// 8.
db::int_set ids(std::vector<std::pair<int, int>> ranges) {
    std::vector<ns::int_range> r;
    for (auto [first, last] : ranges) r.push_back(ns::int_closed_range(first, last));
    return ns::ranges_to_int_set(r);
}

// Element i of the result belongs to id `c.from() + i`, not to id i: for a table over 3 to 4,
// element 0 is the count at id 3.
std::vector<int> column(const inspections_error_counts& c, severity level) {
    std::vector<int> result;
    for (db::inspection_id_type id = c.from(); id <= c.to(); ++id) result.push_back(c(id, level));
    return result;
}

TEST(ErrorHistoryCounts, EachRangeCountsAtEveryIdItHolds) {
    error_history_counter counter(1, 9);
    counter.add_message("src/p/a.adb", true, severity::HIGH, ids({{3, 5}, {8, 8}}));
    counter.add_message("src/p/b.adb", true, severity::HIGH, ids({{5, 6}}));
    counter.add_message("src/q/c.adb", true, severity::LOW, ids({{1, 1}}));
    // `finish` is called on an rvalue, so the counter is spent here and takes no more messages.
    const error_history_result r = std::move(counter).finish();
    // Id 5 lies in `{3, 5}` of the first message and in `{5, 6}` of the second, so the fifth
    // element is 2; id 7 lies in no range and stays 0.
    EXPECT_EQ(column(r.total, severity::HIGH), (std::vector<int>{0, 0, 1, 1, 2, 1, 0, 1, 0}));
    EXPECT_EQ(column(r.total, severity::MEDIUM), std::vector<int>(9, 0));
    EXPECT_EQ(column(r.total, severity::LOW), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(r.directories.size(), 2u);
    EXPECT_EQ(r.directories[0].dir, "src/p/");
    // Both HIGH messages come from src/p/, so that directory's column must equal the total's,
    // while src/q/ has none at this level.
    EXPECT_EQ(column(r.directories[0].errors, severity::HIGH), column(r.total, severity::HIGH));
    EXPECT_EQ(r.directories[1].dir, "src/q/");
    EXPECT_EQ(column(r.directories[1].errors, severity::HIGH), std::vector<int>(9, 0));
}

TEST(ErrorHistoryCounts, DirectoriesListedFromTheirFirstMessageInBytewiseOrder) {
    error_history_counter counter(1, 2);
    counter.add_message("b/x.adb", false, severity::HIGH, ids({{1, 2}}));  // not countable
    counter.add_message("B/y.adb", true, severity::MEDIUM,
                        ids({{-3, 2}}));  // reaches below 1: skipped
    counter.add_message("a/z.java", true, severity::MEDIUM, ids({{2, 2}}));
    counter.add_message("a.adb", true, severity::LOW, ids({{1, 1}}));  // no directory part
    const error_history_result r = std::move(counter).finish();
    std::vector<std::string> dirs;
    for (const directory_info& d : r.directories) dirs.push_back(d.dir);
    // Upper case sorts before lower case ('B' is 0x42, 'a' is 0x61) and the empty name comes
    // first. The indexes 1 and 3 used below depend on this order.
    EXPECT_EQ(dirs, (std::vector<std::string>{"", "B/", "a/", "b/"}));
    EXPECT_EQ(column(r.directories[3].errors, severity::HIGH), (std::vector<int>{0, 0}));
    // The range -3 to 2 is not clipped to 1 to 2: the whole range is left out, so ids 1 and 2 both
    // stay at 0 for this directory.
    EXPECT_EQ(column(r.directories[1].errors, severity::MEDIUM), (std::vector<int>{0, 0}));
    EXPECT_EQ(column(r.total, severity::MEDIUM), (std::vector<int>{0, 1}));
    EXPECT_EQ(column(r.total, severity::LOW), (std::vector<int>{1, 0}));
}

TEST(ErrorHistoryCounts, IdsOutsideTheStoredWindowAreRefused) {
    error_history_counter counter(3, 4);
    // Id 4 is inside the window 3 to 4, but 5 is past its end, and one id too high is enough to
    // refuse the message.
    EXPECT_THROW(counter.add_message("a/b.adb", true, severity::LOW, ids({{4, 5}})),
                 utils::constraint_error);
    const inspections_error_counts c(3, 4);
    EXPECT_THROW(c(2, severity::LOW), utils::constraint_error);
    // Id 3 is valid here, so it is the level that is refused: the table keeps no counts for
    // SUPPRESSED.
    EXPECT_THROW(c(3, severity::SUPPRESSED), utils::constraint_error);
}

// Counting from the database in use: every stored inspection, each
// message at its level.
class ErrorHistoryFromTheDatabase : public test_support::report_history_test {};

TEST_F(ErrorHistoryFromTheDatabase, StoredMessagesCountAtTheirIds) {
    namespace dbx = db::xml::database;
    using utils::spellings::intern;
    config().database_path = intern(dir.file("hist"));
    start_inspection(1, 8);
    // Stores one message of the given kind for a file, then sets its text and its range of
    // inspections.
    const auto add = [&](const char* file, be::be_messages::be_message_subkind kind,
                         const char* key, db::int_set range) {
        const db::source_file_id_type f = dbx::get_source_file_id(source(file));
        const auto r = dbx::add_one_message(intern("t"), utils::spellings::no_spelling, f,
                                            {0, kind, intern(key)}, 1);
        dbx::update_error_message(r.message_id, utils::spellings::no_spelling, intern("t"),
                                  intern("CHECK_WILL_FAIL"), utils::spellings::no_spelling);
        // The range is written straight into the stored message, so the test chooses the
        // inspections a message was seen in without running each of them.
        dbx::stored_message(r.message_id).inspection_range = range;
    };
    std::filesystem::create_directories(dir.path() / "src" / "b");
    add("a.adb", be::be_messages::be_message_subkind::ARRAY_INDEXING_CHECK, "k1",
        ids({{3, 5}, {8, 8}}));
    add("b/c.java", be::be_messages::be_message_subkind::PROCEDURE_DOES_NOT_RETURN_ERROR, "k2",
        ids({{1, 8}}));
    const st::run_context run(handle, 8, db::no_inspection_id, nullptr,
                              {.has_history_database = true});
    const error_history_result r =
        gen_error_history(run, every_stored_inspection, every_stored_inspection);
    ASSERT_EQ(r.total.from(), handle.first_stored_id());
    ASSERT_EQ(r.total.to(), 8);
    // The database may start later than id 1. It must still hold id 3, or the first range would be
    // cut and the test would prove less.
    ASSERT_LE(r.total.from(), 3);
    std::vector<int> all(std::size_t(8 - r.total.from() + 1), 0);
    // The levels are added together because the test checks where a message counts, not which
    // level it is given.
    for (severity level : {severity::LOW, severity::MEDIUM, severity::HIGH}) {
        const std::vector<int> c = column(r.total, level);
        for (std::size_t i = 0; i < c.size(); ++i) all[i] += c[i];
    }
    const std::vector<int> expected{0, 0, 1, 1, 1, 0, 0, 1};  // ids 1 .. 8
    // `expected` is written for ids 1 to 8, so the ids before the first stored one are dropped:
    // with `from()` at 3, two elements go and six remain.
    EXPECT_EQ(all, std::vector<int>(expected.begin() + (r.total.from() - 1), expected.end()));
    // The error that is neither a warning nor a check counts nowhere, but its
    // directory is listed.
    ASSERT_EQ(r.directories.size(), 2u);
    EXPECT_EQ(r.directories[0].dir, "src/");
    EXPECT_EQ(r.directories[1].dir, "src/b/");
}

// Owns the decoded image and frees it at the end of the scope. `image` stays null when the file
// cannot be opened or decoded, so a test must check it before it calls `colours`, which reads the
// image unconditionally.
struct gif {
    explicit gif(const std::string& name) {
        FILE* f = std::fopen(name.c_str(), "rb");
        if (f != nullptr) {
            image = gdImageCreateFromGif(f);
            std::fclose(f);
        }
    }
    ~gif() {
        if (image != nullptr) gdImageDestroy(image);
    }
    std::set<unsigned long> colours() const {
        std::set<unsigned long> result;
        for (int y = 0; y < gdImageSY(image); ++y)
            for (int x = 0; x < gdImageSX(image); ++x) {
                const int c = gdImageGetPixel(image, x, y);
                // A pixel of a palette image is an index, so its colour is looked up and packed as
                // 0xRRGGBB: red 0xCC, green 0x33 and blue 0x33 give 0xCC3333.
                result.insert((unsigned long)(gdImageRed(image, c)) << 16 |
                              gdImageGreen(image, c) << 8 | gdImageBlue(image, c));
            }
        return result;
    }
    gdImagePtr image = nullptr;
};

TEST(ErrorHistoryChart, StackedBarsOfTheThreeLevelsInAGif) {
    test_support::scratch_directory d("history_chart");
    inspections_error_counts total(4, 6);
    for (severity level : {severity::LOW, severity::MEDIUM, severity::HIGH})
        for (int id = 4; id <= 6; ++id)
            for (int n = 0; n < id; ++n) total.add_one(id, level);
    const std::string name = d.file("Total_Errors.gif");
    total_error_count_output(total, name, 450, 300);
    const gif chart(name);
    ASSERT_NE(chart.image, nullptr);
    EXPECT_EQ(gdImageSX(chart.image), 450);
    EXPECT_EQ(gdImageSY(chart.image), 300);
    const std::set<unsigned long> colours = chart.colours();
    for (unsigned long c : {0xCC3333ul, 0xFFFF66ul, 0x009966ul, 0xFFFFFFul})
        EXPECT_TRUE(colours.contains(c)) << std::hex << c;
}

TEST(ErrorHistoryChart, OneInspectionIsDrawnWithATitle) {
    test_support::scratch_directory d("history_chart");
    // The smallest history, where first and last id are the same. Only HIGH has a count, so its
    // colour must appear without help from the other levels.
    inspections_error_counts total(7, 7);
    total.add_one(7, severity::HIGH);
    const std::string name = d.file("one.gif");
    total_error_count_output(total, name, 450, 300, "History");
    const gif chart(name);
    ASSERT_NE(chart.image, nullptr);
    EXPECT_EQ(gdImageSX(chart.image), 450);
    EXPECT_TRUE(chart.colours().contains(0xCC3333ul));
}

}  // namespace
