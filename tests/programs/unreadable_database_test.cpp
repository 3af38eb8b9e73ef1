// trindle run as one of two unprivileged users on a history database that
// the user may not read, whole or in part: the run stops with status 29,
// naming what it cannot read and why, and leaves the database folder as it
// was; the owner's next run finds every inspection stored before.  The
// same for a saved set the user may not remove.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/directory_tree.hpp"
#include "support/message_directory.hpp"
#include "support/other_user.hpp"
#include "support/program_process.hpp"
#include "support/program_run.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::second_unprivileged_user;
using test_support::unprivileged_user;

// The users run the programs, and take the installation files, from where
// they may reach them.
const std::filesystem::path& programs() {
    return test_support::reachable_programs(TRINDLE_BIN_DIR);
}

int inspections_in(const fs::path& folder) {
    const std::string text =
        test_support::scratch_directory::read_file((folder / "Inspections.xml").string());
    int n = 0;
    for (std::size_t at = text.find("<Inspection_Record "); at != std::string::npos;
         at = text.find("<Inspection_Record ", at + 1))
        ++n;
    return n;
}

class UnreadableDatabase : public test_support::program_run_test {
protected:
    UnreadableDatabase() : program_run_test("unreadable_database") {}
    void SetUp() override {
        if (!test_support::can_run_as_another_user())
            GTEST_SKIP() << test_support::cannot_run_as_another_user;
        // The users reach the sources, the library and their folders here,
        // and may make a database folder in the folder above it.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        fs::create_directories(above());
        fs::permissions(above(), fs::perms::all);
    }
    fs::path above() const { return dir.path() / "above"; }
    fs::path database() const { return above() / "db"; }
    fs::path messages(uid_t user) const { return dir.path() / ("msgs_" + std::to_string(user)); }

    // trindle run by the user, with the file mode creation mask, on a
    // message directory of the user's that holds the inspection of the day.
    test_support::process_result trindle_as(uid_t user, mode_t mask, int day) {
        fs::remove_all(messages(user));
        test_support::inspection_description d = small_inspection(
            messages(user), {3, 20, 6}, 0, database().string(), (programs() / "data").string());
        set(d, "Start_Time", "2026-12-0" + std::to_string(day) + " 07:00:00");
        test_support::write_message_directory(d);
        test_support::give_to(messages(user), user);
        return test_support::run_program_as(user, mask, (programs() / "trindle").string(),
                                            {messages(user).string()});
    }
};

