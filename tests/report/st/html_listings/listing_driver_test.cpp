// The HTML step of a run, from a history database built by reading message
// files of two runs: which files each partition's call writes into the html
// and list folders, the pages of dropped, renamed and new files, the counts
// of the overviews in every call, and a failure while one file's pages are
// written.

#include "st/html_listings/listing_driver.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "be/be_messages/message_input_output.hpp"
#include "db/comparison.hpp"
#include "db/add_messages.hpp"
#include "st/html_output.hpp"
#include "st/languages.hpp"
#include "st/logging.hpp"
#include "st/message_tables.hpp"
#include "st/output_paths.hpp"
#include "st/run_context.hpp"
#include "support/directory_tree.hpp"
#include "support/fd_capture.hpp"
#include "support/golden_files.hpp"
#include "support/message_directory.hpp"
#include "support/partition_history.hpp"
#include "support/report_state.hpp"
#include "utils/exceptions.hpp"
#include "utils/output/guarded_folders.hpp"
#include "utils/storage_management/config.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace {

namespace fs = std::filesystem;
namespace hl = st::html_listings;
namespace mt = st::message_tables;
namespace dbx = db::xml::database;
namespace mio = be::be_messages::message_input_output;
using S = be::be_messages::be_message_subkind;
using utils::spellings::intern;

using msg = test_support::run_message;
using src = test_support::run_file;

msg check(int line, int variant, std::string module = "Zeta", std::string proc = "Zeta__Run") {
    return {S::DIVIDE_BY_ZERO_CHECK, line, std::move(module), std::move(proc), variant};
}

// The source text of every file: numbered lines.
std::string source_text() {
    std::string text;
    for (int i = 1; i <= 12; ++i) text += "   null; -- line " + std::to_string(i) + "\n";
    return text;
}

class ListingDriver : public test_support::report_history_test {
protected:
    void SetUp() override {
        report_history_test::SetUp();
        mt::initialize();
        run_.reset();
        settings.installation_directory = installation;
    }
    void TearDown() override {
        run_.reset();
        report_history_test::TearDown();
    }

    // Run `id`: each partition's message file (partition p of `partitions`,
    // or an unpartitioned run with one) read and merged into the history.
    void run(db::inspection_id_type id, const std::vector<std::vector<src>>& partitions) {
        start_inspection(1, id);
        // The sources lie beside the library file.
        for (db::inspection_id_type i = 1; i <= id; ++i)
            dbx::inspection(i).library_path = intern(dir.path().string() + "/");
        const int count = partitions.size() > 1 ? static_cast<int>(partitions.size()) : 0;
        for (std::size_t p = 0; p < partitions.size(); ++p) {
            test_support::message_file_text text;
            text.inspection_record(record(count == 0 ? 0 : static_cast<int>(p) + 1, count));
            int primary = 1;
            for (const src& f : partitions[p])
                test_support::add_run_file(text, source(f.name, id), f, primary);
            const std::string file =
                dir.file("msgs" + std::to_string(id) + "_" + std::to_string(p) + ".xml");
            text.write(file);
            read_and_add(file);
        }
    }

    // Writes the source file under src/, dated by the run that reads it, so
    // that each run sees a version of its own.
    std::string source(const std::string& name, db::inspection_id_type id) const {
        const fs::path path = dir.path() / "src" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << source_text();
        using namespace std::chrono;
        const sys_seconds date = sys_days{2026y / 1 / 1} + days{id};
        fs::last_write_time(path, file_clock::from_sys(date));
        return path.string();
    }

    // The analyzer's inspection record without a cutoff, logging or
    // progress lines, naming the test's installation.
    test_support::attribute_list record(int number, int count) const {
        test_support::attribute_list a = test_support::inspection_record_attributes(number, count);
        std::erase_if(a, [](const auto& kv) { return kv.first == "Cutoff_Id"; });
        for (auto& [name, value] : a)
            if (name == "Logging_Output")
                value = "FALSE";
            else if (name == "Minimize_Screen_Output")
                value = "TRUE";
            else if (name == "Auditra_Env_Var_Spelling")
                value = installation;
        return a;
    }

