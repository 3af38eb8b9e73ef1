// What a run leaves out is named once, and rightly: each entry that keeps
// pages of the report from being written is named once in the run, with
// the entry in the way and its reason, whichever program met it (trindle,
// whose every partition and race summaries write into html/, or the
// annotation report it starts, which writes into the same folders); a
// folder the run may not enter is named, not each page below it; and a run
// none of whose partitions could be read says so without an internal
// failure.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/message_directory.hpp"
#include "support/other_user.hpp"
#include "support/program_process.hpp"
#include "support/program_run.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::count_of;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";

std::string read(const fs::path& p) { return test_support::scratch_directory::read_file(p); }

// What is at `entry`: a file and its text, a link and where it leads, or a
// folder and the text of its keep.txt.
std::string what_is(const fs::path& entry) {
    switch (fs::symlink_status(entry).type()) {
        case fs::file_type::regular:
            return "a file: " + read(entry);
        case fs::file_type::symlink:
            return "a link to " + fs::read_symlink(entry).string();
        case fs::file_type::directory:
            return "a folder: " + read(entry / "keep.txt");
        default:
            return "something else";
    }
}

class NamedOnce : public test_support::program_run_test {
protected:
    NamedOnce() : program_run_test("named_once") {}

    fs::path messages() const { return dir.path() / "msgs"; }
    fs::path database() const { return dir.path() / "db"; }
    fs::path outside() const { return dir.path() / "outside"; }

    // A fresh inspection of six files (Java ones in the package a/b, Ada
    // ones each in its own package), in `partitions` message files (0:
    // one), with the annotation report, logging on when asked; its
    // installation files those of `programs`.
    void write_inspection(int partitions, bool logging,
                          const fs::path& programs = TRINDLE_BIN_DIR) {
        fs::remove_all(messages());
        fs::remove_all(database());
        fs::remove_all(outside());
        fs::create_directories(outside());
        test_support::inspection_description d = small_inspection(
            messages(), {6, 12, 3}, partitions, database().string(), (programs / "data").string());
        set(d, "Annotations", "TRUE");
        set(d, "Logging_Output", logging ? "TRUE" : "FALSE");
        for (const fs::path& file : test_support::write_message_directory(d).message_files) {
            std::string text = read(file);
            const std::string java = "Package_Name=\"com.acme\"";
            for (std::size_t at = text.find(java); at != std::string::npos;
                 at = text.find(java, at))
                text.replace(at, java.size(), "Package_Name=\"a/b\"");
            std::ofstream(file, std::ios::binary) << text;
        }
    }
};

// Something the user put at a name the report writes: a file or a link at
// a package folder of html/, a folder at the annotation overview (which
// trindle writes first and its child writes again), a file at html/ itself
// (which every partition's step and the race summaries write into), a file
// at the folder above a package's listings (list/a for the package a/b,
// every listing of which it keeps out); one message file and three,
// logging off and on.  Each run ends with status 29, names the entry with
// its reason once (on standard error, or with logging on in the log, where
// standard error may repeat it once), as no partition's failure, and
// leaves the entry and what a link leads to as they were.
TEST_F(NamedOnce, EachEntryInTheWayIsNamedOnceWhicheverProgramMetIt) {
    enum class kind { file, link, folder };
    struct row {
        const char* entry;
        kind is;
        const char* reason;  // follows the entry's name where it is named
    };
    const std::vector<row> rows = {
        {"html/a/b", kind::file, " already exists"},
        {"html/a/b", kind::link, " is a symbolic link; nothing is written through it"},
        {"html/annotations-overview.html", kind::folder, ":Errno 21: Is a directory"},
        {"html", kind::file, " already exists"},
        {"list/a", kind::file, " already exists"},
    };
    int runs = 0;
    for (const row& r : rows) {
        for (const int partitions : {0, 3}) {
            for (const bool logging : {false, true}) {
                SCOPED_TRACE(std::string(r.entry) +
                             (r.is == kind::file   ? " a file, "
                              : r.is == kind::link ? " a link, "
                                                   : " a folder, ") +
                             std::to_string(partitions) + " partitions" +
                             (logging ? ", logging" : ""));
                write_inspection(partitions, logging);
                const fs::path entry = messages() / r.entry;
                fs::create_directories(entry.parent_path());
                switch (r.is) {
                    case kind::file:
                        std::ofstream(entry) << "the user's\n";
                        break;
                    case kind::link:
                        fs::create_directory_symlink(outside(), entry);
                        break;
                    case kind::folder:
                        fs::create_directories(entry);
                        std::ofstream(entry / "keep.txt") << "the user's\n";
                        break;
                }
                const std::string before = what_is(entry);
                ++runs;
                const test_support::process_result p =
                    test_support::run_program(trindle_program, {messages().string()});
                EXPECT_EQ(p.status, 29) << p.err;
                const std::string named = entry.string() + r.reason;
                const std::string log =
                    logging ? read(messages() / "Inspection.log") : std::string();
                if (logging) {
                    EXPECT_EQ(count_of(log, named), 1) << log;
                    EXPECT_LE(count_of(p.err, named), 1) << p.err;
                } else {
                    EXPECT_EQ(count_of(p.err, named), 1) << p.err;
                }
                EXPECT_EQ(count_of(p.err, "CONSTRAINT_ERROR"), 0) << p.err;
                EXPECT_EQ(count_of(p.err, "Error generating output"), 0) << p.err;
                EXPECT_EQ(count_of(p.err + log, entry.string() + "/"), 0) << p.err << log;
                EXPECT_EQ(what_is(entry), before);
                EXPECT_TRUE(fs::is_empty(outside()));
            }
        }
    }
    EXPECT_EQ(runs, 20);
}

