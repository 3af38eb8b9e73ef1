/*
 * Tests file operations and whole-file reading and writing against a real file system, using
 * relative names inside the scratch directory that the fixture makes current. Failures mostly go
 * through expect_failure, which compares exception type, name and, where given, the full message.
 * The command log is state shared by the operations, so the fixture resets it after each test. Two
 * tests fork: one to let processes race for the same directories, one to confine a memory limit to
 * a child.
 */
#include "utils/files/operations.hpp"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compat/directories.hpp"
#include "support/other_user.hpp"
#include "support/sanitizers.hpp"
#include "support/scratch_directory.hpp"
#include "support/scratch_region.hpp"
#include "utils/input/whole.hpp"
#include "utils/output/streams/storage.hpp"
#include "utils/output/whole.hpp"

namespace uf = utils::files;
namespace whole_in = utils::input::whole;
namespace whole_out = utils::output::whole;

namespace {

// Each test runs in a fresh directory of its own (ctest runs every test in
// its own process, so changing the current directory is harmless).
class FileOperations : public ::testing::Test {
protected:
    // Some tests point the command log at a stream local to the test body; the reset drops that
    // pointer, which would otherwise outlive the stream, also after a fatal assertion.
    void TearDown() override { uf::echo_commands_to(nullptr); }
    static void write(const std::string& name, const std::string& contents) {
        std::ofstream(name, std::ios::binary) << contents;
    }
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static bool present(const std::string& name) {
        // lstat looks at the entry itself, so a dangling link counts as present. A failure of any
        // kind counts as absent.
        struct stat status {};
        return ::lstat(name.c_str(), &status) == 0;
    }
    // Sets access and modification time to the same whole second, so that stamps can be compared
    // exactly. A failed ASSERT leaves only this helper; the calling test goes on.
    static void set_mtime(const std::string& name, long long seconds) {
        const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimes(name.c_str(), times), 0);
    }
    // The order of these three members matters: the directory is made, root_ takes its path, and
    // inside_ is built from root_. With inside_ declared first, root_ would be read before it is
    // constructed.
    test_support::scratch_directory scratch_{"file_operations"};
    const std::string root_ = scratch_.path().string();
    test_support::inside_directory inside_{root_};
};

// Runs the action and requires an exception of type E with exactly the given name. The catch also
// takes types derived from E, which is why the name is compared as well. An empty message means
// that the text is not checked. An exception of an unrelated type is not caught here and leaves
// the helper.
template <class E>
void expect_failure(const std::function<void()>& action, const char* exc_name,
                    const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "nothing raised; expected " << exc_name;
    } catch (const E& e) {
        EXPECT_STREQ(e.name(), exc_name);
        if (!message.empty()) {
            EXPECT_EQ(e.message(), message);
        }
    }
}

TEST_F(FileOperations, ExistenceChecksFailWithTheirFixedTexts) {
    ASSERT_EQ(::mkdir("dir", 0755), 0);
    write("file", "x");
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);

    EXPECT_TRUE(uf::file_exists("dir"));
    EXPECT_TRUE(uf::file_exists("file"));
    EXPECT_FALSE(uf::file_exists("missing"));
    EXPECT_TRUE(uf::is_directory("dir"));
    EXPECT_FALSE(uf::is_directory("file"));

    uf::check_file_exists("file");
    uf::check_is_directory("dir");
    uf::check_not_file_exists("missing", false);
    expect_failure<utils::file_not_found>([] { uf::check_file_exists("missing"); },
                                          "UTILS.FILE_NOT_FOUND", " missing: file not found");
    expect_failure<utils::file_not_found>([] { uf::check_is_directory("file"); },
                                          "UTILS.FILE_NOT_FOUND", " file: no such directory");
    expect_failure<utils::directory_already_exists>([] { uf::check_not_file_exists("dir", false); },
                                                    "UTILS.DIRECTORY_ALREADY_EXISTS",
                                                    " dir already exists");
    expect_failure<utils::file_already_exists>([] { uf::check_not_file_exists("file", false); },
                                               "UTILS.FILE_ALREADY_EXISTS", " file already exists");
    // A pipe is neither a folder nor a regular file, so it gets the general failure instead of one
    // of the two specific ones.
    expect_failure<utils::failed>([] { uf::check_not_file_exists("fifo", false); }, "UTILS.FAILED",
                                  " fifo already exists");

    ASSERT_EQ(::mkdir("dir/sub", 0755), 0);
    write("dir/sub/f", "x");
    // With true as the second argument an existing entry is removed instead of reported, a folder
    // together with what is below it, here dir/sub/f.
    uf::check_not_file_exists("dir", true);
    uf::check_not_file_exists("file", true);
    EXPECT_FALSE(present("dir"));
    EXPECT_FALSE(present("file"));
}

