/*
 * Checks that the database tables survive being written to XML files and read back, and that a
 * record the format cannot hold stops the write and leaves no file. The fixture gives each test
 * emptied tables with inspections 1 to 3 open; fill() adds a small set of linked records,
 * write_all() stores them in a scratch directory, and read_all() empties the tables and loads them
 * again. The tables are global state behind the_tables(), so a window of inspections is opened
 * again after a reset before records are filled in or read. Some tests compare file text or single
 * values, others compare surveys taken through the attribute tables that the record formats
 * declare.
 */
#include "db/xml/database/xml_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/xml/database/record_formats.hpp"
#include "db/xml/database/xml_readers.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "support/scratch_directory.hpp"
#include "support/scratch_region.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/exceptions.hpp"

namespace {

namespace dbx = db::xml::database;
namespace xml_files = db::xml::database::xml_files;
namespace rf = db::xml::database::record_formats;
namespace ns = utils::arithmetic::number_sets;
using be::be_messages::be_message_subkind;
using db::xml::database::file_kinds::named;
using utils::spellings::intern;
using utils::spellings::no_spelling;

// int_insert hands back the enlarged set, so each result is assigned to s before the next id goes
// in. The list may have gaps: ids({1, 3}) becomes two Ids elements in a file, 1 to 1 and 3 to 3,
// while ids({1, 2}) becomes a single one, 1 to 2.
db::int_set ids(std::initializer_list<db::inspection_id_type> list) {
    db::int_set s = utils::arithmetic::int_sets::empty_set;
    for (db::inspection_id_type id : list) s = ns::int_insert(s, db::id_to_big_int(id));
    return s;
}

// Probes the ids 1 to 12 one by one, which covers the windows used here. An id above 12 would be
// missing from the result, so a test with a larger window has to raise the bound.
std::vector<db::inspection_id_type> members(db::int_set range) {
    std::vector<db::inspection_id_type> result;
    for (db::inspection_id_type id = 1; id <= 12; ++id)
        if (db::is_in_range(id, range)) result.push_back(id);
    return result;
}

// The file with its records (each element with its children) in sorted
// order: records are written in the tables' bucket order, which follows
// the order in which texts were first interned in the process.
std::string records_sorted(const std::string& text) {
    // Each line keeps its newline, so joining the pieces again gives back the same bytes. Text
    // after the last newline is not collected.
    std::vector<std::string> lines;
    for (std::size_t from = 0, at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at + 1 - from));
    // Two lines of header and root start plus one of root end are set apart below, so a shorter
    // text has no records to sort and comes back as it is. With exactly three lines the loop does
    // not run and the text is also unchanged.
    if (lines.size() < 3) return text;
    std::vector<std::string> records;
    int depth = 0;
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        if (depth == 0) records.emplace_back();
        records.back() += lines[i];
        // A line that starts with an end tag closes a level, and one with neither an end tag nor
        // "/>" opens one. For a Msg with one Ids child, the Msg line takes depth from 0 to 1, the
        // Ids line holds its own end tag and leaves it at 1, and the closing line brings it back
        // to 0, so the next line starts a new record.
        const std::string& l = lines[i];
        if (l.rfind("</", 0) == 0)
            --depth;
        else if (l.find("</") == std::string::npos && l.find("/>") == std::string::npos)
            ++depth;
    }
    std::sort(records.begin(), records.end());
    std::string result = lines[0] + lines[1];
    for (const std::string& r : records) result += r;
    return result + lines.back();
}

// The line takes the low 21 bits and the column the 11 bits above them, so position(15, 3) is 3 *
// 2097152 + 15 = 6291471. The largest column is 2047, the value that stands for a column not
// given. A line of 2097152 or more would run into the column bits.
db::source_position position(std::uint32_t line, std::uint32_t column) {
    return db::source_position::from_word((column << 21) | line);
}

// The tables emptied, inspections 1 .. 3 stored and 3 the current one.
class DatabaseFiles : public ::testing::Test {
protected:
    // The window is opened last because the reset before it empties the tables that open_window()
    // fills.
    void SetUp() override {
        st::inspection_configuration::reset();
        st::languages::reset();
        dbx::reset();
        open_window(1, 3);
    }
    // The resets are repeated here so that the global tables and settings of one test do not reach
    // tests outside this fixture.
    void TearDown() override {
        dbx::reset();
        st::languages::reset();
        st::inspection_configuration::reset();
    }
    // Sets the id record and allocates the inspections for the same bounds, so the two agree.
    // dbx::inspection(id) is used only for ids inside this window.
    static void open_window(db::inspection_id_type first, db::inspection_id_type last) {
        dbx::the_tables().current_id_record = {first, last, false};
        dbx::allocate_inspections(first, last);
    }
    static dbx::tables& t() { return dbx::the_tables(); }

    // ---- records with the ids given

