/*
 * Checks the race condition summary and the partition list, two pages made from one tally of
 * counts per partition. The tests follow the order of a run: initialize_error_tally fixes the
 * number of partitions, save_error_tally fills in those that succeeded, and write_pages then
 * writes both pages into a scratch directory. The pages are compared with golden files or read
 * back for their links and texts. The tally is shared state, so the fixture resets it before and
 * after each of its tests.
 */
#include "st/race_post_html.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "st/inspection_configuration.hpp"
#include "st/output_paths.hpp"
#include "support/golden_files.hpp"
#include "support/html_document.hpp"
#include "support/report_state.hpp"
#include "support/scratch_directory.hpp"
#include "utils/exceptions.hpp"
#include "utils/spellings.hpp"

namespace {

using namespace st::race_post_html;
using be::be_messages::be_message_subkind;
namespace config = st::inspection_configuration;
using test_support::scratch_directory;

// Fills the counts in the order in which the array stores them: races(1, 2, 3) holds {1, 2, 3}, as
// the last test checks.
rc_summary_array races(int reentrant, int daemon, int mismatched) {
    rc_summary_array a;
    a[be_message_subkind::UNLOCKED_REENTRANT_UPDATE_ERROR] = reentrant;
    a[be_message_subkind::UNLOCKED_SHARED_DAEMON_UPDATE_ERROR] = daemon;
    a[be_message_subkind::MISMATCHED_LOCKED_UPDATE_ERROR] = mismatched;
    return a;
}

class RacePages : public test_support::report_state_test {
protected:
    RacePages() : d_("race_pages") {}
    void SetUp() override {
        report_state_test::SetUp();
        // After this there is no tally and rc_summary() is null until a test initializes one; the
        // test of the missing tally depends on that.
        reset();
        st::output_paths::set_message_directory(d_.path().string());
    }
    void TearDown() override {
        reset();
        report_state_test::TearDown();
    }

    // Both pages, in the order of a run's end: the summary (which makes the
    // html folder) and then the partition list.
    void write_pages() {
        gen_race_partitions_summary_file(settings_);
        gen_race_partitions(settings_);
    }
    std::string page(const std::string& name) const {
        return scratch_directory::read_file(d_.file("html/" + name));
    }

