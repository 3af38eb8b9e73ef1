// trindle run as a process ten times over one history database, on a
// generated inspection that changes from run to run the way a real one
// does: the figures of each run's text overview against the comparison
// inspection.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "be/be_messages.hpp"
#include "support/directory_tree.hpp"
#include "support/message_directory.hpp"
#include "support/program_process.hpp"
#include "support/program_run.hpp"
#include "support/scratch_directory.hpp"
#include "utils/strings.hpp"

namespace {

namespace fs = std::filesystem;
using be::be_messages::be_message_subkind;
using test_support::attribute_list;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";

constexpr int run_count = 10;

// A well-mixed number of three small ones, so that each file, message and
// run takes its own turn.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t h =
        a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// One Ada source file of the history and the runs that have it.
struct unit {
    std::string name;    // the file is ada/<name>.adb
    std::string module;  // the module its messages name
    std::string proc;    // the prefix of its own procedures
    int first_run = 1;
    int last_run = run_count;
};

// One message of a file in one run.
struct message {
    be_message_subkind kind;
    int line;  // before the file's shift
    std::string proc;
    int variant;
};

// The generated history: ten ordinary files; one that goes after run 5 and
// one that comes in run 4; and two bodies of the module Memory, which
// report four of the same messages (one message of the history each) and
// stop reporting them in different runs, one of them for a while only.
class generated_history {
public:
    generated_history() {
        for (int f = 0; f < 10; ++f) {
            const std::string n = std::to_string(f);
            units_.push_back(
                {"unit" + n, "Unit" + n, "Unit" + n + "__Proc_", 1, f == 9 ? 5 : run_count});
        }
        units_.push_back({"newcomer", "Newcomer", "Newcomer__Proc_", 4, run_count});
        units_.push_back({"s-memory", "Memory", "Memory__Alloc_", 1, run_count});
        units_.push_back({"memtrack", "Memory", "Memory__Track_", 1, run_count});
    }
    const std::vector<unit>& units() const { return units_; }

    // The messages of the f-th file in run r.
    std::vector<message> messages(int f, int r) const {
        const unit& u = units_[static_cast<std::size_t>(f)];
        std::vector<message> out;
        if (r < u.first_run || r > u.last_run) return out;
        const auto uf = static_cast<std::uint32_t>(f);
        // Its own 24 messages, of kinds running through all of them; about
        // one in 30 goes in each later run, and a third of those come back
        // two runs on.
        for (int i = 0; i < 24; ++i) {
            const std::uint32_t h = mix(uf, static_cast<std::uint32_t>(i), 0);
            if (u.first_run == 1 && h % 10 < 3) {
                const int gone = 2 + static_cast<int>(h / 10 % 9);
                const int back = (h / 100) % 3 == 0 ? gone + 2 : run_count + 1;
                if (r >= gone && r < back) continue;
            }
            out.push_back({be::be_messages::subkind_from_pos((i * 7 + f) % 44), 3 + 2 * i,
                           u.proc + std::to_string(i / 6), i});
        }
        // About one message in four runs comes, and stays.
        for (int a = 2; a <= r; ++a) {
            if (mix(uf, static_cast<std::uint32_t>(a), 1) % 4 != 0) continue;
            out.push_back({be::be_messages::subkind_from_pos(
                               static_cast<int>(mix(uf, static_cast<std::uint32_t>(a), 2) % 44)),
                           52, u.proc + "New", 1000 + a});
        }
        // The messages both bodies of Memory report: s-memory stops
        // reporting them in runs 3 to 5 (one of them for two runs only),
        // memtrack in runs 7 and 8.
        if (u.module == "Memory") {
            static constexpr std::array<be_message_subkind, 4> shared = {
                be_message_subkind::DIVIDE_BY_ZERO_CHECK,
                be_message_subkind::LOCAL_LOCK_OF_GLOBAL_OBJECT,
                be_message_subkind::ARRAY_INDEXING_CHECK, be_message_subkind::DEAD_STORE_WARNING};
            const bool first_body = u.name == "s-memory";
            for (int j = 0; j < 4; ++j) {
                const bool gone =
                    first_body ? (j == 3 ? r >= 3 && r < 5 : r >= 3 + j % 3) : r >= 7 + j % 2;
                if (!gone)
                    out.push_back(
                        {shared[static_cast<std::size_t>(j)], 56, "Memory__Shared", 500 + j});
            }
        }
        return out;
    }