// Only "no such entry" says that nothing is at a name: a regular file on
// the way, a name that names no file and a folder on the way that may not
// be searched leave it open, with the system's error number.
TEST_F(FileOperations, LookingUpANameTellsAbsentFromCannotTell) {
    using uf::link_handling;
    using uf::presence;
    ASSERT_EQ(::mkdir("dir", 0755), 0);
    write("file", "x");
    ASSERT_EQ(::symlink("missing", "dangling"), 0);
    ASSERT_EQ(::symlink("dir", "to_dir"), 0);
    struct row {
        std::string name;
        link_handling links;
        presence is;
        mode_t type;  // when PRESENT
        int error;    // when UNKNOWN
    };
    // One name can give two answers: "dangling" is a present link when not followed, but absent
    // when followed, as its target is missing. A missing parent (missing/below) means absent,
    // while a regular file in the parent's place (file/below) means UNKNOWN. The name with a NUL
    // needs its explicit length of 6; a plain literal would end at "fi" and lose the case.
    const std::vector<row> rows = {
        {"file", link_handling::NOT_FOLLOWED, presence::PRESENT, S_IFREG, 0},
        {"dir", link_handling::NOT_FOLLOWED, presence::PRESENT, S_IFDIR, 0},
        {"missing", link_handling::NOT_FOLLOWED, presence::ABSENT, 0, 0},
        {"missing/below", link_handling::NOT_FOLLOWED, presence::ABSENT, 0, 0},
        {"file/below", link_handling::NOT_FOLLOWED, presence::UNKNOWN, 0, ENOTDIR},
        {std::string("fi\0le", 6), link_handling::NOT_FOLLOWED, presence::UNKNOWN, 0, EINVAL},
        {"dangling", link_handling::NOT_FOLLOWED, presence::PRESENT, S_IFLNK, 0},
        {"dangling", link_handling::FOLLOWED, presence::ABSENT, 0, 0},
        {"to_dir", link_handling::NOT_FOLLOWED, presence::PRESENT, S_IFLNK, 0},
        {"to_dir", link_handling::FOLLOWED, presence::PRESENT, S_IFDIR, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name + (r.links == link_handling::FOLLOWED ? ", followed" : ""));
        const uf::entry_state e = uf::look_up(r.name, r.links);
        EXPECT_EQ(e.is, r.is);
        if (r.is == presence::PRESENT) {
            EXPECT_EQ(e.mode & S_IFMT, r.type);
        }
        EXPECT_EQ(e.error, r.error);
    }
    // A folder that the user may not search: what is below it cannot be
    // told about, whether it is there or not.
    if (!test_support::can_run_as_another_user()) return;
    // The root is opened for searching so that the other user is stopped by "locked" with its mode
    // 0700, and not before reaching it.
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir("locked", 0700), 0);
    write("locked/file", "x");
    for (const char* name : {"locked/file", "locked/missing"}) {
        // State and error number travel back joined in one string, such as "2 13" for a state
        // numbered 2 with error 13, and are compared with a string built the same way.
        const std::string seen = test_support::as_user(test_support::unprivileged_user, 022, [&] {
            const uf::entry_state e = uf::look_up(root_ + "/" + name);
            return std::to_string(static_cast<int>(e.is)) + " " + std::to_string(e.error);
        });
        EXPECT_EQ(seen, std::to_string(static_cast<int>(presence::UNKNOWN)) + " " +
                            std::to_string(EACCES))
            << name;
    }
}

TEST_F(FileOperations, MakeDirectoryRefusesTheEmptyNameAndRootBeforeLookingAtTheFileSystem) {
    expect_failure<utils::program_error>([] { uf::make_directory(""); }, "PROGRAM_ERROR", "");
    expect_failure<utils::program_error>([] { uf::make_directory("/"); }, "PROGRAM_ERROR", "");
}

