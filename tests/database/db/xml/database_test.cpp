/*
 * Stores source files, messages, occurrences, preconditions and inspection records in the
 * in-memory database tables, then reads the tables back to check identity, versioning and id
 * numbering. The tables, the configuration and the partition files are global state, so the
 * fixture resets them before and after a test. A test moves on to a later inspection by replacing
 * the current id record while the tables stay filled, and records touched after that are marked
 * with the new inspection. Messages refer to file ids, and occurrences to message ids and source
 * versions, so the file is stored before a message is added through the database functions.
 */
#include "db/xml/database.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "st/inspection_configuration.hpp"
#include "support/fd_capture.hpp"
#include "support/scratch_directory.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"

namespace {

namespace dbx = db::xml::database;
namespace config = st::inspection_configuration;
using be::be_messages::be_message_subkind;
using utils::spellings::intern;
using utils::spellings::no_spelling;

// Turns a range into a list that can be compared, by testing the candidates 1 to 10 one by one.
// Ids above 10 would go unseen, so tests that use it must keep to low inspection numbers.
std::vector<db::inspection_id_type> ids_of(db::int_set range) {
    std::vector<db::inspection_id_type> ids;
    for (db::inspection_id_type id = 1; id <= 10; ++id)
        if (db::is_in_range(id, range)) ids.push_back(id);
    return ids;
}

// A library at the top of a scratch directory and empty tables, in
// inspection 1.
class DatabaseTables : public ::testing::Test {
protected:
    void SetUp() override {
        config::reset();
        dbx::reset();
        db::reset_partition_files();
        // Set after the resets, which would otherwise discard it. Names below the directory of
        // this library are stored relative to it: src/a.adb in the scratch directory is stored as
        // src/a.adb, not under its full path.
        config::inspection().library_file_name = intern(dir.file("lib.lib"));
        std::filesystem::create_directories(dir.path() / "src");
        start_inspection(1);
    }
    // The tables and the configuration outlive the fixture object, so without these resets the
    // next test in the process could find records of this one.
    void TearDown() override {
        dbx::reset();
        db::reset_partition_files();
        config::reset();
    }
    // Replaces only the id record. It creates no inspection record, so a test that needs
    // dbx::inspection must allocate one itself, and it clears no table, so calling it again acts
    // like a later run over the data stored so far.
    static void start_inspection(db::inspection_id_type id) {
        dbx::the_tables().current_id_record = {1, id, false};
    }
    // Writes the source file (dated `age` hours back) and returns its full name.
    db::spelling source(const std::string& name, int age = 0) {
        const std::string path = dir.write_file("src/" + name, "x\n");
        // Writing the file sets its modification time to now, so the age has to be applied
        // afterwards. Tests use ages whole hours apart, which keeps the time stamps different even
        // when their text is no finer than a second.
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(age));
        return intern(path);
    }
    // Returns the stored record itself, not a copy, because the callback takes it by reference.
    // Callers rely on this: they compare addresses and see later updates through the same
    // reference.
    static db::source_file_record& only_file() {
        EXPECT_EQ(dbx::source_files_tables::count(dbx::the_tables().source_files), 1u);
        db::source_file_record* found = nullptr;
        dbx::source_files_tables::iterate(dbx::the_tables().source_files,
                                          [&](db::source_file_record& f) { found = &f; });
        return *found;
    }
    // Lookups compare this key, so a test that searches for a message must build the same locator,
    // kind and text that it was added with.
    static db::message_key_record key(std::string_view text, be_message_subkind kind,
                                      db::message_locator_id_type loc = 0) {
        return {loc, kind, intern(text)};
    }

    test_support::scratch_directory dir{"dbtables"};
};

