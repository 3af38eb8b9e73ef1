/*
 * Checks the database handle: access through its global pointer, the iterator over stored error
 * messages, and the end of an inspection, which fills in the inspection record and may write the
 * database files. The shared fixture supplies the handle, the configuration, the scratch directory
 * and the tables. Options must be set before init_inspection, and that call comes before
 * finish_inspection, because the options decide what is shown and written. Results are read from
 * the captured standard output, from Inspections.xml and from the record in memory.
 */
#include "db/xml.hpp"

#include <string>

#include "support/fd_capture.hpp"
#include "support/history_database.hpp"
#include "utils/exceptions.hpp"

namespace {

namespace dbx = db::xml::database;
using be::be_messages::be_message_subkind;
using utils::spellings::intern;
using utils::spellings::no_spelling;

class Handle : public test_support::history_database_test {};

TEST_F(Handle, AnyUseWithoutAHandleIsAFailureNotACrash) {
    // The pointer is global, so the test sets it back to the fixture's handle before it ends.
    db::inspection_database_handle = nullptr;
    EXPECT_THROW(db::the_handle(), utils::constraint_error);
    db::inspection_database_handle = &handle;
    EXPECT_EQ(&db::the_handle(), &handle);
}

TEST_F(Handle, AnIteratorOverNoStoredMessagesIsDoneAtOnce) {
    const auto it = handle.new_message_iterator(db::message_table_enum::ERROR);
    EXPECT_FALSE(it->more());
    db::message_record m;
    // Reading past the end throws, so a caller has to ask more() before each get_next.
    EXPECT_THROW(it->get_next(m), utils::constraint_error);
}

TEST_F(Handle, TheIteratorGivesTheLastMessageOfTheWalkFirst) {
    config().database_path = intern(dir.file("hist"));
    start_inspection(1, 1);
    const db::source_file_id_type file = dbx::get_source_file_id(source("a.adb"));
    // The table decides its own walking order, so the test records it instead of assuming k1, k2,
    // k3, and expects exactly the reverse from the iterator.
    std::vector<db::message_id_type> walk;
    for (const char* key : {"k1", "k2", "k3"})
        dbx::add_one_message(intern("t"), no_spelling, file,
                             {0, be_message_subkind::BOOLEAN_CHECK, intern(key)}, 1);
    dbx::messages_tables::iterate(tables().error_messages, [&](const db::message_record& m) {
        walk.push_back(m.message_id);
    });
    // The expected list below indexes walk[2], so a shorter walk must stop the test here.
    ASSERT_EQ(walk.size(), 3u);

    const auto it = handle.new_message_iterator(db::message_table_enum::ERROR);
    std::vector<db::message_id_type> out;
    db::message_record m;
    while (it->more()) {
        it->get_next(m);
        out.push_back(m.message_id);
    }
    EXPECT_EQ(out, (std::vector<db::message_id_type>{walk[2], walk[1], walk[0]}));
}

TEST_F(Handle, OnlyTheErrorTableHasAnIterator) {
    test_capture::fd_capture out(1);
    EXPECT_THROW(handle.new_message_iterator(db::message_table_enum::ANNOTATION),
                 utils::program_error);
    EXPECT_EQ(out.text(), "Assertion failed.\n");
}

class FinishInspection : public test_support::history_database_test {
protected:
    void SetUp() override {
        // This override hides the fixture's own set-up, so it has to be called explicitly.
        history_database_test::SetUp();
        test_support::marked_database_files::install();
    }
    // The standard output of opening and finishing a run.
    std::string finish(bool with_database, bool minimize) {
        if (with_database) config().database_path = intern(dir.file("hist"));
        config().minimize_screen_output = minimize;
        handle.init_inspection();
        // The capture starts after init_inspection, so the result holds only what finishing
        // prints.
        test_capture::fd_capture out(1);
        // The six values all differ, so a mix-up between fields of the record would show.
        handle.finish_inspection(1, 2, 4, 5, 6, 7);
        return out.text();
    }
};

TEST_F(FinishInspection, UpdatesTheScreenAndWritesTheDatabase) {
    // The 79 blanks between two carriage returns wipe the current screen line before the message
    // is written. The closing returns put the cursor back at its start.
    EXPECT_EQ(finish(true, false),
              "\r" + std::string(79, ' ') + "\rUpdating Historical Database\r\r\r");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "hist" / "DB" / "Inspections.xml"));
    const dbx::inspection_record& r = dbx::inspection(1);
    EXPECT_EQ(r.num_class_included, 1);
    EXPECT_EQ(r.num_class_skipped, 2);
    EXPECT_EQ(r.memory_usage, 4);
    EXPECT_EQ(r.num_errors, 5);
    EXPECT_EQ(r.estimated_number_of_lines, 6);
    EXPECT_EQ(r.elapsed_time, 7);
}

TEST_F(FinishInspection, MinimizedScreenOutputStillWritesTheDatabase) {
    EXPECT_EQ(finish(true, true), "");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "hist" / "DB" / "Inspections.xml"));
}

TEST_F(FinishInspection, WithoutADatabasePathNothingIsShownOrWritten) {
    EXPECT_EQ(finish(false, false), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "hist"));
    // The record in memory is completed even though nothing is saved.
    EXPECT_EQ(dbx::inspection(1).num_errors, 5);
}

TEST_F(FinishInspection, APartialInspectionIsNotWritten) {
    // A database path is set here, so this flag alone suppresses both the screen lines and the
    // file.
    config().partial_inspection = true;
    EXPECT_EQ(finish(true, false), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "hist" / "DB" / "Inspections.xml"));
}

TEST_F(FinishInspection, OutputOnlyShowsTheLinesButWritesNothing) {
    config().database_path = intern(dir.file("hist"));
    config().start_time = intern("t1");
    config().minimize_screen_output = true;
    handle.init_inspection();
    handle.finish_inspection(0, 0, 0, 0, 0, 0);
    // This call throws if the file is missing, so it also proves that the first run wrote it.
    const auto before =
        std::filesystem::last_write_time(dir.path() / "hist" / "DB" / "Inspections.xml");
    // The reset clears the configuration, so the path and the start time are given again. Screen
    // output is no longer minimized, which lets the second run show its lines.
    reset_all();
    config().database_path = intern(dir.file("hist"));
    config().start_time = intern("t1");
    config().output_only = true;
    handle.init_inspection();
    test_capture::fd_capture out(1);
    handle.finish_inspection(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(out.text(), "\r" + std::string(79, ' ') + "\rUpdating Historical Database\r\r\r");
    // An unchanged modification time shows that the existing file was left alone.
    EXPECT_EQ(std::filesystem::last_write_time(dir.path() / "hist" / "DB" / "Inspections.xml"),
              before);
}

}  // namespace
