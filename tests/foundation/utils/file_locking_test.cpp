#include "utils/file_locking.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/other_user.hpp"
#include "support/held_lock.hpp"
#include "support/scratch_directory.hpp"
#include "utils/os_dep.hpp"

namespace fs = std::filesystem;
namespace fl = utils::file_locking;

namespace {

using fl::lock_kind;

// The wait of lock_file set for the test's scope.
using wait_for = test_support::lock_wait;

// Whether a second lock of `kind` on the file is had without waiting; the
// waits it announced are counted into `waits`.
bool second_lock_taken(const std::string& name, lock_kind kind, int& waits, std::string& holder) {
    fl::file_lock other;
    other.on_wait = [&](std::string_view h) {
        ++waits;
        holder = h;
    };
    try {
        other.lock_file(name, "database in use", false, kind);
        return true;
    } catch (const fl::lock_failure& e) {
        EXPECT_EQ(e.message(), " database in use");
        return false;
    }
}

TEST(FileLocking, ExclusiveLocksExcludeEveryOtherLockAndSharedOnesShare) {
    const test_support::scratch_directory scratch("file_locking");
    const std::string name = scratch.file("DB_Lock");
    fl::reset();
    fl::initialize();
    const wait_for short_wait("0.2");
    struct row {
        lock_kind held;
        lock_kind wanted;
        bool taken;
    };
    const std::vector<row> rows = {
        {lock_kind::EXCLUSIVE, lock_kind::EXCLUSIVE, false},
        {lock_kind::EXCLUSIVE, lock_kind::SHARED, false},
        {lock_kind::SHARED, lock_kind::EXCLUSIVE, false},
        {lock_kind::SHARED, lock_kind::SHARED, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(static_cast<int>(r.held)) + " then " +
                     std::to_string(static_cast<int>(r.wanted)));
        fl::file_lock held;
        held.lock_file(name, "unused", false, r.held);
        EXPECT_TRUE(held.held());
        EXPECT_EQ(held.held_exclusive(), r.held == lock_kind::EXCLUSIVE);
        int waits = 0;
        std::string holder;
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(second_lock_taken(name, r.wanted, waits, holder), r.taken);
        EXPECT_EQ(waits, r.taken ? 0 : 1);
        if (!r.taken) {
            EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
            // An exclusive holder names itself in the file; shared ones do not.
            EXPECT_EQ(holder, r.held == lock_kind::EXCLUSIVE ? fl::this_process_key() : "");
        }
        held.unlock_file();
        EXPECT_FALSE(held.held());
        EXPECT_TRUE(second_lock_taken(name, r.wanted, waits, holder));
    }
    fl::reset();
}

TEST(FileLocking, AnExclusiveLockMadeSharedLetsReadersInAndKeepsWritersOut) {
    const test_support::scratch_directory scratch("file_locking");
    const std::string name = scratch.file("DB_Lock");
    const wait_for short_wait("0.1");
    fl::file_lock writer;
    writer.lock_file(name, "in use", false);
    writer.share();
    EXPECT_TRUE(writer.held());
    EXPECT_FALSE(writer.held_exclusive());
    int waits = 0;
    std::string holder;
    EXPECT_TRUE(second_lock_taken(name, lock_kind::SHARED, waits, holder));
    EXPECT_FALSE(second_lock_taken(name, lock_kind::EXCLUSIVE, waits, holder));
    EXPECT_EQ(holder, "");  // the key is gone with the exclusive lock
}

// A lock released while another waits for it is taken by the waiter, which
// said once that it waits.
TEST(FileLocking, AWaiterTakesTheLockOnceItIsReleased) {
    const test_support::scratch_directory scratch("file_locking");
    const std::string name = scratch.file("DB_Lock");
    const wait_for long_wait("20");
    fl::file_lock first;
    first.lock_file(name, "in use", false);
    std::thread releaser([&first] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        first.unlock_file();
    });
    int waits = 0;
    fl::file_lock second;
    second.on_wait = [&waits](std::string_view) { ++waits; };
    const auto before = std::chrono::steady_clock::now();
    second.lock_file(name, "in use", false);
    const auto waited = std::chrono::steady_clock::now() - before;
    releaser.join();
    EXPECT_TRUE(second.held_exclusive());
    EXPECT_EQ(waits, 1);
    EXPECT_LT(waited, std::chrono::seconds(10));
}

