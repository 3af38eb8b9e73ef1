// For tests of the report layer's tables and pages: each test starts and
// ends with the process-wide state of a run that has not begun, so no test
// sees what another left behind when several run in one process.  The state
// is the configuration (with the output paths), the current language, the
// database tables, the message patterns, the command line and its
// arguments, the log and the exit status.  A test that sets a hook of a
// lower layer puts it back itself.  A fixture that needs one more reset or
// setting derives from one of the fixtures here and adds only that.
#pragma once

#include <gtest/gtest.h>

#include "be/be_messages.hpp"
#include "db/add_messages.hpp"
#include "db/command_arguments.hpp"
#include "db/xml/database.hpp"
#include "st/db_message_patterns.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/logging.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "support/history_database.hpp"
#include "utils/command_line.hpp"
#include "utils/program_exit.hpp"

namespace test_support {

inline void reset_report_state() {
    st::inspection_configuration::reset();
    st::languages::reset();
    db::xml::database::reset();
    st::message_leveling_and_suppression::reset();
    db::command_arguments::reset();
    utils::command_line::reset();
    st::logging::reset();
    utils::program_exit::reset_status();
}

// The fixture `base` with the report state reset around it: before its
// SetUp, so what it sets up stays, and after its TearDown.
template <class base>
class with_report_state : public base {
protected:
    void SetUp() override {
        reset_report_state();
        base::SetUp();
    }
    void TearDown() override {
        base::TearDown();
        reset_report_state();
    }
};

class report_state_test : public with_report_state<::testing::Test> {};

// A library in a scratch directory with a history database handle in use
// (history_database_test), for the report tables and pages built from it.
class report_history_test : public with_report_state<history_database_test> {};

// The hooks that the report layer's start-up fills in the lower layers (the
// analyzer messages' level, the stored messages' higher probability and
// the comparison inspection), kept as they were found and put back on
// destruction, for a test that runs a program's start-up in this process.
class start_up_hooks_kept {
public:
    start_up_hooks_kept()
        : level_(be::be_messages::set_message_level_function(nullptr)),
          higher_(db::set_higher_probability_function(nullptr)),
          comparison_(st::db_message_patterns::set_comparison_inspection_function(nullptr)) {
        put_back();
    }
    start_up_hooks_kept(const start_up_hooks_kept&) = delete;
    start_up_hooks_kept& operator=(const start_up_hooks_kept&) = delete;
    ~start_up_hooks_kept() { put_back(); }

private:
    void put_back() const {
        be::be_messages::set_message_level_function(level_);
        db::set_higher_probability_function(higher_);
        st::db_message_patterns::set_comparison_inspection_function(comparison_);
    }

    be::be_messages::message_level_function level_;
    db::higher_probability_function higher_;
    st::db_message_patterns::comparison_inspection_function comparison_;
};

}  // namespace test_support
