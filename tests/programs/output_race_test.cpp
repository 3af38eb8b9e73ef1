// trindle runs while another process changes what it writes into: a
// folder of the message directory or of the history database swapped, as
// fast as it goes, with a link to a folder outside; a named pipe at the
// place of a written file; links at the folders of the expected statistics.
// No run writes, changes or removes anything outside the places it was
// given, and no run waits for ever on what it finds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/directory_tree.hpp"
#include "support/held_lock.hpp"
#include "support/message_directory.hpp"
#include "support/program_process.hpp"
#include "support/program_run.hpp"
#include "support/scratch_directory.hpp"
#include "support/sanitizers.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::scratch_directory;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";

constexpr bool sanitized = test_support::under_address_sanitizer;

// How many raced runs a case makes: each is a chance for the racer to win,
// and a sanitized run is many times slower.  On a busy machine a case
// stops early, after the least number of runs, once its time is spent.
constexpr int raced_runs = sanitized ? 3 : 24;
constexpr int least_raced_runs = sanitized ? 3 : 6;
constexpr std::chrono::seconds race_time(10);

std::string read(const fs::path& p) { return scratch_directory::read_file(p.string()); }

using test_support::described_tree_of;

using test_support::changes;

// Runs trindle to its end, or kills it after `limit`, in `directory` when
// one is given; `hung` tells whether it had to be killed.
test_support::process_result run_at_most(const std::vector<std::string>& arguments,
                                         std::chrono::seconds limit, bool& hung,
                                         const std::string& directory = {}) {
    return test_support::run_program_at_most(trindle_program, arguments, limit, &hung, directory);
}

// Exchanges a folder with a link made elsewhere, over and over from a
// thread of its own, until stopped: half the time the folder's name leads
// to the link's target.  A side that is missing (a folder the run has not
// made yet, or has moved away) is waited for.
class folder_swapper {
public:
    folder_swapper(fs::path folder, fs::path link, const fs::path& target)
        : folder_(std::move(folder)), link_(std::move(link)) {
        fs::create_symlink(target, link_);
        // Each exchange names the two entries from their folders, opened
        // once: the racer's calls stay short however deep the folders lie.
        folder_parent_ = ::open(folder_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        link_parent_ = ::open(link_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        thread_ = std::thread([this] {
            const std::string folder_name = folder_.filename().string();
            const std::string link_name = link_.filename().string();
            while (!stop_.load(std::memory_order_relaxed))
                if (::renameat2(folder_parent_, folder_name.c_str(), link_parent_,
                                link_name.c_str(), RENAME_EXCHANGE) == 0)
                    ++swaps_;
        });
    }
    folder_swapper(const folder_swapper&) = delete;
    folder_swapper& operator=(const folder_swapper&) = delete;
    ~folder_swapper() { stop(); }

    // Stops the swapping; returns how many exchanges were made.
    std::uint64_t stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (folder_parent_ != -1) ::close(folder_parent_);
        if (link_parent_ != -1) ::close(link_parent_);
        folder_parent_ = link_parent_ = -1;
        return swaps_;
    }

private:
    fs::path folder_;
    fs::path link_;
    int folder_parent_ = -1;
    int link_parent_ = -1;
    std::atomic<bool> stop_{false};
    std::uint64_t swaps_ = 0;
    std::thread thread_;
};

// The runs of one raced case: each runs trindle while a folder is swapped
// with a link, and counts its status and whether the tree outside changed.
class raced_runs_of {
public:
    explicit raced_runs_of(std::string what) : what_(std::move(what)) {}

    // Whether another run is made.
    bool go_on() const {
        return runs_ < least_raced_runs ||
               (runs_ < raced_runs && std::chrono::steady_clock::now() - start_ < race_time);
    }

