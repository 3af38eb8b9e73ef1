#include "support/marked_database_files.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "db/xml/database.hpp"
#include "db/xml/database/life_cycle.hpp"
#include "utils/files.hpp"

namespace test_support::marked_database_files {

namespace {

namespace dbx = db::xml::database;

// Written in pieces, so that a process killed while writing leaves a file
// without its end.
void write(std::string_view name, const std::string& records) {
    std::ofstream out{std::string(name), std::ios::binary};
    out << "run " << dbx::current_id() << '\n';
    out.flush();
    out << records;
    out.flush();
    out << "end\n";
    if (!out.flush()) throw std::runtime_error("cannot write " + std::string(name));
}

// The records of a complete file; the run that wrote it is noted.
std::istringstream read(std::string_view name) {
    std::ifstream in{std::string(name), std::ios::binary};
    std::stringstream whole;
    whole << in.rdbuf();
    std::string text = whole.str();
    if (text.size() < 4 || text.compare(text.size() - 4, 4, "end\n") != 0 ||
        text.compare(0, 4, "run ") != 0)
        throw std::runtime_error(std::string(name) + ": half-written");
    std::istringstream lines(text.substr(0, text.size() - 4));
    std::string word;
    db::inspection_id_type run = 0;
    lines >> word >> run;
    runs_read()[utils::files::get_file_name(name)] = run;
    return lines;
}

void write_marker(std::string_view name) { write(name, ""); }

}  // namespace

std::map<std::string, db::inspection_id_type>& runs_read() {
    static auto& runs = *new std::map<std::string, db::inspection_id_type>();
    return runs;
}

void install() {
    runs_read().clear();
    dbx::life_cycle::file_kinds& f = dbx::life_cycle::files();
    f.write_inspection_id = [](std::string_view name) {
        const dbx::id_record& r = dbx::the_tables().current_id_record;
        write(name, "ids " + std::to_string(r.first_id) + " " + std::to_string(r.last_id) + " " +
                        (r.partial_inspection ? "1" : "0") + "\n");
    };
    f.read_inspection_id = [](std::string_view name) {
        std::istringstream lines = read(name);
        std::string word;
        int partial = 0;
        dbx::id_record r;
        lines >> word >> r.first_id >> r.last_id >> partial;
        r.partial_inspection = partial != 0;
        return r;
    };
    f.write_inspections = [](std::string_view name) {
        const dbx::id_record& ids = dbx::the_tables().current_id_record;
        std::string records;
        for (db::inspection_id_type id = ids.first_id; id <= ids.last_id; ++id) {
            const dbx::inspection_record& r = dbx::inspection(id);
            records += "insp " + std::to_string(r.inspection_id) + " " +
                       (r.is_baseline ? "1" : "0") + " " + std::to_string(r.frame_identifier) +
                       " " + std::string(db::text(r.start_time)) + "\n";
        }
        write(name, records);
    };
    f.read_inspections = [](std::string_view name) {
        std::istringstream lines = read(name);
        utils::natural baselines = 0;
        std::string word;
        while (lines >> word) {
            db::inspection_id_type id = 0;
            int baseline = 0;
            utils::natural frame = 0;
            std::string start;
            lines >> id >> baseline >> frame;
            std::getline(lines, start);
            dbx::inspection_record& r = dbx::inspection(id);
            r.inspection_id = id;
            r.is_baseline = baseline != 0;
            r.frame_identifier = frame;
            r.start_time = utils::spellings::intern(start.substr(1));
            if (r.is_baseline) ++baselines;
        }
        return baselines;
    };
    f.read_inspection_ids = [](std::string_view name) {
        std::istringstream lines = read(name);
        std::vector<db::inspection_id_type> ids;
        std::string word;
        while (lines >> word) {
            db::inspection_id_type id = 0;
            std::string rest;
            lines >> id;
            std::getline(lines, rest);
            ids.push_back(id);
        }
        return ids;
    };
    const auto read_marker = [](std::string_view name) { (void)read(name); };
    const auto read_marker_with = [](std::string_view name, auto...) { (void)read(name); };
    f.read_source_files = read_marker_with;
    f.read_source_history = read_marker_with;
    f.read_generated_files = read_marker_with;
    f.read_message_locators = read_marker;
    f.read_messages = read_marker_with;
    f.read_message_history = read_marker_with;
    f.read_message_status = read_marker;
    f.read_preconditions = read_marker_with;
    f.read_precondition_checks = read_marker;
    f.write_source_files = write_marker;
    f.write_source_history = write_marker;
    f.write_generated_files = write_marker;
    f.write_message_locators = write_marker;
    f.write_messages = [](std::string_view name, db::message_table_enum) { write_marker(name); };
    f.write_message_history = write_marker;
    f.write_preconditions = [](std::string_view name, bool) { write_marker(name); };
    f.write_precondition_checks = write_marker;
}

}  // namespace test_support::marked_database_files