    scratch_directory d_;
    // The window id is fixed, so the frame names in the pages are the same in every run, as the
    // golden files need.
    st::run_settings settings_{.diffable_output = true, .window_id = "000"};
};

// Partition 1 has race conditions, partition 2 failed, partition 3 has entry
// points alone, partition 4 only zeros: rows for 1 and 3, the list links 1,
// 3 and 4 and shows 2 as skipped.
TEST_F(RacePages, RowsForPartitionsWithNumbersAndTheFailedOneSkipped) {
    // Partition 2 gets no save_error_tally call, and that is what makes it a failed one: its
    // success flag stays false. In partition 3 the final 5 alone earns the row.
    initialize_error_tally(4);
    save_error_tally(1, races(3, 0, 12), 2, 1);
    save_error_tally(3, races(0, 0, 0), 0, 5);
    save_error_tally(4, races(0, 0, 0), 0, 0);
    write_pages();
    test_support::expect_directory_matches_golden(d_.path() / "html",
                                                  "st/race_post_html/with_races");
}

// A later partition's race conditions do not give the failed partition a row.
TEST_F(RacePages, AFailedPartitionHasNoRowWhileALaterOneHasRaceConditions) {
    initialize_error_tally(2);
    save_error_tally(2, races(1, 1, 1), 1, 1);
    write_pages();
    const test_support::html_document summary(page("race_part_summary.html"));
    // The whole list of links is compared, so a row for partition 1 would show up as a second
    // entry.
    EXPECT_EQ(summary.attributes("a", "href"),
              std::vector<std::string>{"race_cond_frameset_2.html"});
    const test_support::html_document list(page("partitions.html"));
    // The bytes C2 A0 are a no-break space in UTF-8.
    EXPECT_EQ(list.texts("td"), (std::vector<std::string>{"Partitions\xC2\xA0Summary",
                                                          "Partition 1 (skipped)", "Partition 2"}));
}

TEST_F(RacePages, AllZerosSayNoRaceConditionsAndStillListEveryPartition) {
    initialize_error_tally(3);
    // Saving zeros differs from not saving: the partition counts as successful and is not shown as
    // skipped.
    for (int p = 1; p <= 3; ++p) save_error_tally(p, races(0, 0, 0), 0, 0);
    write_pages();
    test_support::expect_directory_matches_golden(d_.path() / "html", "st/race_post_html/all_zero");
}

// The run's settings draw the window id when the records gave none; the
// pages use it, and the configuration is left as it was.
TEST_F(RacePages, TheRunsWindowIdIsDrawnWhenTheRecordsGaveNone) {
    // With an id already in the configuration the settings would take that one, and the draw would
    // go untested.
    ASSERT_EQ(config::inspection().unique_window_id_buffer, config::no_window_id);
    settings_ = st::run_settings::of_configuration();
    initialize_error_tally(1);
    save_error_tally(1, races(1, 0, 0), 0, 0);
    write_pages();
    // The drawn digits are not known beforehand, so the expected frame names are built from the id
    // that the settings hold.
    const std::string id = settings_.window_id;
    EXPECT_EQ(config::inspection().unique_window_id_buffer, config::no_window_id);
    ASSERT_EQ(id.size(), 3u);
    for (char c : id) EXPECT_TRUE(c >= '0' && c <= '9') << id;
    const test_support::html_document summary(page("race_part_summary.html"));
    EXPECT_EQ(summary.attributes("a", "target"),
              std::vector<std::string>{"race_summary_frame_" + id});
    EXPECT_NE(page("race_part_summary.html").find("top.part_list_" + id + ".location.hash"),
              std::string::npos);
    const test_support::html_document list(page("partitions.html"));
    // Two links are expected, one for the summary and one for partition 1.
    EXPECT_EQ(list.attributes("a", "target"),
              (std::vector<std::string>{"race_obj_frame_" + id, "race_obj_frame_" + id}));
}

// Out-of-range partition numbers and a missing tally fail with
// CONSTRAINT_ERROR and leave the tally as it was.
TEST_F(RacePages, BadPartitionNumbersAndAMissingTallyAreConstraintErrors) {
    // Partition 1 would be valid in any initialized tally, so the error here comes from the
    // missing tally, and the refused call must not create one.
    EXPECT_THROW(save_error_tally(1, races(1, 1, 1), 1, 1), utils::constraint_error);
    EXPECT_THROW(gen_race_partitions_summary_file(settings_), utils::constraint_error);
    EXPECT_THROW(gen_race_partitions(settings_), utils::constraint_error);
    EXPECT_EQ(rc_summary(), nullptr);

    initialize_error_tally(3);
    // With three partitions, 0 and 4 lie just outside the two ends of the range, and 2147483647 is
    // the largest 32-bit int, where adding one would overflow.
    for (int part_num : {0, -1, 4, 2147483647}) {
        EXPECT_THROW(save_error_tally(part_num, races(7, 7, 7), 7, 7), utils::constraint_error)
            << part_num;
    }
    const error_tally_record& t = *rc_summary();
    EXPECT_EQ(t.num_partitions, 3);
    for (int p = 1; p <= 3; ++p) {
        // Partition numbers start at 1; slot() turns one into the index that the tally's arrays
        // share. Had a refused call stored its sevens, a count below would not be zero.
        const std::size_t i = t.slot(p);
        EXPECT_FALSE(t.success[i]);
        EXPECT_EQ(t.reent_count[i] + t.daemon_count[i], 0);
        EXPECT_EQ(t.each_partition[i].counts, (std::array<utils::natural, 3>{}));
    }
}

// Needs no fixture, since the array is a plain value apart from the tally. Subkinds that exist but
// name no race condition are refused, instead of being mapped to one of the three counts.
TEST(RcSummaryArray, OnlyRaceConditionSubkindsIndexIt) {
    rc_summary_array a = races(1, 2, 3);
    EXPECT_EQ(a.counts, (std::array<utils::natural, 3>{1, 2, 3}));
    EXPECT_THROW(a[be_message_subkind::PRECONDITION_CHECK], utils::constraint_error);
    EXPECT_THROW(a[be_message_subkind::DEAD_STORE_WARNING], utils::constraint_error);
}

}  // namespace
