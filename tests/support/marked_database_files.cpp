/*
 * Replaces the life cycle's access to the database files with functions that store a few text
 * lines between a mark of the current run and an end line. install puts them into the shared
 * file_access record, so it has to run before the database files are used. All three readers go
 * through read, which refuses an incomplete file and notes its run in runs_read. What a read
 * leaves in kept_as_read is what a later write of the same kind puts back.
 */
#include "support/marked_database_files.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "db/xml/database.hpp"
#include "db/xml/database/file_kinds.hpp"
#include "db/xml/database/life_cycle.hpp"
#include "utils/files.hpp"

namespace test_support::marked_database_files {

namespace {

namespace dbx = db::xml::database;

// Written in pieces, so that a process killed while writing leaves a file
// without its end.
void write(std::string_view name, const std::string& records) {
    std::ofstream out{std::string(name), std::ios::binary};
    // The run is the one current at the time of the write, so a set of files left by two runs
    // shows two different numbers.
    out << "run " << dbx::current_id() << '\n';
    out.flush();
    out << records;
    out.flush();
    out << "end\n";
    // A stream that failed to open or failed at an earlier piece stays failed, so this one test
    // covers the whole write.
    if (!out.flush()) throw std::runtime_error("cannot write " + std::string(name));
}

// The whole text of each file read whose records no run changes (the
// users' message statuses), by kind: a write stores them as they were read,
// with the mark of the run that wrote them first.
std::map<std::string_view, std::string>& kept_as_read() {
    static auto& kept = *new std::map<std::string_view, std::string>();
    return kept;
}

bool carried_over(const dbx::file_kinds::file_kind& kind) {
    return kind.written == dbx::file_kinds::when_written::CARRIED_OVER;
}

std::string whole_text(std::string_view name) {
    // A file that cannot be opened gives an empty text, which read refuses as half-written.
    std::ifstream in{std::string(name), std::ios::binary};
    std::stringstream whole;
    whole << in.rdbuf();
    return whole.str();
}

// The records of a complete file; the run that wrote it is noted.
std::istringstream read(std::string_view name) {
    std::string text = whole_text(name);
    // The length is tested first, since size() - 4 would wrap round for a shorter text.
    if (text.size() < 4 || text.compare(text.size() - 4, 4, "end\n") != 0 ||
        text.compare(0, 4, "run ") != 0)
        throw std::runtime_error(std::string(name) + ": half-written");
    // Leaves out the end line and then takes the mark, so that the caller's first extraction meets
    // a record: of "run 7", "ids 3 7 0", "end" only the ids line is left.
    std::istringstream lines(text.substr(0, text.size() - 4));
    std::string word;
    db::inspection_id_type run = 0;
    lines >> word >> run;
    runs_read()[utils::files::get_file_name(name)] = run;
    return lines;
}

}  // namespace

std::map<std::string, db::inspection_id_type>& runs_read() {
    static auto& runs = *new std::map<std::string, db::inspection_id_type>();
    return runs;
}

void install() {
    runs_read().clear();
    kept_as_read().clear();
    using dbx::file_kinds::file_group;
    using dbx::file_kinds::file_kind;
    dbx::life_cycle::file_access& f = dbx::life_cycle::files();
    f.read_inspection_id = [](std::string_view name) {
        std::istringstream lines = read(name);
        std::string word;
        int partial = 0;
        dbx::id_record r;
        lines >> word >> r.first_id >> r.last_id >> partial;
        r.partial_inspection = partial != 0;
        return r;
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
    f.read = [](const file_kind& kind, std::string_view name, db::inspection_id_type) {
        std::istringstream lines = read(name);
        // The kept text includes the mark and the end line, and is taken only after read has
        // accepted the file as complete.
        if (carried_over(kind)) kept_as_read()[kind.name] = whole_text(name);
        if (kind.group != file_group::INSPECTIONS) return;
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
            // Extracting the frame stops at the blank before the start time, which substr takes
            // off; the time may hold blanks itself, hence getline.
            r.start_time = utils::spellings::intern(start.substr(1));
            if (r.is_baseline) ++dbx::the_tables().baseline_count;
        }
    };
    f.write = [](const file_kind& kind, std::string_view name) {
        if (carried_over(kind)) {
            std::ofstream out{std::string(name), std::ios::binary};
            out << kept_as_read()[kind.name];
            if (!out.flush()) throw std::runtime_error("cannot write " + std::string(name));
            return;
        }
        // Kinds other than the two below get no records: their files hold just the mark and the
        // end line.
        const dbx::id_record& ids = dbx::the_tables().current_id_record;
        std::string records;
        if (kind.group == file_group::INSPECTION_ID) {
            records = "ids " + std::to_string(ids.first_id) + " " + std::to_string(ids.last_id) +
                      " " + (ids.partial_inspection ? "1" : "0") + "\n";
        } else if (kind.group == file_group::INSPECTIONS) {
            for (db::inspection_id_type id = ids.first_id; id <= ids.last_id; ++id) {
                const dbx::inspection_record& r = dbx::inspection(id);
                records += "insp " + std::to_string(r.inspection_id) + " " +
                           (r.is_baseline ? "1" : "0") + " " + std::to_string(r.frame_identifier) +
                           " " + std::string(db::text(r.start_time)) + "\n";
            }
        }
        write(name, records);
    };
}

}  // namespace test_support::marked_database_files
