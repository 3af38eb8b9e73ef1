/*
 * Checks how the messages of successive inspections become stored messages: which ones share an
 * identity, which number within a key they get, and which inspections they are recorded in. The
 * fixture builds messages in memory, `merge` adds a file and its messages as one partition's work
 * would, and the tables are then read directly. `start_inspection` must come before the merges of
 * an inspection; from the second one on it sends the tables through their files, so an identity
 * has to survive storage as well as merging. Configuration, language and tables are global state,
 * reset around each test.
 */
#include "db/add_messages.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "be/be_messages/message_input_output.hpp"
#include "db/xml/database.hpp"
#include "db/xml/database/queries.hpp"
#include "db/xml/database/xml_files.hpp"
#include "st/inspection_configuration.hpp"
#include "support/fd_capture.hpp"
#include "support/message_directory.hpp"
#include "support/scratch_directory.hpp"
#include "utils/files/operations.hpp"

namespace {

namespace dbx = db::xml::database;
namespace config = st::inspection_configuration;
using S = be::be_messages::be_message_subkind;
using flag = st::message_attributes::precomputed_message_attribute_kind;
using utils::spellings::intern;

std::vector<db::inspection_id_type> ids_of(db::int_set range) {
    std::vector<db::inspection_id_type> ids;
    // Probes ids 1 to 10 only, which covers these tests: they run three inspections at most.
    for (db::inspection_id_type id = 1; id <= 10; ++id)
        if (db::is_in_range(id, range)) ids.push_back(id);
    return ids;
}

// One stored message and where it occurs in one version.
struct stored_message {
    S kind;
    std::string key;
    // Tells apart messages that have the same key, counting from 1.
    utils::natural seq;
    // The inspections that reported the message, in ascending order.
    std::vector<db::inspection_id_type> ids;
};

// A library with its sources in a scratch directory; each test runs
// inspections 1, 2, ..., and between two inspections the database is
// written to its directory and read back.
class AddMessages : public ::testing::Test {
protected:
    void SetUp() override {
        config::reset();
        dbx::reset();
        db::reset_partition_files();
        st::languages::set_current_language(st::languages::all_source_language::ADA_LANGUAGE);
        // Stored file names are relative to this library's directory: the source written as
        // src/a.adb is expected in the tables as "src/a.adb".
        config::inspection().library_file_name = intern(dir.file("lib.lib"));
        std::filesystem::create_directories(dir.path() / "src");
    }
    void TearDown() override {
        // The function is global and one test installs its own, which must not decide the merges
        // of the next test.
        db::set_higher_probability_function(nullptr);
        st::languages::reset();
        dbx::reset();
        db::reset_partition_files();
        config::reset();
    }
    // Inspection `id` begins: the tables stored by the inspections before
    // it are written to the database directory and read back first.
    void start_inspection(db::inspection_id_type id) {
        // The first inspection has nothing stored before it. The reload ends with the ids up to
        // `id` - 1 in place, so the new record and the allocation have to follow it.
        if (id > 1) store_and_reload();
        dbx::the_tables().current_id_record = {1, id, false};
        dbx::allocate_inspections(1, id);
        db::reinit_partition_files();
    }
    // Writes every table into the database directory, empties the tables
    // and reads them back.
    void store_and_reload() {
        namespace xml_files = dbx::xml_files;
        const std::filesystem::path db_dir = dir.path() / "DB";
        std::filesystem::create_directories(db_dir);
        auto name = [&](std::string_view file) { return (db_dir / file).string(); };
        // The tests fill in no inspection details themselves, so they are set here before the
        // tables are written. The day is built with a leading zero and suits ids of one digit.
        for (db::inspection_id_type id = 1; id <= dbx::current_id(); ++id) {
            dbx::inspection_record& r = dbx::inspection(id);
            r.inspection_id = id;
            r.start_time = intern("2026-01-0" + std::to_string(id) + " 10:00:00");
            r.library_file = config::inspection().library_file_name;
            r.command_line = intern("auditra");
            r.auditra_version = intern("4.2");
        }
        // Every file that a write makes from its table, in the order of the
        // kinds (the order the life cycle reads them).
        const auto from_table = [](const dbx::file_kinds::file_kind& k) {
            return k.written != dbx::file_kinds::when_written::CARRIED_OVER;
        };
        for (const dbx::file_kinds::file_kind& k : dbx::file_kinds::kinds)
            if (from_table(k)) xml_files::write(k, name(k.name));

        // Empties memory, so that what the tests see afterwards can only have come from the files.
        dbx::reset();
        // The id range comes back first because the inspections are allocated from it before the
        // other tables are read. That is why the loop below leaves out the INSPECTION_ID group.
        const dbx::id_record ids =
            xml_files::read_inspection_id(name(db::current_inspection_id_file_name));
        dbx::the_tables().current_id_record = ids;
        dbx::allocate_inspections(ids.first_id, ids.last_id);
        for (const dbx::file_kinds::file_kind& k : dbx::file_kinds::kinds)
            if (from_table(k) && k.group != dbx::file_kinds::file_group::INSPECTION_ID)
                xml_files::read(k, name(k.name));
    }
    // Writes the source (dated `age` hours back) and returns its full name.
    db::spelling source(const std::string& name, int age = 10) {
        const std::string path = dir.write_file("src/" + name, "x\n");
        // The content is the same at every call, so only the date makes a new version. Calling
        // this again for one name with another age, 20 and then 5 hours, stands for an edit of the
        // source; the returned name stays equal.
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(age));
        return intern(path);
    }
    // A message of the file at the line, with its own kind object.
    utils::messages::message& message(db::spelling file, S s, int line, std::string_view key,
                                      int column = 1) {
        be::be_messages::be_message_kind& k = kinds.emplace_back(s);
        k.module_name = intern("Pkg");
        // The two module annotation kinds belong to the module as a whole and get no procedure
        // name.
        if (s != S::MODULE_ANNOTATION && s != S::END_MODULE_ANNOTATION)
            k.procedure_name() = intern("Proc");
        // Every text field of a check gets some value, and a test replaces the ones it is about,
        // such as the assertion image that ends up as the stored text.
        if (be::be_messages::is_check_kind(s)) {
            for (db::spelling* field :
                 {&k.assertion_image(), &k.vn_image(), &k.il_image(), &k.expected(), &k.bad(),
                  &k.basic_block_id(), &k.exception_id()})
                *field = intern("x");
        }
        // The callee's file and module are left out here; a test that uses this kind sets them
        // through `kind_of`.
        if (s == S::PRECONDITION_CHECK) {
            k.callee() = intern("Callee_Proc");
            k.callee_assertion() = intern("n > 0");
            k.callee_srcpos() = utils::messages::source_position(4, 1);
        }
        utils::messages::message& m = messages.emplace_back();
        m.kind = &k;
        m.file_name = file;
        m.srcpos = utils::messages::source_position(line, column);
        m.message_key = intern(key);
        m.text = intern("");
        return m;
    }
    be::be_messages::be_message_kind& kind_of(utils::messages::message& m) {
        // The cast is allowed because the kind objects live in `kinds`, which is not const. A
        // change made here shows in every later merge of the message.
        return const_cast<be::be_messages::be_message_kind&>(be::be_messages::be_kind(m));
    }
    // Adds the file (in package P unless told) and merges the messages, in
    // this order, as one pool.
    void merge(db::spelling file, const std::vector<utils::messages::message*>& in_order,
               db::spelling package = intern("P")) {
        // The file is added first, under the date it has on disk now, so the messages that follow
        // belong to that version of it.
        dbx::add_file(file, package, intern("ADA_LANGUAGE"), db::spelling());
        utils::messages::message_pool pool(file);
        // The order is kept on purpose: it decides which message of a key is numbered 1.
        for (utils::messages::message* m : in_order) pool.append_message(*m);
        db::add_messages(pool);
    }
    static std::vector<stored_message> stored(db::message_table_enum table) {
        std::vector<stored_message> result;
        // Copies the fields out, so a result stays valid when the tables are reset. Rows come in
        // table order, which is why tests with several of them look at `seq` rather than at
        // positions.
        dbx::messages_tables::iterate(dbx::messages_table(table), [&](db::message_record& m) {
            result.push_back({m.message_key.message_kind, std::string(db::text(m.message_key.key)),
                              m.message_key_seq, ids_of(m.inspection_range)});
        });
        return result;
    }
    // The line of the stored error message (key, seq) in the file's version.
    static int line_of(db::spelling file, std::string_view key, utils::natural seq) {
        const db::source_file_id_type src =
            dbx::get_source_file_id(db::path_relative_to_library(file));
        // The version is found by the file's present date on disk, so after a source has been
        // rewritten this answers for the new version.
        const db::source_history_id_type version = dbx::get_history_file_id(
            src,
            utils::files::image(utils::files::get_timestamp(utils::spellings::string_ref(file))));
        // Stays -1 when the message has no occurrence in that version.
        int line = -1;
        dbx::messages_tables::iterate(dbx::the_tables().error_messages, [&](db::message_record& m) {
            if (db::text(m.message_key.key) != key || m.message_key_seq != seq) return;
            dbx::message_history_tables::iterate(
                dbx::the_tables().message_history, [&](db::message_history_record& h) {
                    // A message has occurrences in several versions of a file, so both the message
                    // and the version must match.
                    if (h.message_id == m.message_id && h.history_id == version)
                        line = h.srcpos.line();
                });
        });
        return line;
    }