    static db::source_file_record& add_source(db::source_file_id_type id, std::string_view name,
                                              db::int_set range,
                                              db::spelling language = no_spelling,
                                              db::spelling original = no_spelling) {
        // The id and the name are set before include, and the other fields through the pointer it
        // returns, so that they land in the record the table holds and not in the local copy.
        db::source_file_record r;
        r.file_id = id;
        r.file_name = intern(name);
        db::source_file_record* f = dbx::source_files_tables::include(t().source_files, r);
        f->inspection_range = range;
        f->language = language;
        f->original_source_name = original;
        return *f;
    }
    // The revision, line count and check count are fixed values that differ from a fresh record's,
    // which the attribute survey needs to count those attributes as exercised. A test that wants
    // another value changes it through the returned reference.
    static db::source_history_record& add_version(db::source_history_id_type id,
                                                  db::source_file_id_type file,
                                                  std::string_view stamp, db::int_set range,
                                                  db::spelling package = no_spelling) {
        db::source_history_record r;
        r.history_id = id;
        r.source_id = file;
        r.file_timestamp = intern(stamp);
        db::source_history_record* v = dbx::source_history_tables::include(t().source_history, r);
        v->inspection_range = range;
        v->revision_number = intern("1.4");
        v->number_of_lines = 120;
        v->number_of_checks = 7;
        v->package_name = package;
        return *v;
    }
    // The caller names the table, and nothing here checks that it suits the kind. The writers go
    // by the kind as well: a kind for which table_of() finds no table is not stored, whichever
    // table holds the record.
    static db::message_record& add_message(db::message_table_enum table, db::message_id_type id,
                                           be_message_subkind kind, std::string_view text,
                                           std::string_view key, db::source_file_id_type file,
                                           db::int_set range) {
        db::message_record r;
        r.message_id = id;
        r.message_key = {1, kind, intern(key)};
        r.message = intern(text);
        r.source_id = file;
        db::message_record* m = dbx::messages_tables::include(dbx::messages_table(table), r);
        m->inspection_range = range;
        return *m;
    }
    // Stores the occurrence and then links it to its message. Both steps are needed for a complete
    // database: the record alone is found by its own id, but occurrences_of() goes from a message
    // id to the set of its occurrence ids.
    static db::message_history_record& add_history(db::message_history_id_type id,
                                                   const db::message_record& m,
                                                   db::message_table_enum table,
                                                   db::source_history_id_type version,
                                                   db::source_position where, db::int_set range) {
        db::message_history_record r;
        r.message_history_id = id;
        r.message_id = m.message_id;
        r.annotation_or_error = table;
        r.history_id = version;
        db::message_history_record* h =
            dbx::message_history_tables::include(t().message_history, r);
        h->srcpos = where;
        h->index = 2;
        h->inspection_range = range;
        // The first occurrence of a message creates its set and later ones join it. Message 0 in
        // fill() gets the ids 0 and 1 this way.
        auto* set = dbx::msg_id_to_msg_history_mappings::lookup_or_insert_ptr(
            t().msg_id_to_msg_history_mapping, m.message_id);
        dbx::message_history_sets::include(*set, id);
        return *h;
    }

