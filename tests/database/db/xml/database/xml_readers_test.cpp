/*
 * Feeds small XML tables to the readers of the inspection database and checks what lands in the
 * in-memory tables, or which error comes instead. A body is written to a scratch file,
 * xml_files::read parses it as the kind of table passed with it, and the test looks the records up
 * behind dbx::the_tables(). Those tables and the current language are global state, so tests reset
 * them and load what a record refers to before the read. Setting stored_last_id marks a stored set
 * as being opened and makes the readers refuse records they otherwise drop or take. Later tests
 * also write the tables out and read them back.
 */
#include "db/xml/database/xml_readers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "db/xml/database/xml_files.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "support/scratch_directory.hpp"
#include "support/stored_records.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/exceptions.hpp"

namespace {

namespace dbx = db::xml::database;
namespace xml_files = db::xml::database::xml_files;
namespace readers = db::xml::database::xml_readers;
namespace ns = utils::arithmetic::number_sets;
using be::be_messages::be_message_subkind;
using db::xml::database::file_kinds::named;
using utils::spellings::intern;
using ids_list = std::vector<db::inspection_id_type>;

// Turns a range set into an ascending list, so that a test can compare it with a literal list of
// ids. It probes fixed ids and does not walk the range itself, so a set with a huge high bound
// costs no more than a small one. An empty set gives an empty list.
ids_list members(db::int_set range) {
    ids_list result;
    // Ids above 12 do not show in the result, so the rows here stay within 1 to 12; raise the
    // limit before a row expects a larger id.
    for (db::inspection_id_type id = 1; id <= 12; ++id)
        if (db::is_in_range(id, range)) result.push_back(id);
    return result;
}

// Stands for an id that is not given. As the ignored id it leaves nothing out, as a high bound it
// leaves the range open up to the current inspection, and as both first and current it means that
// there is no window, so nothing is kept.
constexpr db::inspection_id_type none = db::no_inspection_id;

// kept_ids keeps the overlap of low .. high with first .. current and takes the ignored id out of
// it. For 1 .. 10 with the window 4 .. 8 the overlap is 4 to 8, and ignoring 6 leaves 4, 5, 7 and
// 8.
TEST(KeptIds, OnlyTheIdsOfTheWindowWithoutTheIgnoredOneAreKept) {
    struct row {
        // The window is first .. current; low and high stand for the bounds of a stored range,
        // which may lie partly or wholly outside the window or come in the wrong order.
        db::inspection_id_type low, high, first, current, ignore;
        ids_list expected;
    };
    // The edge cases are a range that holds just the ignored id (2 .. 2 without 2), one past the
    // window (6 .. 9 against 1 .. 5) and one with its bounds swapped (3 .. 1): each gives the
    // empty set, not an error.
    const row rows[] = {
        {1, 10, 4, 8, 6, {4, 5, 7, 8}},
        {1, 3, 1, 5, none, {1, 2, 3}},
        {2, 2, 1, 5, 2, {}},
        {6, 9, 1, 5, none, {}},
        {3, 1, 1, 5, none, {}},
        {1, none, 2, 4, none, {2, 3, 4}},
        {1, 5, none, none, none, {}},
        // A corrupt high bound is clamped to the window, never walked.
        {1, 2147483646, 1, 3, none, {1, 2, 3}},
        {1, 2147483646, 1, 3, 2, {1, 3}},
    };
    for (const row& r : rows) {
        // The last two rows have the same bounds and so print the same trace; the lists in the
        // failure text tell them apart.
        SCOPED_TRACE(std::to_string(r.low) + " .. " + std::to_string(r.high));
        EXPECT_EQ(members(readers::kept_ids(r.low, r.high, r.first, r.current, r.ignore)),
                  r.expected);
    }
}

// A legacy key carries the readable kind as a comment, and rewrite_legacy_key cuts it off by a
// rule that depends on the kind. A dead store loses just the comment ("x-- (kind)" gives "x"), a
// range check the blank before it too, a precondition annotation two characters before it ("X S--
// (kind)" gives "X"), and a module annotation keeps everything.
TEST(LegacyKeys, TheKindCommentIsCutByTheRuleOfTheKindsGroup) {
    st::languages::reset();
    // The language is set before the rows are built, because c asks readable_subkind for the
    // kind's text while they are built, and the rewrite further down has to recognize that same
    // text.
    st::languages::set_current_language(st::languages::all_source_language::ADA_LANGUAGE);
    // The closing parenthesis is left to the row: a plain comment adds ")", a precondition check
    // adds its number first (", 1)"), and some rows add nothing, which gives a comment that breaks
    // off.
    const auto c = [](be_message_subkind k) {
        return "-- (" + be::be_messages::readable_subkind(k);
    };
    using K = be_message_subkind;
    // The kind is passed next to the stored key because the key alone does not settle which cut
    // applies; expected is the whole key after the rewrite.
    struct row {
        K kind;
        std::string stored;
        std::string expected;
    };
    // A precondition check keeps the number of its comment, joined with a hyphen, and whatever
    // follows the parenthesis: "A -- (kind, 1)S" becomes "A-1S". In the rows on split characters
    // the cut falls inside a UTF-8 sequence: without its ")" the comment after "x\xc3\xa9" costs
    // one byte more, which would leave the lone lead byte c3, so that byte goes as well and "x"
    // remains. With the ")" present, "\xc3\xa9\xc3\xa9" stays whole.
    const row rows[] = {
        {K::MODULE_ANNOTATION, "P " + c(K::MODULE_ANNOTATION) + ")",
         "P " + c(K::MODULE_ANNOTATION) + ")"},
        {K::END_MODULE_ANNOTATION, "P" + c(K::END_MODULE_ANNOTATION) + ")",
         "P" + c(K::END_MODULE_ANNOTATION) + ")"},
        {K::NUMERIC_RANGE_CHECK, "X in 1..9 " + c(K::NUMERIC_RANGE_CHECK) + ")", "X in 1..9"},
        {K::INVALID_CHECK, "Y " + c(K::INVALID_CHECK) + ")", "Y"},
        {K::TAG_CHECK, "T " + c(K::TAG_CHECK) + ")", "T"},
        {K::PROCEDURE_ANNOTATION, "Run" + c(K::PROCEDURE_ANNOTATION) + ")", "Run"},
        {K::END_PROCEDURE_ANNOTATION, "Run" + c(K::END_PROCEDURE_ANNOTATION) + ")", "Run"},
        {K::NON_ANALYZED_CALL_WARNING, "Q" + c(K::NON_ANALYZED_CALL_WARNING) + ")", "Q"},
        {K::SUSPICIOUS_PRECONDITION_WARNING, "Q" + c(K::SUSPICIOUS_PRECONDITION_WARNING) + ")",
         "Q"},
        {K::DEAD_STORE_WARNING, "x" + c(K::DEAD_STORE_WARNING) + ")", "x"},
        {K::LOCAL_LOCK_OF_GLOBAL_OBJECT, "G" + c(K::LOCAL_LOCK_OF_GLOBAL_OBJECT) + ")", "G"},
        {K::PRECONDITION_ANNOTATION, "X S" + c(K::PRECONDITION_ANNOTATION) + ")", "X"},
        {K::INPUT_ANNOTATION, "X(" + c(K::INPUT_ANNOTATION) + ")", "X"},
        {K::POSTCONDITION_ANNOTATION, "R (" + c(K::POSTCONDITION_ANNOTATION) + ")", "R "},
        {K::PRECONDITION_CHECK, "A " + c(K::PRECONDITION_CHECK) + ", 1)", "A-1"},
        {K::PRECONDITION_CHECK, "A " + c(K::PRECONDITION_CHECK) + ", 1)S", "A-1S"},
        // Line numbers go whether or not the kind was carried.
        {K::DEAD_STORE_WARNING, "x@12 in P@7", "x in P"},
        {K::NUMERIC_RANGE_CHECK, "Z@3 " + c(K::NUMERIC_RANGE_CHECK) + ")", "Z"},
        // A key of today is left alone.
        {K::NUMERIC_RANGE_CHECK, "X in 1..9", "X in 1..9"},
        // Line numbers go only where the kind's keys hold none: an '@' of
        // an annotation's text, of a check's values, of a callee's name is
        // the input's own.
        {K::PRECONDITION_ANNOTATION, "mail a@b.c ok", "mail a@b.c ok"},
        {K::PRECONDITION_ANNOTATION, "n@3 >= 0", "n@3 >= 0"},
        {K::POSTCONDITION_ANNOTATION, "r@1 (" + c(K::POSTCONDITION_ANNOTATION) + ")", "r@1 "},
        {K::NUMERIC_RANGE_CHECK, "i@31 < n@30 could be in {a@1}", "i < n could be in {a@1}"},
        {K::PRECONDITION_CHECK, "x >= 0 could be in {-1}-lib/G@2.check",
         "x >= 0 could be in {-1}-lib/G@2.check"},
        {K::NON_ANALYZED_CALL_WARNING, "f@2(I)V--call too_complex", "f@2(I)V--call too_complex"},
        // A cut that splits a character takes all of it: the key stays text.
        {K::DEAD_STORE_WARNING, "x\xc3\xa9" + c(K::DEAD_STORE_WARNING), "x"},
        {K::DEAD_STORE_WARNING, "\xf0\x9f\x98\x80" + c(K::DEAD_STORE_WARNING), ""},
        {K::POSTCONDITION_ANNOTATION, "R\xc3\xa9" + c(K::POSTCONDITION_ANNOTATION) + ")", "R"},
        {K::DEAD_STORE_WARNING, "\xc3\xa9\xc3\xa9" + c(K::DEAD_STORE_WARNING) + ")",
         "\xc3\xa9\xc3\xa9"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.stored);
        EXPECT_EQ(readers::rewrite_legacy_key(r.stored, r.kind), r.expected);
    }
    // No fixture cleans up after a plain TEST, so the global language is put back here for the
    // tests that run next.
    st::languages::reset();
}

// Empty tables, inspections 1 .. 3 stored and 3 the current one; source
// file 0 ("src/a.adb") with version 0, and message 0 in the error table.
class DatabaseReaders : public ::testing::Test {
protected:
    // Some tests also call this by hand, to start over in the middle of a test or for each row. It
    // therefore has to lead to the same state from any other one, and clears the configuration,
    // the language and the tables before it fills anything.
    void SetUp() override {
        st::inspection_configuration::reset();
        st::languages::reset();
        dbx::reset();
        // First id 1, last id 3, not partial: this is the window that the readers clip stored
        // ranges to. It is set after dbx::reset, which clears the tables it is a part of.
        t().current_id_record = {1, 3, false};
        // Allocation makes the records 1 to 3 exist without filling them: their inspection_id
        // stays no_inspection_id until a file gives them, which the test of failed reads relies
        // on.
        dbx::allocate_inspections(1, 3);
    }
    // The same three resets as in SetUp, so that nothing loaded here reaches a test outside this
    // fixture.
    void TearDown() override {
        dbx::reset();
        st::languages::reset();
        st::inspection_configuration::reset();
    }
    // Static, so that the static loaders and the lambdas without captures can reach the tables.
    static dbx::tables& t() { return dbx::the_tables(); }
    // Puts the records straight into the tables, past the readers, so the setup does not depend on
    // the code under test. The counts in the tests include them: one source file and one error
    // message are there before the read.
    static void load_file_and_message() {
        db::source_file_record f;
        f.file_id = 0;
        f.file_name = intern("src/a.adb");
        dbx::source_files_tables::include(t().source_files, f);
        // The version and the file both have the id 0 but are counted apart. Under the same
        // attribute Src_Id a message names a source file, while an occurrence in a message history
        // names a version.
        db::source_history_record v;
        v.history_id = 0;
        v.source_id = 0;
        v.file_timestamp = intern("2026-01-01 09:00:00");
        dbx::source_history_tables::include(t().source_history, v);
        db::message_record m;
        m.message_id = 0;
        // The key is made of the locator id, the kind and the text. Locator 0 is named but not
        // loaded here; the tests that open a stored set add it themselves.
        m.message_key = {0, be_message_subkind::DEAD_STORE_WARNING, intern("x")};
        m.message = intern("x");
        m.source_id = 0;
        dbx::messages_tables::include(t().error_messages, m);
    }
    std::string write(const std::string& name, const std::string& body) {
        return dir.write_file(name, "<?xml version=\"1.0\"?>\n" + body);
    }
    // Reads one body into empty tables and gives the inspection ids of source file 0. The tables
    // are cleared on each call, or the ranges of one row would merge into those of the next, as
    // two Source elements with the same id do.
    ids_list source_ids(const std::string& body) {
        dbx::reset();
        // The window is given again after the reset, since the ranges read are clipped to it: a
        // High of 9 has to end at 3.
        t().current_id_record = {1, 3, false};
        xml_files::read(named(db::source_files_file_name), write("Source_Files.xml", body),
                        db::no_inspection_id);
        // Two Source elements for file 0 have to end up as one record; a second record would show
        // here and not in the range.
        EXPECT_EQ(dbx::source_files_tables::count(t().source_files), 1u);
        return members(dbx::source_file(0).inspection_range);
    }

