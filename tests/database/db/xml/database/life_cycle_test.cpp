#include "db/xml/database/life_cycle.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/other_user.hpp"
#include "support/directory_tree.hpp"
#include "support/fd_capture.hpp"
#include "db/comparison.hpp"
#include "support/history_database.hpp"
#include "utils/exceptions.hpp"

namespace {

namespace dbx = db::xml::database;
namespace life = db::xml::database::life_cycle;
namespace fs = std::filesystem;
using test_support::marked_database_files::runs_read;
using utils::spellings::intern;

const std::vector<std::string> twelve_files = {"Annotation_Messages.xml",
                                               "Current_Inspection_Id.xml",
                                               "Error_Messages.xml",
                                               "Generated_Files.xml",
                                               "Inspections.xml",
                                               "Message_History.xml",
                                               "Message_Locators.xml",
                                               "Precondition_Checks.xml",
                                               "Source_Files.xml",
                                               "Source_History.xml",
                                               "Subprogram_Annotation_Messages.xml",
                                               "Suspicious_Preconditions.xml"};

// The steps of a write, in order, as the write announces them.
const std::vector<std::string> write_steps = {"delete temp",
                                              "make temp",
                                              "Source_Files.xml",
                                              "Source_History.xml",
                                              "Generated_Files.xml",
                                              "Message_Locators.xml",
                                              "Error_Messages.xml",
                                              "Annotation_Messages.xml",
                                              "Subprogram_Annotation_Messages.xml",
                                              "Message_History.xml",
                                              "Suspicious_Preconditions.xml",
                                              "Precondition_Checks.xml",
                                              "Inspections.xml",
                                              "Current_Inspection_Id.xml",
                                              "sync",
                                              "move DB to save",
                                              "move temp to DB"};

// The start time of the run with the id: "t" and the id.
std::string run_name(db::inspection_id_type id) {
    std::string name = "t";
    name += std::to_string(id);
    return name;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class LifeCycle : public test_support::history_database_test {
protected:
    void SetUp() override {
        history_database_test::SetUp();
        test_support::marked_database_files::install();
    }
    fs::path P() const { return dir.path() / "hist" / "db"; }
    fs::path D() const { return P() / "DB"; }

    // One run of the program on the database: open, then write back.
    // Returns the run's inspection id.
    db::inspection_id_type run(const std::string& start_time, bool output_only = false,
                               bool baseline = false) {
        reset_all();
        runs_read().clear();
        config().library_file_name = intern(dir.file("lib.lib"));
        config().database_path = intern(P().string());
        config().start_time = intern(start_time);
        config().output_only = output_only;
        config().baseline = baseline;
        config().minimize_screen_output = true;
        config().split_output_context = true;
        handle.init_inspection();
        const db::inspection_id_type id = handle.current_id();
        handle.finish_inspection(1, 2, 4, 5, 6, 7);
        return id;
    }
    // Opens the database as a new run would (nothing is written) and checks
    // that every file read was written by one and the same run, and that the
    // inspections 1 .. that run are described.  Returns that run.
    db::inspection_id_type open_consistent() {
        reset_all();
        runs_read().clear();
        config().library_file_name = intern(dir.file("lib.lib"));
        config().database_path = intern(P().string());
        config().start_time = intern("check");
        handle.init_inspection();
        const db::inspection_id_type stored = handle.current_id() - 1;
        for (const auto& [name, by] : runs_read())
            if (name != "Message_Status.xml") {
                EXPECT_EQ(by, stored) << name;
            }
        if (stored > 0) {
            EXPECT_GE(runs_read().size(), twelve_files.size());
        }
        for (db::inspection_id_type id = 1; id <= stored; ++id)
            EXPECT_EQ(db::text(dbx::inspection(id).start_time), run_name(id)) << id;
        return stored;
    }
    void store_runs(int n) {
        for (int i = 1; i <= n; ++i) ASSERT_EQ(run(run_name(i)), i);
    }
};

TEST_F(LifeCycle, WithoutADatabasePathTheRunIsInspectionOneAndNothingIsWritten) {
    config().start_time = intern("t1");
    handle.init_inspection();
    EXPECT_EQ(handle.current_id(), 1);
    EXPECT_EQ(handle.first_stored_id(), 1);
    handle.finish_inspection(1, 2, 4, 5, 6, 7);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"src"});
    EXPECT_EQ(dbx::inspection(1).num_errors, 5);
}

TEST_F(LifeCycle, APathThatDoesNotExistIsCreatedAndGetsTwelveFiles) {
    EXPECT_EQ(run("t1"), 1);
    EXPECT_EQ(names_in(D()), twelve_files);
    EXPECT_EQ(names_in(P()), (std::vector<std::string>{"DB", "DB_Lock", "save"}));
    EXPECT_TRUE(names_in(P() / "save").empty());  // the directory made at opening
    EXPECT_EQ(open_consistent(), 1);
}

TEST_F(LifeCycle, RunsAgainstANewestInspectionFour) {
    store_runs(4);
    EXPECT_EQ(run("t5"), 5);
    EXPECT_EQ(open_consistent(), 5);
}

TEST_F(LifeCycle, AnOutputOnlyRunOfTheNewestInspectionShowsItAndWritesNothing) {
    store_runs(4);
    const auto before = fs::last_write_time(D() / "Current_Inspection_Id.xml");
    EXPECT_EQ(run("T4", true), 4);  // start times match without regard to case
    EXPECT_TRUE(config().output_only);
    EXPECT_EQ(fs::last_write_time(D() / "Current_Inspection_Id.xml"), before);
    EXPECT_FALSE(fs::exists(P() / "temp"));
    EXPECT_EQ(open_consistent(), 4);
}

TEST_F(LifeCycle, AnOutputOnlyRunOfAnOlderInspectionEndsTheProgramWithStatus27) {
    store_runs(4);
    test_capture::fd_capture err(2);
    try {
        run("t2", true);
        FAIL() << "the program goes on";
    } catch (const utils::program_exit::exit_request& r) {
        EXPECT_EQ(r.stat, 27);
    }
    EXPECT_EQ(err.text(),
              "This inspection is older than the most-recent inspection stored in the database. "
              "Cannot continue.\n");
    EXPECT_EQ(open_consistent(), 4);
}