    // How many blank lines have been put before the f-th file's text by
    // run r: in each later run about one file in four gets a few more.
    static int shift(int f, int r) {
        int lines = 0;
        for (int a = 2; a <= r; ++a) {
            const std::uint32_t h =
                mix(static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(a), 3);
            if (h % 4 == 0) lines += 1 + static_cast<int>(h / 4 % 5);
        }
        return lines;
    }

private:
    std::vector<unit> units_;
};

class HistoryFigures : public test_support::program_run_test {
protected:
    HistoryFigures() : program_run_test("history_figures") {}

    fs::path messages() const { return dir.path() / "msgs"; }
    fs::path sources() const { return dir.path() / "src"; }

    // The start of the message file of run r of the library
    // <root>/project.lib, with its database in <root>/db and the patterns
    // file given: the inspection record, the run started on the r-th of
    // December 2026 at 07:00.
    test_support::message_file_text run_start(const fs::path& root, int r,
                                              const std::string& patterns) const {
        test_support::inspection_description d =
            small_inspection(root / "msgs", {1, 60, 0}, 0, (root / "db").string(),
                             std::string(TRINDLE_BIN_DIR) + "/data");
        set(d, "Library_File_Name", (root / "project.lib").string());
        set(d, "Original_Library_File", (root / "project.lib").string());
        set(d, "Message_Patterns_File", patterns);
        set(d, "Start_Time",
            "2026-12-" + std::string(r < 10 ? "0" : "") + std::to_string(r) + " 07:00:00");
        attribute_list record = test_support::inspection_record_attributes(0, 0);
        for (const auto& attribute : d.record_overrides) {
            std::erase_if(record, [&attribute](const auto& a) {
                return utils::strings::equal_ignoring_case(a.first, attribute.first);
            });
            if (!attribute.second.empty()) record.push_back(attribute);
        }
        test_support::message_file_text text;
        text.inspection_record(record);
        return text;
    }

    // The group of the Ada source with its messages of module `module`,
    // each moved down `shift` lines; primary keys count on from `primary`.
    // The package is the module's unless given.
    static void add_group(test_support::message_file_text& text, const fs::path& source,
                          const std::string& module, const std::vector<message>& ms, int shift,
                          int& primary, const std::optional<std::string>& package = {}) {
        text.begin_group({{"File_Name", source.string()},
                          {"Nick_Name", source.filename().string()},
                          {"Package_Name", package.value_or(module)},
                          {"Language_Name", "ADA_LANGUAGE"}});
        for (const message& m : ms) {
            test_support::message_spec spec;
            spec.subkind = m.kind;
            spec.line = m.line + shift;
            spec.module = module;
            spec.procedure = m.proc;
            spec.variant = m.variant;
            spec.primary_key = primary++;
            text.message(test_support::message_attributes(spec));
        }
        text.end_group();
    }

    // Writes the source with the text given, dated as given, unless it
    // already has that text.
    static void write_source(const fs::path& source, const std::string& body,
                             fs::file_time_type dated) {
        fs::create_directories(source.parent_path());
        if (fs::exists(source) &&
            test_support::scratch_directory::read_file(source.string()) == body)
            return;
        std::ofstream(source, std::ios::binary) << body;
        fs::last_write_time(source, dated);
    }

