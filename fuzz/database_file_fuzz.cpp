// Each reader of the history database's files, and the round trip of what
// they accept.  The first byte of the input picks the file ('a' the id file,
// 'b' Inspections.xml, ... in the order of `files` below); the rest is that
// file's text.  The other files of the set come from a small stored database,
// so that a reader whose records refer to earlier files (versions to source
// files, messages to source files, histories to versions and messages,
// preconditions to histories) meets loaded records.
//
// The set is read as the database's opening reads a stored set, with the
// opening's checks: the id file's window must be the one Inspections.xml
// describes, and the readers check the records against the stored ones.  A
// set whose reading succeeds must name only records it holds (every id a
// record refers to leads to a stored record, every occurrence's index
// counts from 1), so that nothing a run does with it later trips on a
// record; it is written into a scratch directory with the writers the
// program uses and read again: the writing must succeed, the tables must
// come back the same, and a set the writers wrote must read without
// failure.  Each file written must hold every record of the file read,
// with every value and inspection id it was read with
// (tests/support/stored_records): what the opening accepts, no write
// drops.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "be/be_messages.hpp"
#include "db/db.hpp"
#include "db/xml/database.hpp"
#include "db/xml/database/life_cycle.hpp"
#include "db/xml/database/xml_files.hpp"
#include "fuzz_support.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "support/stored_records.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/arithmetic/saturating_big_ints.hpp"
#include "utils/exceptions.hpp"
#include "utils/spellings.hpp"
#include "utils/storage_management/subpools.hpp"