TEST_F(FileOperations, MakeDirectoryCreatesMissingParentsAndEchoesThem) {
    utils::output::streams::storage::stream log;
    uf::echo_commands_to(&log);
    ASSERT_EQ(::mkdir("a", 0755), 0);

    uf::make_directory("a/b/c");
    EXPECT_TRUE(uf::is_directory("a/b/c"));
    // The log names the requested folder first and then the missing parent that has to be made
    // before it; "a" exists already and is not mentioned.
    EXPECT_EQ(log.contents(), "Make_Directory a/b/c,\n but first, Make_Directory a/b.\n");

    expect_failure<utils::directory_already_exists>(
        [] { uf::make_directory("a/b"); }, "UTILS.DIRECTORY_ALREADY_EXISTS", " a/b already exists");
    // The trailing slash names the same folder, so it is found to exist and nothing is raised,
    // unlike in the call just above.
    uf::make_directory_if_nonexistent("a/b/");
    uf::make_directory_if_nonexistent("out/html/");
    EXPECT_TRUE(uf::is_directory("out/html"));
    // A backslash is a character of a folder's name, as for the file system:
    // the folder made is the one a file is then written into.
    uf::make_directory("back\\slash/x\\");
    EXPECT_TRUE(uf::is_directory("back\\slash/x\\"));
    EXPECT_FALSE(present("back"));
    uf::make_directory_if_nonexistent("dir\\b/");
    EXPECT_TRUE(uf::is_directory("dir\\b"));
    EXPECT_FALSE(present("dir"));
    uf::echo_commands_to(nullptr);  // the quick way, without a command log
    uf::make_directory_if_nonexistent("quick\\b");
    EXPECT_TRUE(uf::is_directory("quick\\b"));
    EXPECT_FALSE(present("quick"));

    write("plain", "x");
    expect_failure<utils::failed>([] { uf::make_directory("plain/child"); }, "UTILS.FAILED", "");
}