// The second call finds the record of the first by its name and updates it. The language is
// overwritten and the check count starts again at 0, while the original source name, the single
// version and the range {1} stay.
TEST_F(DatabaseTables, SameFileAddedTwiceInOneRunIsOneFileAndOneVersion) {
    const db::spelling a = source("a.adb");
    dbx::add_file(a, intern("P"), intern("ADA_LANGUAGE"), intern("orig/a.adb"));
    db::source_file_record& f = only_file();
    EXPECT_EQ(utils::spellings::to_string(f.file_name), "src/a.adb");
    // A version is found by its file id together with the text of the time stamp, so the stamp is
    // read from disk here just as a caller would have to.
    const db::source_history_id_type version = dbx::get_history_file_id(
        f.file_id,
        utils::files::image(utils::files::get_timestamp(utils::spellings::string_ref(a))));
    be::be_messages::check_count_array counts{};
    // The other counters are zero, so this 4 is what number_of_checks shows. A value other than 0
    // is needed to prove that the second add_file clears the count.
    counts.counts[0] = 4;
    dbx::update_file_check_count(version, counts);
    EXPECT_EQ(dbx::source_version(version).number_of_checks, 4);

    dbx::add_file(a, intern("P"), intern("JAVA_LANGUAGE"), intern("other/a.adb"));
    // Equal addresses show that the record was changed in place, which also means that f may still
    // be used in the checks below.
    EXPECT_EQ(&only_file(), &f);
    EXPECT_EQ(dbx::source_history_tables::count(dbx::the_tables().source_history), 1u);
    EXPECT_EQ(ids_of(f.inspection_range), std::vector<db::inspection_id_type>{1});
    EXPECT_EQ(dbx::source_version(version).number_of_checks, 0);  // counted again in this run
    EXPECT_EQ(utils::spellings::to_string(f.language), "JAVA_LANGUAGE");
    EXPECT_EQ(utils::spellings::to_string(f.original_source_name),
              "orig/a.adb");  // the first one stays
    EXPECT_TRUE(dbx::the_tables().modified_tables.contains(dbx::table_kind_enum::FILE_TABLES));
    EXPECT_TRUE(db::file_in_current_partition(dbx::source_version(version)));
}

// Inspection 1 sees the file dated two hours back and inspection 2 sees it dated now. The file
// keeps its id and its range grows to {1, 2}, while the old version stays at {1} and the new one
// gets {2}.
TEST_F(DatabaseTables, AChangedTimeStampGivesANewVersionOfTheSameFile) {
    const db::spelling a = source("a.adb", 2);
    dbx::add_file(a, intern("P"), intern("ADA_LANGUAGE"), no_spelling);
    const db::source_file_id_type file = only_file().file_id;
    const std::string old_stamp =
        utils::files::image(utils::files::get_timestamp(utils::spellings::string_ref(a)));
    const db::source_history_id_type old_version = dbx::get_history_file_id(file, old_stamp);

    start_inspection(2);
    // The name and the contents are the same as before, so only the time stamp tells the two
    // versions apart. The result is dropped because it would equal a.
    source("a.adb", 0);
    dbx::add_file(a, intern("P"), intern("ADA_LANGUAGE"), no_spelling);
    EXPECT_EQ(only_file().file_id, file);
    const std::string new_stamp =
        utils::files::image(utils::files::get_timestamp(utils::spellings::string_ref(a)));
    // With equal stamps both lookups would give the same version and the checks below would mean
    // nothing, so the test stops here in that case.
    ASSERT_NE(new_stamp, old_stamp);
    const db::source_history_id_type new_version = dbx::get_history_file_id(file, new_stamp);
    EXPECT_NE(new_version, old_version);
    EXPECT_EQ(ids_of(dbx::source_version(old_version).inspection_range),
              std::vector<db::inspection_id_type>{1});
    EXPECT_EQ(ids_of(dbx::source_version(new_version).inspection_range),
              std::vector<db::inspection_id_type>{2});
    EXPECT_EQ(ids_of(only_file().inspection_range), (std::vector<db::inspection_id_type>{1, 2}));
    // A known file with a stamp that was not stored is an error, not a silent "no version" result.
    EXPECT_THROW(dbx::get_history_file_id(file, "1999-Jan-01 00:00:00"), utils::constraint_error);
}

// Differs from the previous test in that no new inspection starts between the two calls. The stamp
// taken first then holds for the whole inspection, so one file does not end up with two versions
// that both belong to inspection 1.
TEST_F(DatabaseTables, AFileChangedDuringAnInspectionKeepsTheVersionItFirstShowed) {
    const db::spelling a = source("a.adb", 2);
    const std::string first_stamp =
        utils::files::image(utils::files::get_timestamp(utils::spellings::string_ref(a)));
    dbx::add_file(a, intern("P"), intern("ADA_LANGUAGE"), no_spelling);
    source("a.adb", 0);  // changed on disk while the inspection is stored
    dbx::add_file(a, intern("P"), intern("ADA_LANGUAGE"), no_spelling);
    EXPECT_EQ(dbx::source_history_tables::count(dbx::the_tables().source_history), 1u);
    // The answer is the remembered stamp, not the one now on disk, which is two hours later.
    EXPECT_EQ(dbx::file_timestamp_image(a), first_stamp);
    EXPECT_NO_THROW(dbx::get_history_file_id(only_file().file_id, first_stamp));
}

