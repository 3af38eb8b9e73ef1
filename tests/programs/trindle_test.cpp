// trindle run as a process on message directories written for each test:
// its exit status, standard output and error, and the tree it writes (the
// text listings, the HTML folder, the log and the history database).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/bundled_example.hpp"
#include "support/descriptor_contents.hpp"
#include "support/directory_tree.hpp"
#include "support/file_size_limit.hpp"
#include "support/held_lock.hpp"
#include "support/message_directory.hpp"
#include "support/program_process.hpp"
#include "support/program_run.hpp"
#include "support/regex.hpp"
#include "support/scratch_directory.hpp"
#include "utils/file_locking.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::scratch_directory;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";

std::string read(const fs::path& p) { return scratch_directory::read_file(p.string()); }

using test_support::count_of;

// Breaks a message file for the second pass only: a source group inside an
// archive that is no archive, so the text listing of the group fails while
// the inspection record still reads.
void add_unreadable_archive_group(const fs::path& message_file, const fs::path& sources) {
    std::ofstream(sources / "broken.jar") << "not an archive\n";
    std::string text = read(message_file);
    const std::string group =
        "<BE_Messages File_Name=\"" + (sources / "broken.jar").string() +
        "/com/acme/Broken.java\" Nick_Name=\"Broken.java\" Package_Name=\"com.acme\" "
        "Language_Name=\"JAVA_LANGUAGE\"><One_Message Subkind=\"MODULE_ANNOTATION\" Line=\"1\" "
        "Column=\"1\" Primary_Key=\"1\" Secondary_Key=\"1\" Text=\"\" "
        "Module_Name=\"com/acme/Broken\" Message_Key=\"\"/></BE_Messages>\n";
    text.insert(text.rfind("</All_Messages>"), group);
    std::ofstream(message_file, std::ios::binary) << text;
}

// Keeps only the inspection record of a message file: no source file.
void keep_only_the_record(const fs::path& message_file) {
    std::string text = read(message_file);
    const std::size_t record_end = text.find("/>", text.find("<Inspection_Record")) + 2;
    text = text.substr(0, record_end) + "\n</All_Messages>\n";
    std::ofstream(message_file, std::ios::binary) << text;
}

class TrindleRun : public test_support::program_run_test {
protected:
    TrindleRun() : program_run_test("trindle_run") {}
    // A small inspection of six source files, Java and Ada alternating,
    // with its database in the scratch directory and the build tree's
    // installation; logging, progress lines and the annotation report off.
    test_support::inspection_description description(std::int32_t partitions = 0,
                                                     const std::string& messages = "msgs") const {
        return small_inspection(dir.path() / messages, {6, 30, 12}, partitions, database().string(),
                                std::string(TRINDLE_BIN_DIR) + "/data");
    }
    test_support::written_inspection write(const test_support::inspection_description& d) {
        return test_support::write_message_directory(d);
    }
    fs::path messages(const std::string& name = "msgs") const { return dir.path() / name; }
    fs::path database() const { return dir.path() / "db"; }
    fs::path inspections_file() const { return database() / "DB" / "Inspections.xml"; }

    test_support::process_result trindle(std::vector<std::string> arguments) const {
        return test_support::run_program(trindle_program, arguments);
    }

    // The listing of the f-th generated source file (Java for even f, Ada
    // for odd f) in the message directory.
    fs::path listing(std::int32_t f, const std::string& name = "msgs") const {
        static const char* stems[] = {"Widget", "Parser", "Buffer", "Router",
                                      "Ledger", "Sensor", "Queue",  "Codec"};
        const std::string unit = stems[f % 8] + std::to_string(f);
        if (f % 2 == 0) return messages(name) / "list" / "com.acme" / (unit + ".java.txt");
        std::string lower = unit;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return messages(name) / "list" / unit / (lower + ".adb.txt");
    }
    // Whether every listing of partition p of `count` exists.
    bool partition_listed(std::int32_t p, std::int32_t count,
                          const std::string& name = "msgs") const {
        bool all = true;
        for (std::int32_t f = p - 1; f < 6; f += count) all = all && fs::exists(listing(f, name));
        return all;
    }
};

TEST_F(TrindleRun, RunsThatStopBeforeAnyOutput) {
    struct row {
        const char* what;
        std::int32_t partitions;
        std::vector<std::pair<std::string, std::string>> record;
        int status;
        std::string out;
        std::string err;
    };
    const std::string patterns = dir.file("missing-patterns.xml");
    const std::vector<row> rows = {
        {"no class file included",
         0,
         {{"Num_Class_Files_Included", "0"}},
         0,
         "No output generated.\n",
         ""},
        {"more message files than partitions",
         3,
         {{"Partition_Count", "2"}},
         123,
         "",
         "More auditra msgs files than partitions. Cleanup old files.\n"},
        {"an unreadable patterns file",
         0,
         {{"Message_Patterns_File", patterns}},
         123,
         "",
         "Cannot open Message Patterns file: " + patterns + " or malformed XML.\n" + patterns +
             ": cannot open: No such file or directory\n"},
    };
    for (const row& r : rows) {
        fs::remove_all(messages());
        test_support::inspection_description d = description(r.partitions);
        for (const auto& [name, value] : r.record) set(d, name, value);
        write(d);
        const test_support::process_result p = trindle({messages().string()});
        EXPECT_EQ(p.status, r.status) << r.what;
        EXPECT_EQ(p.out, r.out) << r.what;
        EXPECT_EQ(p.err, r.err) << r.what;
        EXPECT_FALSE(fs::exists(messages() / "list")) << r.what;
        EXPECT_FALSE(fs::exists(inspections_file())) << r.what;
    }
}