    // A small database holding every kind of record.
    static void fill() {
        // The ids must lie in the window opened before, since the records were allocated there.
        // The library path is set on inspection 1 only and the output directory on inspection 2
        // only, so both optional fields occur null and set. Inspection 2 is the single baseline.
        for (db::inspection_id_type id = 1; id <= 3; ++id) {
            dbx::inspection_record& r = dbx::inspection(id);
            r.inspection_id = id;
            r.start_time = intern("2026-01-0" + std::to_string(id) + " 10:00:00");
            r.library_file = intern("lib/project.lib");
            r.command_line = intern("auditra -lib \"lib/project.lib\" <all> & more");
            r.auditra_version = intern("4.2");
            r.original_library_path = id == 1 ? intern("/home/build/lib/") : no_spelling;
            r.output_directory = id == 2 ? intern("out/msgs") : no_spelling;
            r.is_baseline = id == 2;
            r.elapsed_time = 60 * id;
            r.num_class_included = 40;
            r.num_class_skipped = 1;
            r.estimated_number_of_lines = 9000;
            r.num_errors = 3;
            r.memory_usage = 512;
            r.frame_identifier = 417;
        }
        add_source(0, "src/a.adb", ids({1, 2, 3}), intern("ADA_LANGUAGE"), intern("orig/a.adb"));
        add_source(1, "src/b/B.java", ids({1, 3}));
        // No inspection holds this source, and no version refers to it, which tests that an empty
        // range is stored and read back as empty.
        add_source(2, "src/gone.adb", utils::arithmetic::int_sets::empty_set);
        // Versions 0 and 1 are two states of source 0 and split its range {1, 2, 3} into {1, 2}
        // and {3}. Version 2 belongs to source 1 and has no package, so the optional package name
        // is null once.
        add_version(0, 0, "2026-01-01 09:00:00", ids({1, 2}), intern("P"));
        add_version(1, 0, "2026-01-03 09:00:00", ids({3}), intern("P"));
        add_version(2, 1, "2026-01-01 09:30:00", ids({1, 3}));
        // The file name alone is enough to look this record up again, which the test of required
        // values relies on.
        db::gen_file_record g;
        g.file_name = intern("gen/a_gen.adb");
        g.file_timestamp = intern("2026-01-01 09:05:00");
        g.source_id = 0;
        dbx::gen_file_tables::include(t().generated_files, g)->inspection_range = ids({1, 2, 3});

        // One locator has a module only and the other a procedure too, so the procedure text is
        // written both null and set.
        dbx::message_locator_record module_level;
        module_level.locator_id = 0;
        module_level.module = intern("P");
        dbx::message_locator_tables::include(t().message_locators, module_level);
        dbx::message_locator_record in_proc;
        in_proc.locator_id = 1;
        in_proc.module = intern("P");
        in_proc.proc = intern("P.Run");
        dbx::message_locator_tables::include(t().message_locators, in_proc);

        using E = db::message_table_enum;
        // Messages 0, 1 and 2 cover three relations of key to text: the same, different only in
        // case, and different in wording. The last one also has quotes, a tab and a newline in its
        // text, which must be escaped to survive.
        db::message_record& check =
            add_message(E::ERROR, 0, be_message_subkind::NUMERIC_RANGE_CHECK,
                        "range check of X < 10", "range check of X < 10", 0, ids({1, 2, 3}));
        check.message_likelihood = intern("CHECK_MIGHT_FAIL");
        check.message_attributes = intern("TFTFTFTFTFTFTFTFTF");
        check.message_exception_id = intern("Constraint_Error");
        db::message_record& cased =
            add_message(E::ERROR, 1, be_message_subkind::PRECONDITION_CHECK,
                        "Precondition of P.Run", "precondition of p.run", 0, ids({3}));
        db::message_record& java =
            add_message(E::ERROR, 2, be_message_subkind::DEAD_STORE_WARNING,
                        "dead store \"x\"\ttab\nline", "dead store x", 1, ids({1, 3}));
        db::message_record& pre =
            add_message(E::ANNOTATION, 3, be_message_subkind::PRECONDITION_ANNOTATION, "X in 1..9",
                        "X", 0, ids({2, 3}));
        // This kind belongs to no stored table, so message 4 is in memory but not in the file.
        // After a round trip the annotation table holds message 3 alone.
        add_message(E::ANNOTATION, 4, be_message_subkind::NEW_OBJ_ANNOTATION, "new T", "new T", 0,
                    ids({3}));
        db::message_record& proc =
            add_message(E::SUBPROGRAM_ANNOTATION, 5, be_message_subkind::PROCEDURE_ANNOTATION,
                        "procedure Run", "Run", 0, ids({1, 2, 3}));
        // A message that no inspection holds and that has no occurrence; its empty range must
        // still read back. Its id is the highest one, which sets where numbering continues.
        add_message(E::ERROR, 6, be_message_subkind::UNKNOWN_CALL_WARNING, "call of Q", "call of Q",
                    0, utils::arithmetic::int_sets::empty_set);

        // Message 0 has two occurrences, one for each version of its source, and is written in the
        // long form. The other messages have one at most, which gives the short form.
        add_history(0, check, E::ERROR, 0, position(15, 3), ids({1, 2}));
        add_history(1, check, E::ERROR, 1, position(16, 3), ids({3}));
        add_history(2, cased, E::ERROR, 1, position(0, 2047), ids({3}));
        add_history(3, java, E::ERROR, 2, position(8, 2047), ids({1, 3}));
        add_history(4, pre, E::ANNOTATION, 1, position(3, 1), ids({2, 3}));
        add_history(5, proc, E::SUBPROGRAM_ANNOTATION, 0, position(1, 1), ids({1, 2}));

        // Refers to occurrence 4, the one of precondition annotation 3.
        dbx::precondition_record p;
        p.precondition_id = 0;
        p.message_history_id = 4;
        p.precondition_index = 1;
        dbx::precondition_tables::include(t().suspicious_preconditions, p);
        // Refers to occurrence 2, the one of precondition check 1. The callee module has to be
        // set, because the write of a check without it fails.
        dbx::precondition_check_record c;
        c.message_history_id = 2;
        c.callee_precondition_index = 1;
        c.callee_precondition_history_id = 1;
        c.callee_precondition_srcpos = position(0, 2047);
        c.callee_module = intern("P");
        dbx::precondition_check_tables::include(t().precondition_checks, c);
    }

    // Every written file in directory `d`, in the order the life cycle
    // writes them.
    static void write_all(const test_support::scratch_directory& d) {
        for (const std::string& name : written_names()) xml_files::write(named(name), d.file(name));
    }
    // Empties the tables and reads every file of `d` back in the order the
    // life cycle reads them.
    static void read_all(const test_support::scratch_directory& d) {
        dbx::reset();
        // The id file comes first because its bounds decide which inspections are allocated, and
        // the inspection records can only be read into allocated places.
        const dbx::id_record ids =
            xml_files::read_inspection_id(d.file("Current_Inspection_Id.xml"));
        open_window(ids.first_id, ids.last_id);
        // Reading Inspections.xml counts the baselines, so the count starts from 0 here; with the
        // records of fill() it ends at 1.
        dbx::the_tables().baseline_count = 0;
        for (const std::string& name : written_names())
            if (name != "Current_Inspection_Id.xml") xml_files::read(named(name), d.file(name));
    }