// An empty folder at a package folder's name that the user who runs
// trindle may not enter (the owner took every right from it): the folder
// is named once with the reason, not each page below it, whichever program
// would have written the page; every other package's pages are written.
TEST_F(NamedOnce, AFolderTheRunMayNotEnterIsNamedNotEachPageBelowIt) {
    if (!test_support::can_run_as_another_user())
        GTEST_SKIP() << test_support::cannot_run_as_another_user;
    const fs::path programs = test_support::reachable_programs(TRINDLE_BIN_DIR);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    for (const bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "logging" : "no log");
        write_inspection(0, logging, programs);
        const fs::path package = messages() / "html" / "a" / "b";
        fs::create_directories(package);
        fs::create_directories(database());
        for (const fs::path& top : {messages(), database(), dir.path() / "src"})
            test_support::give_to(top, test_support::unprivileged_user);
        fs::permissions(package, fs::perms::none);
        const test_support::process_result p =
            test_support::run_program_as(test_support::unprivileged_user, 022,
                                         (programs / "trindle").string(), {messages().string()});
        fs::permissions(package, fs::perms::owner_all);
        EXPECT_EQ(p.status, 29) << p.err;
        const std::string named = package.string() + ":Errno 13: Permission denied";
        const std::string log = logging ? read(messages() / "Inspection.log") : std::string();
        EXPECT_EQ(count_of(p.err, named), 1) << p.err;
        if (logging) {
            EXPECT_EQ(count_of(log, named), 1) << log;
        }
        EXPECT_EQ(count_of(p.err + log, package.string() + "/"), 0) << p.err << log;
        EXPECT_TRUE(fs::is_empty(package));
        // The Ada files' packages have their annotation pages.
        int package_pages = 0;
        for (const auto& entry : fs::recursive_directory_iterator(messages() / "html"))
            if (entry.path().parent_path() != messages() / "html" &&
                entry.path().string().ends_with("-annots.html"))
                ++package_pages;
        EXPECT_EQ(package_pages, 3);
    }
}

// A partitioned inspection none of whose message files can be read (each
// breaks off inside its messages, after the inspection record): each
// file's failure is named, the run ends with status 29 saying once that
// the database was not updated, and names no internal failure (no
// partition 0) nor an output failure of a run without partitions.
TEST_F(NamedOnce, ARunWithoutAPartitionReadSaysSoAndNothingInternal) {
    for (const int partitions : {1, 3}) {
        SCOPED_TRACE(std::to_string(partitions) + " partitions");
        write_inspection(partitions, false);
        for (const auto& entry : fs::directory_iterator(messages())) {
            if (!entry.path().string().ends_with("msgs.xml")) continue;
            std::string text = read(entry.path());
            const std::size_t cut = text.find("<One_Message ");
            ASSERT_NE(cut, std::string::npos);
            text.resize(cut);
            std::ofstream(entry.path(), std::ios::binary) << text << "<One_Message Broken";
        }
        const test_support::process_result p =
            test_support::run_program(trindle_program, {messages().string()});
        EXPECT_EQ(p.status, 29) << p.err;
        EXPECT_EQ(count_of(p.err, "Last partition failed. Database not updated\n"), 1) << p.err;
        EXPECT_EQ(count_of(p.err, "CONSTRAINT_ERROR"), 0) << p.err;
        EXPECT_EQ(count_of(p.err, "Error generating output.\n"), 0) << p.err;
        for (int part = 1; part <= partitions; ++part)
            EXPECT_EQ(count_of(p.err, "Error generating output for partition " +
                                          std::to_string(part) + ".\n"),
                      1)
                << p.err;
    }
}

}  // namespace
