/*
 * Runs real child processes such as sh, cat and true, and checks their exit statuses, the files
 * their streams are redirected to, the exceptions raised and the text logged for each command. The
 * fixture gives each test a scratch directory and a captured standard error, and notes what
 * handles 0 to 2 refer to before the test body. The same handles are compared afterwards, so a
 * redirection that leaks into the parent process fails the test that caused it.
 */
#include "utils/files/processes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/fd_capture.hpp"
#include "support/scratch_directory.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/os_dep.hpp"
#include "utils/output/streams/storage.hpp"
#include "utils/string_lists.hpp"

namespace fs = std::filesystem;
namespace uf = utils::files;

namespace {

// One argument per line, so an argument may itself hold blanks: "sh\n-c\nexit 3" becomes the three
// arguments sh, -c and "exit 3".
utils::string_lists::string_list command(const std::string& lines) {
    return utils::string_lists::parse(lines, '\n');
}

// Identity of what a handle refers to.
std::pair<dev_t, ino_t> identity(int fd) {
    // Device and inode together name a file, so two handles on the same file compare equal. If
    // fstat fails, the zeroed struct still gives a defined result.
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    return {st.st_dev, st.st_ino};
}

// Standard error goes to a file of the test, so that it differs from
// standard output, and is put back at the end.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs after the members are built, so handle 2 is noted as the captured one.
        for (int fd = 0; fd < 3; ++fd) before_[fd] = identity(fd);
    }
    void TearDown() override {
        // The members are still alive here, so handle 2 must still be the capture and not the
        // standard error the program started with.
        for (int fd = 0; fd < 3; ++fd) EXPECT_EQ(identity(fd), before_[fd]) << "handle " << fd;
    }
    std::string at(const std::string& name) const { return scratch_.file(name); }
    std::string read_all(const std::string& name) const { return scratch_.read_file(at(name)); }

    test_support::scratch_directory scratch_{"processes"};
    test_capture::fd_capture own_stderr_{2};
    std::pair<dev_t, ino_t> before_[3];
};

TEST_F(ProcessTest, StatusesOfChildren) {
    EXPECT_EQ(uf::run_process(command("sh\n-c\nexit 0")), 0);
    EXPECT_EQ(uf::run_process(command("sh\n-c\nexit 3")), 3);
    // A program that cannot be started is reported as -1 without an exception; only the checked
    // form turns this, or a nonzero status, into command_failed.
    EXPECT_EQ(uf::run_process(command("no-such-program-anywhere-4711")), -1);
    EXPECT_THROW(uf::run_process_checked(command("no-such-program-anywhere-4711")),
                 utils::command_failed);
    EXPECT_THROW(uf::run_process_checked(command("sh\n-c\nexit 3")), utils::command_failed);
    uf::run_process_checked(command("true"));
}

TEST_F(ProcessTest, RedirectionRoundTrips) {
    scratch_.write_file("in.txt", "line from file\n");
    scratch_.write_file("out.txt", "old contents\n");
    // stdin to stdout, truncating
    EXPECT_EQ(
        uf::run_process(command("cat"), {.stdin_name = at("in.txt"), .stdout_name = at("out.txt")}),
        0);
    EXPECT_EQ(read_all("out.txt"), "line from file\n");
    // appending, and onto a file that does not exist yet
    EXPECT_EQ(uf::run_process(command("sh\n-c\necho more"),
                              {.stdout_name = at("out.txt"), .append_stdout = true}),
              0);
    EXPECT_EQ(read_all("out.txt"), "line from file\nmore\n");
    EXPECT_EQ(uf::run_process(command("sh\n-c\necho new"),
                              {.stdout_name = at("new.txt"), .append_stdout = true}),
              0);
    EXPECT_EQ(read_all("new.txt"), "new\n");
    // standard error alone
    EXPECT_EQ(uf::run_process(command("sh\n-c\necho o; echo e >&2"),
                              {.stdout_name = at("o.txt"), .stderr_name = at("e.txt")}),
              0);
    EXPECT_EQ(read_all("o.txt"), "o\n");
    EXPECT_EQ(read_all("e.txt"), "e\n");
    // both into one file
    EXPECT_EQ(
        uf::run_process(command("sh\n-c\necho o; echo e >&2"), {.stdouterr_name = at("both.txt")}),
        0);
    // Both lines survive only if the two handles share one file position or append; two separate
    // openings at position 0 would let the second line overwrite the first.
    EXPECT_EQ(read_all("both.txt"), "o\ne\n");
    // After the run, standard error is its own again and not a copy of
    // standard output (TearDown compares the handles as well).
    EXPECT_EQ(identity(2), before_[2]);
    ASSERT_EQ(::write(2, "after\n", 6), 6);
    EXPECT_EQ(own_stderr_.so_far(), "after\n");
    // The parent's own write must not have reached the child's output file.
    EXPECT_EQ(read_all("both.txt"), "o\ne\n");
}

