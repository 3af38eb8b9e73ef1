// The page step: a page, or a folder of pages, that something the run did
// not make keeps from being written is left out alone, its failure kept
// once with its name and the reason; nothing below a folder left out is
// tried; an output folder's failure is kept for the step to raise.

#include "st/page_files.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/directory_tree.hpp"
#include "support/file_size_limit.hpp"
#include "support/scratch_directory.hpp"
#include "utils/exceptions.hpp"
#include "utils/output/files.hpp"

namespace {

namespace fs = std::filesystem;
namespace pf = st::page_files;
using test_support::scratch_directory;

// The name and message of each failure, in order.
std::vector<std::string> messages_of(const std::vector<std::exception_ptr>& failures) {
    std::vector<std::string> messages;
    for (const std::exception_ptr& failure : failures) {
        try {
            std::rethrow_exception(failure);
        } catch (const utils::exceptions::exception& e) {
            messages.push_back(std::string(e.name()) + ":" + e.message());
        }
    }
    return messages;
}

// Writes a page through the step.
void write_page(const std::string& name, pf::pages_not_written* not_written) {
    pf::page_file page(name, not_written);
    page.put_chars("<HTML>" + std::string(70000, 'x'));
    utils::output::streams::files::close(page);
}

class PageFiles : public ::testing::Test {
protected:
    // A file of the user's at `name` (below the scratch directory), or a
    // folder holding one.
    void user_entry(const std::string& name, bool folder) const {
        const fs::path at = d.path() / name;
        fs::create_directories(folder ? at : at.parent_path());
        std::ofstream(folder ? at / "keep.txt" : at) << "the user's\n";
    }
    std::string at(const std::string& name) const { return d.file(name); }

