/*
 * Checks the message tables piece by piece: the counting functions on records filled by hand, the
 * sorted file and directory lists, and the rules for new, dropped and renamed files. The plain
 * tests need no database, while the two fixtures store source files in an empty one and point the
 * global database handle at their own member. In those, a version record leads to a directory
 * record and then to a file record, which is entered in growing lists. finish_overview_preparation
 * then sorts and freezes the lists, and a directory's own file list can be read only after that.
 */
#include "st/message_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/xml.hpp"
#include "db/xml/database.hpp"
#include "st/inspection_configuration.hpp"
#include "st/page_names.hpp"
#include "st/run_context.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/exceptions.hpp"

#include "support/report_state.hpp"
#include "support/scratch_region.hpp"

namespace {

namespace mt = st::message_tables;
namespace dbx = db::xml::database;
using be::be_messages::be_message_subkind;
using be::be_messages::message_severity_level;
using mt::lineage_enum;
using utils::spellings::intern;

TEST(DroppedEnum, PredicatesOnEachState) {
    const struct {
        // The three states exclude one another, but only_base covers two of them: a renamed file
        // does not count as dropped, yet it too is absent from the current inspection.
        mt::dropped_enum d;
        bool current, dropped, renamed, only_base;
    } cases[] = {
        {mt::dropped_enum::IN_CURRENT, true, false, false, false},
        {mt::dropped_enum::IS_DROPPED, false, true, false, true},
        {mt::dropped_enum::HAS_BEEN_RENAMED, false, false, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mt::is_in_current_inspection(c.d), c.current);
        EXPECT_EQ(mt::is_dropped(c.d), c.dropped);
        EXPECT_EQ(mt::has_been_renamed(c.d), c.renamed);
        EXPECT_EQ(mt::is_only_in_base_inspection(c.d), c.only_base);
    }
}

TEST(MessageTableCounts, BaseCountsDroppedAndNowCountsAdded) {
    mt::file_info f;
    f.error_counts[lineage_enum::UNCHANGED][message_severity_level::HIGH] = 10;
    f.error_counts[lineage_enum::DROPPED][message_severity_level::HIGH] = 2;
    f.error_counts[lineage_enum::ADDED][message_severity_level::HIGH] = 3;
    // Unchanged messages belong to both figures. Base is 10 unchanged + 2 dropped = 12, and now is
    // 10 unchanged + 3 added = 13.
    EXPECT_EQ(mt::calculate_base(f.error_counts, message_severity_level::HIGH), 12);
    EXPECT_EQ(mt::calculate_now(f.error_counts, message_severity_level::HIGH), 13);
    EXPECT_EQ(mt::calculate_now(f.error_counts, message_severity_level::LOW), 0);

    const be_message_subkind k = be_message_subkind::DIVIDE_BY_ZERO_CHECK;
    // Each lineage gets a different severity, so a figure for one severity shows which lineages
    // went into it: HIGH holds just the 7 dropped, MEDIUM just the 4 added.
    f.file_error_summary[lineage_enum::UNCHANGED][k][message_severity_level::LOW] = 1;
    f.file_error_summary[lineage_enum::ADDED][k][message_severity_level::MEDIUM] = 4;
    f.file_error_summary[lineage_enum::DROPPED][k][message_severity_level::HIGH] = 7;
    EXPECT_EQ(mt::calculate_base_for_chk(k, message_severity_level::HIGH, f.file_error_summary), 7);
    EXPECT_EQ(mt::calculate_now_for_chk(k, message_severity_level::MEDIUM, f.file_error_summary),
              4);
    // Summed over the severities: 1 unchanged + 4 added + 7 dropped = 12 for the first, and 1 + 4
    // = 5 without the dropped ones.
    EXPECT_EQ(mt::check_count_for_file(k, &f), 12);     // dropped messages included
    EXPECT_EQ(mt::check_now_count_for_file(k, &f), 5);  // dropped messages left out
    EXPECT_EQ(mt::check_count_for_file(be_message_subkind::BOOLEAN_CHECK, &f), 0);

    mt::proc_rec p;
    // Copies the summary by kind and leaves error_counts at zero, so the next two checks show
    // which of the two fields each function reads.
    p.proc_error_summary = f.file_error_summary;
    EXPECT_EQ(mt::check_count_for_proc(k, &p), 12);
    EXPECT_FALSE(mt::proc_has_any_messages(&p));  // the summary is not the counts
    // A single dropped message is enough, as the question covers messages of the base inspection
    // as well as current ones.
    p.error_counts[lineage_enum::DROPPED][message_severity_level::LOW] = 1;
    EXPECT_TRUE(mt::proc_has_any_messages(&p));
}

TEST(MessageTableCounts, FileWithOnlyDroppedMessagesHasMessagesButNoneNow) {
    const struct {
        const char* what;
        lineage_enum lineage;
        int count;
        bool any, now;
    } cases[] = {
        {"nothing counted", lineage_enum::UNCHANGED, 0, false, false},
        {"only dropped", lineage_enum::DROPPED, 2, true, false},
        {"only added", lineage_enum::ADDED, 1, true, true},
        {"only unchanged", lineage_enum::UNCHANGED, 1, true, true},
    };
    for (const auto& c : cases) {
        mt::file_info f;
        // One severity of one lineage is filled per case, with a fresh record each time, so the
        // lineage alone decides the answers. The first case stores 0, which must read like an
        // untouched record.
        f.error_counts[c.lineage][message_severity_level::MEDIUM] = c.count;
        EXPECT_EQ(mt::file_has_any_messages(&f), c.any) << c.what;
        EXPECT_EQ(mt::file_has_now_messages(&f), c.now) << c.what;
    }
}

TEST(MessageTableCounts, NullRecordsFail) {
    // A null record is reported by an exception, both by functions that read counts and by one
    // that sets a field, so a caller's mistake does not pass for a count of zero.
    EXPECT_THROW(mt::file_has_any_messages(nullptr), utils::constraint_error);
    EXPECT_THROW(mt::check_count_for_proc(be_message_subkind::BOOLEAN_CHECK, nullptr),
                 utils::constraint_error);
    EXPECT_THROW(mt::set_file_availability(nullptr, mt::availability_enum::AVAILABLE),
                 utils::constraint_error);
}

TEST(HtmlMessages, CountableErrorsAreWarningsAndChecksOfLevelLowToHigh) {
    // Kind and level must both qualify. The divide by zero rows keep the kind and vary the level;
    // the remaining rows use a counted level, so a false there comes from the kind alone.
    const struct {
        be_message_subkind kind;
        message_severity_level level;
        bool countable;
    } cases[] = {
        {be_message_subkind::DIVIDE_BY_ZERO_CHECK, message_severity_level::LOW, true},
        {be_message_subkind::DIVIDE_BY_ZERO_CHECK, message_severity_level::HIGH, true},
        {be_message_subkind::DIVIDE_BY_ZERO_CHECK, message_severity_level::INFORMATIONAL, false},
        {be_message_subkind::DIVIDE_BY_ZERO_CHECK, message_severity_level::SUPPRESSED, false},
        {be_message_subkind::DEAD_EDGE_WARNING, message_severity_level::MEDIUM, true},
        {be_message_subkind::PRECONDITION_ANNOTATION, message_severity_level::HIGH, false},
        {be_message_subkind::PROCEDURE_DOES_NOT_RETURN_ERROR, message_severity_level::HIGH, false},
        {be_message_subkind::LOCALLY_UNUSED_STORE_ANNOTATION, message_severity_level::HIGH, false},
        {be_message_subkind::LOCAL_LOCK_OF_GLOBAL_OBJECT, message_severity_level::LOW, true},
    };
    for (const auto& c : cases) {
        // The record carries just the kind, and the level is handed over separately. A test that
        // needs another level therefore changes the argument, not the message.
        db::message_record m;
        m.message_key.message_kind = c.kind;
        EXPECT_EQ(st::html_messages::message_is_countable_error(m, c.level), c.countable)
            << be::be_messages::image(c.kind) << ' ' << be::be_messages::image(c.level);
    }
    EXPECT_TRUE(st::html_messages::has_no_package(utils::spellings::no_spelling));
    EXPECT_TRUE(st::html_messages::has_no_package(intern("")));
    EXPECT_FALSE(st::html_messages::has_no_package(intern("pkg")));
}

// Stored source files and their records, in an empty database.
class DirectoryAndFileLists : public test_support::report_state_test {
protected:
    void SetUp() override {
        report_state_test::SetUp();
        st::inspection_configuration::inspection().library_file_name = intern("/lib/l.lib");
        dbx::the_tables().current_id_record = {1, 1, false};
        mt::initialize();
        // The handle is a member of the fixture while the pointer is global, so TearDown resets it
        // before the member goes away.
        db::inspection_database_handle = &handle;
    }
    void TearDown() override {
        db::inspection_database_handle = nullptr;
        report_state_test::TearDown();
    }
    // The directory and file records of each name, in this order.
    std::vector<mt::file_info_ptr> add(const std::vector<std::string>& names,
                                       mt::dropped_enum d = mt::dropped_enum::IN_CURRENT) {
        std::vector<mt::file_info_ptr> made;
        for (const std::string& name : names) {
            db::source_history_record rec;
            rec.source_id = dbx::get_source_file_id(intern(name));
            // Names that share a directory get the same record through dirs. The directory name
            // keeps its final slash, so c/d/e/f/alph.adb belongs to c/d/e/f/.
            mt::dir_ptr dir = mt::get_dir_info(dbx::source_file_name(rec), all_dirs, dirs);
            // The call also enters the new record in all_files and in the file list of dir, which
            // is where the tests look for it after the lists are finished.
            made.push_back(mt::create_new_file_info(run, rec, dir, all_files, d));
        }
        return made;
    }
    static std::vector<std::string> names(mt::file_info_seq s) {
        std::vector<std::string> out;
        for (const mt::file_info* f : mt::file_info_seqs::view(s))
            out.push_back(std::string(db::text(f->file_name)));
        return out;
    }
    static std::vector<std::string> dir_names(mt::dir_seq s) {
        std::vector<std::string> out;
        for (const mt::dir_rec* d : mt::dir_seqs::view(s))
            out.push_back(std::string(db::text(d->dir_name)));
        return out;
    }

