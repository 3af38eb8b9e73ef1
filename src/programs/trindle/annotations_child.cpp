/*
 * Turns trindle's own options into the argument list of the annotation report child, runs that
 * child and folds its outcome into the status of the run. The list is built as newline-separated
 * text and split only at the end, so one item stands on each line. A failed start travels as
 * utils::command_failed to a handler that ends the program, while a child that ran and failed lets
 * the run go on.
 */
#include "programs/trindle/annotations_child.hpp"

#include <string>

#include "db/command_arguments.hpp"
#include "st/inspection_configuration.hpp"
#include "st/logging.hpp"
#include "st/output_paths.hpp"
#include "st/program_startup.hpp"
#include "std_output/impure.hpp"
#include "utils/command_line.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/processes.hpp"
#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"
#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"

namespace trindle {

namespace {

namespace args = db::command_arguments;
namespace errors = utils::program_exit::errors;
namespace impure = std_output::impure;

std::string quoted(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

}  // namespace

utils::string_lists::string_list construct_annotations_command_line() {
    const args::arguments& options = args::result();
    std::string lines = utils::command_line::absolute_command_dir() + "annotations";
    // The newline goes before each item, so the program path already in the text stays first and
    // no empty item follows the last one.
    auto line = [&lines](std::string_view text) {
        lines += '\n';
        lines += text;
    };
    if (const auto cutoff =
            args::lister_args::get_opt(options, args::lister_natural_options::CUTOFF_OPTION)) {
        line("-cutoff");
        std::string signed_image(1, ' ');  // a non-negative value's sign place
        signed_image += std::to_string(*cutoff);
        line(signed_image);
    }
    if (const auto& patterns = args::lister_args::get_opt(
            options, args::lister_string_options::MESSAGE_PATTERNS_FILE_OPTION)) {
        line("-message_patterns_file");
        line(quoted(*patterns));
    }
    const auto& messages =
        args::lister_args::get_opt(options, args::lister_string_options::MESSAGES_OPTION);
    // This has three states: not given, true and false. The value of -messages wins over it, and
    // it is dereferenced only when -messages is absent, where the condition below guarantees that
    // it holds a value. With -no-picky alone the child gets "NORMAL".
    const auto picky =
        args::lister_args::get_opt(options, args::lister_boolean_options::PICKY_OPTION);
    if (messages || picky) {
        line("-messages");
        line(quoted(messages ? std::string_view(*messages) : *picky ? "MAX" : "NORMAL"));
    }
    // Under -dbg-diff trindle's pages name their frames with "000" whatever
    // the records say; the child, which otherwise takes the records' window
    // id, is told so that its pages name the same frames.
    if (args::lister_args::get_opt(options, args::lister_boolean_options::DBG_DIFF_OPTION)
            .value_or(false))
        line("-dbg-diff");
    // The directory has no option name in front of it, unlike the values above.
    line(quoted(st::output_paths::current().message_directory()));
    return utils::string_lists::parse(lines, '\n');
}

// run_state::run calls this only after the database update succeeded.
void run_annotations_subprocess() {
    int status = 0;
    try {
        const utils::string_lists::string_list command = construct_annotations_command_line();
        // The child is part of the run: it reaches the folders this
        // process holds, whatever their names lead to by now, and what it
        // wrote into is looked for at the end of this run too.
        utils::output::guarded_folders::folders_for_child handed;
        status = utils::files::run_process(command);
        // Comes before the status is examined, so the folders are taken back even when the child
        // could not be started.
        handed.take_back();
        // Here -1 means that no child ran. Raising joins this case to the handler below, and item
        // 1 of the command is the program path.
        if (status == -1)
            utils::exceptions::raise_exception<utils::command_failed>(
                utils::string_lists::string_at(command, 1) + ": cannot be started");
    } catch (const utils::command_failed&) {
        const std::string information =
            st::program_startup::exception_information(std::current_exception());
        if (st::inspection_configuration::inspection().logging_output)
            st::logging::add_to_log_file("The annotations process could not be started " +
                                         information);
        impure::put_line_err(
            "The annotations process could not be started.  No report was generated.");
        impure::put_line_err(
            "This could be due to system instability.  Try later using the \"-output_only\" "
            "option.");
        // Control must not go on from here: the checks below are for the status of a child that
        // ran.
        utils::program_exit::update_error_status_and_exit_program(
            errors::recoverable_internal_error);
    }
    if (status == 0) return;
    if (status == errors::recoverable_user_error_status ||
        status == errors::recoverable_internal_error_status) {
        utils::program_exit::update_error_status(status);
        return;
    }
    // A status of 1, for example, is registered as 29, and the caller still checks the expected
    // statistics.
    impure::put_line_err("Fatal error generating output.");
    utils::program_exit::update_error_status(errors::recoverable_internal_error);
}

}  // namespace trindle