TEST_F(LifeCycle, AnOutputOnlyRunMatchingNoStoredInspectionIsStoredAsANewOne) {
    store_runs(4);
    EXPECT_EQ(run("t5", true), 5);
    EXPECT_FALSE(config().output_only);
    EXPECT_EQ(open_consistent(), 5);
}

// Inspections.xml that does not describe every id of the window is not a
// set the program wrote (a write over the gap would store a record without
// an id): the output-only run is refused like any other.
TEST_F(LifeCycle, AnOutputOnlyRunOfADatabaseWithoutSomeInspectionRecordIsRefused) {
    store_runs(3);
    const std::string inspections = dir.read_file((D() / "Inspections.xml").string());
    const auto second = inspections.find("insp 2");
    ASSERT_NE(second, std::string::npos);
    std::string without_two = inspections;
    without_two.erase(second, inspections.find('\n', second) + 1 - second);
    dir.write_file("hist/db/DB/Inspections.xml", without_two);
    test_capture::fd_capture err(2);
    try {
        run("t4", true);
        FAIL() << "the program goes on";
    } catch (const utils::program_exit::exit_request& r) {
        EXPECT_EQ(r.stat, 110);
    }
    EXPECT_NE(err.text().find(
                  "is damaged and was not used: " + (D() / "Inspections.xml").string() +
                  ": inspection 2 of the inspections 1 .. 3 of Current_Inspection_Id.xml is not "
                  "described\n"),
              std::string::npos)
        << err.text();
}

TEST_F(LifeCycle, AnOutputOnlyRunWithoutTheIdFileFails) {
    fs::create_directories(D());
    config().database_path = intern(P().string());
    config().output_only = true;
    try {
        handle.init_inspection();
        FAIL();
    } catch (const utils::file_not_found& e) {
        EXPECT_EQ(e.message(),
                  " " + (D() / "Current_Inspection_Id.xml").string() + ": file not found");
    }
}

TEST_F(LifeCycle, NamesWithoutExtensionAreReadAndNamesWithExtensionWritten) {
    store_runs(2);
    for (const std::string& name : twelve_files)
        fs::rename(D() / name, D() / name.substr(0, name.size() - 4));
    EXPECT_EQ(run("t3"), 3);
    EXPECT_EQ(runs_read().count("Inspections"), 1u);
    EXPECT_EQ(runs_read().count("Source_Files"), 1u);
    EXPECT_EQ(runs_read().count("Error_Messages"), 1u);
    // Only ever read under its ".xml" name.
    EXPECT_EQ(runs_read().count("Precondition_Checks"), 0u);
    EXPECT_EQ(names_in(D()), twelve_files);
    EXPECT_EQ(open_consistent(), 3);
}

TEST_F(LifeCycle, AStaleTempDirectoryIsRemovedBeforeWriting) {
    store_runs(1);
    dir.write_file("hist/db/temp/left_over.xml", "run 9\n");
    EXPECT_EQ(run("t2"), 2);
    EXPECT_FALSE(fs::exists(P() / "temp"));
    EXPECT_EQ(names_in(D()), twelve_files);
}

// Partial="TRUE": an output-only run reads the file group without the
// newest id, the message group with it.
TEST_F(LifeCycle, APartialNewestInspectionIsLeftOutOfTheFileGroupOnly) {
    store_runs(2);
    std::string id_file = dir.read_file((D() / "Current_Inspection_Id.xml").string());
    id_file.replace(id_file.find(" 0\n"), 3, " 1\n");
    dir.write_file("hist/db/DB/Current_Inspection_Id.xml", id_file);
    std::vector<db::inspection_id_type> file_ignores, message_ignores;
    const std::set<std::string_view> source_files = {db::source_files_file_name,
                                                     db::source_history_file_name};
    const std::set<std::string_view> messages = {db::error_messages_file_name,
                                                 db::annotation_messages_file_name,
                                                 db::subprogram_annotation_messages_file_name};
    life::files().read = [&, marked = life::files().read](const dbx::file_kinds::file_kind& kind,
                                                          std::string_view name,
                                                          db::inspection_id_type ignore) {
        if (source_files.contains(kind.name))
            file_ignores.push_back(ignore);
        else if (messages.contains(kind.name))
            message_ignores.push_back(ignore);
        else
            marked(kind, name, ignore);
    };
    EXPECT_EQ(run("t2", true), 2);
    EXPECT_EQ(file_ignores, (std::vector<db::inspection_id_type>{2, 2}));
    EXPECT_EQ(message_ignores,
              (std::vector<db::inspection_id_type>{db::no_id, db::no_id, db::no_id}));
}

TEST_F(LifeCycle, PreconditionsAndMessageStatusesSurviveEveryWrite) {
    store_runs(1);
    const std::string status = "run 1\nstatuses of the users\nend\n";
    dir.write_file("hist/db/DB/Message_Status.xml", status);
    dir.write_file("hist/db/DB/Preconditions.xml", "run 1\nend\n");
    EXPECT_EQ(run("t2"), 2);
    EXPECT_EQ(run("t3"), 3);
    std::vector<std::string> expected = twelve_files;
    expected.push_back("Message_Status.xml");
    expected.push_back("Preconditions.xml");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(D()), expected);
    EXPECT_EQ(dir.read_file((D() / "Message_Status.xml").string()), status);
    EXPECT_EQ(runs_read().at("Preconditions.xml"), 2);  // rewritten from the table in each run
    EXPECT_EQ(open_consistent(), 3);
}

