// Where a run's report lands when the folders it writes into are not what
// it takes them for: a package folder whose name the system does not
// take, an html folder the run may not write.  Every failure names the
// folder and why.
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

#include "support/another_user.hpp"
#include "support/directory_tree.hpp"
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
    // asked, the annotation report on when asked.
    void write_inspection(test_support::inspection_size size, bool logging, bool annotations) {
        fs::remove_all(shared());
        fs::remove_all(other());
        fs::create_directories(shared());
        fs::permissions(shared(), fs::perms::all);
        fs::create_directories(other());
        test_support::inspection_description d = small_inspection(
            messages(), size, 0, database().string(), std::string(TRINDLE_BIN_DIR) + "/data");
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
// error names the folder the run could not make there and why, as it does
// for a page it could not write, though the log takes the failure too.
TEST_F(ReportFolders, AnHtmlFolderTheRunMayNotWriteIsNamedOnStandardError) {
    if (!test_support::can_act_as_another_user())
        GTEST_SKIP() << "the runs must be of a user whom permissions stop: needs root to "
                        "become one";
    const fs::path results = dir.path() / "results";
    // trindle as the unprivileged user, its status and standard error kept
    // in `results`; the child that runs it is waited for by `finish`.
    const auto start = [&] {
        return test_support::start_as_another_user([&] {
            const test_support::process_result p =
                test_support::run_program(trindle_program, {messages().string()});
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
        write_inspection({120, 12, 3}, true, false);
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
        EXPECT_NE(err.find(html.string() + "/"), std::string::npos) << err;
        EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
    }
}

}  // namespace