TEST_F(TrindleRun, APartitionThatFailsIsLeftOutAndOnlyTheLastOneKeepsTheDatabase) {
    struct row {
        const char* what;
        std::function<void(const test_support::written_inspection&)> change;
        int status;
        std::string err;
        std::vector<bool> listed;  // partitions 1 .. 3
        bool database_written;
        int html_without_listing = 0;  // a good partition without source files
        int skipped = 0;               // the partition the race summaries skip
    };
    const fs::path sources = dir.path() / "src";
    // With logging off the reason of a failed partition follows its line.
    const std::string reason =
        "UTILS.ZIP_FILES.ZIP_FILE_ERROR: " + (sources / "broken.jar").string() +
        ": cannot open archive: Not a zip archive\n";
    const std::vector<row> rows = {
        {"every partition good",
         [](const auto&) {},
         0,
         "Processed a total of 36 classes; Ignored 3 methods.\n",
         {true, true, true},
         true},
        {"partition 2 of 3 fails",
         [&](const auto& w) { add_unreadable_archive_group(w.message_files[1], sources); },
         29,
         "Error generating output for partition 2.\n" + reason +
             "Processed a total of 24 classes; Ignored 2 methods.\n",
         {true, false, true},
         true},
        // The later partitions are reported as without it.
        {"the first partition fails",
         [&](const auto& w) { add_unreadable_archive_group(w.message_files[0], sources); },
         29,
         "Error generating output for partition 1.\n" + reason +
             "Processed a total of 24 classes; Ignored 2 methods.\n",
         {false, true, true},
         true,
         0,
         1},
        {"the last partition fails",
         [&](const auto& w) { add_unreadable_archive_group(w.message_files[2], sources); },
         29,
         "Error generating output for partition 3.\n" + reason +
             "Last partition failed. Database not updated\n"
             "Processed a total of 24 classes; Ignored 2 methods.\n",
         {true, true, false},
         false},
        {"an empty message file in a middle partition",
         [](const auto& w) { keep_only_the_record(w.message_files[1]); },
         0,
         "Processed a total of 36 classes; Ignored 3 methods.\n",
         {true, false, true},
         true,
         2},
    };
    for (const row& r : rows) {
        fs::remove_all(messages());
        fs::remove_all(database());
        const test_support::written_inspection w = write(description(3));
        r.change(w);
        const test_support::process_result p = trindle({messages().string()});
        EXPECT_EQ(p.status, r.status) << r.what;
        EXPECT_EQ(p.out, "") << r.what;
        EXPECT_EQ(p.err, r.err) << r.what;
        for (std::int32_t part = 1; part <= 3; ++part) {
            const bool good = r.listed[static_cast<std::size_t>(part - 1)];
            if (good) {
                EXPECT_TRUE(partition_listed(part, 3)) << r.what << ": partition " << part;
            }
            // Only a good partition gets its HTML.
            const fs::path html =
                messages() / "html" / ("Part" + std::to_string(part) + "_dirlist.html");
            EXPECT_EQ(fs::exists(html), good || r.html_without_listing == part)
                << r.what << ": " << html;
        }
        EXPECT_EQ(fs::exists(inspections_file()), r.database_written) << r.what;
        // The race summaries follow the database, not a failed last partition.
        for (const char* page : {"partitions.html", "race_part_summary.html"})
            EXPECT_EQ(fs::exists(messages() / "html" / page), r.database_written)
                << r.what << ": " << page;
        if (r.skipped != 0) {
            const std::string list = read(messages() / "html" / "partitions.html");
            for (std::int32_t part = 1; part <= 3; ++part)
                EXPECT_EQ(list.find("Partition " + std::to_string(part) + " (skipped)") !=
                              std::string::npos,
                          part == r.skipped)
                    << r.what << ": " << list;
        }
    }
}

// An unpartitioned run whose one message file fails in the second pass
// stores no empty inspection over the history.
TEST_F(TrindleRun, AnUnpartitionedRunWhoseFileFailsKeepsTheDatabaseAsItWas) {
    const test_support::written_inspection w = write(description());
    ASSERT_EQ(trindle({messages().string()}).status, 0);
    const std::string before = read(inspections_file());

    add_unreadable_archive_group(w.message_files[0], dir.path() / "src");
    const test_support::process_result p = trindle({messages().string()});
    EXPECT_EQ(p.status, 29);
    EXPECT_EQ(p.err, "Error generating output.\nUTILS.ZIP_FILES.ZIP_FILE_ERROR: " +
                         (dir.path() / "src" / "broken.jar").string() +
                         ": cannot open archive: Not a zip archive\nLast partition failed. "
                         "Database not updated\n");
    EXPECT_EQ(read(inspections_file()), before);
}

// An unpartitioned run whose message file holds a value out of range: the
// failure is reported once, naming the file and the value; the report of
// messages that were not read is not attempted, so nothing follows about
// its language, and the pages of the earlier run stay as they were.
TEST_F(TrindleRun, AnUnreadableMessageFileIsReportedOnce) {
    struct row {
        const char* what;
        std::string attributes;  // of a message added to the first group
        std::string record;      // an inspection-record attribute set instead
        std::string value;
        bool logging;
    };
    const std::vector<row> rows = {
        {"a line of 0", "Line=\"0\"", "", "LINE=\"0\": out of range", false},
        {"a line of 0, logged", "Line=\"0\"", "", "LINE=\"0\": out of range", true},
        {"a column past the largest", "Line=\"1\" Column=\"2048\"", "",
         "COLUMN=\"2048\": out of range", false},
        {"a secondary key below 0", "Line=\"1\" Secondary_Key=\"-1\"", "",
         "SECONDARY_KEY=\"-1\": out of range", true},
        // The record fails before it turns logging on.
        {"a partition count below 0", "", "-1", "PARTITION_COUNT=\"-1\": out of range", false},
    };
    for (const row& r : rows) {
        fs::remove_all(messages());
        fs::remove_all(database());
        test_support::inspection_description d = description();
        if (r.logging) set(d, "Logging_Output", "TRUE");
        const test_support::written_inspection w = write(d);
        ASSERT_EQ(trindle({messages().string()}).status, 0) << r.what;
        const fs::path page = messages() / "html" / "index.html";
        const std::string page_before = read(page);
        ASSERT_FALSE(page_before.empty()) << r.what;
        fs::remove(messages() / "Inspection.log");

        std::string text = read(w.message_files[0]);
        if (!r.record.empty()) {
            const std::string count = "Partition_Count=\"0\"";
            ASSERT_NE(text.find(count), std::string::npos) << r.what;
            text.replace(text.find(count), count.size(), "Partition_Count=\"" + r.record + "\"");
        } else {
            text.insert(text.find("</BE_Messages>"),
                        "<One_Message Subkind=\"MODULE_ANNOTATION\" " + r.attributes + "/>");
        }
        std::ofstream(w.message_files[0], std::ios::binary) << text;
        const test_support::process_result p = trindle({messages().string()});
        EXPECT_EQ(p.status, 29) << r.what;
        const std::string failure = "CONSTRAINT_ERROR: " + w.message_files[0].string() + ": ";
        const std::string last_failed = "Last partition failed. Database not updated\n";
        if (r.logging) {
            EXPECT_EQ(p.err, last_failed) << r.what;
            const std::string log = read(messages() / "Inspection.log");
            EXPECT_EQ(count_of(log, "Problem generating output: " + failure), 1) << r.what << log;
            EXPECT_EQ(count_of(log, r.value), 1) << r.what << log;
            EXPECT_EQ(count_of(log, "Error generating output for partition"), 0) << r.what << log;
            EXPECT_EQ(count_of(log, "Generating html listings"), 0) << r.what << log;
        } else {
            EXPECT_EQ(p.err.rfind("Error generating output.\n" + failure, 0), 0u) << p.err;
            EXPECT_TRUE(p.err.ends_with(r.value + "\n" + last_failed)) << p.err;
            EXPECT_EQ(count_of(p.err, "\n"), 3) << p.err;
        }
        EXPECT_EQ(read(page), page_before) << r.what;
    }
}