    // The one list behind write_all(), read_all() and the golden comparison, so a name added here
    // also needs a golden file. Preconditions.xml is not in it, and the test that needs that file
    // writes and reads it separately.
    static std::vector<std::string> written_names() {
        return {"Current_Inspection_Id.xml",
                "Inspections.xml",
                "Source_Files.xml",
                "Source_History.xml",
                "Generated_Files.xml",
                "Message_Locators.xml",
                "Error_Messages.xml",
                "Annotation_Messages.xml",
                "Subprogram_Annotation_Messages.xml",
                "Message_History.xml",
                "Suspicious_Preconditions.xml",
                "Precondition_Checks.xml"};
    }
};

TEST_F(DatabaseFiles, ADatabaseReadBackIsWrittenAgainByteForByteAndMatchesTheGoldenFiles) {
    fill();
    // The two directories hold the files before and after a round trip. These are compared byte
    // for byte, while the golden files are compared with sorted records, because their order may
    // come from a process that interned its texts in another order.
    test_support::scratch_directory first("dbfirst");
    write_all(first);
    read_all(first);
    EXPECT_EQ(dbx::the_tables().baseline_count, 1);
    test_support::scratch_directory second("dbsecond");
    write_all(second);
    const std::string golden = std::string(TRINDLE_TEST_DATA_DIR) + "/db/small_database/";
    for (const std::string& name : written_names()) {
        SCOPED_TRACE(name);
        const std::string text = test_support::scratch_directory::read_file(first.file(name));
        EXPECT_EQ(test_support::scratch_directory::read_file(second.file(name)), text);
        // TRINDLE_UPDATE_GOLDEN=1 writes the golden files afresh.
        if (std::getenv("TRINDLE_UPDATE_GOLDEN") != nullptr) {
            std::filesystem::create_directories(golden);
            // The stream is a temporary that closes at the end of this statement, so the file is
            // complete when it is read below.
            std::ofstream(golden + name, std::ios::binary) << text;
        }
        EXPECT_EQ(records_sorted(test_support::scratch_directory::read_file(golden + name)),
                  records_sorted(text));
    }
}

TEST_F(DatabaseFiles, ValuesReadBackAsTheyWereStored) {
    fill();
    test_support::scratch_directory d("dbvalues");
    write_all(d);
    read_all(d);
    // Optional fields null and set.
    const dbx::inspection_record& first = dbx::inspection(1);
    EXPECT_EQ(db::text(first.original_library_path), "/home/build/lib/");
    EXPECT_EQ(first.output_directory, no_spelling);
    EXPECT_FALSE(first.is_baseline);
    EXPECT_TRUE(dbx::inspection(2).is_baseline);
    EXPECT_EQ(db::text(dbx::inspection(2).output_directory), "out/msgs");
    EXPECT_EQ(db::text(first.command_line), "auditra -lib \"lib/project.lib\" <all> & more");
    EXPECT_EQ(dbx::source_file(1).language, no_spelling);
    EXPECT_EQ(members(dbx::source_file(1).inspection_range),
              (std::vector<db::inspection_id_type>{1, 3}));
    EXPECT_TRUE(ns::is_empty_set(dbx::source_file(2).inspection_range));
    EXPECT_EQ(dbx::source_version(2).package_name, no_spelling);
    // Keys: equal to the text, differing only in case, absent from the file.
    EXPECT_EQ(db::text(dbx::stored_message(0).message_key.key), "range check of X < 10");
    EXPECT_EQ(db::text(dbx::stored_message(1).message_key.key), "precondition of p.run");
    EXPECT_EQ(db::text(dbx::stored_message(2).message), "dead store \"x\"\ttab\nline");
    EXPECT_EQ(db::text(dbx::stored_message(0).message_likelihood), "CHECK_MIGHT_FAIL");
    EXPECT_EQ(db::text(dbx::stored_message(0).message_exception_id), "Constraint_Error");
    EXPECT_EQ(db::text(dbx::stored_message(0).message_attributes), "TFTFTFTFTFTFTFTFTF");
    EXPECT_EQ(dbx::stored_message(3).message_key.message_kind,
              be_message_subkind::PRECONDITION_ANNOTATION);
    EXPECT_EQ(dbx::messages_tables::count(t().annotation_messages), 1u)
        << "new-object annotations are not stored";
    EXPECT_TRUE(ns::is_empty_set(dbx::stored_message(6).inspection_range));
    // Positions: an omitted column reads back as not given, line 0 as 0.
    EXPECT_EQ(dbx::message_occurrence(3).srcpos.column(), 2047);
    EXPECT_EQ(dbx::message_occurrence(3).srcpos.line(), 8);
    EXPECT_EQ(dbx::message_occurrence(2).srcpos.line(), 0);
    EXPECT_EQ(dbx::message_occurrence(0).srcpos, position(15, 3));
    // A missing set counts as 0, so a lost link shows up as a failed comparison with 2 and not as
    // a null dereference.
    EXPECT_EQ(dbx::occurrences_of(0) != nullptr
                  ? dbx::message_history_sets::count(*dbx::occurrences_of(0))
                  : 0u,
              2u);
    EXPECT_EQ(dbx::precondition(0).message_history_id, 4);
    // The expectations inside the callback do not run for an empty table; the counter makes that
    // case fail too.
    int checks = 0;
    dbx::precondition_check_tables::iterate(
        t().precondition_checks, [&](const dbx::precondition_check_record& c) {
            ++checks;
            EXPECT_EQ(c.callee_precondition_srcpos, position(0, 2047));
            EXPECT_EQ(db::text(c.callee_module), "P");
        });
    EXPECT_EQ(checks, 1);
    // Numbering continues after the highest id read.
    EXPECT_EQ(t().message_count, 6);
}