    test_support::scratch_directory dir{"addmessages"};
    // Deques, because each message points at its kind and tests hold references to messages:
    // growing at the end moves no element. The messages are declared after the kinds and therefore
    // destroyed before them.
    std::deque<be::be_messages::be_message_kind> kinds;
    std::deque<utils::messages::message> messages;
};

TEST_F(AddMessages, ChecksOfOneKeyAreNumberedByTheirLines) {
    const db::spelling a = source("a.adb");
    utils::messages::message& at10 = message(a, S::NON_NEG_CHECK, 10, "k");
    utils::messages::message& at20 = message(a, S::NON_NEG_CHECK, 20, "k");

    start_inspection(1);
    merge(a, {&at10, &at20});
    EXPECT_EQ(line_of(a, "k", 1), 10);
    EXPECT_EQ(line_of(a, "k", 2), 20);

    // The same version reports them the other way round: the identities
    // stay, their lines are exchanged.
    start_inspection(2);
    merge(a, {&at20, &at10});
    EXPECT_EQ(line_of(a, "k", 1), 20);
    EXPECT_EQ(line_of(a, "k", 2), 10);
    const std::vector<stored_message> errors = stored(db::message_table_enum::ERROR);
    // Two rows, both in inspections 1 and 2, show that the exchange created no third message.
    ASSERT_EQ(errors.size(), 2u);
    for (const stored_message& m : errors)
        EXPECT_EQ(m.ids, (std::vector<db::inspection_id_type>{1, 2}));
}

