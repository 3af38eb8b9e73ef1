// Another user of the machine, who may write in a folder above the run's
// report or database, swaps a folder while the run (or the annotation
// report trindle starts) is held at one of its system calls, then puts it
// back: a run that ends well read the database it opened, wrote its pages
// and moved its database where the user looks, and a run that cannot
// moves nothing that is not its own.  The calls at which a run is held are
// found in the record of a first run of the same inputs.  And the folders
// handed from trindle to the child it starts are taken up by that child
// alone, never by trindle or by annotations started by a user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/directory_tree.hpp"
#include "support/held_system_call.hpp"
#include "support/message_directory.hpp"
#include "support/other_user.hpp"
#include "support/program_process.hpp"
#include "support/program_run.hpp"
#include "support/same_number_folder.hpp"
#include "support/scratch_directory.hpp"
#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::call_key;
using test_support::count_of;
using test_support::held_call;
using test_support::system_call;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";
const std::string annotations_program = std::string(TRINDLE_BIN_DIR) + "/annotations";

std::string read(const fs::path& p) { return test_support::scratch_directory::read_file(p); }

// The inspections of the set in the folder (a database's DB, or DB moved
// aside).
int inspections_in(const fs::path& set) {
    const std::string text = read(set / "Inspections.xml");
    int n = 0;
    for (std::size_t at = text.find("<Inspection_Record "); at != std::string::npos;
         at = text.find("<Inspection_Record ", at + 1))
        ++n;
    return n;
}

// The index of the first call of the record from `from` on that `is` takes,
// or the record's size.
template <class Is>
std::size_t first_call(const std::vector<system_call>& record, std::size_t from, Is is) {
    while (from < record.size() && !is(record[from])) ++from;
    return from;
}

// The index of the last call of the record before `until` that `is`
// takes, or the record's size.
template <class Is>
std::size_t last_call(const std::vector<system_call>& record, std::size_t until, Is is) {
    for (std::size_t i = std::min(until, record.size()); i > 0; --i)
        if (is(record[i - 1])) return i - 1;
    return record.size();
}

// Copies the tree with the modes of its folders and files.
void copy_tree(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive);
    fs::permissions(to, fs::status(from).permissions());
    for (const auto& entry : fs::recursive_directory_iterator(from))
        if (!entry.is_symlink())
            fs::permissions(to / fs::relative(entry.path(), from), entry.status().permissions());
}

bool names_below(const system_call& c, const fs::path& folder) {
    return !c.names.empty() && c.names.front().starts_with(folder.string() + "/");
}