    // Runs trindle on `messages` while `folder` and a link at `link` to
    // `target` are swapped; `outside` describes the tree that must not
    // change.  Gives that tree after the run.
    // With `lock` (the database's lock file), the run is started while the
    // test holds that lock and the racer only once the run waits for it:
    // the run has opened the folders it was given by then.
    template <typename Outside>
    std::map<std::string, std::string> run(const fs::path& messages, const fs::path& folder,
                                           const fs::path& link, const fs::path& target,
                                           Outside outside, const fs::path& lock = {}) {
        const auto before = outside();
        test_support::process_result p;
        bool hung = false;
        if (lock.empty()) {
            folder_swapper swapper(folder, link, target);
            p = run_at_most({messages.string()}, std::chrono::seconds(60), hung);
            swaps_ += swapper.stop();
        } else {
            test_support::program_held_at_lock held(lock.string(), trindle_program,
                                                    {messages.string()});
            EXPECT_TRUE(held.waiting());
            folder_swapper swapper(folder, link, target);
            held.release();
            p = held.program().wait();
            swaps_ += swapper.stop();
            // The folder back at its name: the look at the tree outside
            // names a link by where it leads.
            if (fs::is_symlink(folder))
                ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        }
        EXPECT_FALSE(hung) << p.err;
        ++runs_;
        last_status_ = p.status;
        ++statuses_[p.status];
        auto after = outside();
        const std::string changed = test_support::changes(before, after);
        if (!changed.empty()) {
            ++runs_reaching_out_;
            if (first_changes_.empty()) first_changes_ = changed.substr(0, 2000);
        }
        return after;
    }

    // The status of the last run.
    int last_status() const { return last_status_; }

    // Checks that no run reached out and that the racer swapped at all, and
    // prints the case's figures (with `more` of the caller's own).
    void check(const std::string& more = {}) const {
        std::string seen;
        for (const auto& counted : statuses_)
            seen +=
                " status " + std::to_string(counted.first) + " x" + std::to_string(counted.second);
        EXPECT_EQ(runs_reaching_out_, 0)
            << runs_reaching_out_ << " of " << runs_ << " runs changed the outside folder" << more
            << " (" << swaps_ << " swaps;" << seen << "); the first:\n"
            << first_changes_;
        EXPECT_GT(swaps_, 0u);
        std::cout << "[ race     ] " << what_ << ": " << runs_ << " runs, " << swaps_ << " swaps,"
                  << seen << ", " << runs_reaching_out_ << " reached out" << more << ", "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start_)
                         .count()
                  << " ms\n";
    }

private:
    std::string what_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int runs_ = 0;
    int runs_reaching_out_ = 0;
    int last_status_ = -1;
    std::uint64_t swaps_ = 0;
    std::map<int, int> statuses_;
    std::string first_changes_;
};

class OutputRace : public test_support::program_run_test {
protected:
    OutputRace() : program_run_test("output_race") {}

    fs::path messages() const { return dir.path() / "msgs"; }
    fs::path database() const { return dir.path() / "db"; }
    fs::path victims() const { return dir.path() / "victims"; }
    fs::path racer() const { return dir.path() / "racer"; }
    fs::path kept_messages() const { return kept.path() / "msgs"; }
    fs::path kept_database() const { return kept.path() / "db"; }

    // A report of a few hundred files over a history database that holds
    // it already: the message directory and the database after a first
    // run are kept, to start every raced run from.
    void make_report(bool logging = false) {
        test_support::inspection_description d =
            small_inspection(messages(), {120, 12, 3}, 0, database().string(),
                             std::string(TRINDLE_BIN_DIR) + "/data");
        if (logging) set(d, "Logging_Output", "TRUE");
        write_message_directory(d);
        bool hung = false;
        const test_support::process_result first =
            run_at_most({messages().string()}, std::chrono::seconds(120), hung);
        ASSERT_EQ(first.status, 0) << first.err;
        fs::copy(messages(), kept_messages(), fs::copy_options::recursive);
        fs::copy(database(), kept_database(), fs::copy_options::recursive);
    }

    // The message directory and the database as the first run left them,
    // and no racer's link.
    void restore() {
        fs::remove_all(messages());
        fs::remove_all(database());
        fs::remove_all(racer());
        fs::copy(kept_messages(), messages(), fs::copy_options::recursive);
        fs::copy(kept_database(), database(), fs::copy_options::recursive);
        fs::create_directories(racer());
    }

    // The scratch root but what the runs may write and the racer's place.
    std::map<std::string, std::string> outside() const {
        return described_tree_of(dir.path(), {"msgs", "db", "racer"});
    }

    // The raced runs of one folder, each from the first run's state: the
    // folder is swapped with a link to an outside folder that holds what
    // `like` holds and a file of its own; with `lock`, each run is held at
    // that lock until the racer has started (see raced_runs_of::run).
    void race_folder(const char* what, const fs::path& folder, const fs::path& like,
                     const fs::path& lock = {}) {
        raced_runs_of raced(what);
        while (raced.go_on()) {
            restore();
            fs::remove_all(victims());
            fs::create_directories(victims());
            fs::copy(like, victims() / "folder", fs::copy_options::recursive);
            std::ofstream(victims() / "folder" / "keep.txt") << "keep me\n";
            raced.run(
                messages(), folder, racer() / "link", victims() / "folder",
                [this] { return outside(); }, lock);
        }
        raced.check();
    }