TEST_F(LifeCycle, PreconditionsAddedInARunAreWritten) {
    reset_all();
    config().database_path = intern(P().string());
    config().minimize_screen_output = true;
    config().start_time = intern("t1");
    handle.init_inspection();
    dbx::add_one_precondition(1, 3, db::preconditions_file_name);
    handle.finish_inspection(0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(fs::exists(D() / "Preconditions.xml"));
    EXPECT_EQ(names_in(D()).size(), 13u);
}

// A P/save without P/DB (a write stopped between its two moves) is the
// previous database: it is moved back, never replaced by a new history.
TEST_F(LifeCycle, ASavedDatabaseWithoutTheDatabaseIsRecovered) {
    store_runs(3);
    fs::remove_all(P() / "save");
    fs::rename(D(), P() / "save");
    test_capture::fd_capture err(2);
    EXPECT_EQ(run("t4"), 4);
    EXPECT_EQ(err.text(), "Historical database " + D().string() + " not found; restoring it from " +
                              (P() / "save").string() + "\n");
    EXPECT_EQ(open_consistent(), 4);
}

TEST_F(LifeCycle, AFailedMoveIntoPlacePutsTheSavedDatabaseBack) {
    store_runs(2);
    life::before_write_step() = [&](std::string_view step) {
        if (step == "move temp to DB") fs::remove_all(P() / "temp");
    };
    EXPECT_THROW(run("t3"), utils::file_not_found);
    life::before_write_step() = nullptr;
    EXPECT_TRUE(fs::exists(D()));
    EXPECT_EQ(open_consistent(), 2);
}

// Another user of a shared database folder moves the folder that the run
// is about to rename (P/temp, or P/DB) away, at that moment, and puts a
// link to a folder outside at its name, so that the rename moves the link.
// The run looks at what it moved, puts the link back at the name it came
// from, leaves the database as it was at P/DB (or, where the other user
// moved that away, no link at P/save), writes nothing outside and fails,
// naming what it found.
TEST_F(LifeCycle, ARenameThatMovedAnotherUsersLinkIsUndone) {
    if (!test_support::can_run_as_another_user())
        GTEST_SKIP() << "the folders are swapped by another user: needs root to become one";
    struct row {
        const char* step;
        const char* swapped;  // the name the other user puts a link at
        const char* held;     // where the run found the link after its rename
        const char* outcome;
    };
    const std::vector<row> rows = {
        {"move temp to DB", "temp", "DB",
         "it was put back at {P}/temp, and {P}/DB holds the database as it was before this "
         "run."},
        {"move DB to save", "DB", "save", "it was put back at {P}/DB."},
    };
    const fs::path outside = dir.path() / "outside";
    fs::permissions(dir.path(), fs::perms::all);
    for (const row& r : rows) {
        SCOPED_TRACE(r.step);
        fs::remove_all(P());
        fs::remove_all(outside);
        fs::create_directories(outside);
        std::ofstream(outside / "keep.txt") << "keep me\n";
        store_runs(2);
        fs::permissions(P(), fs::perms::all);
        const auto before = test_support::tree_of(outside);
        const fs::path swapped = P() / r.swapped;
        life::before_write_step() = [&](std::string_view step) {
            if (step != r.step) return;
            ASSERT_TRUE(test_support::as_another_user([&] {
                const std::string away = swapped.string() + ".away";
                return ::rename(swapped.c_str(), away.c_str()) == 0 &&
                       ::symlink(outside.c_str(), swapped.c_str()) == 0;
            }));
        };
        std::string said;
        {
            test_capture::fd_capture err(2);
            EXPECT_THROW(run("t3"), utils::failed);
            said = err.text();
        }
        life::before_write_step() = nullptr;
        std::string outcome = r.outcome;
        for (std::size_t at; (at = outcome.find("{P}")) != std::string::npos;)
            outcome.replace(at, 3, P().string());
        EXPECT_EQ(said, "Historical database " + P().string() +
                            " was not updated: " + (P() / r.held).string() +
                            " held a symbolic link after the run moved its own folder there; " +
                            outcome + "\n");
        EXPECT_EQ(test_support::changes(before, test_support::tree_of(outside)), "");
        EXPECT_EQ(fs::symlink_status(swapped).type(), fs::file_type::symlink);
        for (const char* name : {"DB", "save"}) {
            if (std::string_view(name) == r.swapped) continue;
            EXPECT_NE(fs::symlink_status(P() / name).type(), fs::file_type::symlink) << name;
        }
        if (std::string_view(r.swapped) == "temp") {
            fs::remove(swapped);
            EXPECT_EQ(open_consistent(), 2);
        }
    }
}

struct injected_failure {};

// A write that fails at any step leaves a database that the next run opens
// with every inspection stored before.
TEST_F(LifeCycle, AWriteFailingAtAnyStepLeavesAConsistentDatabase) {
    for (const std::string& failing : write_steps) {
        SCOPED_TRACE(failing);
        fs::remove_all(P());
        store_runs(2);
        life::before_write_step() = [&](std::string_view step) {
            if (step == failing) throw injected_failure();
        };
        EXPECT_THROW(run("t3"), injected_failure);
        life::before_write_step() = nullptr;
        EXPECT_EQ(open_consistent(), 2);
        EXPECT_EQ(run("t3"), 3);
        EXPECT_EQ(open_consistent(), 3);
    }
}

// The child runs the write and is killed with SIGKILL; the parent then
// opens the database.  Returns whether the child was killed.
template <class Child>
bool killed_child(Child&& child, int kill_after_microseconds = -1) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            child();
        } catch (...) {
        }
        ::_exit(0);
    }
    if (kill_after_microseconds >= 0) {
        ::usleep(static_cast<useconds_t>(kill_after_microseconds));
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST_F(LifeCycle, AWriterKilledAtAnyStepLeavesAConsistentDatabase) {
    for (const std::string& killing : write_steps) {
        SCOPED_TRACE(killing);
        fs::remove_all(P());
        store_runs(2);
        EXPECT_TRUE(killed_child([&] {
            life::before_write_step() = [&](std::string_view step) {
                if (step == killing) ::raise(SIGKILL);
            };
            run("t3");
        }));
        const db::inspection_id_type stored = open_consistent();
        EXPECT_EQ(stored, 2);
        EXPECT_EQ(run(run_name(stored + 1)), stored + 1);
        EXPECT_EQ(open_consistent(), stored + 1);
    }
}

// Killed at arbitrary moments while it writes run after run: every kill
// leaves a database holding every run completed before it.
TEST_F(LifeCycle, AWriterKilledAtRandomMomentsLeavesAConsistentDatabase) {
    store_runs(1);
    std::mt19937 random(12345);
    db::inspection_id_type stored = 1;
    for (int round = 0; round < 30; ++round) {
        killed_child(
            [&] {
                for (db::inspection_id_type next = stored + 1;; ++next) run(run_name(next));
            },
            static_cast<int>(random() % 3000));
        const db::inspection_id_type now = open_consistent();
        EXPECT_GE(now, stored);
        stored = now;
    }
}

TEST_F(LifeCycle, TheFrameIdentifierIsTheWindowIdOrZero) {
    struct row {
        const char* window;
        bool partitioned_without_split;
        utils::natural frame;
    };
    const row rows[] = {{"042", false, 42}, {" 7 ", false, 7}, {"   ", false, 0},
                        {"w7q", false, 0},  {"-12", false, 0}, {"042", true, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.window);
        fs::remove_all(P());
        reset_all();
        config().database_path = intern(P().string());
        std::copy(r.window, r.window + 3, config().unique_window_id_buffer.begin());
        config().split_output_context = !r.partitioned_without_split;
        config().partition_count = r.partitioned_without_split ? 2 : 0;
        handle.init_inspection();
        EXPECT_EQ(dbx::inspection(1).frame_identifier, r.frame);
        EXPECT_EQ(dbx::inspection(1).num_class_included, 0);
    }
}

// The stored window id is the one the run's pages used: an id set after
// the database was opened is recorded at the end of the run, and an
// output-only run (the annotation report) without an id of its own keeps
// the stored one; with one of its own it takes that.
TEST_F(LifeCycle, TheStoredFrameIdentifierIsTheWindowIdOfTheRunsPages) {
    const auto set_window = [](const char* id) {
        std::copy(id, id + 3, config().unique_window_id_buffer.begin());
    };
    config().database_path = intern(P().string());
    config().start_time = intern("t1");
    config().minimize_screen_output = true;
    handle.init_inspection();
    EXPECT_EQ(handle.frame_identifier(1), 0);
    set_window("417");
    handle.finish_inspection(1, 2, 4, 5, 6, 7);
    EXPECT_EQ(handle.frame_identifier(1), 417);

    EXPECT_EQ(run("t1", true), 1);
    EXPECT_EQ(handle.frame_identifier(1), 417);

    reset_all();
    config().library_file_name = intern(dir.file("lib.lib"));
    config().database_path = intern(P().string());
    config().start_time = intern("t1");
    config().output_only = true;
    set_window("042");
    handle.init_inspection();
    EXPECT_EQ(handle.frame_identifier(1), 42);
}

TEST_F(LifeCycle, TheCurrentRecordTakesTheLibraryAndConfiguration) {
    config().library_file_name = intern("C:\\proj\\sub\\lib.lib");
    config().original_library_file = intern("/orig/dir/lib.lib");
    config().command_line = intern("trindle x");
    config().auditra_version = intern("1.2");
    config().start_time = intern("t1");
    config().output_directory = intern("/out");
    config().baseline = true;
    handle.init_inspection();
    const dbx::inspection_record& r = dbx::inspection(1);
    EXPECT_EQ(r.inspection_id, 1);
    EXPECT_EQ(db::text(r.library_path), "C:/proj/sub/");
    EXPECT_EQ(db::text(r.original_library_path), "/orig/dir/");
    EXPECT_EQ(db::text(r.library_file), "lib.lib");
    EXPECT_EQ(db::text(r.command_line), "trindle x");
    EXPECT_EQ(db::text(r.auditra_version), "1.2");
    EXPECT_EQ(db::text(r.output_directory), "/out");
    EXPECT_TRUE(r.is_baseline);
}

}  // namespace

