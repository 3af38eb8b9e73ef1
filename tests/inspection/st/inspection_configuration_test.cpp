/*
 * Checks the two ways of resetting the one configuration record that inspection() hands out by
 * reference. reset() restores the start values, while reset_for_inspection_record() prepares for
 * reading a stored record and touches only the fields which that reading can fill. Since the
 * record is shared, a test that changes it calls reset() at its end.
 */
#include "st/inspection_configuration.hpp"

#include <gtest/gtest.h>

namespace {

using namespace st::inspection_configuration;

TEST(InspectionConfigurationTest, StartValues) {
    reset();
    const config_record& c = inspection();
    EXPECT_EQ(c.cutoff_id, no_cutoff_specified);
    EXPECT_EQ(c.cutoff_id, -1);
    EXPECT_FALSE(is_partitioned_inspection());
    EXPECT_TRUE(c.race_conditions);
    EXPECT_TRUE(c.degraded_mode);
    EXPECT_TRUE(c.generate_class_list);
    EXPECT_TRUE(c.gen_error_history);
    EXPECT_EQ(c.message_quantity, message_quantity_enum::NORMAL);
    EXPECT_EQ(c.unique_window_id_buffer, no_window_id);
    EXPECT_EQ(c.database_path, utils::spellings::no_spelling);
}

TEST(InspectionConfigurationTest, RecordResetDiffersFromStartAndSparesUnreadFields) {
    reset();
    config_record& c = inspection();
    // Each of these values differs from its start value, so a field that is spared can be told
    // from one that is reset.
    c.old_style_keys = true;
    c.output_only = true;
    c.unique_window_id_buffer = {'a', 'b', 'c'};
    c.partition_count = 4;
    c.database_path = utils::spellings::intern("/db");
    c.cutoff_id = 4;
    reset_for_inspection_record();
    // A record without Cutoff_Id asks for no cutoff (0 would be one).
    EXPECT_EQ(c.cutoff_id, no_cutoff_specified);
    // These three flags start as true but become false here, so a stored record has to switch them
    // on itself.
    EXPECT_FALSE(c.race_conditions);
    EXPECT_FALSE(c.degraded_mode);
    EXPECT_FALSE(c.generate_class_list);
    EXPECT_EQ(c.partition_count, 0);
    EXPECT_EQ(c.database_path, utils::spellings::no_spelling);
    // No attribute fills these, so reading a record leaves them.
    EXPECT_TRUE(c.old_style_keys);
    EXPECT_TRUE(c.output_only);
    EXPECT_TRUE(c.gen_error_history);
    EXPECT_EQ(c.unique_window_id_buffer, (window_id_type{'a', 'b', 'c'}));
    reset();
}

TEST(InspectionConfigurationTest, PartitionedAndInstallationDirectory) {
    reset();
    // The partition count alone makes the inspection partitioned; the start state counts as not
    // partitioned.
    inspection().partition_count = 2;
    inspection().auditra_env_var_spelling = utils::spellings::intern("/opt/analyzer");
    EXPECT_TRUE(is_partitioned_inspection());
    EXPECT_EQ(get_already_set_auditra_env_var(), "/opt/analyzer");
    reset();
}

}  // namespace
