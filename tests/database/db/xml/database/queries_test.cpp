/*
 * Fills an in-memory inspection database by hand through the dbx add functions and checks what the
 * queries answer about it: messages by file and by procedure, positions and indexes, precondition
 * data, generated files and baselines. The tests work on shared global state, namely the tables,
 * the configuration and the current inspection, which the fixture prepares. A source has to be
 * registered and added as a file before its version can be looked up, and messages and their
 * occurrences hang on that version. Several tests then start a later inspection to show which
 * answers depend on the inspection or file version asked about.
 */
#include "db/xml/database/queries.hpp"

#include <vector>

#include "support/history_database.hpp"
#include "support/scratch_region.hpp"
#include "utils/exceptions.hpp"

namespace {

namespace dbx = db::xml::database;
namespace queries = db::xml::database::queries;
using be::be_messages::be_message_subkind;
using utils::spellings::intern;
using utils::spellings::no_spelling;

// Gives each test an open database with inspection 1 as both first and current. A test moves on by
// calling start_inspection(first, current) itself; whatever store adds afterwards belongs to the
// new current inspection.
class Queries : public test_support::history_database_test {
protected:
    void SetUp() override {
        history_database_test::SetUp();
        config().database_path = intern(dir.file("hist"));
        // The queries look at current_database to tell whether a database is open, so it has to
        // match the configured path before a test runs. The baseline test shows the answer when it
        // is unset.
        tables().current_database = config().database_path;
        start_inspection(1, 1);
    }
    // Stores a message of the kind in the file, occurring at the line with
    // the index, in the current inspection; returns the stored record.
    db::message_record& store(db::spelling file, be_message_subkind kind, std::string_view key,
                              int line, utils::natural index = 1, bool occurs = true) {
        db::message_table_enum table;
        // The kind decides which table the occurrence goes into; a kind without a table fails the
        // test here.
        EXPECT_TRUE(dbx::table_of(kind, table));
        // Adding the file comes before version_of, whose record supplies both the source id for
        // the message and the history id for the occurrence. Tests call store repeatedly for one
        // file, so this also runs for a file already added.
        dbx::add_file(file, intern("pkg"), intern("ADA_LANGUAGE"), no_spelling);
        const db::source_history_record& v = version_of(file);
        // Every stored message gets the same locator, M and P, so tests that group by procedure
        // see all of them under one entry and must tell them apart by kind.
        const auto loc = dbx::message_locator_id(intern("M"), intern("P"));
        const auto r = dbx::add_one_message(intern("text"), no_spelling, v.source_id,
                                            {loc, kind, intern(key)}, 1);
        // Without an occurrence the message record still exists or is updated, but nothing ties it
        // to a line in this version, and last_occurrence keeps the value of the previous call.
        if (occurs)
            last_occurrence =
                dbx::add_one_message_history(table, r.message_id, {line, 1}, index, v.history_id);
        return dbx::stored_message(r.message_id);
    }
    static std::vector<db::message_record*> listed(const db::files_to_messages::mapping& m,
                                                   db::source_file_id_type file) {
        // A file that has no entry comes back as an empty list, so callers need no null check, but
        // they can't tell a missing entry from an empty one.
        const db::message_seqs::seq* s = db::files_to_messages::lookup_optional_cptr(m, file);
        if (s == nullptr) return {};
        const auto view = db::message_seqs::view(*s);
        return {view.begin(), view.end()};
    }

