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
#include <string_view>
#include <type_traits>
#include <vector>

#include "db/xml/database/file_kinds.hpp"
#include "db/xml/database/record_formats.hpp"
#include "support/bundled_example.hpp"
#include "support/directory_tree.hpp"
#include "support/fd_capture.hpp"
#include "support/history_database.hpp"
#include "support/program_process.hpp"
#include "support/regex.hpp"
#include "support/scratch_directory.hpp"
#include "support/stored_records.hpp"
#include "utils/program_exit.hpp"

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
    // The id the next new message is stored under.
    std::string next_message_id;
    {
        int highest = -1;
        static const std::regex message_id("<Message [^>]*Msg_Id=\"([0-9]+)\"");
        for (const char* file : {"Error_Messages.xml", "Annotation_Messages.xml",
                                 "Subprogram_Annotation_Messages.xml"}) {
            const std::string text = read(D / file);
            for (std::sregex_iterator m(text.begin(), text.end(), message_id), end; m != end; ++m)
                highest = std::max(highest, std::stoi((*m)[1]));
        }
        next_message_id = std::to_string(highest + 1);
    }
    const std::string first_message = "^([\\s\\S]*?<Message [^>]*?)";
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
        // A value that every record holds, left out, is no value 0: of the
        // first message, and of every inspection.
        {{{"Error_Messages.xml", first_message + " Kind=\"[0-9]+\"", "$1"}},
         "Message without Kind"},
        {{{"Error_Messages.xml", first_message + " Key_Seq=\"[0-9]+\"", "$1"}},
         "Message without Key_Seq"},
        {{{"Inspections.xml", " Num_Errors=\"[0-9]+\"", ""}},
         "Inspection_Record without Num_Errors"},
        {{{"Inspections.xml", " Num_Lines=\"[0-9]+\"", ""}}, "Inspection_Record without Num_Lines"},
        {{{"Inspections.xml", " Elapsed=\"[0-9]+\"", ""}}, "Inspection_Record without Elapsed"},
        {{{"Suspicious_Preconditions.xml", " Pre_Index=\"[0-9]+\"", ""}},
         "Precond without Pre_Index"},
        {{{"Precondition_Checks.xml", " Pre_Idx=\"[0-9]+\"", ""}}, "Check without Pre_Idx"},
        // A status of a message that is not stored, which the next new
        // message would take over with the id.
        {{{"Message_Status.xml", "Msg_Id=\"1\"", "Msg_Id=\"9999\""}},
         "message 9999 of a message status is not loaded"},
        {{{"Message_Status.xml", "Msg_Id=\"1\"", "Msg_Id=\"" + next_message_id + "\""}},
         "message " + next_message_id + " of a message status is not loaded"},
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

// What the writer writes for every record of a kind, as the record formats
// declare it: each attribute, by the element that carries it, and whether
// leaving it out reads as the value that means not given.
struct written_always {
    std::string element;
    std::string name;
    bool defaulted = false;
    // Of Message_History.xml's "Msg": only on one that carries its
    // occurrence (other than its two attributes).
    bool on_occurrence = false;
    // The value a fresh record holds, which a left-out attribute leaves,
    // counts as given.
    bool fresh_given = false;
};

template <class Record, class Table>
void add_written_always(std::vector<written_always>& to, std::string_view element,
                        const Table& table, bool on_occurrence = false) {
    namespace rf = db::xml::database::record_formats;
    for (const rf::attribute<Record>& a : table)
        if (rf::written_always(a.when) && a.left_out == nullptr)
            to.push_back({std::string(element), std::string(a.name),
                          a.when == rf::presence::DEFAULTED, on_occurrence,
                          rf::is_given(a.how, a.field.get(Record{}))});
}

std::vector<written_always> written_always_in(std::string_view file) {
    namespace rf = db::xml::database::record_formats;
    namespace fk = db::xml::database::file_kinds;
    std::vector<written_always> result;
    if (file == db::message_history_file_name) {
        using R = db::message_history_record;
        add_written_always<R>(result, "Msg", rf::history_message_attributes);
        add_written_always<R>(result, "Msg", rf::occurrence_attributes, true);
        add_written_always<R>(result, rf::history_format.element, rf::occurrence_attributes);
        return result;
    }
    fk::with_kind(fk::named(file), [&result]<class Kind>(const Kind&) {
        using holds = typename Kind::holds;
        if constexpr (std::is_same_v<holds, fk::inspection_id>) {
            add_written_always<db::xml::database::id_record>(result, rf::id_format.element,
                                                             rf::id_format.attributes);
        } else if constexpr (std::is_same_v<holds, fk::inspection_records>) {
            add_written_always<db::xml::database::inspection_record>(
                result, rf::inspection_format.element, rf::inspection_format.attributes);
        } else {
            using R = typename std::remove_cvref_t<decltype(holds::format)>::record_type;
            add_written_always<R>(result, holds::format.element, holds::format.attributes);
        }
    });
    return result;
}

