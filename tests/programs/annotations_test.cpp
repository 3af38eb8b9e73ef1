// annotations run as a process on message directories written for each
// test: its exit status, standard output and error, and the annotation
// report it writes into the html folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include "support/regex.hpp"
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "be/be_messages/message_input_output.hpp"
#include "db/xml.hpp"
#include "db/xml/database.hpp"
#include "db/xml/database/life_cycle.hpp"
#include "st/inspection_configuration.hpp"
#include "st/output_paths.hpp"
#include "st/program_startup.hpp"
#include "st/report_startup.hpp"
#include "support/golden_files.hpp"
#include "support/directory_tree.hpp"
#include "support/message_directory.hpp"
#include "support/other_user.hpp"
#include "support/program_process.hpp"
#include "support/program_run.hpp"
#include "support/report_state.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::scratch_directory;

const std::string annotations_program = std::string(TRINDLE_BIN_DIR) + "/annotations";
const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";

std::string read(const fs::path& p) { return scratch_directory::read_file(p.string()); }

// The window ids that the page's frame and window names end with.
std::set<std::string> window_ids(const std::string& page) {
    static const std::regex name(R"((?:annotations_|main_frame_)(...)[\"'])");
    std::set<std::string> ids;
    for (std::sregex_iterator i(page.begin(), page.end(), name), end; i != end; ++i)
        ids.insert((*i)[1].str());
    return ids;
}

class AnnotationsRun : public test_support::program_run_test {
protected:
    AnnotationsRun() : program_run_test("annotations_run") {}
    // A small inspection of four source files, Java and Ada alternating,
    // every message kind in each; no database, no log, no progress lines.
    test_support::inspection_description description(std::int32_t partitions = 0) const {
        return small_inspection(messages(), {4, 50, 44}, partitions, "");
    }
    fs::path messages() const { return dir.path() / "msgs"; }
    fs::path html() const { return messages() / "html"; }

    test_support::process_result annotations(std::vector<std::string> arguments) const {
        return test_support::run_program(annotations_program, arguments);
    }
};

// Stores the inspection of the message directory in its history database
// as a run of trindle does, its pages written with the window id given: the
// records, every message file's files and messages, the database written.
void store_inspection(const std::vector<fs::path>& message_files, const fs::path& output_directory,
                      const std::string& window_id) {
    namespace config = st::inspection_configuration;
    namespace mio = be::be_messages::message_input_output;
    st::report_startup::initialize();
    test_support::reset_report_state();
    db::reset_partition_files();
    for (const fs::path& f : message_files) mio::read_inspection_info(f.string());
    st::output_paths::set_message_directory(output_directory.string());
    db::xml::xml_db_handle handle;
    db::inspection_database_handle = &handle;
    handle.init_inspection();
    std::copy(window_id.begin(), window_id.end(),
              config::inspection().unique_window_id_buffer.begin());
    utils::messages::message_pool working{utils::spellings::intern("Working_Pool")};
    for (const fs::path& f : message_files) {
        mio::inspection_info_record r = mio::read_all_messages(f.string(), &working);
        st::program_startup::add_one_file_info_to_db(handle, *r.all_messages);
        mio::free_all_messages(r.all_messages);
    }
    handle.finish_inspection(0, 0, 0, 0, 0, 0);
    db::inspection_database_handle = nullptr;
}

// The inspections are stored in this process, so the report state is reset
// around each test.
class AnnotationsWithDatabase : public test_support::with_report_state<AnnotationsRun> {
protected:
    fs::path database() const { return dir.path() / "db"; }
    // Inspection `run` (1 or 2) in the message directory and the database:
    // the second drops the fourth source file and adds messages to the
    // others, so their annotations are added, dropped and unchanged.
    void store(int run, const std::string& window_id) {
        fs::remove_all(messages());
        test_support::inspection_description d = description();
        d.files = run == 1 ? 4 : 3;
        d.messages_per_file = run == 1 ? 30 : 44;
        set(d, "Database_Path", database().string());
        set(d, "Start_Time", "2026-12-1" + std::to_string(run) + " 07:00:00");
        set(d, "Unique_Window_Id", "");
        store_inspection(test_support::write_message_directory(d).message_files, messages(),
                         window_id);
    }
};