namespace {

using be::be_messages::be_message_subkind;
using utils::spellings::no_spelling;

// Runs on one database directory with the XML files, records added through
// the table operations.
class HistoryOnDisk : public test_support::history_database_test {
protected:
    std::string P() const { return dir.file("history"); }

    void open(const std::string& start_time, bool baseline = false) {
        reset_all();
        config().library_file_name = intern(dir.file("lib.lib"));
        config().database_path = intern(P());
        config().start_time = intern(start_time);
        config().command_line = intern("trindle msgs");
        config().auditra_version = intern("1.0");
        config().baseline = baseline;
        config().minimize_screen_output = true;
        config().split_output_context = true;
        handle.init_inspection();
    }
    // Adds the file and one check in it, on the line.
    void add(const std::string& name, int line) {
        const db::spelling file = intern(dir.file("src/" + name));
        handle.add_file(file, intern("pkg"), intern("ADA_LANGUAGE"), no_spelling);
        const db::source_history_record& v = version_of(file);
        const auto loc = handle.message_locator_id(intern("M_" + name), intern("P"));
        const db::message_key_record key{loc, be_message_subkind::DIVIDE_BY_ZERO_CHECK,
                                         intern("key " + name)};
        const auto added =
            handle.add_one_message(intern("check in " + name), no_spelling, v.source_id, key, 1);
        handle.update_error_message(added.message_id, no_spelling, intern("check in " + name),
                                    intern("CHECK_MIGHT_FAIL"), no_spelling);
        handle.add_one_message_history(db::message_table_enum::ERROR, added.message_id, {line, 1},
                                       1, v.history_id);
    }
    void finish() { handle.finish_inspection(1, 0, 100, 4, 50, 2); }
    // Keeps a copy of the database folder as it is now.
    fs::path keep_database() const {
        const fs::path kept = dir.path() / "kept";
        fs::remove_all(kept);
        fs::copy(P(), kept, fs::copy_options::recursive);
        return kept;
    }
    // Puts back the database folder as it was kept.
    void put_back_database(const fs::path& kept) const {
        fs::remove_all(P());
        fs::copy(kept, P(), fs::copy_options::recursive);
    }
    // The status that the program ends with in `act`; -1 when it goes on.
    static int exit_status_of(const std::function<void()>& act) {
        try {
            act();
        } catch (const utils::program_exit::exit_request& e) {
            return e.stat;
        }
        return -1;
    }
    // The run with the id, its check in a.adb on the line of the id.
    void write_run(db::inspection_id_type id) {
        open(run_name(id));
        add("a.adb", id);
        finish();
    }
    // Opens the database as a new run would and checks that it holds the
    // runs of write_run 1 .. n, whole; returns n (0 when it does not open).
    db::inspection_id_type stored_runs() {
        try {
            open("check");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the database does not open: " << e.what();
            return 0;
        }
        const db::inspection_id_type n = handle.current_id() - 1;
        ids all;
        for (db::inspection_id_type id = 1; id <= n; ++id) {
            all.push_back(id);
            EXPECT_EQ(db::text(dbx::inspection(id).start_time), run_name(id)) << id;
        }
        EXPECT_EQ(file_range("a.adb"), all);
        EXPECT_EQ(message_range("a.adb"), all);
        EXPECT_EQ(version_ranges("a.adb"), std::vector<ids>{all});
        return n;
    }