// The lock of a process that was killed is gone with it: the file it left
// holds its key, and nothing waits.
TEST(FileLocking, TheLockOfAKilledProcessIsGoneWithIt) {
    const test_support::scratch_directory scratch("file_locking");
    const std::string name = scratch.file("DB_Lock");
    const wait_for no_wait("0");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        fl::reset();
        fl::initialize();
        fl::file_lock lock;
        lock.lock_file(name, "in use", false);
        (void)::write(ready[1], "x", 1);
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    int waits = 0;
    std::string holder;
    EXPECT_FALSE(second_lock_taken(name, lock_kind::EXCLUSIVE, waits, holder));
    EXPECT_EQ(holder.rfind("process id " + std::to_string(child) + " running on host ", 0), 0u)
        << holder;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(test_support::scratch_directory::read_file(name), holder + "\n");
    EXPECT_TRUE(second_lock_taken(name, lock_kind::EXCLUSIVE, waits, holder));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(FileLocking, OperationsInAnyOrderKeepTheLockConsistent) {
    const test_support::scratch_directory scratch("file_locking");
    const fs::path& dir = scratch.path();
    const std::string lock_name = (dir / "db.lock").string();
    {
        fl::file_lock lock;
        lock.unlock_file();  // before any lock
        EXPECT_THROW(lock.check_lock_file("nothing locked"), utils::program_error);
        lock.lock_file(lock_name, "database in use", false);
        lock.lock_file(lock_name, "database in use", true);  // twice
        EXPECT_THROW(lock.lock_file("", "", false), utils::program_error);
        lock.check_lock_file("still ours");
        EXPECT_EQ(lock.lock_file_name(), lock_name);
        lock.unlock_file();
        lock.unlock_file();
        EXPECT_THROW(lock.check_lock_file("released"), utils::program_error);
        lock.lock_file(lock_name, "database in use", false);
        lock.shutdown_lock();
        EXPECT_FALSE(lock.held());
        EXPECT_TRUE(lock.lock_file_name().empty());
        EXPECT_FALSE(lock.has_heartbeat());
        lock.lock_file(lock_name, "database in use", false, lock_kind::SHARED);
    }  // the end of the object releases its lock
    fl::file_lock again;
    const wait_for no_wait("0");
    again.lock_file(lock_name, "database in use", false);
    EXPECT_TRUE(again.held_exclusive());
    EXPECT_EQ(fs::directory_iterator(dir)->path().filename(), "db.lock");
}

// A lock file that cannot be created: in a directory that is missing a
// reader goes on without the lock and a writer fails; in one that is read
// only both go on without it (no run can write there anyway), the writer
// counting as the one that may write.
TEST(FileLocking, ALockFileThatCannotBeCreated) {
    const test_support::scratch_directory scratch("file_locking");
    const fs::path read_only = scratch.path() / "ro";
    fs::create_directories(read_only);
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec);
    struct row {
        const char* what;
        fs::path directory;
        bool applies;
        bool writer_fails;
    };
    const std::vector<row> rows = {
        {"missing directory", scratch.path() / "missing", true, true},
        {"read-only directory", read_only, ::geteuid() != 0, false},  // root writes every directory
    };
    for (const row& r : rows) {
        if (!r.applies) continue;
        SCOPED_TRACE(r.what);
        const std::string name = (r.directory / "DB_Lock").string();
        fl::file_lock reader;
        reader.lock_file(name, "in use", false, lock_kind::SHARED);
        EXPECT_NO_THROW(reader.check_lock_file("Reading database"));
        EXPECT_FALSE(reader.held_exclusive());
        fl::file_lock writer;
        if (r.writer_fails) {
            EXPECT_THROW(writer.lock_file(name, "in use", false), utils::cannot_create_file);
        } else {
            writer.lock_file(name, "in use", false);
            EXPECT_TRUE(writer.held_exclusive());
        }
        EXPECT_FALSE(fs::exists(name));
    }
    fs::permissions(read_only, fs::perms::owner_all);
}

using test_support::as_another_user;