// Both precondition files have one format; each is written from, and read
// into, its own table.
TEST_F(DatabaseFiles, EachPreconditionFileHoldsItsOwnTable) {
    fill();
    // Index 9 goes into the one table while fill() has put index 1 into the other, so a file read
    // into the wrong table shows up as a wrong or an extra index.
    dbx::precondition_record p;
    p.precondition_id = 1;
    p.message_history_id = 4;
    p.precondition_index = 9;
    dbx::precondition_tables::include(t().preconditions, p);
    test_support::scratch_directory d("dbpre");
    write_all(d);
    xml_files::write(named(db::preconditions_file_name), d.file("Preconditions.xml"));
    // Empties both precondition tables, and reads back only the suspicious one; the other is
    // loaded by the call that follows.
    read_all(d);
    xml_files::read(named(db::preconditions_file_name), d.file("Preconditions.xml"));
    const auto indexes = [](const dbx::precondition_tables::table& table) {
        std::vector<utils::natural> found;
        dbx::precondition_tables::iterate(table, [&](const dbx::precondition_record& r) {
            found.push_back(r.precondition_index);
        });
        return found;
    };
    EXPECT_EQ(indexes(t().preconditions), std::vector<utils::natural>{9});
    EXPECT_EQ(indexes(t().suspicious_preconditions), std::vector<utils::natural>{1});
}

// What the records of a database hold in their declared attributes: one
// line per record, and for each attribute whether some record holds a
// value other than a fresh record's.
struct attribute_survey {
    // One line per record and element, such as the element name followed by " Name=1/null" for a
    // number 1 without a text. Number and text are both shown, whichever of them the attribute
    // uses.
    std::vector<std::string> records;
    // Keyed by element and attribute, joined by a dot. An attribute enters the map as false when
    // it is first seen, so one that no record exercises is still listed and can be reported.
    std::map<std::string, bool> exercised;

    template <class Table, class Record>
    void add(std::string_view element, const Table& table, const Record& r) {
        // One default record for each record type, kept between calls; it supplies the values that
        // count as not exercised.
        static const Record fresh{};
        std::string line(element);
        for (const auto& a : table) {
            const rf::value v = a.field.get(r);
            const rf::value d = a.field.get(fresh);
            // Appended piece by piece, which keeps the compiler's overlap
            // warning of string concatenation quiet.
            line.append(" ")
                .append(a.name)
                .append("=")
                .append(std::to_string(v.number))
                .append("/");
            if (utils::spellings::is_proper_spelling(v.text))
                line.append("'").append(db::text(v.text)).append("'");
            else
                line.append("null");
            std::string name(element);
            name.append(".").append(a.name);
            // The reference stays tied to the map entry, so the result builds up over the records:
            // one record with a value other than the default is enough, and later ones cannot
            // clear it.
            bool& seen = exercised[name];
            seen = seen || v.number != d.number || v.text != d.text;
        }
        records.push_back(line);
    }
};

// Every record of the tables that the writers store.
attribute_survey survey_tables() {
    dbx::tables& t = dbx::the_tables();
    attribute_survey s;
    // Walks the current window, so the result depends on current_id_record as well as on the
    // inspections themselves.
    for (db::inspection_id_type id = t.current_id_record.first_id;
         id <= t.current_id_record.last_id; ++id)
        s.add("Inspection_Record", rf::inspection_attributes, dbx::inspection(id));
    dbx::source_files_tables::iterate(t.source_files, [&s](const db::source_file_record& r) {
        s.add("Source", rf::source_file_attributes, r);
    });
    dbx::source_history_tables::iterate(t.source_history, [&s](const db::source_history_record& r) {
        s.add("Hist", rf::source_history_attributes, r);
    });
    dbx::gen_file_tables::iterate(t.generated_files, [&s](const db::gen_file_record& r) {
        s.add("Gen_File", rf::gen_file_attributes, r);
    });
    dbx::message_locator_tables::iterate(t.message_locators,
                                         [&s](const dbx::message_locator_record& r) {
                                             s.add("Locator", rf::locator_attributes, r);
                                         });
    for (const auto* table :
         {&t.error_messages, &t.annotation_messages, &t.subprogram_annotation_messages})
        dbx::messages_tables::iterate(*table, [&s](const db::message_record& r) {
            // Leaves out the kinds that are not written. Without this test message 4 would be in
            // the survey before the round trip and missing from the one after it.
            db::message_table_enum stored_in;
            if (dbx::table_of(r.message_key.message_kind, stored_in))
                s.add("Message", rf::message_attributes, r);
        });
    dbx::message_history_tables::iterate(t.message_history,
                                         [&s](const db::message_history_record& r) {
                                             // One record feeds two attribute tables, one for the
                                             // message it belongs to and one for the occurrence.
                                             // The file has both on one element in the short form
                                             // and on two nested ones in the long form.
                                             s.add("Msg", rf::history_message_attributes, r);
                                             s.add("Msg/Hist", rf::occurrence_attributes, r);
                                         });
    dbx::precondition_tables::iterate(t.suspicious_preconditions,
                                      [&s](const dbx::precondition_record& r) {
                                          s.add("Precond", rf::precondition_attributes, r);
                                      });
    dbx::precondition_check_tables::iterate(
        t.precondition_checks, [&s](const dbx::precondition_check_record& r) {
            s.add("Check", rf::precondition_check_attributes, r);
        });
    // The tables are walked in their own order, which a round trip need not keep. Sorting makes
    // two surveys comparable as plain lists.
    std::sort(s.records.begin(), s.records.end());
    return s;
}

