// trindle run as a process with a message patterns file over a partitioned
// inspection: the file is read once, and its rules level the messages of
// every partition.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/message_directory.hpp"
#include "support/program_process.hpp"
#include "support/program_run.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";

// The opens of one file, by anyone, from construction on.  Its closes are
// watched too, so that two opens in a row are two events.
class opens_watched {
public:
    explicit opens_watched(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK)) {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE), 0);
    }
    ~opens_watched() { ::close(fd_); }
    opens_watched(const opens_watched&) = delete;
    opens_watched& operator=(const opens_watched&) = delete;

    // The opens since the last call.
    int opens() {
        int n = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) return n;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) != 0) ++n;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
};

class PatternsRun : public test_support::program_run_test {
protected:
    PatternsRun() : program_run_test("patterns_run") {}
};

TEST_F(PatternsRun, APartitionedRunReadsThePatternsFileOnceForEveryPartition) {
    const std::string patterns = dir.write_file(
        "patterns.xml",
        "<Message_Patterns><Message_Rule Matching_Probability=\"HIGH\"><Message_Pattern/>"
        "</Message_Rule></Message_Patterns>\n");
    const fs::path messages = dir.path() / "msgs";
    test_support::inspection_description d = small_inspection(
        messages, {8, 30, 12}, 4, dir.file("db"), std::string(TRINDLE_BIN_DIR) + "/data");
    set(d, "Message_Patterns_File", patterns);
    ASSERT_EQ(test_support::write_message_directory(d).message_files.size(), 4u);

    opens_watched watch(patterns);
    const test_support::process_result p =
        test_support::run_program(trindle_program, {messages.string()});
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(watch.opens(), 1);

    // The one rule levels every message of every partition's listings.
    int listings = 0;
    for (const auto& entry : fs::recursive_directory_iterator(messages / "list")) {
        if (!entry.is_regular_file() || entry.path().filename() == "overview.txt") continue;
        ++listings;
        const std::string text = test_support::scratch_directory::read_file(entry.path().string());
        std::int32_t levels = 0;
        std::int32_t high = 0;
        for (std::size_t at = text.find("severity: "); at != std::string::npos;
             at = text.find("severity: ", at + 1)) {
            ++levels;
            if (text.compare(at, 14, "severity: HIGH") == 0) ++high;
        }
        EXPECT_GT(levels, 0) << entry.path();
        EXPECT_EQ(high, levels) << entry.path();
    }
    EXPECT_EQ(listings, 8);
}

}  // namespace
