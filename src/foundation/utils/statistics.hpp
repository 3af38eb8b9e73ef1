// The statistics registry: modules keep counters about their own work in
// statistics objects that register themselves when constructed; a report
// prints them oldest first between a header and a trailer line, filtered by
// a verbosity level.  The report is written by the process-exit hook only
// when the program ends without its normal completion.
#pragma once

#include <string_view>

#include "utils/utils.hpp"

namespace utils::statistics {

// Module-level statistics objects are never-destroyed singletons
// (`static auto& s = *new my_stats(...)`), so that they are alive when the
// exit hook reports them after the static destructors have run.
class statistics_object {
public:
    // min_verbosity in 1..4: printed when the report's verbosity is at least
    // that.  Construction registers the object.
    explicit statistics_object(int min_verbosity);
    // An object that goes away leaves the registry, so a report never visits
    // a dead object.
    virtual ~statistics_object();
    statistics_object(const statistics_object&) = delete;
    statistics_object& operator=(const statistics_object&) = delete;

    // Writes the object's lines.
    virtual void print_stats_method(int verbosity) = 0;

    int min_verbosity() const { return min_verbosity_; }
    // The object registered just before this one.
    statistics_object* link() const { return link_; }

private:
    friend void reset_for_tests();
    int min_verbosity_;
    statistics_object* link_ = nullptr;
};

// Number of registered objects.
natural length();

// Verbosity of the report written at process exit (0 at start; the
// out-of-memory procedure raises it to 4).
int statistics_verbosity();
void set_statistics_verbosity(int verbosity);

// Called before a report at a verbosity above 0 (the address-space
// diagnostic, set by initialize()).
using dump_procedure = void (*)();
dump_procedure dump_mem_info();
void set_dump_mem_info(dump_procedure p);

// True once a report has been printed or the normal end was reached.
bool statistics_printed();

// Sets statistics_printed, calls dump_mem_info when verbosity > 0, then
// writes the report.
void print_statistics(std::string_view title, int verbosity);
// The report: nothing at verbosity 0 or less; otherwise an empty line,
// "###Statistics: <title> -- <length> items", every object with
// min_verbosity <= verbosity oldest first, "##End Statistics: <title>" and an
// empty line.  A verbosity above 4 raises CONSTRAINT_ERROR.
void do_print_statistics(std::string_view title, int verbosity);

// Report line of a budget scope: freed bytes ("<n>: net bytes FREED in
// <message>") at verbosity >= 2, allocated bytes ("<n>: net bytes allocated
// in <message>") at verbosity 4, or 2 and 3 when the rise is at least
// 100,000.  The verbosity is statistics_verbosity().
void limit_memory_use_stats(longest_integer start_figure, longest_integer end_figure,
                            std::string_view message);

// Start-up (idempotent): registers the process-exit hook and points
// dump_mem_info at the operating-system layer's diagnostic.
void initialize();
// Marks the normal completion of the program: the exit hook then writes
// nothing.  The main procedures call it on their normal path only.
void normal_end();
// What the exit hook does: when statistics_printed is false, sets it, calls
// dump_mem_info at a verbosity above 0 and writes the "Exit_Program" report
// at statistics_verbosity().
void exit_report();
// Empties the registry and restores the start values (tests).
void reset_for_tests();

}  // namespace utils::statistics