class RunsHeldAtSystemCalls : public test_support::program_run_test {
protected:
    RunsHeldAtSystemCalls() : program_run_test("held_swaps") {
        // The other user reaches the folders of the test through its root.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    }
    void SetUp() override {
        if (!test_support::can_run_as_another_user())
            GTEST_SKIP() << test_support::cannot_run_as_another_user;
        if (!test_support::can_trace_programs())
            GTEST_SKIP() << "the runs are held at their system calls: the tests may not trace "
                            "the programs they start here";
    }

    fs::path messages() const { return dir.path() / "msgs"; }
    fs::path database() const { return dir.path() / "db"; }
    fs::path start() const { return dir.path() / "start"; }

    // The inspection of the day, of `files` Java files in one package (or
    // Ada files, each its own package), with the annotation report when
    // asked.
    void write_inspection(int day, int files = 6, bool annotations = false, bool ada = false) {
        fs::remove_all(messages());
        test_support::inspection_description d =
            small_inspection(messages(), {files, 12, 3}, 0, database().string(),
                             std::string(TRINDLE_BIN_DIR) + "/data");
        d.languages = {ada ? st::languages::all_source_language::ADA_LANGUAGE
                           : st::languages::all_source_language::JAVA_LANGUAGE};
        set(d, "Start_Time", "2026-12-0" + std::to_string(day) + " 07:00:00");
        if (annotations) set(d, "Annotations", "TRUE");
        test_support::write_message_directory(d);
    }

    test_support::process_result trindle() {
        return test_support::run_program(trindle_program, {messages().string()});
    }

    // The message directory and the database as they are now are where
    // every run of the test starts from (restore).
    void keep_start() {
        fs::remove_all(start());
        fs::create_directories(start());
        copy_tree(messages(), start() / "msgs");
        copy_tree(database(), start() / "db");
    }
    void restore() {
        fs::remove_all(messages());
        fs::remove_all(database());
        copy_tree(start() / "msgs", messages());
        copy_tree(start() / "db", database());
    }

    // A rerun from the start, traced to its end (with the child it starts,
    // when asked): each call it makes on a file by name, in order.
    std::vector<system_call> record_of_a_rerun(bool children = false) {
        restore();
        std::vector<system_call> record;
        const test_support::process_result p = test_support::run_traced(
            trindle_program, {messages().string()}, {}, &record, {}, children);
        EXPECT_EQ(p.status, 0) << p.err;
        return record;
    }

    // Three inspections stored (`after_first` done once the first is), the
    // database folder one that another user may write in, and the fourth
    // inspection kept as where the runs start.
    void store_three_and_keep_the_fourth(const std::function<void()>& after_first = {}) {
        for (int day = 1; day <= 3; ++day) {
            write_inspection(day);
            ASSERT_EQ(trindle().status, 0);
            if (day == 1 && after_first) after_first();
        }
        fs::permissions(database(), fs::perms::all);
        write_inspection(4);
        keep_start();
    }
};

// Runs `act` as the other user; the test fails where it does not hold.
// Counts the acts in `acts`.
std::function<void()> other_user_does(int& acts, std::function<bool()> act) {
    return [&acts, act = std::move(act)] {
        EXPECT_TRUE(test_support::as_another_user(act));
        ++acts;
    };
}

// The other user's swap of `folder` as held at `swap`: the run's folder
// moved to `aside` and an empty one of its own made at the name; and as
// held at `put_back`, its own moved on to `theirs` and the run's put back.
std::vector<held_call> swapped_and_put_back(int& acts, const call_key& swap,
                                            const call_key& put_back, const fs::path& folder,
                                            const fs::path& aside, const fs::path& theirs) {
    return {{swap, other_user_does(acts,
                                   [=] {
                                       return ::rename(folder.c_str(), aside.c_str()) == 0 &&
                                              ::mkdir(folder.c_str(), 0777) == 0;
                                   })},
            {put_back, other_user_does(acts, [=] {
                 return ::rename(folder.c_str(), theirs.c_str()) == 0 &&
                        ::rename(aside.c_str(), folder.c_str()) == 0;
             })}};
}

// The number of files in the tree (none when it does not exist).
int files_in(const fs::path& top) {
    int n = 0;
    if (fs::is_directory(fs::symlink_status(top)))
        for (const auto& entry : fs::recursive_directory_iterator(top))
            if (entry.is_regular_file()) ++n;
    return n;
}

bool opens(const system_call& c) { return c.call == "openat" || c.call == "open"; }
bool creates(const system_call& c) { return opens(c) && (c.arguments[2] & O_CREAT) != 0; }

// A rerun over a report whose package folder exists; another user who may
// write in the folder above it (a) moves the package folder aside as the
// run looks it up for the second source file of the package, (b) makes a
// folder of its own at the name as the run makes the package folder anew,
// and (c) once every page is written, moves its own folder away and puts
// the package folder back.  The run wrote most of the package's pages
// into the other user's folder: it ends with status 29 and names the
// package folder, though the folder it first wrote into is back at its
// name by the end.
TEST_F(RunsHeldAtSystemCalls, AFolderSwappedAwayAndPutBackIsNamed) {
    write_inspection(1);
    ASSERT_EQ(trindle().status, 0);
    const fs::path html = messages() / "html";
    const fs::path package = html / "com.acme";
    ASSERT_TRUE(fs::is_directory(package));
    fs::permissions(html, fs::perms::all);
    keep_start();

    const std::vector<system_call> record = record_of_a_rerun();
    // (a): the first look at the package folder after a page of it is
    // written, which is that of the second file.
    const std::size_t first_page =
        first_call(record, 0, [&](const system_call& c) { return names_below(c, package); });
    const std::size_t look = first_call(record, first_page, [&](const system_call& c) {
        return (c.call == "newfstatat" || c.call == "statx") && !c.names.empty() &&
               c.names.front() == package.string();
    });
    ASSERT_LT(look, record.size());
    // (c): the first call on the message directory itself after the last
    // page made in the html folder.
    const std::size_t last_page = last_call(record, record.size(), [&](const system_call& c) {
        return c.call == "openat" && names_below(c, html) && (c.arguments[2] & O_CREAT) != 0;
    });
    ASSERT_LT(last_page, record.size());
    const std::size_t after_pages = first_call(record, last_page, [&](const system_call& c) {
        return !c.names.empty() && c.names.front() == messages().string();
    });
    ASSERT_LT(after_pages, record.size());

    restore();
    const fs::path aside = html / "com.acme.aside";
    const fs::path theirs = html / "com.acme.theirs";
    int acts = 0;
    const auto as_other_user = [&](const std::function<bool()>& act) {
        EXPECT_TRUE(test_support::as_another_user(act));
        ++acts;
    };
    const std::vector<held_call> holds = {
        {test_support::key_of(record, look),
         [&] { as_other_user([&] { return ::rename(package.c_str(), aside.c_str()) == 0; }); }},
        // The run makes the package folder anew; it finds it missing only
        // because it was moved aside, so this call is the held run's own.
        {call_key{"mkdirat", package.string(), 1},
         [&] { as_other_user([&] { return ::mkdir(package.c_str(), 0755) == 0; }); }},
        {test_support::key_of(record, after_pages),
         [&] {
             as_other_user([&] {
                 return ::rename(package.c_str(), theirs.c_str()) == 0 &&
                        ::rename(aside.c_str(), package.c_str()) == 0;
             });
         }},
    };
    const test_support::process_result p =
        test_support::run_traced(trindle_program, {messages().string()}, holds);
    ASSERT_EQ(acts, 3) << p.err;
    // The run wrote pages into the other user's folder.
    ASSERT_TRUE(fs::is_directory(theirs));
    EXPECT_FALSE(fs::is_empty(theirs));
    EXPECT_EQ(p.status, 29) << p.err;
    EXPECT_NE(p.err.find(package.string() +
                         " is no longer the folder this run wrote into: it was moved or replaced "
                         "while the run went on.\n"),
              std::string::npos)
        << p.err;
}

// A rerun held at the last sync of its new set in temp, just before it
// moves DB to save; meanwhile another user who may write in the database
// folder moves DB aside and puts a link, or a folder of its own that
// looks like a database, at its name.  The run moves nothing: what the
// other user put at DB stays there, save stays the set it was, the new
// set is left in temp, and the run ends with status 29 naming what it
// found.  Once DB is back, the next run finds every inspection stored
// before the held one.
TEST_F(RunsHeldAtSystemCalls, TheDatabaseMovedToSaveIsTheOneTheRunRead) {
    const fs::path db = database() / "DB";
    const fs::path away = database() / "DB.away";
    const fs::path outside = dir.path() / "outside";
    struct row {
        const char* what;
        std::function<bool()> put;  // puts the other user's entry at DB
        const char* found;
        fs::file_type type;
    };
    const std::vector<row> rows = {
        {"a link", [&] { return ::symlink(outside.c_str(), db.c_str()) == 0; }, "a symbolic link",
         fs::file_type::symlink},
        {"a folder of the other user's",
         [&] {
             if (::mkdir(db.c_str(), 0755) != 0) return false;
             std::ofstream(db / "Inspections.xml") << "<Inspections/>\n";
             return true;
         },
         "a folder", fs::file_type::directory},
    };
    write_inspection(1);
    ASSERT_EQ(trindle().status, 0);
    write_inspection(2);
    ASSERT_EQ(trindle().status, 0);
    fs::permissions(database(), fs::perms::all);
    write_inspection(3);
    keep_start();
    const std::vector<system_call> record = record_of_a_rerun();
    const std::size_t last_sync = last_call(record, record.size(), [&](const system_call& c) {
        return c.call == "fsync" && c.names.front() == (database() / "temp").string();
    });
    ASSERT_LT(last_sync, record.size());

    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        restore();
        fs::remove_all(outside);
        fs::create_directories(outside);
        const auto save_before = test_support::described_tree_of(database() / "save");
        int acts = 0;
        const std::vector<held_call> holds = {
            {test_support::key_of(record, last_sync), [&] {
                 EXPECT_TRUE(test_support::as_another_user(
                     [&] { return ::rename(db.c_str(), away.c_str()) == 0 && r.put(); }));
                 ++acts;
             }}};
        const test_support::process_result p =
            test_support::run_traced(trindle_program, {messages().string()}, holds);
        ASSERT_EQ(acts, 1) << p.err;
        EXPECT_EQ(p.status, 29) << p.err;
        EXPECT_NE(p.err.find("Historical database " + database().string() +
                             " was not updated: " + db.string() + " held " + r.found +
                             " in place of the database this run read; nothing was moved, and "
                             "the new database was left in " +
                             (database() / "temp").string() + ".\n"),
                  std::string::npos)
            << p.err;
        EXPECT_EQ(test_support::changes(save_before,
                                        test_support::described_tree_of(database() / "save")),
                  "");
        // The other user's entry is still at DB, and the set read beside it.
        EXPECT_EQ(fs::symlink_status(db).type(), r.type);
        EXPECT_EQ(inspections_in(away), 2);
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_TRUE(fs::exists(database() / "temp" / "Current_Inspection_Id.xml"));

        // The owner puts DB back: the next run adds its inspection to both.
        fs::remove_all(db);
        fs::rename(away, db);
        ASSERT_EQ(trindle().status, 0);
        EXPECT_EQ(inspections_in(database() / "DB"), 3);
    }
}