    void read_and_add(const std::string& file) {
        const auto library = config().library_file_name;
        mio::inspection_info_record r = mio::read_all_messages(file, &working);
        config().library_file_name = library;
        config().database_path = intern(dir.file("db"));
        st::output_paths::set_message_directory(out());
        if (r.default_lang != st::languages::all_source_language::UNDEFINED_LANGUAGE)
            st::languages::set_current_language(r.default_lang);
        db::reinit_partition_files();
        test_support::merge_in_name_order(r);
    }

    // The HTML step of partition p (0: an unpartitioned inspection), in the
    // test's run: its context is built by the first step, as a run's is.
    int html(int p, const std::vector<bool>& success, int last_good) {
        if (!run_)
            run_.emplace(handle, handle.current_id(), db::determine_inspection_id_for_old(),
                         &st::output_paths::current(), settings);
        return hl::gen_listings_from_database(*run_, p, success, last_good);
    }
    std::optional<st::run_context> run_;

    std::string out() const { return (dir.path() / "out").string(); }
    // What the HTML steps are written with: diffable output, a history
    // database, and as the records say, the message status pages, the
    // annotation report's placeholder and no progress lines.
    st::run_settings settings{.diffable_output = true,
                              .has_history_database = true,
                              .gen_message_status = true,
                              .annotation_report = true,
                              .minimize_screen_output = true,
                              .window_id = "000"};
    // The installation whose script, style sheet, images and help pages
    // the overview pages copy: the build tree's.
    std::string installation = std::string(TRINDLE_BIN_DIR) + "/data";
    fs::path html_dir() const { return fs::path(out()) / "html"; }
    std::set<std::string> html_files() const {
        if (!fs::exists(html_dir())) return {};
        const std::vector<std::string> v = test_support::files_under(html_dir());
        return {v.begin(), v.end()};
    }
    std::string read(const fs::path& p) const {
        return test_support::scratch_directory::read_file(p.string());
    }

    utils::messages::message_pool working{intern("Working_Pool")};
};

// The pages that frame the report, with the installation's copies: written
// in the last good partition's call only.
const std::vector<std::string> frame_pages = {
    "index.html",   "titlebar.html",   "overview.html", "overview_tabs.html",
    "dirlist.html", "sourcelist.html", "index.js",      "style.css",
    "seal.gif",     "UserGuide.html",  "editicon.gif"};

TEST_F(ListingDriver, AnUnpartitionedRunWritesEverythingInItsOneCall) {
    run(1, {{{"a/keep.adb", "a", {check(3, 1), check(5, 2)}},
             {"top.adb", "", {check(2, 3, "T", "T__Go")}}}});
    EXPECT_EQ(html(0, {}, 0), 3);
    const std::set<std::string> files = html_files();
    for (const char* page :
         {"a/keep.adb.html", "a/keep.adb-msgs.html", "a/keep.adb-sum.html",
          "a/keep.adb-frameset.html", "top.adb.html", "top.adb-sum.html", "error_history.html",
          "status_overview.html", "annotations-overview.html"})
        EXPECT_TRUE(files.contains(page)) << page;
    for (const std::string& page : frame_pages) EXPECT_TRUE(files.contains(page)) << page;
    EXPECT_FALSE(files.contains("partitions_for_files.html"));
    EXPECT_TRUE(fs::exists(fs::path(out()) / "list" / "overview.txt"));
}

