/*
 * Builds small tables of files and directories by hand, has the text listing step write its
 * overview files from them, and checks both the returned count and the files on disk. A test first
 * adjusts the settings and debug flags, then calls build for the tables, then overview to write,
 * and last compares the output with golden files. The fixture's settings and output directory are
 * shared by these steps, so settings have to be changed before build is called. The expected
 * totals add the unchanged and added counts and leave out the dropped ones.
 */
#include "st/text_listing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/command_arguments.hpp"
#include "st/languages.hpp"
#include "st/output_paths.hpp"
#include "st/run_context.hpp"
#include "support/golden_files.hpp"
#include "support/report_state.hpp"
#include "utils/command_line.hpp"

namespace {

namespace fs = std::filesystem;
namespace mt = st::message_tables;
namespace tl = st::text_listing;
namespace dbx = db::xml::database;
using be::be_messages::be_message_subkind;
using be::be_messages::message_severity_level;
using mt::lineage_enum;
using utils::spellings::intern;

// One file's counts: per lineage, HIGH, MEDIUM and LOW of one message kind
// (the file's counts are those of the kind), and where the file is.  A file
// taken over by its rename keeps its counts, which its rename carries into
// its own directory's.
struct file_spec {
    const char* name;
    const char* package;
    be_message_subkind kind;
    // Indexed in the order of levels in build: HIGH, MEDIUM, LOW. An empty {} in a test's table
    // gives three zeros.
    int unchanged[3];
    int added[3];
    int dropped[3];
    mt::dropped_enum presence = mt::dropped_enum::IN_CURRENT;
};

// Tables of a partition built from file descriptions, and the overview
// files written from them into out/list, compared with golden files.
class TextOverview : public test_support::report_history_test {
protected:
    void SetUp() override {
        report_history_test::SetUp();
        start_inspection(1, 3);
        mt::initialize();
        st::languages::set_current_language(st::languages::all_source_language::ADA_LANGUAGE);
        st::output_paths::set_message_directory(out());
    }
    std::string out() const { return (dir.path() / "out").string(); }
    // What the listings are written with: diffable output.
    st::run_settings settings{.diffable_output = true, .window_id = "000"};

    // Passes the flags through the ordinary command line: {"csv", "old_style"} becomes trindle
    // -dbg-on csv -dbg-on old_style. The argv entries point into the strings of flags, which
    // therefore have to live through both calls at the end.
    static void debug_flags_on(const std::vector<std::string>& flags) {
        std::vector<const char*> argv = {"trindle"};
        for (const std::string& f : flags) {
            argv.push_back("-dbg-on");
            argv.push_back(f.c_str());
        }
        utils::command_line::initialize(static_cast<int>(argv.size()), argv.data());
        db::command_arguments::process_command_line();
    }

