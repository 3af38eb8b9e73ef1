/*
 * Checks the functions that take path names apart, classify them and make them absolute, mostly by
 * running tables of strings through them. One family of splitting functions knows devices and
 * backslashes, the other splits at '/' alone, and the same name can give different parts in each.
 * The last tests depend on the current directory and the remembered initial directory, which
 * belong to the whole process, so they change them within a scope or reset them at the end.
 */
#include "utils/files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "support/scratch_directory.hpp"
#include "utils/exceptions.hpp"

namespace {

namespace uf = utils::files;

// The extension starts at the last dot of the file name: "a.tar.gz" gives the root "a.tar" and
// ".gz", while ".profile" is all extension with an empty root. A dot in a directory, as in
// "a.b/c", does not count. Either separator ends the directory part, which keeps it.
TEST(FileNames, SplittingIntoDeviceDirectoryRootAndExtension) {
    struct split_case {
        const char* path;
        const char* dev;
        const char* dir;
        const char* file;
        const char* root;
        const char* ext;
        const char* dev_dir;
    };
    const split_case cases[] = {
        {"C:\\src\\pkg\\a.tar.gz", "C:", "\\src\\pkg\\", "a.tar.gz", "a.tar", ".gz",
         "C:\\src\\pkg\\"},
        {"C:a.adb", "C:", "", "a.adb", "a", ".adb", "C:"},
        {"src/x/", "", "src/x/", "", "", "", "src/x/"},
        {"dir\\sub/name", "", "dir\\sub/", "name", "name", "", "dir\\sub/"},
        {".profile", "", "", ".profile", "", ".profile", ""},
        {"a.b/c", "", "a.b/", "c", "c", "", "a.b/"},
        {"1:x", "1:", "", "x", "x", "", "1:"},
        {"plain", "", "", "plain", "plain", "", ""},
        {"", "", "", "", "", "", ""},
        {"/usr/lib/x.", "", "/usr/lib/", "x.", "x", ".", "/usr/lib/"},
        {"C:", "C:", "", "", "", "", "C:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uf::get_dev(c.path), c.dev) << c.path;
        EXPECT_EQ(uf::get_dir(c.path), c.dir) << c.path;
        EXPECT_EQ(uf::get_file_name(c.path), c.file) << c.path;
        EXPECT_EQ(uf::get_file_root(c.path), c.root) << c.path;
        EXPECT_EQ(uf::get_file_ext(c.path), c.ext) << c.path;
        EXPECT_EQ(uf::get_dev_dir(c.path), c.dev_dir) << c.path;
    }
    // The parts cover the name in order, empty parts sitting where they
    // would begin.
    auto p = uf::split_pathname("C:a.adb");
    // Ranges count from 0 and include both ends, so an empty part has its last index one below its
    // first. In "C:a.adb" the device is 0 to 1, the empty directory is {2, 1} and the file is 2 to
    // 6.
    EXPECT_EQ(p.dev, (uf::int_range{0, 1}));
    EXPECT_EQ(p.dir, (uf::int_range{2, 1}));
    EXPECT_EQ(p.file, (uf::int_range{2, 6}));
    auto e = uf::split_pathname_ext("d/f");
    EXPECT_EQ(e.file_root, (uf::int_range{2, 2}));
    EXPECT_EQ(e.file_ext, (uf::int_range{3, 2}));
}

// This system's names: only '/' separates; a device and a backslash are
// characters of the name.
TEST(FileNames, ThisSystemsNamesSplitAtTheLastSlashOnly) {
    // In each row the folder and the last part joined give the path back, since the folder keeps
    // its slash.
    const struct {
        const char* path;
        const char* folder;
        const char* last;
    } cases[] = {
        {"src/p/A.java", "src/p/", "A.java"},
        {"c:d.java", "", "c:d.java"},
        {"src/c:d.java", "src/", "c:d.java"},
        {"src/m1/p/back\\slash.java", "src/m1/p/", "back\\slash.java"},
        {"C:\\src\\a.adb", "", "C:\\src\\a.adb"},
        {"dir\\b/A.java", "dir\\b/", "A.java"},
        {"src/x/", "src/x/", ""},
        {"/A", "/", "A"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uf::folder_part(c.path), c.folder) << c.path;
        EXPECT_EQ(uf::last_part(c.path), c.last) << c.path;
    }
}

TEST(FileNames, SmallNameOperations) {
    // An empty name stays empty, because a slash added to it would name the root directory.
    EXPECT_EQ(uf::normalized_dir_name(""), "");
    EXPECT_EQ(uf::normalized_dir_name("a"), "a/");
    EXPECT_EQ(uf::normalized_dir_name("a\\"), "a\\");
    EXPECT_EQ(uf::normalized_dir_name("a/"), "a/");
    EXPECT_EQ(uf::without_last_slash("a/"), "a");
    // Only '/' is taken off, although a closing backslash is enough for normalized_dir_name to add
    // nothing.
    EXPECT_EQ(uf::without_last_slash("a\\"), "a\\");
    EXPECT_EQ(uf::without_last_slash("/"), "");
    EXPECT_THROW(uf::without_last_slash(""), utils::constraint_error);
    EXPECT_EQ(uf::exe_name("annotations"), "annotations");
}

TEST(FileNames, ZipArchiveMembers) {
    struct zip_case {
        const char* name;
        bool is_zip;
        // Index, from 0, of the slash that follows the archive's name, or 0x7FFFFFFF when there is
        // none. In "a.jar/b.zip/C.java" slashes stand at 5 and 11, and the later archive gives 11.
        int slash;
    };
    const zip_case cases[] = {
        {"x/lib.jar/p/A.java", true, 9},
        {"a.jar/b.zip/C.java", true, 11},
        {"w.war/x", true, 5},
        {"s.sar/x", true, 5},
        {"lib.jar", false, 0x7FFFFFFF},
        {"lib.JAR/A.java", false, 0x7FFFFFFF},
        {"lib.jar\\A.java", false, 0x7FFFFFFF},
        {"", false, 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uf::check_in_zip_archive(c.name), (uf::zip_location{c.is_zip, c.slash}))
            << c.name;
    }
}

TEST(FileNames, AbsoluteNames) {
    struct abs_case {
        const char* name;
        bool expected;
    };
    const abs_case cases[] = {
        {"C:\\x", true}, {"C:/x", true}, {"/x", true}, {"\\x", true},
        {"x\\y", false}, {"./x", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(uf::is_absolute(c.name), c.expected) << c.name;
    // A device with no separator after it is neither absolute nor relative here, so the call
    // throws instead of answering.
    for (const char* bad : {"C:x", "C:"}) {
        try {
            uf::is_absolute(bad);
            FAIL() << bad;
        } catch (const utils::program_error& e) {
            EXPECT_EQ(e.message(), " Is_Absolute");
        }
    }
}

// The order of the members matters: the directory must exist before it is entered, and as
// destruction runs in reverse, inside is gone before scratch is.
class AbsolutePathname : public ::testing::Test {
protected:
    test_support::scratch_directory scratch{"abs"};
    const std::string dir = scratch.path().string();
    test_support::inside_directory inside{dir};
};

TEST_F(AbsolutePathname, AgainstTheCurrentDirectory) {
    EXPECT_EQ(uf::current_directory(), dir);
    EXPECT_EQ(uf::current_device(), "");
    struct abs_case {
        std::string name, expected;
    };
    // Backslashes come out as '/', and a leading "./" is dropped, but "../" is kept as written and
    // not resolved.
    const abs_case cases[] = {
        {"a/b.txt", dir + "/a/b.txt"},
        {"a\\b.txt", dir + "/a/b.txt"},
        {"/t", "/t"},
        {"D:/x", "D:/x"},
        {"D:\\x", "D:/x"},
        {".", dir},
        {"./x", dir + "/x"},
        {"../y", dir + "/../y"},
    };
    for (const auto& c : cases) EXPECT_EQ(uf::absolute_pathname(c.name), c.expected) << c.name;
}

// The first value must survive a change of directory; only a reset followed by a new initialize
// picks up "/".
TEST(FileNames, InitialDirectoryStaysWhatItWasAtStart) {
    uf::initialize();
    std::string start = uf::initial_directory();
    {
        const test_support::inside_directory at_root("/");
        EXPECT_EQ(uf::initial_directory(), start);
        uf::reset_initial_directory();
        uf::initialize();
        EXPECT_EQ(uf::initial_directory(), "/");
    }
    // Forgets "/" so that later tests in this process do not see it as the initial directory.
    uf::reset_initial_directory();
}

}  // namespace