TEST_F(AddMessages, TheFirstOfAKeyTakesOneWhateverItsLine) {
    const db::spelling a = source("a.adb");
    utils::messages::message& at10 = message(a, S::NON_NEG_CHECK, 10, "k");
    utils::messages::message& at20 = message(a, S::NON_NEG_CHECK, 20, "k");
    start_inspection(1);
    merge(a, {&at10, &at20});
    start_inspection(2);
    merge(a, {&at20});
    EXPECT_EQ(line_of(a, "k", 1), 20);
    for (const stored_message& m : stored(db::message_table_enum::ERROR))
        EXPECT_EQ(m.ids, m.seq == 1 ? (std::vector<db::inspection_id_type>{1, 2})
                                    : (std::vector<db::inspection_id_type>{1}));
}

TEST_F(AddMessages, OneKeyOnOneLineMerges) {
    const db::spelling a = source("a.adb");
    // Only the columns differ, 3 and 9. The line is what separates checks of one key, so the
    // second joins the first and number 2 is not given out.
    utils::messages::message& first = message(a, S::NON_NEG_CHECK, 10, "k", 3);
    utils::messages::message& second = message(a, S::NON_NEG_CHECK, 10, "k", 9);
    start_inspection(1);
    merge(a, {&first, &second});
    const std::vector<stored_message> errors = stored(db::message_table_enum::ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].seq, 1);
}