TEST_F(TrindleRun, OptionsOverTheRecords) {
    write(description());
    // A quantity that names none is passed over without a message.
    test_support::process_result p = trindle({"-messages", "most", messages().string()});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_TRUE(fs::exists(listing(0)));

    // An output directory named in the records is not where the output goes.
    fs::remove_all(messages());
    test_support::inspection_description elsewhere = description();
    set(elsewhere, "Output_Directory", dir.file("elsewhere"));
    write(elsewhere);
    p = trindle({messages().string()});
    EXPECT_EQ(p.status, 0);
    EXPECT_TRUE(fs::exists(listing(0)));
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));

    // -log with logging off in the records starts a new log each time (after
    // the arguments would have been logged).
    const fs::path log = messages() / "Inspection.log";
    for (int run = 1; run <= 2; ++run) {
        p = trindle({"-log", messages().string()});
        EXPECT_EQ(p.status, 0);
        const std::string text = read(log);
        EXPECT_EQ(text.rfind("auditra ", 0), 0u) << text;
        EXPECT_EQ(count_of(text, "Lister arguments"), 0) << text;
        EXPECT_EQ(count_of(text, "Generating text listings\n"), 1) << text;
        EXPECT_EQ(count_of(text, "Generating html listings\n"), 1) << text;
        EXPECT_EQ(count_of(text, "\nDone at "), 1) << text;
    }
    // Logging on in the records appends to it.
    fs::remove_all(messages());
    test_support::inspection_description d = description();
    set(d, "Logging_Output", "TRUE");
    write(d);
    std::ofstream(log) << "earlier line\n";
    p = trindle({messages().string()});
    EXPECT_EQ(p.status, 0);
    const std::string text = read(log);
    EXPECT_EQ(text.rfind("earlier line\nLister arguments : \n" + messages().string() + " \n", 0),
              0u)
        << text;
    EXPECT_EQ(count_of(text, "Generating Output and Updating Database at "), 1) << text;
    EXPECT_NE(text.find("\nInspected approximately 240 lines\n"), std::string::npos) << text;
}

using test_support::lock_wait;

// The database is locked by the test: trindle takes the lock after the
// first pass and waits for it, so the message file can be removed before
// the second pass looks for it.
TEST_F(TrindleRun, AMessageFileThatVanishesBetweenThePasses) {
    struct row {
        const char* what;
        std::int32_t partitions;
        std::size_t vanishing;
        int status;
        std::string err;
        bool database_written;
    };
    const std::vector<row> rows = {
        {"partition 2 of 3", 3, 1, 0, "Processed a total of 24 classes; Ignored 2 methods.\n",
         true},
        // Nothing was read, so no language is known for the report either.
        {"the one file of an unpartitioned run", 0, 0, 29,
         "A problem was encountered generating html output. The output may be malformed or "
         "incomplete.\n"
         "Last partition failed. Database not updated\n",
         false},
    };
    utils::file_locking::reset();
    utils::file_locking::initialize();
    const std::string waiting_line = "Historical database " + database().string() +
                                     " is in use by " + utils::file_locking::this_process_key() +
                                     "; waiting for it\n";
    const lock_wait wait("60");
    for (const row& r : rows) {
        fs::remove_all(messages());
        fs::remove_all(database());
        test_support::inspection_description d = description(r.partitions);
        set(d, "Logging_Output", "TRUE");
        const test_support::written_inspection w = write(d);
        fs::create_directories(database());
        auto held = std::make_unique<utils::file_locking::file_lock>();
        held->lock_file((database() / "DB_Lock").string(), "", false);
        test_support::running_program run(trindle_program, {messages().string()});
        // trindle waits for the lock; the file goes meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (run.error_so_far().find("; waiting for it\n") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(run.error_so_far(), waiting_line) << r.what;
        fs::remove(w.message_files[r.vanishing]);
        held.reset();
        const test_support::process_result p = run.wait();
        const std::string text = read(messages() / "Inspection.log");
        EXPECT_EQ(p.status, r.status) << r.what;
        EXPECT_EQ(p.err, waiting_line + r.err) << r.what;
        EXPECT_EQ(count_of(text, "Fatal internal error"), 0) << r.what << "\n" << text;
        EXPECT_EQ(fs::exists(inspections_file()), r.database_written) << r.what;
        if (r.partitions > 0) {
            EXPECT_TRUE(partition_listed(1, 3) && partition_listed(3, 3)) << r.what;
            EXPECT_FALSE(fs::exists(listing(1))) << r.what;
        }
    }
    utils::file_locking::reset();
}

// A message file that is not well-formed among good ones: the log names it
// with the line and column, the other partitions are reported, and the
// database keeps its earlier inspection beside the new one.
TEST_F(TrindleRun, AMalformedMessageFileAmongGoodOnes) {
    test_support::inspection_description d = description(3);
    set(d, "Logging_Output", "TRUE");
    test_support::written_inspection w = write(d);
    ASSERT_EQ(trindle({messages().string()}).status, 0);
    ASSERT_EQ(count_of(read(inspections_file()), "<Inspection_Record "), 1);

    fs::remove_all(messages());
    set(d, "Start_Time", "2026-12-13 07:00:00");
    w = write(d);
    const std::string good = read(w.message_files[1]);
    std::ofstream(w.message_files[1], std::ios::binary)
        << good.substr(0, good.size() / 2) << "<<\n";
    const test_support::process_result p = trindle({messages().string()});
    EXPECT_EQ(p.status, 29);
    EXPECT_EQ(p.err, "Processed a total of 24 classes; Ignored 2 methods.\n");
    const std::string log = read(messages() / "Inspection.log");
    EXPECT_NE(log.find("Error reading xml for partition 2 : "), std::string::npos) << log;
    EXPECT_NE(log.find("Problem in partition 2 : "), std::string::npos) << log;
    EXPECT_NE(log.find(w.message_files[1].string() + ":"), std::string::npos) << log;
    EXPECT_TRUE(partition_listed(1, 3) && partition_listed(3, 3));
    EXPECT_EQ(count_of(read(inspections_file()), "<Inspection_Record "), 2);
}

// The output directory cannot take the listings and the report (their
// folders are taken by plain files): the log says why, the status is 29,
// and the database takes the inspection all the same, as it does without
// them: what lies outside the two folders is written as without them.
TEST_F(TrindleRun, AnOutputDirectoryThatCannotBeWritten) {
    test_support::inspection_description d = description();
    set(d, "Logging_Output", "TRUE");
    write(d);
    ASSERT_EQ(trindle({messages().string()}).status, 0);

    fs::remove_all(messages());
    write(d);
    std::ofstream(messages() / "list") << "taken\n";
    std::ofstream(messages() / "html") << "taken\n";
    const test_support::process_result p = trindle({messages().string()});
    EXPECT_EQ(p.status, 29);
    EXPECT_EQ(p.err.find("Database not updated"), std::string::npos) << p.err;
    EXPECT_NE(p.err.find((messages() / "list").string() + " already exists\n"), std::string::npos)
        << p.err;
    const std::string log = read(messages() / "Inspection.log");
    EXPECT_NE(log.find("Error generating output for partition 0 : "), std::string::npos) << log;
    EXPECT_NE(log.find((messages() / "list").string()), std::string::npos) << log;
    EXPECT_NE(log.find((messages() / "html").string()), std::string::npos) << log;
    EXPECT_EQ(count_of(read(inspections_file()), "<Inspection_Record "), 2);
}

// Runs trindle with every file it writes limited to `bytes`.  Its output
// is captured as `capture` says: one pipe is what no file size limit cuts
// short.
test_support::process_result trindle_with_file_size_limit(
    const std::vector<std::string>& arguments, rlim_t bytes,
    test_support::output_capture capture = test_support::output_capture::separate_files) {
    return test_support::run_program_with_file_size_limit(trindle_program, arguments, bytes,
                                                          capture);
}