// What is at the lock file's place is never opened through a link, nor
// truncated or given another mode unless it is a lock file: a link (to a
// file, dangling), a folder or a pipe is refused with its name, for a
// writer and a reader alike, and the file outside stays as it was.
TEST(FileLocking, ALockPlaceThatHoldsNoLockFileIsRefused) {
    const test_support::scratch_directory scratch("file_locking");
    const fs::path outside = scratch.path() / "outside";
    const std::string name = scratch.file("DB_Lock");
    const wait_for no_wait("0");
    struct row {
        const char* what;
        std::function<void()> plant;
        const char* why;
    };
    const std::vector<row> rows = {
        {"a link to a file outside", [&] { fs::create_symlink(outside / "victim.txt", name); },
         " is a symbolic link, not a lock file"},
        {"a dangling link", [&] { fs::create_symlink(outside / "made.txt", name); },
         " is a symbolic link, not a lock file"},
        {"a folder", [&] { fs::create_directory(name); }, " is a folder, not a lock file"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); },
         " is a special file, not a lock file"},
    };
    for (const row& r : rows) {
        for (const lock_kind kind : {lock_kind::EXCLUSIVE, lock_kind::SHARED}) {
            SCOPED_TRACE(std::string(r.what) +
                         (kind == lock_kind::EXCLUSIVE ? ", exclusive" : ", shared"));
            fs::remove_all(name);
            fs::remove_all(outside);
            fs::create_directories(outside);
            std::ofstream(outside / "victim.txt") << "keep me";
            fs::permissions(outside / "victim.txt", fs::perms::owner_read | fs::perms::owner_write);
            r.plant();
            fl::file_lock lock;
            try {
                lock.lock_file(name, "in use", false, kind);
                ADD_FAILURE() << "locked";
            } catch (const fl::unusable_lock_file& e) {
                EXPECT_EQ(e.message(), " " + name + r.why);
            }
            EXPECT_FALSE(lock.held());
            EXPECT_EQ(test_support::scratch_directory::read_file((outside / "victim.txt").string()),
                      "keep me");
            EXPECT_EQ(fs::status(outside / "victim.txt").permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
        }
    }
}