TEST_F(AddMessages, AnnotationsOfOneKeyShareOneMessage) {
    const db::spelling a = source("a.adb");
    utils::messages::message& p1 = message(a, S::PRECONDITION_ANNOTATION, 3, "n > 0");
    utils::messages::message& p2 = message(a, S::PRECONDITION_ANNOTATION, 9, "n > 0");
    utils::messages::message& p3 = message(a, S::PRECONDITION_ANNOTATION, 15, "n > 0");
    // Different indexes and different lines, 3, 9 and 15, still do not separate annotations as
    // lines separate checks: one message and one precondition record are left.
    kind_of(p1).index() = 1;
    kind_of(p2).index() = 2;
    kind_of(p3).index() = 3;
    start_inspection(1);
    merge(a, {&p1, &p2, &p3});
    const std::vector<stored_message> annotations = stored(db::message_table_enum::ANNOTATION);
    ASSERT_EQ(annotations.size(), 1u);
    EXPECT_EQ(annotations[0].seq, 1);
    EXPECT_EQ(dbx::precondition_tables::count(dbx::the_tables().preconditions), 1u);
}

TEST_F(AddMessages, InputAnnotationStoresOnlyItsLocator) {
    const db::spelling a = source("a.adb");
    // The helper gives this message the procedure "Proc", yet the locator expected below has the
    // module alone.
    utils::messages::message& input = message(a, S::INPUT_ANNOTATION, 3, "x");
    start_inspection(1);
    merge(a, {&input});
    for (db::message_table_enum t :
         {db::message_table_enum::ERROR, db::message_table_enum::ANNOTATION,
          db::message_table_enum::SUBPROGRAM_ANNOTATION})
        EXPECT_TRUE(stored(t).empty());
    // No occurrence is stored either, so the message leaves no trace beyond its locator.
    EXPECT_EQ(dbx::message_history_tables::count(dbx::the_tables().message_history), 0u);
    ASSERT_EQ(dbx::message_locator_tables::count(dbx::the_tables().message_locators), 1u);
    dbx::message_locator_tables::iterate(
        dbx::the_tables().message_locators, [](dbx::message_locator_record& l) {
            EXPECT_EQ(db::text(l.module), "Pkg");
            EXPECT_FALSE(utils::spellings::is_proper_spelling(l.proc)) << "a module-level locator";
        });
}

// Lets every new message outrank the stored one, whatever the two contain.
bool always_higher(const utils::messages::message&, const db::message_record&) { return true; }

TEST_F(AddMessages, StoredCheckAttributesStayUnlessTheNewMessageLevelsHigher) {
    const db::spelling a = source("a.adb");
    // The database form of a record with the single flag `f` set, to compare with the stored
    // attributes.
    auto form = [](flag f) {
        st::message_attributes::precomputed_record r{};
        r.set(f, true);
        return be::be_messages::convert_precomputed_attributes_to_database_form(r);
    };
    utils::messages::message& big = message(a, S::NUMERIC_OVERFLOW_CHECK, 10, "k");
    kind_of(big).precomputed_attributes().set(flag::IS_BIG_INT, true);
    utils::messages::message& pointer = message(a, S::NUMERIC_OVERFLOW_CHECK, 10, "k");
    kind_of(pointer).precomputed_attributes().set(flag::IS_POINTER, true);
    auto attributes = [] {
        db::spelling found;
        dbx::messages_tables::iterate(dbx::the_tables().error_messages,
                                      [&](db::message_record& m) { found = m.message_attributes; });
        return found;
    };

    start_inspection(1);
    merge(a, {&big});
    EXPECT_EQ(attributes(), form(flag::IS_BIG_INT));
    start_inspection(2);
    merge(a, {&pointer});
    EXPECT_EQ(attributes(), form(flag::IS_BIG_INT)) << "not higher: the stored attributes stay";
    // From here on the new message wins: the pointer message that changed nothing in inspection 2
    // replaces the attributes in inspection 3.
    db::set_higher_probability_function(&always_higher);
    start_inspection(3);
    merge(a, {&pointer});
    EXPECT_EQ(attributes(), form(flag::IS_POINTER));
}

