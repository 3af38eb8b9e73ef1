/*
 * Runs a report program from its command line to its exit status and holds the start-up and
 * reporting steps that its body can call. run_program sets up the environment, parses the options,
 * runs the body it is given and turns an exit request or any other exception into a status. The
 * steps share the configuration behind inspection(), the parsed options and the program's error
 * status, so those that read options need the command line processed first. A failure that need
 * not stop the run raises the error status, is written out and lets the work go on; a fatal one
 * leaves through an exit request, which guarded steps let pass up to run_program.
 */
#include "st/program_startup.hpp"

#include <new>

#include "db/command_arguments.hpp"
#include "db/add_messages.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/logging.hpp"
#include "st/message_leveling_and_suppression.hpp"
#include "st/page_files.hpp"
#include "st/report_startup.hpp"
#include "std_output/impure.hpp"
#include "utils/command_line.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/files/wildcards.hpp"
#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"
#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"
#include "utils/storage_management.hpp"
#include "utils/storage_management/gc_pools.hpp"
#include "utils/string_lists.hpp"
#include "utils/strings.hpp"
#include "utils/timing.hpp"
#include "versions/versions.hpp"

namespace st::program_startup {

namespace {

namespace impure = std_output::impure;
namespace args = db::command_arguments;
namespace mio = be::be_messages::message_input_output;
namespace errors = utils::program_exit::errors;
using st::inspection_configuration::inspection;
using utils::spellings::intern;

std::string image(int i) { return std::to_string(i); }

const args::arguments& options() { return args::result(); }

// An option that was not given counts as false here; apply_message_quantity_options asks get_opt
// directly because it must tell "not given" from "false".
bool boolean_option(args::lister_boolean_options o) {
    return args::lister_args::get_opt(options(), o).value_or(false);
}

}  // namespace

// The command line is initialized before the handed folders are dealt with, as their path starts
// from the command's own directory. handed_folders_from is appended to that directory as it
// stands, with no separator put between; when it is empty, handed folders are ignored altogether.
void initialize(const program_description& program, int argc, const char* const* argv) {
    if (program.program_model) {
        report_startup::initialize_trindle();
    } else {
        report_startup::initialize();
    }
    utils::command_line::initialize(argc, argv);
    if (program.handed_folders_from.empty()) {
        utils::output::guarded_folders::ignore_handed_folders();
    } else {
        utils::output::guarded_folders::take_handed_folders_only_from(
            utils::command_line::absolute_command_dir() + std::string(program.handed_folders_from));
    }
}

std::string exception_information(std::exception_ptr failure) {
    return utils::program_exit::failure_information(failure);
}

// Works through guarded_failure and adds only the conversion of the exception to text, so the text
// is built only when the step has failed.
void guarded(const std::function<void()>& step,
             const std::function<void(const std::string&)>& on_failure) {
    guarded_failure(
        step, [&](std::exception_ptr failure) { on_failure(exception_information(failure)); });
}

// Runs the step and hands any exception but an exit request to on_failure, after which the caller
// goes on as usual. An exit request is no failure of the step: swallowing it would keep the
// program running after something had decided to end it.
void guarded_failure(const std::function<void()>& step,
                     const std::function<void(std::exception_ptr)>& on_failure) {
    std::exception_ptr failure;
    try {
        step();
        return;
    } catch (const utils::program_exit::exit_request&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Called after the catch block has ended, with the exception kept alive by the pointer. What
    // on_failure itself throws, an exit request included, goes straight to the caller.
    on_failure(failure);
}

// The result is the process status: the current status after a body that returns, the request's
// own status after an exit request, and a fatal error status after any other exception.
int run_program(const program_description& program, int argc, const char* const* argv,
                const std::function<void()>& body) {
    // Lines still held for the log are written before the process ends.
    auto close_log = [] {
        // A log that cannot be closed is ignored, so it changes neither the status returned nor
        // the failure being reported.
        try {
            logging::close_log_file();
        } catch (...) {
        }
    };
    try {
        initialize(program, argc, argv);
        args::process_command_line_or_exit();
        body();
        close_log();
        return utils::program_exit::current_status();
    } catch (const utils::program_exit::exit_request& request) {
        close_log();
        return request.stat;
    } catch (...) {
        const std::string information = exception_information(std::current_exception());
        // The report of the failure must not fail in its turn.  A log that
        // cannot take the line (the failure may be the log's own) leaves it
        // to standard error, so the cause is never lost.
        const std::string fatal_line = std::string("Fatal internal error in ") +
                                       std::string(program.name_in_failures) + ": " + information;
        try {
            if (inspection().logging_output) {
                // If adding the line works but closing the log throws, the line also goes to
                // standard error: better named twice than lost in a buffer.
                try {
                    logging::add_to_log_file(fatal_line);
                    logging::close_log_file();
                } catch (...) {
                    close_log();
                    impure::put_line_err(fatal_line);
                }
            }
            impure::put_line_err(std::string(program.name_in_failures) + " stopped");
        } catch (...) {
        }
        // Kept apart from the output above, so that a standard error that cannot be written to
        // does not stop the status from being set. If even the update throws, the constant status
        // is returned.
        try {
            utils::program_exit::update_error_status(errors::fatal_internal_error);
            return utils::program_exit::current_status();
        } catch (...) {
            return errors::fatal_internal_error_status;
        }
    }
}

// Returns the single plain argument the program needs. With the version option and one argument,
// the version is printed and the run goes on; with the version option and none, or two, it is
// printed and the program exits without the usage line. The exit calls must not return, since
// front() on an empty list is undefined.
std::string check_plain_arguments(const program_description& program) {
    const std::vector<std::string>& plain = args::lister_args::get_plain_args(options());
    const bool show_version = boolean_option(args::lister_boolean_options::VERSION_OPTION);
    if (plain.size() != 1) {
        if (show_version) {
            impure::put_line(versions::rcs_revision());
            utils::program_exit::exit_program();
        }
        impure::put_line_err(program.usage_line);
        utils::program_exit::update_error_status_and_exit_program(errors::fatal_user_error);
    }
    if (show_version) impure::put_line(versions::rcs_revision());
    return plain.front();
}

// The list returned is not empty: a directory that is not found is treated like one without
// matching files, and both end the program. Other exceptions from the search go to the caller.
std::vector<std::string> find_message_files(std::string_view directory) {
    std::vector<std::string> files;
    try {
        utils::files::check_is_directory(directory);
        files = utils::files::expand_wildcard(directory, "*msgs.xml", false, true, true);
    } catch (const utils::file_not_found&) {
        files.clear();
    }
    if (files.empty()) {
        impure::put_line_err("Cannot open auditra msgs files.");
        utils::program_exit::update_error_status_and_exit_program(errors::fatal_internal_error);
    }
    return files;
}

// Reads the files in list order, each guarded on its own, so one that fails does not keep the next
// from being read. The number counts missing files too: when the second of three is missing, the
// third is still reported and passed on as 3.
void read_inspection_records(const std::vector<std::string>& message_files,
                             const std::function<void(int file_number)>& after_record) {
    int i = 0;
    for (const std::string& name : message_files) {
        ++i;
        if (!utils::files::file_exists(name)) {
            impure::put_line_err("Cannot open auditra msgs file: " + name);
            continue;
        }
        guarded(
            [&] {
                utils::timing::timer timer("Time to read inspection file");
                mio::read_inspection_info(name);
                // Reached only when the record was read without an exception. It lies inside the
                // guarded step, so an exception from after_record is reported as an error reading
                // this file.
                if (after_record) after_record(i);
            },
            [&](const std::string& information) {
                utils::program_exit::update_error_status(errors::recoverable_internal_error);
                const bool partitioned = inspection_configuration::is_partitioned_inspection();
                if (inspection().logging_output) {
                    logging::add_to_log_file(partitioned ? "Error reading xml for partition " +
                                                               image(i) + " : " + information
                                                         : "Error reading xml file " + information);
                } else {
                    impure::put_line(partitioned
                                         ? "Error reading xml for partition " + image(i) + "."
                                         : std::string("Error reading xml file."));
                    impure::put_line(information);
                }
            });
    }
}

// Does nothing until logging is on, so start_log_when_requested has to come first for the log
// option to have its effect here.
void log_arguments(const program_description& program) {
    if (!inspection().logging_output) return;
    logging::add_to_log_file(program.arguments_label);
    const utils::string_lists::string_list arguments =
        utils::string_lists::parse(utils::command_line::command_line_as_lines(), '\n');
    std::string line;
    // Positions in a string list start at 1, so the loop includes length().
    for (utils::natural i = 1; i <= arguments.length(); ++i) {
        line += utils::string_lists::string_at(arguments, i);
        line += ' ';
    }
    logging::add_to_log_file(line);
}

void set_output_directory(std::string_view message_directory) {
    auto& c = inspection();
    if (utils::spellings::is_proper_spelling(c.output_directory) &&
        utils::spellings::string_ref(c.output_directory) == message_directory)
        return;
    c.output_directory = intern(message_directory);
}

// A second call, or one with logging already on, changes nothing. The flag is set before the log
// file is: if set_log_file throws, run_program still tries the log and then falls back to standard
// error.
void start_log_when_requested() {
    auto& c = inspection();
    if (c.logging_output || !boolean_option(args::lister_boolean_options::LOG_OPTION)) return;
    c.logging_output = true;
    logging::set_log_file(true);
}

// Without use_odbc the handle is installed in any case. With it, a run that is not partial gets a
// project name here and so returns at the next test; only a partial inspection without a project
// name goes on to install the handle. Just the address is stored, so the handle must outlive its
// use.
void install_database_handle(db::db_handle& handle, bool use_odbc) {
    auto& c = inspection();
    if (use_odbc && !c.partial_inspection) c.project_name = intern("Inspections");
    if (use_odbc && utils::spellings::is_proper_spelling(c.project_name)) return;
    db::inspection_database_handle = &handle;
}

// The messages option is applied last and wins over the picky one: picky with messages "min" first
// sets MAX, then MIN. An option not given leaves the configured quantity alone, and so does a
// messages value that matches no name in the table.
void apply_message_quantity_options() {
    using inspection_configuration::message_quantity_enum;
    auto& c = inspection();
    if (const std::optional<bool> picky =
            args::lister_args::get_opt(options(), args::lister_boolean_options::PICKY_OPTION))
        c.message_quantity = *picky ? message_quantity_enum::MAX : message_quantity_enum::NORMAL;
    const std::optional<std::string>& messages =
        args::lister_args::get_opt(options(), args::lister_string_options::MESSAGES_OPTION);
    if (!messages) return;
    static constexpr std::pair<std::string_view, message_quantity_enum> quantities[] = {
        {"MIN", message_quantity_enum::MIN},
        {"NORMAL", message_quantity_enum::NORMAL},
        {"MAX", message_quantity_enum::MAX},
    };
    for (const auto& [name, value] : quantities)
        if (utils::strings::equal_ignoring_case(*messages, name)) c.message_quantity = value;
}

void init_message_patterns() {
    const utils::spellings::spelling path = inspection().message_patterns_path;
    if (!utils::spellings::is_proper_spelling(path)) return;
    // The rules of the file in force serve every partition of the run.
    if (path == message_leveling_and_suppression::prevailing_message_pattern_file()) return;
    // Exit requests and exhausted memory are rethrown ahead of the general handler, which would
    // otherwise report them as a malformed patterns file. The exit request raised inside a handler
    // below is not caught by the other handlers of this same try, so it reaches the caller.
    try {
        message_leveling_and_suppression::read_message_pattern_configuration_files(
            utils::spellings::string_ref(path));
    } catch (const utils::program_exit::exit_request&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const utils::storage_management::memory_limit&) {
        throw;
    } catch (const message_leveling_and_suppression::message_pattern_error& e) {
        // The fixed line, then what is wrong and where.
        impure::put_line_err("Cannot open Message Patterns file: " +
                             utils::spellings::to_string(path) + " or malformed XML.");
        if (!e.reason().empty()) impure::put_line_err(e.reason());
        utils::program_exit::update_error_status_and_exit_program(errors::fatal_internal_error);
    } catch (...) {
        impure::put_line_err("Cannot open Message Patterns file: " +
                             utils::spellings::to_string(path) + " or malformed XML.");
        utils::program_exit::update_error_status_and_exit_program(errors::fatal_internal_error);
    }
}

// Works in two passes over the same order: all files and their generated files are entered before
// the first message is. The messages are given back as they are entered, so the caller must not
// read them from the mapping afterwards.
void add_one_file_info_to_db(db::db_handle& handle,
                             const mio::file_name_to_messages_mapping& files) {
    std::vector<mio::messages_per_file*> in_order;
    mio::file_name_to_messages_mappings::iterate(
        files, [&](const utils::spellings::spelling&, mio::messages_per_file* f) {
            in_order.push_back(f);
        });
    for (mio::messages_per_file* f : in_order) {
        handle.add_file(f->long_file_name, f->package_name, f->language_name,
                        utils::spellings::no_spelling);
        for (utils::spellings::spelling g : f->generated_files)
            handle.add_generated_files(f->long_file_name, g);
    }
    for (mio::messages_per_file* f : in_order) {
        {
            // The inner block ends the pin, and any language scope, before the region is cleaned
            // below.
            utils::storage_management::gc_pools::pinned pin(f->messages);
            languages::all_source_language language =
                languages::all_source_language::UNDEFINED_LANGUAGE;
            // A file without a language name, or with one that leaves the language undefined, has
            // its messages entered outside any language scope.
            if (utils::spellings::is_proper_spelling(f->language_name))
                languages::value(utils::spellings::string_ref(f->language_name), language);
            if (language == languages::all_source_language::UNDEFINED_LANGUAGE) {
                db::add_messages(f->messages);
            } else {
                languages::language_scope in_language(language);
                db::add_messages(f->messages);
            }
        }
        // Entered: the file's region goes back now, so the database tables
        // that grow with the next files reuse its blocks.
        utils::storage_management::gc_pools::clean(
            f->messages, utils::storage_management::subpools::clean_reason::OTHER_REASON);
    }
}

// The carriage return puts the cursor back to the line's start, so the next text overwrites this
// one. A shorter text leaves the old tail standing: "Page 9" after "Page 10" shows as "Page 90"
// unless clear_progress_line comes between.
void put_progress(std::string_view text) {
    if (inspection().minimize_screen_output) return;
    impure::put_string(std::string(text) + '\r');
}

// Blanks 79 columns and returns to the line's start; a longer progress text would keep its end.
void clear_progress_line() {
    if (inspection().minimize_screen_output) return;
    impure::put_string("\r" + std::string(79, ' ') + "\r");
}

void name_pages_not_written(const std::vector<std::exception_ptr>& failures,
                            std::string_view log_prefix) {
    for (const std::exception_ptr& failure : failures) {
        // Raised before the test for a first naming: a failure the other program has already named
        // is not printed again, but still shows in this program's status.
        utils::program_exit::update_error_status(errors::recoverable_internal_error);
        if (!page_files::first_naming(failure)) continue;
        const std::string information = exception_information(failure);
        if (inspection().logging_output)
            logging::add_to_log_file(std::string(log_prefix) + information);
        impure::put_line_err(
            "A problem was encountered generating html output. The output may be malformed or "
            "incomplete.");
        impure::put_line_err(information);
    }
}

void check_folders_written() {
    namespace guarded = utils::output::guarded_folders;
    const std::string moved = guarded::moved_folder();
    if (moved.empty()) return;
    utils::program_exit::update_error_status(errors::recoverable_internal_error);
    // Named once in the run: the child may have met it, where it would
    // have written.
    const std::string message = guarded::moved_folder_message(moved);
    // The message without its final period is what marks the folder as named, so both programs
    // must pass the same text here; the period is added only for output.
    if (!guarded::first_naming(message)) return;
    const std::string line = message + ".";
    if (inspection().logging_output) logging::add_to_log_file(line);
    impure::put_line_err(line);
}

}  // namespace st::program_startup