TEST_F(DatabaseTables, AMemberOfAnArchiveIsDatedByTheArchive) {
    // The member path runs through a regular file, so the member has no date of its own on disk.
    // The age of five hours makes sure that a version dated with the current time would not be
    // found below.
    const db::spelling jar = source("x.jar", 5);
    const std::string member = utils::spellings::to_string(jar) + "/pkg/A.java";
    dbx::add_file(intern(member), intern("pkg"), intern("JAVA_LANGUAGE"), no_spelling);
    EXPECT_EQ(utils::spellings::to_string(only_file().file_name), "src/x.jar/pkg/A.java");
    EXPECT_NO_THROW(dbx::get_history_file_id(
        only_file().file_id,
        utils::files::image(utils::files::get_timestamp(utils::spellings::string_ref(jar)))));
}

TEST_F(DatabaseTables, APackageNameThatBecomesEmptyIsNoticed) {
    const db::spelling a = source("a.adb");
    dbx::add_file(a, intern("P"), intern("ADA_LANGUAGE"), no_spelling);
    {
        // Descriptor 1 is the standard output. The inner block ends this capture before the next
        // one starts, so the two do not overlap.
        test_capture::fd_capture out(1);
        dbx::add_file(a, intern("Q"), intern("ADA_LANGUAGE"), no_spelling);  // P to Q: nothing
        EXPECT_EQ(out.text(), "");
    }
    test_capture::fd_capture out(1);
    dbx::add_file(a, no_spelling, intern("ADA_LANGUAGE"), no_spelling);
    // The message gives the full name as passed in, not the library-relative one. It says Q, not
    // P, which shows that the silent change before was stored.
    EXPECT_EQ(out.text(), "Change in package name for " + utils::spellings::to_string(a) +
                              "; was Q, now empty\n");
    // The emptied name also reaches the version record, not just the file record.
    dbx::source_history_tables::iterate(
        dbx::the_tables().source_history, [](db::source_history_record& v) {
            EXPECT_FALSE(utils::spellings::is_proper_spelling(v.package_name));
        });
}

// A name that is not stored yet is added under its library-relative name;
// the id returned is the one of the record actually stored, not a second
// lookup of the name as given (which finds nothing).
TEST_F(DatabaseTables, GetSourceFileIdOfANewAbsoluteNameReturnsTheStoredRecord) {
    const db::spelling a = source("new.adb");
    const db::source_file_id_type id = dbx::get_source_file_id(a);
    const db::source_file_record& f = dbx::source_file(id);
    EXPECT_EQ(utils::spellings::to_string(f.file_name), "src/new.adb");
    // A bare name tells neither language nor package, so both are filled with a placeholder. The
    // original source name is left empty instead, and a version record is still created.
    EXPECT_EQ(utils::spellings::to_string(f.language), "Unknown");
    EXPECT_EQ(utils::spellings::to_string(f.latest_package_name), "Unknown");
    EXPECT_FALSE(utils::spellings::is_proper_spelling(f.original_source_name));
    EXPECT_EQ(dbx::source_history_tables::count(dbx::the_tables().source_history), 1u);
    EXPECT_EQ(dbx::get_source_file_id(intern("src/new.adb")),
              id);  // the stored name is found as is
}

