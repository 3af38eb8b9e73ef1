/*
 * Checks how message levels are chosen through one process-wide level function that the analyzer
 * messages consult. Since that function is shared state, the fixture clears it around each test.
 * One test checks which function initialization installs; the other compares the default levels
 * with those of an installed function, then tries a message of a non-analyzer kind.
 */
#include "st/be_message_leveling_and_suppression.hpp"

#include <gtest/gtest.h>

#include "support/report_state.hpp"
#include "utils/exceptions.hpp"
#include "utils/spellings.hpp"

namespace {

using be::be_messages::be_message_kind;
using be::be_messages::message_severity_level;
using S = be::be_messages::be_message_subkind;
namespace leveling = st::be_message_leveling_and_suppression;

class LevelingTest : public test_support::report_state_test {
protected:
    // The base fixture is set up first and torn down last, so the level function is reset while
    // the base state is in place.
    void SetUp() override {
        report_state_test::SetUp();
        be::be_messages::set_message_level_function(nullptr);
    }
    void TearDown() override {
        be::be_messages::set_message_level_function(nullptr);
        report_state_test::TearDown();
    }
};

TEST_F(LevelingTest, InitializeMakesThePatternLevelTheAnalyzerMessagesLevelFunction) {
    leveling::initialize();
    // The setter returns the function it replaces, so this one call both reads what initialize()
    // installed and removes it.
    EXPECT_EQ(be::be_messages::set_message_level_function(nullptr),
              &leveling::level_by_message_patterns);
}

TEST_F(LevelingTest, TheLevelIsTheOneOfTheAnalyzerMessagesLevelFunction) {
    be_message_kind dead(S::DEAD_STORE_WARNING), unknown_call(S::UNKNOWN_CALL_WARNING);
    for (be_message_kind* kind : {&dead, &unknown_call}) {
        kind->module_name = utils::spellings::intern("com/acme/Widget");
        kind->procedure_name() = utils::spellings::intern("resize(II)V");
    }
    // Messages hold only a pointer to their kind, so the kinds are declared first and outlive
    // them.
    utils::messages::message dead_store{}, call{};
    dead_store.kind = &dead;
    call.kind = &unknown_call;
    // Without a function, the default levels.
    EXPECT_EQ(leveling::calculate_message_probability_level(dead_store),
              message_severity_level::LOW);
    EXPECT_EQ(leveling::calculate_message_probability_level(call),
              message_severity_level::INFORMATIONAL);
    // A constant HIGH differs from both defaults, LOW and INFORMATIONAL, so neither check below
    // can pass on a default level.
    be::be_messages::set_message_level_function(
        [](const utils::messages::message&) { return message_severity_level::HIGH; });
    EXPECT_EQ(leveling::calculate_message_probability_level(dead_store),
              message_severity_level::HIGH);
    EXPECT_EQ(leveling::calculate_message_probability_level(call), message_severity_level::HIGH);
    // Only analyzer messages have a level.
    utils::messages::message plain{};
    plain.kind = &utils::messages::info_kind();
    EXPECT_THROW(leveling::calculate_message_probability_level(plain), utils::constraint_error);
}

}  // namespace