    // The ids of the range up to the current inspection's.
    static std::vector<db::inspection_id_type> ids_of(db::int_set range) {
        std::vector<db::inspection_id_type> ids;
        for (db::inspection_id_type id = 1; id <= dbx::current_id(); ++id)
            if (db::is_in_range(id, range)) ids.push_back(id);
        return ids;
    }
    static std::vector<db::inspection_id_type> file_range(const std::string& name) {
        db::source_file_record probe;
        probe.file_name = intern("src/" + name);
        const db::source_file_record* f =
            dbx::source_files_tables::lookup(tables().source_files, probe);
        return f != nullptr ? ids_of(f->inspection_range) : std::vector<db::inspection_id_type>{};
    }
    static const db::message_record* message_of(const std::string& name) {
        const db::message_record* found = nullptr;
        dbx::messages_tables::iterate(tables().error_messages, [&](const db::message_record& m) {
            if (db::text(m.message_key.key) == "key " + name) found = &m;
        });
        return found;
    }
    static std::vector<db::inspection_id_type> message_range(const std::string& name) {
        const db::message_record* m = message_of(name);
        return m != nullptr ? ids_of(m->inspection_range) : std::vector<db::inspection_id_type>{};
    }
    static std::vector<std::vector<db::inspection_id_type>> version_ranges(
        const std::string& name) {
        std::vector<std::vector<db::inspection_id_type>> ranges;
        dbx::source_history_tables::iterate(
            tables().source_history, [&](const db::source_history_record& v) {
                if (db::text(dbx::source_file(v.source_id).file_name) == "src/" + name)
                    ranges.push_back(ids_of(v.inspection_range));
            });
        std::sort(ranges.begin(), ranges.end());
        return ranges;
    }
    using ids = std::vector<db::inspection_id_type>;
};

TEST_F(HistoryOnDisk, ThreeRunsWithAFileDroppedOneAddedAndOneChanged) {
    source("a.adb", 10);
    source("b.adb", 10);
    source("c.adb", 10);

    open("t1");
    EXPECT_EQ(handle.current_id(), 1);
    for (const char* f : {"a.adb", "b.adb", "c.adb"}) add(f, 10);
    EXPECT_EQ(db::determine_inspection_id_for_old(), 1);  // only the current one is stored
    EXPECT_FALSE(db::message_is_new_or_regression(*message_of("a.adb")));
    finish();

    open("check");
    EXPECT_EQ(file_range("a.adb"), ids{1});
    EXPECT_EQ(message_range("b.adb"), ids{1});
    EXPECT_EQ(db::text(dbx::inspection(1).start_time), "t1");

    // a.adb dropped, b.adb changed, d.adb added.
    source("b.adb", 0);
    source("d.adb", 0);
    open("t2", true);
    EXPECT_EQ(handle.current_id(), 2);
    for (const char* f : {"b.adb", "c.adb", "d.adb"}) add(f, 20);
    EXPECT_EQ(db::determine_inspection_id_for_old(), 1);
    EXPECT_TRUE(db::message_is_new_or_regression(*message_of("d.adb")));
    EXPECT_FALSE(db::message_is_new_or_regression(*message_of("b.adb")));
    finish();

    open("check");
    EXPECT_EQ(file_range("a.adb"), ids{1});
    EXPECT_EQ(file_range("b.adb"), (ids{1, 2}));
    EXPECT_EQ(file_range("d.adb"), ids{2});
    EXPECT_EQ(version_ranges("b.adb"), (std::vector<ids>{{1}, {2}}));
    EXPECT_EQ(message_range("a.adb"), ids{1});
    EXPECT_EQ(message_range("d.adb"), ids{2});
    EXPECT_TRUE(dbx::inspection(2).is_baseline);

    open("t3", true);
    for (const char* f : {"b.adb", "c.adb", "d.adb"}) add(f, 20);
    EXPECT_EQ(db::determine_inspection_id_for_old(), 2);  // the baseline before this one
    EXPECT_FALSE(db::message_is_new_or_regression(*message_of("d.adb")));
    finish();

    open("check");
    EXPECT_EQ(handle.current_id(), 4);
    EXPECT_EQ(handle.first_stored_id(), 1);
    EXPECT_EQ(file_range("a.adb"), ids{1});
    EXPECT_EQ(file_range("b.adb"), (ids{1, 2, 3}));
    EXPECT_EQ(file_range("c.adb"), (ids{1, 2, 3}));
    EXPECT_EQ(file_range("d.adb"), (ids{2, 3}));
    EXPECT_EQ(version_ranges("b.adb"), (std::vector<ids>{{1}, {2, 3}}));
    EXPECT_EQ(message_range("a.adb"), ids{1});
    EXPECT_EQ(message_range("b.adb"), (ids{1, 2, 3}));
    EXPECT_EQ(message_range("d.adb"), (ids{2, 3}));
    EXPECT_EQ(handle.baseline_inspection_count(), 2);
    EXPECT_EQ(dbx::inspection(3).num_errors, 4);
}

// The XML files themselves: a writer killed at each step of its write, with
// the file written before that step cut in half as a kill while writing it
// leaves it.  The next opening finds every run stored before and none
// other; so does the next write, which meets what the killed one left
// behind and stores its run.  A database moved to P/save and not replaced
// is moved back, with a line on standard error.
TEST_F(HistoryOnDisk, AWriterOfXmlFilesKilledAtEachStepLeavesTheDatabaseAsBefore) {
    source("a.adb", 1);
    write_run(1);
    db::inspection_id_type stored = 1;
    std::string before_killing;
    for (const std::string& killing : write_steps) {
        SCOPED_TRACE(killing);
        const std::string cut = std::exchange(before_killing, killing);
        const auto killed_at_step = [&] {
            return killed_child([&] {
                life::before_write_step() = [&](std::string_view step) {
                    if (step != killing) return;
                    if (cut.ends_with(".xml")) {
                        const fs::path written = fs::path(P()) / "temp" / cut;
                        fs::resize_file(written, fs::file_size(written) / 2);
                    }
                    ::raise(SIGKILL);
                };
                write_run(stored + 1);
            });
        };
        const std::string restored = killing == "move temp to DB"
                                         ? "Historical database " + P() +
                                               "/DB not found; restoring it from " + P() + "/save\n"
                                         : "";
        ASSERT_TRUE(killed_at_step());
        {
            test_capture::fd_capture err(2);
            EXPECT_EQ(stored_runs(), stored);
            EXPECT_EQ(err.text(), restored);
        }
        ASSERT_TRUE(killed_at_step());
        {
            test_capture::fd_capture err(2);
            write_run(++stored);
            EXPECT_EQ(err.text(), restored);
        }
        EXPECT_EQ(stored_runs(), stored);
    }
}

// The same at arbitrary moments of runs written one after another.
TEST_F(HistoryOnDisk, AWriterOfXmlFilesKilledAtRandomMomentsLeavesADatabaseThatOpens) {
    source("a.adb", 1);
    write_run(1);
    std::mt19937 random(777);
    db::inspection_id_type stored = 1;
    for (int round = 0; round < 20; ++round) {
        killed_child(
            [&] {
                for (db::inspection_id_type next = stored + 1;; ++next) write_run(next);
            },
            static_cast<int>(random() % 20000));
        const db::inspection_id_type now = stored_runs();
        ASSERT_GE(now, stored);
        stored = now;
    }
}

}  // namespace