TEST_F(DatabaseTables, MessagesGoToTheTableOfTheirKind) {
    const db::spelling a = source("a.adb");
    const db::source_file_id_type file = dbx::get_source_file_id(a);
    // When stored is false the kind has no table, and the table field is left at its default and
    // not read.
    struct row {
        be_message_subkind kind;
        bool stored;
        db::message_table_enum table;
    };
    const row rows[] = {
        {be_message_subkind::DIVIDE_BY_ZERO_CHECK, true, db::message_table_enum::ERROR},
        {be_message_subkind::CHECK_FAILS_ON_EVERY_CALL_ERROR, true, db::message_table_enum::ERROR},
        {be_message_subkind::DEAD_BLOCK_CONTINUATION_WARNING, true, db::message_table_enum::ERROR},
        {be_message_subkind::LOCAL_LOCK_OF_GLOBAL_OBJECT, true, db::message_table_enum::ERROR},
        {be_message_subkind::PRECONDITION_ANNOTATION, true, db::message_table_enum::ANNOTATION},
        {be_message_subkind::LOCALLY_UNUSED_STORE_ANNOTATION, true,
         db::message_table_enum::ANNOTATION},
        {be_message_subkind::PROCEDURE_ANNOTATION, true,
         db::message_table_enum::SUBPROGRAM_ANNOTATION},
        {be_message_subkind::END_MODULE_ANNOTATION, true,
         db::message_table_enum::SUBPROGRAM_ANNOTATION},
        {be_message_subkind::INPUT_ANNOTATION, false, {}},
        {be_message_subkind::NEW_OBJ_ANNOTATION, false, {}},
    };
    for (const row& r : rows) {
        // The key text, the file and the sequence number 1 are the same for every row, so the kind
        // alone makes the messages distinct. If kinds were not part of the key, later rows would
        // find an earlier message again.
        const auto result =
            dbx::add_one_message(intern("text"), no_spelling, file, key("k", r.kind), 1);
        if (!r.stored) {
            EXPECT_EQ(result.message_id, db::no_message_id);
            continue;
        }
        // Only the key and its sequence number are filled in, since these are what the lookup goes
        // by. The id is left out because it is what the test wants to learn.
        db::message_record probe;
        probe.message_key = key("k", r.kind);
        probe.message_key_seq = 1;
        const db::message_record* m =
            dbx::messages_tables::lookup(dbx::messages_table(r.table), probe);
        ASSERT_NE(m, nullptr) << static_cast<int>(r.kind);
        EXPECT_EQ(m->message_id, result.message_id);
        // Answers for the error table alone: the same probe gives true for ERROR rows and false
        // for messages that are stored as annotations.
        EXPECT_EQ(dbx::error_message_exists(probe), r.table == db::message_table_enum::ERROR);
    }
    // Eight of the ten rows are stored. The two refused kinds must not use up a count.
    EXPECT_EQ(dbx::the_tables().message_count, 8);
}

TEST_F(DatabaseTables, AMessageSeenAgainKeepsItsIdentityAndReturnsItsOldAttributes) {
    const db::spelling a = source("a.adb");
    const db::source_file_id_type file = dbx::get_source_file_id(a);
    // A locator stands for the pair of names: the same pair gives the same id again, and leaving
    // out the second name gives another one.
    const db::message_locator_id_type loc = dbx::message_locator_id(intern("Pkg"), intern("Proc"));
    EXPECT_EQ(dbx::message_locator_id(intern("Pkg"), intern("Proc")), loc);
    EXPECT_NE(dbx::message_locator_id(intern("Pkg"), no_spelling), loc);

    const auto first = dbx::add_one_message(intern("t1"), no_spelling, file,
                                            key("k", be_message_subkind::BOOLEAN_CHECK, loc), 1);
    EXPECT_FALSE(utils::spellings::is_proper_spelling(first.old_attributes));
    // Gives the message attributes to hand back. The next inspection can then tell the old values
    // from the empty ones that a new message returns.
    dbx::update_error_message(first.message_id, intern("TFTFTFTFTFTFTFTFTF"), intern("t1"),
                              intern("CHECK_MIGHT_FAIL"), no_spelling);
    start_inspection(2);
    // The text changes from t1 to t2 but the key does not, so the stored message is found, its
    // text is replaced and inspection 2 is added to its range.
    const auto again = dbx::add_one_message(intern("t2"), no_spelling, file,
                                            key("k", be_message_subkind::BOOLEAN_CHECK, loc), 1);
    EXPECT_EQ(again.message_id, first.message_id);
    EXPECT_EQ(utils::spellings::to_string(again.old_attributes), "TFTFTFTFTFTFTFTFTF");
    const db::message_record& m = dbx::stored_message(first.message_id);
    EXPECT_EQ(utils::spellings::to_string(m.message), "t2");
    EXPECT_EQ(ids_of(m.inspection_range), (std::vector<db::inspection_id_type>{1, 2}));
    // The key text counts exactly.
    EXPECT_NE(dbx::add_one_message(intern("t"), no_spelling, file,
                                   key("K", be_message_subkind::BOOLEAN_CHECK, loc), 1)
                  .message_id,
              first.message_id);
    // No message has this id, and updating one that is not there throws instead of creating it.
    EXPECT_THROW(dbx::update_annotation(12345, intern("x")), utils::constraint_error);
}

