/*
 * Exercises the file lock object and the text that describes a process. The lock calls come
 * unpaired, repeated and with an empty name, and must leave nothing on disk. The key test formats
 * fixed inputs first and then compares the key of the running process with values read from the
 * system.
 */
#include "utils/file_locking.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/scratch_directory.hpp"
#include "utils/os_dep.hpp"

namespace fs = std::filesystem;
namespace fl = utils::file_locking;

namespace {

TEST(FileLocking, OperationsAreInertInAnyOrder) {
    const test_support::scratch_directory scratch("file_locking");
    const fs::path& dir = scratch.path();
    const std::string lock_name = (dir / "db.lock").string();
    {
        fl::file_lock lock;
        lock.unlock_file();  // before any lock
        lock.check_lock_file("nothing locked");
        lock.lock_file(lock_name, "database in use", false);
        lock.lock_file(lock_name, "database in use", true);  // twice
        lock.lock_file("", "", false);                        // empty name
        lock.check_lock_file("still ours");
        lock.unlock_file();
        lock.unlock_file();
        lock.shutdown_lock();
        EXPECT_TRUE(lock.lock_file_name().empty());
        EXPECT_FALSE(lock.has_heartbeat());
    }
    // The lock has been destroyed by now, so its destructor is covered as well.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(FileLocking, ProcessKey) {
    using namespace std::chrono;
    const utils::timing::time t =
        sys_days{year{2001} / 2 / 3} + hours{4} + minutes{5} + seconds{6};
    EXPECT_EQ(fl::process_key("1234", "h", t),
              "process id 1234 running on host h; start time = 2001-02-03 04:05:06");

    // Clears cached state first, so that the values checked below come from this initialize().
    fl::reset();
    fl::initialize();
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(fl::pid_string(), pid);
    const std::string prefix =
        "process id " + pid + " running on host " + utils::os_dep::get_host_name() + "; start time = ";
    EXPECT_EQ(fl::this_process_key().substr(0, prefix.size()), prefix);
    // The start time differs per run, so only its length is checked: 10 characters of date, a
    // blank and 8 of time.
    EXPECT_EQ(fl::this_process_key().size(), prefix.size() + 19);  // YYYY-MM-DD hh:mm:ss
    fl::reset();
}

}  // namespace