// Each attribute that a file's table declares is written and read back
// into its field; the fields that no table declares stay in memory only.
TEST_F(DatabaseFiles, EveryDeclaredAttributeSurvivesARoundTrip) {
    fill();
    // Values the small database leaves at a fresh record's.
    db::message_record repeated;
    repeated.message_id = 7;
    repeated.message_key = {0, be_message_subkind::DEAD_STORE_WARNING, intern("dead store y")};
    repeated.message = intern("dead store y");
    repeated.message_key_seq = 3;
    repeated.source_id = 0;
    dbx::messages_tables::include(t().error_messages, repeated)->inspection_range = ids({2});
    dbx::precondition_check_record located;
    located.message_history_id = 3;
    located.callee_precondition_index = 2;
    located.callee_precondition_history_id = 1;
    located.callee_precondition_srcpos = position(12, 5);
    located.callee_module = intern("Q");
    dbx::precondition_check_tables::include(t().precondition_checks, located);
    // No attribute table declares this field, so it does not appear in the survey. The surveys can
    // therefore be equal although the value is gone after the reading, as the expectation further
    // down shows.
    dbx::inspection(1).library_path = intern("/home/build/lib/");

    const attribute_survey before = survey_tables();
    for (const auto& [attribute, exercised] : before.exercised) EXPECT_TRUE(exercised) << attribute;
    // Every table of a written file is surveyed.
    for (std::string_view element : {"Inspection_Record", "Source", "Hist", "Gen_File", "Locator",
                                     "Message", "Msg", "Msg/Hist", "Precond", "Check"})
        EXPECT_TRUE(std::any_of(before.records.begin(), before.records.end(),
                                [element](const std::string& r) {
                                    // The space after the name must match too: "Msg" is also the
                                    // start of "Msg/Hist", where the next character is a slash.
                                    // The length is tested first so that the index is in range.
                                    return r.size() > element.size() &&
                                           r.compare(0, element.size(), element) == 0 &&
                                           r[element.size()] == ' ';
                                }))
            << element;
    test_support::scratch_directory d("dbdeclared");
    write_all(d);
    read_all(d);
    const attribute_survey after = survey_tables();
    EXPECT_EQ(after.records, before.records);
    EXPECT_EQ(dbx::inspection(1).library_path, no_spelling) << "kept in memory only";

    // The id file, whose record the reading of the others replaces.
    dbx::id_record& ids_written = t().current_id_record;
    // Every field gets a value other than the default. This part comes last because the window
    // shrinks to 2 and 3, and survey_tables() would then leave out inspection 1.
    ids_written = {2, 3, true};
    attribute_survey id_before;
    id_before.add("Last_Inspection", rf::id_attributes, ids_written);
    for (const auto& [attribute, exercised] : id_before.exercised)
        EXPECT_TRUE(exercised) << attribute;
    xml_files::write(named(db::current_inspection_id_file_name),
                     d.file("Current_Inspection_Id.xml"));
    attribute_survey id_after;
    id_after.add("Last_Inspection", rf::id_attributes,
                 xml_files::read_inspection_id(d.file("Current_Inspection_Id.xml")));
    EXPECT_EQ(id_after.records, id_before.records);
}

TEST_F(DatabaseFiles, EmptyTablesAreFilesOfThreeLines) {
    // Nothing is filled in, so the files consist of the XML header, the root's start and the
    // root's end. The reading at the end shows that such a file is accepted and adds no message.
    test_support::scratch_directory d("dbempty");
    xml_files::write(named(db::error_messages_file_name), d.file("Error_Messages.xml"));
    xml_files::write(named(db::message_history_file_name), d.file("Message_History.xml"));
    xml_files::write(named(db::source_files_file_name), d.file("Source_Files.xml"));
    EXPECT_EQ(test_support::scratch_directory::read_file(d.file("Error_Messages.xml")),
              "<?xml version=\"1.0\"?>\n<Messages>\n</Messages>\n");
    EXPECT_EQ(test_support::scratch_directory::read_file(d.file("Message_History.xml")),
              "<?xml version=\"1.0\"?>\n<Message_History>\n</Message_History>\n");
    EXPECT_EQ(test_support::scratch_directory::read_file(d.file("Source_Files.xml")),
              "<?xml version=\"1.0\"?>\n<Source_Files>\n</Source_Files>\n");
    xml_files::read(named(db::error_messages_file_name), d.file("Error_Messages.xml"),
                    db::no_inspection_id);
    EXPECT_TRUE(dbx::messages_tables::is_empty(t().error_messages));
}

