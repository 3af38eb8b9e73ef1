/*
 * Picks the older inspection that the current run is compared with, and uses inspection ranges to
 * tell whether a stored message is new. The choice is made on first request and kept in the
 * handle, so later calls reuse it while it stays set there. A message counts as new when its range
 * misses the chosen inspection but holds the current one. The remaining functions answer questions
 * about a single record: when a message first appeared, and the full path of a file version.
 */
#include "db/comparison.hpp"

#include "st/inspection_configuration.hpp"
#include "st/logging.hpp"
#include "std_output/impure.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/exceptions.hpp"

namespace db {

namespace {

// The cutoff when one was given and is valid; otherwise the message saying
// why it is ignored, once, and no inspection.
std::optional<inspection_id_type> valid_cutoff(const db_handle& h) {
    const auto& config = st::inspection_configuration::inspection();
    if (config.cutoff_id == st::inspection_configuration::no_cutoff_specified) return std::nullopt;
    std::string_view message;
    if (utils::spellings::is_proper_spelling(config.database_path)) {
        // The range is half open, so the current inspection is never its own comparison: with
        // first stored 3 and current 8, cutoffs 3 to 7 are accepted and 8 is refused.
        if (h.first_stored_id() <= config.cutoff_id && config.cutoff_id < h.current_id())
            return config.cutoff_id;
        message = "Ignoring -cutoff; the value specified is not valid";
    } else {
        message = "Ignoring -cutoff; requires a Database_Dir to be specified in the library file.";
    }
    std_output::impure::put_line_err(message);
    if (config.logging_output) st::logging::add_to_log_file(message);
    return std::nullopt;
}

}  // namespace

inspection_id_type determine_inspection_id_for_old() {
    db_handle& h = the_handle();
    std::optional<inspection_id_type>& cached = h.comparison_inspection();
    if (cached) return *cached;
    std::optional<inspection_id_type> old = valid_cutoff(h);
    if (!old)
        old =
            h.get_baseline_inspection(st::inspection_configuration::inspection().baseline ? 1 : 2);
    // Storing the result also keeps the cutoff message from being printed again on the next call.
    cached = old;
    return *old;
}

bool message_appears_in_inspection(inspection_id_type inspection_id, const message_record& msg) {
    // The sentinel is tested first because is_in_range raises CONSTRAINT_ERROR for ids above
    // max_range_inspection_id, and 2147483647 is one.
    return inspection_id != no_inspection_id && is_in_range(inspection_id, msg.inspection_range);
}

bool message_is_new_or_regression(const message_record& msg) {
    if (message_appears_in_inspection(determine_inspection_id_for_old(), msg)) return false;
    return message_appears_in_inspection(the_handle().current_id(), msg);
}

std::string date_of_first_appearance(const message_record& msg) {
    const utils::arithmetic::saturating_big_ints::big_int lowest =
        utils::arithmetic::number_sets::min_element(msg.inspection_range);
    const std::int32_t id = utils::arithmetic::saturating_big_ints::big_int_to_signed(lowest);
    if (id < 1)
        utils::exceptions::raise_exception<utils::constraint_error>("first inspection " +
                                                                    utils::image(id));
    return the_handle().date_and_time_of_inspection(id, false);
}

spelling source_file_long_name(inspection_id_type insp, const source_history_record& hist) {
    db_handle& h = the_handle();
    const spelling name = h.source_file_name(hist);
    // A name kept relative to the library's folder does not begin with '/'
    // (a ':' in it is a character of a file name, not a device).
    if (utils::spellings::string_ref(name).starts_with('/')) return name;
    const auto [library_path, original_library_path] = h.library_paths(insp);
    std::string full(text(library_path));
    // No separator is added, so the stored paths must bring their own: "/a/", "b/" and "c.c" give
    // "/a/b/c.c".
    if (library_path != original_library_path) full += text(original_library_path);
    full += text(name);
    return utils::spellings::intern(full);
}

}  // namespace db