// A file size limit cuts the listings or the pages while they are written,
// as a disk that fills cuts the file it is writing: the run fails and says
// why (in the log, and once the log cannot take a line on the console),
// and no file it could not finish is left, neither cut off at the limit
// nor empty.
TEST_F(TrindleRun, ARunWhoseDiskFillsLeavesNoUnfinishedFile) {
    struct row {
        rlim_t limit;
        const char* stops;  // a part of the name of the first file that fails
        bool writes_some;   // some files of the run are complete
    };
    const row rows[] = {
        {1500, "/list/", true},
        {4000, "/list/", true},
        {12000, "/html/", true},
    };
    const std::string failed_write = ": cannot write: File too large";
    for (const row& r : rows) {
        SCOPED_TRACE(r.limit);
        fs::remove_all(messages());
        fs::remove_all(database());
        test_support::inspection_description d = description();
        set(d, "Logging_Output", "TRUE");
        const test_support::written_inspection w = write(d);
        // Every file left out is named: the console is one pipe, which the
        // limit does not cut short.
        const test_support::process_result p = trindle_with_file_size_limit(
            {messages().string()}, r.limit, test_support::output_capture::one_pipe);
        EXPECT_EQ(p.status, 29) << p.out;
        const fs::path log = messages() / "Inspection.log";
        const std::string said = read(log) + p.out;
        // Every file named as failing is gone; the log keeps its lines.
        int failures = 0;
        for (std::size_t to = said.find(failed_write); to != std::string::npos;
             to = said.find(failed_write, to + 1)) {
            const std::size_t from = said.rfind(' ', to) + 1;
            const std::string name = said.substr(from, to - from);
            if (name == log.string()) continue;
            if (failures++ == 0) {
                EXPECT_NE(name.find(r.stops), std::string::npos) << name;
            }
            EXPECT_FALSE(fs::exists(name)) << name;
        }
        EXPECT_GT(failures, 0) << said;
        int written = 0;
        for (const fs::path& top : {messages(), database()}) {
            if (!fs::exists(top)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(top)) {
                // The log keeps its lines; the database lock file is empty.
                if (!entry.is_regular_file() || entry.path().filename() == "Inspection.log" ||
                    entry.path().filename() == "DB_Lock")
                    continue;
                if (std::find(w.message_files.begin(), w.message_files.end(), entry.path()) !=
                    w.message_files.end())
                    continue;
                ++written;
                EXPECT_LT(entry.file_size(), r.limit) << entry.path();
                EXPECT_GT(entry.file_size(), 0u) << entry.path();
            }
        }
        EXPECT_EQ(written > 0, r.writes_some) << written;
    }
}

// The disk fills while the log is written: the run fails as on any other
// file it cannot write, with status 29, and says which file and why, with
// the lines the log could not take after it; the program itself does not
// stop, and no empty log is left.
TEST_F(TrindleRun, ALogTheDiskCannotTakeFailsTheRunNotTheProgram) {
    test_support::inspection_description d = description();
    set(d, "Logging_Output", "TRUE");
    write(d);
    const std::string log = (messages() / "Inspection.log").string();
    const test_support::process_result p = trindle_with_file_size_limit(
        {messages().string()}, 0, test_support::output_capture::one_pipe);
    EXPECT_EQ(p.status, 29) << p.out;
    EXPECT_NE(p.out.find("Cannot write the log " + log +
                         "; its lines follow here.\nPROGRAM_ERROR: " + log +
                         ": cannot write: File too large\nLister arguments : \n"),
              std::string::npos)
        << p.out;
    // The lines go on to the end of the run: the database cannot take the
    // limit either.
    EXPECT_NE(p.out.find("\nDatabase not updated\n"), std::string::npos) << p.out;
    EXPECT_EQ(p.out.find(" stopped"), std::string::npos) << p.out;
    EXPECT_FALSE(fs::exists(log));
}

// The disk fills while the database is written (a stored message key that
// takes 12 MB escaped, every file limited to 2 MB): the run ends with
// status 29, the database as it was, and the file that could not be
// written and the system's reason said once: in the log, or without a log
// on standard error.
TEST_F(TrindleRun, ADatabaseWriteTheDiskCannotTakeSaysWhy) {
    for (const bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "logging" : "no log");
        fs::remove_all(messages());
        fs::remove_all(database());
        test_support::inspection_description d = description();
        d.files = 2;
        set(d, "Logging_Output", logging ? "TRUE" : "FALSE");
        set(d, "Start_Time", "2026-12-01 07:00:00");
        write(d);
        ASSERT_EQ(trindle({messages().string()}).status, 0);
        const auto before = test_support::database_tree_of(database() / "DB");

        fs::remove_all(messages());
        set(d, "Start_Time", "2026-12-02 07:00:00");
        const test_support::written_inspection w = write(d);
        std::string text = read(w.message_files[0]);
        const std::size_t key = text.find(" Message_Key=\"");
        ASSERT_NE(key, std::string::npos);
        const std::size_t value = key + 14;
        text.replace(value, text.find('"', value) - value, std::string(3'000'000, '>'));
        std::ofstream(w.message_files[0], std::ios::binary) << text;
        const test_support::process_result p =
            trindle_with_file_size_limit({messages().string()}, 2'000'000);
        EXPECT_EQ(p.status, 29) << p.err;
        // The file of the table that holds the message.
        const std::regex reason("PROGRAM_ERROR: " + (database() / "temp").string() +
                                "/[A-Za-z_]+\\.xml: cannot write: File too large\n");
        const auto said = [&reason](const std::string& text) {
            return std::distance(std::sregex_iterator(text.begin(), text.end(), reason),
                                 std::sregex_iterator());
        };
        const std::string log = logging ? read(messages() / "Inspection.log") : std::string();
        EXPECT_NE(p.err.find("Database not updated\n"), std::string::npos) << p.err;
        EXPECT_EQ(said(p.err) + said(log), 1) << p.err << log;
        EXPECT_EQ(said(p.err), logging ? 0 : 1) << p.err;
        EXPECT_EQ(test_support::database_tree_of(database() / "DB"), before);
    }
}