// A rerun held where it opens temp to write the new set into it (the last
// opening of temp before the first file is made there); another user who
// may write in the database folder moves the run's temp aside and makes a
// folder of its own at the name, and, if the run goes on to move DB to
// save, puts the run's temp back first.  The new set is written into the
// folder the run made, or nowhere: the run ends with status 29 naming
// temp, the database is as it was, and the other user's folder gets
// nothing; once the owner clears temp, the next run stores its inspection.
TEST_F(RunsHeldAtSystemCalls, TheNewSetIsWrittenOnlyIntoTheTempTheRunMade) {
    store_three_and_keep_the_fourth();
    const fs::path temp = database() / "temp";
    const fs::path own = database() / "temp.own";
    const fs::path db = database() / "DB";
    const std::vector<system_call> record = record_of_a_rerun();
    const std::size_t first_file = first_call(
        record, 0, [&](const system_call& c) { return creates(c) && names_below(c, temp); });
    ASSERT_LT(first_file, record.size());
    const std::size_t opening = last_call(record, first_file, [&](const system_call& c) {
        return opens(c) && c.names.front() == temp.string();
    });
    ASSERT_LT(opening, record.size());
    const std::size_t moving_db = first_call(record, first_file, [&](const system_call& c) {
        return c.call.starts_with("rename") && c.names.front() == db.string();
    });
    ASSERT_LT(moving_db, record.size());

    restore();
    const auto save_before = test_support::described_tree_of(database() / "save");
    int acts = 0;
    const std::vector<held_call> holds = swapped_and_put_back(
        acts, test_support::key_of(record, opening), test_support::key_of(record, moving_db), temp,
        own, database() / "temp.theirs");
    const test_support::process_result p =
        test_support::run_traced(trindle_program, {messages().string()}, holds);
    ASSERT_GE(acts, 1) << p.err;
    EXPECT_EQ(p.status, 29) << p.err;
    EXPECT_NE(p.err.find("Historical database " + database().string() +
                         " was not updated: " + temp.string()),
              std::string::npos)
        << p.err;
    EXPECT_EQ(inspections_in(db), 3);
    EXPECT_EQ(
        test_support::changes(save_before, test_support::described_tree_of(database() / "save")),
        "");
    // The other user's folder, wherever it is now, holds nothing of the run.
    const fs::path theirs =
        fs::exists(database() / "temp.theirs") ? database() / "temp.theirs" : temp;
    EXPECT_EQ(files_in(theirs), 0);

    fs::remove_all(temp);
    fs::remove_all(own);
    fs::remove_all(database() / "temp.theirs");
    ASSERT_EQ(trindle().status, 0);
    EXPECT_EQ(inspections_in(db), 4);
}

