/*
 * Builds small trees of directories, files, links and FIFOs in a scratch directory and checks what
 * delete_tree, kind and exists make of them on the real file system. The fixture turns relative
 * names into full paths and looks entries up with lstat, so a link is judged as itself and not by
 * its target. One test sends the removals through logging functions that refuse a chosen path;
 * these share one static log, which has to be set before each delete. The last test compares
 * strings only and needs no fixture.
 */
#include "compat/directories.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_directory.hpp"

namespace dirs = compat::directories;

namespace {

class DeleteTree : public ::testing::Test {
protected:
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    // The helpers return void because ASSERT_* returns from the function it stands in: a failed
    // assertion ends the helper and is recorded, but the calling test carries on.
    void make_dir(const std::string& relative) const {
        ASSERT_EQ(::mkdir(path(relative).c_str(), 0755), 0) << relative;
    }
    void make_file(const std::string& relative, const std::string& contents = "x") const {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before present looks for it.
        std::ofstream(path(relative)) << contents;
        ASSERT_TRUE(present(relative)) << relative;
    }
    // A dangling link counts as present, since lstat does not need the target. Any lstat error
    // counts as absent.
    bool present(const std::string& relative) const {
        struct stat status {};
        return ::lstat(path(relative).c_str(), &status) == 0;
    }

