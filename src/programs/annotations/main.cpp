// annotations: writes the annotation report of a message directory into its
// html folder, the overview annotations-overview.html (in place of the
// placeholder trindle leaves) and one page per source file.  It reads the
// same message files, inspection records, message patterns and history
// database as trindle, and never writes the database.
//
//   annotations [-output-only] [-version] msg_dir
//
// Exit status: the worst of the run (27 a usage error, 29 a message file
// that could not be read or a history database that cannot be read, none
// stored there included, 110 a damaged database, 123 an unusable message
// directory, an unreadable patterns file or an unexpected failure,
// reported as "annotations stopped").

#include <cstdio>
#include <string>
#include <vector>

#include "be/be_messages.hpp"
#include "be/be_messages/message_input_output.hpp"
#include "db/command_arguments.hpp"
#include "db/comparison.hpp"
#include "db/xml.hpp"
#include "db/xml/database/life_cycle.hpp"
#include "st/annotations.hpp"
#include "st/annotations/html.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/logging.hpp"
#include "st/output_paths.hpp"
#include "st/page_files.hpp"
#include "st/run_context.hpp"
#include "st/program_startup.hpp"
#include "std_output/impure.hpp"
#include "utils/files/operations.hpp"
#include "utils/messages.hpp"
#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"
#include "utils/spellings.hpp"
#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/timing.hpp"

namespace {

namespace args = db::command_arguments;
namespace config = st::inspection_configuration;
namespace impure = std_output::impure;
namespace mio = be::be_messages::message_input_output;
namespace startup = st::program_startup;
namespace errors = utils::program_exit::errors;
using utils::spellings::intern;

std::string now_image() { return utils::timing::image(utils::timing::clock()); }

bool has_database_path() {
    return utils::spellings::is_proper_spelling(config::inspection().database_path);
}

// Without a database the messages come from the message files: each read
// into its own pool and entered into the handle's tables.  Reading a file
// reads its inspection record again, which names its own output directory
// and logging (or none): the report stays in the message directory, and a
// log that -log started stays on.
void read_messages(db::db_handle& handle, const std::string& message_directory,
                   const std::vector<std::string>& message_files) {
    const bool log_option =
        args::lister_args::get_opt(args::result(), args::lister_boolean_options::LOG_OPTION)
            .value_or(false);
    const auto keep_run_settings = [&] {
        startup::set_output_directory(message_directory);
        if (log_option) config::inspection().logging_output = true;
    };
    int i = 0;
    for (const std::string& name : message_files) {
        ++i;
        // A failure of the file, or a source file of it left out.
        const auto failed = [&](const std::string& information) {
            keep_run_settings();
            utils::program_exit::update_error_status(errors::recoverable_internal_error);
            const bool partitioned = config::is_partitioned_inspection();
            if (config::inspection().logging_output) {
                st::logging::add_to_log_file(
                    partitioned ? "Problem in partition " + std::to_string(i) + " : " + information
                                : "Problem generating output: " + information);
            } else {
                impure::put_line_err(partitioned ? "Error generating annotations for partition " +
                                                       std::to_string(i) + "."
                                                 : std::string("Error generating annotations."));
                impure::put_line_err(information);
            }
        };
        startup::guarded(
            [&] {
                utils::messages::message_pool messages{intern("Current_File_Pool")};
                if (!utils::files::file_exists(name)) return;
                // The file's messages are in the database once entered.
                mio::freed_at_end read;
                {
                    utils::timing::timer timer("Time to read xml_file");
                    read.record = mio::read_all_messages(name, &messages);
                }
                const mio::inspection_info_record& r = read.record;
                for (const std::exception_ptr& refused : r.refused_files)
                    failed(startup::exception_information(refused));
                if (r.default_lang != st::languages::all_source_language::UNDEFINED_LANGUAGE)
                    st::languages::set_current_language(r.default_lang);
                if (r.all_messages != nullptr)
                    startup::add_one_file_info_to_db(handle, *r.all_messages);
            },
            failed);
        keep_run_settings();
    }
}

// The pages use the window id of the report they belong to, the one
// trindle's pages were written with: the id the inspection records give;
// only when they give none, the one trindle stored with the inspection (it
// drew that one for the run), which this start-up step puts in the
// records' place; else the run's settings draw a fresh one.  Under
// diffable output it is "000" whatever the records say (trindle passes
// -dbg-diff on to its child).  An id that is not all digits is stored as 0,
// so the stored id never stands in for one the records give.
void take_window_id(const db::db_handle& handle, db::inspection_id_type current_id) {
    auto& c = config::inspection();
    if (!c.diffable_output && has_database_path() &&
        c.unique_window_id_buffer == config::no_window_id) {
        const utils::natural stored = handle.frame_identifier(current_id);
        if (stored >= 0 && stored <= 999) {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(stored));
            std::copy(digits, digits + 3, c.unique_window_id_buffer.begin());
        }
    }
}