// html/ a link in a partitioned inspection: the race summaries, written
// after the database, are refused like the partitions' pages, and the run
// ends as any run whose pages fail: status 29 and the refusal named once
// in the run (though both partitions' steps, the race summaries and the
// annotation program, started all the same, meet it), the database
// updated, the closing line; nothing is written through the link.
TEST_F(TrindleRun, ALinkAtTheHtmlFolderFailsTheRaceSummariesLikeThePages) {
    test_support::inspection_description d = description(2);
    set(d, "Annotations", "TRUE");
    write(d);
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_symlink(elsewhere, messages() / "html");
    const test_support::process_result p = trindle({messages().string()});
    EXPECT_EQ(p.status, 29) << p.err;
    const std::string refusal =
        (messages() / "html").string() + " is a symbolic link; nothing is written through it";
    EXPECT_EQ(p.err.find("stopped"), std::string::npos) << p.err;
    EXPECT_EQ(p.err.find("Fatal"), std::string::npos) << p.err;
    EXPECT_EQ(count_of(p.err,
                       "A problem was encountered generating html output. The output may be "
                       "malformed or incomplete.\n" +
                           std::string("UTILS.CANNOT_CREATE_FILE: ")),
              1)
        << p.err;
    EXPECT_EQ(count_of(p.err, refusal), 1) << p.err;
    EXPECT_EQ(p.err.find("Error generating annotations.\n"), std::string::npos) << p.err;
    EXPECT_TRUE(p.err.ends_with("\nProcessed a total of 24 classes; Ignored 2 methods.\n"))
        << p.err;
    EXPECT_EQ(count_of(read(inspections_file()), "<Inspection_Record "), 1);
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A second run replaces the pages of the first under a file size limit
// that some of them cross, as on a disk that fills, with logging on: each
// page the limit cuts is gone (its earlier version was replaced, and no
// part of it is left), and standard error, not only the log, names it
// once, with the reason.
TEST_F(TrindleRun, AFullDiskWhileReplacingPagesNamesTheFirstUnwrittenPage) {
    test_support::inspection_description d = description();
    set(d, "Logging_Output", "TRUE");
    write(d);
    ASSERT_EQ(trindle({messages().string()}).status, 0);
    const test_support::process_result p =
        trindle_with_file_size_limit({messages().string()}, 12000);
    EXPECT_EQ(p.status, 29) << p.err;
    const std::string problem =
        "A problem was encountered generating html output. The output may be malformed or "
        "incomplete.\nPROGRAM_ERROR: " +
        (messages() / "html").string() + "/";
    const std::string log = read(messages() / "Inspection.log");
    int pages = 0;
    for (std::size_t at = p.err.find(problem); at != std::string::npos;
         at = p.err.find(problem, at + 1)) {
        const std::size_t from =
            p.err.find("PROGRAM_ERROR: ", at) + std::string("PROGRAM_ERROR: ").size();
        const std::size_t to = p.err.find(": cannot write: File too large\n", from);
        ASSERT_NE(to, std::string::npos) << p.err;
        const std::string page = p.err.substr(from, to - from);
        ++pages;
        EXPECT_FALSE(fs::exists(page)) << page;
        EXPECT_EQ(count_of(p.err, page + ":"), 1) << page;
        EXPECT_NE(log.find(page + ": cannot write: File too large"), std::string::npos) << page;
    }
    EXPECT_GT(pages, 0) << p.err;
    EXPECT_EQ(count_of(p.err, "File too large"), pages) << p.err;
}

}  // namespace

// trindle copied into a folder of its own beside a stand-in for the
// annotation program, which records its arguments one per line and ends as
// the test asks: with a status, or killed by a signal.
class TrindleChild : public TrindleRun {
protected:
    void SetUp() override {
        fs::create_directories(bin());
        fs::copy_file(trindle_program, bin() / "trindle");
        write(description());
        dir.write_file("patterns.xml", "<Message_Patterns></Message_Patterns>\n");
    }
    fs::path bin() const { return dir.path() / "bin"; }
    fs::path recorded() const { return dir.path() / "child-arguments.txt"; }
    // The stand-in ends with `ending`: "exit N" or "kill -KILL $$".
    void child(const std::string& ending) const {
        const fs::path script = bin() / "annotations";
        std::ofstream(script)
            << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > "
            << recorded().string() << "\n"
            << ending << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    test_support::process_result run(std::vector<std::string> arguments) const {
        arguments.push_back(messages().string());
        return test_support::run_program((bin() / "trindle").string(), arguments);
    }
};

TEST_F(TrindleChild, TheChildGetsTheQuotedArgumentsOfTrindlesOwnCommandLine) {
    child("exit 0");
    const std::string path = (bin() / "annotations").string() + "\n";
    std::string directory(1, '"');
    directory += messages().string();
    directory += "\"\n";
    const std::string patterns = dir.file("patterns.xml");
    struct row {
        std::vector<std::string> arguments;
        std::string child_arguments;
    };
    const std::vector<row> rows = {
        {{"-annotations"}, path + directory},
        {{"-annotations", "-cutoff", "1", "-messages", "max"},
         path + "-cutoff\n 1\n-messages\n\"max\"\n" + directory},
        {{"-annotations", "-picky"}, path + "-messages\n\"MAX\"\n" + directory},
        {{"-annotations", "-no-picky"}, path + "-messages\n\"NORMAL\"\n" + directory},
        {{"-annotations", "-picky", "-messages", "min"}, path + "-messages\n\"min\"\n" + directory},
        {{"-annotations", "-message_patterns_file", patterns},
         path + "-message_patterns_file\n\"" + patterns + "\"\n" + directory},
        // Under -dbg-diff trindle's frames end in "000": the child is told.
        {{"-annotations", "-dbg-diff", "-cutoff", "1"},
         path + "-cutoff\n 1\n-dbg-diff\n" + directory},
    };
    for (const row& r : rows) {
        fs::remove(recorded());
        const test_support::process_result p = run(r.arguments);
        EXPECT_EQ(p.status, 0) << r.arguments.back() << "\n" << p.err;
        EXPECT_EQ(read(recorded()), r.child_arguments) << r.arguments.back();
    }
    // Without -annotations (and none in the records) no child is started.
    fs::remove(recorded());
    EXPECT_EQ(run({}).status, 0);
    EXPECT_FALSE(fs::exists(recorded()));
}

TEST_F(TrindleChild, TheChildsStatusFoldsIntoTrindles) {
    const std::string fatal = "Fatal error generating output.\n";
    struct row {
        std::string ending;
        int status;
        std::string err;
    };
    const std::vector<row> rows = {
        {"exit 0", 0, ""},       {"exit 25", 25, ""},   {"exit 29", 29, ""},
        {"exit 123", 29, fatal}, {"exit 1", 29, fatal}, {"kill -KILL $$", 29, fatal},
    };
    for (const row& r : rows) {
        child(r.ending);
        const test_support::process_result p = run({"-annotations"});
        EXPECT_EQ(p.status, r.status) << r.ending;
        EXPECT_EQ(p.err, r.err) << r.ending;
    }
}

// A child that cannot be started ends trindle at once: the two lines, status
// 29, the reason in the log, and no closing log lines.
TEST_F(TrindleChild, AChildThatCannotBeStartedEndsTheRun) {
    fs::remove_all(messages());
    test_support::inspection_description d = description();
    set(d, "Logging_Output", "TRUE");
    write(d);
    const test_support::process_result p = run({"-annotations"});
    EXPECT_EQ(p.status, 29);
    EXPECT_EQ(
        p.err,
        "The annotations process could not be started.  No report was generated.\n"
        "This could be due to system instability.  Try later using the \"-output_only\" option.\n");
    const std::string log = read(messages() / "Inspection.log");
    EXPECT_NE(log.find("\nThe annotations process could not be started UTILS.COMMAND_FAILED:"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Done at"), std::string::npos) << log;
}

// The bundled example, copied with its records pointed at the copy as
// scripts/run-example does, run three times: the history database keeps
// every inspection, and the overviews show the dropped, added and moved
// files of the later runs against the first.
TEST_F(TrindleRun, TheBundledExampleKeepsAHistoryAcrossThreeRuns) {
    const fs::path top = dir.path();
    const std::vector<fs::path> runs = test_support::prepare_bundled_example(
        top, database(), {{"Annotations", "FALSE"}, {"Minimize_Screen_Output", "TRUE"}});
    for (const fs::path& run : runs) {
        const test_support::process_result p =
            test_support::run_program(trindle_program, {run.string()}, top.string());
        ASSERT_EQ(p.status, 0) << run << "\n" << p.err;
        EXPECT_EQ(p.out + p.err, "") << run;
    }
    EXPECT_EQ(count_of(read(inspections_file()), "<Inspection_Record "), 3);
    const std::string second = read(top / "examples" / "msgs2" / "list" / "overview.txt");
    EXPECT_NE(second.find("\nbase, 1, 2026-12-12 07:00:00\ncurrent, 2, 2026-12-13 07:00:00\n"),
              std::string::npos)
        << second;
    // The dropped file's messages leave, the new ones come, the others stay.
    EXPECT_NE(second.find("\nRouter3/router3.adb, 0,-0,0,0,   0,-0,0,0,   28,-28,0,0 \n"),
              std::string::npos)
        << second;
    EXPECT_NE(second.find("\n__Total__, 0,-0,0,0,   0,-0,0,0,   112,-28,18,102 \n"),
              std::string::npos)
        << second;
    // The moved file keeps the counts of its earlier place as its base.
    const std::string third = read(top / "examples" / "msgs3" / "list" / "overview.txt");
    EXPECT_NE(third.find("\nexamples/src/moved, 0,-0,0,0,   0,-0,0,0,   28,-0,20,48 \n"),
              std::string::npos)
        << third;
    EXPECT_TRUE(fs::exists(top / "examples" / "msgs3" / "html" / "error_history.html"));
}

// trindle killed while it writes the database, at several points of the
// write: the next run opens the database with every earlier inspection and
// adds its own.
TEST_F(TrindleRun, AKilledDatabaseWriteLosesNoEarlierInspection) {
    auto inspection_of = [this](int day) {
        test_support::inspection_description d = description();
        d.files = 40;
        d.messages_per_file = 20;
        set(d, "Start_Time", "2026-12-0" + std::to_string(day) + " 07:00:00");
        return d;
    };
    write(inspection_of(1));
    ASSERT_EQ(trindle({messages().string()}).status, 0);
    const fs::path temp = database() / "temp";
    const fs::path save = database() / "save";
    auto entries = [](const fs::path& p) {
        std::error_code ec;
        int n = 0;
        for (fs::directory_iterator i(p, ec), end; !ec && i != end; i.increment(ec)) ++n;
        return n;
    };
    struct point {
        const char* what;
        std::function<bool()> reached;
    };
    const std::vector<point> points = {
        {"the new set begun", [&] { return entries(temp) >= 1; }},
        {"half the new set written", [&] { return entries(temp) >= 6; }},
        {"the old set moved aside", [&] { return fs::exists(save); }},
    };
    int day = 2;
    for (const point& at : points) {
        fs::remove_all(messages());
        write(inspection_of(day++));
        test_support::running_program run(trindle_program, {messages().string()});
        bool killed = false;
        for (;;) {
            if (at.reached()) {
                killed = ::kill(run.pid(), SIGKILL) == 0;
                break;
            }
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(run.pid()), &info, WEXITED | WNOHANG | WNOWAIT) ==
                    0 &&
                info.si_pid != 0)
                break;  // it ended before the point
        }
        const test_support::process_result p = run.wait();
        if (p.status != 128 + SIGKILL) killed = false;

        fs::remove_all(messages());
        write(inspection_of(day++));
        const test_support::process_result next = trindle({messages().string()});
        EXPECT_EQ(next.status, 0) << at.what << (killed ? " (killed)" : " (not reached)") << "\n"
                                  << next.err;
        const std::string stored = read(inspections_file());
        EXPECT_NE(stored.find("Start_Time=\"2026-12-01 07:00:00\""), std::string::npos) << at.what;
        EXPECT_NE(stored.find("Start_Time=\"2026-12-0" + std::to_string(day - 1) + " 07:00:00\""),
                  std::string::npos)
            << at.what;
    }
}

// The real annotation program beside trindle reads every argument trindle
// passes (the cutoff's image with its blank, the quoted values) and writes
// its report.
TEST_F(TrindleRun, TheAnnotationProgramParsesTheArgumentsItIsGiven) {
    write(description());
    ASSERT_EQ(trindle({messages().string()}).status, 0);  // an inspection to cut off at
    const std::string patterns =
        dir.write_file("patterns.xml", "<Message_Patterns></Message_Patterns>\n");
    const test_support::process_result p =
        trindle({"-annotations", "-cutoff", "1", "-picky", "-message_patterns_file", patterns,
                 messages().string()});
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, "");
    EXPECT_TRUE(fs::exists(messages() / "html" / "annotations-overview.html"));
}