// Two bodies of one module report one check, each with its own text and
// likelihood.  Whichever file is added first, the stored message takes the
// text, source file and likelihood of the file first by name; each
// occurrence keeps the text its own file reported, which is how that file
// sees the message.  A later inspection that only the other file reports
// it in gives it that file's values.
TEST_F(AddMessages, AMessageOfTwoFilesTakesTheValuesOfTheFileFirstByName) {
    using likelihood = be::be_messages::error_likelihood_enum;
    const db::spelling a = source("a.adb");
    const db::spelling b = source("b.adb");
    utils::messages::message& in_a = message(a, S::NON_NEG_CHECK, 4, "k");
    kind_of(in_a).assertion_image() = intern("P@4 /= null");
    kind_of(in_a).likelihood() = likelihood::CHECK_WILL_FAIL;
    utils::messages::message& in_b = message(b, S::NON_NEG_CHECK, 6, "k");
    // The likelihood is left at its initial value, which the third inspection expects to be stored
    // as CHECK_MIGHT_FAIL.
    kind_of(in_b).assertion_image() = intern("P@6 /= null");
    // The version of the file that belongs to its present date on disk.
    auto version_of = [](db::spelling file) -> const db::source_history_record& {
        return dbx::source_version(
            dbx::get_history_file_id(dbx::get_source_file_id(db::path_relative_to_library(file)),
                                     dbx::file_timestamp_image(file)));
    };
    // The first two rows differ only in the order of adding and expect the same values, those of
    // a.adb. The third leaves out a.adb, so the values must change to those of b.adb.
    const struct {
        std::vector<db::spelling> files;  // in the order they are added
        std::string text, file, likelihood;
    } inspections[] = {
        {{b, a}, "P@4 /= null", "src/a.adb", "CHECK_WILL_FAIL"},
        {{a, b}, "P@4 /= null", "src/a.adb", "CHECK_WILL_FAIL"},
        {{b}, "P@6 /= null", "src/b.adb", "CHECK_MIGHT_FAIL"},
    };
    db::inspection_id_type id = 0;
    for (const auto& c : inspections) {
        ++id;
        SCOPED_TRACE("inspection " + std::to_string(id));
        start_inspection(id);
        // Each file is merged as a pool of its own, so the second merge meets the message already
        // stored by the first.
        for (db::spelling f : c.files) merge(f, {f == a ? &in_a : &in_b});
        ASSERT_EQ(dbx::messages_tables::count(dbx::the_tables().error_messages), 1u);
        dbx::messages_tables::iterate(dbx::the_tables().error_messages, [&](db::message_record& m) {
            EXPECT_EQ(db::text(m.message), c.text);
            EXPECT_EQ(db::text(dbx::source_file(m.source_id).file_name), c.file);
            EXPECT_EQ(db::text(m.message_likelihood), c.likelihood);
            for (db::spelling f : c.files) {
                const db::source_history_record& v = version_of(f);
                // Asks for the message as this one file sees it. The stored row may hold the other
                // file's text, so the answer has to come from the file's own occurrence.
                const std::optional<db::message_record> seen =
                    dbx::queries::message_seen_in_files(m, v, std::array{v.source_id});
                ASSERT_TRUE(seen.has_value());
                EXPECT_EQ(db::text(seen->message), f == a ? "P@4 /= null" : "P@6 /= null");
                // Each file reported it in every inspection up to this one.
                std::vector<db::inspection_id_type> up_to_now;
                // In inspection 3 only b.adb is looked at, and it expects {1, 2, 3}; a.adb, last
                // reported in inspection 2, is not in that row.
                for (db::inspection_id_type i = 1; i <= id; ++i) up_to_now.push_back(i);
                EXPECT_EQ(ids_of(seen->inspection_range), up_to_now);
            }
        });
    }
}