// Four runs stored, then the set in P/DB damaged in one way at a time: the
// opening refuses it before anything is read into the tables or written,
// naming the file and the fault and how to go back to P/save, with status
// 110; P is left exactly as it was.
TEST_F(HistoryOnDisk, ADamagedSetIsRefusedBeforeAnythingIsWritten) {
    source("a.adb", 10);
    source("b.adb", 10);
    for (db::inspection_id_type id = 1; id <= 4; ++id) {
        open(run_name(id));
        add("a.adb", id);
        add("b.adb", 20 + id);
        finish();
    }
    const fs::path D = fs::path(P()) / "DB";
    const auto edit = [&D](const std::string& name, const std::string& old_text,
                           const std::string& new_text) {
        const std::string file = (D / name).string();
        std::string text = test_support::scratch_directory::read_file(file);
        const std::size_t at = text.find(old_text);
        ASSERT_NE(at, std::string::npos) << name << " holds no " << old_text;
        text.replace(at, old_text.size(), new_text);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    };
    const auto empty_table = [&D](const std::string& name, const std::string& root) {
        std::ofstream((D / name).string(), std::ios::binary | std::ios::trunc)
            << "<?xml version=\"1.0\"?>\n<" << root << ">\n</" << root << ">\n";
    };
    struct row {
        std::string what;
        std::function<void()> damage;
        std::string file;   // named in the refusal
        std::string fault;  // after the file's name
        // P/save (inspections 1 .. 3) holds every inspection that the
        // inspection files of P/DB describe: going back loses none.
        bool save_holds_all = false;
    };
    std::vector<row> rows;
    for (const std::string& name : twelve_files)
        rows.push_back({name + " deleted", [&D, name] { fs::remove(D / name); }, name,
                        "missing from the database"});
    const std::string id_file = "Current_Inspection_Id.xml";
    rows.push_back({"Last_Id lowered to 2",
                    [&] { edit(id_file, "Last_Id=\"4\"", "Last_Id=\"2\""); }, "Inspections.xml",
                    "inspection 3 is outside the inspections 1 .. 2 of " + id_file});
    rows.push_back(
        {"Last_Id 99999999", [&] { edit(id_file, "Last_Id=\"4\"", "Last_Id=\"99999999\""); },
         "Inspections.xml",
         "inspection 5 of the inspections 1 .. 99999999 of " + id_file + " is not described"});
    rows.push_back({"First_Id raised to 2",
                    [&] { edit(id_file, "First_Id=\"1\"", "First_Id=\"2\""); }, "Inspections.xml",
                    "inspection 1 is outside the inspections 2 .. 4 of " + id_file});
    rows.push_back({"the newest inspection gone from both inspection files",
                    [&] {
                        edit(id_file, "Last_Id=\"4\"", "Last_Id=\"3\"");
                        const std::string file = (D / "Inspections.xml").string();
                        const std::string text = test_support::scratch_directory::read_file(file);
                        const std::size_t fourth =
                            text.rfind("<Inspection_Record", text.find("Inspection_Id=\"4\""));
                        std::ofstream(file, std::ios::binary | std::ios::trunc)
                            << text.substr(0, fourth) << "</Inspection_Records>\n";
                    },
                    "Source_Files.xml",
                    "inspection ids 1 .. 4 are outside the stored inspections 1 .. 3", true});
    // The writers never write input, output or new-object annotations.
    rows.push_back(
        {"a stored check turned into a new-object annotation",
         [&] {
             edit("Error_Messages.xml",
                  "Kind=\"" +
                      std::to_string(static_cast<int>(be_message_subkind::DIVIDE_BY_ZERO_CHECK)) +
                      "\"",
                  "Kind=\"" +
                      std::to_string(static_cast<int>(be_message_subkind::NEW_OBJ_ANNOTATION)) +
                      "\"");
         },
         "Error_Messages.xml", "a message of the kind NEW_OBJ_ANNOTATION, which is never stored"});
    rows.push_back({"no locators", [&] { empty_table("Message_Locators.xml", "Message_Locators"); },
                    "Error_Messages.xml", "locator "});
    rows.push_back({"no error messages", [&] { empty_table("Error_Messages.xml", "Messages"); },
                    "Message_History.xml", "message "});
    rows.push_back({"no source files", [&] { empty_table("Source_Files.xml", "Source_Files"); },
                    "Source_History.xml", "source file "});
    rows.push_back({"Message_History.xml cut short",
                    [&] {
                        const std::string file = (D / "Message_History.xml").string();
                        const std::string text = test_support::scratch_directory::read_file(file);
                        std::ofstream(file, std::ios::binary | std::ios::trunc)
                            << text.substr(0, text.size() / 2);
                    },
                    "Message_History.xml", ""});
    rows.push_back({"every file of P/DB deleted while P/save holds a set",
                    [&] {
                        for (const auto& e : fs::directory_iterator(D)) fs::remove(e.path());
                    },
                    "", "holds no database files, while " + P() + "/save holds a stored database",
                    true});

    const fs::path kept = keep_database();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        put_back_database(kept);
        r.damage();
        const std::map<std::string, std::string> before = test_support::database_tree_of(P());
        test_capture::fd_capture err(2);
        const int status = exit_status_of([&] {
            open("t5");
            finish();
        });
        const std::string text = err.text();
        EXPECT_EQ(status, 110);
        const std::string named = r.file.empty() ? D.string() : (D / r.file).string();
        const std::string first =
            "Historical database " + P() + " is damaged and was not used: " + named;
        EXPECT_EQ(text.rfind(first, 0), 0u) << text;
        EXPECT_NE(text.find(":" + std::string(r.fault.empty() ? "" : " ") + r.fault),
                  std::string::npos)
            << text;
        const std::string back =
            r.save_holds_all
                ? "\nNothing was written. " + P() +
                      "/save holds the database as it was before its last write: to go back to "
                      "it, replace " +
                      D.string() + " by " + P() + "/save.\n"
                : "\nNothing was written. " + P() +
                      "/save holds the database as it was before its last write, inspections 1 "
                      ".. 3; " +
                      D.string() + " holds inspections 1 .. 4: replacing " + D.string() + " by " +
                      P() + "/save would lose inspection 4.\n";
        EXPECT_NE(text.find(back), std::string::npos) << text;
        EXPECT_EQ(test_support::database_tree_of(P()), before);
    }
    // The set as it was stored opens, and goes on.
    put_back_database(kept);
    EXPECT_EQ(stored_runs(), 4);
}