// A regular file at the lock's place that holds something else than a
// holder's key is locked, but neither truncated nor given another mode;
// nor is a lock file with a second name elsewhere.
TEST(FileLocking, ALockFileIsOnlyWrittenWhenItHoldsNothingElse) {
    const test_support::scratch_directory scratch("file_locking");
    const std::string name = scratch.file("DB_Lock");
    const std::string other_name = scratch.file("elsewhere");
    fl::reset();
    fl::initialize();
    struct row {
        const char* what;
        std::string contents;
        bool second_name;
        bool keyed;  // the holder's key is written
    };
    const std::vector<row> rows = {
        {"an empty lock file", "", false, true},
        {"the key of an earlier holder", "process id 1 running on host h; start time = x\n", false,
         true},
        {"someone's text", "keep me\n", false, false},
        {"an empty file with a second name", "", true, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(name);
        fs::remove_all(other_name);
        std::ofstream(name) << r.contents;
        fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write);
        if (r.second_name) fs::create_hard_link(name, other_name);
        {
            fl::file_lock lock;
            lock.lock_file(name, "in use", false);
            EXPECT_TRUE(lock.held_exclusive());
            EXPECT_EQ(test_support::scratch_directory::read_file(name),
                      r.keyed ? fl::this_process_key() + "\n" : r.contents);
        }
        EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    fl::reset();
}

// A writer that may not write the lock file of a folder it may write is
// refused rather than let run unlocked beside the other runs; a reader
// locks the file opened for reading.
TEST(FileLocking, AWriterThatCannotWriteTheLockFileIsRefused) {
    const test_support::scratch_directory scratch("file_locking");
    const std::string name = scratch.file("DB_Lock");
    const wait_for no_wait("0");
    fs::permissions(scratch.path(), fs::perms::all);
    std::ofstream(name) << "";
    fs::permissions(name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(as_another_user([&] {
        fl::file_lock writer;
        try {
            writer.lock_file(name, "in use", false);
            return false;
        } catch (const fl::unusable_lock_file& e) {
            if (e.message() != " " + name + " cannot be opened for writing: Permission denied")
                return false;
        }
        fl::file_lock reader;
        reader.lock_file(name, "in use", false, lock_kind::SHARED);
        return reader.held() && !reader.held_exclusive() && !writer.held();
    }));
    EXPECT_EQ(fs::file_size(name), 0u);
}

// The lock file is made for every user of the database, whatever the
// umask of the run that made it.
TEST(FileLocking, TheLockFileCanBeLockedByEveryUser) {
    const test_support::scratch_directory scratch("file_locking");
    const std::string name = scratch.file("DB_Lock");
    const mode_t old_mask = ::umask(022);
    {
        fl::file_lock lock;
        lock.lock_file(name, "in use", false);
    }
    ::umask(old_mask);
    EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
}

TEST(FileLocking, TheWaitIsHalfAnHourUnlessTheEnvironmentSetsIt) {
    ::unsetenv("TRINDLE_LOCK_WAIT_SECONDS");
    EXPECT_EQ(fl::wait_limit(), std::chrono::minutes(30));
    struct row {
        const char* text;
        std::chrono::milliseconds wait;
    };
    for (const row& r : std::vector<row>{{"2", std::chrono::milliseconds(2000)},
                                         {"0.25", std::chrono::milliseconds(250)},
                                         {"0", std::chrono::milliseconds(0)},
                                         {"-1", std::chrono::minutes(30)},
                                         {"soon", std::chrono::minutes(30)},
                                         {"", std::chrono::minutes(30)}}) {
        const wait_for w(r.text);
        EXPECT_EQ(fl::wait_limit(), r.wait) << r.text;
    }
}

// The lock file is writable for every user of the database, so what a
// waiting run names is only a line of the key's form and length, with
// every byte outside the printable characters shown by its code: never a
// terminal's control sequence, nor a page of someone else's text.  The
// other user here holds a shared lock on the file, without a file_lock, so
// the text stays as written.
TEST(FileLocking, AWaiterNamesOnlyAKeyAndShowsItsControlCharactersByTheirCode) {
    const test_support::scratch_directory scratch("file_locking");
    const std::string name = scratch.file("DB_Lock");
    const wait_for no_wait("0");
    const std::string time = "; start time = 2026-12-13 14:52:24";
    struct row {
        const char* what;
        std::string text;
        std::string named;
    };
    const std::vector<row> rows = {
        {"another run's key", "process id 4242 running on host build7" + time + "\n",
         "process id 4242 running on host build7" + time},
        {"a title-setting sequence", "\x1b]0;owned\x07\n", ""},
        {"a key whose host holds control characters",
         "process id 4242 running on host a\x1b]0;owned\x07"
         "b" +
             time + "\n",
         "process id 4242 running on host a\\27]0;owned\\7b" + time},
        {"a key with more after its time", "process id 4242 running on host h" + time + "\x1b[2J\n",
         ""},
        {"a key of a host name too long for any host",
         "process id 4242 running on host " + std::string(300, 'h') + time + "\n", ""},
        {"a process id that is not a number", "process id 42x running on host h" + time + "\n", ""},
        {"text before a key", "see me\nprocess id 4242 running on host h" + time + "\n", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::ofstream(name, std::ios::binary | std::ios::trunc) << r.text;
        const int other = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        struct flock shared {};
        shared.l_type = F_RDLCK;
        shared.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &shared), 0);
        int waits = 0;
        std::string holder = "(not called)";
        EXPECT_FALSE(second_lock_taken(name, lock_kind::EXCLUSIVE, waits, holder));
        EXPECT_EQ(waits, 1);
        EXPECT_EQ(holder, r.named);
        ::close(other);
    }
}

TEST(FileLocking, ProcessKey) {
    using namespace std::chrono;
    const utils::timing::time t = sys_days{year{2001} / 2 / 3} + hours{4} + minutes{5} + seconds{6};
    EXPECT_EQ(fl::process_key("1234", "h", t),
              "process id 1234 running on host h; start time = 2001-02-03 04:05:06");

    fl::reset();
    fl::initialize();
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(fl::pid_string(), pid);
    const std::string prefix = "process id " + pid + " running on host " +
                               utils::os_dep::get_host_name() + "; start time = ";
    EXPECT_EQ(fl::this_process_key().substr(0, prefix.size()), prefix);
    EXPECT_EQ(fl::this_process_key().size(), prefix.size() + 19);  // YYYY-MM-DD hh:mm:ss
    fl::reset();
}

}  // namespace