    // Set by store only when it adds an occurrence. A test that attaches precondition records to
    // an earlier message must copy this before the next store overwrites it.
    db::message_history_id_type last_occurrence = db::no_message_history_id;
    // The query results of a test are freed with its region.
    test_support::scratch_region region_{"Queries_Test_Pool"};
};

TEST_F(Queries, AnEmptyDatabaseAnswersWithNothing) {
    EXPECT_EQ(db::source_history_seqs::length(queries::source_files_in_inspection(1)), 0);
    db::files_to_messages::mapping files;
    queries::error_messages_for_files(1, files);
    queries::annotation_messages_for_files(1, files);
    queries::subp_annotations_for_files(1, files);
    EXPECT_TRUE(db::files_to_messages::is_empty(files));
    db::locator_to_messages::mapping procs;
    queries::annotations_for_procedures(1, procs);
    EXPECT_TRUE(db::locator_to_messages::is_empty(procs));
    EXPECT_EQ(dbx::messages_tables::count(queries::database_error_messages()), 0u);
}

// The presence test of the per-file queries is on the occurrence.
TEST_F(Queries, AMessageIsListedForTheInspectionsOfItsOccurrence) {
    const db::spelling a = source("a.adb");
    start_inspection(1, 2);
    db::message_record& m = store(a, be_message_subkind::DIVIDE_BY_ZERO_CHECK, "k", 10);
    start_inspection(1, 3);
    // The same key stored again in inspection 3 reaches the same record, so the range seen through
    // m now includes 3. As no occurrence is added, the range alone would list the message for
    // inspection 3, while the query must not.
    store(a, be_message_subkind::DIVIDE_BY_ZERO_CHECK, "k", 10, 1, false);
    EXPECT_TRUE(db::is_in_range(3, m.inspection_range));
    const db::source_file_id_type file = version_of(a).source_id;

    db::files_to_messages::mapping in2, in3, annotations;
    queries::error_messages_for_files(2, in2);
    queries::error_messages_for_files(3, in3);
    queries::annotation_messages_for_files(2, annotations);
    // The comparison is by address, so the mapping has to hold the stored record itself and not an
    // equal copy.
    EXPECT_EQ(listed(in2, file), std::vector<db::message_record*>{&m});
    EXPECT_TRUE(db::files_to_messages::is_empty(in3));
    EXPECT_TRUE(db::files_to_messages::is_empty(annotations));
}

TEST_F(Queries, MessagesByFileAndByProcedure) {
    const db::spelling a = source("a.adb");
    const db::spelling b = source("b.adb");
    db::message_record& e1 = store(a, be_message_subkind::DIVIDE_BY_ZERO_CHECK, "k1", 10);
    db::message_record& e2 = store(a, be_message_subkind::BOOLEAN_CHECK, "k2", 11);
    db::message_record& s = store(b, be_message_subkind::PROCEDURE_ANNOTATION, "p", 1);
    db::message_record& pre = store(b, be_message_subkind::PRECONDITION_ANNOTATION, "pre", 2);
    db::files_to_messages::mapping errors, subps;
    queries::error_messages_for_files(1, errors);
    queries::subp_annotations_for_files(1, subps);
    auto in_a = listed(errors, version_of(a).source_id);
    // Both sides are sorted by address because the test does not fix the order in which a file's
    // messages are listed.
    std::sort(in_a.begin(), in_a.end());
    std::vector<db::message_record*> both{&e1, &e2};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(in_a, both);
    EXPECT_TRUE(listed(errors, version_of(b).source_id).empty());
    EXPECT_EQ(listed(subps, version_of(b).source_id), std::vector<db::message_record*>{&s});

    db::locator_to_messages::mapping procs;
    queries::annotations_for_procedures(1, procs);
    const db::message_seqs::seq* at =
        db::locator_to_messages::lookup_optional_cptr(procs, pre.message_key.locator_id);
    ASSERT_NE(at, nullptr);
    // All four messages share the locator, so a length of 1 shows that the two checks and the
    // procedure annotation are left out and only the precondition remains.
    EXPECT_EQ(db::message_seqs::length(*at), 1);
    EXPECT_EQ(db::message_seqs::nth(*at, 1), &pre);
    EXPECT_EQ(db::text(queries::message_source_file(pre)), "src/b.adb");
    EXPECT_EQ(db::text(queries::message_module(pre)), "M");
    EXPECT_EQ(db::text(queries::message_procedure(pre)), "P");
}

TEST_F(Queries, WhereAStoredMessageOccurs) {
    const db::spelling a = source("a.adb", 2);
    db::message_record& m = store(a, be_message_subkind::DIVIDE_BY_ZERO_CHECK, "k", 10, 4);
    // Taken before the second inspection, since version_of(a) answers with the newer record once
    // the file has been added again below.
    const db::source_history_record& old_version = version_of(a);
    db::message_record& subp = store(a, be_message_subkind::PROCEDURE_ANNOTATION, "p", 3, 2);
    start_inspection(1, 2);
    source("a.adb", 0);
    dbx::add_file(a, intern("pkg"), intern("ADA_LANGUAGE"), no_spelling);
    const db::source_history_record& new_version = version_of(a);

    db::message_record probe;  // only the identity
    probe.message_key = m.message_key;
    // Key and sequence number are all the probe carries, so the query has to find the stored
    // message by these rather than by its id.
    probe.message_key_seq = 1;
    EXPECT_EQ(queries::get_source_position_for_error_message(old_version, probe),
              utils::messages::source_position(10, 1));
    // A known message that does not occur in the version asked about gives the null position. That
    // differs from the unknown key at the end of the test, which throws.
    EXPECT_EQ(queries::get_source_position_for_error_message(new_version, probe),
              utils::messages::null_source_position);
    EXPECT_EQ(queries::get_source_position_for_subp_annotation(old_version, subp),
              utils::messages::source_position(3, 1));
    EXPECT_EQ(queries::get_message_index(old_version, m), 4);
    // The index falls back to 1 where the message has no occurrence, so 1 can mean either a stored
    // index of 1 or nothing found.
    EXPECT_EQ(queries::get_message_index(new_version, m), 1);
    EXPECT_EQ(queries::get_message_index(old_version, subp), 2);
    probe.message_key.key = intern("never stored");
    EXPECT_THROW(queries::get_source_position_for_error_message(old_version, probe),
                 utils::constraint_error);
}

TEST_F(Queries, PreconditionIndexDefaultsToOneWithoutARecord) {
    const db::spelling a = source("a.adb");
    db::message_record& pre = store(a, be_message_subkind::PRECONDITION_ANNOTATION, "pre", 2);
    // Kept now because storing the next message replaces last_occurrence.
    const db::message_history_id_type pre_occurrence = last_occurrence;
    db::message_record& suspicious =
        store(a, be_message_subkind::SUSPICIOUS_PRECONDITION_WARNING, "s", 3);
    const db::source_history_record& v = version_of(a);
    // An occurrence without a precondition record, as left by a database
    // whose preconditions were lost.
    EXPECT_EQ(queries::precondition_index(v, pre), 1);
    // The two records go to different files and carry different numbers, 5 and 6, so an answer
    // taken from the wrong one would show.
    dbx::add_one_precondition(pre_occurrence, 5, db::preconditions_file_name);
    dbx::add_one_precondition(last_occurrence, 6, db::suspicious_preconditions_file_name);
    EXPECT_EQ(queries::precondition_index(v, pre), 5);
    EXPECT_EQ(queries::precondition_index(v, suspicious), 6);
    db::message_record& check = store(a, be_message_subkind::DIVIDE_BY_ZERO_CHECK, "c", 4);
    // The default of 1 covers a missing record only; a message of a kind that has no precondition
    // index is an error.
    EXPECT_THROW(queries::precondition_index(v, check), utils::constraint_error);
}

TEST_F(Queries, APreconditionCheckWithoutItsRecordHasTheDefaults) {
    const db::spelling a = source("a.adb");
    const db::spelling callee = source("callee.adb");
    db::message_record& check = store(a, be_message_subkind::PRECONDITION_CHECK, "c", 4);
    const db::source_history_record& v = version_of(a);
    // The occurrence exists but has no precondition check record yet, so each query answers with
    // its own placeholder instead of failing.
    EXPECT_EQ(queries::precond_check_callee_precondition_index(v, check), 1);
    EXPECT_EQ(db::text(queries::precond_check_callee_file_name(v, check)), "Source not found");
    EXPECT_EQ(db::text(queries::precond_check_callee_package_name(v, check)), "Unknown_Package");
    EXPECT_EQ(queries::precond_check_callee_precondition_srcpos(v, check),
              utils::messages::source_position(1, 1));

    dbx::add_file(callee, intern("callee_pkg"), intern("ADA_LANGUAGE"), no_spelling);
    // The record itself holds index 3 and position 7:2. The file name and package are not passed
    // here, so they are reached through the callee's history id, which is why the callee is added
    // as a file first.
    dbx::add_one_precondition_check(last_occurrence, 3, {7, 2}, intern("Callee"),
                                    version_of(callee).history_id);
    EXPECT_EQ(queries::precond_check_callee_precondition_index(v, check), 3);
    EXPECT_EQ(db::text(queries::precond_check_callee_file_name(v, check)), "src/callee.adb");
    EXPECT_EQ(db::text(queries::precond_check_callee_package_name(v, check)), "callee_pkg");
    EXPECT_EQ(queries::precond_check_callee_precondition_srcpos(v, check),
              utils::messages::source_position(7, 2));
}

TEST_F(Queries, FilesAndGeneratedFilesOfAnInspection) {
    const db::spelling a = source("a.java");
    const db::spelling cls = source("a.class");
    start_inspection(1, 2);
    // The file is added only after inspection 2 has started, so inspection 1 lists nothing
    // although the source was registered during it.
    dbx::add_file(a, intern("pkg"), intern("JAVA_LANGUAGE"), no_spelling);
    dbx::add_generated_files(a, cls);
    const auto in2 = queries::source_files_in_inspection(2);
    ASSERT_EQ(db::source_history_seqs::length(in2), 1);
    EXPECT_EQ(db::source_history_seqs::nth(in2, 1).history_id, version_of(a).history_id);
    EXPECT_EQ(db::source_history_seqs::length(queries::source_files_in_inspection(1)), 0);
    const auto gen = queries::get_generated_files(2, intern("src/a.java"));
    ASSERT_EQ(db::gen_file_seqs::length(gen), 1);
    EXPECT_EQ(db::text(db::gen_file_seqs::nth(gen, 1).file_name), "src/a.class");
    EXPECT_EQ(db::gen_file_seqs::length(queries::get_generated_files(1, intern("src/a.java"))), 0);
    // File names are matched with case, so src/A.java does not find src/a.java.
    EXPECT_EQ(db::gen_file_seqs::length(queries::get_generated_files(2, intern("src/A.java"))), 0);

    // Files generated after a look are found by the next one, in the table's
    // order, and a generated file given to another source moves with it.
    const db::spelling b = source("b.java");
    dbx::add_file(b, intern("pkg"), intern("JAVA_LANGUAGE"), no_spelling);
    dbx::add_generated_files(a, source("a$1.class"));
    dbx::add_generated_files(b, source("b.class"));
    const auto names_of = [](db::spelling file) {
        std::vector<std::string> names;
        const auto gen = queries::get_generated_files(2, file);
        for (int i = 1; i <= db::gen_file_seqs::length(gen); ++i)
            names.emplace_back(db::text(db::gen_file_seqs::nth(gen, i).file_name));
        return names;
    };
    std::vector<std::string> in_table_order;
    // The expected order is read from the table itself, leaving out the one file that belongs to
    // b, so the test does not depend on how the table happens to order its entries.
    dbx::gen_file_tables::iterate(dbx::the_tables().generated_files,
                                  [&](const db::gen_file_record& g) {
                                      if (db::text(g.file_name) != "src/b.class")
                                          in_table_order.emplace_back(db::text(g.file_name));
                                  });
    EXPECT_EQ(names_of(intern("src/a.java")), in_table_order);
    EXPECT_EQ(names_of(intern("src/b.java")), std::vector<std::string>{"src/b.class"});
    // a.class now belongs to b. The list for a shrinks to a$1.class and the list for b grows to
    // two, of which only the number is checked because the order is the table's.
    dbx::add_generated_files(b, cls);
    EXPECT_EQ(names_of(intern("src/a.java")), std::vector<std::string>{"src/a$1.class"});
    EXPECT_EQ(names_of(intern("src/b.java")).size(), 2u);
}

TEST_F(Queries, InspectionFacts) {
    start_inspection(1, 3);
    dbx::inspection(2).start_time = intern("2026-Jan-02 10:00:00");
    dbx::inspection(3).is_baseline = true;
    EXPECT_EQ(queries::date_and_time_of_inspection(2, false), "2026-Jan-02 10:00:00");
    EXPECT_EQ(queries::date_and_time_of_inspection(2, true), "0000-00-00");
    // With the flag set the placeholder date is returned even for inspection 99, which does not
    // exist; without it the same number throws.
    EXPECT_EQ(queries::date_and_time_of_inspection(99, true), "0000-00-00");
    EXPECT_THROW(queries::date_and_time_of_inspection(99, false), utils::constraint_error);
    EXPECT_TRUE(queries::is_baseline_inspection(3));
    EXPECT_EQ(queries::baseline_inspection_count(), 1);  // the current inspection counts too
}

// Counts baselines backwards from just before the current inspection. With baselines 2 and 4 and
// current 6, asking for one gives 4 and asking for two gives 2. Asking for none, or for more than
// are stored, gives the first inspection. In the last row one baseline is stored, so one is not
// too many, but it is the current inspection itself, and the answer is no_inspection_id rather
// than 2.
TEST_F(Queries, TheBaselineRule) {
    struct row {
        const char* what;
        std::vector<db::inspection_id_type> baselines;
        db::inspection_id_type first, current;
        utils::natural asked;
        db::inspection_id_type expected;
    };
    const row rows[] = {
        {"two back among {2,4}", {2, 4}, 1, 6, 2, 2},
        {"one back among {2,4}", {2, 4}, 1, 6, 1, 4},
        {"more asked than stored", {3}, 1, 5, 2, 1},
        {"no baseline", {}, 1, 5, 2, 1},
        {"none asked", {2, 4}, 1, 6, 0, 1},
        {"only the current one", {}, 3, 3, 2, 3},
        {"not reached before the first", {5}, 2, 6, 1, 5},
        {"the current baseline is not counted back", {6}, 2, 6, 1, db::no_inspection_id},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        start_inspection(r.first, r.current);
        for (db::inspection_id_type id : r.baselines) dbx::inspection(id).is_baseline = true;
        // The flags are written straight into the inspection records, so the stored count has to
        // be set to agree with them.
        tables().baseline_count = static_cast<utils::natural>(r.baselines.size());
        EXPECT_EQ(queries::get_baseline_inspection(r.asked), r.expected);
        db::xml::database::reset();
        // The path is set again after each reset so that the next row runs with a database open.
        tables().current_database = config().database_path;
    }
    // An unset path is answered with no_inspection_id instead of an exception.
    tables().current_database = no_spelling;
    EXPECT_EQ(queries::get_baseline_inspection(2), db::no_inspection_id) << "no database open";
}

}  // namespace