TEST_F(DatabaseTables, AnOccurrenceThatMovedKeepsItsIdentity) {
    const db::spelling a = source("a.adb", 3);
    const db::source_file_id_type file = dbx::get_source_file_id(a);
    // Version ids run up from 1, so directly after a version is added the count is also the id of
    // the newest one. The same trick gives v2 below.
    const db::source_history_id_type v1 =
        dbx::the_tables().source_history_count;  // the one version
    const auto msg = dbx::add_one_message(intern("t"), no_spelling, file,
                                          key("k", be_message_subkind::NON_NEG_CHECK), 1);
    const utils::messages::source_position at_10(10, 4), at_20(20, 1);
    const auto h =
        dbx::add_one_message_history(db::message_table_enum::ERROR, msg.message_id, at_10, 3, v1);
    // An occurrence is identified by its message and source version, not by its position. The
    // second call therefore returns h and overwrites position (10, 4) and index 3 with (20, 1) and
    // 5.
    EXPECT_EQ(
        dbx::add_one_message_history(db::message_table_enum::ERROR, msg.message_id, at_20, 5, v1),
        h);
    const db::message_history_record& o = dbx::message_occurrence(h);
    EXPECT_EQ(o.srcpos, at_20);
    EXPECT_EQ(o.index, 5);

    start_inspection(2);
    source("a.adb", 0);
    dbx::add_file(a, no_spelling, intern("ADA_LANGUAGE"), no_spelling);
    const db::source_history_id_type v2 = dbx::the_tables().source_history_count;
    // The new inspection and the new time stamp must have produced a second version, or the next
    // call would just find h again.
    ASSERT_NE(v2, v1);
    // Position and index equal those already stored, so the version is the only reason for a
    // second occurrence. Both stay linked to the one message.
    const auto h2 =
        dbx::add_one_message_history(db::message_table_enum::ERROR, msg.message_id, at_20, 5, v2);
    EXPECT_NE(h2, h);
    const dbx::message_history_sets::set* occurrences = dbx::occurrences_of(msg.message_id);
    ASSERT_NE(occurrences, nullptr);
    EXPECT_EQ(dbx::message_history_sets::count(*occurrences), 2u);
    EXPECT_TRUE(dbx::message_history_sets::is_present(*occurrences, h));
    EXPECT_TRUE(dbx::message_history_sets::is_present(*occurrences, h2));
}

TEST_F(DatabaseTables, IdsContinueAfterTheHighestLoadedId) {
    auto& t = dbx::the_tables();
    // The highest id is neither first nor last, so numbering that followed the last record (18) or
    // the number of records (4) would fail. The records go straight into the tables, bypassing the
    // functions that hand out ids.
    for (db::message_id_type loaded : {3, 40, 17}) {
        db::message_record m;
        m.message_id = loaded;
        m.message_key = key("loaded" + std::to_string(loaded), be_message_subkind::TAG_CHECK);
        dbx::messages_tables::include(t.error_messages, m);
        db::message_history_record h;
        h.message_history_id = loaded;
        h.message_id = loaded;
        h.history_id = 1;
        dbx::message_history_tables::include(t.message_history, h);
    }
    // Records put directly into a table can be found by id as well, before anything has been added
    // through add_one_message.
    EXPECT_EQ(dbx::stored_message(17).message_id, 17);
    const db::source_file_id_type file = dbx::get_source_file_id(source("a.adb"));
    const auto fresh = dbx::add_one_message(intern("t"), no_spelling, file,
                                            key("new", be_message_subkind::TAG_CHECK), 1);
    EXPECT_EQ(fresh.message_id, 41);
    // Occurrences have a numbering of their own, which also goes on from 40. The last argument is
    // version 1, created when the source file was stored above.
    EXPECT_EQ(dbx::add_one_message_history(db::message_table_enum::ERROR, fresh.message_id,
                                           utils::messages::null_source_position, 1, 1),
              41);
}