    // Writes the message file of run r, and the sources it names whose
    // text changed, dated r hours after the first run's.
    void write_run(const generated_history& h, int r) {
        // The informational UNKNOWN_CALL_WARNING raised to MEDIUM, the
        // messages of every second procedure to HIGH.
        const std::string patterns = dir.write_file(
            "patterns.xml",
            "<Message_Patterns>"
            "<Message_Rule Matching_Probability=\"MEDIUM\"><Message_Pattern>"
            "<String_Specifier Name_Of_String_Attribute=\"CHECK_KIND\" "
            "String_To_Match=\"UNKNOWN_CALL_WARNING\"/></Message_Pattern></Message_Rule>"
            "<Message_Rule Matching_Probability=\"HIGH\"><Message_Pattern>"
            "<String_Specifier Name_Of_String_Attribute=\"METHOD\" String_To_Match=\"*_1\"/>"
            "</Message_Pattern></Message_Rule>"
            "</Message_Patterns>");
        test_support::message_file_text text = run_start(dir.path(), r, patterns);
        const auto dated =
            fs::file_time_type::clock::now() - std::chrono::hours(24) + std::chrono::hours(r);
        int primary = 1;
        for (std::size_t f = 0; f < h.units().size(); ++f) {
            const unit& u = h.units()[f];
            const std::vector<message> ms = h.messages(static_cast<int>(f), r);
            if (ms.empty()) continue;
            const int shift = generated_history::shift(static_cast<int>(f), r);
            const fs::path source = sources() / "ada" / (u.name + ".adb");
            std::string body(static_cast<std::size_t>(shift), '\n');
            for (int line = 1; line <= 60; ++line)
                body += "   --  " + u.name + " line " + std::to_string(line) + "\n";
            write_source(source, body, dated);
            add_group(text, source, u.module, ms, shift, primary);
        }
        fs::create_directories(messages());
        text.write(messages() / "msgs.xml");
    }

    // The base figures (HIGH, MEDIUM and LOW) of every row of the text
    // overview that has them, by the row's section and name.
    static std::map<std::string, std::array<long, 3>> base_figures(const std::string& overview) {
        std::map<std::string, std::array<long, 3>> rows;
        std::istringstream in(overview);
        std::string section;
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("$$ ")) {
                section = line.substr(0, line.find(','));  // without a count of entries
                continue;
            }
            std::vector<std::string> fields;
            std::stringstream items(line);
            for (std::string item; std::getline(items, item, ',');) fields.push_back(item);
            if (fields.size() < 13) continue;
            std::array<long, 12> numbers{};
            bool figures = true;
            for (std::size_t k = 0; k < 12 && figures; ++k) {
                const std::string& item = fields[fields.size() - 12 + k];
                char* end = nullptr;
                numbers[k] = std::strtol(item.c_str(), &end, 10);
                figures = end != item.c_str() &&
                          std::string_view(end).find_first_not_of(' ') == std::string_view::npos;
            }
            if (!figures) continue;
            std::string name = section;
            for (std::size_t k = 0; k + 12 < fields.size(); ++k) name += "|" + fields[k];
            rows[name] = {numbers[0], numbers[4], numbers[8]};
        }
        return rows;
    }
};

// The figures of one row of the text overview: base, dropped (not above
// 0), added and now at HIGH, MEDIUM and LOW.
using row_figures = std::array<long, 12>;

row_figures operator+(row_figures a, const row_figures& b) {
    for (std::size_t k = 0; k < a.size(); ++k) a[k] += b[k];
    return a;
}

// The rows of a text overview by section, each with its name.
struct overview_rows {
    using rows = std::vector<std::pair<std::string, row_figures>>;
    struct directory {
        std::string title;  // the name and the number of files
        rows files;
        row_figures total{};
    };
    rows directories;
    row_figures directories_total{};
    std::vector<directory> blocks;
    rows kinds_by_file;
    rows kinds;
    row_figures kinds_total{};

