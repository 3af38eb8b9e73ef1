/*
 * Checks which files of the installation are copied into the html folder beside the overview
 * pages, and what happens when one is absent. Each test makes its own installation with
 * `installation_without`, may change it further, and then calls `write_one`, which writes the
 * pages for a single message. The installation must be ready before that call, as the copying
 * happens during it. The results are then read from the html folder: a missing file may be
 * skipped, replaced by an error line, or end the call.
 */
#include "st/html_listings/installation_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "overview_pages_fixture.hpp"
#include "utils/exceptions.hpp"

namespace {

using namespace overview_pages_test_support;

class InstallationCopies : public OverviewPages {
protected:
    // A copy of the build tree's installation without the given files.
    void installation_without(const std::vector<std::string>& missing) {
        // Files are removed from a scratch copy, so the build tree's own data stays whole for the
        // other tests.
        fs::copy(std::string(TRINDLE_BIN_DIR) + "/data", install_.path(),
                 fs::copy_options::recursive);
        for (const std::string& m : missing) fs::remove_all(install_.path() / m);
        // Without this the pages would not be written from the reduced copy.
        settings.installation_directory = install_.path().string();
    }
    std::string installed(const std::string& name) const {
        return scratch_directory::read_file(install_.file(name));
    }
    void write_one() {
        write({{"q.adb", "", current, {2}, K::DEAD_STORE_WARNING, {}, {}, {}, 0, false}});
    }

    scratch_directory install_{"installation"};
};

TEST_F(InstallationCopies, EveryFileIsCopied) {
    // The edit icon is copied only with this setting on, and it is in the list below.
    settings.gen_message_status = true;
    installation_without({});
    write_one();
    // Source and target differ: the doc and javascript folders are dropped, and all five files
    // land directly in the html folder.
    const std::pair<const char*, const char*> copies[] = {
        {"doc/UserGuide.html", "UserGuide.html"}, {"javascript/index.js", "index.js"},
        {"javascript/style.css", "style.css"},    {"doc/seal.gif", "seal.gif"},
        {"doc/editicon.gif", "editicon.gif"},
    };
    for (const auto& [from, to] : copies) EXPECT_EQ(page(to), installed(from)) << to;
}

TEST_F(InstallationCopies, EditIconOnlyWithMessageStatusPages) {
    installation_without({});
    write_one();
    EXPECT_FALSE(fs::exists(html("editicon.gif")));
    EXPECT_TRUE(fs::exists(html("seal.gif")));
}

// The console help page and every regular file of its folder, whatever
// its name; a folder below it is left out.
TEST_F(InstallationCopies, ConsoleHelpTakesEveryRegularFile) {
    installation_without({});
    // Creates the help folder as well as the folder inside it.
    fs::create_directories(install_.path() / "doc/AuditraConsoleHelp_files/inner");
    install_.write_file("doc/AuditraConsoleHelp.html", "<HTML>help</HTML>\n");
    install_.write_file("doc/AuditraConsoleHelp_files/image001.gif", "GIF");
    // A name without an extension shows that files are not chosen by their type.
    install_.write_file("doc/AuditraConsoleHelp_files/filelist", "list");
    install_.write_file("doc/AuditraConsoleHelp_files/inner/deep.css", "css");
    write_one();
    EXPECT_EQ(page("AuditraConsoleHelp.html"), "<HTML>help</HTML>\n");
    // Had the inner folder been taken along, its deep.css would be listed here too.
    EXPECT_EQ(test_support::files_under(out_.path() / "html" / "AuditraConsoleHelp_files"),
              (std::vector<std::string>{"filelist", "image001.gif"}));
}

TEST_F(InstallationCopies, MissingConsoleHelpIsSkipped) {
    // Nothing is removed, so the test relies on the build tree's data having no console help page.
    installation_without({});
    write_one();
    EXPECT_FALSE(fs::exists(html("AuditraConsoleHelp.html")));
    EXPECT_FALSE(fs::exists(html("AuditraConsoleHelp_files")));
    // The frameset is there, so the call went on past the missing help.
    EXPECT_TRUE(fs::exists(html("index.html")));
}

TEST_F(InstallationCopies, MissingUserGuideLeavesItsErrorLine) {
    installation_without({"doc/UserGuide.html"});
    write_one();
    // The page is still created, with this line as its whole content, so a link to it finds
    // something.
    EXPECT_EQ(page("UserGuide.html"),
              "Error : UserGuide.html was missing from installation directory when the Auditra was "
              "run.\n");
    EXPECT_TRUE(fs::exists(html("index.html")));
}

// Any other missing file ends the call before the tab strip and the
// frameset are written.
class MissingRequiredFile : public InstallationCopies,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingRequiredFile, LeavesNoFrameset) {
    installation_without({GetParam()});
    EXPECT_THROW(write_one(), utils::file_not_found);
    // This page is written before the copying, so it remains after the exception.
    EXPECT_TRUE(fs::exists(html("overview.html")));
    EXPECT_FALSE(fs::exists(html("overview_tabs.html")));
    EXPECT_FALSE(fs::exists(html("index.html")));
}

// Each path is a test of its own, with just that one file missing.
INSTANTIATE_TEST_SUITE_P(Each, MissingRequiredFile,
                         ::testing::Values("javascript/index.js", "javascript/style.css",
                                           "doc/seal.gif"));

TEST_F(InstallationCopies, MissingEditIconFailsWithMessageStatusPages) {
    settings.gen_message_status = true;
    installation_without({"doc/editicon.gif"});
    // With the setting on, the icon is required like the script and the style sheet, and its
    // absence stops the call before the frameset.
    EXPECT_THROW(write_one(), utils::file_not_found);
    EXPECT_FALSE(fs::exists(html("index.html")));
}

}  // namespace