void annotations() {
    const bool use_odbc = args::debug_flag_is_on("odbc", false);
    utils::storage_management::subpools::subpool annotation_pool{"Annotation_Pool"};
    utils::storage_management::varying_pools::within_pool in_annotation_pool{annotation_pool};
    static db::xml::xml_db_handle handle;
    utils::program_exit::reset_status();
    auto& c = config::inspection();
    c.split_output_context = true;
    utils::timing::timing_enabled = false;
    st::annotations::initialize();

    const std::string message_directory =
        startup::check_plain_arguments(startup::annotations_program);
    // Everything the run writes lies under the message directory, from the
    // first log line on, whatever the records name.
    st::output_paths::set_message_directory(message_directory);
    const std::vector<std::string> message_files = startup::find_message_files(message_directory);
    startup::read_inspection_records(message_files);
    startup::log_arguments(startup::annotations_program);
    be::be_messages::set_dbg_diff(c.diffable_output);
    startup::set_output_directory(message_directory);
    startup::start_log_when_requested();
    startup::install_database_handle(handle, use_odbc);
    if (c.logging_output) {
        st::logging::set_log_file(false);
        st::logging::add_to_log_file("Generating Annotation_Report " + now_image() + ".");
        st::logging::close_log_file();
    }
    if (!c.minimize_screen_output && has_database_path())
        impure::put_string("Reading Historical Database\r");

    c.output_only = true;
    // Only reads: other readers may share the database, no writer.
    db::xml::database::life_cycle::opens_read_only() = true;
    db::the_handle().init_inspection();
    startup::init_message_patterns();
    if (!c.minimize_screen_output && has_database_path()) impure::put_string("\r\r");
    if (!has_database_path()) read_messages(db::the_handle(), message_directory, message_files);

    const args::arguments& options = args::result();
    if (const auto cutoff =
            args::lister_args::get_opt(options, args::lister_natural_options::CUTOFF_OPTION))
        c.cutoff_id = *cutoff;
    startup::apply_message_quantity_options();
    if (args::lister_args::get_opt(options, args::lister_boolean_options::DBG_DIFF_OPTION)
            .value_or(false))
        c.diffable_output = true;
    if (!c.minimize_screen_output) impure::put_string("Generating annotation overview\r");

    db::db_handle& h = db::the_handle();
    const db::inspection_id_type current_id = h.current_id();
    db::inspection_id_type comparison_id = db::determine_inspection_id_for_old();
    // Without a comparison inspection the report compares the current one
    // with itself: no deltas.
    if (!db::is_valid_inspection_id(comparison_id)) comparison_id = current_id;
    take_window_id(h, current_id);
    st::run_context run(h, current_id, comparison_id, &st::output_paths::current(),
                        st::run_settings::of_configuration());

    // A report that cannot be written where it belongs (its folder is a
    // link, the disk is full) fails the run, with the reason, as a
    // partition's output does in trindle; what is in the way is named once
    // in the run, so not again when trindle, which started this program,
    // named it.  One page or folder of pages that something the run did
    // not make keeps from being written is left out alone, and named after
    // the step (st::page_files).
    startup::guarded_failure(
        [&] {
            utils::files::make_directory_if_nonexistent(run.paths().html_directory());
            st::annotations::rename_to_original_file_mappings::mapping renames;
            st::annotations::file_to_counts::mapping counts;
            const st::message_tables::overview_lists lists =
                st::annotations::prepare_annotations_report(run, renames, counts);
            st::annotations::html::gen_html_annotations_overview(run, lists.all_files, renames,
                                                                 counts);
        },
        [&](std::exception_ptr failure) {
            utils::program_exit::update_error_status(errors::recoverable_internal_error);
            if (!st::page_files::first_naming(failure)) return;
            const std::string information = startup::exception_information(failure);
            if (c.logging_output) {
                st::logging::add_to_log_file("Problem generating output: " + information);
            } else {
                impure::put_line_err("Error generating annotations.");
                impure::put_line_err(information);
            }
        });
    startup::name_pages_not_written(run.take_pages_not_written(), "Problem generating output: ");

    startup::check_folders_written();
    if (c.logging_output) {
        st::logging::add_to_log_file("Annotation report done at " + now_image());
        st::logging::close_log_file();
    }
    if (!c.minimize_screen_output)
        impure::put_string("\r" + std::string(40, ' ') + std::string(39, ' ') + "\r");
    utils::program_exit::exit_program();
}

}  // namespace

int main(int argc, char** argv) {
    return startup::run_program(startup::annotations_program, argc, argv, annotations);
}
