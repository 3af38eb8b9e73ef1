/*
 * Checks the process, path, environment and memory helpers against the live system: real shells
 * are started, real files made, real pages mapped. The process tests build argument lists with
 * `shell` or `parse`, and failures are compared by their exact message text through `message_of`.
 * Where a helper writes to standard output or standard error, an `fd_capture` on descriptor 1 or 2
 * collects the text for comparison.
 */
#include "utils/os_dep.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/fd_capture.hpp"
#include "support/scratch_directory.hpp"

using namespace utils::os_dep;
using utils::string_lists::parse;
using utils::string_lists::string_list;

namespace {

// Splitting at newlines keeps a script with blanks in one argument: "exit 3" gives the three
// arguments sh, -c and "exit 3". A newline inside the script would split it further.
string_list shell(const std::string& script) { return parse("sh\n-c\n" + script, '\n'); }

// E is named by the caller and F deduced. Just E is caught, so an exception of an unrelated type
// escapes and fails the test, while a normal return gives a text that matches no expected message.
template <class E, class F>
std::string message_of(F f) {
    try {
        f();
    } catch (const E& e) {
        return e.message();
    }
    return "<nothing raised>";
}

}  // namespace

TEST(OsDepProcesses, ExitStatusOfTheChild) {
    struct row {
        string_list argv;
        int status;
    };
    // A child ended by a signal counts as 128 plus the signal number, so 137 for signal 9 and 143
    // for TERM; `$$` makes the shell signal itself. A program that cannot be started and an empty
    // argument list both give -1.
    const row rows[] = {
        {shell("exit 0"), 0},
        {shell("exit 3"), 3},
        {parse("no-such-program-anywhere-4711", ' '), -1},
        {shell("kill -9 $$"), 128 + 9},
        {shell("kill -TERM $$"), 128 + 15},
        {string_list(), -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(os_run(r.argv), r.status) << utils::string_lists::unparse(r.argv, ' ');
}

TEST(OsDepProcesses, CheckedFormRaisesWithTheArgumentImage) {
    EXPECT_NO_THROW(os_run_checked(shell("exit 0")));
    // Each argument is preceded by a blank, and the code keeps a place for its sign: 3 is shown
    // after two blanks, -1 after one.
    EXPECT_EQ(message_of<utils::command_failed>([] { os_run_checked(shell("exit 3")); }),
              " sh -c exit 3 result code =  3");
    EXPECT_EQ(message_of<utils::command_failed>(
                  [] { os_run_checked(parse("no-such-program-4711 x", ' ')); }),
              " no-such-program-4711 x result code = -1");
    // Even without waiting for the child to end, a program that cannot be started is reported in
    // the caller.
    EXPECT_EQ(message_of<utils::command_failed>(
                  [] { os_run_no_wait(parse("no-such-program-4711", ' ')); }),
              " no-such-program-4711 result code = -1");
}

TEST(OsDepProcesses, NoWaitThenAwait) {
    EXPECT_NO_THROW(os_await_process_termination(os_run_no_wait(shell("exit 0")), "child"));
    const pid_t failing = os_run_no_wait(shell("exit 5"));
    EXPECT_EQ(message_of<utils::failed>([&] { os_await_process_termination(failing, "child"); }),
              " process failed; result code =  5");
    // Waiting again for the same process fails: it was reaped.
    test_capture::fd_capture err(2);
    EXPECT_EQ(
        message_of<utils::command_failed>([&] { os_await_process_termination(failing, "again"); }),
        " result code = -1: again");
    // The system's reason goes to standard error and is not part of the exception's message.
    EXPECT_NE(err.text().find("No child processes"), std::string::npos);
}

TEST(OsDepProcesses, OurBufferedOutputIsFlushedBeforeTheChildWrites) {
    // Static, so the captureless lambda can reach it and it outlives this test, which leaves the
    // procedure registered.
    static int flushes = 0;
    add_flush_procedure([] { ++flushes; });
    const int before = flushes;
    test_capture::fd_capture out(1);
    std::printf("parent first\n");  // held in the C library's buffer
    ASSERT_EQ(os_run(shell("echo child second")), 0);
    // Were the parent's buffer still unflushed when the child writes, the child's line would come
    // first.
    EXPECT_EQ(out.text(), "parent first\nchild second\n");
    EXPECT_GT(flushes, before);
}

TEST(OsDepProcesses, ExecReplacesTheProcessOrRaises) {
    // A successful exec never returns, so it runs in a death-test child; 7 is the exit code of the
    // shell that replaced that child.
    EXPECT_EXIT(os_exec(shell("exit 7")), ::testing::ExitedWithCode(7), "");
    test_capture::fd_capture out(1);
    EXPECT_EQ(
        message_of<utils::command_failed>([] { os_exec(parse("no-such-program-4711", ' ')); }),
        " no-such-program-4711 result code = -1");
    // The second line appears because execvp came back, which it does just on failure.
    EXPECT_EQ(out.text(), "about to execvp\nexecvp done\n");
}

TEST(OsDepPaths, AbsolutePathnameIsMadeFromTheText) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    struct row {
        std::string in, out;
    };
    // Repeated and trailing slashes go, "." is dropped and ".." cancels the part before it:
    // /a/./b/../c becomes /a/c. At the root ".." has nothing to cancel, and an empty name means
    // the current folder.
    const row rows[] = {
        {"/x//y/", "/x/y"},
        {"/a/./b/../c", "/a/c"},
        {"/..", "/"},
        {"/", "/"},
        {"rel/name.txt", here + "/rel/name.txt"},
        {"", here},
        {".", here},
    };
    for (const auto& r : rows) EXPECT_EQ(absolute_pathname(r.in), r.out) << r.in;
}

TEST(OsDepPaths, AbsolutePathnameTooLongRaisesWithTheName) {
    const std::string name = "/" + std::string(10000, 'n');
    EXPECT_EQ(message_of<utils::failed>([&] { absolute_pathname(name); }),
              " fullpath " + name + " -- result code = 0");
    // One slash and 9990 letters, 9991 characters, still fit; the 10001 characters above do not.
    EXPECT_EQ(absolute_pathname("/" + std::string(9990, 'n')).size(), 9991u);
}

TEST(OsDepPaths, MkdirShortPathAndPermissions) {
    const test_support::scratch_directory scratch("os_dep_test");
    const std::string dir = scratch.path().string();
    const std::string sub = dir + "/sub";
    ASSERT_EQ(::mkdir(sub.c_str(), 0777), 0);
    // The error number is passed in, so its text does not depend on errno.
    EXPECT_EQ(message_of<utils::failed>([&] { raise_mkdir_failed(sub, -1, EEXIST); }),
              " mkdir " + sub + " -- result code = -1: File exists");

    // An existing path comes back unchanged, trailing slash included; a missing one gives an empty
    // string instead of raising.
    EXPECT_EQ(convert_to_short_path(sub + "/"), sub + "/");
    EXPECT_EQ(convert_to_short_path(sub), sub);
    EXPECT_EQ(convert_to_short_path(dir + "/missing"), "");

    const std::string script = dir + "/run";
    std::FILE* f = std::fopen(script.c_str(), "w");
    std::fclose(f);
    ::chmod(script.c_str(), 0644);
    add_execute_permissions(script);
    struct stat st;
    ASSERT_EQ(::stat(script.c_str(), &st), 0);
    // Execute bits are added for owner, group and others: 0644 | 0111 = 0755. The mask drops the
    // file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(OsDepEnvironment, VariablesHostAndConstants) {
    ::setenv("OS_DEP_TEST_VAR", "value", 1);
    EXPECT_EQ(get_env_variable("OS_DEP_TEST_VAR"), "value");
    ::unsetenv("OS_DEP_TEST_VAR");
    EXPECT_THROW(get_env_variable("OS_DEP_TEST_VAR"), utils::constraint_error);
    char host[256];
    ASSERT_EQ(::gethostname(host, sizeof host), 0);
    EXPECT_EQ(get_host_name(), host);
    EXPECT_EQ(utils::image(utils::os_dep_spec::this_os_flavor), "LINUX");
    EXPECT_EQ(line_terminator, "\n");
    EXPECT_EQ(directory_separator, '/');
    EXPECT_EQ(page_size_in_storage_elements(), 4096u);
}

TEST(OsDepAddressSpace, ReserveCommitFree) {
    const size_t size = 16 * 4096;
    char* p = static_cast<char*>(reserve_virtual_memory(size));
    ASSERT_NE(p, nullptr);
    // Commits the second and third of the 16 reserved pages, bytes 4096 to 12287; the writes below
    // touch the first and last of them.
    ASSERT_EQ(commit_virtual_memory(p + 4096, 2 * 4096), p + 4096);
    p[4096] = 'x';
    p[3 * 4096 - 1] = 'y';
    EXPECT_EQ(p[4096] + p[3 * 4096 - 1], 'x' + 'y');
    free_virtual_memory(p, 0);  // the whole reservation, whatever size is given
    // The reservation is already gone, so a second free raises, as does an address that was never
    // reserved.
    EXPECT_THROW(free_virtual_memory(p, size), utils::program_error);
    int on_stack = 0;
    EXPECT_THROW(free_virtual_memory(&on_stack, 4), utils::program_error);
    EXPECT_EQ(commit_virtual_memory(nullptr, 4096), nullptr);
}

TEST(OsDepAddressSpace, DumpMemInfoCountsReservedAndCommittedSpace) {
    // Takes the figure between the first two plus signs and drops its commas, so "1 + 2,048 + 3"
    // gives 2048.
    auto reserved_in = [](const std::string& text) {
        // "<committed> + <reserved> + <free> = <total> (...)"
        const size_t a = text.find(" + ") + 3;
        std::string n = text.substr(a, text.find(" + ", a) - a);
        std::string digits;
        for (char c : n) {
            if (c != ',') digits += c;
        }
        return std::stoull(digits);
    };
    reset_dump_mem_info();
    std::string first;
    {
        test_capture::fd_capture out(1);
        dump_mem_info();
        first = out.text();
    }
    // 1 GiB is 1,073,741,824 bytes; less the 16,777,216 allowed for noise, the reserved figure
    // must still grow by at least 1,056,964,608.
    const size_t big = size_t{1} << 30;
    void* p = reserve_virtual_memory(big);
    ASSERT_NE(p, nullptr);
    std::string second;
    {
        test_capture::fd_capture out(1);
        dump_mem_info();
        second = out.text();
    }
    free_virtual_memory(p, big);
    // Other code (the sanitizers' allocators) maps and unmaps meanwhile, so
    // allow a little noise around the one big reservation.
    EXPECT_GE(reserved_in(second) + (16u << 20), reserved_in(first) + big);
    EXPECT_NE(first.find(" (commit+reserve+free=total).\n"), std::string::npos) << first;
    EXPECT_NE(first.find(" incr commit.\n"), std::string::npos);
    EXPECT_NE(first.find(" READ_WRITE MEM_PRIVATE\n"), std::string::npos) << first;
    EXPECT_NE(first.find(" EXECUTE_READ MEM_IMAGE\n"), std::string::npos) << first;
    EXPECT_NE(first.find(','), std::string::npos);
}
