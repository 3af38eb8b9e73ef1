#include "st/html_listings/overview_pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "overview_pages_fixture.hpp"
#include "utils/exceptions.hpp"

namespace {

using namespace overview_pages_test_support;

// Inspection 2 against inspection 1: an unchanged file and a quiet one in
// core/, util.adb moved from old/ to new/ (a rename), gone.adb dropped,
// fresh.adb new and without its source; alpha.adb and Beta.adb with equal
// counts.
const std::vector<file_spec> small_inspection = {
    {"src/old/gone.adb",
     "",
     dropped_enum::IS_DROPPED,
     {1},
     K::DEAD_STORE_WARNING,
     {},
     {},
     {0, 2, 0},
     12,
     false},
    {"src/old/util.adb",
     "lib",
     dropped_enum::HAS_BEEN_RENAMED,
     {1},
     K::DIVIDE_BY_ZERO_CHECK,
     {},
     {},
     {0, 0, 1},
     7,
     false},
    {"src/core/engine.adb",
     "core",
     current,
     {1, 2},
     K::DIVIDE_BY_ZERO_CHECK,
     {2, 0, 0},
     {0, 1, 0},
     {},
     1234,
     false},
    {"src/core/quiet.adb", "core", current, {1, 2}, K::DIVIDE_BY_ZERO_CHECK, {}, {}, {}, 10, false},
    {"src/new/util.adb",
     "lib",
     current,
     {2},
     K::DIVIDE_BY_ZERO_CHECK,
     {0, 0, 1},
     {},
     {0, 0, 1},
     9,
     false},
    {"src/new/fresh.adb",
     "lib",
     current,
     {2},
     K::NUMERIC_OVERFLOW_CHECK,
     {},
     {1, 0, 0},
     {},
     5,
     true},
    {"src/core/Beta.adb",
     "core",
     current,
     {1, 2},
     K::NON_ANALYZED_CALL_WARNING,
     {0, 0, 1},
     {},
     {},
     0,
     false},
    {"src/core/alpha.adb",
     "core",
     current,
     {1, 2},
     K::NON_ANALYZED_CALL_WARNING,
     {0, 0, 1},
     {},
     {},
     0,
     false},
};

// A partitioned inspection with a history database and every button: the
// "-/+" column marks the dropped and the new file; the renamed file is in
// neither the hot spots, the source list nor the tabs.
TEST_F(OverviewPages, PartitionedWithHistory) {
    with_database();
    partitioned(2);
    settings.race_conditions = true;
    settings.gen_error_history = true;
    settings.generate_class_list = true;
    settings.gen_message_status = true;
    settings.annotation_report = true;
    write(small_inspection, {true, true});
    for (const char* name : {"index.html", "titlebar.html", "dirlist.html", "sourcelist.html",
                             "overview.html", "overview_tabs.html", "partitions_for_files.html"})
        expect_golden("partitioned_with_history", name);
}

// One partition without a history database or message status pages: no
// onLoad handler on the frameset, no optional button, plain names in the
// tab strip.
TEST_F(OverviewPages, SinglePartitionWithoutHistory) {
    write({
        {"src/core/engine.adb",
         "core",
         current,
         {2},
         K::DIVIDE_BY_ZERO_CHECK,
         {},
         {2, 1, 0},
         {},
         30,
         false},
        {"src/core/quiet.adb",
         "core",
         current,
         {2},
         K::DIVIDE_BY_ZERO_CHECK,
         {},
         {},
         {},
         10,
         false},
        {"src/top.adb", "", current, {2}, K::DEAD_STORE_WARNING, {}, {0, 0, 3}, {}, 0, true},
    });
    for (const char* name : {"index.html", "titlebar.html", "overview.html", "overview_tabs.html"})
        expect_golden("single_without_history", name);
    EXPECT_FALSE(fs::exists(html("partitions_for_files.html")));
}

// Without any message the overview says so and has no table; the title
// bar still shows the check totals.
TEST_F(OverviewPages, NoMessages) {
    with_database();
    write({
        {"src/core/quiet.adb",
         "core",
         current,
         {1, 2},
         K::DIVIDE_BY_ZERO_CHECK,
         {},
         {},
         {},
         1000,
         false},
        {"src/old/gone.adb",
         "",
         dropped_enum::IS_DROPPED,
         {1},
         K::DIVIDE_BY_ZERO_CHECK,
         {},
         {},
         {},
         0,
         false},
    });
    expect_golden("no_messages", "overview.html");
    EXPECT_EQ(title_bar_totals(), (std::vector<std::string>{"1,000", "1,000", "    100.00%"}));
}

TEST_F(OverviewPages, NoChecksAnalyzedIsAllPassed) {
    write({{"q.adb", "", current, {2}, K::DEAD_STORE_WARNING, {}, {}, {}, 0, false}});
    EXPECT_EQ(title_bar_totals(), (std::vector<std::string>{"0", "0", "100.00%"}));
}

TEST_F(OverviewPages, NothingWithoutFiles) {
    write({});
    EXPECT_TRUE(test_support::files_under(out_.path() / "html").empty());
}

// Each optional button of the title bar appears for its own setting alone,
// between the navigation buttons and Help.
struct button_case {
    const char* name;
    // Sets the button's setting in the configuration or in the run's.
    void (*set)(st::run_settings& settings);
    const char* value;  // null: no optional button
};

// Shown by its name in test lists and failures, not as the bytes of its
// pointers.
void PrintTo(const button_case& c, std::ostream* os) { *os << c.name; }

class TitleBarButtons : public OverviewPages, public ::testing::WithParamInterface<button_case> {};

TEST_P(TitleBarButtons, AppearsForItsSetting) {
    GetParam().set(settings);
    write({{"q.adb", "", current, {2}, K::DEAD_STORE_WARNING, {}, {}, {}, 0, false}});
    std::vector<std::string> expected = {"<<", ">>"};
    if (GetParam().value != nullptr) expected.push_back(GetParam().value);
    expected.push_back("Help");
    const test_support::html_document doc(page("titlebar.html"));
    EXPECT_EQ(doc.attributes("input", "value"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Each, TitleBarButtons,
    ::testing::Values(
        button_case{"RaceConditions",
                    [](st::run_settings& settings) { settings.race_conditions = true; },
                    "Race Conditions"},
        button_case{"History",
                    [](st::run_settings& settings) {
                        settings.gen_error_history = true;
                        settings.has_history_database = true;
                    },
                    "History"},
        // The history needs a history database.
        button_case{"HistoryWithoutDatabase",
                    [](st::run_settings& settings) { settings.gen_error_history = true; }, nullptr},
        button_case{"ModuleList",
                    [](st::run_settings& settings) { settings.generate_class_list = true; },
                    "Module List"},
        button_case{"Messages",
                    [](st::run_settings& settings) { settings.gen_message_status = true; },
                    "Messages"},
        button_case{"Annotations",
                    [](st::run_settings& settings) { settings.annotation_report = true; },
                    "Annotations"},
        button_case{"None", [](st::run_settings&) {}, nullptr}),
    [](const ::testing::TestParamInfo<button_case>& info) { return std::string(info.param.name); });

// Four partitions of which 2 and 4 failed, 3 the last good one: the row of
// all partitions, links for 1 and 3, partition 2 skipped, nothing for 4.
TEST_F(OverviewPages, PartitionListSkipsFailedPartitions) {
    partitioned(3);
    write({{"q.adb", "", current, {2}, K::DEAD_STORE_WARNING, {}, {}, {}, 0, false}},
          {true, false, true, false});
    const std::string list = page("partitions_for_files.html");
    const test_support::html_document doc(list);
    EXPECT_EQ(doc.texts("td"), (std::vector<std::string>{"All Partitions", "Partition 1",
                                                         "Partition 2 (skipped)", "Partition 3"}));
    EXPECT_EQ(
        doc.attributes("a", "href"),
        (std::vector<std::string>{"dirlist.html", "Part1_dirlist.html", "Part3_dirlist.html"}));
    EXPECT_EQ(doc.attributes("a", "onclick").back(),
              "part_srclist_click('Part3_sourcelist.html', 'E3')");
    test_support::expect_names_listed(list);
}

// The last good partition is linked even when its flag says otherwise.
TEST_F(OverviewPages, LastGoodPartitionIsAlwaysLinked) {
    partitioned(2);
    write({{"q.adb", "", current, {2}, K::DEAD_STORE_WARNING, {}, {}, {}, 0, false}}, {false});
    const test_support::html_document doc(page("partitions_for_files.html"));
    EXPECT_EQ(doc.texts("td"),
              (std::vector<std::string>{"All Partitions", "Partition 1 (skipped)", "Partition 2"}));
}

// A name that holds HTML and script meta characters stays text in the
// pages, a plain value in their attributes and a string in their scripts.
TEST_F(OverviewPages, OddNamesStayTextAttributesAndStrings) {
    settings.gen_message_status = true;
    const std::string nick = "a<b>&'q\".adb";
    write(
        {{"src/" + nick, "p'q", current, {2}, K::DEAD_STORE_WARNING, {}, {1, 0, 0}, {}, 0, false}});
    const std::string rel = "p'q/" + nick;

    const test_support::html_document overview(page("overview.html"));
    ASSERT_TRUE(overview.parsed());
    EXPECT_EQ(overview.attributes("a", "href"), (std::vector<std::string>{rel + "-sum.html"}));
    EXPECT_EQ(overview.attributes("a", "onclick"),
              (std::vector<std::string>{
                  "top.set_index_tabs_anchor('p\\x27q/a\\x3Cb\\x3E&\\x27q\\x22.adb-sum.html')"}));

    const test_support::html_document tabs(page("overview_tabs.html"));
    ASSERT_TRUE(tabs.parsed());
    const std::vector<std::string> anchors = tabs.attributes("a", "name");
    EXPECT_EQ(anchors, (std::vector<std::string>{"overview.html", rel + "-overview",
                                                 rel + "-sum.html", rel + "-frameset.html"}));
    const std::vector<std::string> clicks = tabs.attributes("a", "onclick");
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.front(),
              "top.click_on_index_tab(window,'p\\x27q/a\\x3Cb\\x3E&\\x27q\\x22.adb-sum.html')");
    EXPECT_EQ(tabs.attributes("img", "onclick").front(),
              "top.msg_status_popup_or_give_focus('p\\x27q', "
              "'a\\x3Cb\\x3E&\\x27q\\x22.adb-status.html', true, '#', "
              "'message_status_000', 'not_set', 'not_set')");
    const std::vector<std::string> cells = tabs.texts("td");
    EXPECT_NE(std::find(cells.begin(), cells.end(), nick), cells.end());
}

}  // namespace