    // Reads a text overview written with a history database.
    explicit overview_rows(const std::string& overview) {
        std::istringstream in(overview);
        std::string section;
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("$$ ")) {
                section = line.substr(3, line.find(',') - 3);
                if (section.starts_with("Directory: ")) blocks.push_back({line.substr(14), {}, {}});
                continue;
            }
            // The name is all before the last 12 fields.
            std::vector<std::string> fields;
            std::stringstream items(line);
            for (std::string item; std::getline(items, item, ',');) fields.push_back(item);
            if (fields.size() < 13 || line.starts_with("Dir, ") || line.starts_with("File, ") ||
                line.starts_with("Kind, "))
                continue;
            row_figures figures{};
            for (std::size_t k = 0; k < 12; ++k)
                figures[k] = std::strtol(fields[fields.size() - 12 + k].c_str(), nullptr, 10);
            std::string name = fields[0];
            for (std::size_t k = 1; k + 12 < fields.size(); ++k) name += "," + fields[k];
            const bool total = name == "__Total__";
            if (section == "Directories") {
                (total ? directories_total
                       : (directories.emplace_back(name, row_figures{}),
                          directories.back().second)) = figures;
            } else if (section.starts_with("Directory: ")) {
                if (total)
                    blocks.back().total = figures;
                else
                    blocks.back().files.emplace_back(name, figures);
            } else if (section == "Error_Kind_By_File") {
                kinds_by_file.emplace_back(name, figures);
            } else if (section == "Error_Kind_By_System") {
                (total ? kinds_total
                       : (kinds.emplace_back(name, row_figures{}), kinds.back().second)) = figures;
            }
        }
    }

    static row_figures sum(const rows& r) {
        row_figures total{};
        for (const auto& [name, figures] : r) total = total + figures;
        return total;
    }

    // Every row adds up: each directory's row is its files' total, the
    // directories' total all of them, and the kinds count the same
    // messages; each name is shown once; every row's now is its base less
    // the dropped and with the added.
    void expect_figures_agree() const {
        ASSERT_EQ(blocks.size(), directories.size());
        std::set<std::string> directory_names;
        std::set<std::string> file_names;
        row_figures files_total{};
        for (std::size_t d = 0; d < blocks.size(); ++d) {
            SCOPED_TRACE(blocks[d].title);
            EXPECT_TRUE(directory_names.insert(directories[d].first).second);
            EXPECT_EQ(blocks[d].title,
                      directories[d].first + ", " + std::to_string(blocks[d].files.size()));
            EXPECT_EQ(sum(blocks[d].files), blocks[d].total);
            EXPECT_EQ(blocks[d].total, directories[d].second);
            for (const auto& [name, figures] : blocks[d].files) {
                EXPECT_TRUE(file_names.insert(name).second) << name;
                files_total = files_total + figures;
            }
        }
        EXPECT_EQ(sum(directories), directories_total);
        EXPECT_EQ(files_total, directories_total);
        EXPECT_EQ(sum(kinds_by_file), directories_total);
        EXPECT_EQ(sum(kinds), directories_total);
        EXPECT_EQ(kinds_total, directories_total);
        std::set<std::string> kinds_of_files;
        for (const auto& [name, figures] : kinds_by_file)
            EXPECT_TRUE(kinds_of_files.insert(name).second) << name;
        for (const rows* r : {&directories, &kinds_by_file, &kinds})
            for (const auto& [name, f] : *r)
                for (std::size_t k = 0; k < 12; k += 4)
                    EXPECT_EQ(f[k] + f[k + 1] + f[k + 2], f[k + 3]) << name;
    }

    // The total of now (or of base) over HIGH, MEDIUM and LOW.
    long total_now() const {
        return directories_total[3] + directories_total[7] + directories_total[11];
    }
    long total_base() const {
        return directories_total[0] + directories_total[4] + directories_total[8];
    }
};

// Every run is compared with the first (none is a baseline), so every base
// figure of the overview, of each directory, file, file and kind and kind,
// stays what the first run had: a message a later run no longer reports
// moves from unchanged to dropped, whatever its kind and whether or not
// the other body of its module still reports it.
TEST_F(HistoryFigures, EveryBaseFigureStaysWhileTheBaseInspectionDoes) {
    const generated_history h;
    std::map<std::string, std::array<long, 3>> first;
    for (int r = 1; r <= run_count; ++r) {
        SCOPED_TRACE("run " + std::to_string(r));
        write_run(h, r);
        const test_support::process_result p =
            test_support::run_program(trindle_program, {messages().string()});
        ASSERT_EQ(p.status, 0) << p.out << p.err;
        const std::string overview = test_support::scratch_directory::read_file(
            (messages() / "list" / "overview.txt").string());
        ASSERT_NE(overview.find("\nbase, 1, 2026-12-01 07:00:00\n"), std::string::npos) << overview;
        const std::map<std::string, std::array<long, 3>> rows = base_figures(overview);
        if (r == 1) {
            first = rows;
            // Rows of every section were read: directories, files, files
            // by kind, kinds.
            ASSERT_GT(first.size(), 200u) << overview;
            continue;
        }
        std::set<std::string> names;
        for (const auto& [name, figures] : first) names.insert(name);
        for (const auto& [name, figures] : rows) names.insert(name);
        for (const std::string& name : names) {
            const auto was = first.find(name);
            const auto is = rows.find(name);
            const std::array<long, 3> none{};
            EXPECT_EQ(is == rows.end() ? none : is->second, was == first.end() ? none : was->second)
                << name;
        }
    }
}

