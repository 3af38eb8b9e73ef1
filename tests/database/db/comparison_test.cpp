/*
 * Checks which earlier inspection the current one is compared with, and which messages then count
 * as new. A fixture sets up a stored history, and db::determine_inspection_id_for_old picks an
 * inspection from it by the configured cutoff or, failing that, by the baseline rule. The choice
 * is kept in handle.comparison_inspection(), and message_is_new_or_regression builds on it. A test
 * that changes the settings and wants a new choice must reset that cell first.
 */
#include "db/comparison.hpp"

#include <filesystem>
#include <string>

#include "st/logging.hpp"
#include "st/output_paths.hpp"
#include "support/fd_capture.hpp"
#include "support/history_database.hpp"
#include "utils/arithmetic/number_sets.hpp"

namespace {

namespace dbx = db::xml::database;
using utils::spellings::intern;
using utils::spellings::no_spelling;

const std::string not_valid = "Ignoring -cutoff; the value specified is not valid";
const std::string no_database =
    "Ignoring -cutoff; requires a Database_Dir to be specified in the library file.";

// Adds to the shared history fixture a way to open a database with chosen inspection ids, to make
// messages found in given inspections, and to ask for the comparison inspection while standard
// error is captured.
class Comparison : public test_support::history_database_test {
protected:
    void TearDown() override {
        st::logging::reset();
        history_database_test::TearDown();
    }
    // An open database holding first .. current, with the baselines.
    void open(db::inspection_id_type first, db::inspection_id_type current,
              std::initializer_list<db::inspection_id_type> baselines = {}) {
        // The configuration and the tables must name the same database. The case without a
        // database skips this function and so leaves both names unset.
        config().database_path = intern(dir.file("hist"));
        tables().current_database = config().database_path;
        start_inspection(first, current);
        for (db::inspection_id_type id : baselines) dbx::inspection(id).is_baseline = true;
        // The count is kept apart from the flags and has to agree with them, so list each baseline
        // once: a repeated id would raise the count without marking another inspection.
        tables().baseline_count = static_cast<utils::natural>(baselines.size());
    }
    static db::message_record present_in(std::initializer_list<db::inspection_id_type> ids) {
        db::message_record m;
        for (db::inspection_id_type id : ids)
            m.inspection_range = utils::arithmetic::number_sets::int_insert(m.inspection_range, id);
        return m;
    }
    // The comparison inspection, asked twice, and what went to standard
    // error meanwhile.
    std::pair<db::inspection_id_type, std::string> old_twice() {
        // The capture spans both calls, so a warning printed again by the second call would show
        // up in the returned text.
        test_capture::fd_capture err(2);
        const db::inspection_id_type first = db::determine_inspection_id_for_old();
        EXPECT_EQ(db::determine_inspection_id_for_old(), first);
        return {first, err.text()};
    }
};

TEST_F(Comparison, ACutoffIsTakenWhenItIsAStoredInspectionBeforeTheCurrentOne) {
    // With 3 to 9 stored and 9 current, the cutoffs accepted are 3 to 8. The values 9, 2 and 0 are
    // reported and fall back to 3, whereas -1 falls back silently, as if no cutoff had been given.
    struct row {
        std::int32_t cutoff;
        db::inspection_id_type expected;
        std::string message;
    };
    // Stored 3 .. 9 (9 current), no baselines: the baseline rule gives 3.
    const row rows[] = {{5, 5, ""},
                        {3, 3, ""},
                        {8, 8, ""},
                        {9, 3, not_valid + "\n"},
                        {2, 3, not_valid + "\n"},
                        {0, 3, not_valid + "\n"},
                        {-1, 3, ""}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.cutoff);
        reset_all();
        // All rows share one fixture object. Without clearing the kept choice, the 5 chosen for
        // the first row would answer for the later ones too.
        handle.comparison_inspection().reset();
        open(3, 9);
        config().cutoff_id = r.cutoff;
        const auto [old, err] = old_twice();
        EXPECT_EQ(old, r.expected);
        EXPECT_EQ(err, r.message);
    }
}

TEST_F(Comparison, AnIgnoredCutoffIsLoggedOnce) {
    open(3, 9);
    config().cutoff_id = 12;
    config().logging_output = true;
    // Has to come before the first question, since the warning is logged while the choice is being
    // made.
    st::output_paths::set_message_directory(dir.path().string());
    EXPECT_EQ(old_twice().second, not_valid + "\n");
    // Closing the log first makes sure that its text has reached the file before it is read back.
    st::logging::close_log_file();
    const std::string log = dir.read_file(dir.file("Inspection.log"));
    // Equal first and last positions mean at most one occurrence. They are also equal when the
    // text is absent, which the next check rules out.
    EXPECT_EQ(log.find(not_valid), log.rfind(not_valid));
    EXPECT_NE(log.find(not_valid), std::string::npos);
}

