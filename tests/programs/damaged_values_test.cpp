// The bundled example's first two inspections stored, then one value of one
// record of one file of the set changed as a damaged database has it: an
// attribute left out, a boundary number (0, -1, the largest id, which
// means none), an empty text, a name that leads out of its folder, or a
// range whose low bound is the higher.  The third run either refuses the
// set before it writes anything (status 110, the file and the fault named,
// DB and save as they were, no listing or page) or takes it whole (every
// record of the file, with every inspection of its range, is in the set
// it writes) and ends as the run on the undamaged set does, and so does
// the run after it on the set it wrote: a set that is taken is one the
// program can keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bundled_example.hpp"
#include "support/directory_tree.hpp"
#include "support/program_process.hpp"
#include "support/regex.hpp"
#include "support/scratch_directory.hpp"
#include "support/stored_records.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::scratch_directory;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";

std::string read(const fs::path& p) { return scratch_directory::read_file(p.string()); }

// One change of the file's text: the attribute `name` of the first element
// `element` that has it, left out or given `value`.
struct damage {
    std::string element;
    std::string name;
    std::string value;
    bool left_out = false;
    std::string image() const {
        return element + " " + name + (left_out ? " left out" : "=\"" + value + "\"");
    }
};

// Every change to try in the file: each attribute of each element kind of
// the file, with each damaged value, and each range reversed.
std::vector<damage> damages_of(const std::string& text) {
    static const std::regex tag("<([A-Za-z_]+)((?:\\s+[A-Za-z_]+=\"[^\"]*\")+)\\s*/?>");
    static const std::regex attribute("([A-Za-z_]+)=\"([^\"]*)\"");
    static const char* const values[] = {"0", "-1", "2147483647", "", "a/../../.."};
    std::vector<damage> result;
    std::vector<std::string> seen;
    for (std::sregex_iterator t(text.begin(), text.end(), tag), end; t != end; ++t) {
        const std::string element = (*t)[1];
        const std::string attributes = (*t)[2];
        std::string low, high;
        for (std::sregex_iterator a(attributes.begin(), attributes.end(), attribute); a != end;
             ++a) {
            const std::string name = (*a)[1];
            if (name == "Low") low = (*a)[2];
            if (name == "High") high = (*a)[2];
            const std::string key = element + " " + name;
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
            seen.push_back(key);
            result.push_back({element, name, "", true});
            for (const char* v : values) result.push_back({element, name, v, false});
        }
        const std::string key = element + " reversed";
        if (!low.empty() && !high.empty() &&
            std::find(seen.begin(), seen.end(), key) == seen.end()) {
            seen.push_back(key);
            result.push_back({element, "Low", std::to_string(std::stoi(high) + 1), false});
        }
    }
    return result;
}

// The text with the change made.
std::string damaged(const std::string& text, const damage& d) {
    const std::regex first("<" + d.element + "(?:\\s[^>]*?)?\\s" + d.name + "=\"([^\"]*)\"");
    std::smatch m;
    if (!std::regex_search(text, m, first)) {
        ADD_FAILURE() << "no " << d.element << " with " << d.name;
        return text;
    }
    const std::size_t value_at = static_cast<std::size_t>(m.position(1));
    const std::size_t value_end = value_at + static_cast<std::size_t>(m.length(1));
    if (!d.left_out) return text.substr(0, value_at) + d.value + text.substr(value_end);
    // From the blank before the name to the closing quote.
    const std::size_t name_at = value_at - d.name.size() - 3;
    return text.substr(0, name_at) + text.substr(value_end + 1);
}

class DamagedValues : public ::testing::TestWithParam<const char*> {
protected:
    scratch_directory dir{"damaged_values"};
};