// A rerun held while it reads the stored set (at its last opening of the
// id file, which it reads once it looked at the database's folders and
// took DB as the set it will move); another user who may write in the
// database folder
// moves DB aside and puts at its name a database of one inspection of its
// own, or a link to one in a folder only root may read, and puts DB back
// as the run makes temp.  The run read, checked and moved the set it
// opened: it stores the fourth inspection after the three of DB, and the
// other database is neither read nor copied.
TEST_F(RunsHeldAtSystemCalls, TheSetReadIsTheDatabaseTheRunOpened) {
    const fs::path one = dir.path() / "one";
    store_three_and_keep_the_fourth([&] { copy_tree(database() / "DB", one); });
    const fs::path db = database() / "DB";
    const fs::path real = database() / "DB.real";
    const fs::path theirs = database() / "theirs";
    const fs::path private_folder = dir.path() / "private";
    struct row {
        const char* what;
        std::function<bool()> put;   // puts the other database at DB
        std::function<bool()> take;  // takes it away again
    };
    const std::vector<row> rows = {
        {"a folder of the other user's", [&] { return ::rename(theirs.c_str(), db.c_str()) == 0; },
         [&] { return ::rename(db.c_str(), theirs.c_str()) == 0; }},
        {"a link to a folder only root may read",
         [&] { return ::symlink((private_folder / "DB").c_str(), db.c_str()) == 0; },
         [&] { return ::unlink(db.c_str()) == 0; }},
    };
    const std::vector<system_call> record = record_of_a_rerun();
    const std::size_t making_temp = first_call(record, 0, [&](const system_call& c) {
        return c.call == "mkdirat" && c.names.front() == (database() / "temp").string();
    });
    ASSERT_LT(making_temp, record.size());
    const std::size_t reading = last_call(record, making_temp, [&](const system_call& c) {
        return opens(c) && c.names.front() == (db / "Current_Inspection_Id.xml").string();
    });
    ASSERT_LT(reading, record.size());

    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        restore();
        fs::remove_all(theirs);
        copy_tree(one, theirs);
        test_support::give_to(theirs, test_support::unprivileged_user);
        fs::remove_all(private_folder);
        fs::create_directories(private_folder);
        copy_tree(one, private_folder / "DB");
        fs::permissions(private_folder, fs::perms::owner_all);
        int acts = 0;
        const std::vector<held_call> holds = {
            {test_support::key_of(record, reading),
             other_user_does(acts,
                             [&] { return ::rename(db.c_str(), real.c_str()) == 0 && r.put(); })},
            {test_support::key_of(record, making_temp),
             other_user_does(acts,
                             [&] { return r.take() && ::rename(real.c_str(), db.c_str()) == 0; })},
        };
        const test_support::process_result p =
            test_support::run_traced(trindle_program, {messages().string()}, holds);
        ASSERT_EQ(acts, 2) << p.err;
        EXPECT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(inspections_in(db), 4);
        EXPECT_EQ(inspections_in(database() / "save"), 3);
        EXPECT_EQ(inspections_in(private_folder / "DB"), 1);
    }
}