// Two bodies of one module, a.adb and b.adb, report one dead store M, each
// with its own line in its text: a.adb in runs 1 and 2, b.adb from run 2
// on.  Every run is compared with the first.  M is new for b.adb when b.adb
// gains it, whatever a.adb had; each file shows its own text of M; and the
// same message file, its groups in the other order, in folders of other
// names, gives the same report, although the order the files are merged in
// follows the order they are read in.
TEST_F(HistoryFigures, AMessageOfTwoBodiesIsNewAndShownForEachBodyOnItsOwn) {
    const message m_in_a{be_message_subkind::DEAD_STORE_WARNING, 5, "Pkg__Run", 7};
    const message m_in_b{be_message_subkind::DEAD_STORE_WARNING, 9, "Pkg__Run", 7};
    const message own_a{be_message_subkind::DIVIDE_BY_ZERO_CHECK, 11, "Pkg__Free", 2};
    const message own_b{be_message_subkind::DIVIDE_BY_ZERO_CHECK, 13, "Pkg__Copy", 3};
    const std::string text_in_a = "Unused assignment into local_7@5";
    const std::string text_in_b = "Unused assignment into local_7@9";
    // Per run: the LOW figures (base, delta-, delta+, now) of each file in
    // the text overview, and whether M shows as new in b.adb.
    const struct {
        bool a_has_m, b_has_m;
        std::string a, b;
    } runs[] = {
        {true, false, "2,-0,0,2", "1,-0,0,1"},
        {true, true, "2,-0,0,2", "1,-0,1,2"},
        {false, true, "2,-1,0,1", "1,-0,1,2"},
    };
    const fs::path first = dir.path() / "first";
    const fs::path second = dir.path() / "other folder" / "named otherwise";
    const auto dated = fs::file_time_type::clock::now() - std::chrono::hours(24);
    std::string body;
    for (int line = 1; line <= 20; ++line) body += "   --  line " + std::to_string(line) + "\n";
    // Runs r in the root, the groups in the order given; its report's files
    // by their names under the message directory.
    auto run = [&](const fs::path& root, int r, bool a_first) {
        test_support::message_file_text text = run_start(root, r, "");
        std::vector<message> in_a{own_a};
        std::vector<message> in_b{own_b};
        if (runs[r - 1].a_has_m) in_a.push_back(m_in_a);
        if (runs[r - 1].b_has_m) in_b.push_back(m_in_b);
        int primary = 1;
        for (bool a : {a_first, !a_first}) {
            const fs::path source = root / "src" / (a ? "a.adb" : "b.adb");
            write_source(source, body, dated);
            add_group(text, source, "Pkg", a ? in_a : in_b, 0, primary);
        }
        fs::create_directories(root / "msgs");
        text.write(root / "msgs" / "msgs.xml");
        const test_support::process_result p =
            test_support::run_program(trindle_program, {(root / "msgs").string()});
        EXPECT_EQ(p.status, 0) << p.out << p.err;
        return test_support::files_under({root / "msgs" / "html", root / "msgs" / "list"},
                                         root / "msgs");
    };
    // The LOW figures of the file's row in the text overview.
    auto low_figures = [](const std::string& overview, const std::string& file) {
        const std::size_t row = overview.find("\nPkg/" + file + ", ");
        if (row == std::string::npos) return std::string("no row");
        const std::size_t end = overview.find(" \n", row + 1);
        const std::size_t low = overview.rfind("   ", end) + 3;
        return overview.substr(low, end - low);
    };
    // The status page's row of M: the history mark, its text and its date.
    auto status_row = [](const std::string& page) {
        const std::size_t text = page.find("<TD align=\"center\">Unused assignment into");
        if (text == std::string::npos) return std::string("no row");
        const std::string_view cell = "</TABLE>\n</TD>\n<TD align=\"center\">";
        const std::size_t mark = page.rfind(cell, text) + cell.size();
        const std::size_t row_end = page.find("</TR>", text);
        return page.substr(mark, page.find("</TD>", mark) - mark) + "|" +
               page.substr(text, row_end - text);
    };
    auto status_row_of = [&](const std::string& mark, const std::string& text,
                             const std::string& date) {
        return mark + "|<TD align=\"center\">" + text + "</TD>\n<TD align=\"center\">" + date +
               "</TD>\n";
    };
    std::map<std::string, std::array<long, 3>> run_1_base;
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE("run " + std::to_string(r));
        const std::map<std::string, std::string> report = run(first, r, true);
        const std::string& overview = report.at("list/overview.txt");
        EXPECT_EQ(low_figures(overview, "a.adb"), runs[r - 1].a);
        EXPECT_EQ(low_figures(overview, "b.adb"), runs[r - 1].b);
        // Every base figure stays the first run's (a row of a kind new in
        // a file has a base of 0).
        std::map<std::string, std::array<long, 3>> base = base_figures(overview);
        std::erase_if(base, [](const auto& row) { return row.second == std::array<long, 3>{}; });
        if (r == 1) run_1_base = base;
        EXPECT_EQ(base, run_1_base);

        const std::string& a_messages = report.at("html/Pkg/a.adb-msgs.html");
        const std::string& b_messages = report.at("html/Pkg/b.adb-msgs.html");
        const std::string& b_listing = report.at("html/Pkg/b.adb.html");
        if (runs[r - 1].a_has_m) {
            EXPECT_NE(a_messages.find(text_in_a), std::string::npos);
            EXPECT_EQ(a_messages.find(text_in_b), std::string::npos);
            EXPECT_EQ(status_row(report.at("html/Pkg/a.adb-status.html")),
                      status_row_of("", text_in_a, "2026-12-01 07:00:00"));
        }
        if (runs[r - 1].b_has_m) {
            EXPECT_NE(b_messages.find(text_in_b), std::string::npos);
            EXPECT_EQ(b_messages.find(text_in_a), std::string::npos);
            // New in b.adb since run 2: marked on every page of the file.
            EXPECT_EQ(status_row(report.at("html/Pkg/b.adb-status.html")),
                      status_row_of("+", text_in_b, "2026-12-02 07:00:00"));
            EXPECT_NE(b_messages.find("'+', 'Low')"), std::string::npos);
            EXPECT_NE(b_listing.find("<B>+</B></FONT>    9 "), std::string::npos);
        }

        // The same inputs elsewhere, read the other way round.
        const std::map<std::string, std::string> elsewhere = run(second, r, false);
        ASSERT_EQ(elsewhere.size(), report.size());
        for (const auto& [name, contents] : report) {
            const auto found = elsewhere.find(name);
            ASSERT_NE(found, elsewhere.end()) << name;
            EXPECT_TRUE(found->second == contents) << name << " differs";
        }
    }
}