TEST_F(DatabaseFiles, MessageHistoryHasItsShortAndLongForms) {
    fill();
    test_support::scratch_directory d("dbhist");
    xml_files::write(named(db::message_history_file_name), d.file("Message_History.xml"));
    const std::string text =
        test_support::scratch_directory::read_file(d.file("Message_History.xml"));
    // Message 3 has the single occurrence 4, so the occurrence's attributes stand on the Msg
    // element itself. Its range {2, 3} is one run and needs one Ids element.
    EXPECT_NE(text.find("<Msg Msg_Id=\"3\" Table=\"2\" Hist_Id=\"4\" Src_Id=\"1\" Line=\"3\" "
                        "Col=\"1\" Idx=\"2\">\n"
                        "<Ids Low=\"2\" High=\"3\"></Ids>\n</Msg>\n"),
              std::string::npos);
    // The column of occurrence 3 is 2047, so Col is left out. The range {1, 3} has a gap and takes
    // two Ids elements.
    EXPECT_NE(
        text.find("<Msg Msg_Id=\"2\" Table=\"0\" Hist_Id=\"3\" Src_Id=\"2\" Line=\"8\" Idx=\"2\">\n"
                  "<Ids Low=\"1\" High=\"1\"></Ids>\n<Ids Low=\"3\" High=\"3\"></Ids>\n</Msg>\n"),
        std::string::npos);
    // Message 0 has two occurrences, which become Hist children. The search stops before the first
    // child's id, so either of them may come first; occurrence 0 is then looked for on its own.
    const std::size_t long_form = text.find("<Msg Msg_Id=\"0\" Table=\"0\">\n<Hist Hist_Id=\"");
    ASSERT_NE(long_form, std::string::npos);
    EXPECT_NE(text.find("<Hist Hist_Id=\"0\" Src_Id=\"0\" Line=\"15\" Col=\"3\" Idx=\"2\">\n"
                        "<Ids Low=\"1\" High=\"2\"></Ids>\n</Hist>\n"),
              std::string::npos);
}