// A precondition check whose callee file was stored, has changed since and
// is added again only with the second partition: the first partition does
// not fail, and the check found again keeps the record it was stored with.
TEST_F(AddMessages, CalleeFileChangedAndNotYetAddedAgain) {
    const db::spelling caller = source("caller.adb");
    const db::spelling callee = source("callee.adb", 20);
    utils::messages::message& check = message(caller, S::PRECONDITION_CHECK, 10, "k");
    kind_of(check).callee_file_name() = callee;
    kind_of(check).callee_module() = intern("Callee");
    utils::messages::message& callee_post =
        message(callee, S::POSTCONDITION_ANNOTATION, 4, "r > 0");

    config::inspection().partition_count = 2;
    // Inspection 1 merges both files under partition 1, the callee first, so the check finds its
    // callee's version already stored.
    config::inspection().partition_number = 1;
    config::inspection().original_library_file = config::inspection().library_file_name;
    start_inspection(1);
    merge(callee, {&callee_post});
    merge(caller, {&check});
    EXPECT_EQ(dbx::precondition_check_tables::count(dbx::the_tables().precondition_checks), 1u);

    // The date moves from 20 to 5 hours back, so the version on disk is no longer the one the
    // database knows.
    source("callee.adb", 5);  // changed since inspection 1
    start_inspection(2);
    config::inspection().partition_number = 1;
    // At this point the callee's new version has not been added; the check still refers to the
    // file, and that must not raise.
    ASSERT_NO_THROW(merge(caller, {&check}));
    config::inspection().partition_number = 2;
    merge(callee, {&callee_post});

    // The late callee costs no identity: the check and the callee's annotation are both found
    // again in inspection 2.
    for (const stored_message& m : stored(db::message_table_enum::ERROR))
        EXPECT_EQ(m.ids, (std::vector<db::inspection_id_type>{1, 2}));
    for (const stored_message& m : stored(db::message_table_enum::ANNOTATION))
        EXPECT_EQ(m.ids, (std::vector<db::inspection_id_type>{1, 2}));
    EXPECT_EQ(dbx::precondition_check_tables::count(dbx::the_tables().precondition_checks), 1u)
        << "only inspection 1's check record";
}