    test_support::scratch_directory scratch_{"delete_tree"};
    // Has to stay below scratch_: members are initialised in declaration order, and this one reads
    // scratch_.
    const std::string root_ = scratch_.path().string();
};

void expect_failed_to_delete_all_items(const std::string& name) {
    try {
        dirs::delete_tree(name);
        FAIL() << "no failure for " << name;
    } catch (const dirs::use_error& e) {
        EXPECT_STREQ(e.name(), "USE_ERROR");
        EXPECT_EQ(e.message(), "Failed to delete all items");  // no leading blank
    }
}

TEST_F(DeleteTree, RemovesEmptyAndNestedTreesWhateverTheTopNameEndsIn) {
    struct tree_case {
        std::string top_as_given;  // relative to the fixture root
        std::vector<std::string> dirs;
        std::vector<std::string> files;
    };
    // Parents come before children because mkdir makes one level at a time. The first directory is
    // the top without trailing slashes, which is the name checked after the delete.
    const std::vector<tree_case> cases = {
        {"empty", {"empty"}, {}},
        {"nested",
         {"nested", "nested/a", "nested/a/b", "nested/c"},
         {"nested/top.txt", "nested/a/one", "nested/a/b/deep", "nested/c/.hidden"}},
        {"slash/", {"slash", "slash/sub"}, {"slash/sub/f"}},
        {"slashes//", {"slashes", "slashes/sub"}, {"slashes/f"}},
    };
    for (const auto& c : cases) {
        for (const auto& d : c.dirs) make_dir(d);
        for (const auto& f : c.files) make_file(f);
        dirs::delete_tree(path(c.top_as_given));
        EXPECT_FALSE(present(c.dirs.front())) << c.top_as_given;
    }
    // Creating this file needs the fixture root, so it shows that no delete climbed above its top
    // name.
    make_file("survivor");
    EXPECT_TRUE(present("survivor"));
}

TEST_F(DeleteTree, RemovesLinksWithoutTouchingWhatTheyPointAt) {
    make_dir("outside");
    make_file("outside/keep.txt", "kept");
    make_file("target.txt", "kept too");
    make_dir("tree");
    make_dir("tree/sub");
    ASSERT_EQ(::symlink(path("outside").c_str(), path("tree/dir_link").c_str()), 0);
    ASSERT_EQ(::symlink(path("target.txt").c_str(), path("tree/sub/file_link").c_str()), 0);
    ASSERT_EQ(::symlink(path("nowhere").c_str(), path("tree/dangling").c_str()), 0);
    // A FIFO is neither a directory nor a regular file, and has to be unlinked without being
    // opened, as opening one for reading waits for a writer.
    ASSERT_EQ(::mkfifo(path("tree/fifo").c_str(), 0644), 0);

    dirs::delete_tree(path("tree"));

    EXPECT_FALSE(present("tree"));
    EXPECT_TRUE(present("outside/keep.txt"));
    EXPECT_TRUE(present("target.txt"));
}

TEST_F(DeleteTree, ATopNameThatIsALinkToADirectoryRemovesOnlyTheLink) {
    make_dir("real");
    make_file("real/keep.txt");
    ASSERT_EQ(::symlink(path("real").c_str(), path("link").c_str()), 0);
    // The first delete uses up its link, so the trailing-slash form needs one of its own.
    ASSERT_EQ(::symlink(path("real").c_str(), path("link2").c_str()), 0);

    dirs::delete_tree(path("link"));
    dirs::delete_tree(path("link2") + "/");  // a trailing '/' does not follow it either

    EXPECT_FALSE(present("link"));
    EXPECT_FALSE(present("link2"));
    EXPECT_TRUE(present("real/keep.txt"));
}

TEST_F(DeleteTree, AMissingTopNameFailsAsOneUseError) {
    expect_failed_to_delete_all_items(path("missing"));
    expect_failed_to_delete_all_items("");
    // Building the zero byte as a one-character string keeps it inside the name; appended as a C
    // string it would end the text there.
    expect_failed_to_delete_all_items(path("bad") + std::string(1, '\0') + "name");
}

// Every removal tried, by full name; the one named `refused` fails.
struct removal_log {
    std::string refused;
    std::vector<std::string> tried;
};
// The two logging functions are passed as plain function pointers and can carry no state, so they
// meet in this static log. It outlives a test.
removal_log& removals() {
    static removal_log log;
    return log;
}
int logged_removal(const char* name, int (*system_call)(const char*)) {
    removals().tried.emplace_back(name);
    if (removals().refused == name) {
        // Fails the way a system call does, with errno set and -1 returned, and leaves the entry
        // in place.
        errno = EACCES;
        return -1;
    }
    return system_call(name);
}
int logged_unlink(const char* name) { return logged_removal(name, &::unlink); }
int logged_rmdir(const char* name) { return logged_removal(name, &::rmdir); }

TEST_F(DeleteTree, AnEntryThatCannotBeDeletedStopsTheDeletionAndKeepsTheRest) {
    struct refusal_case {
        const char* refused;  // relative to the fixture root
        std::vector<const char*> kept;
        std::vector<const char*> deleted;  // removed before the failure
    };
    // Children go before their directory, so refusing "tree/locked" still loses
    // "tree/locked/stays". "tree/other" is listed only in the last case: in the first two, whether
    // it goes before the failure depends on the order in which the directory is read.
    const std::vector<refusal_case> cases = {
        {"tree/locked/stays", {"tree", "tree/locked", "tree/locked/stays"}, {}},
        {"tree/locked", {"tree", "tree/locked"}, {"tree/locked/stays"}},
        {"tree", {"tree"}, {"tree/locked", "tree/locked/stays", "tree/other"}},
    };
    const dirs::removal_calls_for_tests logged(&logged_unlink, &logged_rmdir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        make_dir("tree");
        make_dir("tree/locked");
        make_file("tree/locked/stays");
        make_file("tree/other");
        removals() = {path(c.refused), {}};

        expect_failed_to_delete_all_items(path("tree"));

        // Nothing more is tried after the failure.
        ASSERT_FALSE(removals().tried.empty());
        EXPECT_EQ(removals().tried.back(), path(c.refused));
        for (const char* name : c.kept) EXPECT_TRUE(present(name)) << name;
        for (const char* name : c.deleted) EXPECT_FALSE(present(name)) << name;
        // Lifts the refusal so that the leftovers can be deleted; otherwise make_dir("tree") in
        // the next case would fail because the name exists.
        removals() = {};
        dirs::delete_tree(path("tree"));
    }
}

TEST_F(DeleteTree, KindTellsDirectoriesFilesAndEverythingElseWithoutFollowingLinks) {
    make_dir("d");
    make_file("f");
    ASSERT_EQ(::symlink(path("d").c_str(), path("l").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("p").c_str(), 0644), 0);
    // "d/" and "l/" differ on purpose: the slash leaves a directory a directory, but does not turn
    // a link to one into a directory.
    const struct {
        const char* name;
        dirs::file_kind kind;
    } cases[] = {
        {"d", dirs::file_kind::DIRECTORY},     {"d/", dirs::file_kind::DIRECTORY},
        {"f", dirs::file_kind::ORDINARY_FILE}, {"l", dirs::file_kind::SPECIAL_FILE},
        {"l/", dirs::file_kind::SPECIAL_FILE}, {"p", dirs::file_kind::SPECIAL_FILE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dirs::kind(path(c.name)), c.kind) << c.name;
        EXPECT_TRUE(dirs::exists(path(c.name))) << c.name;
    }
    EXPECT_FALSE(dirs::exists(path("missing")));
    try {
        (void)dirs::kind(path("missing"));
        FAIL();
    } catch (const dirs::name_error& e) {
        EXPECT_EQ(e.message(), "Can't determine kind of file [" + path("missing") + "]");
    }
}

TEST(DirectoryNames, NormalizedDirNameAddsOneSlashOnlyWhenMissing) {
    EXPECT_EQ(dirs::normalized_dir_name("a"), "a/");
    EXPECT_EQ(dirs::normalized_dir_name("a/"), "a/");
    EXPECT_EQ(dirs::normalized_dir_name("a\\"), "a\\/");  // '\' is an ordinary name character here
}

}  // namespace