// A rerun with the annotation report; another user swaps the folder the
// child writes its pages into (the package folder, or html/ itself) for
// one of its own at the child's first call that reaches it, and puts the
// real one back once the child has ended, before trindle's own end.  The
// other user's folder gets no page: the child writes only into the folders
// trindle handed it or that it finds to be the ones trindle reached, and
// the run ends with status 29 naming the folder.
TEST_F(RunsHeldAtSystemCalls, TheAnnotationReportIsWrittenOnlyWhereTrindleWrote) {
    write_inspection(1, 6, true);
    ASSERT_EQ(trindle().status, 0);
    const fs::path html = messages() / "html";
    fs::permissions(html, fs::perms::all);
    fs::permissions(messages(), fs::perms::all);
    keep_start();
    const std::vector<system_call> record = record_of_a_rerun(true);
    for (const fs::path& folder : {html / "com.acme", html}) {
        SCOPED_TRACE(folder.filename().string());
        const fs::path real = folder.string() + ".real";
        const fs::path theirs = folder.string() + ".theirs";
        const std::size_t reaching = first_call(record, 0, [&](const system_call& c) {
            return c.process == 1 && !c.names.empty() &&
                   (c.names.front() == folder.string() || names_below(c, folder));
        });
        ASSERT_LT(reaching, record.size());
        const std::size_t child_ended =
            last_call(record, record.size(), [](const system_call& c) { return c.process == 1; });
        const std::size_t after_child =
            first_call(record, child_ended, [](const system_call& c) { return c.process == 0; });
        ASSERT_LT(after_child, record.size());

        restore();
        int acts = 0;
        const std::vector<held_call> holds =
            swapped_and_put_back(acts, test_support::key_of(record, reaching),
                                 test_support::key_of(record, after_child), folder, real, theirs);
        const test_support::process_result p = test_support::run_traced(
            trindle_program, {messages().string()}, holds, nullptr, {}, true);
        ASSERT_EQ(acts, 2) << p.err;
        EXPECT_EQ(files_in(theirs), 0);
        EXPECT_EQ(p.status, 29) << p.err;
        EXPECT_NE(p.err.find(folder.string() + " is no longer the folder this run wrote into"),
                  std::string::npos)
            << p.err;
    }
}

