#include "utils/storage_management/virtual_memory.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include "support/sanitizers.hpp"
#include "utils/exceptions.hpp"
#include "utils/storage_management.hpp"

namespace {

namespace vm = utils::storage_management::virtual_memory;

constexpr bool under_address_sanitizer = test_support::under_address_sanitizer;

constexpr std::size_t mib = 1'048'576;

// The address space the process has mapped now, from /proc/self/statm.
std::size_t mapped_now() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f == nullptr || std::fscanf(f, "%lu", &pages) != 1) std::_Exit(90);
    std::fclose(f);
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// In a child process: limits the address space to what is mapped now plus
// `room`.  Console output goes to standard error, where the death test
// looks, and an alarm ends a child that would wait for retries (39 s).
void limit_address_space_to_mapped_plus(std::size_t room) {
    ::dup2(2, 1);
    ::alarm(20);
    const rlimit limit{mapped_now() + room, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(91);
}

class StartUpReservation : public ::testing::Test {
protected:
    void SetUp() override {
        utils::storage_management::initialize();
        if (under_address_sanitizer) {
            GTEST_SKIP()
                << "AddressSanitizer needs more address space than any useful limit leaves";
        }
    }
};

TEST(StartUpReservationSize, IsTheDefaultWithoutAnAddressSpaceLimit) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &limit), 0);
    if (limit.rlim_cur != RLIM_INFINITY)
        GTEST_SKIP() << "the tests run under an address-space limit";
    EXPECT_EQ(vm::start_up_reservation_size(), vm::default_reservation_size);
}

TEST_F(StartUpReservation, UnderALimitTakesHalfOfWhatFitsAndLeavesTheRestToTheHeap) {
    EXPECT_EXIT(
        {
            limit_address_space_to_mapped_plus(256 * mib);
            const std::size_t size = vm::start_up_reservation_size();
            // Half of the 256 MiB, less what the probe's own rounding and
            // the process's later mappings take.
            if (size < 96 * mib || size > 128 * mib || size % mib != 0) std::_Exit(2);
            vm::reserve_at_start_up();
            if (vm::first_unreserved() - vm::first_reserved() != size) std::_Exit(3);
            // The reservation serves requests ...
            auto* block = static_cast<char*>(vm::alloc(32 * mib));
            if (block == nullptr) std::_Exit(4);
            std::memset(block, 1, 32 * mib);
            // ... and the heap still has room of its own.
            void* heap = std::malloc(16 * mib);
            if (heap == nullptr) std::_Exit(5);
            std::memset(heap, 1, 16 * mib);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StartUpReservation, UnderALimitThatLeavesNothingFailsAtOnceWithTheLine) {
    EXPECT_EXIT(
        {
            // Room for one unit, of which half is nothing.
            limit_address_space_to_mapped_plus(mib + mib / 2);
            if (vm::start_up_reservation_size() != 0) std::_Exit(2);
            try {
                vm::reserve_at_start_up();
            } catch (const utils::program_error& e) {
                std::fprintf(stderr, "raised:%s\n", e.message().c_str());
                std::_Exit(7);
            }
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(7),
        "^ \\*\\* Can't get virtual memory \\*\\*\nraised: "
        "utils.storage_management.virtual_memory\n$");
}

}  // namespace
