#include "utils/startup.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "std_output/impure.hpp"
#include "support/sanitizers.hpp"
#include "utils/output/files.hpp"
#include "utils/program_exit.hpp"
#include "utils/statistics.hpp"

TEST(Startup, ClosedStandardDescriptorsAreReopenedOnDevNull) {
    EXPECT_EXIT(
        {
            ::close(0);
            ::close(1);
            utils::startup::initialize();
            // A file opened now never takes number 0, 1 or 2 ...
            const int fd = ::open("/dev/null", O_RDONLY);
            // ... and console output goes nowhere without failing.
            std_output::impure::put_line("into the bit bucket");
            char c;
            const bool input_ends = ::read(0, &c, 1) == 0;
            std::_Exit(fd > 2 && input_ends ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Startup, ClosedPipeRaisesTheConsoleFailureInsteadOfKillingTheProcess) {
    EXPECT_EXIT(
        {
            utils::startup::initialize();
            int fds[2];
            if (::pipe(fds) != 0) std::_Exit(2);
            ::close(fds[0]);
            ::dup2(fds[1], 1);
            try {
                std_output::impure::put_line("nobody reads this");
            } catch (const std_output::impure::standard_output_error&) {
                std::_Exit(3);
            }
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(3), "");
}

// A write beyond the file size limit the process was started with fails
// with "File too large", which the file's writer raises, instead of ending
// the process.
TEST(Startup, AFileSizeLimitFailsTheWriteInsteadOfKillingTheProcess) {
    const std::string name = ::testing::TempDir() + "startup_file_size_limit.txt";
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4096;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
            utils::startup::initialize();
            try {
                utils::output::files::file f(name);
                utils::output::files::write(f, std::string(8192, 'x'));
            } catch (const utils::output::files::write_failure& e) {
                std::_Exit(e.error_number() == EFBIG && !e.disk_full() ? 3 : 4);
            }
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(Startup, InitializeIsIdempotentAndSetsUpTheStatusTable) {
    utils::startup::initialize();
    utils::program_exit::update_error_status(29);
    utils::startup::initialize();
    EXPECT_EQ(utils::program_exit::current_status(), 29);
    EXPECT_EQ(utils::program_exit::meaning(utils::program_exit::status_id{27}), "fatal error");
    EXPECT_EQ(std::signal(SIGPIPE, SIG_IGN), SIG_IGN);
    utils::statistics::normal_end();
}

// A block the program frees is kept for its next allocation of that size
// instead of being handed back to the system and faulted in again.
TEST(Startup, FreedHeapMemoryIsTakenAgainWithoutNewPageFaults) {
#if TRINDLE_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed blocks in its own quarantine";
#else
    utils::startup::initialize();
    constexpr std::size_t size = std::size_t{4} << 20;
    const auto take_and_touch = [] {
        auto* block = static_cast<char*>(std::malloc(size));
        if (block == nullptr) std::abort();
        std::memset(block, 1, size);
        asm volatile("" : : "r"(block) : "memory");
        return block;
    };
    const auto minor_faults = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    };
    std::free(take_and_touch());
    const long before = minor_faults();
    char* again = take_and_touch();
    const long faults = minor_faults() - before;
    std::free(again);
    // Fresh pages would cost one fault for each 4 KiB: about a thousand.
    EXPECT_LT(faults, 100);
#endif
}
