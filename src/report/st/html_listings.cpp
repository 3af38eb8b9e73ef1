/*
 * Builds folder paths for the message directory and decides from a message's kind and level
 * whether it appears on the pages. The list and html folders are delegated to the run's paths,
 * while the Repository path is put together here.
 */
#include "st/html_listings.hpp"

#include "st/output_paths.hpp"

namespace st::html_listings {

namespace {

using utils::spellings::spelling;

bool has_no_package(spelling package_name) { return db::text(package_name).empty(); }

}  // namespace

std::string dir_name(dir_kind kind, spelling package_name) {
    const st::output_paths::run_paths& paths = st::output_paths::current();
    switch (kind) {
        case dir_kind::LIST:
            return paths.listing_directory(db::text(package_name));
        case dir_kind::HTML:
            return paths.page_directory(db::text(package_name));
        case dir_kind::REPOSITORY:
            break;
    }
    // Only the Repository case gets here. The name is checked before it is appended, so a rejected
    // one throws before any path is built.
    st::output_paths::check_package_name(db::text(package_name));
    std::string result = paths.message_directory() + "/Repository";
    if (!has_no_package(package_name)) {
        result += '/';
        result += db::text(package_name);
    }
    return result;
}

bool message_is_printable(const db::message_record& msg,
                          be::be_messages::message_severity_level severity) {
    using enum be::be_messages::be_message_subkind;
    using level = be::be_messages::message_severity_level;
    switch (msg.message_key.message_kind) {
        case MODULE_ANNOTATION:
        case END_MODULE_ANNOTATION:
        case END_PROCEDURE_ANNOTATION:
        case PROCEDURE_DOES_NOT_RETURN_ERROR:
        case CHECK_FAILS_ON_EVERY_CALL_ERROR:
            return false;
        // For these kinds NOT_AN_ERROR is still printable, whereas the default case hides it. A
        // precondition annotation at that level is thus shown, but a check at the same level is
        // not.
        case PROCEDURE_ANNOTATION:
        case INPUT_ANNOTATION:
        case OUTPUT_ANNOTATION:
        case NEW_OBJ_ANNOTATION:
        case PRECONDITION_ANNOTATION:
        case PRESUMPTION_ANNOTATION:
        case POSTCONDITION_ANNOTATION:
        case NON_ANALYZED_CALL_WARNING:
        case UNKNOWN_CALL_WARNING:
        case LOCALLY_UNUSED_STORE_ANNOTATION:
            return severity != level::SUPPRESSED;
        default:
            return severity != level::NOT_AN_ERROR && severity != level::SUPPRESSED;
    }
}

}  // namespace st::html_listings
