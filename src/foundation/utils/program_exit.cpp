/*
 * Keeps the table of exit statuses and the current status, and turns the end of a program into its
 * exit code. Clients register ids with a badness and a meaning, then report failures through
 * update_error_status, which keeps the worst one. exit_program throws the current status as an
 * exit_request, and run_main catches it at the top. All functions share one state object, which is
 * set up on first use, so no explicit start-up call is required before them. Nothing here locks
 * that state.
 */
#include "utils/program_exit.hpp"

#include <array>
#include <new>
#include <set>
#include <string>

#include "utils/exceptions.hpp"

#include "std_output/impure.hpp"
#include "utils/output/streams.hpp"

namespace utils::program_exit {

namespace {

struct state {
    bool initialized = false;
    // Indexed directly by status id, 0 to 127, so an id must pass check_status or
    // check_error_status before it is used as an index.
    std::array<status_rec, last_status + 1> table{};
    // Every meaning ever given, one copy of each text.  They are never
    // freed: a status_rec may be read while memory is exhausted, and an
    // overwritten meaning may still be referenced.
    std::set<std::string, std::less<>> meanings;
    status current = 0;
    bool frozen = false;
};

state& the_state() {
    static auto& s = *new state();
    return s;
}

// The way in for the public functions: it sets the table up on the first use, so a registration
// may come before any call of initialize.
state& ready() {
    auto& s = the_state();
    if (!s.initialized) initialize();
    return s;
}

void check_error_status(status s) {
    if (s < 1 || s > last_status) {
        exceptions::raise_exception<constraint_error>("exit status out of range: " +
                                                      utils::image(s));
    }
}

void check_status(status s) {
    if (s < 0 || s > last_status) {
        exceptions::raise_exception<constraint_error>("exit status out of range: " +
                                                      utils::image(s));
    }
}

void set_meaning(status_rec& rec, std::string_view text) {
    if (rec.meaning != nullptr && *rec.meaning == text) return;
    auto& meanings = the_state().meanings;
    // std::less<> lets find take the view directly, so a string is built only for a text not seen
    // before.
    auto it = meanings.find(text);
    if (it == meanings.end()) it = meanings.emplace(text).first;
    // Elements of a std::set never move, so this address stays valid while more meanings are
    // added.
    rec.meaning = &*it;
}

}  // namespace

std::string_view image(badness_enum b) {
    switch (b) {
        case badness_enum::NO_ERROR:
            return "NO_ERROR";
        case badness_enum::RECOVERABLE_USER_ERROR:
            return "RECOVERABLE_USER_ERROR";
        case badness_enum::RECOVERABLE_INTERNAL_ERROR:
            return "RECOVERABLE_INTERNAL_ERROR";
        case badness_enum::FATAL_USER_ERROR:
            return "FATAL_USER_ERROR";
        case badness_enum::INTERRUPT_ERROR:
            return "INTERRUPT_ERROR";
        case badness_enum::FATAL_VIRTUAL_MEMORY_ERROR:
            return "FATAL_VIRTUAL_MEMORY_ERROR";
        case badness_enum::FATAL_MEMORY_ERROR:
            return "FATAL_MEMORY_ERROR";
        case badness_enum::DATABASE_FATAL_INTERNAL_ERROR:
            return "DATABASE_FATAL_INTERNAL_ERROR";
        case badness_enum::FATAL_INTERNAL_ERROR:
            return "FATAL_INTERNAL_ERROR";
    }
    // Reached only by a value outside the enumeration, which is shown as the worst badness.
    return "FATAL_INTERNAL_ERROR";
}

void initialize() {
    auto& s = the_state();
    // A repeated call returns here and so keeps the registrations and the current status.
    if (s.initialized) return;
    s.initialized = true;
    // Clears what an earlier run left when reset_for_tests calls again; the texts themselves stay
    // in the meanings set.
    for (auto& rec : s.table) rec = status_rec{};
    s.table[0].badness = badness_enum::NO_ERROR;
    set_meaning(s.table[0], "OK");
    s.current = 0;
}

void reset_for_tests() {
    the_state().initialized = false;
    the_state().frozen = false;
    initialize();
}

status_id register_error_status(error_status st, badness_enum badness, std::string_view meaning) {
    check_error_status(st);
    auto& rec = ready().table[static_cast<size_t>(st)];
    rec.badness = badness;
    set_meaning(rec, meaning);
    return status_id{st};
}

void update_error_status(status_id st) {
    check_error_status(st.stat);
    update_error_status(st.stat);
}

void update_error_status(error_status st) {
    check_error_status(st);
    auto& s = ready();
    // Compares badness, not ids. From status 0 (NO_ERROR), an id with FATAL_USER_ERROR becomes
    // current; a second id of the same badness does not replace it, so the first of equals wins.
    // An unregistered id has the default FATAL_INTERNAL_ERROR and therefore outranks all lesser
    // ones.
    if (s.table[static_cast<size_t>(st)].badness >
        s.table[static_cast<size_t>(s.current)].badness) {
        s.current = st;
    }
}

void update_error_status_and_exit_program(status_id st) {
    // The exit code is the worst status so far, which need not be st: after a
    // FATAL_INTERNAL_ERROR, a FATAL_USER_ERROR leaves the earlier code in place.
    update_error_status(st);
    exit_program();
}

void reset_status() { ready().current = 0; }

void reset_error_status(status_id st) {
    check_status(st.stat);
    // Unlike update_error_status this can also lower the severity, and it accepts 0.
    ready().current = st.stat;
}

status current_status() { return ready().current; }

badness_enum current_error_severity() { return badness(current_status()); }

badness_enum badness(status st) {
    check_status(st);
    return ready().table[static_cast<size_t>(st)].badness;
}

std::string meaning(status_id st) {
    check_status(st.stat);
    const std::string* m = ready().table[static_cast<size_t>(st.stat)].meaning;
    // Null means never registered; a registered empty text has a non-null pointer and is returned.
    if (m == nullptr) {
        exceptions::raise_exception<constraint_error>("exit status without meaning: " +
                                                      utils::image(st.stat));
    }
    return *m;
}

// Leaving by an exception unwinds the stack, so destructors on the way up to run_main still run.
void exit_program() { throw exit_request{current_status()}; }

int run_main(const std::function<void()>& program) {
    try {
        program();
        // A normal return can still give a nonzero code, when the program recorded an error and
        // carried on.
        return current_status();
    } catch (const exit_request& request) {
        // The status as it was when exit_program threw; changes made by destructors during
        // unwinding do not count.
        return request.stat;
    } catch (...) {
        report_unhandled_failure(std::current_exception());
        // Fixed at 1, whatever the current status is.
        return 1;
    }
}

std::string failure_information(std::exception_ptr failure) {
    try {
        // Rethrowing lets the handlers below sort the failure by type. The pointer must not be
        // null, which holds for run_main because it calls from inside a handler. std::bad_alloc
        // has to stand before std::exception, its base class, or it would be reported as a
        // PROGRAM_ERROR.
        std::rethrow_exception(failure);
    } catch (const exceptions::exception& e) {
        return std::string(e.name()) + ":" + e.message();
    } catch (const std::bad_alloc&) {
        return "STORAGE_ERROR:";
    } catch (const std::exception& e) {
        return std::string("PROGRAM_ERROR: ") + e.what();
    } catch (...) {
        return "PROGRAM_ERROR: unknown failure";
    }
}

void report_unhandled_failure(std::exception_ptr failure) {
    std_output::impure::put_line_err(failure_information(failure));
}

void freeze() { ready().frozen = true; }
bool frozen() { return ready().frozen; }

void put_help_message(output::streams::stream& out) {
    std_output::impure::put_line("Program exit status codes:");
    auto& s = ready();
    for (status st = 0; st <= last_status; ++st) {
        const std::string* m = s.table[static_cast<size_t>(st)].meaning;
        // Ids without a meaning are left out; right after initialize only id 0 has one.
        if (m == nullptr) continue;
        output::streams::put_line(out, "  " + utils::image(st) + " ==> " + *m);
    }
}

}  // namespace utils::program_exit