    scratch_directory d{"page_files"};
    pf::pages_not_written not_written;
};

// Each entry costs what lies at or below it: the folders and pages asked
// for in turn, whether each is there, and the failures kept, each named
// once.
TEST_F(PageFiles, AnEntryCostsOnlyWhatLiesAtOrBelowIt) {
    const struct {
        const char* label;
        std::string entry;
        bool folder;
        // Folders (ending in '/', with whether each is there after) and
        // pages asked for, in order.
        std::vector<std::pair<std::string, bool>> asked;
        std::vector<std::string> written;
        std::vector<std::string> failures;
    } cases[] = {
        {"a folder at a page's name",
         "html/p/a.html",
         true,
         {{"html/p/", true}, {"html/p/a.html", {}}, {"html/p/b.html", {}}, {"html/p/a.html", {}}},
         {"html/p/b.html"},
         {"UTILS.CANNOT_CREATE_FILE: " + at("html/p/a.html") + ":Errno 21: Is a directory"}},
        {"a file at a package folder's name",
         "html/p",
         false,
         {{"html/p/", false},
          {"html/p/a.html", {}},
          {"html/p/q/", false},
          {"html/p/q/b.html", {}},
          {"html/r/", true},
          {"html/r/c.html", {}}},
         {"html/r/c.html"},
         {"UTILS.FILE_ALREADY_EXISTS: " + at("html/p") + " already exists"}},
        {"a file at the folder above a package folder, named once for every folder below it",
         "html/com",
         false,
         {{"html/com/acme/", false},
          {"html/com/acme/a.html", {}},
          {"html/com/other/", false},
          {"html/com/other/b.html", {}},
          {"html/c.html", {}}},
         {"html/c.html"},
         {"UTILS.FILE_ALREADY_EXISTS: " + at("html/com") + " already exists"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(d.path() / "html");
        not_written = {};
        fs::create_directories(d.path() / "html");
        user_entry(c.entry, c.folder);
        const auto before = c.folder ? test_support::tree_of(d.path() / c.entry)
                                     : std::map<std::string, std::string>{};
        for (const auto& [name, there] : c.asked) {
            if (name.ends_with('/')) {
                EXPECT_EQ(pf::page_folder(at(name), &not_written), there) << name;
            } else {
                EXPECT_NO_THROW(write_page(at(name), &not_written)) << name;
            }
        }
        EXPECT_EQ(messages_of(not_written.take()), c.failures);
        EXPECT_EQ(messages_of(not_written.take()), std::vector<std::string>{});
        for (const std::string& name : c.written)
            EXPECT_EQ(fs::file_size(at(name)), 70006u) << name;
        std::vector<std::string> pages;
        for (const auto& [name, text] : test_support::files_under({d.path() / "html"}, d.path()))
            if (name != c.entry && !name.starts_with(c.entry + "/")) pages.push_back(name);
        EXPECT_EQ(pages, c.written);
        if (c.folder) {
            EXPECT_EQ(test_support::tree_of(d.path() / c.entry), before);
        } else {
            EXPECT_EQ(scratch_directory::read_file(at(c.entry)), "the user's\n");
        }
        EXPECT_FALSE(not_written.take_output_folder_failure());
    }
}

// Without a list to keep them in, the failures are raised, as for any file.
TEST_F(PageFiles, WithoutAListTheFailureIsRaised) {
    user_entry("html/a.html", true);
    user_entry("html/p", false);
    EXPECT_THROW(write_page(at("html/a.html"), nullptr), utils::cannot_create_file);
    EXPECT_THROW(pf::page_folder(at("html/p"), nullptr), utils::file_already_exists);
    EXPECT_THROW(pf::output_folder(at("html/p"), nullptr), utils::file_already_exists);
}

// An output folder that cannot be made is the step's: its failure is kept
// for the step to raise, named by no page, and nothing below it is tried.
TEST_F(PageFiles, AnOutputFolderThatCannotBeMadeIsTheSteps) {
    user_entry("html", false);
    EXPECT_FALSE(pf::output_folder(at("html"), &not_written));
    EXPECT_FALSE(pf::page_folder(at("html/p"), &not_written));
    EXPECT_NO_THROW(write_page(at("html/index.html"), &not_written));
    EXPECT_NO_THROW(write_page(at("html/p/a.html"), &not_written));
    EXPECT_EQ(messages_of(not_written.take()), std::vector<std::string>{});
    EXPECT_EQ(
        messages_of({not_written.take_output_folder_failure()}),
        std::vector<std::string>{"UTILS.FILE_ALREADY_EXISTS: " + at("html") + " already exists"});
    EXPECT_FALSE(not_written.take_output_folder_failure());
    EXPECT_EQ(scratch_directory::read_file(at("html")), "the user's\n");
    // A folder there is taken as it is.
    EXPECT_TRUE(pf::output_folder(at("list"), &not_written));
    EXPECT_TRUE(fs::is_directory(at("list")));
}

// A write that fails for one page alone (a page too large for the run's
// file size limit) leaves out that page as something in its way would: its
// failure kept once, with its name and the reason, no part of it left at
// its name, the page not tried again, and every other page written.  A
// full disk (here a device that takes nothing) is no one page's: raised,
// and kept nowhere.
TEST_F(PageFiles, AWriteThatFailsForOnePageLeavesOutThatPageAlone) {
    const auto page_of = [&](const std::string& name, std::size_t size) {
        pf::page_file page(at(name), &not_written);
        page.put_chars("<HTML>" + std::string(size, 'x'));
        utils::output::streams::files::close(page);
    };
    fs::create_directories(d.path() / "html");
    // Only the program's own writes are limited: the test is not ended by
    // the signal a write beyond the limit sends.
    void (*const handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    {
        const test_support::file_size_limit limit(40000);
        EXPECT_NO_THROW(page_of("html/a.html", 100));
        EXPECT_NO_THROW(page_of("html/large.html", 70000));
        EXPECT_NO_THROW(page_of("html/b.html", 100));
        EXPECT_NO_THROW(page_of("html/large.html", 100));
        // Cut off at the close, the whole page still buffered.
        EXPECT_NO_THROW(page_of("html/larger.html", 50000));
    }
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(messages_of(not_written.take()),
              (std::vector<std::string>{
                  "PROGRAM_ERROR: " + at("html/large.html") + ": cannot write: File too large",
                  "PROGRAM_ERROR: " + at("html/larger.html") + ": cannot write: File too large"}));
    std::vector<std::string> written;
    for (const auto& [name, text] : test_support::files_under({d.path() / "html"}, d.path()))
        written.push_back(name + " " + std::to_string(text.size()));
    EXPECT_EQ(written, (std::vector<std::string>{"html/a.html 106", "html/b.html 106"}));
    EXPECT_TRUE(not_written.left_out(at("html/large.html")));

    try {
        pf::page_file page("/dev/full", &not_written);
        page.put_chars("<HTML>");
        utils::output::streams::files::close(page);
        ADD_FAILURE() << "a full disk was not raised";
    } catch (const utils::output::files::write_failure& e) {
        EXPECT_TRUE(e.disk_full());
        EXPECT_EQ(e.message(), " /dev/full: cannot write: No space left on device");
    }
    EXPECT_EQ(messages_of(not_written.take()), std::vector<std::string>{});
    EXPECT_FALSE(not_written.left_out("/dev/full"));
}

}  // namespace
