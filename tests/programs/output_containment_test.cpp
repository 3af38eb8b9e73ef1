// Both programs run as processes on message directories whose records name
// output directories of their own, hold names that would lead out of the
// listing and page folders, or count partitions no inspection has: every
// file either program writes lies under the message directory of the
// command line (and the history database where the records put it), and a
// refusal says which message file and which value.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/directory_tree.hpp"
#include "support/message_directory.hpp"
#include "support/program_process.hpp"
#include "support/program_run.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::scratch_directory;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";
const std::string annotations_program = std::string(TRINDLE_BIN_DIR) + "/annotations";

std::string read(const fs::path& p) { return scratch_directory::read_file(p.string()); }

using test_support::changes;

// Runs a program to its end, or kills it after a generous time.
test_support::process_result run_at_most(const std::string& program,
                                         const std::vector<std::string>& arguments) {
    return test_support::run_program_at_most(program, arguments, std::chrono::seconds(60));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

class OutputContainment : public test_support::program_run_test {
protected:
    OutputContainment() : program_run_test("output_containment") {}
    // A small inspection of four source files, with its database and the
    // installation directory; progress lines and the annotation report off.
    test_support::inspection_description description(std::int32_t partitions = 0) const {
        return small_inspection(messages(), {4, 20, 8}, partitions, database().string(),
                                std::string(TRINDLE_BIN_DIR) + "/data");
    }
    fs::path messages() const { return dir.path() / "msgs"; }
    fs::path database() const { return dir.path() / "db"; }
    // The tree of the scratch root outside the message directory and the
    // database.
    std::map<std::string, std::string> outside() const {
        return test_support::tree_of(dir.path(), {"msgs", "db"});
    }

    // Adds a source group with these attributes (and a Java language) to
    // the end of a message file.
    static void add_group(const fs::path& message_file,
                          const test_support::attribute_list& attributes) {
        std::string group = "<BE_Messages";
        for (const auto& [name, value] : attributes)
            group += " " + name + "=\"" + test_support::xml_escape(value) + "\"";
        group +=
            " Language_Name=\"JAVA_LANGUAGE\"><One_Message Subkind=\"MODULE_ANNOTATION\" "
            "Line=\"1\" Column=\"1\" "
            "Primary_Key=\"1\" Secondary_Key=\"1\" Text=\"\" Module_Name=\"com/acme/Victim\" "
            "Message_Key=\"\"/>"
            "</BE_Messages>\n";
        std::string text = read(message_file);
        text.insert(text.rfind("</All_Messages>"), group);
        std::ofstream(message_file, std::ios::binary) << text;
    }
};

// The records name an output directory that is missing (a message directory
// copied from the analysis machine) or that holds another report, and the
// last message file fails after its record was read: the log, the listings
// and the report of both programs go to the message directory all the
// same, and nothing outside it changes.
TEST_F(OutputContainment, AnOutputDirectoryNamedInTheRecordsIsNeverWritten) {
    struct row {
        const char* what;
        std::string output_directory;
        bool exists;
    };
    const std::vector<row> rows = {
        {"a missing output directory", dir.file("analysis-machine/out"), false},
        {"a foreign output directory", dir.file("foreign"), true},
    };
    for (const row& r : rows) {
        fs::remove_all(messages());
        fs::remove_all(database());
        if (r.exists) {
            fs::create_directories(fs::path(r.output_directory) / "html");
            std::ofstream(fs::path(r.output_directory) / "Inspection.log")
                << "the other run's log\n";
            std::ofstream(fs::path(r.output_directory) / "html" / "index.html")
                << "the other report\n";
        }
        test_support::inspection_description d = description(2);
        set(d, "Output_Directory", r.output_directory);
        set(d, "Logging_Output", "TRUE");
        const test_support::written_inspection w = write_message_directory(d);
        const auto before = outside();
        // A first run stores the inspection that annotations reports on.
        const test_support::process_result first =
            run_at_most(trindle_program, {messages().string()});
        EXPECT_EQ(first.status, 0) << r.what << "\n" << first.err;
        // In the next, the last file's record reads; a message after it
        // does not.
        add_group(w.message_files.back(),
                  {{"File_Name", dir.file("src/Bad.java")}, {"Nick_Name", "Bad.java"}});
        std::string text = read(w.message_files.back());
        text.insert(text.rfind("</BE_Messages>"),
                    "<One_Message Subkind=\"MODULE_ANNOTATION\" Line=\"0\"/>");
        std::ofstream(w.message_files.back(), std::ios::binary) << text;

        const test_support::process_result t = run_at_most(trindle_program, {messages().string()});
        EXPECT_EQ(t.status, 29) << r.what << "\n" << t.err;
        const test_support::process_result a =
            run_at_most(annotations_program, {messages().string()});
        EXPECT_EQ(a.status, 0) << r.what << "\n" << a.err << read(messages() / "Inspection.log");

        EXPECT_EQ(changes(before, outside()), "") << r.what;
        const std::string log = read(messages() / "Inspection.log");
        EXPECT_EQ(log.rfind("Lister arguments : \n", 0), 0u) << r.what << "\n" << log;
        EXPECT_NE(log.find("\nProblem in partition 2 : CONSTRAINT_ERROR: " +
                           w.message_files.back().string()),
                  std::string::npos)
            << r.what << "\n"
            << log;
        EXPECT_NE(log.find("\nannotations arguments : \n"), std::string::npos) << r.what << "\n"
                                                                               << log;
        EXPECT_TRUE(fs::exists(messages() / "html" / "Part1_dirlist.html")) << r.what;
        EXPECT_TRUE(fs::exists(messages() / "html" / "annotations-overview.html")) << r.what;
        fs::remove_all(dir.path() / "foreign");
    }
}

// A source file's names that would lead its listing or pages out of their
// folders: both programs leave the file out, naming the message file and the
// value, and report the rest; nothing is created or changed outside the
// message directory (a victim file among them).  A backslash is a character
// of a folder's name here: a package of backslashes and ".." is one folder
// inside the list and html folders.
TEST_F(OutputContainment, NamesThatWouldLeadOutOfTheFoldersAreRefused) {
    const fs::path outside_dir = dir.path() / "x";
    struct row {
        const char* attribute;
        std::string value;
        std::string why;
    };
    const std::string too_long = "a part of a path too long for the report's file names";
    const std::vector<row> rows = {
        {"Nick_Name", "../../../x/victim", "a file name holds no path separator"},
        {"Nick_Name", "..", "not a file name"},
        {"Nick_Name", "", "an empty file name"},
        {"Package_Name", "../../x", "a part of a path that leads out of its folder"},
        {"Package_Name", "com/../../../x", "a part of a path that leads out of its folder"},
        {"Package_Name", "com\\..\\..\\..\\x", ""},
        {"Package_Name", outside_dir.string(),
         "an absolute path; a package is a folder path relative to the output"},
        {"File_Name", dir.file("src/.."), "does not end in a file name"},
        // Names longer than a name of the file system can be.
        {"File_Name", dir.file("src/" + std::string(300, 'W') + ".java"), too_long},
        {"Nick_Name", std::string(300, 'W') + ".java", too_long},
        {"Package_Name", "com/" + std::string(300, 'p'), too_long},
        // One byte more than a name of the file system holds; and as long as
        // it holds, which the pages and the listing take.
        {"File_Name", dir.file("src/" + std::string(251, 'W') + ".java"), too_long},
        {"Nick_Name", std::string(251, 'W') + ".java", too_long},
        {"Package_Name", "com/" + std::string(256, 'p'), too_long},
        {"Package_Name", "com/" + std::string(255, 'p'), ""},
    };
    for (const row& r : rows) {
        fs::remove_all(messages());
        fs::create_directories(outside_dir);
        std::ofstream(outside_dir / "victim.txt") << "keep me\n";
        std::ofstream(outside_dir / "victim.html") << "keep me\n";
        test_support::inspection_description d = description();
        set(d, "Database_Path", "");  // annotations then reads the message files too
        const test_support::written_inspection w = write_message_directory(d);
        test_support::attribute_list group = {{"File_Name", dir.file("src/Victim.java")},
                                              {"Nick_Name", "victim"},
                                              {"Package_Name", "com.acme"}};
        for (auto& [name, value] : group)
            if (name == r.attribute) value = r.value;
        add_group(w.message_files[0], group);
        const auto before = outside();

        const std::string reason = "CONSTRAINT_ERROR: " + w.message_files[0].string() + ": ";
        const std::string value =
            std::string(r.attribute) + "=\"" + r.value + "\": " + r.why + "\n";
        const bool refused = !r.why.empty();
        const test_support::process_result t = run_at_most(trindle_program, {messages().string()});
        EXPECT_EQ(t.status, refused ? 29 : 0) << r.attribute << "=" << r.value;
        if (refused) {
            // The refusal alone: two lines.
            EXPECT_EQ(t.err.rfind("Error generating output.\n" + reason, 0), 0u) << t.err;
            EXPECT_TRUE(t.err.ends_with(value)) << t.err;
            EXPECT_EQ(std::count(t.err.begin(), t.err.end(), '\n'), 2) << t.err;
        } else {
            EXPECT_EQ(t.err, "") << t.err;
            EXPECT_TRUE(fs::is_regular_file(messages() / "list" / r.value / "victim.txt"));
        }
        // The rest of the run is reported.
        EXPECT_TRUE(fs::is_regular_file(messages() / "html" / "index.html"));
        EXPECT_TRUE(fs::is_regular_file(messages() / "list" / "overview.txt"));
        std::size_t listings = 0;
        for (const auto& e : fs::recursive_directory_iterator(messages() / "list"))
            if (e.path().filename().string() != "overview.txt" && e.path().extension() == ".txt")
                ++listings;
        EXPECT_EQ(listings, w.source_file_names.size() + (refused ? 0 : 1))
            << r.attribute << "=" << r.value;

        const test_support::process_result a =
            run_at_most(annotations_program, {messages().string()});
        EXPECT_EQ(a.status, refused ? 29 : 0) << r.attribute << "=" << r.value;
        if (refused) {
            EXPECT_EQ(a.err.rfind("Error generating annotations.\n" + reason, 0), 0u) << a.err;
            EXPECT_NE(a.err.find(value), std::string::npos) << a.err;
        }
        EXPECT_TRUE(fs::is_regular_file(messages() / "html" / "annotations-overview.html"));

        EXPECT_EQ(changes(before, outside()), "") << r.attribute << "=" << r.value;
        EXPECT_EQ(read(outside_dir / "victim.txt"), "keep me\n");
    }
}

// Partition counts and numbers that no inspection has are refused when the
// record is read, with the value and the largest allowed: the run ends at
// once, with a few lines and no failure of the program itself.
TEST_F(OutputContainment, PartitionsNoInspectionHasAreRefused) {
    struct row {
        const char* what;
        std::int32_t partitions;
        std::string attribute;
        std::string value;
        std::string refusal;
        bool partitioned;  // whether the refused record made the inspection a partitioned one
    };
    const std::string too_many = "\": out of range: an inspection has at most 9999 partitions";
    const std::vector<row> rows = {
        {"the largest count", 0, "Partition_Count", "2147483647",
         "PARTITION_COUNT=\"2147483647" + too_many, false},
        {"one partition too many", 0, "Partition_Count", "10000",
         "PARTITION_COUNT=\"10000" + too_many, false},
        {"the largest number", 2, "Partition_Number", "2147483647",
         "PARTITION_NUMBER=\"2147483647" + too_many, true},
        {"a number past the count", 2, "Partition_Number", "9999",
         "Inspection_Record: PARTITION_NUMBER=\"9999\" is greater than PARTITION_COUNT=\"2\"",
         true},
    };
    for (const row& r : rows) {
        fs::remove_all(messages());
        fs::remove_all(database());
        test_support::inspection_description d = description(r.partitions);
        set(d, r.attribute, r.value);
        const test_support::written_inspection w = write_message_directory(d);
        const std::string& refusal = r.refusal;

        const test_support::process_result p = run_at_most(trindle_program, {messages().string()});
        EXPECT_EQ(p.status, 29) << r.what;
        // Pass 1 says it on standard output, pass 2 on standard error; each
        // fixed line is followed by its reason.
        const std::vector<std::string> out = lines_of(p.out);
        EXPECT_EQ(out.size(), 2 * w.message_files.size()) << r.what << "\n"
                                                          << p.out.substr(0, 2000);
        for (std::size_t i = 0; i < w.message_files.size() && 2 * i + 1 < out.size(); ++i) {
            EXPECT_EQ(out[2 * i], r.partitioned ? "Error reading xml for partition " +
                                                      std::to_string(i + 1) + "."
                                                : std::string("Error reading xml file."))
                << r.what;
            EXPECT_EQ(out[2 * i + 1],
                      "CONSTRAINT_ERROR: " + w.message_files[i].string() + ": " + refusal)
                << r.what;
        }
        EXPECT_NE(p.err.find("Error generating output"), std::string::npos) << r.what << "\n"
                                                                            << p.err;
        EXPECT_NE(p.err.find(refusal), std::string::npos) << r.what << "\n" << p.err;
        EXPECT_LE(lines_of(p.err).size(), 12u) << r.what << "\n" << p.err.substr(0, 2000);
        EXPECT_EQ(p.err.find("stopped"), std::string::npos) << r.what << "\n" << p.err;
        EXPECT_FALSE(fs::exists(database() / "DB" / "Inspections.xml")) << r.what;
    }
}

// The first folder directly under `top` and the first regular file in it
// whose name ends in `suffix`.
std::pair<fs::path, fs::path> folder_and_file(const fs::path& top, const std::string& suffix) {
    for (const auto& folder : fs::directory_iterator(top)) {
        if (!folder.is_directory()) continue;
        for (const auto& file : fs::recursive_directory_iterator(folder.path()))
            if (file.is_regular_file() && file.path().string().ends_with(suffix))
                return {folder.path(), file.path()};
    }
    return {};
}

// Links planted in the message directory and in the database folder, at
// the places of files and folders that the runs write, and a lock file
// that is a folder: neither program creates, changes or changes the mode
// of anything outside those two folders.  A link at a written file's
// place gives way to the new file; one at a folder's place, or at the
// database's lock file or folders, is refused with its name and status 29.
TEST_F(OutputContainment, NoRunWritesThroughALinkItFinds) {
    const fs::path victims = dir.path() / "victims";
    const test_support::scratch_directory kept("links_template");
    const fs::path kept_messages = kept.path() / "msgs";
    const fs::path kept_database = kept.path() / "db";
    {
        test_support::inspection_description d = description();
        set(d, "Logging_Output", "TRUE");
        write_message_directory(d);
        const test_support::process_result first =
            run_at_most(trindle_program, {messages().string()});
        ASSERT_EQ(first.status, 0) << first.err;
        fs::copy(messages(), kept_messages, fs::copy_options::recursive);
        fs::copy(database(), kept_database, fs::copy_options::recursive);
    }
    const auto [page_folder, page] = folder_and_file(messages() / "html", ".html");
    const auto [listing_folder, listing] = folder_and_file(messages() / "list", ".txt");
    ASSERT_FALSE(page.empty());
    ASSERT_FALSE(listing.empty());
    const fs::path victim = victims / "victim.txt";
    const fs::path folder = victims / "folder";
    const fs::path nowhere = victims / "made-through-a-link";
    const std::string db = database().string();
    const std::string used = "Historical database " + db + " cannot be used: ";
    const std::string locked = "Historical database " + db + " cannot be locked: ";
    const std::string untouched = "; nothing was read or written.\n";
    const std::string through = " is a symbolic link; nothing is written through it";
    struct row {
        const char* what;
        fs::path place;
        fs::path target;  // empty: a folder is made at the place
        int trindle_status;
        int annotations_status;
        std::string says;  // in the error output or the log of both programs
    };
    const std::vector<row> rows = {
        {"html/, a link to a folder", messages() / "html", folder, 29, 29,
         (messages() / "html").string() + through},
        {"list/, a link to a folder", messages() / "list", folder, 29, 0,
         (messages() / "list").string() + through},
        {"a page's package folder, a link", page_folder, folder, 29, 29,
         page_folder.string() + through},
        {"html/index.html, a link to a file", messages() / "html" / "index.html", victim, 0, 0, ""},
        {"html/style.css, a link to a file", messages() / "html" / "style.css", victim, 0, 0, ""},
        {"a listing, a link to a file", listing, victim, 0, 0, ""},
        {"the log, a link to a file", messages() / "Inspection.log", victim, 0, 0, ""},
        {"a page, a dangling link", page, nowhere, 0, 0, ""},
        {"the lock file, a link to a file", database() / "DB_Lock", victim, 29, 29,
         locked + db + "/DB_Lock is a symbolic link, not a lock file" + untouched},
        {"the lock file, a dangling link", database() / "DB_Lock", nowhere, 29, 29,
         locked + db + "/DB_Lock is a symbolic link, not a lock file" + untouched},
        {"the lock file, a folder",
         database() / "DB_Lock",
         {},
         29,
         29,
         locked + db + "/DB_Lock is a folder, not a lock file" + untouched},
        {"DB, a link to a folder", database() / "DB", folder, 29, 29,
         used + db + "/DB is a symbolic link" + untouched},
        {"temp, a dangling link", database() / "temp", nowhere, 29, 29,
         used + db + "/temp is a symbolic link" + untouched},
        {"save, a link to a folder", database() / "save", folder, 29, 29,
         used + db + "/save is a symbolic link" + untouched},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(messages());
        fs::remove_all(database());
        fs::remove_all(victims);
        fs::copy(kept_messages, messages(), fs::copy_options::recursive);
        fs::copy(kept_database, database(), fs::copy_options::recursive);
        fs::create_directories(folder);
        std::ofstream(victim) << "keep me\n";
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
        const auto plant = [&] {
            fs::remove_all(r.place);
            if (r.target.empty())
                fs::create_directory(r.place);
            else
                fs::create_symlink(r.target, r.place);
        };
        const auto before = test_support::described_tree_of(dir.path(), {"msgs", "db"});
        plant();
        const test_support::process_result t = run_at_most(trindle_program, {messages().string()});
        EXPECT_EQ(t.status, r.trindle_status) << t.err;
        const fs::path log = messages() / "Inspection.log";
        if (!r.says.empty()) {
            EXPECT_NE((t.err + read(log)).find(r.says), std::string::npos) << t.err;
        }
        // A link at a file's place gave way to the new file; annotations
        // meets the link too.
        if (r.trindle_status == 0) {
            EXPECT_EQ(fs::symlink_status(r.place).type(), fs::file_type::regular);
            plant();
        }
        const test_support::process_result a =
            run_at_most(annotations_program, {messages().string()});
        EXPECT_EQ(a.status, r.annotations_status) << a.err;
        if (!r.says.empty() && r.annotations_status != 0) {
            EXPECT_NE((a.err + read(log)).find(r.says), std::string::npos) << a.err;
        }
        EXPECT_EQ(changes(before, test_support::described_tree_of(dir.path(), {"msgs", "db"})), "");
    }
}

// With logging off, a failure gives its fixed line and then its reason: the
// line of the listings' step, then of the html step, each followed by why
// the listings or the pages could not be written.
TEST_F(OutputContainment, WithLoggingOffTheReasonFollowsTheFixedLine) {
    write_message_directory(description());
    std::ofstream(messages() / "list") << "taken\n";
    std::ofstream(messages() / "html") << "taken\n";
    const test_support::process_result p = run_at_most(trindle_program, {messages().string()});
    EXPECT_EQ(p.status, 29);
    const std::vector<std::string> err = lines_of(p.err);
    ASSERT_EQ(err.size(), 4u) << p.err;
    EXPECT_EQ(err[0],
              "A problem was encountered generating html output. The output may be malformed or "
              "incomplete.");
    EXPECT_NE(err[1].find((messages() / "list").string()), std::string::npos) << p.err;
    EXPECT_EQ(err[2],
              "A problem was encountered generating html output. The output may be malformed or "
              "incomplete.");
    EXPECT_NE(err[3].find((messages() / "html").string()), std::string::npos) << p.err;
}

}  // namespace