namespace {

std::string start_time(int trial, int run) {
    char text[32];
    std::snprintf(text, sizeof text, "2026-11-%02d %02d:%02d:00", 1 + trial % 28, run, trial % 60);
    return text;
}

}  // namespace

// A message key of 3,000,000 '>' (which the database file holds escaped,
// as 12 MB) is stored, and the next runs open the database and store
// theirs.
TEST_F(TrindleRun, ALongTextStoredInTheDatabaseReadsBackInTheNextRuns) {
    for (int day = 1; day <= 3; ++day) {
        fs::remove_all(messages());
        test_support::inspection_description d = description();
        d.files = 2;
        set(d, "Start_Time", "2026-12-0" + std::to_string(day) + " 07:00:00");
        const test_support::written_inspection w = write(d);
        if (day == 1) {
            std::string text = read(w.message_files[0]);
            const std::size_t key = text.find(" Message_Key=\"");
            ASSERT_NE(key, std::string::npos);
            const std::size_t value = key + 14;
            text.replace(value, text.find('"', value) - value, std::string(3'000'000, '>'));
            std::ofstream(w.message_files[0], std::ios::binary) << text;
        }
        const test_support::process_result p = trindle({messages().string()});
        EXPECT_EQ(p.status, 0) << day << "\n" << p.err;
        EXPECT_EQ(p.err, "") << day;
    }
    EXPECT_EQ(count_of(read(inspections_file()), "<Inspection_Record "), 3);
    std::uintmax_t largest = 0;
    for (const auto& e : fs::directory_iterator(database() / "DB"))
        largest = std::max(largest, e.file_size());
    EXPECT_GT(largest, 12'000'000u);
}