TEST_P(DamagedValues, AreRefusedBeforeAnythingIsWrittenOrKeptByTheNextRuns) {
    const std::string file = GetParam();
    const fs::path top = dir.path();
    const fs::path database = top / "db";
    const std::vector<fs::path> runs = test_support::prepare_bundled_example(
        top, database, {{"Annotations", "FALSE"}, {"Minimize_Screen_Output", "TRUE"}});
    const auto run = [&](const fs::path& messages) {
        fs::remove_all(messages / "list");
        fs::remove_all(messages / "html");
        return test_support::run_program(trindle_program, {messages.string()}, top.string());
    };
    for (std::size_t i = 0; i < 2; ++i) ASSERT_EQ(run(runs[i]).status, 0) << runs[i];
    const fs::path D = database / "DB";
    // The example stores no message status: one is given, as a user's
    // status page would have it.
    if (file == "Message_Status.xml")
        std::ofstream(D / file) << "<?xml version=\"1.0\"?>\n<Message_Status>\n"
                                   "<Msg_Status Msg_Id=\"1\" Status=\"CHECKED\"/>\n"
                                   "</Message_Status>\n";
    const fs::path backup = top / "backup";
    fs::copy(database, backup, fs::copy_options::recursive);
    const std::string text = read(D / file);
    const std::vector<damage> damages = damages_of(text);
    ASSERT_FALSE(damages.empty());
    int refused = 0;
    for (const damage& d : damages) {
        SCOPED_TRACE(file + ": " + d.image());
        fs::remove_all(database);
        fs::copy(backup, database, fs::copy_options::recursive);
        std::ofstream(D / file, std::ios::binary | std::ios::trunc) << damaged(text, d);
        const auto before = test_support::database_tree_of(database);
        const test_support::process_result p = run(runs[2]);
        if (p.status == 110) {
            ++refused;
            EXPECT_EQ(p.err.rfind("Historical database " + database.string() +
                                      " is damaged and was not used: " + D.string() + "/",
                                  0),
                      0u)
                << p.err;
            EXPECT_NE(p.err.find("\nNothing was written. "), std::string::npos) << p.err;
            EXPECT_EQ(test_support::database_tree_of(database), before);
            EXPECT_FALSE(fs::exists(runs[2] / "list"));
            EXPECT_FALSE(fs::exists(runs[2] / "html"));
            continue;
        }
        EXPECT_EQ(p.status, 0) << p.err;
        // Taken whole: no record of the file, nor an inspection of one, is
        // missing from the set the run wrote.
        const std::string read_from = (top / "damaged.xml").string();
        std::ofstream(read_from, std::ios::binary | std::ios::trunc) << damaged(text, d);
        EXPECT_EQ(test_support::stored_records::lost_in_run(file, read_from, (D / file).string()),
                  "");
        // The set the run wrote serves the next run as well.
        const test_support::process_result next = run(runs[2]);
        EXPECT_EQ(next.status, 0) << next.err;
    }
    RecordProperty("damages", static_cast<int>(damages.size()));
    RecordProperty("refused", refused);
}

