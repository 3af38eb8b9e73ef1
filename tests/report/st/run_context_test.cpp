#include "st/run_context.hpp"

#include <gtest/gtest.h>

#include <string>

#include "st/inspection_configuration.hpp"
#include "support/report_state.hpp"
#include "utils/spellings.hpp"

namespace {

namespace config = st::inspection_configuration;
using utils::spellings::intern;

class RunSettings : public test_support::report_state_test {
protected:
    static config::config_record& configuration() { return config::inspection(); }
};

// Diffable output gives "000" whatever the records said, and the frame
// names end in it.
TEST_F(RunSettings, DiffableOutputGivesZeros) {
    configuration().unique_window_id_buffer = {'4', '2', '7'};
    configuration().diffable_output = true;
    const st::run_settings s = st::run_settings::of_configuration();
    EXPECT_EQ(s.window_id, "000");
    EXPECT_EQ(s.main_frame_name(), "main_frame_000");
    EXPECT_EQ(s.part_list_frame_name(), "part_list_000");
}

TEST_F(RunSettings, TheRecordsWindowIdWins) {
    configuration().unique_window_id_buffer = {'4', '2', '7'};
    EXPECT_EQ(st::run_settings::of_configuration().window_id, "427");
}

// Without an id from the records the settings draw three digits, and the
// configuration keeps none: only the run's settings hold the one drawn.
TEST_F(RunSettings, WithoutOneADrawOfThreeDigitsThatTheConfigurationDoesNotKeep) {
    const std::string id = st::run_settings::of_configuration().window_id;
    ASSERT_EQ(id.size(), 3u);
    for (char c : id) EXPECT_TRUE(c >= '0' && c <= '9') << id;
    EXPECT_EQ(configuration().unique_window_id_buffer, config::no_window_id);
}

// The flags the pages follow are the configuration's; a history database
// is kept when a database path is set.
TEST_F(RunSettings, FlagsAreTheConfigurations) {
    const st::run_settings defaults = st::run_settings::of_configuration();
    EXPECT_FALSE(defaults.has_history_database);
    EXPECT_FALSE(defaults.partitioned);
    EXPECT_TRUE(defaults.race_conditions);
    EXPECT_TRUE(defaults.gen_error_history);
    EXPECT_TRUE(defaults.generate_class_list);
    EXPECT_FALSE(defaults.annotation_report);
    EXPECT_FALSE(defaults.minimize_screen_output);

    config::config_record& c = configuration();
    c.database_path = intern("/db");
    c.partition_count = 2;
    c.diffable_output = true;
    c.gen_message_status = true;
    c.logging_output = true;
    c.race_conditions = false;
    c.gen_error_history = false;
    c.generate_class_list = false;
    c.annotation_report = true;
    c.minimize_screen_output = true;
    const st::run_settings s = st::run_settings::of_configuration();
    EXPECT_TRUE(s.has_history_database);
    EXPECT_TRUE(s.partitioned);
    EXPECT_TRUE(s.diffable_output);
    EXPECT_TRUE(s.gen_message_status);
    EXPECT_TRUE(s.logging_output);
    EXPECT_FALSE(s.race_conditions);
    EXPECT_FALSE(s.gen_error_history);
    EXPECT_FALSE(s.generate_class_list);
    EXPECT_TRUE(s.annotation_report);
    EXPECT_TRUE(s.minimize_screen_output);
}

}  // namespace