// Module Pkg's body a.adb reports M and goes; a new body c.adb reports M
// from then on.  c.adb is no one's rename (its page path is its own), so M
// is new for c.adb and gone for a.adb, and every base figure stays the
// first run's.
TEST_F(HistoryFigures, AMessageOfAGoneBodyThatAnotherBodyReportsIsDroppedForTheGoneOne) {
    const message m_in_a{be_message_subkind::DEAD_STORE_WARNING, 5, "Pkg__Run", 7};
    const message m_in_c{be_message_subkind::DEAD_STORE_WARNING, 9, "Pkg__Run", 7};
    const message own_a{be_message_subkind::DIVIDE_BY_ZERO_CHECK, 11, "Pkg__Free", 2};
    const message own_b{be_message_subkind::DIVIDE_BY_ZERO_CHECK, 13, "Pkg__Copy", 3};
    const auto dated = fs::file_time_type::clock::now() - std::chrono::hours(24);
    std::string body;
    for (int line = 1; line <= 20; ++line) body += "   --  line " + std::to_string(line) + "\n";
    // Per run: the files and their messages, and each file's LOW figures
    // (base, delta-, delta+, now) in the text overview.
    const struct {
        std::vector<std::pair<std::string, std::vector<message>>> files;
        std::map<std::string, std::string> low;
    } runs[] = {
        {{{"a.adb", {own_a, m_in_a}}, {"b.adb", {own_b}}},
         {{"a.adb", "2,-0,0,2"}, {"b.adb", "1,-0,0,1"}, {"__Total__", "3,-0,0,3"}}},
        {{{"b.adb", {own_b}}, {"c.adb", {m_in_c}}},
         {{"a.adb", "2,-2,0,0"},
          {"b.adb", "1,-0,0,1"},
          {"c.adb", "0,-0,1,1"},
          {"__Total__", "3,-2,1,2"}}},
    };
    std::map<std::string, std::array<long, 3>> run_1_base;
    for (int r = 1; r <= 2; ++r) {
        SCOPED_TRACE("run " + std::to_string(r));
        test_support::message_file_text text = run_start(dir.path(), r, "");
        int primary = 1;
        for (const auto& [name, messages] : runs[r - 1].files) {
            const fs::path source = dir.path() / "src" / name;
            write_source(source, body, dated);
            add_group(text, source, "Pkg", messages, 0, primary);
        }
        fs::create_directories(dir.path() / "msgs");
        text.write(dir.path() / "msgs" / "msgs.xml");
        const test_support::process_result p =
            test_support::run_program(trindle_program, {(dir.path() / "msgs").string()});
        ASSERT_EQ(p.status, 0) << p.out << p.err;
        const std::string overview = test_support::scratch_directory::read_file(
            (dir.path() / "msgs" / "list" / "overview.txt").string());
        const std::string directory = overview.substr(overview.find("$$ Directory: src"));
        for (const auto& [file, figures] : runs[r - 1].low) {
            const std::string row = (file == "__Total__" ? "\n" : "\nPkg/") + file + ", ";
            const std::size_t at = directory.find(row);
            ASSERT_NE(at, std::string::npos) << file;
            const std::size_t end = directory.find(" \n", at + 1);
            const std::size_t low = directory.rfind("   ", end) + 3;
            EXPECT_EQ(directory.substr(low, end - low), figures) << file;
        }
        std::map<std::string, std::array<long, 3>> base = base_figures(overview);
        std::erase_if(base, [](const auto& row) { return row.second == std::array<long, 3>{}; });
        if (r == 1) run_1_base = base;
        EXPECT_EQ(base, run_1_base);
    }
}