// Against the database of two runs: the annotations of the newest against
// the one before, the dropped file's page marked, the database unchanged;
// the pages take the window id stored with the inspection (that of the
// report whose frames they address).
TEST_F(AnnotationsWithDatabase, ReportAgainstTheBaseInspection) {
    store(1, "312");
    store(2, "417");
    const auto stored = fs::last_write_time(database() / "DB" / "Inspections.xml");

    for (const std::string output_only : {"-output-only", "-no-output-only"}) {
        const test_support::process_result r = annotations({output_only, messages().string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::set<std::string> ids;
        for (const auto& e : fs::recursive_directory_iterator(html()))
            if (e.is_regular_file()) ids.merge(window_ids(read(e.path())));
        EXPECT_EQ(ids, std::set<std::string>{"417"});
    }
    EXPECT_EQ(fs::last_write_time(database() / "DB" / "Inspections.xml"), stored);
    EXPECT_FALSE(fs::exists(database() / "temp"));

    fs::remove_all(html());
    const test_support::process_result r = annotations({"-dbg-diff", messages().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    test_support::expect_directory_matches_golden(html(), "programs/annotations/with_database");
    EXPECT_NE(
        read(html() / "Router3/router3.adb-annots.html").find("<H2>router3.adb (dropped)</H2>"),
        std::string::npos);
}

// annotations run by itself over the database of two runs, with something
// it did not make at the name of one file's annotation page (a folder with
// a file of the user's in it) or of a package folder (a file): that page
// alone is left out and named on standard error with the reason, the status
// is 29, and every other annotation page and the overview are written as
// without it.
TEST_F(AnnotationsWithDatabase, ABlockedPageCostsNoOtherPage) {
    store(1, "312");
    store(2, "417");
    const auto report = [&] {
        const test_support::process_result r = annotations({"-dbg-diff", messages().string()});
        return std::make_pair(r, test_support::files_under({html()}, html()));
    };
    const auto [clean, without] = report();
    ASSERT_EQ(clean.status, 0) << clean.err;
    const struct {
        std::string entry;  // below html/
        bool folder;
        std::string reason;
    } shapes[] = {{"com.acme/Widget0.java-annots.html", true, ":Errno 21: Is a directory"},
                  {"Router3", false, " already exists"}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.entry);
        fs::remove_all(html());
        fs::create_directories(s.folder ? html() / s.entry : html());
        std::ofstream(s.folder ? html() / s.entry / "keep.txt" : html() / s.entry)
            << "the user's\n";
        const auto [r, found] = report();
        EXPECT_EQ(r.status, 29);
        EXPECT_NE(r.err.find((html() / s.entry).string() + s.reason + "\n"), std::string::npos)
            << r.err;
        std::map<std::string, std::string> expected;
        for (const auto& [name, text] : without)
            if (!name.starts_with(s.entry)) expected.emplace(name, text);
        expected.emplace(s.folder ? s.entry + "/keep.txt" : s.entry, "the user's\n");
        EXPECT_EQ(test_support::changes(expected, found), "");
    }
}

// A database path that holds no stored inspection (trindle has not run
// there, or the folder is empty): annotations, which reports on the newest
// one, says so and why, with status 29, and makes nothing there.
TEST_F(AnnotationsWithDatabase, ADatabasePathThatHoldsNoDatabaseIsNamed) {
    struct row {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<row> rows = {
        {"no folder", [] {}},
        {"an empty folder", [&] { fs::create_directories(database()); }},
        {"an empty DB folder", [&] { fs::create_directories(database() / "DB"); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(messages());
        fs::remove_all(database());
        test_support::inspection_description d = description();
        set(d, "Database_Path", database().string());
        test_support::write_message_directory(d);
        r.make();
        const auto made = [&] {
            std::vector<std::string> names;
            if (fs::exists(database()))
                for (const auto& e : fs::recursive_directory_iterator(database()))
                    names.push_back(e.path().string());
            return names;
        };
        const std::vector<std::string> before = made();
        const test_support::process_result a = annotations({messages().string()});
        EXPECT_EQ(a.status, 29);
        EXPECT_EQ(a.err, "Historical database " + database().string() +
                             " cannot be read: it holds no stored inspection (" +
                             (database() / "DB" / "Current_Inspection_Id.xml").string() +
                             " not found); nothing was read or written.\n");
        EXPECT_EQ(made(), before);
        EXPECT_FALSE(fs::exists(html()));
    }
}

// A database that the user may not read, whole or one file of it, is no
// database without a stored inspection: annotations names what it cannot
// read and the system's reason, ends with status 29 and writes nothing.
TEST_F(AnnotationsWithDatabase, ADatabaseTheUserMayNotReadIsNamedWithTheReason) {
    if (!test_support::can_run_as_another_user())
        GTEST_SKIP() << test_support::cannot_run_as_another_user;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    store(1, "312");
    const fs::path D = database() / "DB";
    const fs::perms owner_only = fs::perms::owner_read | fs::perms::owner_write;
    struct row {
        const char* what;
        fs::path locked;
        fs::perms mode;
    };
    const std::vector<row> rows = {
        {"DB/ that only its owner may read", D, owner_only | fs::perms::owner_exec},
        {"an id file that only its owner may read", D / "Current_Inspection_Id.xml", owner_only},
        {"an inspections file that only its owner may read", D / "Inspections.xml", owner_only},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::perms was = fs::status(r.locked).permissions();
        fs::permissions(r.locked, r.mode);
        const auto before = test_support::described_tree_of(database(), {"DB_Lock"});
        // The user runs the program from where the user may reach it.
        const test_support::process_result a = test_support::run_program_as(
            test_support::unprivileged_user, 022,
            (test_support::reachable_programs(TRINDLE_BIN_DIR) / "annotations").string(),
            {messages().string()});
        EXPECT_EQ(a.status, 29);
        EXPECT_EQ(a.err, "Historical database " + database().string() +
                             " cannot be read: " + r.locked.string() +
                             ": Permission denied; nothing was read or written.\n");
        EXPECT_EQ(test_support::described_tree_of(database(), {"DB_Lock"}), before);
        EXPECT_FALSE(fs::exists(html()));
        fs::permissions(r.locked, was);
    }
}

// Without a database the report comes from the message files alone: every
// annotation unchanged, no lineage columns.  Under diffable output the
// pages are reproducible.
TEST_F(AnnotationsRun, ReportWithoutADatabaseFromTheMessageFiles) {
    test_support::write_message_directory(description());
    const test_support::process_result r = annotations({"-dbg-diff", messages().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    test_support::expect_directory_matches_golden(html(), "programs/annotations/no_database");
}

// Progress lines end in a carriage return and the last one is cleared; a
// log is started by -log and holds the run's lines in order.
TEST_F(AnnotationsRun, ProgressLinesAndLog) {
    test_support::inspection_description d = description();
    set(d, "Minimize_Screen_Output", "FALSE");
    test_support::write_message_directory(d);
    const test_support::process_result r = annotations({"-log", messages().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("Generating annotation overview\r")) << r.out;
    EXPECT_NE(r.out.find("00001. Annotations for "), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("\r" + std::string(79, ' ') + "\r"));
    EXPECT_EQ(r.out.find('\n'), std::string::npos);

    const std::string log = read(messages() / "Inspection.log");
    const std::size_t generating = log.find("Generating Annotation_Report ");
    const std::size_t done = log.find("Annotation report done at ");
    EXPECT_NE(generating, std::string::npos) << log;
    EXPECT_NE(done, std::string::npos) << log;
    EXPECT_LT(generating, done);
}

// A message file that cannot be read is reported and gives status 29; the
// report of the others is written all the same.
TEST_F(AnnotationsRun, AMalformedMessageFileAmongGoodOnes) {
    const test_support::written_inspection w =
        test_support::write_message_directory(description(2));
    ASSERT_EQ(w.message_files.size(), 2u);
    std::string text = read(w.message_files[1]);
    text.resize(text.size() * 2 / 3);
    std::ofstream(w.message_files[1], std::ios::binary | std::ios::trunc) << text;

    const test_support::process_result r = annotations({"-dbg-diff", messages().string()});
    EXPECT_EQ(r.status, 29) << r.err;
    EXPECT_NE(r.err.find("Error generating annotations for partition 2."), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(html() / "annotations-overview.html"));
    // Partition 1 holds the first and third source file, partition 2 the
    // second and fourth.
    EXPECT_TRUE(fs::exists(html() / "com.acme/Widget0.java-annots.html"));
    EXPECT_TRUE(fs::exists(html() / "com.acme/Buffer2.java-annots.html"));
    EXPECT_FALSE(fs::exists(html() / "Parser1/parser1.adb-annots.html"));
    EXPECT_FALSE(fs::exists(html() / "Router3/router3.adb-annots.html"));
}

TEST_F(AnnotationsRun, AnUnreadablePatternsFileEndsTheRun) {
    test_support::inspection_description d = description();
    const std::string patterns = dir.write_file("patterns.xml", "<Message_Patterns><Message_Rule");
    set(d, "Message_Patterns_File", patterns);
    test_support::write_message_directory(d);
    const test_support::process_result r = annotations({messages().string()});
    EXPECT_EQ(r.status, 123);
    EXPECT_EQ(r.err, "Cannot open Message Patterns file: " + patterns + " or malformed XML.\n" +
                         patterns +
                         ":1:32: Premature end of data in tag Message_Patterns line 1\n");
    EXPECT_FALSE(fs::exists(html() / "annotations-overview.html"));
}

// The pages name their frames and windows with one window id: the one the
// inspection records give, else one drawn for the run (never blanks).
TEST_F(AnnotationsRun, EveryPageUsesTheRunsWindowId) {
    for (const std::string& record_id : {std::string("w7q"), std::string()}) {
        SCOPED_TRACE(record_id);
        fs::remove_all(messages());
        test_support::inspection_description d = description();
        set(d, "Unique_Window_Id", record_id);
        test_support::write_message_directory(d);
        const test_support::process_result r = annotations({messages().string()});
        ASSERT_EQ(r.status, 0) << r.err;
        std::set<std::string> ids;
        for (const auto& e : fs::recursive_directory_iterator(html()))
            if (e.is_regular_file()) ids.merge(window_ids(read(e.path())));
        ASSERT_EQ(ids.size(), 1u);
        if (!record_id.empty())
            EXPECT_EQ(*ids.begin(), record_id);
        else
            EXPECT_TRUE(std::regex_match(*ids.begin(), std::regex("[0-9]{3}"))) << *ids.begin();
    }
}

// trindle with -annotations starts annotations as its child at the end of
// its run: the annotation report replaces trindle's placeholder, and its
// pages name the frames and windows of trindle's report with the window id
// trindle's pages were written with: the one the records give (which is not
// all digits, so the database cannot hold it), one trindle drew and stored
// when the records give none, and "000" under -dbg-diff even when the
// records give one.
TEST_F(AnnotationsWithDatabase, StartedByTrindleWithItsWindowId) {
    struct case_row {
        std::string record_id;
        std::vector<std::string> options;
        std::string expected_id;  // empty: any drawn id
    };
    for (const case_row& c :
         {case_row{"", {"-annotations"}, ""}, case_row{"w7q", {"-annotations"}, "w7q"},
          case_row{"w7q", {"-annotations", "-dbg-diff"}, "000"}}) {
        SCOPED_TRACE(c.record_id + (c.options.size() > 1 ? " " + c.options[1] : std::string()));
        fs::remove_all(database());
        for (int run = 1; run <= 2; ++run) {
            fs::remove_all(messages());
            test_support::inspection_description d = description();
            d.files = run == 1 ? 4 : 3;
            set(d, "Database_Path", database().string());
            set(d, "Start_Time", "2026-12-1" + std::to_string(run) + " 07:00:00");
            set(d, "Unique_Window_Id", c.record_id);
            set(d, "Auditra_Env_Var_Spelling", std::string(TRINDLE_BIN_DIR) + "/data");
            set(d, "Annotations", "FALSE");
            test_support::write_message_directory(d);
            std::vector<std::string> arguments = c.options;
            arguments.push_back(messages().string());
            const test_support::process_result r =
                test_support::run_program(trindle_program, arguments);
            ASSERT_EQ(r.status, 0) << r.out << r.err;
        }
        const std::string overview = read(html() / "annotations-overview.html");
        EXPECT_NE(overview.find("opener.annotation_report_onload(window)"), std::string::npos);
        EXPECT_NE(overview.find("router3.adb"), std::string::npos);  // dropped since the first run

        const std::set<std::string> trindle_ids =
            window_ids(read(html() / "com.acme/Widget0.java-status.html"));
        ASSERT_EQ(trindle_ids.size(), 1u);
        if (!c.expected_id.empty()) {
            EXPECT_EQ(trindle_ids, std::set<std::string>{c.expected_id});
        }
        std::set<std::string> ids;
        for (const auto& e : fs::recursive_directory_iterator(html()))
            if (e.path().filename().string().ends_with("-annots.html") ||
                e.path().filename() == "annotations-overview.html")
                ids.merge(window_ids(read(e.path())));
        EXPECT_EQ(ids, trindle_ids);
    }
}

// Every page that either program writes opens its head by declaring UTF-8,
// so that a browser reads non-ASCII names and texts as written: trindle's
// pages of two partitions over a history of two runs (status pages, race
// summaries, error history) and its child's annotation report.
TEST_F(AnnotationsWithDatabase, EveryPageOfBothProgramsDeclaresUtf8) {
    for (int run = 1; run <= 2; ++run) {
        fs::remove_all(messages());
        test_support::inspection_description d = description(2);
        d.files = run == 1 ? 4 : 3;
        set(d, "Database_Path", database().string());
        set(d, "Start_Time", "2026-12-1" + std::to_string(run) + " 07:00:00");
        set(d, "Auditra_Env_Var_Spelling", std::string(TRINDLE_BIN_DIR) + "/data");
        set(d, "Race_Conditions", "TRUE");
        set(d, "Message_Status", "TRUE");
        test_support::write_message_directory(d);
        const test_support::process_result r =
            test_support::run_program(trindle_program, {"-annotations", messages().string()});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    const std::string head =
        "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">";
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(html())) {
        const std::string name = e.path().filename().string();
        // The user guide is an installation file, copied as it is.
        if (!e.is_regular_file() || !name.ends_with(".html") || name == "UserGuide.html") continue;
        EXPECT_TRUE(read(e.path()).starts_with(head)) << e.path();
        names.insert(name);
    }
    // Every kind of page was written: a page of that name, or of a name
    // ending so.
    for (const std::string kind : {"index.html",
                                   "titlebar.html",
                                   "overview.html",
                                   "overview_tabs.html",
                                   "dirlist.html",
                                   "sourcelist.html",
                                   "partitions_for_files.html",
                                   "error_history.html",
                                   "status_overview.html",
                                   "race_part_summary.html",
                                   "partitions.html",
                                   "annotations-overview.html",
                                   ".java.html",
                                   ".adb.html",
                                   "-sum.html",
                                   "-msgs.html",
                                   "-frameset.html",
                                   "-status.html",
                                   "-msgmap.html",
                                   "-annots.html"})
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return n.ends_with(kind);
        })) << kind;
}

}  // namespace
