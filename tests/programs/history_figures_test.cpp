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
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "be/be_messages.hpp"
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

    // Writes the message file of run r, and the sources it names whose
    // text changed, dated r hours after the first run's.
    void write_run(const generated_history& h, int r) {
        test_support::inspection_description d = small_inspection(
            messages(), {1, 60, 0}, 0, dir.file("db"), std::string(TRINDLE_BIN_DIR) + "/data");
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
        d.record_overrides.emplace_back("Message_Patterns_File", patterns);
        attribute_list record = test_support::inspection_record_attributes(0, 0);
        d.record_overrides.emplace_back("Start_Time", "2026-12-" + std::string(r < 10 ? "0" : "") +
                                                          std::to_string(r) + " 07:00:00");
        for (const auto& [name, value] : d.record_overrides) {
            std::erase_if(record, [&name](const auto& a) {
                return utils::strings::equal_ignoring_case(a.first, name);
            });
            if (!value.empty()) record.emplace_back(name, value);
        }
        test_support::message_file_text text;
        text.inspection_record(record);
        const auto dated =
            fs::file_time_type::clock::now() - std::chrono::hours(24) + std::chrono::hours(r);
        fs::create_directories(sources() / "ada");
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
            if (!fs::exists(source) ||
                test_support::scratch_directory::read_file(source.string()) != body) {
                std::ofstream(source, std::ios::binary) << body;
                fs::last_write_time(source, dated);
            }
            text.begin_group({{"File_Name", source.string()},
                              {"Nick_Name", u.name + ".adb"},
                              {"Package_Name", u.module},
                              {"Language_Name", "ADA_LANGUAGE"}});
            for (const message& m : ms) {
                test_support::message_spec spec;
                spec.subkind = m.kind;
                spec.line = m.line + shift;
                spec.module = u.module;
                spec.procedure = m.proc;
                spec.variant = m.variant;
                spec.primary_key = primary++;
                text.message(test_support::message_attributes(spec));
            }
            text.end_group();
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

}  // namespace