    // GoogleTest builds a new fixture object for each test, and this directory with it. A name
    // written again within one test, as the inspection id file is, stands for the newest body.
    test_support::scratch_directory dir{"dbreaders"};
};

// Bounds may stand in an Ids or Id_Range child or on the record itself, as Low and High or as
// Insp_Id_Low and Insp_Id_High, with the attribute names in any letter case. Whatever the form,
// they have to reach the same range of the record.
TEST_F(DatabaseReaders, RangesAreTakenInEverySpelling) {
    struct row {
        std::string body;
        ids_list expected;
    };
    // Numbers are read first and clipped afterwards: "0001" and " 9 " are 1 and 9, and 1 .. 9
    // clipped to the window 1 .. 3 gives 1, 2 and 3. An element of an unknown name is passed over
    // without an error, unlike an unknown attribute, which fails the read.
    const row rows[] = {
        {R"(<Source_Files><Source Name="a" File_Id="0"><Ids Low="1" High="2"/></Source></Source_Files>)",
         {1, 2}},
        {R"(<Source_Files><Source Name="a" File_Id="0"><Id_Range Low="2" High="3"/></Source></Source_Files>)",
         {2, 3}},
        {R"(<Source_Files><Source Name="a" File_Id="0" Low="1" High="1"/></Source_Files>)", {1}},
        {R"(<Source_Files><Source Name="a" File_Id="0" Insp_Id_Low="2" Insp_Id_High="3"/></Source_Files>)",
         {2, 3}},
        {R"(<Source_Files><Source Name="a" File_Id="0"><Ids INSP_ID_LOW="1" insp_id_high="3"/></Source></Source_Files>)",
         {1, 2, 3}},
        {R"(<Source_Files><Source name="a" FILE_ID="0"><Ids low="3" HIGH="3"/></Source></Source_Files>)",
         {3}},
        // Element names are compared exactly: "ids" is not a range.
        {R"(<Source_Files><Source Name="a" File_Id="0"><ids Low="1" High="3"/></Source></Source_Files>)",
         {}},
        // Ids outside the window are dropped.
        {R"(<Source_Files><Source Name="a" File_Id="0"><Ids Low="0001" High=" 9 "/></Source></Source_Files>)",
         {1, 2, 3}},
        // One element per range, merged into one record.
        {R"(<Source_Files><Source Name="a" File_Id="0" Low="1" High="1"/><Source Name="a" File_Id="0" Low="3" High="3"/></Source_Files>)",
         {1, 3}},
        // A corrupt high bound reads at once.
        {R"(<Source_Files><Source Name="a" File_Id="0"><Ids Low="1" High="2147483646"/></Source></Source_Files>)",
         {1, 2, 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.body);
        EXPECT_EQ(source_ids(r.body), r.expected);
    }
}

// The kind of table comes from named(...) and not from the name on disk, so a file without ".xml",
// or one called "Source_Files2", is read just the same.
TEST_F(DatabaseReaders, TablesStoredWithoutTheExtensionAreRead) {
    xml_files::read(
        named(db::source_files_file_name),
        write(
            "Source_Files",
            R"(<Source_Files><Source Name="src/a.adb" File_Id="4" Lang="JAVA_LANGUAGE"/></Source_Files>)"),
        db::no_inspection_id);
    // Version 9 and the generated file further down name source file 4, which the read before this
    // one has loaded.
    xml_files::read(
        named(db::source_history_file_name),
        write(
            "Source_History",
            R"(<Source_History><Hist Src_Id="4" Id="9" Tstamp="t" Rev="1.1" Lines="3" Checks="2"><Ids Low="2" High="3"/></Hist></Source_History>)"),
        db::no_inspection_id);
    xml_files::read(
        named(db::generated_files_file_name),
        write(
            "Generated_Files",
            R"(<Generated_Files><Gen_File Name="g" Src_Id="4" Tstamp="t" Low="1" High="1"/></Generated_Files>)"),
        db::no_inspection_id);
    EXPECT_EQ(db::text(dbx::source_file(4).language), "JAVA_LANGUAGE");
    const db::source_history_record& v = dbx::source_version(9);
    EXPECT_EQ(v.number_of_lines, 3);
    // Pkg is missing from the element, and a text that is not given reads as no_spelling rather
    // than as a failure.
    EXPECT_EQ(v.package_name, utils::spellings::no_spelling);
    EXPECT_EQ(members(v.inspection_range), (ids_list{2, 3}));
    EXPECT_EQ(dbx::gen_file_tables::count(t().generated_files), 1u);
    // An ignore id leaves that inspection out.
    xml_files::read(
        named(db::source_files_file_name),
        write("Source_Files2",
              R"(<Source_Files><Source Name="b" File_Id="5" Low="1" High="3"/></Source_Files>)"),
        2);
    EXPECT_EQ(members(dbx::source_file(5).inspection_range), (ids_list{1, 3}));
}

// Records of one file may spell and order their attributes differently,
// and numbers may come with blanks, a sign or leading zeros: each record is
// read by its own names and texts, whatever the records before it gave.
TEST_F(DatabaseReaders, EachRecordIsReadByItsOwnNamesAndNumbers) {
    // Source b follows a record that had a Lang and gives none itself, so a language carried over
    // would show as "ADA". Its range has High before Low, and d has two Ids elements, 1 .. 1 and 3
    // .. 3, that join into a range with a gap.
    xml_files::read(named(db::source_files_file_name), write("Source_Files.xml", R"(<Source_Files>
<Source Name="a" File_Id="0" Lang="ADA"><Ids Low="1" High="2"/></Source>
<Source File_Id="1" Name="b" Orig_File="x"><Ids High="3" Low="2"/></Source>
<Source LANG="JAVA" name="c" FILE_ID=" 7 " Insp_Id_Low="3" Insp_Id_High="3"/>
<Source Name="d" Lang="C" File_Id="+0000000008"><Ids low="1" HIGH="1"/><Ids Low="3" High="3"/></Source>
<Source Orig_File="y" File_Id="1234567890" Name="e"><Ids Low="2" High="2"/></Source>
</Source_Files>)"),
                    db::no_inspection_id);
    struct row {
        db::source_file_id_type id;
        std::string name;
        std::string language;  // "": none
        std::string original;  // "": none
        ids_list range;
    };
    // The ids are the numbers behind the texts: " 7 " is 7, and "+0000000008" is 8 in spite of its
    // ten digits, so the length of a text says nothing about its size. 1234567890 has ten digits
    // too and is still below the limit of 2147483647.
    const row rows[] = {
        {0, "a", "ADA", "", {1, 2}}, {1, "b", "", "x", {2, 3}},       {7, "c", "JAVA", "", {3}},
        {8, "d", "C", "", {1, 3}},   {1234567890, "e", "", "y", {2}},
    };
    // A text that was not given has no proper spelling. It is turned into "" here, so db::text is
    // asked for proper spellings alone.
    const auto image = [](db::spelling s) {
        return utils::spellings::is_proper_spelling(s) ? db::text(s) : "";
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Looked up by id and not by place, so the order of the elements in the file plays no
        // part.
        const db::source_file_record& f = dbx::source_file(r.id);
        EXPECT_EQ(db::text(f.file_name), r.name);
        EXPECT_EQ(image(f.language), r.language);
        EXPECT_EQ(image(f.original_source_name), r.original);
        EXPECT_EQ(members(f.inspection_range), r.range);
    }
}

// The file with the inspection ids has a reading function of its own, which returns the record.
// Attribute names may come in any letter case and order, and Partial is false when it is not
// given.
TEST_F(DatabaseReaders, TheInspectionIdFileGivesItsRecord) {
    dbx::id_record r = xml_files::read_inspection_id(
        write("Current_Inspection_Id.xml", R"(<Last_Inspection last_id="7" First_Id="2"/>)"));
    EXPECT_EQ(r.first_id, 2);
    EXPECT_EQ(r.last_id, 7);
    EXPECT_FALSE(r.partial_inspection);
    r = xml_files::read_inspection_id(
        write("Current_Inspection_Id.xml",
              R"(<Last_Inspection Last_Id="7" First_Id="2" Partial="true"/>)"));
    EXPECT_TRUE(r.partial_inspection);
    // A root element of another name is no error: both ids come back as no_inspection_id, so a
    // caller has to check for that value before using them.
    r = xml_files::read_inspection_id(write("Current_Inspection_Id.xml", R"(<Other/>)"));
    EXPECT_EQ(r.first_id, db::no_inspection_id);
    EXPECT_EQ(r.last_id, db::no_inspection_id);
}

// A message may give its kind as a number or a literal, give its locator by Module and Proc, and
// leave out its key. The test also follows the language: the comment in the legacy key is in the
// language of the message's source file, so the reader has to work with that one and not with the
// current one.
TEST_F(DatabaseReaders, MessagesTakeKindsAsNumbersOrLiteralsAndRewriteLegacyKeys) {
    load_file_and_message();
    st::languages::set_current_language(st::languages::all_source_language::JAVA_LANGUAGE);
    // Builds the comment as it reads in Ada and switches back to Java at once, so that the read
    // starts in Java. The source file loaded above is "src/a.adb", and the key is cut only if the
    // reader looks for the Ada text.
    const std::string comment = "-- (" + [] {
        st::languages::set_current_language(st::languages::all_source_language::ADA_LANGUAGE);
        std::string s = be::be_messages::readable_subkind(be_message_subkind::PRECONDITION_CHECK);
        st::languages::set_current_language(st::languages::all_source_language::JAVA_LANGUAGE);
        return s;
    }();
    // Message 5 has a legacy key, message 6 has none and brings Module and Proc, and the empty
    // element must not fail the read, as no stored set is being opened. Kind "12" is the position
    // of PRECONDITION_CHECK among the kinds, so 5 and 6 end up with the same kind.
    xml_files::read(
        named(db::error_messages_file_name),
        write("Error_Messages.xml",
              "<Messages>\n<Message Msg=\"call P\" Kind=\"PRECONDITION_CHECK\" Loc_Id=\"0\" "
              "Key=\"A " +
                  comment +
                  ", 1)\" Key_Seq=\"0\" Msg_Id=\"5\" Src_Id=\"0\" Procedure=\"ignored\"><Ids "
                  "Low=\"1\" High=\"3\"/></Message>\n"
                  "<Message Msg=\"other\" Kind=\"12\" Loc_Id=\"0\" Key_Seq=\"1\" Msg_Id=\"6\" "
                  "Src_Id=\"0\" Module=\"P\" Proc=\"P.Q\"/>\n"
                  "<Message/>\n</Messages>\n"),
        db::no_inspection_id);
    const db::message_record& legacy = dbx::stored_message(5);
    EXPECT_EQ(legacy.message_key.message_kind, be_message_subkind::PRECONDITION_CHECK);
    // "A -- (kind, 1)" has lost its comment and kept the number, by the same rule as in the
    // LegacyKeys test but through a whole read.
    EXPECT_EQ(db::text(legacy.message_key.key), "A-1");
    EXPECT_EQ(members(legacy.inspection_range), (ids_list{1, 2, 3}));
    const db::message_record& located = dbx::stored_message(6);
    EXPECT_EQ(located.message_key.message_kind, be_message_subkind::PRECONDITION_CHECK);
    // With no Key given, the text of the message becomes its key.
    EXPECT_EQ(db::text(located.message_key.key), "other");
    // The locator is found through the id in the record and not by a fixed number, so the check
    // holds whatever id the locator made from Module and Proc was given.
    EXPECT_EQ(db::text(dbx::locator(located.message_key.locator_id).proc), "P.Q");
    // The language of the message's file was set for the read only.
    EXPECT_EQ(st::languages::get_cur_lang(), st::languages::all_source_language::JAVA_LANGUAGE);
}

// The test before this one starts from a language that is set, this one from none: what the reader
// puts back after a message has to include the undefined state.
TEST_F(DatabaseReaders, AReadLeavesAnUndefinedLanguageUndefined) {
    load_file_and_message();
    xml_files::read(
        named(db::error_messages_file_name),
        write(
            "Error_Messages.xml",
            R"(<Messages><Message Msg="m" Kind="36" Loc_Id="0" Key_Seq="0" Msg_Id="1" Src_Id="0"/></Messages>)"),
        db::no_inspection_id);
    EXPECT_EQ(st::languages::get_cur_lang(),
              st::languages::all_source_language::UNDEFINED_LANGUAGE);
}

// Messages 99 and 98 are not loaded, so their occurrences are skipped, and the Ids that follow
// them have to be skipped too. If the reader still pointed at the last record it made, occurrence
// 0 would end up with the ids 1, 2 and 3 in place of 1.
TEST_F(DatabaseReaders, RangesAfterASkippedHistoryBelongToNoRecord) {
    load_file_and_message();
    // The skipped occurrences come in both layouts: once with the attributes on Msg itself, and
    // once in a Hist child, where the range is nested one level deeper.
    xml_files::read(named(db::message_history_file_name),
                    write("Message_History.xml", R"(<Message_History>
<Msg Msg_Id="0" Table="0" Hist_Id="0" Src_Id="0" Line="1" Idx="0">
<Ids Low="1" High="1"></Ids>
</Msg>
<Msg Msg_Id="99" Table="0" Hist_Id="1" Src_Id="0" Line="1" Idx="0">
<Ids Low="2" High="3"></Ids>
</Msg>
<Msg Msg_Id="98" Table="ERROR">
<Hist Hist_Id="2" Src_Id="0" Line="2" Idx="0">
<Ids Low="2" High="3"></Ids>
</Hist>
</Msg>
</Message_History>
)"),
                    db::no_inspection_id);
    EXPECT_EQ(dbx::message_history_tables::count(t().message_history), 1u);
    EXPECT_EQ(members(dbx::message_occurrence(0).inspection_range), (ids_list{1}));
}

TEST_F(DatabaseReaders, PositionsReadBackWithLineZeroAndAnOmittedColumn) {
    load_file_and_message();
    xml_files::read(named(db::message_history_file_name),
                    write("Message_History.xml", R"(<Message_History>
<Msg Msg_Id="0" Table="0">
<Hist Hist_Id="0" Src_Id="0" Line="0" Idx="1"></Hist>
<Hist Hist_Id="1" Src_Id="0" Line="5" Col="2047" Idx="2"></Hist>
</Msg>
</Message_History>
)"),
                    db::no_inspection_id);
    // Both occurrences are in the same file version, so the second is the
    // same stored record, moved.
    EXPECT_EQ(dbx::message_occurrence(0).srcpos.line(), 5);
    EXPECT_EQ(dbx::message_occurrence(0).srcpos.column(), 2047);
    dbx::reset();
    SetUp();
    load_file_and_message();
    xml_files::read(named(db::message_history_file_name),
                    write("Message_History.xml", R"(<Message_History>
<Msg Msg_Id="0" Table="0" Hist_Id="0" Src_Id="0" Line="0" Idx="1"/>
</Message_History>
)"),
                    db::no_inspection_id);
    EXPECT_EQ(dbx::message_occurrence(0).srcpos.line(), 0);
    EXPECT_EQ(dbx::message_occurrence(0).srcpos.column(), 2047);
}

// In the two files of preconditions and checks, one record names the loaded occurrence 3 and one
// an occurrence that is not there, which is dropped without an error. Statuses are treated
// differently: messages 1 to 3 are not loaded, and their statuses are kept all the same.
TEST_F(DatabaseReaders, PreconditionsChecksAndStatusesOfUnloadedHistoriesAreDropped) {
    load_file_and_message();
    // Preconditions and checks hang on occurrence 3, so the history that gives it is read first.
    xml_files::read(
        named(db::message_history_file_name),
        write(
            "Message_History.xml",
            R"(<Message_History><Msg Msg_Id="0" Table="0" Hist_Id="3" Src_Id="0" Line="1" Idx="0"/></Message_History>)"),
        db::no_inspection_id);
    xml_files::read(
        named(db::preconditions_file_name),
        write(
            "Preconditions.xml",
            R"(<Preconditions><Precond Id="1" Msg_Hist_Id="3" Pre_Index="2"/><Precond Id="2" Msg_Hist_Id="8" Pre_Index="1"/></Preconditions>)"));
    EXPECT_EQ(dbx::precondition_tables::count(t().preconditions), 1u);
    EXPECT_EQ(dbx::precondition(1).precondition_index, 2);
    // A Callee_Line of 0 is accepted; the check that names occurrence 9 is the one left out, which
    // makes the count 1.
    xml_files::read(
        named(db::precondition_checks_file_name),
        write(
            "Precondition_Checks.xml",
            R"(<Precondition_Checks><Check Pre_Idx="1" Msg_Hist_Id="3" Callee_Src_Id="0" Callee_Line="0" Callee_Module="P"/><Check Pre_Idx="1" Msg_Hist_Id="9" Callee_Src_Id="0" Callee_Line="4" Callee_Module="P"/></Precondition_Checks>)"));
    EXPECT_EQ(dbx::precondition_check_tables::count(t().precondition_checks), 1u);
    // Status literals are read in any letter case: "checked" and "CHECKED" are the same status, so
    // two of the three records count as checked below.
    xml_files::read(
        named(db::message_status_file_name),
        write(
            "Message_Status.xml",
            R"(<Message_Status><Msg_Status Msg_Id="1" Status="checked"/><Msg_Status Msg_Id="2" Status="CHECKED"/><Msg_Status Msg_Id="3" Status="Suppressed"/></Message_Status>)"));
    int checked = 0;
    dbx::message_status_tables::iterate(t().message_status,
                                        [&](const dbx::message_status_record& s) {
                                            if (s.status == db::message_status_enum::CHECKED)
                                                ++checked;
                                        });
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(dbx::message_status_tables::count(t().message_status), 3u);
}

// A source file's name passes the rule of the name it entered by.  A file
// of no inspection was named by a precondition check, whose callee may be
// named by any text; a file of an inspection (its record or a version with
// an inspection range) was reported by a message file, under a name its
// pages are named after, of up to 255 bytes a part.  Opened as a stored
// set or read on its own, a file is read alike.
TEST_F(DatabaseReaders, ASourceFileNameIsCheckedByTheRuleItEnteredBy) {
    // The last part of this path has 305 bytes, 300 letters and ".java". The next two names sit on
    // both sides of the limit for one part, with 255 and 256 bytes; the folder in front is a part
    // of its own and does not count towards it.
    const std::string long_name = "lib/" + std::string(300, 'W') + ".java";
    const std::string longest = "src/" + std::string(255, 'x');
    const std::string too_long = "src/" + std::string(256, 'x');
    const auto source = [](const std::string& name, const std::string& more,
                           const std::string& ids) {
        return "<Source_Files>\n<Source Name=\"" + name + "\" File_Id=\"1\"" + more +
               (ids.empty() ? "/>\n" : ">\n" + ids + "\n</Source>\n") + "</Source_Files>\n";
    };
    const std::string in_one = "<Ids Low=\"1\" High=\"1\"/>";
    // Left without its end, so that a row can close it at once for a version of no inspection, or
    // add an Ids child for a version that is in one.
    const std::string version =
        "<Source_History>\n<Hist Checks=\"0\" Id=\"1\" Lines=\"0\" Pkg=\"Unknown\" Rev=\"\" "
        "Src_Id=\"1\" Tstamp=\"t\"";
    // Starts with the quote that closes the name, so a row has to put the opening quote and the
    // name in front of it.
    const std::string not_a_file = "\" is no source file name: does not end in a file name";
    struct row {
        std::string what;
        std::string sources;
        std::string versions;  // empty: none read
        std::string failure;   // empty: read
    };
    // The first five names are taken because nothing ties the file to an inspection. An Ids child
    // does, as do Low and High on the record, and then an empty last part or one of 256 bytes
    // fails. In the last row the source record itself is taken; the fault shows later, when
    // version 1 gets a range, and the failure names the history file.
    const std::vector<row> rows = {
        {"a callee named by the empty text", source("", " Lang=\"Unknown\"", ""),
         version + "/>\n</Source_History>\n", ""},
        {"a callee named by a folder", source("lib/", "", ""), "", ""},
        {"a callee named by a path that leads out", source("lib/..", "", ""), "", ""},
        {"a callee named by a dot", source(".", "", ""), "", ""},
        {"a callee whose last part is longer than any file's", source(long_name, "", ""), "", ""},
        {"a file of an inspection without a file name", source("", "", in_one), "",
         "Source_Files.xml:4: NAME \"" + not_a_file},
        {"its range on the record", source("lib/", " Low=\"1\" High=\"2\"", ""), "",
         "Source_Files.xml:3: NAME \"lib/" + not_a_file},
        {"a file of an inspection with the longest last part", source(longest, "", in_one), "", ""},
        {"one byte longer", source(too_long, "", in_one), "",
         "Source_Files.xml:4: NAME \"" + too_long +
             "\" is no source file name: a part of a path too long for the report's file names"},
        {"a version of an inspection of a file of none named by no file name",
         source("lib/..", "", ""), version + ">\n" + in_one + "\n</Hist>\n</Source_History>\n",
         "Source_History.xml:4: version 1 is in an inspection, and the name of its source file "
         "1, \"lib/..\", is no source file name: does not end in a file name"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        for (const bool opened : {false, true}) {
            // Runs for each row and each pass, since a source file 1 left over from the pass
            // before would be met as a repeated record.
            SetUp();
            load_file_and_message();
            // Opens a stored set whose newest inspection is 2. The ranges in the rows stay within
            // 1 .. 2, so no row fails for its ids.
            if (opened) t().stored_last_id = 2;
            try {
                xml_files::read(named(db::source_files_file_name),
                                write("Source_Files.xml", r.sources), db::no_inspection_id);
                if (!r.versions.empty())
                    xml_files::read(named(db::source_history_file_name),
                                    write("Source_History.xml", r.versions), db::no_inspection_id);
                EXPECT_EQ(r.failure, "") << "read, opened " << opened;
                // Source file 0 from the loader and source file 1 from the row.
                EXPECT_EQ(dbx::source_files_tables::count(t().source_files), 2u);
            } catch (const utils::constraint_error& e) {
                // An empty failure means that the row has to read. A search for an empty text
                // succeeds on any message, so the check below could not find this out alone.
                EXPECT_NE(r.failure, "") << e.message();
                EXPECT_NE(e.message().find(r.failure), std::string::npos) << e.message();
            }
        }
    }
}

// Whatever goes wrong, in the parser or in a record, has to end in an exception that names the
// file and leave the tables as they were before the read, even when good records came ahead of the
// bad one.
TEST_F(DatabaseReaders, FailuresNameTheFileAndLineAndLeaveNothingOfTheFileInMemory) {
    using read_op = std::function<void(const std::string&)>;
    // Each row carries one of these five readers, so a single loop can drive files of different
    // kinds.
    const read_op inspections = [](const std::string& n) {
        xml_files::read(named(db::inspections_file_name), n);
    };
    const read_op sources = [](const std::string& n) {
        xml_files::read(named(db::source_files_file_name), n, db::no_inspection_id);
    };
    const read_op messages = [](const std::string& n) {
        xml_files::read(named(db::error_messages_file_name), n, db::no_inspection_id);
    };
    const read_op histories = [](const std::string& n) {
        xml_files::read(named(db::message_history_file_name), n, db::no_inspection_id);
    };
    const read_op statuses = [](const std::string& n) {
        xml_files::read(named(db::message_status_file_name), n);
    };
    // failure is the name of the exception and message a part of its text; the path of the file in
    // that text is checked apart from both.
    struct row {
        std::string what;
        read_op read;
        std::string body;  // after the XML declaration line; empty: a 0-byte file
        std::string failure;
        std::string message;
    };
    // The rows add the declaration themselves, because one of them needs a file of 0 bytes, which
    // write() cannot make.
    const std::string decl = "<?xml version=\"1.0\"?>\n";
    // Many bodies stop right after the bad record. Its error has to be raised as the record is
    // met, or the parser would report the missing end as a PARSE_ERROR instead. Several rows put a
    // good record first, so that there is something to take back: a baseline inspection before the
    // negative count, a message with its own Module before kind 44, an occurrence before the one
    // at line -1. A number above 2147483647 is reported as no number, not as out of range.
    const row rows[] = {
        {"unknown attribute", inspections,
         decl + "<Inspection_Records>\n<Inspection_Record Inspection_Id=\"1\" Foo=\"x\"/>",
         "CONSTRAINT_ERROR", ":3: unknown attribute \"Foo\" on \"Inspection_Record\""},
        {"inspection id 0", inspections,
         decl + "<Inspection_Records>\n<Inspection_Record Inspection_Id=\"0\"/>",
         "CONSTRAINT_ERROR", ":3: INSPECTION_ID \"0\" is outside 1 .. 2147483647"},
        {"inspection outside", inspections,
         decl + "<Inspection_Records>\n<Inspection_Record Inspection_Id=\"4\"/>",
         "CONSTRAINT_ERROR", ":3: inspection 4 is outside the stored inspections"},
        {"negative count", inspections,
         decl + "<Inspection_Records><Inspection_Record Inspection_Id=\"2\" "
                "Baseline=\"TRUE\"/><Inspection_Record Inspection_Id=\"1\" Num_Errors=\"-1\"/>",
         "CONSTRAINT_ERROR", ":2: NUM_ERRORS \"-1\" is outside 0 .. 2147483647"},
        {"bound not a number", sources,
         decl + "<Source_Files>\n\n<Source Name=\"a\" File_Id=\"0\" Low=\"1x\" High=\"2\"/>",
         "CONSTRAINT_ERROR", ":4: LOW \"1x\" is not a number"},
        {"number too large", sources,
         decl + "<Source_Files><Source Name=\"a\" File_Id=\"99999999999\"/>", "CONSTRAINT_ERROR",
         "FILE_ID \"99999999999\" is not a number"},
        {"number one past the largest", sources,
         decl + "<Source_Files><Source Name=\"a\" File_Id=\"2147483648\"/>", "CONSTRAINT_ERROR",
         "FILE_ID \"2147483648\" is not a number"},
        {"unknown name where a known one stood", sources,
         decl + "<Source_Files><Source Name=\"a\" File_Id=\"0\"/>\n<Source Name=\"b\" "
                "File_Ids=\"1\"/>",
         "CONSTRAINT_ERROR", ":3: unknown attribute \"File_Ids\" on \"Source\""},
        {"range before any record", sources, decl + "<Source_Files><Ids Low=\"1\" High=\"2\"/>",
         "CONSTRAINT_ERROR", ": range before any record"},
        {"not well-formed", sources,
         decl + "<Source_Files>\n<Source Name=\"a\" File_Id=\"0\">\n</Source_Files>\n",
         "INPUT_SOURCES.STREAMS.PARSE_ERROR", ":4:"},
        {"truncated", sources, decl + "<Source_Files>\n<Source Name=\"a\" File_Id=\"0\"/>\n<Sou",
         "INPUT_SOURCES.STREAMS.PARSE_ERROR", ":4:5: "},
        {"0-byte file", sources, "", "INPUT_SOURCES.STREAMS.PARSE_ERROR", ": empty file"},
        {"external entity", sources,
         decl + "<!DOCTYPE Source_Files [<!ENTITY e SYSTEM "
                "\"/etc/passwd\">]>\n<Source_Files><Source Name=\"&e;\" "
                "File_Id=\"0\"/></Source_Files>\n",
         "INPUT_SOURCES.STREAMS.PARSE_ERROR", ":2:1: document type declarations are not allowed"},
        {"document type", sources,
         decl + "<!DOCTYPE Source_Files SYSTEM \"/nonexistent/x.dtd\">\n<Source_Files><Source "
                "Name=\"a\" "
                "File_Id=\"0\"/></Source_Files>\n",
         "INPUT_SOURCES.STREAMS.PARSE_ERROR", ":2:1: document type declarations are not allowed"},
        {"kind outside", messages,
         decl + "<Messages><Message Msg=\"ok\" Kind=\"36\" Loc_Id=\"0\" Key_Seq=\"0\" Msg_Id=\"2\" "
                "Src_Id=\"0\" Module=\"M\" Low=\"1\"/>\n<Message Msg=\"m\" Kind=\"44\" "
                "Loc_Id=\"0\" Key_Seq=\"0\" Msg_Id=\"1\" Src_Id=\"0\"/>",
         "CONSTRAINT_ERROR", "KIND \"44\" is outside 0 .. 43"},
        {"kind literal", messages,
         decl + "<Messages><Message Msg=\"m\" Kind=\"NO_CHECK\" Loc_Id=\"0\" Key_Seq=\"0\" "
                "Msg_Id=\"1\" Src_Id=\"0\"/>",
         "CONSTRAINT_ERROR", "Kind \"NO_CHECK\" is not a message kind"},
        {"source not loaded", messages,
         decl + "<Messages><Message Msg=\"m\" Kind=\"36\" Loc_Id=\"0\" Key_Seq=\"0\" Msg_Id=\"1\" "
                "Src_Id=\"7\"/>",
         "CONSTRAINT_ERROR", "source file 7 of a message is not loaded"},
        {"table outside", histories, decl + "<Message_History><Msg Msg_Id=\"0\" Table=\"3\"/>",
         "CONSTRAINT_ERROR", "TABLE \"3\" is outside 0 .. 2"},
        {"negative line", histories,
         decl + "<Message_History><Msg Msg_Id=\"0\" Table=\"0\" Hist_Id=\"1\" Src_Id=\"0\" "
                "Line=\"1\" Idx=\"0\"/><Msg Msg_Id=\"0\" Table=\"0\" Hist_Id=\"0\" Src_Id=\"0\" "
                "Line=\"-1\" Idx=\"0\"/>",
         "CONSTRAINT_ERROR", "LINE \"-1\" is outside 0 .. 2097151"},
        {"column 0", histories,
         decl + "<Message_History><Msg Msg_Id=\"0\" Table=\"0\" Hist_Id=\"0\" Src_Id=\"0\" "
                "Line=\"1\" Col=\"0\" Idx=\"0\"/>",
         "CONSTRAINT_ERROR", "COL \"0\" is outside 1 .. 2047"},
        {"unknown occurrence name where a known one stood", histories,
         decl + "<Message_History><Msg Msg_Id=\"0\" Table=\"0\" Hist_Id=\"1\" Src_Id=\"0\" "
                "Line=\"1\" Idx=\"0\"/>\n<Msg Msg_Id=\"0\" Table=\"0\" Hist_Id=\"0\" Src_Id=\"0\" "
                "Lines=\"1\" Idx=\"0\"/>",
         "CONSTRAINT_ERROR", ":3: unknown attribute \"Lines\" on \"Msg\""},
        {"version not loaded", histories,
         decl + "<Message_History><Msg Msg_Id=\"0\" Table=\"0\" Hist_Id=\"0\" Src_Id=\"5\" "
                "Line=\"1\" Idx=\"0\"/>",
         "CONSTRAINT_ERROR", "source version 5 of a message history is not loaded"},
        {"status", statuses,
         decl + "<Message_Status><Msg_Status Msg_Id=\"2\" Status=\"CHECKED\"/><Msg_Status "
                "Msg_Id=\"1\" Status=\"maybe\"/>",
         "CONSTRAINT_ERROR", "Status \"maybe\" is not a message status"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // A record left by one row would upset the counts of the next, so the state is built anew.
        SetUp();
        load_file_and_message();
        // Set by hand, so that the check at the end of the row measures this read alone.
        dbx::the_tables().baseline_count = 0;
        // Goes past write(), which would put a second declaration in front of the body.
        const std::string name = dir.write_file("Table.xml", r.body);
        try {
            r.read(name);
            ADD_FAILURE() << "read";
        } catch (const utils::exceptions::exception& e) {
            // The handler takes the common base class, as the rows mix parse errors with
            // constraint errors; the name tells the two apart.
            EXPECT_EQ(std::string(e.name()), r.failure);
            const std::string message = e.message();
            EXPECT_NE(message.find(name), std::string::npos) << message;
            EXPECT_NE(message.find(r.message), std::string::npos) << message;
        }
        // What is left has to be just what load_file_and_message put in: one source file, one
        // message and no locator, as that loader adds none.
        EXPECT_EQ(dbx::source_files_tables::count(t().source_files), 1u);
        EXPECT_EQ(dbx::messages_tables::count(t().error_messages), 1u);
        EXPECT_TRUE(dbx::message_history_tables::is_empty(t().message_history));
        EXPECT_TRUE(dbx::message_status_tables::is_empty(t().message_status));
        EXPECT_TRUE(dbx::message_locator_tables::is_empty(t().message_locators));
        // The occurrences linked to message 0 are checked besides the table, so that a link to an
        // occurrence already taken back would show.
        EXPECT_EQ(dbx::occurrences_of(0), nullptr);
        // The records 1 and 2 exist since SetUp, so the question is whether they are blank again:
        // the row with the negative count gives inspection 2 before it fails on inspection 1.
        EXPECT_EQ(dbx::inspection(1).inspection_id, db::no_inspection_id);
        EXPECT_EQ(dbx::inspection(2).inspection_id, db::no_inspection_id);
        // That same row gives a baseline inspection first, and its count has to be taken back with
        // the record.
        EXPECT_EQ(dbx::the_tables().baseline_count, 0);
    }
    // A missing file has an exception of its own. There is no line to name yet, so the text holds
    // a leading blank, the path and the reason.
    try {
        xml_files::read(named(db::source_files_file_name), dir.file("Missing.xml"),
                        db::no_inspection_id);
        ADD_FAILURE() << "read";
    } catch (const utils::file_not_found& e) {
        EXPECT_EQ(e.message(), " " + dir.file("Missing.xml") + ": file not found");
    }
}

}  // namespace

namespace {

// Reads of files that do not belong to the stored set around them: read on
// their own, the readers keep what they can (ids outside the window
// dropped, a history of an unknown message skipped); while a stored set is
// opened (its newest id known) the same files fail the read, naming the
// file, the line and the record.
class StoredSetReaders : public DatabaseReaders {
protected:
    // Occurrence 3 in version 0, at index 1, of annotation 5, which
    // nothing else refers to.
    static void load_occurrence() {
        // Message 5 goes into the annotation table, and the occurrence below names that same
        // table; an opened set refuses an occurrence whose message is not stored in the table it
        // gives.
        db::message_record m;
        m.message_id = 5;
        m.message_key = {0, be_message_subkind::PRECONDITION_ANNOTATION, intern("p")};
        m.message = intern("p");
        m.source_id = 0;
        dbx::messages_tables::include(t().annotation_messages, m);
        db::message_history_record h;
        // Id 3 is taken from here on: rows that add an occurrence use another id, and
        // preconditions and checks name 3 where they need one that is loaded.
        h.message_history_id = 3;
        h.message_id = 5;
        h.annotation_or_error = db::message_table_enum::ANNOTATION;
        h.history_id = 0;
        h.index = 1;
        dbx::message_history_tables::include(t().message_history, h);
    }
};

// Each row is read twice against the same tables: once on its own, where it has to pass, and once
// with stored_last_id set, where it has to fail with the text of the row. The first pass shows
// that the body is refused for how it fits the set and not for its XML.
TEST_F(StoredSetReaders, RecordsThatDoNotFitTheStoredSetFailOnlyWhileItIsOpened) {
    // failure begins with the plain file name. It is searched for within the error text, where the
    // path ends in that name, so the scratch directory in front of it does not matter.
    struct row {
        const char* what;
        std::function<void(const std::string& name)> read;
        std::string file;
        std::string body;
        std::string failure;  // while the set of inspections 1 .. 2 is opened
    };
    const std::vector<row> rows = {
        {"a source file seen in inspection 3",
         [](const std::string& n) {
             // The window is 1 .. 3 but the opened set ends at 2, so the range 2 .. 3 passes when
             // the file is read on its own and fails in the set.
             xml_files::read(named(db::source_files_file_name), n, db::no_inspection_id);
         },
         "Source_Files.xml",
         "<Source_Files>\n<Source Name=\"src/b.adb\" File_Id=\"1\">\n<Ids Low=\"2\" "
         "High=\"3\"/>\n</Source>\n"
         "</Source_Files>\n",
         "Source_Files.xml:4: inspection ids 2 .. 3 are outside the stored inspections 1 .. 2"},
        {"a message seen in inspection 3, its range on the record",
         [](const std::string& n) {
             xml_files::read(named(db::error_messages_file_name), n, db::no_inspection_id);
         },
         "Error_Messages.xml",
         "<Messages>\n<Message Msg=\"y\" Kind=\"36\" Loc_Id=\"0\" Key_Seq=\"0\" Msg_Id=\"1\" "
         "Src_Id=\"0\" "
         "Insp_Id_Low=\"1\" Insp_Id_High=\"3\"/>\n</Messages>\n",
         "Error_Messages.xml:3: inspection ids 1 .. 3 are outside the stored inspections 1 .. 2"},
        {"a message naming a locator that is not stored",
         [](const std::string& n) {
             // The one locator loaded is 0. Outside an opened set a message may name 7 without any
             // check that it exists.
             xml_files::read(named(db::error_messages_file_name), n, db::no_inspection_id);
         },
         "Error_Messages.xml",
         "<Messages>\n<Message Msg=\"y\" Kind=\"36\" Loc_Id=\"7\" Key_Seq=\"0\" Msg_Id=\"1\" "
         "Src_Id=\"0\"/>\n"
         "</Messages>\n",
         "Error_Messages.xml:3: locator 7 of message 1 is not loaded"},
        {"a message naming no locator",
         [](const std::string& n) {
             xml_files::read(named(db::error_messages_file_name), n, db::no_inspection_id);
         },
         "Error_Messages.xml",
         "<Messages>\n<Message Msg=\"y\" Kind=\"36\" Key_Seq=\"0\" Msg_Id=\"1\" Src_Id=\"0\"/>\n"
         "</Messages>\n",
         "Error_Messages.xml:3: message 1 names no locator (no Loc_Id or Module)"},
        {"a history of a message that is not stored",
         [](const std::string& n) {
             xml_files::read(named(db::message_history_file_name), n, db::no_inspection_id);
         },
         "Message_History.xml",
         "<Message_History>\n<Msg Msg_Id=\"99\" Table=\"0\" Hist_Id=\"1\" Src_Id=\"0\" Line=\"1\" "
         "Idx=\"0\">\n"
         "<Ids Low=\"1\" High=\"1\"/>\n</Msg>\n</Message_History>\n",
         "Message_History.xml:3: message 99 of a message history is not loaded"},
        {"a message without its text",
         [](const std::string& n) {
             // Key is given and Msg is not. The other way round is allowed, since the text then
             // serves as the key.
             xml_files::read(named(db::error_messages_file_name), n, db::no_inspection_id);
         },
         "Error_Messages.xml",
         "<Messages>\n<Message Key=\"y\" Kind=\"36\" Loc_Id=\"0\" Key_Seq=\"0\" Msg_Id=\"1\" "
         "Src_Id=\"0\"/>\n"
         "</Messages>\n",
         "Error_Messages.xml:3: message 1 has no Msg"},
        {"two occurrences under one history id",
         [](const std::string& n) {
             // The second element also gives another table, one in which message 0 is not stored,
             // but the repeated Hist_Id 4 is what gets reported.
             xml_files::read(named(db::message_history_file_name), n, db::no_inspection_id);
         },
         "Message_History.xml",
         "<Message_History>\n<Msg Msg_Id=\"0\" Table=\"0\" Hist_Id=\"4\" Src_Id=\"0\" Line=\"1\" "
         "Idx=\"1\"/>\n"
         "<Msg Msg_Id=\"0\" Table=\"2\" Hist_Id=\"4\" Src_Id=\"0\" Line=\"2\" "
         "Idx=\"0\"/>\n</Message_History>\n",
         "Message_History.xml:4: history id 4 is given to two different occurrences"},
        {"one message under two tables",
         [](const std::string& n) {
             // Here the second occurrence has an id of its own, 5, so the change from ERROR to
             // annotation is what fails. The table may be given as a literal in any letter case.
             xml_files::read(named(db::message_history_file_name), n, db::no_inspection_id);
         },
         "Message_History.xml",
         "<Message_History>\n<Msg Msg_Id=\"0\" Table=\"ERROR\" Hist_Id=\"4\" Src_Id=\"0\" "
         "Line=\"1\" Idx=\"1\"/>\n"
         "<Msg Msg_Id=\"0\" Table=\"annotation\"><Hist Hist_Id=\"5\" Src_Id=\"0\" "
         "Line=\"2\"/></Msg>\n</Message_History>\n",
         "Message_History.xml:4: message 0 of a message history is given under two tables"},
        {"an occurrence at index 0",
         [](const std::string& n) {
             // In a stored set the index counts from 1; on its own the reader takes 0, as other
             // tests here do.
             xml_files::read(named(db::message_history_file_name), n, db::no_inspection_id);
         },
         "Message_History.xml",
         "<Message_History>\n<Msg Msg_Id=\"0\" Table=\"0\">\n<Hist Hist_Id=\"4\" Src_Id=\"0\" "
         "Line=\"1\" Idx=\"0\"/>\n</Msg>\n</Message_History>\n",
         "Message_History.xml:4: Hist Idx 0 is below 1"},
        {"a generated file of a source file that is not stored",
         [](const std::string& n) {
             xml_files::read(named(db::generated_files_file_name), n, db::no_inspection_id);
         },
         "Generated_Files.xml",
         "<Generated_Files>\n<Gen_File Name=\"g.il\" Src_Id=\"99\" Tstamp=\"t\"/>\n"
         "</Generated_Files>\n",
         "Generated_Files.xml:3: source file 99 of generated file g.il is not loaded"},
        {"a precondition of an occurrence that is not stored",
         [](const std::string& n) { xml_files::read(named(db::preconditions_file_name), n); },
         "Preconditions.xml",
         "<Preconditions>\n<Precond Id=\"1\" Msg_Hist_Id=\"8\" Pre_Index=\"1\"/>\n"
         "</Preconditions>\n",
         "Preconditions.xml:3: history 8 of a precondition is not loaded"},
        {"a precondition check of an occurrence that is not stored",
         [](const std::string& n) { xml_files::read(named(db::precondition_checks_file_name), n); },
         "Precondition_Checks.xml",
         "<Precondition_Checks>\n<Check Pre_Idx=\"1\" Msg_Hist_Id=\"9\" Callee_Src_Id=\"0\" "
         "Callee_Line=\"4\" Callee_Module=\"P\"/>\n</Precondition_Checks>\n",
         "Precondition_Checks.xml:3: history 9 of a precondition check is not loaded"},
        {"a range without its low bound",
         [](const std::string& n) {
             xml_files::read(named(db::source_files_file_name), n, db::no_inspection_id);
         },
         "Source_Files.xml",
         "<Source_Files>\n<Source Name=\"src/b.adb\" File_Id=\"1\">\n<Ids High=\"2\"/>\n"
         "</Source>\n</Source_Files>\n",
         "Source_Files.xml:4: an inspection range without its low bound"},
        {"a range without its high bound, on the record",
         [](const std::string& n) {
             // This range is on the Message itself, so the failure points at that line, 3.
             xml_files::read(named(db::error_messages_file_name), n, db::no_inspection_id);
         },
         "Error_Messages.xml",
         "<Messages>\n<Message Msg=\"y\" Kind=\"36\" Loc_Id=\"0\" Key_Seq=\"0\" Msg_Id=\"1\" "
         "Src_Id=\"0\" Insp_Id_Low=\"1\"/>\n</Messages>\n",
         "Error_Messages.xml:3: an inspection range without its high bound"},
        {"a range whose low bound is the higher",
         [](const std::string& n) {
             // On its own, 2 .. 1 passes without an error, like the swapped bounds in the KeptIds
             // test; in a stored set it is refused.
             xml_files::read(named(db::message_history_file_name), n, db::no_inspection_id);
         },
         "Message_History.xml",
         "<Message_History>\n<Msg Msg_Id=\"0\" Table=\"0\" Hist_Id=\"4\" Src_Id=\"0\" "
         "Line=\"1\" Idx=\"1\">\n<Ids Low=\"2\" High=\"1\"></Ids>\n</Msg>\n</Message_History>\n",
         "Message_History.xml:4: inspection ids 2 .. 1 are no range: the low bound is the higher"},
        {"occurrences under the table of another message",
         [](const std::string& n) {
             // Message 0 is stored as an error, which is table 0, so the same id under table 1
             // leads to no message.
             xml_files::read(named(db::message_history_file_name), n, db::no_inspection_id);
         },
         "Message_History.xml",
         "<Message_History>\n<Msg Msg_Id=\"0\" Table=\"1\" Hist_Id=\"4\" Src_Id=\"0\" "
         "Line=\"1\" Idx=\"1\"/>\n</Message_History>\n",
         "Message_History.xml:3: message 0 of a message history is not stored in the table of its "
         "Table 1"},
        {"a message of occurrences that does not name its message",
         [](const std::string& n) {
             // The second Msg has no Msg_Id, and the 0 of the element before it must not be used
             // in its place. The id then stays at 2147483647, which is what the failure shows.
             xml_files::read(named(db::message_history_file_name), n, db::no_inspection_id);
         },
         "Message_History.xml",
         "<Message_History>\n<Msg Msg_Id=\"0\" Table=\"0\" Hist_Id=\"4\" Src_Id=\"0\" "
         "Line=\"1\" Idx=\"1\"/>\n<Msg Table=\"0\" Hist_Id=\"6\" Src_Id=\"0\" Line=\"2\" "
         "Idx=\"2\"/>\n</Message_History>\n",
         "Message_History.xml:4: message 2147483647 of a message history is not loaded"},
        {"an occurrence before any message",
         [](const std::string& n) {
             // A Hist takes its message from the Msg around it, and here there is none.
             xml_files::read(named(db::message_history_file_name), n, db::no_inspection_id);
         },
         "Message_History.xml",
         "<Message_History>\n<Hist Hist_Id=\"4\" Src_Id=\"0\" Line=\"1\" Idx=\"1\"/>\n"
         "</Message_History>\n",
         "Message_History.xml:3: Hist before any Msg"},
        {"a message element without attributes",
         [](const std::string& n) {
             // The same empty element passes in the test of message kinds, where no set is opened.
             // Several attributes are missing; the lack of a locator is what gets reported.
             xml_files::read(named(db::error_messages_file_name), n, db::no_inspection_id);
         },
         "Error_Messages.xml", "<Messages>\n<Message/>\n</Messages>\n",
         "Error_Messages.xml:3: message 2147483647 names no locator"},
        {"a source file given again with another id",
         [](const std::string& n) {
             // The name is that of source file 0, so the record counts as a repeat, and a repeat
             // has to agree with what is stored. The text gives the new value first and then the
             // stored one: 7 for 0.
             xml_files::read(named(db::source_files_file_name), n, db::no_inspection_id);
         },
         "Source_Files.xml",
         "<Source_Files>\n<Source Name=\"src/a.adb\" File_Id=\"7\"/>\n</Source_Files>\n",
         "Source_Files.xml:3: Source repeats a record read before with another File_Id: 7 for 0"},
        {"a version given again with another package",
         [](const std::string& n) {
             // Source file, id and timestamp are those of version 0, so this is a repeat of it.
             // The stored version has no package, which the failure shows as "".
             xml_files::read(named(db::source_history_file_name), n, db::no_inspection_id);
         },
         "Source_History.xml",
         "<Source_History>\n<Hist Src_Id=\"0\" Id=\"0\" Tstamp=\"2026-01-01 09:00:00\" "
         "Pkg=\"q\" Lines=\"0\" Checks=\"0\"/>\n</Source_History>\n",
         "Source_History.xml:3: Hist repeats a record read before with another Pkg: \"q\" for "
         "\"\""},
        {"a second source file under a stored file's id",
         [](const std::string& n) {
             // The opposite of the repeated name: a new name under an id that is already taken.
             xml_files::read(named(db::source_files_file_name), n, db::no_inspection_id);
         },
         "Source_Files.xml",
         "<Source_Files>\n<Source Name=\"src/b.adb\" File_Id=\"0\"/>\n</Source_Files>\n",
         "Source_Files.xml:3: source file id 0 is given to two records"},
        {"a second message under a stored message's id",
         [](const std::string& n) {
             // Message ids are shared by the error and the annotation tables: the stored message 0
             // is an error, and an annotation with the id 0 still clashes with it.
             xml_files::read(named(db::annotation_messages_file_name), n, db::no_inspection_id);
         },
         "Annotation_Messages.xml",
         "<Messages>\n<Message Msg=\"q\" Kind=\"PRECONDITION_ANNOTATION\" Loc_Id=\"0\" "
         "Key_Seq=\"0\" Msg_Id=\"0\" Src_Id=\"0\" Low=\"1\" High=\"1\"/>\n</Messages>\n",
         "Annotation_Messages.xml:3: message id 0 is given to two records"},
        {"a precondition check of a callee version that is not stored",
         [](const std::string& n) { xml_files::read(named(db::precondition_checks_file_name), n); },
         "Precondition_Checks.xml",
         "<Precondition_Checks>\n<Check Pre_Idx=\"1\" Msg_Hist_Id=\"3\" Callee_Src_Id=\"99\" "
         "Callee_Line=\"4\" Callee_Module=\"P\"/>\n</Precondition_Checks>\n",
         "Precondition_Checks.xml:3: source version 99 of a precondition check is not loaded"},
        {"a status of a message that is not stored",
         [](const std::string& n) { xml_files::read(named(db::message_status_file_name), n); },
         "Message_Status.xml",
         "<Message_Status>\n<Msg_Status Msg_Id=\"99\" Status=\"SUPPRESSED\"/>\n"
         "</Message_Status>\n",
         "Message_Status.xml:3: message 99 of a message status is not loaded"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        for (const bool opened : {false, true}) {
            // Built anew for each pass, so the records taken in the first pass are gone before the
            // same file is read with the set opened.
            dbx::reset();
            t().current_id_record = {1, 3, false};
            dbx::allocate_inspections(1, 3);
            load_file_and_message();
            // A message in an opened set has to name a loaded locator. The rows that use Loc_Id 0
            // rely on this one, so that they fail for the reason they are about.
            dbx::message_locator_record l;
            l.locator_id = 0;
            l.module = intern("P");
            dbx::message_locator_tables::include(t().message_locators, l);
            load_occurrence();
            // The one difference between the two passes, and it comes after the loaders, which
            // work on plain tables.
            if (opened) t().stored_last_id = 2;
            const std::string name = write(r.file, r.body);
            try {
                r.read(name);
                // Getting here is right just for the pass without an opened set, and reaching the
                // handler is right just for the other, so a row that behaves alike in both passes
                // fails one of the two checks.
                EXPECT_FALSE(opened) << "read";
            } catch (const utils::constraint_error& e) {
                EXPECT_TRUE(opened) << e.message();
                const std::string text = std::string(e.name()) + ":" + e.message();
                EXPECT_NE(text.find(r.failure), std::string::npos) << text;
            }
        }
    }
}

// Of the message kinds, the writers leave out input, output and new-object
// annotations; a stored set that holds one was not written by the program,
// and the opening refuses it rather than lose it (and its histories) at the
// next write.  Every kind the reader takes while a set is opened is one the
// writer writes back.
TEST_F(StoredSetReaders, EveryMessageKindReadFromAnOpenedSetIsWrittenBack) {
    const std::vector<be_message_subkind> never_written = {be_message_subkind::INPUT_ANNOTATION,
                                                           be_message_subkind::OUTPUT_ANNOTATION,
                                                           be_message_subkind::NEW_OBJ_ANNOTATION};
    // Walks the kinds by position, as that number is what a file may hold in Kind. A kind added to
    // the enumeration is covered without a new row, and has to go into never_written if the
    // readers are to refuse it.
    for (int position = 0; position < be::be_messages::subkind_count; ++position) {
        const auto kind = static_cast<be_message_subkind>(position);
        const std::string literal(be::be_messages::image(kind));
        SCOPED_TRACE(literal);
        const bool refused =
            std::find(never_written.begin(), never_written.end(), kind) != never_written.end();
        // The kind as a number and as its literal.
        for (const std::string& spelled : {std::to_string(position), literal}) {
            for (const bool opened : {false, true}) {
                // Each kind is read four times, by number and by literal, with and without an
                // opened set. The id is 4 in each of them, so the tables have to be empty of it
                // before the next read.
                dbx::reset();
                t().current_id_record = {1, 3, false};
                dbx::allocate_inspections(1, 3);
                load_file_and_message();
                dbx::message_locator_record l;
                l.locator_id = 0;
                l.module = intern("P");
                dbx::message_locator_tables::include(t().message_locators, l);
                if (opened) t().stored_last_id = 2;
                // Checks and warnings go through the annotation file as well; the reader takes
                // them there, so one file and one table serve the whole walk. The range 1 .. 2
                // just fits the opened set.
                const std::string name = write("Annotation_Messages.xml",
                                               "<Messages>\n<Message Msg=\"m\" Kind=\"" + spelled +
                                                   "\" Loc_Id=\"0\" Key_Seq=\"0\" Msg_Id=\"4\" "
                                                   "Src_Id=\"0\" Low=\"1\" High=\"2\"/>\n"
                                                   "</Messages>\n");
                try {
                    xml_files::read(named(db::annotation_messages_file_name), name,
                                    db::no_inspection_id);
                    // Outside an opened set even the three kinds that the writers leave out have
                    // to be read.
                    EXPECT_FALSE(opened && refused) << "read";
                } catch (const utils::constraint_error& e) {
                    EXPECT_TRUE(opened && refused) << e.message();
                    EXPECT_NE(e.message().find(name + ":3: a message of the kind " + literal +
                                               ", which is never stored (message 4)"),
                              std::string::npos)
                        << e.message();
                    // The refused message has to be gone from the table, not just reported.
                    EXPECT_TRUE(dbx::messages_tables::is_empty(t().annotation_messages));
                    continue;
                }
                // Limited to the opened set, because a kind that the writers leave out can be read
                // on its own and would be missing from the written file.
                if (opened) {
                    const std::string again = dir.file("written.xml");
                    xml_files::write(named(db::annotation_messages_file_name), again);
                    // The id is enough to find the message, as nothing else was put into the
                    // annotation table.
                    EXPECT_NE(
                        test_support::scratch_directory::read_file(again).find("Msg_Id=\"4\""),
                        std::string::npos);
                }
            }
        }
    }
}

// A key stored from a message file is read back as it was written: an '@'
// of an annotation's text or of a check's values is the input's own, and
// two keys that differ in it stay two messages.
TEST_F(StoredSetReaders, KeysAreReadBackAsTheyWereStored) {
    // Text and key are given apart, as they can differ: for the text "x@12 in P@7" the key is "x
    // in P".
    struct stored {
        std::string_view file;
        be_message_subkind kind;
        std::string text;
        std::string key;
    };
    // Several keys look as if they held line numbers. If reading dropped each '@' and its digits,
    // "n@3 >= 0" and "n@5 >= 0" would both become "n >= 0" and fall together. In the key of the
    // range check the '@' stands among the values after "could be in", where it has to stay too.
    const std::vector<stored> messages = {
        {db::annotation_messages_file_name, be_message_subkind::PRECONDITION_ANNOTATION,
         "mail a@b.c ok", "mail a@b.c ok"},
        {db::annotation_messages_file_name, be_message_subkind::PRECONDITION_ANNOTATION, "n@3 >= 0",
         "n@3 >= 0"},
        {db::annotation_messages_file_name, be_message_subkind::PRECONDITION_ANNOTATION, "n@5 >= 0",
         "n@5 >= 0"},
        {db::error_messages_file_name, be_message_subkind::NUMERIC_RANGE_CHECK, "range",
         "i < n could be in {a@1}"},
        {db::error_messages_file_name, be_message_subkind::NON_ANALYZED_CALL_WARNING, "call",
         "f@2(I)V--call too_complex"},
        {db::error_messages_file_name, be_message_subkind::DEAD_STORE_WARNING, "x@12 in P@7",
         "x in P"},
    };
    // Called twice: first to give the state that the messages are added to and written from, then
    // to clear those messages again, so that what is found at the end came from the files.
    const auto open_stored_set = [] {
        dbx::reset();
        t().current_id_record = {1, 1, false};
        dbx::allocate_inspections(1, 1);
        load_file_and_message();
        dbx::message_locator_record l;
        l.locator_id = 0;
        l.module = intern("P");
        dbx::message_locator_tables::include(t().message_locators, l);
        t().stored_last_id = 1;
    };
    open_stored_set();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        db::message_record m;
        // The ids start at 10, clear of message 0 that the loader adds, and the checks at the end
        // find the messages by the same sum.
        m.message_id = static_cast<db::message_id_type>(10 + i);
        m.message_key = {0, messages[i].kind, intern(messages[i].key)};
        m.message_key_seq = 1;
        m.message = intern(messages[i].text);
        m.source_id = 0;
        // The set ends at inspection 1, so the range is 1 .. 1. The bounds go through
        // id_to_big_int, as the number sets are built from big integers.
        m.inspection_range = ns::int_closed_range_set(db::id_to_big_int(1), db::id_to_big_int(1));
        // The table follows from the file that the message belongs to, since each of the two
        // writes below covers one table.
        dbx::messages_tables::include(messages[i].file == db::error_messages_file_name
                                          ? t().error_messages
                                          : t().annotation_messages,
                                      m);
    }
    const std::string errors = dir.file("Error_Messages.xml");
    const std::string annotations = dir.file("Annotation_Messages.xml");
    xml_files::write(named(db::error_messages_file_name), errors);
    xml_files::write(named(db::annotation_messages_file_name), annotations);
    open_stored_set();
    try {
        xml_files::read(named(db::error_messages_file_name), errors, db::no_inspection_id);
        xml_files::read(named(db::annotation_messages_file_name), annotations,
                        db::no_inspection_id);
    } catch (const utils::constraint_error& e) {
        // FAIL leaves the test at once; the lookups below need the messages to be there.
        FAIL() << e.message();
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(messages[i].key);
        const db::message_record& m = dbx::stored_message(static_cast<db::message_id_type>(10 + i));
        // The rewrite concerns the key and not the text, so both are compared: the '@' in "x@12 in
        // P@7" has to be there still.
        EXPECT_EQ(db::text(m.message_key.key), messages[i].key);
        EXPECT_EQ(db::text(m.message), messages[i].text);
    }
}

// What a record must hold is declared once for the readers and the
// writers: a record of a stored set that lacks a value the writers need or
// write for every record (but a line, a revision, which may be not given),
// or that names a record not stored without it, is refused when the set is
// opened; every other record is taken, written back with every value it
// was read with, and reads again as it was written.  Each attribute of a
// complete record of each file is left out in turn.
TEST_F(StoredSetReaders, ARecordIsTakenOnlyWhenItCanBeWrittenBack) {
    using attributes = std::vector<std::pair<std::string, std::string>>;
    // Holds one complete record of a file. An attribute that is in complete but not in
    // refused_without may be left out, and the record then has to survive the round trip without
    // it.
    struct row {
        std::string_view file;
        std::string root;
        std::string element;
        attributes complete;
        // The attributes a record cannot do without: the failure each
        // leaves out gives.
        std::vector<std::pair<std::string, std::string>> refused_without;
    };
    // The values fit the small stored set opened below: references lead to source file 0, version
    // 0, locator 0, message 0 or occurrence 3, and new records bring ids that are still free. A
    // reference left out, such as Src_Id, shows as an id 2147483647 that is not loaded, while an
    // attribute such as Tstamp is named as missing. Low and High are refused one without the
    // other.
    const std::vector<row> rows = {
        {db::inspections_file_name,
         "Inspection_Records",
         "Inspection_Record",
         {{"Inspection_Id", "1"},
          {"Start_Time", "2026-01-01 07:00:00"},
          {"Orig_Lib_Path", "/o/"},
          {"Lib", "p.lib"},
          {"Command_Line", "analyze"},
          {"Baseline", "TRUE"},
          {"Insp_Version", "4.2"},
          {"Output_Dir", "/out"},
          {"Elapsed", "1"},
          {"Num_Class", "2"},
          {"Num_Skips", "3"},
          {"Num_Lines", "4"},
          {"Num_Errors", "5"},
          {"Memory_Usage", "6"},
          {"Frame_Id", "7"}},
         {{"Inspection_Id", "Inspection_Record without Inspection_Id"},
          {"Start_Time", "Inspection_Record without Start_Time"},
          {"Lib", "Inspection_Record without Lib"},
          {"Command_Line", "Inspection_Record without Command_Line"},
          {"Insp_Version", "Inspection_Record without Insp_Version"},
          {"Elapsed", "Inspection_Record without Elapsed"},
          {"Num_Class", "Inspection_Record without Num_Class"},
          {"Num_Skips", "Inspection_Record without Num_Skips"},
          {"Num_Lines", "Inspection_Record without Num_Lines"},
          {"Num_Errors", "Inspection_Record without Num_Errors"},
          {"Memory_Usage", "Inspection_Record without Memory_Usage"},
          {"Frame_Id", "Inspection_Record without Frame_Id"}}},
        {db::source_files_file_name,
         "Source_Files",
         "Source",
         {{"Name", "src/b.adb"},
          {"File_Id", "1"},
          {"Lang", "ADA_LANGUAGE"},
          {"Orig_File", "o.adb"},
          {"Low", "1"},
          {"High", "1"}},
         {{"Name", "Source without Name"},
          {"File_Id", "Source without File_Id"},
          {"Low", "an inspection range without its low bound"},
          {"High", "an inspection range without its high bound"}}},
        {db::source_history_file_name,
         "Source_History",
         "Hist",
         {{"Src_Id", "0"},
          {"Id", "1"},
          {"Tstamp", "t2"},
          {"Rev", "1.2"},
          {"Pkg", "p"},
          {"Lines", "3"},
          {"Checks", "4"},
          {"Low", "1"},
          {"High", "1"}},
         {{"Src_Id", "source file 2147483647 of version 1 is not loaded"},
          {"Id", "Hist without Id"},
          {"Tstamp", "Hist without Tstamp"},
          {"Lines", "Hist without Lines"},
          {"Checks", "Hist without Checks"},
          {"Low", "an inspection range without its low bound"},
          {"High", "an inspection range without its high bound"}}},
        {db::generated_files_file_name,
         "Generated_Files",
         "Gen_File",
         {{"Name", "g.il"}, {"Src_Id", "0"}, {"Tstamp", "t"}, {"Low", "1"}, {"High", "1"}},
         {{"Name", "Gen_File without Name"},
          {"Src_Id", "source file 2147483647 of generated file g.il is not loaded"},
          {"Tstamp", "Gen_File without Tstamp"},
          {"Low", "an inspection range without its low bound"},
          {"High", "an inspection range without its high bound"}}},
        {db::message_locators_file_name,
         "Message_Locators",
         "Locator",
         {{"Proc", "M.Q"}, {"Module", "M"}, {"Id", "1"}},
         {{"Module", "Locator without Module"}, {"Id", "Locator without Id"}}},
        // Left without Key, a message takes its text as key.
        {db::error_messages_file_name,
         "Messages",
         "Message",
         {{"Msg", "y is dead"},
          {"Kind", "36"},
          {"Loc_Id", "0"},
          {"Exception_Id", "E"},
          {"Message_Likelihood", "L"},
          {"Message_Attributes", "TF"},
          {"Key", "y"},
          {"Key_Seq", "1"},
          {"Msg_Id", "1"},
          {"Src_Id", "0"},
          {"Low", "1"},
          {"High", "1"}},
         {{"Msg", "message 1 has no Msg"},
          {"Kind", "Message without Kind"},
          {"Loc_Id", "message 1 names no locator"},
          {"Key_Seq", "Message without Key_Seq"},
          {"Msg_Id", "Message without Msg_Id"},
          {"Src_Id", "source file 2147483647 of a message is not loaded"},
          {"Low", "an inspection range without its low bound"},
          {"High", "an inspection range without its high bound"}}},
        {db::message_history_file_name,
         "Message_History",
         "Msg",
         {{"Msg_Id", "0"},
          {"Table", "0"},
          {"Hist_Id", "4"},
          {"Src_Id", "0"},
          {"Line", "5"},
          {"Col", "2"},
          {"Idx", "2"},
          {"Low", "1"},
          {"High", "1"}},
         {{"Msg_Id", "message 2147483647 of a message history is not loaded"},
          {"Table", "Msg without Table"},
          {"Hist_Id", "Msg without Hist_Id"},
          {"Src_Id", "source version 2147483647 of a message history is not loaded"},
          {"Idx", "Msg without Idx"},
          {"Low", "an inspection range without its low bound"},
          {"High", "an inspection range without its high bound"}}},
        {db::suspicious_preconditions_file_name,
         "Preconditions",
         "Precond",
         {{"Id", "1"}, {"Msg_Hist_Id", "3"}, {"Pre_Index", "2"}},
         {{"Id", "Precond without Id"},
          {"Msg_Hist_Id", "history 2147483647 of a precondition is not loaded"},
          {"Pre_Index", "Precond without Pre_Index"}}},
        {db::precondition_checks_file_name,
         "Precondition_Checks",
         "Check",
         {{"Pre_Idx", "1"},
          {"Msg_Hist_Id", "3"},
          {"Callee_Module", "P"},
          {"Callee_Src_Id", "0"},
          {"Callee_Line", "4"},
          {"Callee_Column", "2"}},
         {{"Pre_Idx", "Check without Pre_Idx"},
          {"Msg_Hist_Id", "history 2147483647 of a precondition check is not loaded"},
          {"Callee_Module", "Check without Callee_Module"},
          {"Callee_Src_Id", "source version 2147483647 of a precondition check is not loaded"}}},
        {db::message_status_file_name,
         "Message_Status",
         "Msg_Status",
         {{"Msg_Id", "0"}, {"Status", "CHECKED"}},
         {{"Msg_Id", "Msg_Status without Msg_Id"}, {"Status", "Msg_Status without Status"}}},
    };
    // The stored set of inspection 1 with source file 0, its version 0,
    // locator 0, message 0 and its occurrence 3, opened.
    const auto open_stored_set = [] {
        // Runs before each read, so twice for a record that is taken, and the second read starts
        // from the same tables as the first.
        dbx::reset();
        t().current_id_record = {1, 1, false};
        dbx::allocate_inspections(1, 1);
        // Set back by hand, so that a baseline inspection read in an earlier pass is not counted
        // in this one.
        t().baseline_count = 0;
        load_file_and_message();
        dbx::message_locator_record l;
        l.locator_id = 0;
        l.module = intern("P");
        dbx::message_locator_tables::include(t().message_locators, l);
        load_occurrence();
        t().stored_last_id = 1;
    };
    for (const row& r : rows) {
        // The bound is inclusive: in the last pass left_out equals the number of attributes, none
        // is skipped, and the complete record itself has to be taken.
        for (std::size_t left_out = 0; left_out <= r.complete.size(); ++left_out) {
            std::string element = "<" + r.element;
            std::string without = "nothing";
            for (std::size_t i = 0; i < r.complete.size(); ++i) {
                if (i == left_out)
                    without = r.complete[i].first;
                else
                    element += " " + r.complete[i].first + "=\"" + r.complete[i].second + "\"";
            }
            SCOPED_TRACE(std::string(r.file) + " without " + without);
            // An end() result means that the record has to be taken without the attribute. The
            // word "nothing" is no attribute's name, so the pass with the complete record ends
            // there too.
            const auto refused = std::find_if(r.refused_without.begin(), r.refused_without.end(),
                                              [&](const auto& f) { return f.first == without; });
            open_stored_set();
            const std::string name = write(
                std::string(r.file), "<" + r.root + ">\n" + element + "/>\n</" + r.root + ">\n");
            try {
                // The id to ignore is left out even for the tables with inspection ranges, so one
                // form of the call serves all ten kinds of file.
                xml_files::read(named(r.file), name);
                EXPECT_EQ(refused, r.refused_without.end()) << "read";
            } catch (const utils::constraint_error& e) {
                // ASSERT and not EXPECT, because the next check reads refused->second, which an
                // end() iterator does not have.
                ASSERT_NE(refused, r.refused_without.end()) << e.message();
                EXPECT_NE(e.message().find(name + ":3: " + refused->second), std::string::npos)
                    << e.message();
                // A refused record leaves nothing to write, so the round trip below is for the
                // records that were taken.
                continue;
            }
            const std::string written = dir.file("written.xml");
            // The writer has its own layout and order, so its file is not compared with the input
            // as text but record by record, in lost_in_write_back.
            xml_files::write(named(r.file), written);
            // Nothing the record held is lost on its way back.
            EXPECT_EQ(test_support::stored_records::lost_in_write_back(r.file, name, written), "");
            open_stored_set();
            xml_files::read(named(r.file), written);
            const std::string again = dir.file("again.xml");
            xml_files::write(named(r.file), again);
            // Here the comparison can be exact: both files come from the writer, and the second
            // write has to repeat the first byte for byte.
            EXPECT_EQ(test_support::scratch_directory::read_file(again),
                      test_support::scratch_directory::read_file(written));
        }
    }
}

// The round trip's measure: a record of a file read is found in the file
// written from it when some record there holds each of its values and ids,
// whatever the layout, the order, the letter case of names and the
// spelling of numbers and literals; a value or an id changed or left out,
// or a record missing, is found out and shown.
TEST(StoredRecords, WhatAWriteBackLacksOfTheFileReadIsFound) {
    // input is the file read and written the file made from it. lost is the missing record in one
    // fixed form: attributes in alphabetical order, numbers without blanks or leading zeros,
    // literals in capitals and inspection ids as low..high.
    struct row {
        const char* what;
        std::string_view file;
        std::string input;
        std::string written;
        std::string lost;  // "" when nothing is
    };
    // Two records in a loose spelling: " 007" has to match a File_Id of "7", and name and FILE_ID
    // have to match Name and File_Id.
    const std::string source =
        "<Source_Files>\n<Source name=\"a\" FILE_ID=\" 007\" Low=\"1\" "
        "High=\"2\"/>\n<Source Name=\"b\" File_Id=\"8\"/>\n</Source_Files>\n";
    // When a single id is lost, the whole record is shown: 1 .. 2 written back as 1 .. 1 reports
    // source 7 with "ids 1..2". An occurrence is shown as Hist together with the Msg_Id and Table
    // of its message. Some values equal their absence, so Baseline="false" may vanish and
    // Col="2047" matches a missing Col. What the written file holds besides, such as Elapsed="0",
    // is no loss.
    const std::vector<row> rows = {
        {"the same records in another layout", db::source_files_file_name, source,
         "<Source_Files>\n<Source File_Id=\"8\" Name=\"b\"/>\n<Source File_Id=\"7\" Name=\"a\">\n"
         "<Ids High=\"2\" Low=\"1\"/>\n</Source>\n</Source_Files>\n",
         ""},
        {"an id changed", db::source_files_file_name, source,
         "<Source_Files>\n<Source File_Id=\"8\" Name=\"b\"/>\n<Source File_Id=\"9\" Name=\"a\">\n"
         "<Ids High=\"2\" Low=\"1\"/>\n</Source>\n</Source_Files>\n",
         "Source File_Id=\"7\" Name=\"a\" ids 1..2"},
        {"an inspection left out", db::source_files_file_name, source,
         "<Source_Files>\n<Source File_Id=\"8\" Name=\"b\"/>\n<Source File_Id=\"7\" Name=\"a\">\n"
         "<Ids High=\"1\" Low=\"1\"/>\n</Source>\n</Source_Files>\n",
         "Source File_Id=\"7\" Name=\"a\" ids 1..2"},
        {"a record left out", db::source_files_file_name, source,
         "<Source_Files>\n<Source File_Id=\"7\" Name=\"a\">\n<Ids High=\"2\" Low=\"1\"/>\n"
         "</Source>\n</Source_Files>\n",
         "Source File_Id=\"8\" Name=\"b\""},
        {"occurrences in the long form and literals", db::message_history_file_name,
         "<Message_History>\n<Msg Msg_Id=\"0\" Table=\"annotation\">\n<Hist Hist_Id=\"4\" "
         "Src_Id=\"0\" Line=\"1\" Col=\"2047\" Idx=\"1\">\n<Ids Low=\"1\" High=\"1\"/>\n</Hist>\n"
         "</Msg>\n</Message_History>\n",
         "<Message_History>\n<Msg Msg_Id=\"0\" Table=\"2\" Hist_Id=\"4\" Src_Id=\"0\" Line=\"1\" "
         "Idx=\"1\">\n<Ids Low=\"1\" High=\"1\"></Ids>\n</Msg>\n</Message_History>\n",
         ""},
        {"an occurrence's place changed", db::message_history_file_name,
         "<Message_History>\n<Msg Msg_Id=\"0\" Table=\"0\" Hist_Id=\"4\" Src_Id=\"0\" Line=\"1\" "
         "Idx=\"1\"/>\n</Message_History>\n",
         "<Message_History>\n<Msg Msg_Id=\"0\" Table=\"0\" Hist_Id=\"4\" Src_Id=\"0\" Line=\"2\" "
         "Idx=\"1\"/>\n</Message_History>\n",
         "Hist Hist_Id=\"4\" Idx=\"1\" Line=\"1\" Msg_Id=\"0\" Src_Id=\"0\" Table=\"0\""},
        {"values the writer leaves out when they are not given", db::inspections_file_name,
         "<Inspection_Records>\n<Inspection_Record Inspection_Id=\"1\" Baseline=\"false\" "
         "Start_Time=\"t\"/>\n</Inspection_Records>\n",
         "<Inspection_Records>\n<Inspection_Record Elapsed=\"0\" Inspection_Id=\"1\" "
         "Start_Time=\"t\"/>\n</Inspection_Records>\n",
         ""},
        {"a message's text for its key", db::error_messages_file_name,
         "<Messages>\n<Message Msg=\"y\" Key=\"y\" Kind=\"36\" Msg_Id=\"1\"/>\n</Messages>\n",
         "<Messages>\n<Message Kind=\"36\" Msg=\"y\" Msg_Id=\"1\"/>\n</Messages>\n", ""},
        {"a status left out", db::message_status_file_name,
         "<Message_Status>\n<Msg_Status Msg_Id=\"3\" Status=\"checked\"/>\n</Message_Status>\n",
         "<Message_Status>\n</Message_Status>\n", "Msg_Status Msg_Id=\"3\" Status=\"CHECKED\""},
    };
    // This test has no fixture, so it brings its own directory. It loads no tables either, as the
    // measure is given the names of two files.
    test_support::scratch_directory dir{"storedrecords"};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string input =
            dir.write_file("input.xml", "<?xml version=\"1.0\"?>\n" + r.input);
        const std::string written =
            dir.write_file("written.xml", "<?xml version=\"1.0\"?>\n" + r.written);
        EXPECT_EQ(test_support::stored_records::lost_in_write_back(r.file, input, written), r.lost);
    }
}

}  // namespace