TEST_F(FileOperations, MakeDirectoryIfNonexistentAcceptsADirectoryAnotherProcessMadeMeanwhile) {
    // Processes that make the same new directories (and their parents) at
    // once, as two runs on one new history database do: each must find the
    // directory made, whichever process made it.
    constexpr int processes = 4;
    // Each round takes a new name under race/ with two levels below it, so the processes can
    // collide on parents as well as on the last folder.
    constexpr int rounds = 200;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves by _exit, which runs no destructors or exit handlers and does not
        // return into the test body. Its exit status is its only report, because assertions
        // failing in a child do not reach the parent's results.
        if (pid == 0) {
            int failures = 0;
            for (int r = 0; r < rounds; ++r) {
                try {
                    uf::make_directory_if_nonexistent("race/" + std::to_string(r) + "/a/b/");
                } catch (...) {
                    ++failures;
                }
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    // 199 is the last round, rounds - 1, and has to change together with that constant.
    EXPECT_TRUE(uf::is_directory("race/199/a/b"));
}

TEST_F(FileOperations, MakeDirectoryCreatesAHundredMissingParentsButNotOneMore) {
    std::string hundred = "top";
    for (int i = 0; i < 100; ++i) hundred += "/d";
    uf::make_directory(hundred);  // "top" and 99 "d" levels are the 100 missing parents
    EXPECT_TRUE(uf::is_directory(hundred));

    // Here 101 parents are missing: "other" and the first 100 "d" levels. The refusal must leave
    // nothing behind, so not even the outermost folder may exist afterwards.
    std::string too_deep = "other";
    for (int i = 0; i < 101; ++i) too_deep += "/d";
    EXPECT_THROW(uf::make_directory(too_deep), utils::constraint_error);
    EXPECT_FALSE(present("other"));
}

TEST_F(FileOperations, DeletingFilesAndTrees) {
    expect_failure<utils::file_not_found>([] { uf::delete_file("missing"); },
                                          "UTILS.FILE_NOT_FOUND", " missing: file not found");
    uf::delete_file_if_exists("missing");
    uf::delete_tree_if_exists("missing");

    write("f", "x");
    uf::delete_file("f");
    EXPECT_FALSE(present("f"));

    ASSERT_EQ(::mkdir("tree", 0755), 0);
    ASSERT_EQ(::mkdir("tree/sub", 0755), 0);
    write("tree/sub/f", "x");
    ASSERT_EQ(::mkdir("kept", 0755), 0);
    write("kept/f", "x");
    // Both links lead to "kept", one from inside the tree and one as the name deleted itself.
    // Deleting must remove the link without descending into it, so kept/f has to survive.
    // "../kept" is relative to the folder that holds the link.
    ASSERT_EQ(::symlink("../kept", "tree/link"), 0);
    ASSERT_EQ(::symlink("kept", "top_link"), 0);

    uf::delete_tree("tree");
    uf::delete_tree("top_link");
    EXPECT_FALSE(present("tree"));
    EXPECT_FALSE(present("top_link"));
    EXPECT_TRUE(present("kept/f"));

    write("g", "x");
    uf::delete_tree("g");
    EXPECT_FALSE(present("g"));
}

TEST_F(FileOperations, RenameReplacesATargetOnlyWhenAskedTo) {
    write("old", "new contents");
    // The target is a folder with content, which the system's own rename does not replace with a
    // file; overwriting therefore has to clear it first.
    ASSERT_EQ(::mkdir("target", 0755), 0);
    write("target/inside", "x");

    expect_failure<utils::directory_already_exists>([] { uf::rename("old", "target", false); },
                                                    "UTILS.DIRECTORY_ALREADY_EXISTS",
                                                    " target already exists");
    expect_failure<utils::file_not_found>([] { uf::rename("missing", "x", true); },
                                          "UTILS.FILE_NOT_FOUND", " missing: file not found");
    uf::rename("old", "target", true);
    EXPECT_EQ(read("target"), "new contents");
    EXPECT_FALSE(present("old"));

    ASSERT_EQ(::mkdir("d", 0755), 0);
    write("d/a", "A");
    // The current directory is checked afterwards because a rename that steps into the folder
    // shared by both names must also step back out.
    uf::bogus_rename("d/a", "d/b", false);
    EXPECT_EQ(read("d/b"), "A");
    EXPECT_EQ(uf::current_directory(), root_);
}

TEST_F(FileOperations, CopyFileKeepsEveryByteAndRefusesAnExistingTargetUnlessOverwriting) {
    // The length of 7 keeps the literal from ending at its first NUL: a, NUL, b, NUL, NUL, c and
    // 0xff.
    const std::string bytes("a\0b\0\0c\xff", 7);
    write("src", bytes);
    uf::copy_file("src", "dst", false);
    EXPECT_EQ(read("dst"), bytes);

    // Five bytes replace seven in dst, so the overwrite also shows that the old tail is cut off.
    write("other", "short");
    expect_failure<utils::file_already_exists>([] { uf::copy_file("other", "dst", false); },
                                               "UTILS.FILE_ALREADY_EXISTS", " dst already exists");
    uf::copy_file("other", "dst", true);
    EXPECT_EQ(read("dst"), "short");
    EXPECT_TRUE(uf::files_identical("other", "dst"));
    EXPECT_FALSE(uf::files_identical("src", "dst"));
}

TEST_F(FileOperations, OperationsEchoThemselvesToTheCommandLog) {
    utils::output::streams::storage::stream log;
    write("a", "x");
    ASSERT_EQ(::mkdir("d", 0755), 0);
    uf::delete_file("a");  // nothing is echoed while no log is set
    write("a", "x");
    uf::echo_commands_to(&log);
    EXPECT_EQ(uf::command_log(), &log);
    uf::copy_file("a", "b", false);
    uf::rename("b", "c", false);
    uf::delete_file("c");
    uf::delete_tree("d");
    uf::change_directory(".");
    // put_command adds no line end and put_line_command does, so the two calls give the single
    // line "xy".
    uf::put_command("x");
    uf::put_line_command("y");
    EXPECT_EQ(log.contents(),
              "Copy_File a b\nRename b c\nDelete_File c\nDelete_Tree d\ncd .\nxy\n");
}

TEST_F(FileOperations, TimeStampImagesAreSixtyFourBitAndKeepTheMissingFileSentinel) {
    // The sentinel is -2^31, the lowest 32-bit value, although stamps are wider. Its image is a
    // special case: counted as seconds it would be 1901-Dec-13 20:45:52, one second before the
    // image of -2147483647 checked further down.
    EXPECT_EQ(uf::impossible_timestamp, -2147483648LL);
    EXPECT_EQ(uf::get_timestamp("missing"), uf::impossible_timestamp);
    EXPECT_EQ(uf::image(uf::get_timestamp("missing")), "1901-Jan-01 00:00:00");

    write("f", "x");
    const struct {
        long long seconds;
        const char* image;
    } cases[] = {
        {0, "1970-Jan-01 00:00:00"},
        {1'000'000'000, "2001-Sep-09 01:46:40"},
        {2'147'483'647, "2038-Jan-19 03:14:07"},
        {2'147'483'648, "2038-Jan-19 03:14:08"},  // past the 32-bit end
        {4'102'444'800, "2100-Jan-01 00:00:00"},
        {-1, "1969-Dec-31 23:59:59"},
    };
    for (const auto& c : cases) {
        // Each stamp passes through the file system, so the scratch directory must be on one that
        // stores times before 1970 and after 2038.
        set_mtime("f", c.seconds);
        EXPECT_EQ(uf::get_timestamp("f"), c.seconds);
        EXPECT_EQ(uf::image(uf::get_timestamp("f")), c.image);
    }
    EXPECT_EQ(uf::image(-2'147'483'647LL), "1901-Dec-13 20:45:53");
    EXPECT_THROW(uf::to_time(-2'208'988'801LL), utils::constraint_error);  // 1899-12-31
    // This is the real 1901-Jan-01, reached by counting seconds, so two different stamps share one
    // image: this one and the sentinel for a missing file.
    EXPECT_EQ(uf::image(-2'177'452'800LL), "1901-Jan-01 00:00:00");
}

TEST_F(FileOperations, CurrentDirectorySwitchAndItsScopedGuard) {
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    expect_failure<compat::directories::directory_error>([] { uf::change_directory("missing"); },
                                                         "DIRECTORY_ERROR", "");
    try {
        // save() gives the directory that was current before the guard. Leaving the block by an
        // exception must restore it, which the check after the catch confirms.
        uf::within_directory_type in_sub("sub");
        EXPECT_EQ(uf::current_directory(), root_ + "/sub");
        EXPECT_EQ(in_sub.save(), root_);
        throw std::runtime_error("leave by an exception");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(uf::current_directory(), root_);
}

TEST_F(FileOperations, ComparingFiles) {
    write("a", "one two\nthree");
    // Differs from "a" only in white space: two blanks for one, a blank for the line end after
    // "two", and a line end added at the end.
    write("b", "one  two three\n");
    write("c", "one two\nthreX");
    EXPECT_TRUE(uf::files_equal_ignoring_whitespace("a", "b"));
    EXPECT_FALSE(uf::files_equal_ignoring_whitespace("a", "c"));
    uf::compare_files("a", "a");
    // Bytes count from 1: "one two" and its line end take 1 to 8, "thre" takes 9 to 12, so the
    // final e against X is byte 13.
    expect_failure<utils::failed>([] { uf::compare_files("a", "c"); }, "UTILS.FAILED",
                                  " diff a c: first difference at byte 13");
    expect_failure<utils::failed>([] { uf::compare_files("a", "b"); }, "UTILS.FAILED", "");
    EXPECT_EQ(uf::length("a"), 13);
    EXPECT_GT(uf::timestamp_clock("clock"), 0);
    EXPECT_FALSE(present("clock"));
}

TEST_F(FileOperations, WholeFileReads) {
    test_support::scratch_region region;
    write("three", "abc");
    write("empty", "");
    EXPECT_EQ(whole_in::read_file("three", false), "abc");
    // True appends one NUL to what was read, so three bytes become four and the empty file gives a
    // single NUL. The expected strings need explicit lengths to keep that NUL.
    EXPECT_EQ(whole_in::read_file("three", true), std::string("abc\0", 4));
    EXPECT_EQ(whole_in::read_file("empty", true), std::string(1, '\0'));
    EXPECT_EQ(whole_in::read_file("empty", false), "");
    expect_failure<utils::file_not_found>([] { (void)whole_in::read_file("missing"); },
                                          "UTILS.FILE_NOT_FOUND", " missing: file not found");

    set_mtime("three", 1'000'000'000);
    const auto read = whole_in::read_file_with_timestamp("three", true);
    EXPECT_EQ(read.contents, std::string("abc\0", 4));
    EXPECT_EQ(read.time, 1'000'000'000);

    // The heap variant must give the same contents and stamp as the read above; without the second
    // argument, as below, no NUL is added.
    const auto heap = whole_in::read_file_to_heap_with_timestamp("three", true);
    EXPECT_EQ(utils::strings::text(heap.contents), std::string("abc\0", 4));
    EXPECT_EQ(heap.time, 1'000'000'000);
    EXPECT_EQ(utils::strings::text(whole_in::read_file_to_heap("three")), "abc");
    EXPECT_THROW((void)whole_in::read_file_to_heap("missing"), utils::file_not_found);
}

TEST_F(FileOperations, FailuresOfTheSystemSayWhy) {
    // Each failure keeps its name and fixed text and ends with the reason
    // the system gave.
    ASSERT_EQ(::mkdir("dir", 0755), 0);
    write("plain", "x");
    struct failure_case {
        const char* what;
        std::function<void()> action;
        const char* name;
        const char* message;
    };
    // Three message forms occur: operation and reason, "Errno 2" with the reason for a file that
    // cannot be made, and a result code for unlink, rename and mkdir. The reasons are the C
    // library's own texts. Every action has to leave "dir" and "plain" as they are, since later
    // cases use them again.
    const failure_case cases[] = {
        {"a directory read as a file", [] { (void)whole_in::read_file("dir", true); },
         "CONSTRAINT_ERROR", " dir: cannot read: Is a directory"},
        {"a directory read into the heap", [] { (void)whole_in::read_file_to_heap("dir"); },
         "CONSTRAINT_ERROR", " dir: cannot read: Is a directory"},
        {"a file made in a missing directory", [] { whole_out::write_file("missing/x", "x"); },
         "UTILS.CANNOT_CREATE_FILE", " missing/x:Errno 2: No such file or directory"},
        {"appending in a missing directory", [] { whole_out::append_to_file("missing/x", "x"); },
         "UTILS.CANNOT_CREATE_FILE", " missing/x: cannot append: No such file or directory"},
        {"a directory deleted as a file", [] { uf::delete_file("dir"); }, "UTILS.FAILED",
         " unlink dir -- result code = -1: Is a directory"},
        {"a directory moved into itself", [] { uf::rename("dir", "dir/inner", false); },
         "UTILS.FAILED", " rename dir dir/inner -- result code = -1: Invalid argument"},
        {"a directory made under a file", [] { uf::make_directory("plain/sub"); }, "UTILS.FAILED",
         " mkdir plain/sub -- result code = -1: Not a directory"},
        {"a file made the current directory", [] { uf::change_directory("plain"); },
         "DIRECTORY_ERROR", " plain: cannot change directory: Not a directory"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.action();
            ADD_FAILURE() << "nothing raised";
        } catch (const utils::exceptions::exception& e) {
            EXPECT_STREQ(e.name(), c.name);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_FALSE(present("missing"));
}

TEST_F(FileOperations, AWholeReadThatRunsOutOfMemorySaysSoAndNotThatTheFileIsTooBig) {
#if TRINDLE_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's allocator does not honour an address-space limit";
#else
    // A child process whose address space is all but used up reads a file
    // of 16 MiB, far below any size that is too big; it sends back the
    // failure it sees.
    {
        std::ofstream medium("medium", std::ios::binary);
        // 65536 bytes written 256 times make 16777216, the size in the expected message.
        const std::string block(1 << 16, 'm');
        for (int i = 0; i < 256; ++i) medium << block;
    }
    // The child sends its result as text through this pipe. Forking keeps the address-space limit,
    // which is not lifted again, out of the test process.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_fds[0]);
        std::string report = "read without failure";
        try {
            std::ifstream status("/proc/self/status");
            std::string line;
            unsigned long long kib = 0;
            // VmSize is the address space in use, in KiB; the number is parsed after the seven
            // characters of the label.
            while (std::getline(status, line))
                if (line.rfind("VmSize:", 0) == 0)
                    kib = std::strtoull(line.c_str() + 7, nullptr, 10);
            // Large blocks are mapped on their own and memory the heap holds
            // free is handed back first, so that the buffer must come from
            // the address space left.
            ::mallopt(M_MMAP_THRESHOLD, 1 << 16);
            ::malloc_trim(0);
            // Leaves 256 KiB above the measured size, enough for small allocations such as the
            // report but not for a 16 MiB buffer. With kib = 50000 the limit is 50256 * 1024 =
            // 51462144 bytes.
            const rlimit limit{(kib + 256) * 1024, (kib + 256) * 1024};
            ::setrlimit(RLIMIT_AS, &limit);
            (void)whole_in::read_file("medium", false);
        } catch (const utils::exceptions::exception& e) {
            // Only a colon is added between the two; the blank after it in the expected text is
            // the one that begins the message.
            report = std::string(e.name()) + ":" + e.message();
        } catch (const std::bad_alloc&) {
            report = "std::bad_alloc";
        }
        (void)!::write(pipe_fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string report;
    char buffer[512];
    // Reading ends when no writing end is open any more. The parent has closed its own copy, so
    // the child's exit ends the loop; otherwise it would wait forever.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, std::size_t(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(report, "STORAGE_ERROR: medium: not enough memory to read the file (16777216 bytes)");
#endif
}

TEST_F(FileOperations, WholeFileWrites) {
    // True drops the trailing NUL before writing, while false keeps both bytes. The result is the
    // stamp of the file just written.
    const auto stamp = whole_out::write_file("x", std::string("x\0", 2), true);
    EXPECT_EQ(read("x"), "x");
    EXPECT_EQ(stamp, uf::get_timestamp("x"));
    whole_out::write_file("keep_nul", std::string("x\0", 2), false);
    EXPECT_EQ(read("keep_nul"), std::string("x\0", 2));
    // Empty contents have no NUL to drop and must still give an empty file.
    whole_out::write_file("none", "", true);
    EXPECT_EQ(read("none"), "");

    whole_out::write_empty_file("e");
    EXPECT_TRUE(present("e"));
    EXPECT_TRUE(whole_out::file_contents_identical("e", ""));
    EXPECT_FALSE(whole_out::file_contents_identical("missing", ""));
    EXPECT_FALSE(whole_out::file_contents_identical("x", "xy"));

    // The first append also makes the file.
    whole_out::append_to_file("log", "one ");
    whole_out::append_to_file("log", "two");
    EXPECT_EQ(read("log"), "one two");

    // An old stamp makes the touch visible; a file touched within the second of its writing could
    // show the same stamp.
    set_mtime("log", 1'000'000'000);
    whole_out::touch_file("log");
    EXPECT_EQ(read("log"), "one two");
    EXPECT_NE(uf::get_timestamp("log"), 1'000'000'000);

    expect_failure<utils::cannot_create_file>([] { whole_out::write_file("no/such/dir/f", "x"); },
                                              "UTILS.CANNOT_CREATE_FILE", "");
}

TEST_F(FileOperations, WritingWithABackup) {
    write("page", "first");
    whole_out::write_file_with_backup("page", "page.bak", ".tmp", "second");
    EXPECT_EQ(read("page"), "second");
    EXPECT_EQ(read("page.bak"), "first");
    EXPECT_FALSE(present("page.tmp"));

    // The backup holds one generation: "first" is gone after this write.
    whole_out::write_file_with_backup("page", "page.bak", ".tmp", "third");
    EXPECT_EQ(read("page.bak"), "second");

    // Unchanged contents leave page and backup alone and hand back the stamp passed in, 42.
    // Changed contents, as in the next call, are written with a backup and give another stamp.
    EXPECT_EQ(whole_out::write_file_with_backup_if_changed("page", "page.bak", ".tmp", "third", 42),
              42);
    EXPECT_EQ(read("page.bak"), "second");
    EXPECT_NE(
        whole_out::write_file_with_backup_if_changed("page", "page.bak", ".tmp", "fourth", 42), 42);
    EXPECT_EQ(read("page"), "fourth");
    EXPECT_EQ(read("page.bak"), "third");

    // Without an earlier file there is nothing to back up, so no backup may appear.
    whole_out::write_file_with_backup("fresh", "fresh.bak", ".tmp", "new");
    EXPECT_EQ(read("fresh"), "new");
    EXPECT_FALSE(present("fresh.bak"));
}

}  // namespace