TEST_F(DatabaseFiles, ATextThatXmlCannotHoldFailsTheWriteAndLeavesNoFile) {
    add_source(0, "src/caf\xe9.adb", ids({1}));  // Latin-1, not UTF-8
    test_support::scratch_directory d("dbutf");
    try {
        xml_files::write(named(db::source_files_file_name), d.file("Source_Files.xml"));
        // FAIL records the failure and returns from the test; it does not throw, so the handler
        // below does not see it.
        FAIL() << "written";
    } catch (const utils::constraint_error& e) {
        // The failure text shows the offending byte as a decimal number: 0xe9 is 14 * 16 + 9 =
        // 233.
        EXPECT_NE(std::string(e.what()).find(
                      "Source_Files.xml: Source Name \"src/caf\\233.adb\" is not UTF-8"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(d.file("Source_Files.xml")));
}

TEST_F(DatabaseFiles, UnicodeAndMarkupCharactersRoundTrip) {
    // Two-byte and four-byte UTF-8 sequences, markup characters, both quotes and white space. A
    // parser turns a literal tab or line break in an attribute value into a space, so these return
    // intact only when written as character references. In the literal, a hex escape takes in
    // every hex digit that follows, so the next character must not be one.
    add_source(0, "src/\xc3\xa9t\xc3\xa9/<a&b>\"c'\t\r\n\xf0\x9f\x98\x80.adb", ids({1}));
    test_support::scratch_directory d("dbuni");
    xml_files::write(named(db::source_files_file_name), d.file("Source_Files.xml"));
    // Emptied and opened again, so that the name compared below can only come from the file.
    dbx::reset();
    open_window(1, 3);
    xml_files::read(named(db::source_files_file_name), d.file("Source_Files.xml"),
                    db::no_inspection_id);
    EXPECT_EQ(db::text(dbx::source_file(0).file_name),
              "src/\xc3\xa9t\xc3\xa9/<a&b>\"c'\t\r\n\xf0\x9f\x98\x80.adb");
}

// A text that a message file can carry (under the parser's default limit
// of 10 MB) grows when it is escaped for the database: 3,000,000 '>' are
// written as 12 MB, 3,000,000 '"' as 18 MB.  The next opening reads it
// back whole.
TEST_F(DatabaseFiles, ALongStoredTextReadsBackAlthoughItsEscapedFormPassesTheParsersDefaultLimits) {
    struct row {
        const char* what;
        char c;
        bool in_key;  // else in the message text
    };
    // The third row lies between the sizes given above: '&' is written as five characters, so
    // 3,000,000 of them take 15 MB.
    const std::vector<row> rows = {
        {"key of '>'", '>', true},
        {"message of '\"'", '"', false},
        {"key of '&'", '&', true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        dbx::reset();
        open_window(1, 3);
        const test_support::scratch_region region;  // the records the row adds
        add_source(0, "src/a.adb", ids({1}));
        const std::string long_text(3'000'000, r.c);
        add_message(db::message_table_enum::ERROR, 0, be_message_subkind::NUMERIC_RANGE_CHECK,
                    r.in_key ? "range check" : long_text, r.in_key ? long_text : "range check", 0,
                    ids({1, 3}));
        test_support::scratch_directory d("dblong");
        xml_files::write(named(db::error_messages_file_name), d.file("Error_Messages.xml"));
        // Confirms that the file really exceeds 10 MB, without which the reading below would not
        // exercise the limit.
        EXPECT_GT(std::filesystem::file_size(d.file("Error_Messages.xml")), 10'000'000u);
        // Only the messages and their id mapping are cleared, so message 0 must come from the file
        // while the source it refers to stays in place.
        dbx::messages_tables::free_table(t().error_messages);
        dbx::id_to_message_mappings::remove_all(t().id_to_message_mapping);
        xml_files::read(named(db::error_messages_file_name), d.file("Error_Messages.xml"),
                        db::no_inspection_id);
        const db::message_record& m = dbx::stored_message(0);
        EXPECT_EQ(db::text(r.in_key ? m.message_key.key : m.message).size(), long_text.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 3,000,000
        // characters. The line above already reports a difference in length.
        EXPECT_TRUE(db::text(r.in_key ? m.message_key.key : m.message) == long_text);
        EXPECT_EQ(members(m.inspection_range), (std::vector<db::inspection_id_type>{1, 3}));
        dbx::reset();  // no table points into the region past its end
    }
}

TEST_F(DatabaseFiles, AVersionWithoutRevisionIsWrittenWithAnEmptyOneAndReadsBackWithout) {
    add_source(0, "src/a.adb", ids({1}));
    // add_version() sets a revision, which is taken away again here. Unlike a check's callee
    // module, a null revision does not fail the write; the attribute is written with an empty
    // value.
    add_version(0, 0, "2026-01-01 09:00:00", ids({3})).revision_number = no_spelling;
    test_support::scratch_directory d("dbrev");
    xml_files::write(named(db::source_history_file_name), d.file("Source_History.xml"));
    EXPECT_NE(
        test_support::scratch_directory::read_file(d.file("Source_History.xml")).find(" Rev=\"\" "),
        std::string::npos);
    xml_files::read(named(db::source_history_file_name), d.file("Source_History.xml"),
                    db::no_inspection_id);
    EXPECT_EQ(dbx::source_version(0).revision_number, no_spelling);
}

TEST_F(DatabaseFiles, ANullTextThatIsAlwaysWrittenFailsTheWrite) {
    add_source(0, "src/a.adb", ids({1}));
    // The callee module is left null.
    dbx::precondition_check_record c;
    c.message_history_id = 2;
    dbx::precondition_check_tables::include(t().precondition_checks, c);
    test_support::scratch_directory d("dbnull");
    EXPECT_THROW(xml_files::write(named(db::precondition_checks_file_name),
                                  d.file("Precondition_Checks.xml")),
                 utils::constraint_error);
    EXPECT_FALSE(std::filesystem::exists(d.file("Precondition_Checks.xml")));
}

// A value that every record must hold and that a record lacks fails the
// write of its file, naming the file, the record's element and the
// attribute, and leaves no file: the set would not be one the next opening
// takes.
TEST_F(DatabaseFiles, ARequiredValueNotGivenFailsTheWrite) {
    struct row {
        std::string what;
        // Run after fill(), once for each row, since the records it changes do not exist while the
        // list is being built.
        std::function<void()> damage;
        std::string file;
        std::string failure;
    };
    // Occurrence 3 is the only one of its message and so has the short form, yet the failure names
    // the element Hist, because the occurrence's attributes belong to that element whichever form
    // is written. Index 0 counts as not given.
    const std::vector<row> rows = {
        {"an inspection without its start time",
         [] { dbx::inspection(2).start_time = no_spelling; }, "Inspections.xml",
         "Inspections.xml: Inspection_Record Start_Time is not given"},
        {"an occurrence at index 0", [] { dbx::message_occurrence(3).index = 0; },
         "Message_History.xml", "Message_History.xml: Hist Idx is not given"},
        {"a generated file without its time stamp",
         [] {
             db::gen_file_record g;
             g.file_name = intern("gen/a_gen.adb");
             dbx::gen_file_tables::lookup(t().generated_files, g)->file_timestamp = no_spelling;
         },
         "Generated_Files.xml", "Generated_Files.xml: Gen_File Tstamp is not given"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Every row starts from a fresh database, so the damage of one row cannot cause the
        // failure expected in the next.
        dbx::reset();
        open_window(1, 3);
        fill();
        r.damage();
        test_support::scratch_directory d("dbrequired");
        try {
            xml_files::write(named(r.file), d.file(r.file));
            // Unlike FAIL, this does not return, so the check for a left-over file and the
            // remaining rows still run.
            ADD_FAILURE() << "written";
        } catch (const utils::constraint_error& e) {
            EXPECT_NE(std::string(e.what()).find(r.failure), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(d.file(r.file)));
    }
}

}  // namespace