// A rerun of 40 package folders, more than the run keeps open, with the
// annotation report; as the child is about to reach by its name a package
// folder that trindle wrote into and holds no more, another user who may
// write there removes it and makes another at its name that took its
// device and inode number (the file system hands out a freed number
// again).  The child writes nothing into that folder, and the run ends
// with status 29 naming it once: trindle's pages are no longer where the
// user looks.
TEST_F(RunsHeldAtSystemCalls, AFolderThatTookTheNumberOfTheRunsIsNamed) {
    write_inspection(1, 40, true, true);
    ASSERT_EQ(trindle().status, 0);
    const fs::path html = messages() / "html";
    fs::permissions(html, fs::perms::all);
    for (const auto& entry : fs::directory_iterator(html))
        if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::all);
    keep_start();
    const std::vector<system_call> record = record_of_a_rerun(true);
    // The child's first opening of a package folder by its name, from
    // html/'s handle.
    const std::size_t reaching = first_call(record, 0, [&](const system_call& c) {
        return c.process == 1 && opens(c) && (c.arguments[2] & O_DIRECTORY) != 0 &&
               !c.names.empty() && fs::path(c.names.front()).parent_path() == html &&
               c.given.front() == fs::path(c.names.front()).filename().string();
    });
    ASSERT_LT(reaching, record.size());
    const fs::path folder = record[reaching].names.front();
    // trindle wrote pages there.
    ASSERT_GE(files_in(folder), 2);

    bool replaced = false;
    const std::vector<held_call> holds = {
        {test_support::key_of(record, reaching), [&] {
             replaced = test_support::as_another_user(
                 [&] { return test_support::replace_with_folder_of_the_same_number(folder); });
         }}};
    // Another process may take the freed number first: a few tries.
    test_support::process_result p;
    for (int attempt = 1; attempt <= 3 && !replaced; ++attempt) {
        restore();
        p = test_support::run_traced(trindle_program, {messages().string()}, holds, nullptr, {},
                                     true);
    }
    if (!replaced) GTEST_SKIP() << "this file system gave no folder the number of the one removed";
    EXPECT_EQ(files_in(folder), 0);
    EXPECT_EQ(p.status, 29) << p.err;
    EXPECT_EQ(count_of(p.err, folder.string() + " is no longer the folder this run wrote into"), 1)
        << p.err;
}

