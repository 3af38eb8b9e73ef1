/*
 * Turns the program's arguments into option values and keeps them in one process-wide state that
 * the query functions read. Parsing goes through a shared table of defaults, and the debug-flag
 * lists are copied out of the parsed result so that flag queries need only those lists. Queries
 * made before the command line is processed see the defaults.
 */
#include "db/command_arguments.hpp"

#include <new>
#include <string>

#include "utils/exceptions.hpp"
#include "utils/program_exit.hpp"

namespace db::command_arguments {

namespace {

struct state_rec {
    arguments result;
    std::vector<std::string> dbg_on_flags;
    std::vector<std::string> dbg_off_flags;
};

state_rec& state() {
    // Allocated once and never deleted, so references to it stay valid even while other static
    // objects are being destroyed at exit.
    static auto& s = *new state_rec{parse({}), {}, {}};
    return s;
}

const lister_args::requirements& defaults() {
    static const auto& r = *[] {
        auto* d = new lister_args::requirements();
        // PICKY_OPTION is left out on purpose: a false default here would make an absent -picky
        // look like -no-picky.
        for (auto o :
             {lister_boolean_options::OUTPUT_ONLY_OPTION, lister_boolean_options::LOG_OPTION,
              lister_boolean_options::DBG_DIFF_OPTION, lister_boolean_options::VERSION_OPTION,
              lister_boolean_options::ANNOTATIONS_OPTION})
            d->boolean_defaults[static_cast<std::size_t>(o)] = false;
        return d;
    }();
    return r;
}

}  // namespace

arguments parse(std::string_view string_args) {
    return lister_args::process_args(string_args, defaults());
}

void process_command_line() {
    // Parsed into a local first, so a parse that throws leaves the earlier result and flag lists
    // untouched.
    arguments parsed = parse(utils::command_line::command_line_as_lines());
    state_rec& s = state();
    s.result = std::move(parsed);
    s.dbg_on_flags = lister_args::get_opt(s.result, lister_string_list_options::DBG_ON_OPTION);
    s.dbg_off_flags = lister_args::get_opt(s.result, lister_string_list_options::DBG_OFF_OPTION);
}

void process_command_line_or_exit() {
    try {
        process_command_line();
    } catch (const utils::exceptions::exception&) {
        utils::program_exit::report_unhandled_failure(std::current_exception());
        throw utils::program_exit::exit_request{1};
    } catch (const std::bad_alloc&) {
        utils::program_exit::report_unhandled_failure(std::current_exception());
        throw utils::program_exit::exit_request{1};
    }
}

// The reference is to the live state, so a later parse or reset changes what its holder sees.
const arguments& result() { return state().result; }

bool debug_flag_is_on(std::string_view name, bool on_by_default) {
    const state_rec& s = state();
    // With both lists empty the two scores are equal, so on_by_default decides.
    const utils::natural on = utils::command_line::max_match(name, s.dbg_on_flags);
    const utils::natural off = utils::command_line::max_match(name, s.dbg_off_flags);
    if (on > off) return true;
    if (off > on) return false;
    return on_by_default;
}

void reset() {
    state_rec& s = state();
    s.result = parse({});
    s.dbg_on_flags.clear();
    s.dbg_off_flags.clear();
}

}  // namespace db::command_arguments