    db::xml::xml_db_handle handle;
    // There is no comparison inspection here, since the tests of this fixture look at lists and
    // their order and not at whether a file is new.
    const st::run_context run{handle, 1, db::no_inspection_id, nullptr, {}};
    mt::var_file_info_seq all_files;
    mt::var_dir_seq all_dirs;
    mt::dir_to_dir_info_mapping dirs;
};

TEST_F(DirectoryAndFileLists, FilesSortByNameAloneAcrossDirectoriesAndDirectoriesByDisplayName) {
    const auto made =
        add({"b/alpha.adb", "a/zeta.adb", "a/Beta.adb", "bare.adb", "c/d/e/f/alph.adb", "B/x.adb"},
            mt::dropped_enum::IN_CURRENT);
    // The six names make five directories, because a/ holds two files. Files are ordered by their
    // simple names, so c/d/e/f/alph.adb leads the list although other directories sort before its
    // own.
    const mt::overview_lists lists = mt::finish_overview_preparation(all_files, all_dirs);
    // Letter case ignored, a proper prefix first.
    EXPECT_EQ(names(lists.all_files),
              (std::vector<std::string>{"c/d/e/f/alph.adb", "b/alpha.adb", "bare.adb", "a/Beta.adb",
                                        "B/x.adb", "a/zeta.adb"}));
    // "" shows as "." and sorts first, then ".../d/e/f"; "B/" before "b/"
    // when only letter case differs.
    EXPECT_EQ(dir_names(lists.all_dirs),
              (std::vector<std::string>{"", "c/d/e/f/", "a/", "B/", "b/"}));
    // A bare file name lives in the directory with the empty name.
    EXPECT_EQ(db::text(mt::dir_seqs::nth(lists.all_dirs, 1)->dir_name), "");
    EXPECT_EQ(st::page_names::short_dir_name(""), ".");
    // Each directory's own files, sorted; two files of one directory share it.
    const mt::dir_rec* a = mt::dir_seqs::nth(lists.all_dirs, 3);
    EXPECT_EQ(names(a->file_list), (std::vector<std::string>{"a/Beta.adb", "a/zeta.adb"}));
    // The returned vector keeps the order of the input, so its first record is b/alpha.adb
    // wherever sorting has put that file. Creating a record leaves its availability undecided;
    // set_file_availability is a separate step.
    EXPECT_EQ(made[0]->presence, mt::dropped_enum::IN_CURRENT);
    EXPECT_EQ(made[0]->file_available, mt::availability_enum::AVAILABILITY_NOT_SET);
}

TEST_F(DirectoryAndFileLists, DroppedAndCurrentFilesOfOneDirectoryShareItsList) {
    // The dropped file is entered first, so finding it second in the list shows that sorting by
    // name, not presence or order of entry, decides the place. Positions in nth count from 1.
    add({"d/old.adb"}, mt::dropped_enum::IS_DROPPED);
    add({"d/new.adb"}, mt::dropped_enum::IN_CURRENT);
    const mt::overview_lists lists = mt::finish_overview_preparation(all_files, all_dirs);
    ASSERT_EQ(mt::dir_seqs::length(lists.all_dirs), 1);
    const mt::dir_rec* d = mt::dir_seqs::nth(lists.all_dirs, 1);
    EXPECT_EQ(names(d->file_list), (std::vector<std::string>{"d/new.adb", "d/old.adb"}));
    EXPECT_EQ(mt::file_info_seqs::nth(d->file_list, 2)->presence, mt::dropped_enum::IS_DROPPED);
}

TEST_F(DirectoryAndFileLists, FilesEqualIgnoringCaseKeepADefinedOrder) {
    // Alpha.adb and alpha.adb are equal in the order of names ignoring case;
    // the exact text decides between them whatever order they came in.
    add({"y/alpha.adb", "x/Alpha.adb", "z/alpha.adb"});
    const mt::overview_lists lists = mt::finish_overview_preparation(all_files, all_dirs);
    EXPECT_EQ(names(lists.all_files),
              (std::vector<std::string>{"x/Alpha.adb", "y/alpha.adb", "z/alpha.adb"}));
}

TEST_F(DirectoryAndFileLists, EmptyPartitionGivesEmptyLists) {
    // Finishing must also work when no file was ever entered, and give sequences whose length can
    // be asked for.
    const mt::overview_lists lists = mt::finish_overview_preparation(all_files, all_dirs);
    EXPECT_EQ(mt::file_info_seqs::length(lists.all_files), 0);
    EXPECT_EQ(mt::dir_seqs::length(lists.all_dirs), 0);
}

TEST_F(DirectoryAndFileLists, NullDirectoryFails) {
    db::source_history_record rec;
    rec.source_id = dbx::get_source_file_id(intern("a.adb"));
    // Creating a file record enters it in a directory's list, so a null directory is refused with
    // an exception.
    EXPECT_THROW(mt::create_new_file_info(run, rec, mt::null_dir_ptr, all_files,
                                          mt::dropped_enum::IN_CURRENT),
                 utils::constraint_error);
}

TEST(MessageTableOrders, ModulesAndProceduresIgnoreCaseWithTheExactTextBreakingTies) {
    mt::module_rec util, upper, alpha;
    util.module_name = intern("Util");
    upper.module_name = intern("UTIL");
    alpha.module_name = intern("alpha");
    // Util stands before UTIL in the input, and a stable sort would leave them so if they compared
    // equal. The expected result has UTIL first, because a capital T has a lower code than a small
    // one; that proves the tie is broken.
    std::vector<mt::module_rec*> v = {&util, &alpha, &upper};
    std::stable_sort(v.begin(), v.end(), mt::less_module_ptrs);
    EXPECT_EQ(v, (std::vector<mt::module_rec*>{&alpha, &upper, &util}));
    // The standard sorts require that no element is less than itself. An order that broke this
    // would make the sort's behavior undefined.
    EXPECT_FALSE(mt::less_module_ptrs(&util, &util));

    mt::line_with_messages_rec l3, l1;
    // Only l3 gets a line number; l1 keeps its default, which must sort before 3.
    l3.line = 3;
    EXPECT_TRUE(mt::less_line_ptrs(&l1, &l3));
    EXPECT_FALSE(mt::less_line_ptrs(&l3, &l3));
}

}  // namespace

