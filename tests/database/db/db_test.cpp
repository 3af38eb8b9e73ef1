/*
 * Checks the basic rules for database records: which fields identify a message, which inspection
 * ids are valid, how file names are shortened for storage, and which file versions belong to a
 * partition. Identity and hashing are tested together, since records that compare equal must hash
 * alike. The path and partition functions take their settings from the global inspection
 * configuration. Tests that touch it therefore reset it, and the partition test clears the
 * partition sets as well.
 */
#include "db/db.hpp"

#include <gtest/gtest.h>

#include <string>

#include "st/inspection_configuration.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/exceptions.hpp"

namespace {

using be::be_messages::be_message_subkind;
using utils::spellings::intern;
namespace config = st::inspection_configuration;

// Fills in just the fields that make up a message's identity and leaves the rest at their
// defaults, so a test can set the others one by one.
db::message_record message(std::string_view key, db::message_locator_id_type locator,
                           be_message_subkind kind, utils::natural seq) {
    db::message_record m;
    m.message_key = {locator, kind, intern(key)};
    m.message_key_seq = seq;
    return m;
}

TEST(DbRecords, MessageIdentityIgnoresEverythingButKindKeyLocatorAndSequence) {
    db::message_record stored = message("x@12", 3, be_message_subkind::DIVIDE_BY_ZERO_CHECK, 1);
    stored.message_id = 17;
    stored.message = intern("divide by zero");
    stored.message_likelihood = intern("CHECK_WILL_FAIL");
    stored.message_attributes = intern("TFTFTFTFTFTFTFTFTF");
    stored.inspection_range = utils::arithmetic::number_sets::int_singleton_set(4);
    stored.source_id = 9;
    // Shares the identity fields with stored and nothing else, so equality here proves that the
    // id, text, likelihood, attributes, inspections and source set above are left out of the
    // comparison.
    const db::message_record probe =
        message("x@12", 3, be_message_subkind::DIVIDE_BY_ZERO_CHECK, 1);
    EXPECT_TRUE(stored == probe);
    EXPECT_EQ(db::computed_hash(stored), db::computed_hash(probe));

    struct variant {
        const char* what;
        db::message_record m;
    };
    // Each variant changes one identity field of stored. The tests below refer to the first and
    // the last by index, so keep their places when adding rows.
    const variant others[] = {
        {"other repetition", message("x@12", 3, be_message_subkind::DIVIDE_BY_ZERO_CHECK, 2)},
        {"other locator", message("x@12", 4, be_message_subkind::DIVIDE_BY_ZERO_CHECK, 1)},
        {"other kind", message("x@12", 3, be_message_subkind::BOOLEAN_CHECK, 1)},
        {"other case", message("X@12", 3, be_message_subkind::DIVIDE_BY_ZERO_CHECK, 1)},
    };
    for (const variant& v : others) EXPECT_FALSE(stored == v.m) << v.what;
    // Keys that differ only in letter case are different keys in one bucket.
    EXPECT_EQ(db::computed_hash(others[3].m), db::computed_hash(stored));
    EXPECT_FALSE(db::key_equals(others[3].m.message_key, stored.message_key));
    EXPECT_EQ(db::computed_hash(others[3].m.message_key), db::computed_hash(stored.message_key));
    // The sequence number belongs to the record and not to its key, so two repetitions of a
    // message have equal keys although the records differ.
    EXPECT_TRUE(db::key_equals(others[0].m.message_key, stored.message_key));

    // The sum wraps around at 32 bits.
    const db::message_record high =
        message("x@12", 2147483647, be_message_subkind::LOCAL_LOCK_OF_GLOBAL_OBJECT, 2147483647);
    // The locator and the sequence number are both 2147483647 and add up to 2 less than 2 to the
    // 32nd power. The wrapped total is thus the spelling's hash plus 41, which arithmetic in a
    // wider type would not give.
    EXPECT_EQ(db::computed_hash(high),
              static_cast<utils::hash_value>(utils::spellings::hash_spelling(intern("x@12")) +
                                             2147483647u + 43u + 2147483647u));
    EXPECT_THROW(db::computed_hash(db::message_record{}), utils::constraint_error);  // no key
}

TEST(DbRecords, InspectionIds) {
    EXPECT_EQ(db::image(12, false), "12");
    // The second argument hides the number, so that output which would differ between runs can be
    // compared. It hides the missing id in the same way.
    EXPECT_EQ(db::image(12, true), "???");
    EXPECT_EQ(db::image(db::no_inspection_id, true), "???");
    EXPECT_FALSE(db::is_valid_inspection_id(2147483647));
    EXPECT_TRUE(db::is_valid_inspection_id(1));

    namespace sb = utils::arithmetic::saturating_big_ints;
    // 268435455, or 2 to the 28th power less 1, is the largest id that converts. The next number
    // up is refused, and so are zero and negative ids.
    EXPECT_EQ(sb::big_int_to_signed(db::id_to_big_int(268435455)), 268435455);
    EXPECT_EQ(sb::big_int_to_signed(db::id_to_big_int(1)), 1);
    for (db::inspection_id_type refused : {268435456, 2147483647, 0, -1})
        EXPECT_THROW(db::id_to_big_int(refused), utils::constraint_error) << refused;

    // The set holds 3 and 5. Although 4 lies between them it is not in range, because the check
    // asks for membership and not for bounds.
    const db::int_set range = utils::arithmetic::number_sets::int_insert(
        utils::arithmetic::number_sets::int_singleton_set(3), db::id_to_big_int(5));
    EXPECT_TRUE(db::is_in_range(5, range));
    EXPECT_FALSE(db::is_in_range(4, range));
    EXPECT_FALSE(db::is_in_range(1, utils::arithmetic::int_sets::empty_set));
}

TEST(DbNames, TimestampNames) {
    // A file inside an archive is dated by the archive, and by the innermost one when they are
    // nested: "/lib/x.zip/a/b.zip/B.java" is cut after b.zip. A name that ends at the archive, or
    // has none in it, stays whole.
    const std::pair<const char*, const char*> cases[] = {
        {"C:/lib/x.jar/pkg/A.java", "C:/lib/x.jar"},
        {"/lib/x.zip/a/b.zip/B.java", "/lib/x.zip/a/b.zip"},
        {"/src/x.jar", "/src/x.jar"},
        {"/src/pkg/A.java", "/src/pkg/A.java"},
    };
    for (auto [name, dated_by] : cases) EXPECT_EQ(db::name_for_timestamp(name), dated_by) << name;
    EXPECT_EQ(db::timestamp_string("2026-Dec-12 10:00:00", false), "2026-Dec-12 10:00:00");
    // With the flag set, the real time gives way to a fixed text of the same value for any run.
    EXPECT_EQ(db::timestamp_string("2026-Dec-12 10:00:00", true), "0000-00-00");
}

TEST(DbNames, PathRelativeToLibrary) {
    // The library file's directory is cut from the front of the name, and with a partition count
    // above zero the original library's directory is cut from what remains. So
    // "/part/orig/src/a.adb" becomes "orig/src/a.adb" and then "src/a.adb", while a count of 0
    // stops after the first step.
    struct row {
        const char* library_file;
        const char* original_library_file;
        std::int32_t partition_count;
        const char* file;
        const char* stored;
    };
    const row rows[] = {
        {"C:/proj/lib.lib", "", 0, "C:/proj/src/a.adb", "src/a.adb"},
        {"C:/proj/lib.lib", "", 0, "D:/other/b.adb", "D:/other/b.adb"},
        {"C:/proj/lib.lib", "", 0, "c:/proj/src/a.adb", "c:/proj/src/a.adb"},  // case-sensitive
        {"/proj/lib.lib", "", 0, "/proj/lib.lib", "lib.lib"},
        {"lib.lib", "", 0, "/any/where/a.adb", "/any/where/a.adb"},  // no directory: unchanged
        // In a partitioned inspection the original library's directory goes
        // too, when the rest begins with it.
        {"/part/lib.lib", "orig/lib.lib", 2, "/part/orig/src/a.adb", "src/a.adb"},
        {"/part/lib.lib", "orig/lib.lib", 2, "/part/other/a.adb", "other/a.adb"},
        {"/part/lib.lib", "orig/lib.lib", 0, "/part/orig/src/a.adb", "orig/src/a.adb"},
        {"lib.lib", "/orig/lib.lib", 3, "/orig/src/a.adb", "src/a.adb"},
    };
    for (const row& r : rows) {
        // The settings are global, so each row starts from a cleared configuration and inherits
        // nothing from the row before.
        config::reset();
        config::inspection().library_file_name = intern(r.library_file);
        config::inspection().original_library_file = intern(r.original_library_file);
        config::inspection().partition_count = r.partition_count;
        EXPECT_EQ(utils::spellings::to_string(db::path_relative_to_library(intern(r.file))),
                  r.stored)
            << r.file;
    }
    config::reset();
}

TEST(DbPartitions, FileVersionsOfEachPartition) {
    config::reset();
    db::reset_partition_files();
    db::source_history_record v3, v5;
    v3.history_id = 3;
    v5.history_id = 5;
    // Nothing has been added yet, and asking about a partition without a set answers false instead
    // of failing.
    EXPECT_FALSE(db::file_in_current_partition(v3));
    db::reinit_partition_files();  // no set yet: nothing happens
    EXPECT_EQ(db::partition_to_files::count(db::files_in_partitions_mapping()), 0u);

    config::inspection().partition_number = 1;
    // Files go into the set of whichever partition number is configured at that moment, so the
    // number has to be set before adding.
    db::add_file_to_partition(3);
    db::add_file_to_partition(3);  // held twice; only membership is asked
    config::inspection().partition_number = 2;
    db::add_file_to_partition(5);
    EXPECT_TRUE(db::file_in_current_partition(v5));
    EXPECT_FALSE(db::file_in_current_partition(v3));
    // Any partition's set, whichever is current.
    EXPECT_TRUE(db::file_in_partition(v3, 1));
    EXPECT_FALSE(db::file_in_partition(v5, 1));
    // Partition 7 was never given a set, and the answer is again a plain false.
    EXPECT_FALSE(db::file_in_partition(v3, 7));

    db::reinit_partition_files();  // empties partition 2 only
    EXPECT_FALSE(db::file_in_current_partition(v5));
    config::inspection().partition_number = 1;
    // Switching back to partition 1 finds its set as it was, since emptying partition 2 did not
    // touch it.
    EXPECT_TRUE(db::file_in_current_partition(v3));
    // Partition 2 keeps its entry in the mapping after being emptied, so the count stays at 2.
    EXPECT_EQ(db::partition_to_files::count(db::files_in_partitions_mapping()), 2u);
    // Both the sets and the configuration outlive this test, so both are cleared for the tests
    // that follow.
    db::reset_partition_files();
    config::reset();
}

}  // namespace
