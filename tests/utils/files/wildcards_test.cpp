/*
 * Tests file name expansion, deletion by pattern and the running of child processes against real
 * files in a scratch directory. One fixture creates and removes the directory for each test; a
 * second one builds on it and also watches the three standard handles, recording them before a
 * test and comparing them after it. The process tests mostly let a shell write to redirected files
 * and then read those files back. Paths are built as plain strings with one slash, because the
 * expected results and messages are compared character by character.
 */
#include "utils/files/wildcards.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/files/processes.hpp"
#include "utils/os_dep.hpp"
#include "utils/output/streams/storage.hpp"
#include "utils/glob_patterns.hpp"
#include "utils/string_lists.hpp"

namespace fs = std::filesystem;
namespace uf = utils::files;
using names = std::vector<std::string>;

namespace {

// An existing file is truncated, so a second call replaces its contents. The stream is a temporary
// and closes at the end of the statement, so the text can be read back at once.
void touch(const fs::path& p, const std::string& contents = "") {
    std::ofstream(p, std::ios::binary) << contents;
}

// A file that cannot be opened reads as an empty string, so a match with non-empty text also shows
// that the file exists.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own directory. The process id and the test name are both in the path, so
// test programs running side by side do not see each other's files.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = (fs::temp_directory_path() /
                ("wildcards_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
        // Leftovers of an aborted run under the same name would show up in the listings, so they
        // are cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Joins with a plain slash, the same form in which the expansion functions return names with
    // their directory.
    std::string at(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

using WildcardTest = TempDirTest;

TEST_F(WildcardTest, PatternsInOneDirectory) {
    // The names are created out of order, so a sorted result cannot come from the order of
    // creation. The pair a_msgs.xml and A_MSGS.XML needs a file system that tells case apart.
    for (const char* f : {"b_msgs.xml", "a_msgs.xml", "A_MSGS.XML", ".hidden_msgs.xml", "c.txt",
                          "ab_msgs.xml"})
        touch(at(f));
    fs::create_directory(at("sub_msgs.xml"));  // directories are entries too

    struct pattern_case {
        const char* pattern;
        names expected;  // sorted simple names
    };
    // The order is by byte value: the dot (46) comes before A (65), and A before a (97). The
    // underscore (95) comes before b (98), which puts a_msgs.xml ahead of ab_msgs.xml.
    const pattern_case cases[] = {
        {"*msgs.xml", {".hidden_msgs.xml", "a_msgs.xml", "ab_msgs.xml", "b_msgs.xml", "sub_msgs.xml"}},
        {"*", {".hidden_msgs.xml", "A_MSGS.XML", "a_msgs.xml", "ab_msgs.xml", "b_msgs.xml", "c.txt", "sub_msgs.xml"}},
        {"?_msgs.xml", {"a_msgs.xml", "b_msgs.xml"}},
        {"[ab]_msgs.xml", {"a_msgs.xml", "b_msgs.xml"}},
        {"[!a]_msgs.xml", {"b_msgs.xml"}},
        {"{c.txt,A_*}", {"A_MSGS.XML", "c.txt"}},
        {"*.XML", {"A_MSGS.XML"}},
    };
    for (const auto& c : cases) {
        // The three flags mean, in order: descend into subdirectories, put the directory in front
        // of each name, sort the result.
        EXPECT_EQ(uf::expand_wildcard(dir_, c.pattern, false, false, true), c.expected) << c.pattern;
    }
    // With the directory in front, sorted by bytes.
    EXPECT_EQ(uf::expand_wildcard(dir_, "[ab]_msgs.xml", false, true, true),
              (names{dir_ + "/a_msgs.xml", dir_ + "/b_msgs.xml"}));
    // A directory given with its separator gets no second one.
    EXPECT_EQ(uf::expand_wildcard(dir_ + "/", "b_*", false, true, true), (names{dir_ + "/b_msgs.xml"}));
    // A pattern that cannot be parsed is reported as such and not as a search without matches.
    EXPECT_THROW(uf::expand_wildcard(dir_, "[ab", false, false, true),
                 utils::glob_patterns::malformed_pattern);
}

TEST_F(WildcardTest, NothingFoundMessages) {
    fs::create_directory(at("empty"));
    struct failure_case {
        std::string dir;
        const char* pattern;
        std::string message;
    };
    // A missing directory gives the same error as one without matches. The third case shows that a
    // trailing separator on the directory does not lead to a double slash in the message.
    const failure_case cases[] = {
        {at("empty"), "*", " " + at("empty") + "/*: file not found"},
        {dir_, "*msgs.xml", " " + dir_ + "/*msgs.xml: file not found"},
        {dir_ + "/", "x", " " + dir_ + "/x: file not found"},
        {at("missing"), "*.xml", " " + at("missing") + "/*.xml: file not found"},
    };
    for (const auto& c : cases) {
        try {
            uf::expand_wildcard(c.dir, c.pattern, false, true, true);
            ADD_FAILURE() << c.message;
        } catch (const utils::file_not_found& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // The one-directory listing is quiet when optional.
    names result;
    // The last flag makes an empty outcome acceptable. With true, a missing and an empty directory
    // both leave the list as it was; with false, the same empty directory raises file_not_found.
    uf::unordered_expand_wildcard(at("missing"), "*", true, true, result);
    uf::unordered_expand_wildcard(at("empty"), "*", true, true, result);
    EXPECT_TRUE(result.empty());
    EXPECT_THROW(uf::unordered_expand_wildcard(at("empty"), "*", true, false, result),
                 utils::file_not_found);
}

TEST_F(WildcardTest, SubdirectoriesDepthFirstAndSorting) {
    touch(at("x.xml"));
    // Each level holds one matching file and at most one subdirectory, so the unsorted walk below
    // has a single possible result, whatever order the system lists entries in.
    fs::create_directories(at("d1/d2"));
    touch(at("d1/x.xml"));
    touch(at("d1/d2/x.xml"));
    touch(at("d1/y.txt"));

    // Simple names from subdirectories: equal names appear once per directory.
    EXPECT_EQ(uf::expand_wildcard(dir_, "*.xml", true, false, true),
              (names{"x.xml", "x.xml", "x.xml"}));
    // A directory's own matches come before those of its subdirectories.
    const names walk = uf::expand_wildcard(dir_, "*.xml", true, true, false);
    EXPECT_EQ(walk, (names{at("x.xml"), at("d1/x.xml"), at("d1/d2/x.xml")}));

    names subdirectories;
    uf::unordered_subdirectories(dir_, subdirectories);
    // Just the direct children are listed: d1/d2 is missing, and so is the plain file x.xml.
    EXPECT_EQ(subdirectories, (names{at("d1")}));

    // Sorting takes in what the list held before; a call that adds nothing
    // fails even when the list was not empty.
    names result{"zzz", "aaa"};
    uf::expand_wildcard(at("d1"), "*.txt", false, false, true, result);
    EXPECT_EQ(result, (names{"aaa", "y.txt", "zzz"}));
    EXPECT_THROW(uf::expand_wildcard(at("d1"), "*.none", false, false, true, result),
                 utils::file_not_found);
}

TEST_F(WildcardTest, SingleNameForms) {
    // The calls in this test take directory and pattern as one string, where the part after the
    // last slash holds the wildcard.
    for (const char* f : {"p1.tmp", "p2.tmp", "keep.txt"}) touch(at(f));
    EXPECT_TRUE(uf::is_wild("*.tmp"));
    // One special character is enough here; the brace need not be closed for the name to count as
    // wild.
    EXPECT_TRUE(uf::is_wild("a{b"));
    EXPECT_FALSE(uf::is_wild("plain/name.txt"));
    EXPECT_EQ(uf::expand_wildcard(at("*.tmp"), false, true), (names{"p1.tmp", "p2.tmp"}));
    EXPECT_EQ(uf::count_wildcard_files(at("p?.tmp")), 2);
    EXPECT_EQ(uf::expand_wildcards({at("keep.*"), at("p1.*")}, true, true),
              (names{at("keep.txt"), at("p1.tmp")}));
    uf::delete_wildcard(at("*.tmp"));
    EXPECT_FALSE(fs::exists(at("p1.tmp")));
    EXPECT_FALSE(fs::exists(at("p2.tmp")));
    EXPECT_TRUE(fs::exists(at("keep.txt")));
    // The first deletion removed both matches, so a second one finds nothing and raises, while the
    // if_exists form accepts that.
    EXPECT_THROW(uf::delete_wildcard(at("*.tmp")), utils::file_not_found);
    uf::delete_wildcard_if_exists(at("*.tmp"));
}

// ------------------------------------------------------------ processes

utils::string_lists::string_list command(const std::string& lines) {
    // Each line becomes one argument, so arguments may contain blanks: "sh\n-c\nexit 3" gives the
    // three arguments sh, -c and "exit 3".
    return utils::string_lists::parse(lines, '\n');
}

// Identity of what a handle refers to.
std::pair<dev_t, ino_t> identity(int fd) {
    // Device and inode together name one file, so a descriptor made by dup compares equal to its
    // source although the numbers differ.
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    return {st.st_dev, st.st_ino};
}

// Points standard error at a file of the test, so that it differs from
// standard output, and puts it back at the end.
class ProcessTest : public TempDirTest {
protected:
    void SetUp() override {
        // The base fixture must run first, since own_stderr is created inside the directory it
        // makes.
        TempDirTest::SetUp();
        saved_err_ = ::dup(2);
        const int f = ::open(at("own_stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ASSERT_GE(f, 0);
        ::dup2(f, 2);
        ::close(f);
        // Recorded after the switch, so entry 2 stands for own_stderr and not for the error stream
        // the program was started with.
        for (int fd = 0; fd < 3; ++fd) before_[fd] = identity(fd);
    }
    void TearDown() override {
        // The comparison has to come before standard error is put back, because handle 2 refers to
        // another file from then on.
        for (int fd = 0; fd < 3; ++fd) EXPECT_EQ(identity(fd), before_[fd]) << "handle " << fd;
        ::dup2(saved_err_, 2);
        ::close(saved_err_);
        // The directory goes last, once handle 2 no longer refers to the file in it.
        TempDirTest::TearDown();
    }

    // A duplicate of the real standard error, which keeps it open while handle 2 points at
    // own_stderr; -1 until SetUp has run.
    int saved_err_ = -1;
    // What handles 0 to 2 referred to at the start of the test; a run must leave all three as they
    // were.
    std::pair<dev_t, ino_t> before_[3];
};

// The plain form returns the child's exit status, or -1 when the program cannot be found. The
// checked form turns both a failed start and a nonzero status into command_failed.
TEST_F(ProcessTest, StatusesOfChildren) {
    EXPECT_EQ(uf::run_process(command("sh\n-c\nexit 0")), 0);
    EXPECT_EQ(uf::run_process(command("sh\n-c\nexit 3")), 3);
    EXPECT_EQ(uf::run_process(command("no-such-program-anywhere-4711")), -1);
    EXPECT_THROW(uf::run_process_checked(command("no-such-program-anywhere-4711")),
                 utils::command_failed);
    EXPECT_THROW(uf::run_process_checked(command("sh\n-c\nexit 3")), utils::command_failed);
    uf::run_process_checked(command("true"));
}

TEST_F(ProcessTest, RedirectionRoundTrips) {
    touch(at("in.txt"), "line from file\n");
    touch(at("out.txt"), "old contents\n");
    // stdin to stdout, truncating
    EXPECT_EQ(uf::run_process(command("cat"),
                              {.stdin_name = at("in.txt"), .stdout_name = at("out.txt")}), 0);
    EXPECT_EQ(read_all(at("out.txt")), "line from file\n");
    // appending, and onto a file that does not exist yet
    EXPECT_EQ(uf::run_process(command("sh\n-c\necho more"),
                              {.stdout_name = at("out.txt"), .append_stdout = true}), 0);
    EXPECT_EQ(read_all(at("out.txt")), "line from file\nmore\n");
    EXPECT_EQ(uf::run_process(command("sh\n-c\necho new"),
                              {.stdout_name = at("new.txt"), .append_stdout = true}), 0);
    EXPECT_EQ(read_all(at("new.txt")), "new\n");
    // standard error alone
    EXPECT_EQ(uf::run_process(command("sh\n-c\necho o; echo e >&2"),
                              {.stdout_name = at("o.txt"), .stderr_name = at("e.txt")}),
              0);
    EXPECT_EQ(read_all(at("o.txt")), "o\n");
    EXPECT_EQ(read_all(at("e.txt")), "e\n");
    // both into one file
    EXPECT_EQ(uf::run_process(command("sh\n-c\necho o; echo e >&2"),
                              {.stdouterr_name = at("both.txt")}),
              0);
    // Both streams have to share one file position. With a position each, the second write would
    // start at offset 0 and leave just the e line.
    EXPECT_EQ(read_all(at("both.txt")), "o\ne\n");
    // After the run, standard error is its own again and not a copy of
    // standard output (TearDown compares the handles as well).
    EXPECT_EQ(identity(2), before_[2]);
    // A direct write has no buffer in between, so the text is in the file when it is read on the
    // next line.
    ASSERT_EQ(::write(2, "after\n", 6), 6);
    EXPECT_EQ(read_all(at("own_stderr")), "after\n");
    EXPECT_EQ(read_all(at("both.txt")), "o\ne\n");
}

TEST_F(ProcessTest, RedirectionFailuresHappenBeforeTheChild) {
    // The child would create this file, so its absence shows that the child was not run.
    const std::string marker = at("marker");
    const auto child = command("sh\n-c\ntouch '" + marker + "'");
    try {
        // One target can be created and the other cannot, so TearDown also checks that a
        // half-finished redirection leaves the standard handles unchanged.
        uf::run_process(child,
                        {.stdout_name = at("out.txt"), .stderr_name = at("missing/err.txt")});
        FAIL() << "no exception";
    } catch (const utils::cannot_create_file& e) {
        // Code 2 is ENOENT: the directory that should hold the file does not exist.
        EXPECT_EQ(e.message(), " " + at("missing/err.txt") +
                                   ": cannot create, File creation error code: 2");
    }
    EXPECT_FALSE(fs::exists(marker));
    try {
        uf::run_process(child, {.stdin_name = at("missing.txt")});
        FAIL() << "no exception";
    } catch (const utils::file_not_found& e) {
        // A missing input raises file_not_found, whereas an output that cannot be made raises
        // cannot_create_file.
        EXPECT_EQ(e.message(), " " + at("missing.txt") + ": cannot open");
    }
    EXPECT_THROW(
        uf::run_process(child, {.stdouterr_name = at("missing/x"), .append_stdouterr = true}),
        utils::cannot_create_file);
    EXPECT_FALSE(fs::exists(marker));
    try {
        uf::os_open_append(at("missing/x"));
        FAIL() << "no exception";
    } catch (const utils::cannot_create_file& e) {
        EXPECT_EQ(e.message(), " " + at("missing/x") + ": cannot append");
    }
}

TEST_F(ProcessTest, CommandLogAndOtherForms) {
    utils::output::streams::storage::stream log;
    uf::echo_commands_to(&log);
    touch(at("in.txt"), "x\n");
    EXPECT_EQ(uf::run_process(command("true")), 0);
    EXPECT_EQ(uf::run_process(command("cat\n-"), {.stdin_name = at("in.txt"),
                                                  .stdout_name = at("o"),
                                                  .stderr_name = at("e"),
                                                  .append_stderr = true,
                                                  .stdouterr_name = at("b"),
                                                  .append_stdouterr = true}),
              0);
    EXPECT_EQ(uf::run_process(command("true"), {.stdout_name = at("o"),
                                                .append_stdout = true,
                                                .stderr_name = at("e"),
                                                .stdouterr_name = at("b")}), 0);
    // The log is a local of this test, so the pointer is withdrawn while the log still exists; the
    // runs below are not recorded.
    uf::echo_commands_to(nullptr);
    // Redirections are logged in a fixed order: input, output, error, both. Appending doubles the
    // arrow. The error file and the shared file use the same sign with an ampersand, so only their
    // position tells them apart.
    EXPECT_EQ(log.contents(), "true\n"
                              "cat - < " + at("in.txt") + " > " + at("o") + " >>& " + at("e") +
                                  " >>& " + at("b") + "\n"
                              "true >> " + at("o") + " >& " + at("e") + " >& " + at("b") + "\n");

    // The second argument names a file that receives both output streams, and the last one names
    // the input.
    uf::run_lines("sh\n-c\ncat; echo err >&2", at("lines.txt"), false, at("in.txt"));
    EXPECT_EQ(read_all(at("lines.txt")), "x\nerr\n");
    // The argument string is split at blanks and surplus ones are dropped, leaving -c and true.
    uf::run_program("sh", "  -c   true ");
    EXPECT_THROW(uf::run_program("false", ""), utils::command_failed);
    const uf::process_handle child = uf::run_process_no_wait(command("sh\n-c\necho later"),
                                                             {.stdout_name = at("later.txt")});
    // The child may still be running when the call above returns, so its output can be read only
    // after this wait.
    utils::os_dep::os_await_process_termination(child, "no wait");
    EXPECT_EQ(read_all(at("later.txt")), "later\n");
}

}  // namespace