// The second line of a refusal says how to go back to P/save only where
// that loses none of the inspections of P/DB; otherwise it says what each
// holds, as their inspection files tell, and what going back would lose.
TEST_F(HistoryOnDisk, GoingBackToTheSavedSetIsAdvisedOnlyWhereItLosesNoInspection) {
    source("a.adb", 10);
    for (db::inspection_id_type id = 1; id <= 4; ++id) write_run(id);
    const std::string D = P() + "/DB";
    const std::string S = P() + "/save";
    const auto cut = [](const std::string& file) {
        const std::string text = test_support::scratch_directory::read_file(file);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
    };
    const std::string written = "Nothing was written. " + S;
    const std::string db_holds = D + " holds inspections 1 .. 4";
    struct row {
        const char* what;
        std::function<void()> change;
        std::string says;
    };
    const std::vector<row> rows = {
        {"save/ as the last write left it", [] {},
         written + " holds the database as it was before its last write, inspections 1 .. 3; " +
             db_holds + ": replacing " + D + " by " + S + " would lose inspection 4."},
        {"no save/", [&] { fs::remove_all(S); },
         written + " holds no stored database to go back to; " + db_holds + "."},
        {"an empty save/",
         [&] {
             fs::remove_all(S);
             fs::create_directory(S);
         },
         written + " holds no stored database to go back to; " + db_holds + "."},
        {"save/ holding every inspection of DB/",
         [&] {
             fs::remove_all(S);
             fs::copy(D, S, fs::copy_options::recursive);
         },
         written + " holds the database as it was before its last write: to go back to it, " +
             "replace " + D + " by " + S + "."},
        {"save/ whose inspection files do not read",
         [&] {
             cut(S + "/Inspections.xml");
             cut(S + "/Current_Inspection_Id.xml");
         },
         written + " holds a database whose inspections cannot be read; " + db_holds + "."},
        {"DB/ whose inspection files do not read",
         [&] {
             cut(D + "/Inspections.xml");
             cut(D + "/Current_Inspection_Id.xml");
         },
         written + " holds the database as it was before its last write, inspections 1 .. 3; " +
             "the inspections " + D + " holds cannot be read."},
    };
    const fs::path kept = keep_database();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        put_back_database(kept);
        r.change();
        cut(D + "/Message_History.xml");
        const std::map<std::string, std::string> before = test_support::database_tree_of(P());
        test_capture::fd_capture err(2);
        const int status = exit_status_of([&] { write_run(5); });
        const std::string text = err.text();
        EXPECT_EQ(status, 110);
        EXPECT_EQ(text.substr(text.find('\n') + 1), r.says + "\n") << text;
        EXPECT_EQ(test_support::database_tree_of(P()), before);
    }
}

// Something other than a folder at P/DB, with or without P/save beside it,
// is a database the run cannot use: the run ends with status 29 and a line
// naming it and what is there; nothing of P is moved, removed or written.
TEST_F(HistoryOnDisk, AFileOrAPipeAtTheDatabaseFolderIsRefusedAndLeftThere) {
    source("a.adb", 1);
    const fs::path D = fs::path(P()) / "DB";
    struct row {
        const char* what;
        std::function<void()> make;
        const char* kind;
    };
    const std::vector<row> rows = {
        {"a regular file", [&] { std::ofstream(D) << "history\n"; }, "a regular file"},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(D.c_str(), 0600), 0); }, "a named pipe"},
    };
    for (const row& r : rows) {
        for (const bool with_save : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (with_save ? ", save/ beside it" : ""));
            fs::remove_all(P());
            if (with_save) {
                write_run(1);
                write_run(2);
                fs::remove_all(D);
            } else {
                fs::create_directories(P());
            }
            r.make();
            const auto before = test_support::described_tree_of(P(), {"DB_Lock"});
            test_capture::fd_capture err(2);
            const int status = exit_status_of([&] { write_run(3); });
            EXPECT_EQ(status, 29);
            EXPECT_EQ(err.text(), "Historical database " + P() + " cannot be used: " + D.string() +
                                      " is " + r.kind +
                                      ", not a folder; nothing was read or written.\n");
            EXPECT_EQ(test_support::described_tree_of(P(), {"DB_Lock"}), before);
        }
    }
}