TEST_F(ProcessTest, RedirectionFailuresHappenBeforeTheChild) {
    // The child would create this file, so its absence shows that no child ran. The quotes in the
    // command keep a path with blanks in one piece.
    const std::string marker = at("marker");
    const auto child = command("sh\n-c\ntouch '" + marker + "'");
    try {
        // Standard output can be opened here and standard error cannot, because its directory does
        // not exist. The failure thus comes halfway through, and TearDown checks that the handles
        // are still the parent's own.
        uf::run_process(child,
                        {.stdout_name = at("out.txt"), .stderr_name = at("missing/err.txt")});
        FAIL() << "no exception";
    } catch (const utils::cannot_create_file& e) {
        EXPECT_EQ(e.message(),
                  " " + at("missing/err.txt") +
                      ": cannot create, File creation error code: 2: No such file or directory");
    }
    EXPECT_FALSE(fs::exists(marker));
    try {
        uf::run_process(child, {.stdin_name = at("missing.txt")});
        FAIL() << "no exception";
    } catch (const utils::file_not_found& e) {
        EXPECT_EQ(e.message(),
                  " " + at("missing.txt") + ": cannot open: No such file or directory");
    }
    EXPECT_THROW(
        uf::run_process(child, {.stdouterr_name = at("missing/x"), .append_stdouterr = true}),
        utils::cannot_create_file);
    EXPECT_FALSE(fs::exists(marker));
    try {
        // Called directly, the append opening has a wording of its own, "cannot append", with no
        // error code number.
        uf::os_open_append(at("missing/x"));
        FAIL() << "no exception";
    } catch (const utils::cannot_create_file& e) {
        EXPECT_EQ(e.message(),
                  " " + at("missing/x") + ": cannot append: No such file or directory");
    }
}

TEST_F(ProcessTest, CommandLogAndOtherForms) {
    utils::output::streams::storage::stream log;
    // The log is a local variable, so echoing has to be switched off again before the test ends.
    uf::echo_commands_to(&log);
    scratch_.write_file("in.txt", "x\n");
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
                                                .stdouterr_name = at("b")}),
              0);
    uf::echo_commands_to(nullptr);
    // Redirections are logged in a fixed order: input, output, error, then both. The last two use
    // the same signs, >& or >>& when appending, so only their position tells them apart.
    EXPECT_EQ(log.contents(),
              "true\n"
              "cat - < " +
                  at("in.txt") + " > " + at("o") + " >>& " + at("e") + " >>& " + at("b") +
                  "\n"
                  "true >> " +
                  at("o") + " >& " + at("e") + " >& " + at("b") + "\n");

    // The one output file receives both streams: x, which cat copies from in.txt, and then err
    // from standard error.
    uf::run_lines("sh\n-c\ncat; echo err >&2", at("lines.txt"), false, at("in.txt"));
    EXPECT_EQ(read_all("lines.txt"), "x\nerr\n");
    // The argument string is split at blanks, and the extra ones must not become empty arguments,
    // as sh would take an empty first argument for a script name and fail.
    uf::run_program("sh", "  -c   true ");
    EXPECT_THROW(uf::run_program("false", ""), utils::command_failed);
    const uf::process_handle child =
        uf::run_process_no_wait(command("sh\n-c\necho later"), {.stdout_name = at("later.txt")});
    // The output file can be relied on only once the child has ended, so the wait comes before the
    // reading.
    utils::os_dep::os_await_process_termination(child, "no wait");
    EXPECT_EQ(read_all("later.txt"), "later\n");
}

}  // namespace
