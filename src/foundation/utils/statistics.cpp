/*
 * Collects statistics objects in one registry and writes reports over them. Objects link
 * themselves in at construction and out at destruction, and a report walks the links at a given
 * verbosity. The printed flag ties the ways of ending together: print_statistics and normal_end
 * set it, and exit_report, run by the hook that initialize() installs, writes only while it is
 * still false.
 */
#include "utils/statistics.hpp"

#include <cstdlib>

#include "std_output/impure.hpp"
#include "utils/debugging.hpp"
#include "utils/os_dep.hpp"

namespace utils::statistics {

namespace impure = std_output::impure;

namespace {

struct registry {
    statistics_object* list = nullptr;
    natural length = 0;
    int verbosity = 0;
    dump_procedure dump = &os_dep::dump_mem_info;
    // Guards the exit report only; do_print_statistics neither reads nor sets it.
    bool printed = false;
    bool hook_registered = false;
};

// Never deleted, so the exit hook can still use it after static destructors have run. Being
// created on first use, it is also ready for objects constructed during static initialization.
registry& the_registry() {
    static auto& r = *new registry();
    return r;
}

// Oldest first: everything registered before an object, then the object.
void print_from(statistics_object* object, int verbosity) {
    if (object == nullptr) return;
    // Recursing before printing reverses the newest-first links: with A, B and C registered in
    // that order the links run C, B, A and the output A, B, C.
    print_from(object->link(), verbosity);
    if (object->min_verbosity() <= verbosity) object->print_stats_method(verbosity);
}

void exit_hook() {
    // Output may be gone by now; the hook must not end the program abnormally.
    try {
        // An exception leaving a std::atexit function would call std::terminate.
        exit_report();
    } catch (...) {
    }
}

}  // namespace

statistics_object::statistics_object(int min_verbosity) : min_verbosity_(min_verbosity) {
    // Checked before linking, so a failed construction leaves no pointer to the object in the
    // registry.
    if (min_verbosity < 1 || min_verbosity > 4) {
        exceptions::raise_exception<constraint_error>("statistics verbosity out of range: " +
                                                      image(min_verbosity));
    }
    auto& r = the_registry();
    link_ = r.list;
    r.list = this;
    ++r.length;
}

statistics_object::~statistics_object() {
    auto& r = the_registry();
    // p addresses the pointer that leads to the current object, so the head and later objects are
    // unlinked alike. An object already dropped by reset_for_tests is not found, and length stays
    // as it is.
    for (statistics_object** p = &r.list; *p != nullptr; p = &(*p)->link_) {
        if (*p == this) {
            *p = link_;
            --r.length;
            return;
        }
    }
}

natural length() { return the_registry().length; }

int statistics_verbosity() { return the_registry().verbosity; }
void set_statistics_verbosity(int verbosity) { the_registry().verbosity = verbosity; }

dump_procedure dump_mem_info() { return the_registry().dump; }
void set_dump_mem_info(dump_procedure p) { the_registry().dump = p; }

bool statistics_printed() { return the_registry().printed; }

void print_statistics(std::string_view title, int verbosity) {
    auto& r = the_registry();
    r.printed = true;
    if (verbosity > 0 && r.dump != nullptr) r.dump();
    do_print_statistics(title, verbosity);
}

void do_print_statistics(std::string_view title, int verbosity) {
    debugging::with_exception_tracing tracing;
    if (verbosity <= 0) return;
    if (verbosity > 4) {
        exceptions::raise_exception<constraint_error>("statistics verbosity out of range: " +
                                                      image(verbosity));
    }
    auto& r = the_registry();
    impure::new_line();
    std::string header = "###Statistics: ";
    header += title;
    header += " -- ";
    // Counts every registered object, including those the verbosity filters out.
    header += image(r.length, ',');
    header += " items";
    impure::put_line(header);
    print_from(r.list, verbosity);
    std::string trailer = "##End Statistics: ";
    trailer += title;
    impure::put_line(trailer);
    impure::new_line();
}

void limit_memory_use_stats(longest_integer start_figure, longest_integer end_figure,
                            std::string_view message) {
    const int verbosity = statistics_verbosity();
    std::string line;
    if (end_figure < start_figure) {
        if (verbosity < 2) return;
        line = image(start_figure - end_figure, ',') + ": net bytes FREED in ";
    } else {
        const longest_integer rise = end_figure - start_figure;
        // A rise of 99,999 needs verbosity 4, while 100,000 is reported from 2 up. Equal figures
        // give a rise of 0 and also land here.
        if (!(verbosity >= 4 || (verbosity >= 2 && rise >= 100000))) return;
        line = image(rise, ',') + ": net bytes allocated in ";
    }
    line += message;
    impure::put_line(line);
}

void initialize() {
    auto& r = the_registry();
    if (r.hook_registered) return;
    r.hook_registered = true;
    if (r.dump == nullptr) r.dump = &os_dep::dump_mem_info;
    std::atexit(&exit_hook);
}

void normal_end() { the_registry().printed = true; }

void exit_report() {
    auto& r = the_registry();
    if (r.printed) return;
    // Set before the work, so a report that raises is not started again.
    r.printed = true;
    if (r.verbosity > 0 && r.dump != nullptr) r.dump();
    do_print_statistics("Exit_Program", r.verbosity);
}

void reset_for_tests() {
    auto& r = the_registry();
    for (statistics_object* p = r.list; p != nullptr;) {
        // Read before the link is cleared, or the walk would stop after one object.
        // hook_registered is kept below because a std::atexit registration cannot be undone.
        statistics_object* next = p->link_;
        p->link_ = nullptr;
        p = next;
    }
    r.list = nullptr;
    r.length = 0;
    r.verbosity = 0;
    r.dump = &os_dep::dump_mem_info;
    r.printed = false;
}

}  // namespace utils::statistics