// A precondition check names its callee's file in the same partition as
// the file's own messages, or in a partition before or after them, and the
// file is new or changed since the inspection before.  Whatever the order,
// the callee is one file of the inspection, stored once with the package
// and language its own partition gives (none: no notice of a change from a
// placeholder's "Unknown"), and the check names the version it is stored
// with.  A callee that no partition adds is stored for the check, in no
// inspection.
TEST_F(AddMessages, ACalleeIsStoredAsItsOwnPartitionGivesIt) {
    // The numbers say in which partition each file is merged. With 1 and 2 the check names a
    // callee that is added later; with 2 and 1 the callee is already there. With 1 and 1 both
    // share a partition, the callee merged first.
    const struct {
        const char* name;
        int caller_partition;
        int callee_partition;
        bool callee_known;  // stored by the inspection before, since changed
    } rows[] = {
        {"one partition", 1, 1, false},
        {"callee first", 1, 2, false},
        {"caller first", 2, 1, false},
        {"caller first, callee changed", 2, 1, true},
    };
    int row = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Every row starts from empty tables. The sources of earlier rows remain in the scratch
        // directory, so the row number goes into the file names.
        dbx::reset();
        db::reset_partition_files();
        // The row before left a count of 2. The earlier inspection of the last row runs with 0;
        // the count is set to 2 again below.
        config::inspection().partition_count = 0;
        const std::string n = std::to_string(++row);
        const db::spelling caller = source("caller" + n + ".adb");
        const db::spelling callee = source("callee" + n + ".adb", 20);
        // Only a name: this source is not written, and no partition adds it.
        const db::spelling never = intern(dir.file("src/never" + n + ".adb"));
        utils::messages::message& check = message(caller, S::PRECONDITION_CHECK, 10, "k");
        kind_of(check).callee_file_name() = callee;
        kind_of(check).callee_module() = intern("Callee");
        // Its own key and line keep this check apart from the one above, so each has its own
        // callee record.
        utils::messages::message& unreported = message(caller, S::PRECONDITION_CHECK, 12, "u");
        kind_of(unreported).callee_file_name() = never;
        kind_of(unreported).callee_module() = intern("Never");
        utils::messages::message& post = message(callee, S::POSTCONDITION_ANNOTATION, 4, "r > 0");

        db::inspection_id_type id = 1;
        if (r.callee_known) {
            start_inspection(1);
            // Stores the callee with the default package P. The inspection under test gives no
            // package, so a P left over from here would fail the check on the package below.
            merge(callee, {&post});
            source("callee" + n + ".adb", 5);
            id = 2;
        }
        config::inspection().partition_count = 2;
        config::inspection().original_library_file = config::inspection().library_file_name;
        start_inspection(id);
        // Captures standard output, descriptor 1, from before the first partition, so that a
        // notice printed during either merge is caught.
        test_capture::fd_capture out(1);
        for (int p = 1; p <= 2; ++p) {
            config::inspection().partition_number = p;
            // Both partitions fill the tables of the same inspection; the tables are not reset
            // between them.
            db::reinit_partition_files();
            // The callee is merged with an empty package name, unlike the caller, which takes the
            // default.
            if (r.callee_partition == p) merge(callee, {&post}, db::spelling());
            if (r.caller_partition == p) merge(caller, {&check, &unreported});
        }
        EXPECT_EQ(out.text(), "");

        // The inspection's files: the caller and the callee, once each.
        std::map<std::string, db::source_history_record> in_inspection;
        db::source_history_seqs::seq files = dbx::queries::source_files_in_inspection(id);
        // `emplace` refuses a name that is already in the map, which is how a file stored twice is
        // noticed. The map holds copies, so the records stay usable after the sequence is freed.
        for (const db::source_history_record& v : db::source_history_seqs::view(files))
            EXPECT_TRUE(in_inspection.emplace(db::text(dbx::source_file_name(v)), v).second)
                << db::text(dbx::source_file_name(v)) << " twice";
        db::source_history_seqs::free_seq(files);
        // Stops the test when a file is missing or extra, before the lookups by name rely on the
        // two entries.
        ASSERT_EQ(in_inspection.size(), 2u);
        const db::source_history_record& stored = in_inspection.at("src/callee" + n + ".adb");
        EXPECT_FALSE(utils::spellings::is_proper_spelling(stored.package_name))
            << db::text(stored.package_name);
        EXPECT_EQ(db::text(dbx::source_file(stored.source_id).language), "ADA_LANGUAGE");
        // The version in the inspection must be the one of the callee's present date, which in the
        // last row is the date after the change.
        EXPECT_EQ(stored.history_id,
                  dbx::get_history_file_id(stored.source_id, dbx::file_timestamp_image(callee)));
        EXPECT_TRUE(in_inspection.contains("src/caller" + n + ".adb"));

        // The checks name the callee's stored version and the placeholder,
        // which is in no inspection.
        std::map<std::string, db::source_history_id_type> callee_of;
        dbx::precondition_check_tables::iterate(
            dbx::the_tables().precondition_checks, [&](dbx::precondition_check_record& c) {
                callee_of[std::string(db::text(c.callee_module))] =
                    c.callee_precondition_history_id;
            });
        ASSERT_EQ(callee_of.size(), 2u);
        // The check must point at the same version the inspection lists, even where the check was
        // merged before the callee.
        EXPECT_EQ(callee_of.at("Callee"), stored.history_id);
        const db::source_history_record& placeholder = dbx::source_version(callee_of.at("Never"));
        const db::source_file_record& never_file = dbx::source_file(placeholder.source_id);
        EXPECT_EQ(db::text(never_file.file_name), "src/never" + n + ".adb");
        EXPECT_EQ(db::text(placeholder.package_name), "Unknown");
        EXPECT_TRUE(ids_of(placeholder.inspection_range).empty());
        EXPECT_TRUE(ids_of(never_file.inspection_range).empty());
    }
}

