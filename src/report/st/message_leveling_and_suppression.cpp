/*
 * Keeps the message pattern rules in force and the name of the file they came from in step. A read
 * makes the patterns pool the current one, hands the file to init_rules and stores the interned
 * name once that has returned, so a failed read leaves the earlier name standing. Failures other
 * than exhausted memory leave as message_pattern_error, with a reason that reason_of puts
 * together. Two small functions beside this decide whether a level is hidden and turn a stored
 * likelihood name into its enumerator.
 */
#include "st/message_leveling_and_suppression.hpp"

#include <new>
#include <string>

#include "st/message_patterns.hpp"
#include "st/message_patterns/xml_files.hpp"
#include "utils/storage_management.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/strings.hpp"

namespace st::message_leveling_and_suppression {

namespace {

utils::spellings::spelling& pattern_file_name() {
    // Allocated once and never deleted, so the reference stays good even while other static
    // objects are destroyed at exit.
    static auto* name = new utils::spellings::spelling(utils::spellings::no_spelling);
    return *name;
}

// The reader's failures name the file, and where they can the line and
// column, behind one blank; any other failure is named after the file.
std::string reason_of(const std::exception& e, std::string_view file_name) {
    if (const auto* read =
            dynamic_cast<const st::message_patterns::xml_files::patterns_file_error*>(&e)) {
        const std::string& m = read->message();
        // One blank goes, no more: " a.xml:3:7: bad" becomes "a.xml:3:7: bad".
        return m.starts_with(' ') ? m.substr(1) : m;
    }
    if (const auto* named = dynamic_cast<const utils::exceptions::exception*>(&e))
        return std::string(file_name) + ": " + named->name() + named->message();
    return std::string(file_name) + ": " + e.what();
}

}  // namespace

utils::storage_management::subpools::subpool& message_patterns_pool() {
    static auto* pool = new utils::storage_management::subpools::subpool("Message_Patterns_Pool");
    return *pool;
}

void read_message_pattern_configuration_files(std::string_view file_name) {
    // The order of the handlers matters: std::bad_alloc is a std::exception too, so the last
    // handler, if it stood first, would report exhausted memory as a malformed file.
    try {
        utils::storage_management::varying_pools::within_pool in_patterns(message_patterns_pool());
        st::message_patterns::init_rules(file_name);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const utils::storage_management::memory_limit&) {
        // Memory that ran out says nothing of the file.
        throw;
    } catch (const std::exception& e) {
        throw message_pattern_error(
            "Cannot open Message Patterns file: " + std::string(file_name) + " or malformed XML.",
            reason_of(e, file_name));
    }
    pattern_file_name() = utils::spellings::intern(file_name);
}

utils::spellings::spelling prevailing_message_pattern_file() { return pattern_file_name(); }

bool is_message_level_suppressed(suppression_context_kind c,
                                 be::be_messages::message_severity_level level) {
    return c == suppression_context_kind::HTML_DISPLAY &&
           level == be::be_messages::message_severity_level::SUPPRESSED;
}

be::be_messages::error_likelihood_enum decode_likelihood(std::string_view s) {
    using be::be_messages::error_likelihood_enum;
    if (utils::strings::equal_ignoring_case(s, "CHECK_WILL_FAIL"))
        return error_likelihood_enum::CHECK_WILL_FAIL;
    if (utils::strings::equal_ignoring_case(s, "CHECK_MIGHT_FAIL"))
        return error_likelihood_enum::CHECK_MIGHT_FAIL;
    return error_likelihood_enum::CHECK_CANNOT_FAIL;
}

void reset() {
    pattern_file_name() = utils::spellings::no_spelling;
    st::message_patterns::reset();
}

}  // namespace st::message_leveling_and_suppression