namespace lineage_tests {

namespace mt = st::message_tables;
namespace dbx = db::xml::database;
using be::be_messages::be_message_subkind;
using be::be_messages::message_severity_level;
using utils::spellings::intern;

// Builds the set of inspections a file was seen in, so range_of({1, 2}) describes a file that is
// gone by inspection 3. The insertion returns the grown set, which is why r takes the result each
// time.
db::int_set range_of(std::initializer_list<std::int32_t> ids) {
    db::int_set r = utils::arithmetic::int_sets::empty_set;
    for (std::int32_t id : ids) r = utils::arithmetic::number_sets::int_insert(r, id);
    return r;
}

// Stored source files of given inspection ranges, in an empty database at
// inspection 3, reported with a history database unless a test says
// otherwise.
class DroppedAndRenamedFiles : public test_support::report_state_test {
protected:
    void SetUp() override {
        report_state_test::SetUp();
        st::inspection_configuration::inspection().library_file_name = intern("/lib/l.lib");
        // The current inspection is 3 here, in step with the run contexts below. This leaves room
        // for inspection 2 as the base and 1 as an older one.
        dbx::the_tables().current_id_record = {1, 3, false};
        mt::initialize();
        db::inspection_database_handle = &handle;
    }
    void TearDown() override {
        db::inspection_database_handle = nullptr;
        report_state_test::TearDown();
    }
    // The version record of a stored source file in the package.
    static db::source_history_record version(const std::string& name, const char* package,
                                             std::initializer_list<std::int32_t> file_range) {
        db::source_history_record rec;
        rec.source_id = dbx::get_source_file_id(intern(name));
        // The range is kept with the stored source file and not in the returned record, so a
        // second call with the same name would replace the range for earlier records of that file
        // too.
        dbx::source_file(rec.source_id).inspection_range = range_of(file_range);
        rec.package_name = package == nullptr ? utils::spellings::no_spelling : intern(package);
        return rec;
    }
    // The record is made under against_2 whatever context a test asks about later; the other
    // contexts are used just for the questions put to it.
    mt::file_info_ptr file(const db::source_history_record& rec, mt::dropped_enum d) {
        return mt::create_new_file_info(
            against_2, rec, mt::get_dir_info(dbx::source_file_name(rec), all_dirs, dirs), all_files,
            d);
    }

