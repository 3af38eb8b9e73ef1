// Reading the user's message patterns file, the rule that decides whether a
// level hides a message, and the decoding of stored likelihoods.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "be/be_messages.hpp"
#include "utils/exceptions.hpp"
#include "utils/spellings.hpp"
#include "utils/storage_management/subpools.hpp"

namespace st::message_leveling_and_suppression {

// A patterns file that cannot be read; the message is the line the programs
// report: "Cannot open Message Patterns file: <path> or malformed XML.", and
// the reason what is wrong and where, on one line: "<path>: cannot open: No
// such file or directory", "<path>:<line>:<column>: <what is wrong>".
class message_pattern_error : public utils::exceptions::exception {
public:
    explicit message_pattern_error(std::string message = {}, std::string reason = {})
        : exception(std::move(message)), reason_(std::move(reason)) {}
    const char* name() const noexcept override {
        return "ST.MESSAGE_LEVELING_AND_SUPPRESSION.MESSAGE_PATTERN_ERROR";
    }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string reason_;
};

// Where a message would be shown.
enum class suppression_context_kind : std::uint8_t {
    HTML_DISPLAY,
    LISTING_DISPLAY,
    UNDER_MOUSE_CLICK_DISPLAY
};

// "Message_Patterns_Pool": every rule table read lives there for the run.
utils::storage_management::subpools::subpool& message_patterns_pool();

// Reads the file's rules, in the patterns pool, and makes them and the
// file's name the ones in force.  A failed read raises message_pattern_error
// and keeps the rules and name in force before it; memory that runs out
// (std::bad_alloc, MEMORY_LIMIT) is no fault of the file and propagates as
// it is, keeping them too.
void read_message_pattern_configuration_files(std::string_view file_name);
// The path of the last file read successfully; null before.
utils::spellings::spelling prevailing_message_pattern_file();

// Only a SUPPRESSED message in the HTML display is hidden.
bool is_message_level_suppressed(suppression_context_kind c,
                                 be::be_messages::message_severity_level level);

// CHECK_WILL_FAIL or CHECK_MIGHT_FAIL for those names in any letter case;
// CHECK_CANNOT_FAIL for every other text, the empty one included.
be::be_messages::error_likelihood_enum decode_likelihood(std::string_view s);

// No file read and no rules (tests).
void reset();

}  // namespace st::message_leveling_and_suppression