// A regular file or a pipe at the database path itself is someone's file,
// not a folder for the database: it is refused and left as it is.
TEST_F(HistoryOnDisk, AFileAtTheDatabasePathIsRefusedAndLeftThere) {
    source("a.adb", 1);
    struct row {
        const char* kind;
        std::function<void()> make;
    };
    const std::vector<row> rows = {
        {"a regular file", [&] { std::ofstream(P()) << "notes\n"; }},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(P().c_str(), 0600), 0); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.kind);
        fs::remove_all(P());
        r.make();
        const auto before = fs::symlink_status(P()).type();
        test_capture::fd_capture err(2);
        EXPECT_EQ(exit_status_of([&] { write_run(1); }), 29);
        EXPECT_EQ(err.text(), "Historical database " + P() + " cannot be used: " + P() + " is " +
                                  r.kind + ", not a folder; nothing was read or written.\n");
        EXPECT_EQ(fs::symlink_status(P()).type(), before);
        if (before == fs::file_type::regular) {
            EXPECT_EQ(dir.read_file(P()), "notes\n");
        }
    }
    fs::remove_all(P());
}

// What the program writes it opens again: a database directory made empty,
// every set it wrote, an output-only opening of the newest.
TEST_F(HistoryOnDisk, ASetTheProgramWroteIsNeverRefused) {
    source("a.adb", 10);
    fs::create_directories(fs::path(P()) / "DB");
    for (db::inspection_id_type id = 1; id <= 3; ++id) {
        open(run_name(id));
        EXPECT_EQ(handle.current_id(), id);
        add("a.adb", id);
        finish();
        EXPECT_EQ(stored_runs(), id);
    }
    reset_all();
    config().library_file_name = intern(dir.file("lib.lib"));
    config().database_path = intern(P());
    config().start_time = intern(run_name(3));
    config().output_only = true;
    config().minimize_screen_output = true;
    handle.init_inspection();
    EXPECT_EQ(handle.current_id(), 3);
}

// The users' message statuses, under their name or the older one without
// ".xml" in a set whose other files have theirs: the opening reads and
// checks them as it does every file of the set, and the write stores the
// records read, not the bytes found.  A file that does not read is refused
// with status 110; a link at either name, to a file of statuses elsewhere
// that only its owner may read, is refused with status 29 before anything
// is read.  A refused set is left exactly as it was.
TEST_F(HistoryOnDisk, MessageStatusesAreReadCheckedAndWrittenFromWhatWasRead) {
    source("a.adb", 1);
    const fs::path D = fs::path(P()) / "DB";
    const std::string statuses =
        "<?xml version=\"1.0\"?>\n<Message_Status>\n  <Msg_Status  Status=\"checked\" "
        "Msg_Id=\"1\" />\n<!-- kept by hand -->\n</Message_Status>\n";
    const fs::path secret = dir.path() / "elsewhere" / "statuses.xml";
    fs::create_directories(secret.parent_path());
    std::ofstream(secret, std::ios::binary) << statuses;
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    struct row {
        const char* what;
        std::string name;      // in P/DB
        std::string contents;  // empty: a link to the secret file
        int status;            // -1: the run goes on
        std::string says;      // on standard error
    };
    const std::string used = "Historical database " + P() + " cannot be used: ";
    const std::string damaged = "Historical database " + P() + " is damaged and was not used: ";
    const std::vector<row> rows = {
        {"the older name", "Message_Status", statuses, -1, ""},
        {"the older name, not XML", "Message_Status", "top secret\n", 110,
         damaged + (D / "Message_Status").string() + ":1:1: "},
        {"the older name, a bad status", "Message_Status",
         "<Message_Status><Msg_Status Msg_Id=\"1\" Status=\"maybe\"/></Message_Status>", 110,
         damaged + (D / "Message_Status").string()},
        // Kept, it would pass to the next new message stored under its id.
        {"a status of a message that is not stored", "Message_Status.xml",
         "<Message_Status><Msg_Status Msg_Id=\"7\" Status=\"SUPPRESSED\"/></Message_Status>", 110,
         damaged + (D / "Message_Status.xml").string() +
             ":1: message 7 of a message status is not loaded"},
        {"the older name, a link", "Message_Status", "", 29,
         used + (D / "Message_Status").string() +
             " is a symbolic link; nothing was read or written.\n"},
        {"the name with .xml, a link", "Message_Status.xml", "", 29,
         used + (D / "Message_Status.xml").string() +
             " is a symbolic link; nothing was read or written.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(P());
        write_run(1);
        if (r.contents.empty())
            fs::create_symlink(secret, D / r.name);
        else
            std::ofstream(D / r.name, std::ios::binary) << r.contents;
        const std::map<std::string, std::string> before = test_support::database_tree_of(P());
        test_capture::fd_capture err(2);
        const int status = exit_status_of([&] { write_run(2); });
        const std::string text = err.text();
        EXPECT_EQ(status, r.status) << text;
        EXPECT_EQ(text.rfind(r.says, 0), 0u) << text;
        EXPECT_EQ(test_support::scratch_directory::read_file(secret.string()), statuses);
        if (r.status != -1) {
            EXPECT_EQ(test_support::database_tree_of(P()), before);
            continue;
        }
        // One file of statuses, under the name with ".xml", written by the
        // program; the next opening reads back the status it held.
        EXPECT_FALSE(fs::exists(D / r.name));
        const std::string written =
            test_support::scratch_directory::read_file((D / "Message_Status.xml").string());
        EXPECT_NE(written, statuses);
        EXPECT_NE(written.find("<Msg_Status Msg_Id=\"1\" Status=\"CHECKED\"/>"), std::string::npos)
            << written;
        EXPECT_EQ(stored_runs(), 2);
        std::vector<std::pair<db::message_id_type, db::message_status_enum>> read_back;
        dbx::message_status_tables::iterate(tables().message_status,
                                            [&](const dbx::message_status_record& s) {
                                                read_back.emplace_back(s.message_id, s.status);
                                            });
        EXPECT_EQ(read_back, (std::vector<std::pair<db::message_id_type, db::message_status_enum>>{
                                 {1, db::message_status_enum::CHECKED}}));
    }
    // A named pipe there would hold the run, and the lock, until someone
    // wrote into it: it is refused as a link is.
    fs::remove_all(P());
    write_run(1);
    ASSERT_EQ(::mkfifo((D / "Message_Status").c_str(), 0600), 0);
    test_capture::fd_capture err(2);
    const int status = exit_status_of([&] { write_run(2); });
    EXPECT_EQ(status, 29);
    EXPECT_EQ(err.text(), used + (D / "Message_Status").string() +
                              " is not a regular file; nothing was read or written.\n");
}