// A file that moves to another source root keeping its page path is the
// rename of the file gone from there, and carries its figures: its row,
// its directory's row and every total count each message once, the gone
// file shows nowhere, and every base figure is the first run's now.  A
// message of the gone file that the rename no longer reports is dropped
// for the rename, even when another file (one class in two roots) still
// reports it.  The HTML overview, the rename's summary and its status page
// show the rename's figures too.  Every run is compared with the first.
TEST_F(HistoryFigures, ARenameCarriesTheFiguresOfTheFileItTakesOver) {
    const message a{be_message_subkind::DEAD_STORE_WARNING, 5, "A__Run", 1};
    const message b{be_message_subkind::DEAD_STORE_WARNING, 7, "A__Run", 2};
    // A file under src/, its package and its messages.
    struct file {
        std::string name;
        std::string package;
        std::vector<message> messages;
    };
    // The rename's figures at LOW in each run after the first: its row in
    // the text overview, the cells (base, deltas, now) of its row in the
    // HTML overview and of the Total rows of the overview and its summary,
    // and how many rows of its status page are dropped messages.
    struct rename_figures {
        std::string row;
        std::string low;
        std::string cells;
        std::string total_cells;
        int dropped_rows;
    };
    // The rename's pages are those of `page` below the html folder.
    const struct {
        std::string name;
        std::string page;
        std::vector<std::vector<file>> runs;
        std::vector<rename_figures> renames;
    } cases[] = {
        {"moved to another root",
         "p/A.adb",
         {{{"m1/A.adb", "p", {a, b}}}, {{"m2/A.adb", "p", {a}}}},
         {{"p/A.adb", "2,-1,0,1", "2|-1|1", "2|-1|1", 1}}},
        {"moved while another root keeps one of its messages",
         "A.adb",
         {{{"m1/A.adb", "", {a, b}}, {"m2/x/A.adb", "", {a}}},
          {{"m3/A.adb", "", {b}}, {"m2/x/A.adb", "", {a}}},
          {{"m4/A.adb", "", {a, b}}, {"m2/x/A.adb", "", {a}}}},
         {{"A.adb (m3)", "2,-1,0,1", "2|-1|1", "3|-1|2", 1},
          {"A.adb (m4)", "2,-0,0,2", "2|&nbsp;|2", "3|&nbsp;|3", 0}}},
    };
    const auto dated = fs::file_time_type::clock::now() - std::chrono::hours(24);
    std::string body;
    for (int line = 1; line <= 20; ++line) body += "   --  line " + std::to_string(line) + "\n";
    // The Low cells (base, deltas, now) of the first row after `anchor`.
    auto low_cells = [](const std::string& page, const std::string& anchor) {
        std::size_t at = page.find(anchor);
        if (at == std::string::npos) return "no row " + anchor;
        std::string cells;
        for (int k = 0; k < 9; ++k) {
            at = page.find("<TD class=\"", at);
            const std::size_t start = page.find('>', at) + 1;
            at = page.find("</TD>", start);
            if (k < 6) continue;
            if (k > 6) cells += '|';
            cells.append(page, start, at - start);
        }
        return cells;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = dir.path() / c.name;
        long first_now = 0;
        for (std::size_t r = 1; r <= c.runs.size(); ++r) {
            SCOPED_TRACE("run " + std::to_string(r));
            test_support::message_file_text text = run_start(root, static_cast<int>(r), "");
            int primary = 1;
            for (const file& f : c.runs[r - 1]) {
                const fs::path source = root / "src" / f.name;
                write_source(source, body, dated);
                add_group(text, source, "A", f.messages, 0, primary, f.package);
            }
            fs::create_directories(root / "msgs");
            text.write(root / "msgs" / "msgs.xml");
            const test_support::process_result p =
                test_support::run_program(trindle_program, {(root / "msgs").string()});
            ASSERT_EQ(p.status, 0) << p.out << p.err;
            const std::map<std::string, std::string> report = test_support::files_under(
                {root / "msgs" / "html", root / "msgs" / "list"}, root / "msgs");
            const std::string& overview = report.at("list/overview.txt");
            const overview_rows rows(overview);
            rows.expect_figures_agree();
            if (r == 1) {
                first_now = rows.total_now();
                continue;
            }
            EXPECT_EQ(rows.total_base(), first_now) << overview;
            const rename_figures& expected = c.renames[r - 2];
            std::string row = "no row";
            for (const auto& block : rows.blocks)
                for (const auto& [name, figures] : block.files)
                    if (name == expected.row)
                        row = std::to_string(figures[8]) + ",-" + std::to_string(-figures[9]) +
                              "," + std::to_string(figures[10]) + "," + std::to_string(figures[11]);
            EXPECT_EQ(row, expected.low) << overview;
            const std::string& html_overview = report.at("html/overview.html");
            EXPECT_EQ(low_cells(html_overview, ">" + expected.row + " </A>"), expected.cells);
            EXPECT_EQ(low_cells(html_overview, "<TR><TD><b>Total</b>"), expected.total_cells);
            const std::string page = "html/" + c.page;
            EXPECT_EQ(low_cells(report.at(page + "-sum.html"), "<TR><TD><b>Total</b>"),
                      expected.cells);
            const std::string& status = report.at(page + "-status.html");
            int dropped_rows = 0;
            for (std::size_t at = 0;
                 (at = status.find("<TD align=\"center\">-</TD>", at)) != std::string::npos; ++at)
                ++dropped_rows;
            EXPECT_EQ(dropped_rows, expected.dropped_rows);
        }
    }
}

}  // namespace
