// For tests of the report layer's tables and pages: each test starts and
// ends with the process-wide state of a run that has not begun, so no test
// sees what another left behind when several run in one process.  The state
// is the configuration (with the output paths), the current language, the
// database tables, the message patterns, the command line and its
// arguments, the log and the exit status.  A test that sets a hook of a
// lower layer puts it back itself.
#pragma once

#include <gtest/gtest.h>

#include "db/command_arguments.hpp"
#include "db/xml/database.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/logging.hpp"
#include "st/message_leveling_and_suppression.hpp"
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

class report_state_test : public ::testing::Test {
protected:
    void SetUp() override { reset_report_state(); }
    void TearDown() override { reset_report_state(); }
};

}  // namespace test_support