    db::xml::xml_db_handle handle;
    // Inspection 3 compared with inspection 2, and with none; and compared
    // with inspection 2 in a run without a history database.
    const st::run_context against_2{handle, 3, 2, nullptr, {.has_history_database = true}};
    const st::run_context without_comparison{
        handle, 3, db::no_inspection_id, nullptr, {.has_history_database = true}};
    // This context keeps a valid comparison inspection, so when its answer differs from that of
    // against_2, the database setting is the cause.
    const st::run_context without_database{handle, 3, 2, nullptr, {}};
    mt::var_file_info_seq all_files;
    mt::var_dir_seq all_dirs;
    mt::dir_to_dir_info_mapping dirs;
};

TEST_F(DroppedAndRenamedFiles, AMovedFileIsARenameNewButNotTrulyNew) {
    mt::dropped_file_mapping* dropped = mt::new_empty_dropped_file_mapping();
    const db::source_history_record old_rec = version("old/dir/w.adb", "p", {1, 2});
    mt::file_info_ptr old_file = file(old_rec, mt::dropped_enum::IS_DROPPED);
    // The entry is made under the page path, which is the package and the simple name, here
    // p/w.adb. The directory old/dir plays no part in it, and that lets a moved file find the
    // entry.
    mt::update_dropped_file_mapping(against_2, dropped, old_rec, old_file, mt::module_seqs::empty(),
                                    nullptr, mt::line_with_messages_seqs::empty());

    const db::source_history_record moved = version("new/place/w.adb", "p", {3});
    mt::file_info_ptr now = file(moved, mt::dropped_enum::IN_CURRENT);
    EXPECT_TRUE(mt::file_is_a_rename(against_2, moved, dropped));
    EXPECT_EQ(mt::find_dropped_file(against_2, dropped, moved)->this_file_info, old_file);
    // The range {3} lacks the base inspection 2, so the file counts as new. The entry found under
    // p/w.adb then keeps it from being truly new.
    EXPECT_TRUE(mt::file_is_new(against_2, now));
    EXPECT_FALSE(mt::file_is_truly_new_not_rename(against_2, now, dropped));

    // Same simple name, page path differing only in letter case: no rename.
    const db::source_history_record other_case = version("x/w.adb", "P", {3});
    mt::file_info_ptr other = file(other_case, mt::dropped_enum::IN_CURRENT);
    // The package P gives the path P/w.adb, and the lookup respects letter case, so the entry for
    // p/w.adb does not match and the file is truly new.
    EXPECT_FALSE(mt::file_is_a_rename(against_2, other_case, dropped));
    EXPECT_TRUE(mt::file_is_truly_new_not_rename(against_2, other, dropped));

    // A file that was in the base inspection is not new; nor is a dropped one.
    const db::source_history_record kept = version("k.adb", nullptr, {2, 3});
    EXPECT_FALSE(mt::file_is_new(against_2, file(kept, mt::dropped_enum::IN_CURRENT)));
    EXPECT_FALSE(mt::file_is_new(against_2, old_file));
    EXPECT_THROW(mt::file_is_new(against_2, nullptr), utils::constraint_error);
    EXPECT_THROW(mt::file_is_a_rename(against_2, moved, nullptr), utils::constraint_error);
}

TEST_F(DroppedAndRenamedFiles, NoFileIsNewWithoutADatabaseOrAValidBase) {
    mt::file_info_ptr f = file(version("n.adb", nullptr, {3}), mt::dropped_enum::IN_CURRENT);
    // First shows that the record is new under the full conditions. The same record must then lose
    // that status when either the comparison inspection or the history database is taken away.
    EXPECT_TRUE(mt::file_is_new(against_2, f));
    EXPECT_FALSE(mt::file_is_new(without_comparison, f));
    EXPECT_FALSE(mt::file_is_new(without_database, f));
}

TEST_F(DroppedAndRenamedFiles, TwoDroppedFilesWithOnePagePathBothGetEntriesAndTheFirstIsFound) {
    mt::dropped_file_mapping* dropped = mt::new_empty_dropped_file_mapping();
    // The files lie in different directories, but package q and the simple name u.adb give both
    // the path q/u.adb.
    const db::source_history_record first = version("a/u.adb", "q", {1});
    const db::source_history_record second = version("b/u.adb", "q", {2});
    mt::file_info_ptr f1 = file(first, mt::dropped_enum::IS_DROPPED);
    mt::file_info_ptr f2 = file(second, mt::dropped_enum::IS_DROPPED);
    mt::update_dropped_file_mapping(against_2, dropped, first, f1, mt::module_seqs::empty(),
                                    nullptr, mt::line_with_messages_seqs::empty());
    mt::update_dropped_file_mapping(against_2, dropped, second, f2, mt::module_seqs::empty(),
                                    nullptr, mt::line_with_messages_seqs::empty());
    EXPECT_EQ(mt::dropped_file_mappings::tables::count_matches(*dropped, intern("q/u.adb"), false),
              2u);
    // A third file with that path gets the entry made first, even though the second file was seen
    // in the base inspection 2 and the first only in 1. The order of the updates therefore
    // matters.
    EXPECT_EQ(
        mt::find_dropped_file(against_2, dropped, version("c/u.adb", "q", {3}))->this_file_info,
        f1);
}

TEST_F(DroppedAndRenamedFiles, DirectoryOfOnlyRenamedFiles) {
    file(version("r/a.adb", nullptr, {1}), mt::dropped_enum::HAS_BEEN_RENAMED);
    file(version("r/b.adb", nullptr, {1}), mt::dropped_enum::HAS_BEEN_RENAMED);
    file(version("m/a.adb", nullptr, {1}), mt::dropped_enum::HAS_BEEN_RENAMED);
    file(version("m/b.adb", nullptr, {3}), mt::dropped_enum::IN_CURRENT);
    // Before finishing, directories stand in the order they first appeared: r, then m. The
    // pointers are taken now because sorting would swap the two, and the same records are asked
    // again afterwards.
    mt::dir_rec* r = mt::dir_seqs::nth(all_dirs, 1);
    mt::dir_rec* m = mt::dir_seqs::nth(all_dirs, 2);
    EXPECT_THROW(mt::dir_contains_only_renamed_files(r),
                 utils::constraint_error);  // not frozen yet
    mt::finish_overview_preparation(all_files, all_dirs);
    EXPECT_TRUE(mt::dir_contains_only_renamed_files(r));
    // One current file, m/b.adb, is enough to make the answer false, although m/a.adb beside it
    // has been renamed.
    EXPECT_FALSE(mt::dir_contains_only_renamed_files(m));
    mt::dir_rec empty;
    // With an empty list there is no file that speaks against the claim, so the answer is true.
    // Callers must not conclude from it that a renamed file exists.
    empty.file_list = mt::file_info_seqs::empty();
    EXPECT_TRUE(mt::dir_contains_only_renamed_files(&empty));
}

TEST_F(DroppedAndRenamedFiles, DroppedMessagesOfACurrentFile) {
    test_support::scratch_region region;
    const db::source_history_record kept = version("k.adb", nullptr, {2, 3});
    const db::source_history_record added = version("n.adb", nullptr, {3});
    db::files_to_messages::mapping base;
    // Both files are entered with no messages at all. The first check still expects true, so the
    // answer rests on the entry and on the file's inspection range, not on the messages
    // themselves.
    db::files_to_messages::insert(base, kept.source_id, db::message_seqs::empty());
    db::files_to_messages::insert(base, added.source_id, db::message_seqs::empty());
    EXPECT_TRUE(mt::file_in_current_inspection_has_dropped_messages(against_2, kept, base));
    // not in the base
    EXPECT_FALSE(mt::file_in_current_inspection_has_dropped_messages(against_2, added, base));
    EXPECT_FALSE(
        mt::file_in_current_inspection_has_dropped_messages(without_comparison, kept, base));
    // The file k.adb was in the base inspection, but without an entry in the mapping there is
    // nothing to drop.
    db::files_to_messages::mapping none;
    EXPECT_FALSE(mt::file_in_current_inspection_has_dropped_messages(against_2, kept, none));
}

// A message gone from its file is counted as dropped exactly when it would
// be counted were it still reported: every warning and check, the kinds
// after DEAD_EDGE_WARNING and the informational kinds raised to a counted
// level included.  (Whether it is gone is decided per file; see the lineage
// tests.)
TEST(InterestingDroppedMessages, CountedKindsAtACountedLevel) {
    // The first rows hold the kind fixed and step through the levels; the others take a counted
    // level and vary the kind. Each false result thus has one cause, and its text names the case
    // in a failure.
    const struct {
        const char* what;
        be_message_subkind kind;
        message_severity_level level;
        bool interesting;
    } cases[] = {
        {"check", be_message_subkind::DIVIDE_BY_ZERO_CHECK, message_severity_level::HIGH, true},
        {"informational", be_message_subkind::DIVIDE_BY_ZERO_CHECK,
         message_severity_level::INFORMATIONAL, false},
        {"not an error", be_message_subkind::DIVIDE_BY_ZERO_CHECK,
         message_severity_level::NOT_AN_ERROR, false},
        {"suppressed", be_message_subkind::DIVIDE_BY_ZERO_CHECK, message_severity_level::SUPPRESSED,
         false},
        {"first kind", be_message_subkind::NON_ANALYZED_CALL_WARNING, message_severity_level::LOW,
         true},
        {"last kind of the first run", be_message_subkind::DEAD_EDGE_WARNING,
         message_severity_level::MEDIUM, true},
        {"annotation", be_message_subkind::PRECONDITION_ANNOTATION, message_severity_level::HIGH,
         false},
        {"unused store", be_message_subkind::LOCALLY_UNUSED_STORE_ANNOTATION,
         message_severity_level::HIGH, false},
        {"block continuation", be_message_subkind::DEAD_BLOCK_CONTINUATION_WARNING,
         message_severity_level::MEDIUM, true},
        {"local lock", be_message_subkind::LOCAL_LOCK_OF_GLOBAL_OBJECT,
         message_severity_level::HIGH, true},
        {"neither warning nor check", be_message_subkind::PROCEDURE_DOES_NOT_RETURN_ERROR,
         message_severity_level::HIGH, false},
    };
    for (const auto& c : cases) {
        db::message_record m;
        m.message_key.message_kind = c.kind;
        // A range without inspection 3 is that of a message which is gone. It is the same in every
        // case, so only kind and level can change the outcome.
        m.inspection_range = range_of({2});
        EXPECT_EQ(mt::is_interesting_dropped_message(m, c.level), c.interesting) << c.what;
        // The same test as for a message still reported.
        EXPECT_EQ(st::html_messages::message_is_countable_error(m, c.level), c.interesting)
            << c.what;
    }
}

}  // namespace lineage_tests
