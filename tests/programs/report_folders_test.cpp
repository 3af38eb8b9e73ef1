// Where a run's report lands when the folders it writes into change while
// it runs: the message directory or the database folder swapped for a link
// by another user who may write in their parent, a folder of the report
// moved away by its owner, a package folder whose name the system does not
// take, an html folder the run may not write.  Nothing is written where
// the names lead after a swap, and a run that ends well wrote its report
// at the names the user gave; every failure names the folder and why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "support/other_user.hpp"
#include "support/directory_tree.hpp"
#include "support/held_lock.hpp"
#include "support/held_page.hpp"
#include "support/message_directory.hpp"
#include "support/program_process.hpp"
#include "support/program_run.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::scratch_directory;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";

std::string read(const fs::path& p) { return scratch_directory::read_file(p.string()); }

std::string moved_line(const fs::path& folder) {
    return folder.string() +
           " is no longer the folder this run wrote into: it was moved or "
           "replaced while the run went on.\n";
}

class ReportFolders : public test_support::program_run_test {
protected:
    ReportFolders() : program_run_test("report_folders") {
        // Another user reaches the shared folder through the scratch root.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    }

    // A folder that every user may write in, holding the message directory
    // and the database folder.
    fs::path shared() const { return dir.path() / "shared"; }
    fs::path messages() const { return shared() / "msgs"; }
    fs::path database() const { return shared() / "db"; }
    // A folder of the running user's elsewhere.
    fs::path other() const { return dir.path() / "other"; }

    // A fresh inspection of `size` in the shared folder, logging on when
    // asked, the annotation report on when asked, its installation files
    // those of `programs` (the build's unless another user runs it).
    void write_inspection(test_support::inspection_size size, bool logging, bool annotations,
                          const fs::path& programs = TRINDLE_BIN_DIR) {
        fs::remove_all(shared());
        fs::remove_all(other());
        fs::create_directories(shared());
        fs::permissions(shared(), fs::perms::all);
        fs::create_directories(other());
        test_support::inspection_description d = small_inspection(
            messages(), size, 0, database().string(), (programs / "data").string());
        if (logging) set(d, "Logging_Output", "TRUE");
        if (annotations) set(d, "Annotations", "TRUE");
        write_message_directory(d);
    }

    test_support::process_result run_at_most(std::chrono::seconds limit) {
        bool hung = false;
        const test_support::process_result p =
            test_support::run_program_at_most(trindle_program, {messages().string()}, limit, &hung);
        EXPECT_FALSE(hung) << p.err;
        return p;
    }
};

// The run waits for the database lock, which the test holds; meanwhile a
// user who may write in the shared folder moves the message directory (or
// the database folder) away and puts a link to another folder of the
// running user's at its name, one that holds a copy of it.  The run goes on in the folders it opened:
// the other folder gets nothing (no log, no page, no database, nothing of
// the annotation report, which trindle's child writes), the report and
// the history are whole in the folder moved away, and the run ends with
// status 29, naming the folder that is no longer at its name.
TEST_F(ReportFolders, ATopFolderSwappedForALinkChangesNothingTheRunWrites) {
    if (!test_support::can_run_as_another_user())
        GTEST_SKIP() << "the folders are swapped by another user: needs root to become one";
    struct row {
        const char* what;
        fs::path folder;
    };
    const std::vector<row> rows = {
        {"the message directory", messages()},
        {"the database folder", database()},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        write_inspection({12, 12, 3}, true, true);
        ASSERT_EQ(run_at_most(std::chrono::seconds(120)).status, 0);
        // The other folder holds what the swapped one does: a run that
        // reached it by the name would find what it looks for there.
        fs::remove(other());
        fs::copy(r.folder, other(), fs::copy_options::recursive);
        fs::remove(other() / "DB_Lock");
        const auto before = test_support::tree_of(other());
        const fs::path away = r.folder.string() + ".away";

        test_support::process_result p;
        {
            test_support::program_held_at_lock held((database() / "DB_Lock").string(),
                                                    trindle_program, {messages().string()});
            ASSERT_TRUE(held.waiting());
            ASSERT_TRUE(test_support::as_another_user([&] {
                return ::rename(r.folder.c_str(), away.c_str()) == 0 &&
                       ::symlink(other().c_str(), r.folder.c_str()) == 0;
            }));
            held.release();
            p = held.program().wait();
        }

        EXPECT_EQ(test_support::changes(before, test_support::tree_of(other())), "");
        EXPECT_EQ(p.status, 29) << p.err;
        EXPECT_NE(p.err.find(moved_line(r.folder)), std::string::npos) << p.err;
        const fs::path msgs = r.folder == messages() ? away : messages();
        const fs::path db = r.folder == database() ? away : database();
        // Both runs logged their annotation reports there, and stored their
        // inspections there.
        const std::string log = read(msgs / "Inspection.log");
        const std::string done = "Annotation report done at ";
        EXPECT_NE(log.find(done), log.rfind(done)) << log;
        const std::string inspections = read(db / "DB" / "Inspections.xml");
        const std::string record = "<Inspection_Record ";
        EXPECT_NE(inspections.find(record), inspections.rfind(record));
        EXPECT_TRUE(fs::is_regular_file(msgs / "html" / "annotations-overview.html"));
    }
}

// The owner moves html/ away and makes a new, empty one while a rerun
// writes its pages; the run is held at one of them meanwhile.  A run that
// went on writing into the folder it holds would leave the report where
// the user does not look: it ends with status 29 and names html/ as a
// folder no longer at its name, once (where the next page would have been
// written, or at the end), whether it was at its top pages or in a
// package folder (which it must not take for a folder that exists).
TEST_F(ReportFolders, AFolderMovedAwayWhileTheRunWritesIntoItIsNamed) {
    write_inspection({120, 12, 3}, false, false);
    ASSERT_EQ(run_at_most(std::chrono::seconds(120)).status, 0);
    const fs::path html = messages() / "html";
    // The largest page of a package folder, which the run writes as one of
    // many pages of packages.
    fs::path package_page;
    for (const auto& entry : fs::recursive_directory_iterator(html))
        if (entry.is_regular_file() && entry.path().parent_path() != html &&
            (package_page.empty() || entry.file_size() > fs::file_size(package_page)))
            package_page = entry.path();
    ASSERT_GT(fs::file_size(package_page), 8192u);
    ASSERT_GT(fs::file_size(html / "overview.html"), 8192u);
    struct row {
        const char* what;
        fs::path page;
    };
    const std::vector<row> rows = {
        {"while the top pages are written", html / "overview.html"},
        {"while the package pages are written", package_page},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(messages() / "html.old");
        test_support::process_result p;
        {
            test_support::held_page hold(r.page);
            test_support::running_program run(trindle_program, {messages().string()});
            ASSERT_TRUE(hold.reached(std::chrono::seconds(60))) << run.error_so_far();
            fs::rename(html, messages() / "html.old");
            fs::create_directory(html);
            hold.release();
            p = run.wait();
        }
        EXPECT_EQ(p.status, 29) << p.err;
        // The moved line's text without its full stop and line end.
        const std::string moved = moved_line(html).substr(0, moved_line(html).size() - 2);
        EXPECT_EQ(test_support::count_of(p.err, moved), 1) << p.err;
        EXPECT_EQ(p.err.find("File exists"), std::string::npos) << p.err;
        // The next run writes the report where it belongs.
        fs::remove(r.page);
        EXPECT_EQ(run_at_most(std::chrono::seconds(120)).status, 0);
        EXPECT_TRUE(fs::is_regular_file(html / "index.html"));
    }
}

// A package whose folder's name is longer than the system takes (4,243
// characters, in parts the system takes one by one) gets no folder: the
// first run and the one after it both say the name is too long and name
// the folder, rather than making it part by part where no name can reach
// it, or taking one found there for one that is missing.
TEST_F(ReportFolders, APackageFolderNameTooLongForTheSystemIsNamedAsSuch) {
    write_inspection({4, 12, 3}, false, false);
    // Twenty parts of 200 characters, then one of 223.
    std::string package;
    for (int part = 0; part < 20; ++part) {
        package += 'p';
        package += static_cast<char>('0' + part % 10);
        package.append(198, 'x');
        package += '/';
    }
    package.append(223, 'y');
    ASSERT_EQ(package.size(), 4243u);
    const fs::path message_file = messages() / "msgs.xml";
    std::string text = read(message_file);
    const std::size_t at = text.find("Package_Name=\"");
    ASSERT_NE(at, std::string::npos);
    const std::size_t value = at + 14;
    text.replace(value, text.find('"', value) - value, package);
    std::ofstream(message_file, std::ios::binary) << text;
    for (const char* which : {"first run", "second run"}) {
        SCOPED_TRACE(which);
        const test_support::process_result p = run_at_most(std::chrono::seconds(120));
        EXPECT_EQ(p.status, 29) << p.err;
        EXPECT_NE(p.err.find(messages().string() + "/list/p0xxx"), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("File name too long"), std::string::npos) << p.err;
        EXPECT_EQ(p.err.find("File exists"), std::string::npos) << p.err;
    }
}

// The owner of a report takes the right to write into html/ from the user
// who runs it, before a run or while it writes package pages: standard
// error names html/ itself (before the run) or the folder the run could
// not make there (while it writes) and why, as it does for a page it could
// not write, though the log takes the failure too.
TEST_F(ReportFolders, AnHtmlFolderTheRunMayNotWriteIsNamedOnStandardError) {
    if (!test_support::can_run_as_another_user())
        GTEST_SKIP() << "the runs must be of a user whom permissions stop: needs root to "
                        "become one";
    const fs::path results = dir.path() / "results";
    // The user runs trindle from where the user may reach it.
    const fs::path programs = test_support::reachable_programs(TRINDLE_BIN_DIR);
    // trindle as the unprivileged user, its status and standard error kept
    // in `results`; the child that runs it is waited for by `finish`.
    const auto start = [&] {
        return test_support::start_as_another_user([&] {
            const test_support::process_result p =
                test_support::run_program((programs / "trindle").string(), {messages().string()});
            std::ofstream(results / "status") << p.status;
            std::ofstream(results / "err") << p.err;
            return true;
        });
    };
    const auto finish = [&](pid_t child) {
        EXPECT_TRUE(test_support::held_as_another_user(child));
        return std::make_pair(std::atoi(read(results / "status").c_str()), read(results / "err"));
    };
    const fs::path html = messages() / "html";
    for (const bool mid_run : {false, true}) {
        SCOPED_TRACE(mid_run ? "while package pages are written" : "before the run");
        write_inspection({120, 12, 3}, true, false, programs);
        fs::remove_all(results);
        fs::create_directories(results);
        fs::permissions(results, fs::perms::all);
        for (const auto& entry : fs::recursive_directory_iterator(messages()))
            ::chown(entry.path().c_str(), test_support::unprivileged_user,
                    test_support::unprivileged_user);
        ::chown(messages().c_str(), test_support::unprivileged_user,
                test_support::unprivileged_user);
        auto [status, err] = finish(start());
        ASSERT_EQ(status, 0) << err;
        if (!mid_run) {
            fs::permissions(html, fs::perms::none);
            std::tie(status, err) = finish(start());
        } else {
            // The first page of the first package folder written.
            fs::path page;
            for (const auto& entry : fs::directory_iterator(html))
                if (entry.is_directory() && entry.path().filename() == "com.acme")
                    for (const auto& file : fs::directory_iterator(entry.path()))
                        if (file.path().string().ends_with("-status.html") &&
                            (page.empty() || file.path() < page))
                            page = file.path();
            ASSERT_FALSE(page.empty());
            test_support::held_page hold(page);
            const pid_t child = start();
            ASSERT_TRUE(hold.reached(std::chrono::seconds(60)));
            fs::permissions(html, fs::perms::none);
            hold.release();
            std::tie(status, err) = finish(child);
        }
        fs::permissions(html, fs::perms::owner_all);
        EXPECT_EQ(status, 29) << err;
        EXPECT_NE(err.find(html.string() + (mid_run ? "/" : ":")), std::string::npos) << err;
        EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
    }
}

}  // namespace