// The bundled example's first two inspections stored (with a status of a
// stored message, which the second run carries over), as the program
// writes them: each attribute that the record formats declare written for
// every record is on every record element of the set, and a set with it
// left out of one element is refused by the opening, naming the file,
// unless leaving it out gives the value that means not given.  The
// opening is that of a run, made in this process.
class ValuesWrittenForEveryRecord : public test_support::history_database_test {
protected:
    // The status the opening of the set at `database` ends the program
    // with, its standard error in `err`; -1 when the set opens.
    int opening(const fs::path& database, std::string& err) {
        reset_all();
        config().library_file_name = utils::spellings::intern(dir.file("project.lib"));
        config().database_path = utils::spellings::intern(database.string());
        config().start_time = utils::spellings::intern("2026-12-31 07:00:00");
        config().command_line = utils::spellings::intern("trindle msgs");
        config().auditra_version = utils::spellings::intern("1.0");
        config().minimize_screen_output = true;
        test_capture::fd_capture captured(2);
        int status = -1;
        try {
            handle.init_inspection();
        } catch (const utils::program_exit::exit_request& e) {
            status = e.stat;
        }
        err = captured.text();
        reset_all();
        return status;
    }
};

TEST_F(ValuesWrittenForEveryRecord, AreRequiredUnlessLeftOutMeansNotGiven) {
    const fs::path top = dir.path();
    const fs::path database = top / "db";
    const std::vector<fs::path> runs = test_support::prepare_bundled_example(
        top, database, {{"Annotations", "FALSE"}, {"Minimize_Screen_Output", "TRUE"}});
    const fs::path D = database / "DB";
    for (std::size_t i = 0; i < 2; ++i) {
        const test_support::process_result p =
            test_support::run_program(trindle_program, {runs[i].string()}, top.string());
        ASSERT_EQ(p.status, 0) << runs[i] << "\n" << p.err;
        if (i == 0)
            std::ofstream(D / "Message_Status.xml")
                << "<?xml version=\"1.0\"?>\n<Message_Status>\n"
                   "<Msg_Status Msg_Id=\"1\" Status=\"SUPPRESSED\"/>\n</Message_Status>\n";
    }
    std::string err;
    ASSERT_EQ(opening(database, err), -1) << err;
    static const std::regex tag("<([A-Za-z_]+)((?:\\s+[A-Za-z_]+=\"[^\"]*\")+)\\s*/?>");
    static const std::regex attribute("([A-Za-z_]+)=\"[^\"]*\"");
    int left_out = 0;
    for (const auto& entry : fs::directory_iterator(D)) {
        const std::string file = entry.path().filename().string();
        SCOPED_TRACE(file);
        const std::vector<written_always> declared = written_always_in(file);
        const std::string text = read(entry.path());
        // Every record element gives every attribute written always.
        std::vector<const written_always*> given;
        for (std::sregex_iterator t(text.begin(), text.end(), tag), end; t != end; ++t) {
            const std::string element = (*t)[1];
            const std::string attributes = (*t)[2];
            std::vector<std::string> names;
            for (std::sregex_iterator a(attributes.begin(), attributes.end(), attribute); a != end;
                 ++a)
                names.push_back((*a)[1]);
            for (const written_always& w : declared) {
                if (w.element != element || (w.on_occurrence && names.size() == 2)) continue;
                EXPECT_NE(std::find(names.begin(), names.end(), w.name), names.end())
                    << (*t).str() << " without " << w.name;
                if (std::find(given.begin(), given.end(), &w) == given.end()) given.push_back(&w);
            }
        }
        ASSERT_FALSE(given.empty()) << "no record";
        // Each left out of the first element that gives it.
        for (const written_always* w : given) {
            SCOPED_TRACE(w->element + " without " + w->name);
            ++left_out;
            std::ofstream(entry.path(), std::ios::binary | std::ios::trunc)
                << damaged(text, {w->element, w->name, "", true});
            const int status = opening(database, err);
            if (w->defaulted) {
                EXPECT_EQ(status, -1) << err;
                EXPECT_FALSE(w->fresh_given);
            } else {
                EXPECT_EQ(status, 110);
                const std::string refusal =
                    "Historical database " + database.string() +
                    " is damaged and was not used: " + entry.path().string() + ":";
                EXPECT_EQ(err.rfind(refusal, 0), 0u) << err;
            }
        }
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << text;
    }
    RecordProperty("left_out", left_out);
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