// A loaded id at the top of the numbering (damaged, or a set that used
// every id) leaves new records the ids that no record of their kind has.
TEST_F(DatabaseTables, IdsAfterTheLastOneTakeTheLowestFreeOnes) {
    auto& t = dbx::the_tables();
    // Nothing can follow the highest id here, so the search turns to the gaps. With 0, 1 and 3
    // taken, the new messages get 2, then 4 because 3 is skipped, then 5.
    for (db::message_id_type loaded : {0, 2147483646, 1, 3}) {
        db::message_record m;
        m.message_id = loaded;
        m.message_key = key("loaded" + std::to_string(loaded), be_message_subkind::TAG_CHECK);
        dbx::messages_tables::include(t.error_messages, m);
    }
    const db::source_file_id_type file = dbx::get_source_file_id(source("a.adb"));
    std::vector<db::message_id_type> fresh;
    for (const char* text : {"new 1", "new 2", "new 3"})
        fresh.push_back(dbx::add_one_message(intern(text), no_spelling, file,
                                             key(text, be_message_subkind::TAG_CHECK), 1)
                            .message_id);
    EXPECT_EQ(fresh, (std::vector<db::message_id_type>{2, 4, 5}));
    // The loaded message still has its id, so no new record has replaced it.
    EXPECT_EQ(db::text(dbx::stored_message(2147483646).message_key.key), "loaded2147483646");
    EXPECT_EQ(db::text(dbx::stored_message(4).message_key.key), "new 2");
}

TEST_F(DatabaseTables, PreconditionsAndChecksAreOnePerOccurrence) {
    auto& t = dbx::the_tables();
    // The first two calls name the same occurrence and file, so they share one record whose index
    // goes from 1 to 2. The suspicious file has a separate table but the same numbering, so its
    // record gets id 2.
    dbx::add_one_precondition(7, 1, db::preconditions_file_name);
    dbx::add_one_precondition(7, 2, db::preconditions_file_name);
    dbx::add_one_precondition(7, 3, db::suspicious_preconditions_file_name);
    EXPECT_EQ(dbx::precondition_tables::count(t.preconditions), 1u);
    EXPECT_EQ(dbx::precondition_tables::count(t.suspicious_preconditions), 1u);
    EXPECT_EQ(dbx::precondition(1).precondition_index, 2);
    EXPECT_EQ(dbx::precondition(2).precondition_index, 3);
    // The failed assertion writes its text to the standard output before the exception is thrown,
    // so the capture must already be running.
    test_capture::fd_capture out(1);
    EXPECT_THROW(dbx::add_one_precondition(8, 1, "Other.xml"), utils::program_error);
    EXPECT_EQ(out.text(), "Assertion failed.\n");

    // Both calls concern occurrence 9 and end in one record. The second replaces the callee index
    // and module, but the callee history id keeps the 4 of the first call and does not become 6.
    dbx::add_one_precondition_check(9, 1, utils::messages::source_position(3, 3), intern("M"), 4);
    dbx::add_one_precondition_check(9, 2, utils::messages::source_position(5, 5), intern("N"), 6);
    EXPECT_EQ(dbx::precondition_check_tables::count(t.precondition_checks), 1u);
    dbx::precondition_check_tables::iterate(
        t.precondition_checks, [](dbx::precondition_check_record& c) {
            EXPECT_EQ(c.callee_precondition_history_id, 4);  // the first stays
            EXPECT_EQ(c.callee_precondition_index, 2);
            EXPECT_EQ(utils::spellings::to_string(c.callee_module), "N");
        });
}

TEST_F(DatabaseTables, InspectionRecordsAreCheckedByTheirId) {
    dbx::allocate_inspections(1, 2);
    start_inspection(2);
    dbx::inspection(2).library_path = intern("/lib/");
    // Takes no inspection id: the values go into the record of the current inspection, here 2. The
    // library path set just before must survive this.
    dbx::finish_entry_in_inspections_table(1, 2, 4, 5, 6, 7);
    const dbx::inspection_record& r = dbx::inspection(2);
    EXPECT_EQ(r.memory_usage, 4);
    EXPECT_EQ(r.estimated_number_of_lines, 6);
    EXPECT_EQ(r.elapsed_time, 7);
    EXPECT_EQ(utils::spellings::to_string(dbx::library_paths(2).first), "/lib/");
    EXPECT_THROW(dbx::inspection(3), utils::constraint_error);
    EXPECT_THROW(dbx::inspection(0), utils::constraint_error);
    // The id record accepts this number without a check. The error comes later, when add_file has
    // to mark the file with the inspection.
    start_inspection(268435456);
    EXPECT_THROW(dbx::add_file(source("b.adb"), no_spelling, intern("ADA_LANGUAGE"), no_spelling),
                 utils::constraint_error);  // cannot be marked
}

}  // namespace