// Four inspections stored, then each file of the set missing or damaged in
// turn: trindle refuses the database before it writes anything (no
// listing, no page, the database as it was), names the file and the fault
// and what P/DB and P/save hold, and ends with status 110.
TEST_F(TrindleRun, ADamagedDatabaseIsRefusedAndNothingIsWritten) {
    for (int day = 1; day <= 4; ++day) {
        fs::remove_all(messages());
        test_support::inspection_description d = description();
        set(d, "Start_Time", "2026-12-0" + std::to_string(day) + " 07:00:00");
        write(d);
        ASSERT_EQ(trindle({messages().string()}).status, 0) << day;
    }
    const fs::path D = database() / "DB";
    const auto replace = [&D](const std::string& name, const std::string& old_text,
                              const std::string& new_text) {
        std::string text = read(D / name);
        const std::size_t at = text.find(old_text);
        ASSERT_NE(at, std::string::npos) << name << ": " << old_text;
        text.replace(at, old_text.size(), new_text);
        std::ofstream(D / name, std::ios::binary | std::ios::trunc) << text;
    };
    struct row {
        std::string what;
        std::function<void()> damage;
        std::string file;
        std::string fault;
    };
    std::vector<row> rows;
    for (const char* name :
         {"Current_Inspection_Id.xml", "Inspections.xml", "Source_Files.xml", "Source_History.xml",
          "Generated_Files.xml", "Message_Locators.xml", "Error_Messages.xml",
          "Annotation_Messages.xml", "Subprogram_Annotation_Messages.xml", "Message_History.xml",
          "Suspicious_Preconditions.xml", "Precondition_Checks.xml"}) {
        rows.push_back({std::string(name) + " missing", [&D, name] { fs::remove(D / name); }, name,
                        "missing from the database"});
        rows.push_back({std::string(name) + " cut short",
                        [&D, name] {
                            const std::string text = read(D / name);
                            std::ofstream(D / name, std::ios::binary | std::ios::trunc)
                                << text.substr(0, text.size() - 12);
                        },
                        name, ""});
    }
    rows.push_back({"Last_Id lowered to 2",
                    [&] { replace("Current_Inspection_Id.xml", "Last_Id=\"4\"", "Last_Id=\"2\""); },
                    "Inspections.xml",
                    "inspection 3 is outside the inspections 1 .. 2 of Current_Inspection_Id.xml"});
    rows.push_back(
        {"Last_Id 99999999",
         [&] { replace("Current_Inspection_Id.xml", "Last_Id=\"4\"", "Last_Id=\"99999999\""); },
         "Inspections.xml",
         "inspection 5 of the inspections 1 .. 99999999 of Current_Inspection_Id.xml is not "
         "described"});
    const fs::path backup = dir.path() / "backup";
    fs::copy(database(), backup, fs::copy_options::recursive);
    for (const row& r : rows) {
        fs::remove_all(database());
        fs::copy(backup, database(), fs::copy_options::recursive);
        r.damage();
        const auto before = test_support::database_tree_of(database());
        fs::remove_all(messages());
        test_support::inspection_description d = description();
        set(d, "Start_Time", "2026-12-05 07:00:00");
        write(d);
        const test_support::process_result p = trindle({messages().string()});
        EXPECT_EQ(p.status, 110) << r.what << "\n" << p.err;
        const std::string first = "Historical database " + database().string() +
                                  " is damaged and was not used: " + (D / r.file).string() + ":";
        EXPECT_EQ(p.err.rfind(first + (r.fault.empty() ? "" : " " + r.fault + "\n"), 0), 0u)
            << r.what << "\n"
            << p.err;
        // P/save holds inspections 1 .. 3: going back to it would lose the
        // fourth, which the inspection files of P/DB still describe.
        EXPECT_NE(p.err.find("\nNothing was written. " + database().string() +
                             "/save holds the database as it was before its last write, "
                             "inspections 1 .. 3; " +
                             D.string() + " holds inspections 1 .. 4: replacing " + D.string() +
                             " by " + database().string() + "/save would lose inspection 4.\n"),
                  std::string::npos)
            << r.what << "\n"
            << p.err;
        EXPECT_EQ(count_of(p.err, "\n"), 2) << r.what << "\n" << p.err;
        EXPECT_EQ(test_support::database_tree_of(database()), before) << r.what;
        EXPECT_FALSE(fs::exists(messages() / "list")) << r.what;
        EXPECT_FALSE(fs::exists(messages() / "html")) << r.what;
    }
}

// The bundled example's first two inspections stored, then one record of
// the set damaged so that it names a record that is not stored, or lacks
// what the set's next write needs: the third run refuses the database
// before it writes anything (no listing, no page, DB and save as they
// were), names the file, the line and the fault and the way back to save,
// and ends with status 110; run again, it refuses it again.
TEST_F(TrindleRun, ARecordTheDatabaseCannotUseIsRefusedBeforeAnythingIsWritten) {
    const fs::path top = dir.path();
    const std::vector<fs::path> runs = test_support::prepare_bundled_example(
        top, database(), {{"Annotations", "FALSE"}, {"Minimize_Screen_Output", "TRUE"}});
    const auto run = [&](const fs::path& messages) {
        return test_support::run_program(trindle_program, {messages.string()}, top.string());
    };
    for (std::size_t i = 0; i < 2; ++i) ASSERT_EQ(run(runs[i]).status, 0) << runs[i];
    const fs::path D = database() / "DB";
    struct row {
        std::string file;
        std::string pattern;  // its first match is replaced
        std::string by;
        std::string fault;
    };
    const std::vector<row> rows = {
        {"Precondition_Checks.xml", "Callee_Src_Id=\"[0-9]+\"", "Callee_Src_Id=\"99\"",
         "source version 99 of a precondition check is not loaded"},
        {"Precondition_Checks.xml", "Msg_Hist_Id=\"[0-9]+\"", "Msg_Hist_Id=\"99999\"",
         "history 99999 of a precondition check is not loaded"},
        {"Generated_Files.xml", "Src_Id=\"[0-9]+\"", "Src_Id=\"99\"",
         "source file 99 of generated file "},
        {"Message_History.xml", " Idx=\"[0-9]+\"", " Idx=\"0\"", "Idx 0 is below 1"},
        {"Message_History.xml", " Idx=\"[0-9]+\"", "", "without Idx"},
        {"Message_History.xml", "Msg_Id=\"[0-9]+\"", "Msg_Id=\"99999\"",
         "message 99999 of a message history is not loaded"},
        {"Message_History.xml", " Src_Id=\"[0-9]+\"", " Src_Id=\"99\"",
         "source version 99 of a message history is not loaded"},
        {"Inspections.xml", " Start_Time=\"[^\"]*\"", "", "Inspection_Record without Start_Time"},
        {"Inspections.xml", " Command_Line=\"[^\"]*\"", "",
         "Inspection_Record without Command_Line"},
        {"Inspections.xml", " Insp_Version=\"[^\"]*\"", "",
         "Inspection_Record without Insp_Version"},
        {"Inspections.xml", " Lib=\"[^\"]*\"", "", "Inspection_Record without Lib"},
        {"Source_History.xml", "Src_Id=\"[0-9]+\"", "Src_Id=\"99\"", "source file 99 of version "},
        {"Source_Files.xml", "High=\"[0-9]+\"", "High=\"9\"",
         "are outside the stored inspections 1 .. 2"},
        {"Error_Messages.xml", "Src_Id=\"[0-9]+\"", "Src_Id=\"99\"",
         "source file 99 of a message is not loaded"},
        {"Error_Messages.xml", "Loc_Id=\"[0-9]+\"", "Loc_Id=\"9999\"", "locator 9999 of message "},
        {"Subprogram_Annotation_Messages.xml", "Loc_Id=\"[0-9]+\"", "Loc_Id=\"9999\"",
         "locator 9999 of message "},
        {"Suspicious_Preconditions.xml", "Msg_Hist_Id=\"[0-9]+\"", "Msg_Hist_Id=\"99999\"",
         "history 99999 of a precondition is not loaded"},
        {"Preconditions.xml", "Msg_Hist_Id=\"[0-9]+\"", "Msg_Hist_Id=\"99999\"",
         "history 99999 of a precondition is not loaded"},
    };
    const fs::path backup = dir.path() / "backup";
    fs::copy(database(), backup, fs::copy_options::recursive);
    for (const row& r : rows) {
        SCOPED_TRACE(r.file + ": " + r.pattern + " -> " + r.by);
        fs::remove_all(database());
        fs::copy(backup, database(), fs::copy_options::recursive);
        fs::remove_all(runs[2] / "list");
        fs::remove_all(runs[2] / "html");
        const std::string text = read(D / r.file);
        std::smatch first;
        ASSERT_TRUE(std::regex_search(text, first, std::regex(r.pattern)));
        std::ofstream(D / r.file, std::ios::binary | std::ios::trunc)
            << first.prefix().str() + r.by + first.suffix().str();
        const auto before = test_support::database_tree_of(database());
        for (int again = 0; again < 2; ++again) {
            const test_support::process_result p = run(runs[2]);
            EXPECT_EQ(p.status, 110) << p.err;
            const std::string refusal = "Historical database " + database().string() +
                                        " is damaged and was not used: " + (D / r.file).string() +
                                        ":";
            EXPECT_EQ(p.err.rfind(refusal, 0), 0u) << p.err;
            EXPECT_NE(p.err.find(r.fault), std::string::npos) << p.err;
            EXPECT_LT(p.err.find(r.fault), p.err.find('\n')) << p.err;
            EXPECT_NE(p.err.find("\nNothing was written. " + database().string() +
                                 "/save holds the database as it was before its last write, "
                                 "inspection 1; " +
                                 D.string() + " holds inspections 1 .. 2: replacing " + D.string() +
                                 " by " + database().string() + "/save would lose inspection 2.\n"),
                      std::string::npos)
                << p.err;
            EXPECT_EQ(test_support::database_tree_of(database()), before);
            EXPECT_FALSE(fs::exists(runs[2] / "list"));
            EXPECT_FALSE(fs::exists(runs[2] / "html"));
        }
    }
}