// Two inspections stored by the owner, then the database, one of its
// folders or one of its files made unreadable to the user who runs next.
// That run ends with status 29 and one line naming what it cannot read
// and the system's reason, before it writes a listing or a page; nothing
// in the database folder is moved, removed or written (the lock file
// apart).  Once the owner lets the user in again (or, for another user's
// database, at once), the owner's next run adds its inspection to every
// one stored before.
TEST_F(UnreadableDatabase, ADatabaseTheRunCannotReadStopsItAndIsLeftAsItWas) {
    const fs::path P = database();
    const auto mode = [](const fs::path& p, fs::perms perms) { fs::permissions(p, perms); };
    const fs::perms none = fs::perms::none;
    const fs::perms folder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    const fs::perms file = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read;
    struct row {
        const char* what;
        uid_t owner;
        mode_t owner_mask;
        bool shared;  // the database folder is made beforehand, for everyone (0777)
        uid_t runner;
        std::function<void()> lock_out;
        std::function<void()> let_in;
        std::string named;  // what the refusal names, under the database folder
        int stored_after;   // inspections in DB after the owner's next run
    };
    const std::vector<row> rows = {
        {"DB/ of one's own made unreadable, no save/", unprivileged_user, 022, false,
         unprivileged_user,
         [&] {
             fs::remove_all(P / "save");
             mode(P / "DB", none);
         },
         [&] { mode(P / "DB", folder); }, "/DB", 3},
        {"DB/ of one's own made unreadable, save/ beside it", unprivileged_user, 022, false,
         unprivileged_user, [&] { mode(P / "DB", none); }, [&] { mode(P / "DB", folder); }, "/DB",
         3},
        {"DB/ that may be listed but not searched", unprivileged_user, 022, false,
         unprivileged_user, [&] { mode(P / "DB", fs::perms::owner_read); },
         [&] { mode(P / "DB", folder); }, "/DB", 3},
        {"a shared folder whose DB/ another user made with umask 077", second_unprivileged_user,
         077, true, unprivileged_user, [] {}, [] {}, "/DB", 3},
        {"one file of DB/ made unreadable", unprivileged_user, 022, false, unprivileged_user,
         [&] { mode(P / "DB" / "Inspections.xml", none); },
         [&] { mode(P / "DB" / "Inspections.xml", file); }, "/DB/Inspections.xml", 3},
        // The set moved back from save/ must be one the run can read.
        {"no DB/ and save/ made unreadable", unprivileged_user, 022, false, unprivileged_user,
         [&] {
             fs::remove_all(P / "DB");
             mode(P / "save", none);
         },
         [&] { mode(P / "save", folder); }, "/save", 2},
        {"the folder above the database folder made unreadable", unprivileged_user, 022, false,
         unprivileged_user, [&] { mode(above(), fs::perms::owner_all); },
         [&] { mode(above(), fs::perms::all); }, "", 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(P);
        if (r.shared) {
            fs::create_directories(P);
            fs::permissions(P, fs::perms::all);
        }
        for (int day = 1; day <= 2; ++day) {
            const test_support::process_result p = trindle_as(r.owner, r.owner_mask, day);
            ASSERT_EQ(p.status, 0) << day << "\n" << p.err;
        }
        r.lock_out();
        const auto before = test_support::described_tree_of(P, {"DB_Lock"});
        const test_support::process_result p = trindle_as(r.runner, 022, 3);
        EXPECT_EQ(p.status, 29) << p.err;
        EXPECT_EQ(p.err, "Historical database " + P.string() + " cannot be read: " + P.string() +
                             r.named + ": Permission denied; nothing was read or written.\n");
        EXPECT_EQ(test_support::described_tree_of(P, {"DB_Lock"}), before);
        r.let_in();
        EXPECT_FALSE(fs::exists(messages(r.runner) / "list"));
        EXPECT_FALSE(fs::exists(messages(r.runner) / "html"));
        const test_support::process_result next = trindle_as(r.owner, r.owner_mask, 4);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(inspections_in(P / "DB"), r.stored_after);
    }
}

// Two inspections stored by the user; the owner of the machine puts a
// folder of its own, holding a file, into save/.  The user's next run
// cannot remove save/ to move DB there: it ends with status 29, naming
// save/, the entry it could not remove and the system's reason; DB keeps
// the two inspections, and the new set is left in temp/.  Once the owner
// takes the folder away, the user's next run stores its inspection.
TEST_F(UnreadableDatabase, ASavedSetTheRunCannotRemoveIsNamedWithTheReason) {
    const fs::path P = database();
    for (int day = 1; day <= 2; ++day) {
        const test_support::process_result p = trindle_as(unprivileged_user, 022, day);
        ASSERT_EQ(p.status, 0) << p.err;
    }
    const fs::path locked = P / "save" / "locked";
    fs::create_directories(locked);
    std::ofstream(locked / "kept.txt") << "kept\n";
    const test_support::process_result p = trindle_as(unprivileged_user, 022, 3);
    EXPECT_EQ(p.status, 29) << p.err;
    EXPECT_NE(p.err.find("Historical database " + P.string() +
                         " was not updated: " + (P / "save").string() + " could not be removed (" +
                         (locked / "kept.txt").string() +
                         ": cannot delete: Permission denied); nothing was moved, and the new "
                         "database was left in " +
                         (P / "temp").string() + ".\n"),
              std::string::npos)
        << p.err;
    // Said once: the line that ends the write is the reason itself.
    EXPECT_EQ(p.err.find(" could not be removed ("), p.err.rfind(" could not be removed ("))
        << p.err;
    EXPECT_EQ(inspections_in(P / "DB"), 2);
    fs::remove_all(locked);
    const test_support::process_result next = trindle_as(unprivileged_user, 022, 4);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(inspections_in(P / "DB"), 3);
}

}  // namespace