TEST_F(ListingDriver, TheProgressLineNamesTheFileByItsLast37Characters) {
    // Seven files whose stored names are 60 characters long.
    std::vector<src> files;
    for (int i = 1; i <= 7; ++i) {
        std::string name = "deep/folder_" + std::to_string(i) + "/";
        name += std::string(56 - name.size() - 4, 'x') + ".adb";
        files.push_back({name, "", {check(2, i)}});
    }
    run(1, {files});
    settings.minimize_screen_output = false;
    test_capture::fd_capture out(1);
    html(0, {}, 0);
    const std::string text = out.text();
    const std::vector<db::source_history_record> versions = [&] {
        db::source_history_seqs::seq stored = handle.source_files_in_inspection(1);
        const auto v = db::source_history_seqs::view(stored);
        std::vector<db::source_history_record> copy(v.begin(), v.end());
        db::source_history_seqs::free_seq(stored);
        return copy;
    }();
    ASSERT_EQ(versions.size(), 7u);
    const std::string seventh(db::text(handle.source_file_name(versions[6])));
    ASSERT_EQ(seventh.size(), 60u);
    const std::string blank_line = "\r" + std::string(79, ' ') + "\r";
    EXPECT_NE(text.find(blank_line + "00007. Generating ..." + seventh.substr(23) + "\r"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(blank_line + "Generating Overview Output\r"), std::string::npos) << text;
    EXPECT_NE(text.find(blank_line + "Generating Message History\r"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

// Run 1 (unpartitioned): keep.adb, gone.adb and old/w.adb.  Run 2 (two
// partitions): partition 1 keeps keep.adb (one message unchanged, one new)
// and moves old/w.adb to new/w.adb in the same package (a rename);
// partition 2 adds fresh.adb.  gone.adb is dropped.
const src keep1{"a/keep.adb", "a", {check(3, 1), check(5, 2)}};
const src gone{"a/gone.adb", "a", {check(4, 3, "G", "G__Go")}};
const src w_old{"old/w.adb", "p", {check(3, 4, "W", "W__Run"), check(6, 5, "W", "W__Run")}};
const src keep2{"a/keep.adb", "a", {check(3, 1), check(8, 6)}};
const src w_new{"new/w.adb", "p", {check(3, 4, "W", "W__Run"), check(9, 7, "W", "W__Other")}};
const src fresh{"b/fresh.adb", "b", {check(2, 8, "F", "F__Go"), check(7, 9, "F", "F__Go")}};

class DriverHistory : public ListingDriver {
protected:
    // Both runs; `lost` names a partition of run 2 whose messages never
    // reached the database (its pass failed), 0 for none.
    void two_runs(int lost = 0) {
        run(1, {{keep1, gone, w_old}});
        std::vector<std::vector<src>> parts = {{keep2, w_new}, {fresh}};
        if (lost != 0) parts[static_cast<std::size_t>(lost - 1)].clear();
        run(2, parts);
        handle.comparison_inspection() = 1;
        settings.partitioned = true;
    }

    // The files of the html folder that this step alone writes: the pages
    // that the overview pages, the directory and source lists and the
    // installation copies add have tests of their own, and the chart is an
    // image.
    static bool is_own_page(const std::string& name) {
        static const std::set<std::string> others = {"index.html",
                                                     "titlebar.html",
                                                     "overview.html",
                                                     "overview_tabs.html",
                                                     "partitions_for_files.html",
                                                     "dirlist.html",
                                                     "sourcelist.html",
                                                     "index.js",
                                                     "style.css",
                                                     "seal.gif",
                                                     "editicon.gif",
                                                     "UserGuide.html",
                                                     "AuditraConsoleHelp.html",
                                                     "Total_Errors.gif"};
        if (others.contains(name)) return false;
        return !name.starts_with("sourcelist_") && !name.starts_with("Part") &&
               !name.starts_with("AuditraConsoleHelp_files/");
    }
    // Those files and the list folder, copied for comparison with a golden
    // folder.
    void expect_own_files_golden(const std::string& case_name) {
        test_support::scratch_directory copy("driver_golden");
        for (const std::string& name : test_support::files_under(html_dir())) {
            if (!is_own_page(name)) continue;
            fs::create_directories((copy.path() / "html" / name).parent_path());
            fs::copy_file(html_dir() / name, copy.path() / "html" / name);
        }
        fs::copy(fs::path(out()) / "list", copy.path() / "list", fs::copy_options::recursive);
        test_support::expect_directory_matches_golden(
            copy.path(), "st/html_listings/listing_driver/" + case_name);
    }
    std::string overview_txt() const { return read(fs::path(out()) / "list" / "overview.txt"); }
    std::string status_overview() const { return read(html_dir() / "status_overview.html"); }
};

// The pages of single files of every kind: a current file's four, a dropped
// file's summary page, and the status pages of files with messages.
const std::vector<std::string> per_file_pages = {
    "a/keep.adb.html",          "a/keep.adb-msgs.html",  "a/keep.adb-sum.html",
    "a/keep.adb-frameset.html", "p/w.adb.html",          "p/w.adb-msgs.html",
    "p/w.adb-sum.html",         "p/w.adb-frameset.html", "b/fresh.adb.html",
    "b/fresh.adb-msgs.html",    "b/fresh.adb-sum.html",  "b/fresh.adb-frameset.html",
    "a/gone.adb-sum.html"};

TEST_F(DriverHistory, OnlyTheLastGoodPartitionsCallWritesThePagesOfFilesAndTheHistory) {
    two_runs();
    const int first = html(1, {true, true}, 2);
    // The first call: the overviews of counts and the placeholder, nothing
    // of single files and no history.
    for (const std::string& name : test_support::files_under(html_dir()))
        EXPECT_TRUE(name == "status_overview.html" || name == "annotations-overview.html" ||
                    name.starts_with("Part1_"))
            << name;
    EXPECT_TRUE(fs::exists(html_dir() / "status_overview.html"));
    EXPECT_TRUE(fs::exists(html_dir() / "annotations-overview.html"));
    const std::string overview_after_first = overview_txt();
    const std::string status_after_first = status_overview();
    // The partition's lists tell the rename of a dropped file by the page
    // paths gathered in the run's first call: new/w.adb is not marked new.
    EXPECT_NE(read(html_dir() / "Part1_sourcelist.html")
                  .find("<TD>&nbsp;&nbsp;<A HREF=\"p/w.adb-sum.html\""),
              std::string::npos);

    const int last = html(2, {true, true}, 2);
    const std::set<std::string> files = html_files();
    for (const std::string& page : frame_pages) EXPECT_TRUE(files.contains(page)) << page;
    for (const char* page :
         {"partitions_for_files.html", "Part1_dirlist.html", "Part1_sourcelist.html",
          "Part2_dirlist.html", "Part2_sourcelist.html"})
        EXPECT_TRUE(files.contains(page)) << page;
    EXPECT_NE(read(html_dir() / "Part2_sourcelist.html")
                  .find("<TD>+&nbsp;<A HREF=\"b/fresh.adb-sum.html\""),
              std::string::npos);
    for (const std::string& page : per_file_pages) EXPECT_TRUE(files.contains(page)) << page;
    for (const char* page :
         {"error_history.html", "Total_Errors.gif", "a/keep.adb-status.html",
          "a/keep.adb-msgmap.html", "b/fresh.adb-status.html", "b/fresh.adb-msgmap.html",
          "p/w.adb-status.html", "a/gone.adb-status.html"})
        EXPECT_TRUE(files.contains(page)) << page;
    // A dropped file has no listing page of its own, and its summary page
    // shows it greyed; the renamed file's summary page, written after the
    // dropped file's of the same page path, is the current file's.
    EXPECT_FALSE(files.contains("a/gone.adb.html"));
    EXPECT_NE(read(html_dir() / "a/gone.adb-sum.html")
                  .find("File Summary: <FONT color=\"gray\">gone.adb"),
              std::string::npos);
    EXPECT_NE(
        read(html_dir() / "p/w.adb-sum.html").find("File Summary: <A HREF=\"w.adb-frameset.html\""),
        std::string::npos);

    // Every call counts every file's messages: the first call's overviews
    // are those of the last call, never zeros.
    EXPECT_EQ(first, last);
    EXPECT_GT(last, 0);
    EXPECT_EQ(overview_after_first, overview_txt());
    EXPECT_EQ(status_after_first, status_overview());
    expect_own_files_golden("two_partitions");
}

// A folder at the name of one page of a file, each kind in turn: a current
// file's listing, messages, summary, frameset, status and message map pages,
// a dropped file's summary, the summary that a rename takes over from the
// dropped file.  The calls go on: the page is kept aside for the program to
// name, with the reason, and every other page (its file's too), list and
// overview is written as without the folder.
TEST_F(DriverHistory, APageBlockedByAFolderCostsNoOtherPage) {
    two_runs();
    const auto both_calls = [&] {
        run_.reset();
        EXPECT_NO_THROW(html(1, {true, true}, 2));
        EXPECT_NO_THROW(html(2, {true, true}, 2));
        return test_support::tree_of(out());
    };
    const std::map<std::string, std::string> without = both_calls();
    for (const char* page : {"b/fresh.adb.html", "b/fresh.adb-msgs.html", "b/fresh.adb-sum.html",
                             "b/fresh.adb-frameset.html", "a/keep.adb-status.html",
                             "a/keep.adb-msgmap.html", "a/gone.adb-sum.html", "p/w.adb-sum.html"}) {
        SCOPED_TRACE(page);
        fs::remove_all(out());
        utils::output::guarded_folders::forget_folder(out());
        fs::create_directories(html_dir() / page);
        const std::map<std::string, std::string> found = both_calls();
        const std::vector<std::exception_ptr> refused = run_->take_pages_not_written();
        EXPECT_FALSE(refused.empty());
        for (const std::exception_ptr& failure : refused) {
            try {
                std::rethrow_exception(failure);
            } catch (const utils::cannot_create_file& e) {
                EXPECT_EQ(e.message(),
                          " " + (html_dir() / page).string() + ":Errno 21: Is a directory");
            }
        }
        std::map<std::string, std::string> expected = without;
        expected["html/" + std::string(page)] = "(directory)";
        for (const auto& [name, text] : expected)
            EXPECT_TRUE(found.contains(name) && found.at(name) == text) << name;
        for (const auto& [name, text] : found) EXPECT_TRUE(expected.contains(name)) << name;
    }
}

// Something the step did not make at the name of each page of the whole
// inspection, of a copy of an installation file, of list/overview.txt, and a
// file at the name of a package folder: the calls go on and count as they
// would; the page or folder is kept aside for the program to name, with
// the reason, and every other file (the package's other pages, the lists
// and overviews) is written as without the entry.
TEST_F(DriverHistory, AnOverviewPageOrAPackageFolderBlockedCostsNoOtherFile) {
    two_runs();
    std::vector<int> counts;
    const auto both_calls = [&] {
        run_.reset();
        counts.clear();
        EXPECT_NO_THROW(counts.push_back(html(1, {true, true}, 2)));
        EXPECT_NO_THROW(counts.push_back(html(2, {true, true}, 2)));
        return test_support::tree_of(out());
    };
    const std::map<std::string, std::string> without = both_calls();
    const std::vector<int> counted = counts;
    const struct {
        std::string entry;  // below out()
        bool folder;        // a folder, or a file
        std::string reason;
    } shapes[] = {
        {"html/index.html", true, "Is a directory"},
        {"html/titlebar.html", true, "Is a directory"},
        {"html/overview.html", true, "Is a directory"},
        {"html/overview_tabs.html", true, "Is a directory"},
        {"html/dirlist.html", true, "Is a directory"},
        {"html/sourcelist.html", true, "Is a directory"},
        {"html/sourcelist_1.html", true, "Is a directory"},
        {"html/Part1_dirlist.html", true, "Is a directory"},
        {"html/Part2_sourcelist.html", true, "Is a directory"},
        {"html/status_overview.html", true, "Is a directory"},
        {"html/annotations-overview.html", true, "Is a directory"},
        {"html/error_history.html", true, "Is a directory"},
        {"html/Total_Errors.gif", true, "Is a directory"},
        {"html/style.css", true, "Is a directory"},
        {"html/index.js", true, "Is a directory"},
        {"html/UserGuide.html", true, "Is a directory"},
        {"list/overview.txt", true, "Is a directory"},
        {"html/b", false, "already exists"},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.entry);
        fs::remove_all(out());
        utils::output::guarded_folders::forget_folder(out());
        const fs::path entry = fs::path(out()) / s.entry;
        if (s.folder) {
            fs::create_directories(entry);
        } else {
            fs::create_directories(entry.parent_path());
            std::ofstream(entry) << "not a folder";
        }
        const std::map<std::string, std::string> found = both_calls();
        EXPECT_EQ(counts, counted);
        std::vector<std::string> named;
        for (const std::exception_ptr& failure : run_->take_pages_not_written()) {
            try {
                std::rethrow_exception(failure);
            } catch (const utils::exceptions::exception& e) {
                named.push_back(e.message());
            }
        }
        ASSERT_EQ(named.size(), 1u);
        EXPECT_TRUE(named[0].starts_with(" " + entry.string())) << named[0];
        EXPECT_NE(named[0].find(s.reason), std::string::npos) << named[0];
        std::map<std::string, std::string> expected;
        for (const auto& [name, text] : without)
            if (name != s.entry && !name.starts_with(s.entry + "/")) expected.emplace(name, text);
        expected.emplace(s.entry, found.contains(s.entry) ? found.at(s.entry) : "");
        EXPECT_EQ(test_support::changes(expected, found), "");
    }
}

// A call that fails once its tables are built (the html folder a file of
// the user's, the installation without its script) has counted the
// inspection's errors all the same: the count the run stores does not
// depend on which pages could be written.
TEST_F(DriverHistory, ACallThatFailsKeepsItsCount) {
    two_runs();
    const int counted = html(2, {true, true}, 2);
    const auto without_the_script = [&] {
        test_support::scratch_directory copy("installation");
        fs::copy(installation, copy.path(), fs::copy_options::recursive);
        fs::remove(copy.path() / "javascript" / "index.js");
        settings.installation_directory = copy.path().string();
        run_.reset();
        EXPECT_ANY_THROW(html(2, {true, true}, 2));
        settings.installation_directory = installation;
    };
    const auto html_a_file = [&] {
        fs::remove_all(out());
        utils::output::guarded_folders::forget_folder(out());
        fs::create_directories(out());
        std::ofstream(html_dir()) << "the user's\n";
        run_.reset();
        EXPECT_ANY_THROW(html(2, {true, true}, 2));
        // The text overview lies outside the html folder.
        EXPECT_TRUE(fs::exists(fs::path(out()) / "list" / "overview.txt"));
    };
    for (const std::function<void()>& fail :
         std::vector<std::function<void()>>{without_the_script, html_a_file}) {
        fail();
        EXPECT_EQ(run_->listing_step().total_errors, std::optional<int>(counted));
    }
}

TEST_F(DriverHistory, ANonLastPartitionFailed) {
    // Partition 1's messages never reached the database: its files count as
    // dropped, and the last partition's call writes everything.
    two_runs(1);
    html(2, {false, true}, 2);
    const std::set<std::string> files = html_files();
    for (const char* page : {"b/fresh.adb.html", "b/fresh.adb-sum.html", "a/keep.adb-sum.html",
                             "p/w.adb-sum.html", "error_history.html"})
        EXPECT_TRUE(files.contains(page)) << page;
    EXPECT_FALSE(files.contains("a/keep.adb.html"));
    for (const std::string& name : files) EXPECT_FALSE(name.starts_with("Part1_")) << name;
}

TEST_F(DriverHistory, TheLastPartitionFailedTheOverviewsStillCountEveryMessage) {
    two_runs(2);
    const int errors = html(1, {true, false}, 2);
    // No call is the last good partition's: no pages of single files, no
    // history; the overviews show the messages that were stored.
    EXPECT_GT(errors, 0);
    for (const std::string& name : test_support::files_under(html_dir()))
        EXPECT_TRUE(name == "status_overview.html" || name == "annotations-overview.html" ||
                    name.starts_with("Part1_"))
            << name;
    expect_own_files_golden("last_partition_failed");
}

// Three partitions whose third one failed: in pass 1 (its record unread, so
// partition 2 is the last good one) or in pass 2 (partition 3 stays the
// last good one, and no call is its call).  The calls for partitions 1 and 2
// are made either way.
TEST_F(DriverHistory, ThreePartitionsWhoseLastFailedInPassOneOrTwo) {
    const struct {
        const char* pass;
        int last_good;
        bool pages_of_files;
    } cases[] = {{"pass 1", 2, true}, {"pass 2", 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pass);
        TearDown();
        SetUp();
        fs::remove_all(out());
        run(1, {{keep1, gone, w_old}});
        run(2, {{keep2, w_new}, {fresh}, {}});
        handle.comparison_inspection() = 1;
        settings.partitioned = true;
        const std::vector<bool> success = {true, true, false};
        const int first = html(1, success, c.last_good);
        const std::string overview_after_first = overview_txt();
        const int second = html(2, success, c.last_good);
        EXPECT_EQ(first, second);
        EXPECT_GT(second, 0);
        EXPECT_EQ(overview_after_first, overview_txt());
        const std::set<std::string> files = html_files();
        for (const std::string& page : per_file_pages)
            EXPECT_EQ(files.contains(page), c.pages_of_files) << page;
        EXPECT_EQ(files.contains("error_history.html"), c.pages_of_files);
        for (const std::string& page : frame_pages)
            EXPECT_EQ(files.contains(page), c.pages_of_files) << page;
        EXPECT_TRUE(files.contains("status_overview.html"));
    }
}

// Four partitions: each call before the last good partition's prints the
// same progress lines, writes the same overviews and its own partition's
// lists; only the first of them builds the tables of the files, so the
// records the calls leave in the run's long-lived pool do not grow with the
// partitions: a later call leaves only its partition's file records, far
// less than the first call's tables.  The last call writes everything, as
// always.
TEST_F(DriverHistory, CallsBeforeTheLastRepeatTheFirstWithoutBuildingItsTablesAgain) {
    run(1, {{keep1, gone, w_old}});
    run(2, {{keep2}, {}, {w_new}, {fresh}});
    handle.comparison_inspection() = 1;
    settings.partitioned = true;
    settings.minimize_screen_output = false;
    const std::vector<bool> success(4, true);
    struct call_result {
        int errors;
        std::string progress;
        std::string overview;
        std::string status;
        std::size_t long_lived_bytes;
    };
    std::vector<call_result> calls;
    const std::size_t bytes_before = st::long_lived_html_listing_pool().bytes_held();
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        std::string progress;
        int errors = 0;
        {
            test_capture::fd_capture out(1);
            errors = html(p, success, 4);
            progress = out.text();
        }
        calls.push_back({errors, progress, overview_txt(), status_overview(),
                         st::long_lived_html_listing_pool().bytes_held()});
        EXPECT_TRUE(fs::exists(html_dir() / ("Part" + std::to_string(p) + "_sourcelist.html")));
        EXPECT_FALSE(fs::exists(html_dir() / "a/keep.adb.html"));
    }
    // One numbered line per current file, in the order of the stored files
    // (which follows the order their names were first met in the process).
    std::set<std::string> generated;
    for (int n = 1; n <= 3; ++n) {
        const std::string head = "0000" + std::to_string(n) + ". Generating ";
        const std::size_t at = calls[0].progress.find(head);
        ASSERT_NE(at, std::string::npos) << calls[0].progress;
        const std::size_t from = at + head.size();
        generated.insert(calls[0].progress.substr(from, calls[0].progress.find('\r', from) - from));
    }
    EXPECT_EQ(generated,
              (std::set<std::string>{"src/a/keep.adb", "src/new/w.adb", "src/b/fresh.adb"}));
    EXPECT_GT(calls[0].errors, 0);
    for (std::size_t i = 1; i < calls.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(calls[i].errors, calls[0].errors);
        EXPECT_EQ(calls[i].progress, calls[0].progress);
        EXPECT_EQ(calls[i].overview, calls[0].overview);
        EXPECT_EQ(calls[i].status, calls[0].status);
        // The pool grows by whole blocks: by none, or by the one block
        // that this call's records begin.
        EXPECT_LE(calls[i].long_lived_bytes - calls[i - 1].long_lived_bytes,
                  utils::storage_management::config::fixed_block_size);
    }
    // Building the tables again would leave several blocks each time.
    EXPECT_GT(calls[0].long_lived_bytes - bytes_before,
              2 * utils::storage_management::config::fixed_block_size);
    EXPECT_NE(read(html_dir() / "Part3_sourcelist.html").find("p/w.adb-sum.html"),
              std::string::npos);

    EXPECT_EQ(html(4, success, 4), calls[0].errors);
    for (const std::string& page : per_file_pages)
        EXPECT_TRUE(fs::exists(html_dir() / page)) << page;
    EXPECT_EQ(overview_txt(), calls[0].overview);
    EXPECT_TRUE(fs::exists(html_dir() / "Part4_sourcelist.html"));
}

TEST_F(DriverHistory, AMissingScriptFileLeavesNoIndexAndEndsTheCall) {
    // An installation without its script file.
    test_support::scratch_directory copy("installation");
    fs::copy(installation, copy.path(), fs::copy_options::recursive);
    fs::remove(copy.path() / "javascript" / "index.js");
    installation = copy.path().string();
    settings.installation_directory = installation;
    two_runs();
    html(1, {true, true}, 2);
    EXPECT_ANY_THROW(html(2, {true, true}, 2));
    const std::set<std::string> files = html_files();
    // The pages of single files came first and stay; the report's frameset
    // and tab strip are never written without the script.
    for (const std::string& page : per_file_pages) EXPECT_TRUE(files.contains(page)) << page;
    EXPECT_FALSE(files.contains("index.html"));
    EXPECT_FALSE(files.contains("overview_tabs.html"));
    EXPECT_FALSE(files.contains("error_history.html"));
}

TEST_F(DriverHistory, AFailureWhileAFilesPagesAreWrittenIsLoggedAndEndsTheCall) {
    two_runs();
    settings.logging_output = true;
    // The source of b/fresh.adb cannot be read: a folder holds its name.
    fs::remove(dir.path() / "src/b/fresh.adb");
    fs::create_directories(dir.path() / "src/b/fresh.adb");
    EXPECT_ANY_THROW(html(2, {true, true}, 2));
    st::logging::close_log_file();
    const std::string log = read(fs::path(out()) / "Inspection.log");
    EXPECT_NE(log.find("Tool limitation "), std::string::npos) << log;
    EXPECT_NE(log.find(" encountered generating web output for src/b/fresh.adb\n"),
              std::string::npos)
        << log;
    // The call ended there: neither overview was written.
    EXPECT_FALSE(fs::exists(fs::path(out()) / "list" / "overview.txt"));
    EXPECT_FALSE(fs::exists(html_dir() / "status_overview.html"));
}

// The pages of a file that end the call (a source that cannot be read; a
// page that a full disk takes nothing of, played by a device that takes
// nothing at its name, which only root may make) cost no count: the call
// builds every other file's tables all the same, without their pages,
// counts the inspection's errors, and only then ends with the failure,
// before any overview is written.
TEST_F(DriverHistory, PagesThatEndTheCallCostNoCount) {
    two_runs();
    const int counted = html(2, {true, true}, 2);
    const fs::path source = dir.path() / "src/b/fresh.adb";
    const std::string source_text = read(source);
    const fs::path page = html_dir() / "a" / "keep.adb.html";
    const struct {
        const char* label;
        std::function<bool()> make;  // false: the case cannot be made here
        std::function<void()> undo;
        std::string says;  // a part of the failure's message
    } cases[] = {
        {"a source that cannot be read",
         [&] {
             fs::remove(source);
             return fs::create_directories(source);
         },
         [&] {
             fs::remove_all(source);
             std::ofstream(source) << source_text;
         },
         source.filename().string()},
        {"a page a full disk takes nothing of",
         [&] {
             fs::create_directories(page.parent_path());
             return ::mknod(page.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0;
         },
         [&] { fs::remove(page); }, page.string() + ": cannot write: No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(out());
        utils::output::guarded_folders::forget_folder(out());
        if (!c.make()) {
            std::cout << c.label << ": not made here (" << std::strerror(errno) << ")\n";
            continue;
        }
        run_.reset();
        try {
            html(2, {true, true}, 2);
            ADD_FAILURE() << "the call went on";
        } catch (const utils::exceptions::exception& e) {
            EXPECT_NE(e.message().find(c.says), std::string::npos) << e.message();
        }
        EXPECT_EQ(run_->listing_step().total_errors, std::optional<int>(counted));
        EXPECT_FALSE(fs::exists(fs::path(out()) / "list" / "overview.txt"));
        EXPECT_FALSE(fs::exists(html_dir() / "status_overview.html"));
        c.undo();
    }
}

}  // namespace