// Three inspections of generated message directories whose messages move
// down 25 lines each time: every stored message is seen in all three.
TEST_F(AddMessages, ShiftedLinesKeepEveryIdentity) {
    std::size_t first_count = 0;
    utils::messages::message_pool working(intern("Working_Pool"));
    // The shifts are 0, 25 and 50 lines for runs 1, 2 and 3; the other settings stay the same, so
    // the lines are all that should move.
    for (db::inspection_id_type run = 1; run <= 3; ++run) {
        test_support::inspection_description d;
        d.directory = dir.path() / ("msgs" + std::to_string(run));
        d.source_root = dir.path() / "src";
        d.files = 3;
        d.lines_per_file = 200;
        d.messages_per_file = 88;
        d.line_shift = 25 * (run - 1);
        const test_support::written_inspection w = test_support::write_message_directory(d);
        start_inspection(run);
        for (const auto& file : w.message_files) {
            be::be_messages::message_input_output::inspection_info_record r =
                be::be_messages::message_input_output::read_all_messages(file.string(), &working);
            using mappings = be::be_messages::message_input_output::file_name_to_messages_mappings;
            // The pointers lead into the messages read by `r`. They are collected so that the
            // files can be gone through twice.
            std::vector<be::be_messages::message_input_output::messages_per_file*> files;
            mappings::iterate(*r.all_messages,
                              [&](const db::spelling&, auto* f) { files.push_back(f); });
            // All files of the message file are added before any of their messages, so a message
            // that names another of these files finds it stored.
            for (auto* f : files)
                dbx::add_file(f->long_file_name, f->package_name, f->language_name, db::spelling());
            for (auto* f : files) {
                st::languages::all_source_language language;
                ASSERT_TRUE(
                    st::languages::value(utils::spellings::string_ref(f->language_name), language));
                // The language applies while this file's messages are added and ends with the loop
                // step, so the next file sets its own.
                st::languages::language_scope in_language(language);
                db::add_messages(f->messages);
            }
            // Has to come after the last use of `files`, whose pointers lead into what is freed
            // here.
            be::be_messages::message_input_output::free_all_messages(r.all_messages);
        }
        std::size_t count = 0;
        for (db::message_table_enum t :
             {db::message_table_enum::ERROR, db::message_table_enum::ANNOTATION,
              db::message_table_enum::SUBPROGRAM_ANNOTATION}) {
            for (const stored_message& m : stored(t)) {
                ++count;
                // In run 3 every message has to be in {1, 2, 3}. One that lost its identity
                // through the shift would show up as a new row with a shorter range, and its old
                // row would stop early.
                std::vector<db::inspection_id_type> expected;
                for (db::inspection_id_type id = 1; id <= run; ++id) expected.push_back(id);
                EXPECT_EQ(m.ids, expected)
                    << "run " << run << ": " << be::be_messages::image(m.kind) << " " << m.key
                    << " #" << m.seq;
            }
        }
        if (run == 1) first_count = count;
        // The total must not grow either, since a new identity would add a row.
        EXPECT_EQ(count, first_count) << "run " << run;
        // Without this, a run that stored nothing at all would pass.
        EXPECT_GT(count, 0u);
    }
}

}  // namespace