    mt::overview_lists build(const std::vector<file_spec>& files) {
        mt::var_file_info_seq all_files;
        mt::var_dir_seq all_dirs;
        mt::dir_to_dir_info_mapping dirs;
        // Has neither a comparison inspection nor output paths, because this context only serves
        // to fill tables; overview makes its own for writing.
        const st::run_context run(handle, 3, db::no_inspection_id, nullptr, settings);
        for (const file_spec& f : files) {
            db::source_history_record rec;
            // The record is filled by hand rather than taken from a stored version. It has to be
            // filled before the next step, which gets the file's name, and from that its
            // directory, out of the record.
            rec.source_id = dbx::get_source_file_id(intern(f.name));
            rec.package_name = intern(f.package);
            mt::dir_ptr dir = mt::get_dir_info(dbx::source_file_name(rec), all_dirs, dirs);
            mt::file_info_ptr file = mt::create_new_file_info(run, rec, dir, all_files, f.presence);
            const message_severity_level levels[] = {message_severity_level::HIGH,
                                                     message_severity_level::MEDIUM,
                                                     message_severity_level::LOW};
            for (int i = 0; i < 3; ++i) {
                const struct {
                    lineage_enum l;
                    int n;
                } parts[] = {{lineage_enum::UNCHANGED, f.unchanged[i]},
                             {lineage_enum::ADDED, f.added[i]},
                             {lineage_enum::DROPPED, f.dropped[i]}};
                for (const auto& p : parts) {
                    // Adds rather than assigns, which matters most for the directory: its record
                    // can be shared by several files, and their counts have to sum up there.
                    file->error_counts[p.l][levels[i]] += p.n;
                    // Without this condition a renamed file's counts would appear in two
                    // directories. In the rename test the 2 dropped HIGH of src/old/one.adb are
                    // listed again for src/new/one.adb, and only src/new may add them.
                    if (!mt::has_been_renamed(f.presence)) dir->error_counts[p.l][levels[i]] += p.n;
                    // A spec has a single kind, so the file's summary for that kind equals its
                    // overall counts.
                    file->file_error_summary[p.l][f.kind][levels[i]] += p.n;
                }
            }
        }
        return mt::finish_overview_preparation(all_files, all_dirs);
    }

    // The overview of inspection 3 against comparison_id.
    int overview(db::inspection_id_type comparison_id, const mt::overview_lists& lists) {
        const st::run_context run(handle, 3, comparison_id, &st::output_paths::current(), settings);
        return tl::gen_overview_listing(run, lists.all_dirs, lists.all_files);
    }

