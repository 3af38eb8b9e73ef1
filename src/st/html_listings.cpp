/*
 * Builds the directory names and relative paths of the listings and decides which messages they
 * show. The output directory and the database path are read from the inspection configuration at
 * each call, so results follow whatever it holds then. An empty package name stands for the root
 * itself: no path segment is added for it.
 */
#include "st/html_listings.hpp"

#include "db/xml/database.hpp"
#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"

namespace st::html_listings {

namespace {

using utils::spellings::spelling;

bool has_no_package(spelling package_name) { return db::text(package_name).empty(); }

}  // namespace

std::string dir_name(dir_kind kind, spelling package_name) {
    // Indexed by the value of kind, so the words must keep the order of the dir_kind enumerators.
    static constexpr const char* words[] = {"list", "html", "Repository"};
    std::string result = std::string(db::text(st::inspection_configuration::inspection().output_directory)) + "/" +
                         words[static_cast<int>(kind)];
    if (!has_no_package(package_name)) {
        result += '/';
        result += db::text(package_name);
    }
    return result;
}

std::string nick_name_from_html_root(const db::source_history_record& file_rec) {
    const std::string nick = st::html_output::nick_name(db::xml::database::source_file_name(file_rec));
    if (has_no_package(file_rec.package_name)) return nick;
    std::string path(db::text(file_rec.package_name));
    path += '/';
    return path + nick;
}

std::string dir_from_html_root(const db::source_history_record& file_rec) {
    if (has_no_package(file_rec.package_name)) return ".";
    return std::string(db::text(file_rec.package_name));
}

std::string file_prefix(int num_uplevels) {
    std::string result;
    // With 2 the result is "../../"; with 0 or a negative number the loop does not run and the
    // result is empty.
    for (int i = 0; i < num_uplevels; ++i) result += "../";
    return result;
}

bool is_display_with_database() {
    return utils::spellings::is_proper_spelling(st::inspection_configuration::inspection().database_path);
}

bool message_is_printable(const db::message_record& msg, be::be_messages::message_severity_level severity) {
    using enum be::be_messages::be_message_subkind;
    using level = be::be_messages::message_severity_level;
    switch (msg.message_key.message_kind) {
        case MODULE_ANNOTATION:
        case END_MODULE_ANNOTATION:
        case END_PROCEDURE_ANNOTATION:
        case PROCEDURE_DOES_NOT_RETURN_ERROR:
        case CHECK_FAILS_ON_EVERY_CALL_ERROR:
            return false;
        // These kinds are shown even at NOT_AN_ERROR, which the default case refuses; moving a
        // kind between the two groups therefore changes what is listed.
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