namespace {

namespace dbx = db::xml::database;
namespace xml_files = db::xml::database::xml_files;
namespace ns = utils::arithmetic::number_sets;
using db::xml::database::file_kinds::named;

enum file_kind : std::uint8_t {
    ID_FILE,
    INSPECTIONS,
    SOURCE_FILES,
    SOURCE_HISTORY,
    GENERATED_FILES,
    LOCATORS,
    ERROR_MESSAGES,
    ANNOTATION_MESSAGES,
    SUBPROGRAM_ANNOTATION_MESSAGES,
    MESSAGE_HISTORY,
    PRECONDITIONS,
    SUSPICIOUS_PRECONDITIONS,
    PRECONDITION_CHECKS,
    MESSAGE_STATUS,
    FILE_KIND_COUNT
};

// In the order the database is opened: every file after those it refers to.
constexpr std::string_view files[FILE_KIND_COUNT] = {
    db::current_inspection_id_file_name,
    db::inspections_file_name,
    db::source_files_file_name,
    db::source_history_file_name,
    db::generated_files_file_name,
    db::message_locators_file_name,
    db::error_messages_file_name,
    db::annotation_messages_file_name,
    db::subprogram_annotation_messages_file_name,
    db::message_history_file_name,
    db::preconditions_file_name,
    db::suspicious_preconditions_file_name,
    db::precondition_checks_file_name,
    db::message_status_file_name,
};

dbx::tables& t() { return dbx::the_tables(); }

// Empty tables in an emptied database pool: the records of one input are
// freed before the next, as a program's are at its end.
void reset_state() {
    st::inspection_configuration::reset();
    st::languages::reset();
    db::reset_partition_files();
    utils::storage_management::subpools::clean_subpool(
        db::database_pool(), utils::storage_management::subpools::clean_reason::OTHER_REASON);
    dbx::reset();
}

// ------------------------------------------------------------ reading a set

// Reads the set whose files `path` names ("" for a file the set lacks), as
// the database's opening does: the id file gives the window, which
// Inspections.xml must describe exactly before the inspection records are
// sized by it (the id after it too); then every table in order, checked
// against the stored window and records.
template <class Path>
void read_set(Path&& path) {
    const dbx::id_record ids = xml_files::read_inspection_id(path(ID_FILE));
    db::xml::database::life_cycle::check_stored_window(ids, path(ID_FILE), path(INSPECTIONS));
    t().current_id_record = ids;
    t().stored_last_id = ids.last_id;
    dbx::allocate_inspections(ids.first_id, ids.last_id + 1);
    dbx::the_tables().baseline_count = 0;
    const auto each = [&](file_kind k, auto&& read) {
        const std::string name = path(k);
        if (!name.empty()) read(name);
    };
    each(INSPECTIONS,
         [](const std::string& n) { xml_files::read(named(db::inspections_file_name), n); });
    each(SOURCE_FILES, [](const std::string& n) {
        xml_files::read(named(db::source_files_file_name), n, db::no_inspection_id);
    });
    each(SOURCE_HISTORY, [](const std::string& n) {
        xml_files::read(named(db::source_history_file_name), n, db::no_inspection_id);
    });
    each(GENERATED_FILES, [](const std::string& n) {
        xml_files::read(named(db::generated_files_file_name), n, db::no_inspection_id);
    });
    each(LOCATORS,
         [](const std::string& n) { xml_files::read(named(db::message_locators_file_name), n); });
    each(ERROR_MESSAGES, [](const std::string& n) {
        xml_files::read(named(db::error_messages_file_name), n, db::no_inspection_id);
    });
    each(ANNOTATION_MESSAGES, [](const std::string& n) {
        xml_files::read(named(db::annotation_messages_file_name), n, db::no_inspection_id);
    });
    each(SUBPROGRAM_ANNOTATION_MESSAGES, [](const std::string& n) {
        xml_files::read(named(db::subprogram_annotation_messages_file_name), n,
                        db::no_inspection_id);
    });
    each(MESSAGE_HISTORY, [](const std::string& n) {
        xml_files::read(named(db::message_history_file_name), n, db::no_inspection_id);
    });
    each(PRECONDITIONS,
         [](const std::string& n) { xml_files::read(named(db::preconditions_file_name), n); });
    each(SUSPICIOUS_PRECONDITIONS, [](const std::string& n) {
        xml_files::read(named(db::suspicious_preconditions_file_name), n);
    });
    each(PRECONDITION_CHECKS, [](const std::string& n) {
        xml_files::read(named(db::precondition_checks_file_name), n);
    });
    each(MESSAGE_STATUS,
         [](const std::string& n) { xml_files::read(named(db::message_status_file_name), n); });
    t().stored_last_id = db::no_inspection_id;
}

// Writes every table into `dir` as the database's write does; the message
// statuses only when a file of them was read.
void write_set(const std::string& dir, const std::string& status_file) {
    const auto name = [&dir](file_kind k) { return dir + "/" + std::string(files[k]); };
    xml_files::write(named(db::source_files_file_name), name(SOURCE_FILES));
    xml_files::write(named(db::source_history_file_name), name(SOURCE_HISTORY));
    xml_files::write(named(db::generated_files_file_name), name(GENERATED_FILES));
    xml_files::write(named(db::message_locators_file_name), name(LOCATORS));
    xml_files::write(named(db::error_messages_file_name), name(ERROR_MESSAGES));
    xml_files::write(named(db::annotation_messages_file_name), name(ANNOTATION_MESSAGES));
    xml_files::write(named(db::subprogram_annotation_messages_file_name),
                     name(SUBPROGRAM_ANNOTATION_MESSAGES));
    xml_files::write(named(db::message_history_file_name), name(MESSAGE_HISTORY));
    xml_files::write(named(db::preconditions_file_name), name(PRECONDITIONS));
    xml_files::write(named(db::suspicious_preconditions_file_name), name(SUSPICIOUS_PRECONDITIONS));
    xml_files::write(named(db::precondition_checks_file_name), name(PRECONDITION_CHECKS));
    if (!status_file.empty())
        xml_files::write(named(db::message_status_file_name), name(MESSAGE_STATUS));
    else
        std::filesystem::remove(name(MESSAGE_STATUS));
    xml_files::write(named(db::inspections_file_name), name(INSPECTIONS));
    xml_files::write(named(db::current_inspection_id_file_name), name(ID_FILE));
}

// ------------------------------------------------------------ the tables as text

// One line per record, with every field the files hold; a table's lines are
// sorted, since the order of records is the tables' bucket order.
class image {
public:
    image& operator<<(std::string_view s) {
        line_ += s;
        return *this;
    }
    image& operator<<(std::int64_t n) { return *this << std::string_view(std::to_string(n)); }
    // A text, with a text that is not given told apart from the empty text.
    image& operator<<(db::spelling s) {
        if (!utils::spellings::is_proper_spelling(s)) return *this << "<none>";
        line_ += '"';
        line_ += utils::spellings::string_ref(s);
        line_ += '"';
        return *this;
    }
    image& range(db::int_set s) {
        using utils::arithmetic::saturating_big_ints::big_int_to_integer;
        line_ += '[';
        ns::range_walk(s, [this](auto first, auto last) {
            line_ += std::to_string(big_int_to_integer(first)) + ".." +
                     std::to_string(big_int_to_integer(last)) + ' ';
        });
        line_ += ']';
        return *this;
    }
    void end_record() {
        lines_.push_back(std::move(line_));
        line_.clear();
    }
    void end_table(std::string_view name) {
        std::sort(lines_.begin(), lines_.end());
        text_ += "== ";
        text_ += name;
        text_ += '\n';
        for (const std::string& l : lines_) text_ += l + '\n';
        lines_.clear();
    }
    const std::string& text() const { return text_; }

private:
    std::string line_;
    std::vector<std::string> lines_;
    std::string text_;
};

void put_message_table(image& out, const dbx::messages_tables::table& table,
                       std::string_view name) {
    dbx::messages_tables::iterate(table, [&out](const db::message_record& m) {
        out << m.message_id << " kind " << be::be_messages::image(m.message_key.message_kind)
            << " locator " << m.message_key.locator_id << " key " << m.message_key.key << " seq "
            << m.message_key_seq << " src " << m.source_id << " msg " << m.message << " likelihood "
            << m.message_likelihood << " attributes " << m.message_attributes << " exception "
            << m.message_exception_id;
        out.range(m.inspection_range).end_record();
    });
    out.end_table(name);
}

void put_preconditions(image& out, const dbx::precondition_tables::table& table,
                       std::string_view name) {
    dbx::precondition_tables::iterate(table, [&out](const dbx::precondition_record& p) {
        (out << p.precondition_id << " history " << p.message_history_id << " index "
             << p.precondition_index)
            .end_record();
    });
    out.end_table(name);
}

// The id mapping's entries as "id -> id of the record it names".
template <class Mappings, class Id>
void put_mapping(image& out, const typename Mappings::mapping& m, std::string_view name,
                 Id&& id_of) {
    Mappings::iterate(m, [&](std::int32_t id, auto* record) {
        (out << id << " -> " << id_of(*record)).end_record();
    });
    out.end_table(name);
}

// Everything a stored set holds, as the readers left it in memory.
std::string tables_image() {
    image out;
    const dbx::id_record& ids = t().current_id_record;
    (out << "first " << ids.first_id << " last " << ids.last_id << " partial "
         << ids.partial_inspection)
        .end_record();
    out.end_table("id");
    // The records of the window; the slot after it is the next inspection's.
    for (db::inspection_id_type id = ids.first_id; id <= ids.last_id; ++id) {
        const dbx::inspection_record& r = dbx::inspection(id);
        out << id << " id " << r.inspection_id << " start " << r.start_time << " orig "
            << r.original_library_path << " lib " << r.library_file << " command " << r.command_line
            << " version " << r.auditra_version << " output " << r.output_directory << " baseline "
            << r.is_baseline << " elapsed " << r.elapsed_time << " classes " << r.num_class_included
            << " skips " << r.num_class_skipped << " lines " << r.estimated_number_of_lines
            << " errors " << r.num_errors << " memory " << r.memory_usage << " frame "
            << r.frame_identifier;
        out.end_record();
    }
    out.end_table("inspections");
    dbx::source_files_tables::iterate(t().source_files, [&out](const db::source_file_record& f) {
        out << f.file_id << " name " << f.file_name << " language " << f.language << " original "
            << f.original_source_name;
        out.range(f.inspection_range).end_record();
    });
    out.end_table("source files");
    dbx::source_history_tables::iterate(
        t().source_history, [&out](const db::source_history_record& v) {
            out << v.history_id << " file " << v.source_id << " stamp " << v.file_timestamp
                << " revision " << v.revision_number << " lines " << v.number_of_lines << " checks "
                << v.number_of_checks << " package " << v.package_name;
            out.range(v.inspection_range).end_record();
        });
    out.end_table("source history");
    dbx::gen_file_tables::iterate(t().generated_files, [&out](const db::gen_file_record& g) {
        out << g.file_name << " stamp " << g.file_timestamp << " file " << g.source_id;
        out.range(g.inspection_range).end_record();
    });
    out.end_table("generated files");
    dbx::message_locator_tables::iterate(
        t().message_locators, [&out](const dbx::message_locator_record& l) {
            (out << l.locator_id << " module " << l.module << " proc " << l.proc).end_record();
        });
    out.end_table("locators");
    put_message_table(out, t().error_messages, "error messages");
    put_message_table(out, t().annotation_messages, "annotation messages");
    put_message_table(out, t().subprogram_annotation_messages, "subprogram annotation messages");
    dbx::message_history_tables::iterate(
        t().message_history, [&out](const db::message_history_record& h) {
            out << h.message_history_id << " message " << h.message_id << " table "
                << static_cast<std::int64_t>(h.annotation_or_error) << " version " << h.history_id
                << " line " << h.srcpos.line() << " column " << h.srcpos.column() << " index "
                << h.index;
            out.range(h.inspection_range).end_record();
        });
    out.end_table("message history");
    put_preconditions(out, t().preconditions, "preconditions");
    put_preconditions(out, t().suspicious_preconditions, "suspicious preconditions");
    dbx::precondition_check_tables::iterate(
        t().precondition_checks, [&out](const dbx::precondition_check_record& c) {
            (out << c.message_history_id << " index " << c.callee_precondition_index << " version "
                 << c.callee_precondition_history_id << " line "
                 << c.callee_precondition_srcpos.line() << " column "
                 << c.callee_precondition_srcpos.column() << " module " << c.callee_module)
                .end_record();
        });
    out.end_table("precondition checks");
    dbx::message_status_tables::iterate(
        t().message_status, [&out](const dbx::message_status_record& s) {
            (out << s.message_id << " status " << static_cast<std::int64_t>(s.status)).end_record();
        });
    out.end_table("message status");
    put_mapping<dbx::id_to_source_file_mappings>(
        out, t().id_to_source_file_mapping, "source file ids",
        [](const db::source_file_record& r) { return r.file_id; });
    put_mapping<dbx::id_to_source_history_mappings>(
        out, t().id_to_source_history_mapping, "version ids",
        [](const db::source_history_record& r) { return r.history_id; });
    put_mapping<dbx::id_to_message_locator_mappings>(
        out, t().id_to_message_locator_mapping, "locator ids",
        [](const dbx::message_locator_record& r) { return r.locator_id; });
    put_mapping<dbx::id_to_message_mappings>(
        out, t().id_to_message_mapping, "message ids",
        [](const db::message_record& r) { return r.message_id; });
    put_mapping<dbx::id_to_message_history_mappings>(
        out, t().id_to_message_history_mapping, "history ids",
        [](const db::message_history_record& r) { return r.message_history_id; });
    put_mapping<dbx::id_to_precondition_mappings>(
        out, t().id_to_precondition_mapping, "precondition ids",
        [](const dbx::precondition_record& r) { return r.precondition_id; });
    dbx::msg_id_to_msg_history_mappings::iterate(
        t().msg_id_to_msg_history_mapping,
        [&out](std::int32_t message, dbx::message_history_sets::set& set) {
            std::vector<std::int32_t> members;
            dbx::message_history_sets::iterate(
                set, [&members](std::int32_t h) { members.push_back(h); });
            std::sort(members.begin(), members.end());
            out << message << " ->";
            for (std::int32_t h : members) out << " " << h;
            out.end_record();
        });
    out.end_table("occurrences of messages");
    (out << "locators " << t().locator_count << " files " << t().source_file_count << " versions "
         << t().source_history_count << " messages " << t().message_count << " histories "
         << t().message_history_count << " preconditions " << t().precondition_count
         << " baselines " << dbx::the_tables().baseline_count)
        .end_record();
    out.end_table("counters");
    return out.text();
}

// ------------------------------------------------------------ references

// The first reference of the tables that leads to no stored record, as a
// line; empty when every one does.
std::string unresolved_reference() {
    std::string found;
    const auto note = [&found](bool resolved, const std::string& what) {
        if (!resolved && found.empty()) found = what;
    };
    const auto file = [](db::source_file_id_type id) {
        return dbx::id_to_source_file_mappings::lookup_optional_cptr(t().id_to_source_file_mapping,
                                                                     id) != nullptr;
    };
    const auto version = [](db::source_history_id_type id) {
        return dbx::id_to_source_history_mappings::lookup_optional_cptr(
                   t().id_to_source_history_mapping, id) != nullptr;
    };
    const auto occurrence = [](db::message_history_id_type id) {
        return dbx::id_to_message_history_mappings::lookup_optional_cptr(
                   t().id_to_message_history_mapping, id) != nullptr;
    };
    dbx::source_history_tables::iterate(
        t().source_history, [&](const db::source_history_record& v) {
            note(file(v.source_id), "version " + std::to_string(v.history_id) + ": source file " +
                                        std::to_string(v.source_id));
        });
    dbx::gen_file_tables::iterate(t().generated_files, [&](const db::gen_file_record& g) {
        note(file(g.source_id), "generated file " + std::string(db::text(g.file_name)) +
                                    ": source file " + std::to_string(g.source_id));
    });
    for (const auto* table :
         {&t().error_messages, &t().annotation_messages, &t().subprogram_annotation_messages})
        dbx::messages_tables::iterate(*table, [&](const db::message_record& m) {
            const std::string what = "message " + std::to_string(m.message_id);
            note(file(m.source_id), what + ": source file " + std::to_string(m.source_id));
            note(dbx::id_to_message_locator_mappings::lookup_optional_cptr(
                     t().id_to_message_locator_mapping, m.message_key.locator_id) != nullptr,
                 what + ": locator " + std::to_string(m.message_key.locator_id));
        });
    dbx::message_history_tables::iterate(
        t().message_history, [&](const db::message_history_record& h) {
            const std::string what = "occurrence " + std::to_string(h.message_history_id);
            note(dbx::id_to_message_mappings::lookup_optional_cptr(t().id_to_message_mapping,
                                                                   h.message_id) != nullptr,
                 what + ": message " + std::to_string(h.message_id));
            note(version(h.history_id), what + ": version " + std::to_string(h.history_id));
            note(h.index >= 1, what + ": index " + std::to_string(h.index));
        });
    for (const auto* table : {&t().preconditions, &t().suspicious_preconditions})
        dbx::precondition_tables::iterate(*table, [&](const dbx::precondition_record& p) {
            note(occurrence(p.message_history_id),
                 "precondition " + std::to_string(p.precondition_id) + ": occurrence " +
                     std::to_string(p.message_history_id));
        });
    dbx::precondition_check_tables::iterate(
        t().precondition_checks, [&](const dbx::precondition_check_record& c) {
            const std::string what = "check of " + std::to_string(c.message_history_id);
            note(occurrence(c.message_history_id), what + ": occurrence");
            note(version(c.callee_precondition_history_id),
                 what + ": callee version " + std::to_string(c.callee_precondition_history_id));
        });
    return found;
}

// The two images from the start of the table where they first differ.
void report_difference(const std::string& read, const std::string& again) {
    std::size_t at = 0;
    while (at < read.size() && at < again.size() && read[at] == again[at]) ++at;
    const std::size_t table = read.rfind("== ", at);
    const std::size_t from = table == std::string::npos ? 0 : table;
    const std::size_t length = at - from + 400;
    std::fprintf(stderr,
                 "fuzz: the tables read differ from those read back after writing them\n"
                 "---- read:\n%s\n---- written and read again:\n%s\n",
                 read.substr(from, length).c_str(), again.substr(from, length).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::start_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto fuzzed =
        static_cast<file_kind>(static_cast<std::uint8_t>(data[0] - 'a') % FILE_KIND_COUNT);
    const std::string input =
        fuzz_support::write_input(std::string(files[fuzzed]).c_str(), data + 1, size - 1);
    const std::string stored = TRINDLE_FUZZ_DATABASE_DIR;
    const auto path = [&](file_kind k) -> std::string {
        if (k == fuzzed) return input;
        const std::string name = stored + "/" + std::string(files[k]);
        return std::filesystem::exists(name) ? name : std::string();
    };

    reset_state();
    bool read = false;
    fuzz_support::refusal_allowed([&] {
        read_set(path);
        read = true;
    });
    if (!read) {
        reset_state();
        return 0;
    }

    if (const std::string unresolved = unresolved_reference(); !unresolved.empty()) {
        std::fprintf(stderr, "fuzz: the set read names a record it does not hold: %s\n",
                     unresolved.c_str());
        std::abort();
    }
    const std::string first = tables_image();
    const std::string out = fuzz_support::scratch_directory() + "/written";
    std::filesystem::create_directories(out);
    // What the opening accepts, a run writes back at its end: a write that
    // fails there would lose the run's work.
    try {
        write_set(out, path(MESSAGE_STATUS));
    } catch (const utils::exceptions::exception& e) {
        std::fprintf(stderr, "fuzz: the tables read cannot be written: %s: %s\n", e.name(),
                     e.what());
        std::abort();
    }
    // Nothing the files read held is lost on its way back: each record of
    // each file read is in the file written, with every value and id.
    for (int k = 0; k < FILE_KIND_COUNT; ++k) {
        const std::string read_from = path(static_cast<file_kind>(k));
        if (read_from.empty()) continue;
        const std::string lost = test_support::stored_records::lost_in_write_back(
            files[k], read_from, out + "/" + std::string(files[k]));
        if (!lost.empty()) {
            std::fprintf(stderr, "fuzz: %s was written back without its record %s\n",
                         std::string(files[k]).c_str(), lost.c_str());
            std::abort();
        }
    }
    // The set just written must read, and give the same tables.
    reset_state();
    try {
        read_set([&out](file_kind k) {
            const std::string name = out + "/" + std::string(files[k]);
            return std::filesystem::exists(name) ? name : std::string();
        });
    } catch (const utils::exceptions::exception& e) {
        std::fprintf(stderr, "fuzz: the set written cannot be read: %s: %s\n", e.name(), e.what());
        std::abort();
    }
    const std::string again = tables_image();
    if (again != first) {
        report_difference(first, again);
        std::abort();
    }
    reset_state();
    return 0;
}