    scratch_directory kept{"output_race_kept"};
};

// A folder below the message directory or the database folder is swapped
// with a link to an outside folder (holding files of the names the run
// writes there) for the whole of each run: whether the run is refused or
// ends well, nothing outside is created, changed or removed.
TEST_F(OutputRace, NoRunWritesThroughAFolderSwappedForALink) {
    make_report();
    if (HasFatalFailure()) return;
    // The package folder that holds the most pages.
    fs::path package_folder;
    std::ptrdiff_t most = 0;
    for (const auto& entry : fs::directory_iterator(kept_messages() / "html")) {
        if (!entry.is_directory()) continue;
        const std::ptrdiff_t pages = std::distance(fs::recursive_directory_iterator(entry.path()),
                                                   fs::recursive_directory_iterator());
        if (pages > most) {
            most = pages;
            package_folder = entry.path();
        }
    }
    ASSERT_GT(most, 100);
    struct row {
        const char* what;
        fs::path folder;  // swapped
        fs::path like;    // what the outside folder holds at first
    };
    const std::vector<row> rows = {
        {"html/", messages() / "html", kept_messages() / "html"},
        {"a package folder of html/", messages() / "html" / package_folder.filename(),
         package_folder},
        {"list/", messages() / "list", kept_messages() / "list"},
        // Made by the run; its files are the database's own.
        {"the database's temp/", database() / "temp", kept_database() / "DB"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        race_folder(r.what, r.folder, r.like);
    }
}

// The message directory or the database folder itself is swapped with a
// link to an outside folder (holding what it holds) as fast as it goes,
// from the moment the run has opened it (it waits for the database lock
// then) to its end: the run goes on in the folder it opened, wherever
// that is moved, and nothing outside is created, changed or removed.
TEST_F(OutputRace, NoRunWritesThroughATopFolderSwappedForALink) {
    make_report(true);
    if (HasFatalFailure()) return;
    struct row {
        const char* what;
        fs::path folder;  // swapped
        fs::path like;    // what the outside folder holds at first
    };
    const std::vector<row> rows = {
        {"the message directory", messages(), kept_messages()},
        {"the database folder", database(), kept_database()},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        race_folder(r.what, r.folder, r.like, database() / "DB_Lock");
    }
}

// The database's temp/ is swapped with a link to an outside folder as
// fast as it goes while runs write the database: whatever a rename moves,
// no run ends well with a link (or anything but the folder it wrote) at
// DB or save, and nothing outside changes.
TEST_F(OutputRace, NoRunEndsWellWithAForeignEntryAtDBOrSave) {
    make_report();
    if (HasFatalFailure()) return;
    raced_runs_of raced("temp/ and the renames of the database");
    int foreign = 0;
    std::string first;
    while (raced.go_on()) {
        restore();
        fs::remove_all(victims());
        fs::create_directories(victims());
        fs::copy(kept_database() / "DB", victims() / "folder", fs::copy_options::recursive);
        raced.run(messages(), database() / "temp", racer() / "link", victims() / "folder",
                  [this] { return outside(); });
        if (raced.last_status() != 0) continue;
        for (const char* name : {"DB", "save"}) {
            if (fs::symlink_status(database() / name).type() == fs::file_type::directory) continue;
            ++foreign;
            if (first.empty()) first = name;
        }
    }
    raced.check(", " + std::to_string(foreign) + " ended 0 with a foreign entry at DB or save");
    EXPECT_EQ(foreign, 0) << "the first at " << first;
}

// The temp folder an earlier, killed run left in the database folder is
// removed before the new set is written; a folder in it is swapped, all the
// while, with a link to an outside folder holding files of the same names:
// every outside file remains.
TEST_F(OutputRace, AStaleTempFolderIsRemovedWithoutReachingThroughALink) {
    make_report();
    if (HasFatalFailure()) return;
    constexpr int file_count = 1000;
    const auto name_of = [](int i) {  // f0000.xml to f0999.xml
        std::string name = "f0000.xml";
        const std::string digits = std::to_string(i);
        name.replace(5 - digits.size(), digits.size(), digits);
        return name;
    };
    raced_runs_of raced("stale temp");
    int files_removed = 0;
    while (raced.go_on()) {
        restore();
        fs::remove_all(victims());
        const fs::path stale = database() / "temp" / "sub";
        fs::create_directories(stale);
        fs::create_directories(victims() / "sub");
        for (int i = 0; i < file_count; ++i) {
            std::ofstream(stale / name_of(i)) << "stale\n";
            std::ofstream(victims() / "sub" / name_of(i)) << "keep me\n";
        }
        const auto after = raced.run(messages(), stale, racer() / "link", victims() / "sub",
                                     [this] { return outside(); });
        for (int i = 0; i < file_count; ++i)
            if (!after.contains("victims/sub/" + name_of(i))) ++files_removed;
    }
    raced.check(", " + std::to_string(files_removed) + " outside files removed");
}

// A named pipe with no reader at the place of a page or of the log: the
// run neither waits for a reader (while it holds the database's lock) nor
// writes into the pipe; it is refused as a folder at that place is, with
// status 29, naming the pipe.
TEST_F(OutputRace, APipeAtAWrittenFilesPlaceIsRefusedWithoutWaiting) {
    make_report(true);
    if (HasFatalFailure()) return;
    struct row {
        const char* what;
        fs::path place;
    };
    const std::vector<row> rows = {
        {"html/index.html", messages() / "html" / "index.html"},
        {"the log", messages() / "Inspection.log"},
    };
    const auto said = [this](const test_support::process_result& p) {
        std::string log;
        if (fs::is_regular_file(messages() / "Inspection.log"))
            log = read(messages() / "Inspection.log");
        return p.out + p.err + log;
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        restore();
        fs::remove(r.place);
        fs::create_directory(r.place);
        bool hung = false;
        const test_support::process_result refused =
            run_at_most({messages().string()}, std::chrono::seconds(60), hung);
        ASSERT_FALSE(hung);
        ASSERT_EQ(refused.status, 29) << refused.err;
        EXPECT_NE(said(refused).find(r.place.string()), std::string::npos) << said(refused);

        restore();
        fs::remove(r.place);
        ASSERT_EQ(::mkfifo(r.place.c_str(), 0666), 0);
        const auto start = std::chrono::steady_clock::now();
        const test_support::process_result p =
            run_at_most({messages().string()}, std::chrono::seconds(20), hung);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(hung) << "killed after "
                           << std::chrono::duration_cast<std::chrono::seconds>(took).count()
                           << " s";
        if (hung) continue;
        EXPECT_EQ(p.status, 29) << p.err;
        EXPECT_NE(said(p).find(r.place.string() + " is a named pipe that nothing reads"),
                  std::string::npos)
            << said(p);
    }
}

// The expected statistics of a run go to new-expect/ (and improved-expect/)
// of the current directory; a link at either folder's place, to an outside
// folder holding a file of the name the run writes there, is not followed:
// the outside folder stays as it was and the output names the link.
TEST_F(OutputRace, TheExpectedStatisticsFoldersAreNotFollowedAsLinks) {
    const fs::path work = dir.path() / "work";
    for (const char* place : {"new-expect", "improved-expect"}) {
        SCOPED_TRACE(place);
        fs::remove_all(messages());
        fs::remove_all(database());
        fs::remove_all(work);
        fs::remove_all(victims());
        test_support::inspection_description d = small_inspection(
            messages(), {4, 20, 8}, 0, database().string(), std::string(TRINDLE_BIN_DIR) + "/data");
        // The expected file is missing: the run writes new-expect/run.expect
        // and removes improved-expect/run.expect all the same.
        set(d, "Expected_Stats_File_Name", (work / "run.expect").string());
        write_message_directory(d);
        fs::create_directories(work);
        fs::create_directories(victims());
        std::ofstream(victims() / "run.expect") << "keep me\n";
        std::ofstream(victims() / "keep.txt") << "keep me\n";
        fs::create_symlink(victims(), work / place);
        const auto before = described_tree_of(victims());
        bool hung = false;
        const test_support::process_result p =
            run_at_most({messages().string()}, std::chrono::seconds(60), hung, work.string());
        EXPECT_FALSE(hung);
        EXPECT_EQ(changes(before, described_tree_of(victims())), "") << p.out << p.err;
        EXPECT_EQ(fs::symlink_status(work / place).type(), fs::file_type::symlink);
        bool named = false;
        const std::string said = p.out + p.err;
        for (std::size_t at = 0; at < said.size();) {
            std::size_t end = said.find('\n', at);
            if (end == std::string::npos) end = said.size();
            const std::string line = said.substr(at, end - at);
            named = named || (line.find(place) != std::string::npos &&
                              line.find("link") != std::string::npos);
            at = end + 1;
        }
        EXPECT_TRUE(named) << "status " << p.status << "\n" << said;
    }
}

}  // namespace