TEST_F(Comparison, ACutoffWithoutADatabaseIsIgnoredAndNothingIsOld) {
    // Skips open, so an inspection is running but no database is named. The cutoff 1 is then
    // refused for want of a database, whatever its value.
    start_inspection(1, 1);
    config().cutoff_id = 1;
    const auto [old, err] = old_twice();
    EXPECT_EQ(old, db::no_inspection_id);
    EXPECT_EQ(err, no_database + "\n");
    // So every message of the current inspection is new.
    EXPECT_TRUE(db::message_is_new_or_regression(present_in({1})));
    // A message that is not in the current inspection is not new, even when there is nothing to
    // compare with.
    EXPECT_FALSE(db::message_is_new_or_regression(present_in({})));
}

TEST_F(Comparison, TheBaselineRuleChoosesWithoutACutoff) {
    // Of the baselines 2 and 4 the rule takes the earlier one, and with the baseline setting on it
    // takes the later one.
    open(1, 6, {2, 4});
    EXPECT_EQ(db::determine_inspection_id_for_old(), 2);
    handle.comparison_inspection().reset();
    config().baseline = true;
    EXPECT_EQ(db::determine_inspection_id_for_old(), 4);
}

TEST_F(Comparison, TheComparisonInspectionIsFixedOnceChosen) {
    open(1, 6, {2, 4});
    EXPECT_EQ(db::determine_inspection_id_for_old(), 2);
    // Both settings would change the answer, but the kept choice 2 still stands. After the reset
    // the valid cutoff 5 takes precedence over the baseline setting, which alone would give 4.
    config().cutoff_id = 5;
    config().baseline = true;
    EXPECT_EQ(db::determine_inspection_id_for_old(), 2);
    // Opening the database again chooses afresh.
    handle.comparison_inspection().reset();
    EXPECT_EQ(db::determine_inspection_id_for_old(), 5);
}

TEST_F(Comparison, AMessageThatCameBackIsARegression) {
    // Present in 3, gone in 4 and back in 5, the current inspection. Compared with 3 it is old.
    // Compared with 4 it counts as new, because the test looks at that one inspection and not at
    // the history before it.
    const db::message_record m = present_in({3, 5});
    open(1, 5);
    config().cutoff_id = 3;
    EXPECT_FALSE(db::message_is_new_or_regression(m));
    handle.comparison_inspection().reset();
    config().cutoff_id = 4;
    EXPECT_TRUE(db::message_is_new_or_regression(m));
    EXPECT_FALSE(db::message_is_new_or_regression(present_in({4})));  // gone now
    EXPECT_TRUE(db::message_appears_in_inspection(5, m));
    EXPECT_FALSE(db::message_appears_in_inspection(4, m));
    EXPECT_FALSE(db::message_appears_in_inspection(db::no_inspection_id, m));
}

TEST_F(Comparison, OnlyTheCurrentInspectionStoredMeansNothingIsNew) {
    open(4, 4);
    // The inspection is compared with itself, so whatever it holds is also in the old one. With no
    // database at all the outcome is the reverse: everything current is new.
    EXPECT_EQ(db::determine_inspection_id_for_old(), 4);
    EXPECT_FALSE(db::message_is_new_or_regression(present_in({4})));
}

TEST_F(Comparison, DateOfFirstAppearance) {
    open(1, 4);
    // The message was found in 2 and 4, and the date comes from the lower id.
    dbx::inspection(2).start_time = intern("2026-Feb-02 02:02:02");
    EXPECT_EQ(db::date_of_first_appearance(present_in({2, 4})), "2026-Feb-02 02:02:02");
}

TEST_F(Comparison, LongNamesOfStoredSourceFiles) {
    open(1, 1);
    const db::spelling a = source("a.adb");
    dbx::add_file(a, no_spelling, intern("ADA_LANGUAGE"), no_spelling);
    db::source_history_record& v = version_of(a);
    struct row {
        const char* library_path;
        const char* original_library_path;
        const char* expected;
    };
    // The long name is the library path followed by the stored relative name. When the original
    // library path differs, it goes in between: "/lib/", "part/" and "src/a.adb" give
    // "/lib/part/src/a.adb". Equal paths are used once.
    const row rows[] = {{"C:/proj/", "C:/proj/", "C:/proj/src/a.adb"},
                        {"/lib/", "part/", "/lib/part/src/a.adb"}};
    for (const row& r : rows) {
        dbx::inspection(1).library_path = intern(r.library_path);
        dbx::inspection(1).original_library_path = intern(r.original_library_path);
        EXPECT_EQ(db::text(db::source_file_long_name(1, v)), r.expected);
    }
    // A stored name that is already absolute is returned as it is, although both library paths are
    // still set from the last row.
    dbx::source_file(v.source_id).file_name = intern("/abs/a.adb");
    EXPECT_EQ(db::text(db::source_file_long_name(1, v)), "/abs/a.adb");
}

}  // namespace