// Two, then three runs on one database started at once, twenty times each:
// each run waits for the one before it, every inspection is stored once,
// and the set that results opens (the next runs would refuse it
// otherwise).  The three-run trials start the annotation report too, which
// reads the set its trindle wrote while the next trindle waits.
TEST_F(TrindleRun, RunsStartedAtOnceOnOneDatabaseEachStoreTheirInspection) {
    const lock_wait wait("120");
    std::vector<std::string> stored;
    int trial = 0;
    for (const int at_once : {2, 3}) {
        for (int round = 0; round < 20; ++round, ++trial) {
            std::vector<std::string> names;
            for (int r = 0; r < at_once; ++r) {
                const std::string name = "msgs" + std::to_string(r);
                names.push_back(name);
                fs::remove_all(messages(name));
                test_support::inspection_description d = description(0, name);
                d.files = 2;
                d.messages_per_file = 6;
                set(d, "Start_Time", start_time(trial, r));
                if (at_once == 3) set(d, "Annotations", "TRUE");
                write(d);
            }
            std::vector<std::unique_ptr<test_support::running_program>> runs;
            for (const std::string& name : names)
                runs.push_back(std::make_unique<test_support::running_program>(
                    trindle_program, std::vector<std::string>{messages(name).string()}));
            for (int r = 0; r < at_once; ++r) {
                const test_support::process_result p = runs[static_cast<std::size_t>(r)]->wait();
                EXPECT_EQ(p.status, 0) << trial << "/" << r << "\n" << p.err;
                // At most the one line that it waited.
                if (!p.err.empty()) {
                    EXPECT_EQ(count_of(p.err, "\n"), 1) << p.err;
                    EXPECT_EQ(
                        p.err.rfind("Historical database " + database().string() + " is in use by ",
                                    0),
                        0u)
                        << p.err;
                    EXPECT_NE(p.err.find("; waiting for it\n"), std::string::npos) << p.err;
                }
                stored.push_back(start_time(trial, r));
            }
            const std::string inspections = read(inspections_file());
            EXPECT_EQ(count_of(inspections, "<Inspection_Record "), static_cast<int>(stored.size()))
                << trial;
            for (const std::string& s : stored)
                EXPECT_EQ(count_of(inspections, "Start_Time=\"" + s + "\""), 1)
                    << trial << " " << s;
            EXPECT_NE(read(database() / "DB" / "Current_Inspection_Id.xml")
                          .find("Last_Id=\"" + std::to_string(stored.size()) + "\""),
                      std::string::npos)
                << trial;
        }
    }
    // The last set opens and takes one more.
    fs::remove_all(messages());
    test_support::inspection_description d = description();
    set(d, "Start_Time", "2026-12-31 07:00:00");
    write(d);
    const test_support::process_result last = trindle({messages().string()});
    EXPECT_EQ(last.status, 0) << last.err;
    EXPECT_EQ(count_of(read(inspections_file()), "<Inspection_Record "),
              static_cast<int>(stored.size()) + 1);
}

// A database held by another process: trindle says once that it waits and
// for which database; it takes the database when it is freed, or after the
// wait ends with status 29, having read and written nothing.  annotations
// shares the database with other readers and waits for a writer.
TEST_F(TrindleRun, ARunWaitsForTheDatabaseLockAndGivesUpAfterTheWait) {
    write(description());
    ASSERT_EQ(trindle({messages().string()}).status, 0);
    const std::string lock_name = (database() / "DB_Lock").string();
    const std::string waiting_line =
        "Historical database " + database().string() + " is in use by ";
    const std::string annotations_program = std::string(TRINDLE_BIN_DIR) + "/annotations";
    const auto before = test_support::database_tree_of(database());
    struct row {
        const char* what;
        std::string program;
        utils::file_locking::lock_kind held;
        int status;
        bool waits;
    };
    using utils::file_locking::lock_kind;
    const std::vector<row> rows = {
        {"trindle, a writer holds it", trindle_program, lock_kind::EXCLUSIVE, 29, true},
        {"trindle, a reader holds it", trindle_program, lock_kind::SHARED, 29, true},
        {"annotations, a writer holds it", annotations_program, lock_kind::EXCLUSIVE, 29, true},
        {"annotations, a reader holds it", annotations_program, lock_kind::SHARED, 0, false},
    };
    utils::file_locking::reset();
    utils::file_locking::initialize();
    const std::string holder = utils::file_locking::this_process_key();
    for (const row& r : rows) {
        utils::file_locking::file_lock held;
        held.lock_file(lock_name, "", false, r.held);
        const lock_wait wait("1");
        fs::remove_all(messages() / "list");
        const test_support::process_result p =
            test_support::run_program(r.program, {messages().string()});
        EXPECT_EQ(p.status, r.status) << r.what << "\n" << p.err;
        if (r.waits) {
            const std::string who = r.held == lock_kind::EXCLUSIVE ? holder : "another run";
            EXPECT_EQ(p.err, waiting_line + who + "; waiting for it\nHistorical database " +
                                 database().string() +
                                 " is still in use after 1 second; nothing was read or written. "
                                 "Run again when the "
                                 "other run has ended.\n")
                << r.what;
            EXPECT_FALSE(fs::exists(messages() / "list")) << r.what;
        } else {
            EXPECT_EQ(p.err, "") << r.what;
        }
        EXPECT_EQ(test_support::database_tree_of(database()), before) << r.what;
    }
    // Freed while trindle waits: it goes on and stores its inspection.
    fs::remove_all(messages());
    test_support::inspection_description d = description();
    set(d, "Start_Time", "2026-12-02 07:00:00");
    write(d);
    const lock_wait wait("60");
    auto held = std::make_unique<utils::file_locking::file_lock>();
    held->lock_file(lock_name, "", false);
    test_support::running_program run(trindle_program, {messages().string()});
    // Freed once the run says it waits, however long its start takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (run.error_so_far().find("; waiting for it\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held.reset();
    const test_support::process_result p = run.wait();
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, waiting_line + holder + "; waiting for it\n");
    EXPECT_EQ(count_of(read(inspections_file()), "<Inspection_Record "), 2);
    utils::file_locking::reset();
}