    // The files under out/list are those of the case's golden folder.
    void expect_golden(const std::string& case_name) {
        test_support::expect_directory_matches_golden(fs::path(out()) / "list",
                                                      "st/text_listing/" + case_name);
    }
};

// The files add up to 10, 1 and 1007 messages, which gives the 1018 expected by both tests that
// use this list. The specs hold only pointers to literals, enums and numbers, so the list can be
// built before any fixture has set up the message tables.
const std::vector<file_spec> without_database_files = {
    {"b/alpha.adb", "b", be_message_subkind::DIVIDE_BY_ZERO_CHECK, {}, {5, 3, 2}, {}},
    {"a/zeta.adb", "a", be_message_subkind::DEAD_EDGE_WARNING, {}, {0, 1, 0}, {}},
    {"bare.adb", "", be_message_subkind::NUMERIC_RANGE_CHECK, {}, {1000, 0, 7}, {}},
};

TEST_F(TextOverview, WithoutADatabaseEveryFileAndFlag) {
    debug_flags_on({"csv", "old_style"});
    const mt::overview_lists lists = build(without_database_files);
    // With "old_style" the result is the old summary's total of now counts.
    EXPECT_EQ(overview(db::no_inspection_id, lists), 1018);
    expect_golden("without_database");
}

TEST_F(TextOverview, WithADatabaseBaseDeltasAndNow) {
    settings.has_history_database = true;
    debug_flags_on({"csv", "old_style"});
    const mt::overview_lists lists = build({
        {"src/p/one.adb",
         "p",
         be_message_subkind::DIVIDE_BY_ZERO_CHECK,
         {8, 1, 0},
         {3, 0, 0},
         {2, 0, 4}},
        {"src/p/two.adb", "p", be_message_subkind::NON_ANALYZED_CALL_WARNING, {0, 0, 1}, {}, {}},
        {"src/q/gone.adb", "q", be_message_subkind::DEAD_EDGE_WARNING, {}, {}, {0, 2, 0}},
    });
    // The first file has 8 + 1 unchanged and 3 added, the second 1 unchanged, so 12 + 1 = 13. The
    // third has only dropped messages and adds nothing.
    EXPECT_EQ(overview(2, lists), 13);
    expect_golden("with_database");
}

// A file taken over by its rename has no row, kind row or CSV line, and a
// directory of such files alone none either: its rename carries its counts.
TEST_F(TextOverview, AFileTakenOverByItsRenameIsShownAsTheRename) {
    using enum mt::dropped_enum;
    settings.has_history_database = true;
    debug_flags_on({"csv", "old_style"});
    const mt::overview_lists lists = build({
        {"src/old/one.adb",
         "p",
         be_message_subkind::DIVIDE_BY_ZERO_CHECK,
         {},
         {},
         {2, 0, 0},
         HAS_BEEN_RENAMED},
        {"src/new/one.adb",
         "p",
         be_message_subkind::DIVIDE_BY_ZERO_CHECK,
         {1, 0, 0},
         {0, 1, 0},
         {2, 0, 0}},
        {"src/new/three.adb",
         "r",
         be_message_subkind::DEAD_EDGE_WARNING,
         {},
         {},
         {0, 0, 1},
         HAS_BEEN_RENAMED},
        {"src/other/three.adb",
         "r",
         be_message_subkind::DEAD_EDGE_WARNING,
         {0, 0, 2},
         {},
         {0, 0, 1}},
    });
    // Each new name counts once: 1 unchanged and 1 added for src/new/one.adb, 2 unchanged for
    // src/other/three.adb. The dropped messages, given under both the old and the new names, do
    // not count.
    EXPECT_EQ(overview(2, lists), 4);
    expect_golden("renamed_files");
}

// Having a history database does not imply having an inspection to compare with; here the first is
// set while the comparison id is no_inspection_id.
TEST_F(TextOverview, WithADatabaseAndNoValidComparisonInspection) {
    settings.has_history_database = true;
    debug_flags_on({"csv"});
    const mt::overview_lists lists = build({
        {"src/p/one.adb", "p", be_message_subkind::DIVIDE_BY_ZERO_CHECK, {}, {1, 0, 0}, {}},
    });
    EXPECT_EQ(overview(db::no_inspection_id, lists), 1);
    expect_golden("invalid_base");
}

// Relies on no debug flag being on when it starts. The total is the same 1018 as with "old_style",
// so the result does not depend on the old summary being written.
TEST_F(TextOverview, OnlyTheOverviewWithoutDebugFlags) {
    const mt::overview_lists lists = build(without_database_files);
    EXPECT_EQ(overview(db::no_inspection_id, lists), 1018);
    for (const char* name : {"overview.csv", "delta_flag.txt", "old_overview.txt"})
        EXPECT_FALSE(fs::exists(fs::path(out()) / "list" / name)) << name;
    // Compares the one file with the golden copy of the test that has the flags on, so
    // overview.txt has to come out the same either way. The whole folder cannot be compared, as
    // that golden folder also covers the flagged output.
    test_support::expect_matches_golden(
        "st/text_listing/without_database/overview.txt",
        test_support::scratch_directory::read_file(out() + "/list/overview.txt"));
}

TEST_F(TextOverview, NothingIsWrittenWithoutFiles) {
    // With the flags on, the missing folder is due to the empty lists and not to output that was
    // never asked for.
    debug_flags_on({"csv", "old_style"});
    const mt::overview_lists lists = build({});
    EXPECT_EQ(overview(2, lists), 0);
    EXPECT_FALSE(fs::exists(fs::path(out()) / "list"));
}

TEST_F(TextOverview, DeltaFlagTellsWhetherAnythingWasAddedOrDropped) {
    settings.has_history_database = true;
    debug_flags_on({"csv"});
    const mt::overview_lists lists = build({
        {"u.adb", "", be_message_subkind::DIVIDE_BY_ZERO_CHECK, {4, 0, 0}, {}, {}},
    });
    // All 4 messages are unchanged, so there is output to write but no delta to report. The count
    // itself is of no interest here.
    overview(2, lists);
    EXPECT_EQ(test_support::scratch_directory::read_file(out() + "/list/delta_flag.txt"),
              "DELTAS=FALSE\n");
}

}  // namespace