// Values that a run would trip on or drop once taken, each named with its
// file, line and fault, run after run.
TEST(DamagedValuesNamed, AreRefusedWithTheirFileLineAndFault) {
    scratch_directory dir{"damaged_values"};
    const fs::path top = dir.path();
    const fs::path database = top / "db";
    const std::vector<fs::path> runs = test_support::prepare_bundled_example(
        top, database, {{"Annotations", "FALSE"}, {"Minimize_Screen_Output", "TRUE"}});
    const auto run = [&](const fs::path& messages) {
        return test_support::run_program(trindle_program, {messages.string()}, top.string());
    };
    for (std::size_t i = 0; i < 2; ++i) ASSERT_EQ(run(runs[i]).status, 0) << runs[i];
    const fs::path D = database / "DB";
    std::ofstream(D / "Message_Status.xml")
        << "<?xml version=\"1.0\"?>\n<Message_Status>\n"
           "<Msg_Status Msg_Id=\"1\" Status=\"CHECKED\"/>\n</Message_Status>\n";
    struct edit {
        std::string file;
        std::string pattern;  // every match is replaced
        std::string by;
    };
    struct row {
        std::vector<edit> edits;
        std::string fault;
    };
    const std::string router = "Name=\"examples/src/ada/router3.adb\"";
    const std::string not_a_file = "\" is no source file name: does not end in a file name";
    const std::string long_name = "examples/src/ada/" + std::string(300, 'W') + ".adb";
    const std::vector<row> rows = {
        {{{"Source_Files.xml", router, "Name=\"\""}}, "NAME \"" + not_a_file},
        {{{"Source_Files.xml", router, "Name=\"examples/src/ada/\""}},
         "NAME \"examples/src/ada/" + not_a_file},
        {{{"Source_Files.xml", router, "Name=\".\""}}, "NAME \"." + not_a_file},
        {{{"Source_Files.xml", router, "Name=\"" + long_name + "\""}},
         "NAME \"" + long_name +
             "\" is no source file name: a part of a path too long for the report's file names"},
        // A part longer than a name of the file system can be.
        {{{"Source_History.xml", "Pkg=\"Router3\"", "Pkg=\"r/" + std::string(256, 'P') + "\""}},
         "PKG \"r/" + std::string(256, 'P') +
             "\" is no package name: a part of a path too long for the report's file names"},
        // A precondition check's callee that no message file reports may be
        // named by any text, but a version of it in an inspection would
        // have pages named after it.
        {{{"Source_Files.xml", "Name=\"lib/Helper.java\"", "Name=\"lib/\""},
          {"Source_History.xml", "(<Hist [^>]*Pkg=\"Unknown\"[^>]*)/>",
           "$1>\n<Ids High=\"2\" Low=\"1\"/>\n</Hist>"}},
         ", \"lib/\", is no source file name: does not end in a file name"},
        {{{"Source_History.xml", "Pkg=\"Router3\"", "Pkg=\"/\""}},
         "PKG \"/\" is no package name: an absolute path"},
        {{{"Source_History.xml", "Pkg=\"Router3\"", "Pkg=\"..\""}},
         "PKG \"..\" is no package name: a part of a path that leads out of its folder"},
        {{{"Source_History.xml", "Pkg=\"Router3\"", "Pkg=\"a/../../..\""}},
         "PKG \"a/../../..\" is no package name: a part of a path that leads out of its folder"},
        {{{"Source_History.xml", "Pkg=\"Router3\"", "Pkg=\"" + top.string() + "\""}},
         "is no package name: an absolute path"},
        {{{"Message_History.xml", "<Ids Low=\"1\" High=\"2\">", "<Ids High=\"2\">"}},
         "an inspection range without its low bound"},
        {{{"Message_History.xml", "<Ids Low=\"1\" High=\"2\">",
           "<Ids Low=\"2147483647\" High=\"2\">"}},
         "LOW \"2147483647\" is the value that means none"},
        {{{"Message_History.xml", "<Ids Low=\"1\" High=\"2\">", "<Ids Low=\"2\" High=\"1\">"}},
         "inspection ids 2 .. 1 are no range: the low bound is the higher"},
        {{{"Error_Messages.xml", "<Ids High=\"1\" Low=\"1\"/>", "<Ids High=\"1\" Low=\"2\"/>"}},
         "inspection ids 2 .. 1 are no range"},
        {{{"Message_Status.xml", " Status=\"CHECKED\"", ""}}, "Msg_Status without Status"},
        {{{"Message_Status.xml", " Msg_Id=\"1\"", ""}}, "Msg_Status without Msg_Id"},
        {{{"Message_History.xml", "Table=\"0\"", "Table=\"1\""}},
         "of a message history is not stored in the table of its Table 1"},
        {{{"Error_Messages.xml", "Msg_Id=\"1\"", "Msg_Id=\"2147483647\""},
          {"Message_History.xml", "Msg_Id=\"1\"", "Msg_Id=\"2147483647\""}},
         "MSG_ID \"2147483647\" is the value that means none, which no stored record has"},
        {{{"Source_Files.xml", "File_Id=\"2\"", "File_Id=\"1\""}},
         "source file id 1 is given to two records"},
    };
    const fs::path backup = top / "backup";
    fs::copy(database, backup, fs::copy_options::recursive);
    for (const row& r : rows) {
        SCOPED_TRACE(r.fault);
        fs::remove_all(database);
        fs::copy(backup, database, fs::copy_options::recursive);
        for (const edit& e : r.edits) {
            const std::string text = read(D / e.file);
            const std::string changed = std::regex_replace(text, std::regex(e.pattern), e.by);
            ASSERT_NE(changed, text) << e.file << ": " << e.pattern;
            std::ofstream(D / e.file, std::ios::binary | std::ios::trunc) << changed;
        }
        const auto before = test_support::database_tree_of(database);
        for (int again = 0; again < 2; ++again) {
            fs::remove_all(runs[2] / "list");
            fs::remove_all(runs[2] / "html");
            const test_support::process_result p = run(runs[2]);
            EXPECT_EQ(p.status, 110) << p.err;
            const std::string refusal = "Historical database " + database.string() +
                                        " is damaged and was not used: " + D.string() + "/";
            EXPECT_EQ(p.err.rfind(refusal, 0), 0u) << p.err;
            EXPECT_LT(p.err.find(r.fault), p.err.find('\n')) << p.err;
            EXPECT_NE(p.err.find("\nNothing was written. "), std::string::npos) << p.err;
            EXPECT_EQ(test_support::database_tree_of(database), before);
            EXPECT_FALSE(fs::exists(runs[2] / "list"));
            EXPECT_FALSE(fs::exists(runs[2] / "html"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachFileOfTheSet, DamagedValues,
                         ::testing::Values("Current_Inspection_Id.xml", "Inspections.xml",
                                           "Source_Files.xml", "Source_History.xml",
                                           "Generated_Files.xml", "Message_Locators.xml",
                                           "Error_Messages.xml", "Annotation_Messages.xml",
                                           "Subprogram_Annotation_Messages.xml",
                                           "Message_History.xml", "Preconditions.xml",
                                           "Suspicious_Preconditions.xml",
                                           "Precondition_Checks.xml", "Message_Status.xml"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return name;
                         });

}  // namespace