// A rerun held right after it moved DB to save, where another user moves
// the run's saved set aside and puts a folder of its own at save; or held
// as it moves temp to DB, where the other user does the same and takes
// temp away too, so that the move fails.  The other user's folder never
// becomes DB: only the set the run moved to save would go back, and the
// run ends with status 29 without saying that anything went back to DB.
TEST_F(RunsHeldAtSystemCalls, OnlyTheSetTheRunMovedGoesBackToTheDatabaseFolder) {
    store_three_and_keep_the_fourth();
    const fs::path db = database() / "DB";
    const fs::path save = database() / "save";
    const fs::path temp = database() / "temp";
    const std::vector<system_call> record = record_of_a_rerun();
    const std::size_t saving = first_call(record, 0, [&](const system_call& c) {
        return c.call.starts_with("rename") && c.names.front() == db.string();
    });
    ASSERT_LT(saving + 1, record.size());
    const std::size_t moving_temp = first_call(record, saving, [&](const system_call& c) {
        return c.call.starts_with("rename") && c.names.front() == temp.string();
    });
    ASSERT_LT(moving_temp, record.size());
    // The other user's folder at save, the run's set moved aside.
    const auto theirs_at_save = [&] {
        if (::rename(save.c_str(), (database() / "save.run").c_str()) != 0 ||
            ::mkdir(save.c_str(), 0755) != 0)
            return false;
        std::ofstream(save / "theirs.txt") << "theirs\n";
        return true;
    };
    struct row {
        const char* what;
        std::size_t at;
        std::function<bool()> act;
    };
    const std::vector<row> rows = {
        {"right after DB moved to save", saving + 1, theirs_at_save},
        {"as temp moves to DB", moving_temp,
         [&] {
             return theirs_at_save() &&
                    ::rename(temp.c_str(), (database() / "temp.away").c_str()) == 0;
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        restore();
        int acts = 0;
        const std::vector<held_call> holds = {
            {test_support::key_of(record, r.at), other_user_does(acts, r.act)}};
        const test_support::process_result p =
            test_support::run_traced(trindle_program, {messages().string()}, holds);
        ASSERT_EQ(acts, 1) << p.err;
        EXPECT_EQ(p.status, 29) << p.err;
        EXPECT_FALSE(fs::exists(db / "theirs.txt"));
        EXPECT_TRUE(fs::exists(save / "theirs.txt"));
        EXPECT_EQ(p.err.find("put back at " + db.string()), std::string::npos) << p.err;
        EXPECT_EQ(inspections_in(database() / "save.run"), 3);
    }
}

// A rerun held as it syncs the new set (its first opening of a file of
// temp after the last one made there); another user moves temp aside and
// puts copies of its files at temp.  What the run syncs is the set it
// wrote, wherever its folder is now, never the copies; it moves neither
// and ends with status 29.
TEST_F(RunsHeldAtSystemCalls, TheSetSyncedIsTheOneTheRunWrote) {
    store_three_and_keep_the_fourth();
    const fs::path temp = database() / "temp";
    const fs::path own = database() / "temp.own";
    const std::vector<system_call> record = record_of_a_rerun();
    const std::size_t last_made = last_call(record, record.size(), [&](const system_call& c) {
        return creates(c) && names_below(c, temp);
    });
    ASSERT_LT(last_made, record.size());
    const std::size_t syncing = first_call(record, last_made + 1, [&](const system_call& c) {
        return opens(c) && names_below(c, temp);
    });
    ASSERT_LT(syncing, record.size());

    restore();
    int acts = 0;
    const std::vector<held_call> holds = {
        {test_support::key_of(record, syncing), other_user_does(acts, [&] {
             if (::rename(temp.c_str(), own.c_str()) != 0 || ::mkdir(temp.c_str(), 0755) != 0)
                 return false;
             std::error_code error;
             for (const auto& entry : fs::directory_iterator(own))
                 fs::copy_file(entry.path(), temp / entry.path().filename(), error);
             return !error;
         })}};
    std::vector<system_call> held_record;
    const test_support::process_result p =
        test_support::run_traced(trindle_program, {messages().string()}, holds, &held_record);
    ASSERT_EQ(acts, 1) << p.err;
    EXPECT_EQ(p.status, 29) << p.err;
    int synced = 0;
    for (const system_call& c : held_record) {
        if (c.call != "fsync" || c.names.empty() || !names_below(c, database())) continue;
        EXPECT_FALSE(names_below(c, temp)) << c.names.front();
        if (names_below(c, own)) ++synced;
    }
    EXPECT_GE(synced, 12);
    EXPECT_EQ(inspections_in(database() / "DB"), 3);
}

// Handed folders: a process of the test hands trindle, or annotations that
// a user runs, what trindle hands its child (the descriptor of a folder
// held for the database path, named in the environment), but the folder
// is another database.  Neither takes it up: trindle stores its
// inspection in its own database, and annotations reports from its own,
// while the other database is left as it was.
class HandedFolders : public test_support::program_run_test {
protected:
    HandedFolders() : program_run_test("handed_folders") {}

    fs::path messages(const char* which) const { return dir.path() / which / "msgs"; }
    fs::path database(const char* which) const { return dir.path() / which / "db"; }

    // Three inspections in each database: "own" of three files, "other" of
    // five, so that a report from either tells which it came from.
    void SetUp() override {
        for (const char* which : {"own", "other"}) {
            for (int day = 1; day <= 3; ++day) {
                fs::remove_all(messages(which));
                test_support::inspection_description d = small_inspection(
                    messages(which), {std::string_view(which) == "own" ? 3 : 5, 12, 3}, 0,
                    database(which).string(), std::string(TRINDLE_BIN_DIR) + "/data");
                set(d, "Annotations", "TRUE");
                set(d, "Start_Time", "2026-12-0" + std::to_string(day) + " 07:00:00");
                test_support::write_message_directory(d);
                ASSERT_EQ(
                    test_support::run_program(trindle_program, {messages(which).string()}).status,
                    0);
            }
        }
    }

    // Runs the program with what a run that holds the other database at
    // the own database's name would hand its child.
    test_support::process_result run_handed(const std::string& program) {
        namespace ofiles = utils::output::files;
        namespace guarded = utils::output::guarded_folders;
        const fs::path own = database("own");
        const fs::path own_aside = dir.path() / "own" / "db.aside";
        guarded::reset_guarded_folders();
        fs::rename(own, own_aside);
        fs::rename(database("other"), own);
        guarded::guard_folder(own.string());
        fs::rename(own, database("other"));
        fs::rename(own_aside, own);
        test_support::process_result p;
        {
            const guarded::folders_for_child handed;
            EXPECT_NE(std::getenv("TRINDLE_HANDED_FOLDERS"), nullptr);
            p = test_support::run_program(program, {messages("own").string()});
        }
        guarded::reset_guarded_folders();
        return p;
    }
};

TEST_F(HandedFolders, OnlyTheChildOfTrindleTakesThemUp) {
    const auto other_before = test_support::database_tree_of(database("other"));
    const test_support::process_result t = run_handed(trindle_program);
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(inspections_in(database("own") / "DB"), 4);
    EXPECT_EQ(inspections_in(database("other") / "DB"), 3);

    const test_support::process_result a = run_handed(annotations_program);
    EXPECT_EQ(a.status, 0) << a.err;
    int pages = 0;
    for (const auto& entry : fs::recursive_directory_iterator(messages("own") / "html"))
        if (entry.path().string().ends_with("-annots.html")) ++pages;
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(
        test_support::changes(other_before, test_support::database_tree_of(database("other"))), "");
}

}  // namespace
