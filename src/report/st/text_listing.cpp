/*
 * Writes the comma-separated text overviews of an inspection run into the list folder: message
 * counts by directory, by file and by message kind, each split by severity. One pair of table
 * writers produces both the current and the old layout, taking its header and row functions from a
 * table of function pointers. Counts come from the directory and file records by lineage
 * (unchanged, added, dropped) and are summed on the way into total rows and the returned "now"
 * count. The main entry makes the list folder, writes and closes the overview, and only then, when
 * debug flags ask for them, the old overview, the CSV table and the delta flag. Files taken over
 * by a rename are kept out of rows and of the sums made here, so that their messages are not
 * counted twice.
 */
#include "st/text_listing.hpp"

#include <vector>

#include "be/be_messages.hpp"
#include "db/command_arguments.hpp"
#include "db/db_handle.hpp"
#include "st/html_output.hpp"
#include "st/inspection_configuration.hpp"
#include "st/languages.hpp"
#include "st/output_paths.hpp"
#include "st/page_files.hpp"
#include "st/page_names.hpp"
#include "utils/files/operations.hpp"
#include "utils/messages/format.hpp"
#include "utils/output/streams/files.hpp"
#include "versions/versions.hpp"

namespace st::text_listing {

namespace {

namespace mt = st::message_tables;
using be::be_messages::message_severity_level;
using mt::lineage_enum;
using utils::messages::format;
using utils::output::streams::put;
using utils::output::streams::put_line;

// The order of the severity columns in headers and rows alike. The loops that sum severities run
// over it too, so a severity missing here would be missing from the totals as well.
constexpr message_severity_level high_to_low[] = {
    message_severity_level::HIGH, message_severity_level::MEDIUM, message_severity_level::LOW};
// The lineages that the sums run over. Dropped counts are added up too, since the base column and
// the delta flag need them.
constexpr lineage_enum lineages[] = {lineage_enum::UNCHANGED, lineage_enum::ADDED,
                                     lineage_enum::DROPPED};

// Asks for the current output paths on each call, so the result follows whatever paths are current
// at that time.
const std::string& list_folder() { return st::output_paths::current().list_directory(); }

// Gives plain digits without grouping: 12345 stays one field, where a thousands comma would split
// it in two.
std::string num(std::int32_t n) { return std::to_string(n); }

// A line holding one blank.
void blank_line(stream& s) { put_line(s, " "); }

// The per-severity row of one lineage-by-severity array.
void display_counts(stream& s, const be::be_messages::severity_array& unchanged,
                    const be::be_messages::severity_array& added,
                    const be::be_messages::severity_array& dropped, bool with_database) {
    // With a database each severity gives base, dropped, added and now. With 5 unchanged, 2
    // dropped and 1 added the group reads "7,-2,1,6": base is 5+2, now is 5+1. The minus sign is
    // literal text, so no dropped messages show as "-0".
    bool first = true;
    for (message_severity_level sev : high_to_low) {
        if (!first) put(s, ",   ");
        first = false;
        if (with_database) {
            format(s, "%1,-%2,%3,%4", num(unchanged[sev] + dropped[sev]), num(dropped[sev]),
                   num(added[sev]), num(unchanged[sev] + added[sev]));
        } else {
            // Without a database only the added counts are written; unchanged and dropped ones are
            // ignored.
            put(s, num(added[sev]));
        }
    }
    // Ends the row with a blank and the line end, so callers must not end the line themselves.
    put_line(s, " ");
}

// The old row: per severity "old,new" with a database, "new" without;
// groups joined by `separator`; the line ended by a blank.
void old_display_counts(stream& s, const be::be_messages::severity_array& old_counts,
                        const be::be_messages::severity_array& new_counts,
                        std::string_view separator, bool with_database) {
    // "old" is given the unchanged counts and "new" the added ones, so dropped messages appear
    // nowhere in this layout. With 5 unchanged, 2 dropped and 1 added the group reads "5,1".
    bool first = true;
    for (message_severity_level sev : high_to_low) {
        if (!first) put(s, separator);
        first = false;
        if (with_database)
            format(s, "%1,%2", num(old_counts[sev]), num(new_counts[sev]));
        else
            put(s, num(new_counts[sev]));
    }
    put_line(s, " ");
}

// Rows of the old layout put two blanks after the comma between severities, while its total row
// puts one. Anything that compares listings as text sees the difference.
void old_display_error_counts(stream& s, const be::be_messages::severity_array& old_counts,
                              const be::be_messages::severity_array& new_counts,
                              bool with_database) {
    old_display_counts(s, old_counts, new_counts, ",  ", with_database);
}

// Writes its own label, so callers put nothing before it. The label fills a single column, which
// fits tables whose rows start with one name.
void old_display_total_error_severity(stream& s, const mt::error_counts_array& total,
                                      bool with_database) {
    put(s, "__Total__, ");
    old_display_counts(s, total[lineage_enum::UNCHANGED], total[lineage_enum::ADDED], ", ",
                       with_database);
}

// Gives two columns per severity with a database and one without, matching the values that
// old_display_counts writes. The label columns to the left are the caller's, written before this.
void old_error_header(stream& s, bool with_database) {
    bool first = true;
    for (message_severity_level sev : high_to_low) {
        if (!first) put(s, ", ");
        first = false;
        const std::string name = be::be_messages::readable_severity(sev);
        if (with_database)
            format(s, "%1-old, %1-new", name);
        else
            put(s, name);
    }
    utils::output::streams::new_line(s);
}

// Adds cell by cell onto what the total already holds, so one array can run through many
// directories or files.
void add_counts(mt::error_counts_array& total, const mt::error_counts_array& counts) {
    for (lineage_enum l : lineages)
        for (message_severity_level sev : high_to_low) total[l][sev] += counts[l][sev];
}

// Adds every kind, including those the summaries do not show; for_each_warning_or_check leaves
// these out later, when the sums are read.
void add_summary(mt::summary_counts_array& total, const mt::summary_counts_array& summary) {
    for (lineage_enum l : lineages)
        for (int k = 0; k < be::be_messages::subkind_count; ++k)
            for (message_severity_level sev : high_to_low)
                total[l].counts[k][sev] += summary[l].counts[k][sev];
}

// Sum over all lineages and severities of one kind.
std::int32_t kind_sum(const mt::summary_counts_array& summary, mt::subkind k) {
    // Dropped messages count here too, so a kind whose messages have all gone still has a sum
    // above 0 and keeps its row.
    std::int32_t n = 0;
    for (lineage_enum l : lineages) n += mt::sum_severity_array(summary[l][k]);
    return n;
}

// A file taken over by its rename is not shown: the rename carries its
// counts, in its own directory too.
bool is_shown(const mt::file_info* file) { return !mt::has_been_renamed(file->presence); }

// The directory's files that are shown.
std::vector<const mt::file_info*> shown_files(const mt::dir_rec* dir) {
    std::vector<const mt::file_info*> files;
    for (const mt::file_info* file : mt::file_info_seqs::view(dir->file_list))
        if (is_shown(file)) files.push_back(file);
    return files;
}

// The directories shown: those with a file shown, and any without files.
std::vector<const mt::dir_rec*> shown_directories(mt::dir_seq all_dirs) {
    std::vector<const mt::dir_rec*> dirs;
    // A directory without files is tested first and kept whatever the rename test would say of an
    // empty list. What is left out is a directory that has files, all of them renamed.
    for (const mt::dir_rec* dir : mt::dir_seqs::view(all_dirs))
        if (mt::file_info_seqs::length(dir->file_list) == 0 ||
            !mt::dir_contains_only_renamed_files(dir))
            dirs.push_back(dir);
    return dirs;
}

// The kinds that the summaries show, in position order.
template <class Visit>
void for_each_warning_or_check(Visit visit) {
    for (int pos = 0; pos < be::be_messages::subkind_count; ++pos) {
        const mt::subkind k = be::be_messages::subkind_from_pos(pos);
        if (be::be_messages::is_warning_or_check(k)) visit(k);
    }
}

// Adds the now counts of the three severities into the single number that the listing functions
// return.
std::int32_t now_total(const mt::error_counts_array& total) {
    std::int32_t n = 0;
    for (message_severity_level sev : high_to_low) n += mt::calculate_now(total, sev);
    return n;
}

// "<label>, <id>, <date and time>", or "<label>, -1, none" when the id
// names no inspection.
void version_line(stream& s, const run_context& run, std::string_view label,
                  db::inspection_id_type id) {
    // The check comes before the database is asked for a date, so an id that names no inspection
    // is never looked up.
    if (!db::is_valid_inspection_id(id)) {
        format(s, "%1, -1, none%n", label);
        return;
    }
    const bool diffable = run.settings().diffable_output;
    format(s, "%1, %2, %3%n", label, db::image(id, diffable),
           run.database().date_and_time_of_inspection(id, diffable));
}

// The base line is written only with a history database. With one but without a valid comparison
// id, the line is still there and reads "base, -1, none".
void gen_auditra_versions(stream& s, const run_context& run) {
    put_line(s, "Age, Inspection-Id, Date-Timestamp");
    if (run.settings().has_history_database) version_line(s, run, "base", run.comparison_id());
    version_line(s, run, "current", run.current_id());
}

void put_auditra_version(stream& s, const run_context& run) {
    format(s, "$$ Version, %1%n", versions::rcs_revision(run.settings().diffable_output));
}

// Writes one row for each shown kind of which the file has at least one message, so a file without
// any leaves no row. The row is put together from several calls, and the last of them,
// display_summary_counts, ends the line.
void gen_line_for_csv_file(stream& csv, const run_context& run, std::string_view dir_name,
                           const mt::file_info* file) {
    // The CSV listing walks the directories' full file lists, so renamed files have to be turned
    // away here.
    if (!is_shown(file)) return;
    const std::string nick = st::html_output::nick_name(file->file_name);
    const bool diffable = run.settings().diffable_output;
    for_each_warning_or_check([&](mt::subkind k) {
        if (mt::check_count_for_file(k, file) < 1) return;
        format(csv, "%1, %2, ", db::image(run.comparison_id(), diffable),
               db::image(run.current_id(), diffable));
        format(csv, "%1, %2, ", dir_name, nick);
        put(csv, be::be_messages::readable_subkind(k));
        put(csv, ", ");
        display_summary_counts(csv, k, file->file_error_summary,
                               run.settings().has_history_database);
    });
}

// The columns of one overview layout: the header, the row of a
// lineage-by-severity array, the row of one kind of a summary, and the
// total row (with its "__Total__, "); each with or without a history
// database's columns.
struct columns {
    // Every function in this table ends its line. The caller therefore writes the label columns
    // first and adds no line end after the call.
    void (*header)(stream&, bool);
    void (*row)(stream&, const mt::error_counts_array&, bool);
    void (*kind_row)(stream&, mt::subkind, const mt::summary_counts_array&, bool);
    // Unlike the two row functions it writes its label itself, so nothing goes before it.
    void (*total_row)(stream&, const mt::error_counts_array&, bool);
};

// The current layout's total has the same spacing as its other rows, because it goes through the
// same display function.
void total_row(stream& s, const mt::error_counts_array& total, bool with_database) {
    put(s, "__Total__, ");
    display_error_counts(s, total, with_database);
}

void old_row(stream& s, const mt::error_counts_array& counts, bool with_database) {
    old_display_error_counts(s, counts[lineage_enum::UNCHANGED], counts[lineage_enum::ADDED],
                             with_database);
}

void old_kind_row(stream& s, mt::subkind k, const mt::summary_counts_array& summary,
                  bool with_database) {
    old_display_error_counts(s, summary[lineage_enum::UNCHANGED][k],
                             summary[lineage_enum::ADDED][k], with_database);
}

// The entries go by position, in the order of the struct's fields. Header and rows must come from
// the same layout, or the column headings no longer fit the values.
const columns current_columns{error_header, display_error_counts, display_summary_counts,
                              total_row};
const columns old_columns{old_error_header, old_row, old_kind_row,
                          old_display_total_error_severity};

// "$$ Directories" with one row per directory and the total row, then two
// blank lines; then the block of each directory that has files.  Returns
// the total.
mt::error_counts_array write_directories(const run_context& run, stream& s, mt::dir_seq all_dirs,
                                         std::string_view first_column, const columns& c,
                                         bool with_database) {
    // The list is filtered before anything is written, because the heading gives the number of
    // rows that follow.
    const std::vector<const mt::dir_rec*> dirs = shown_directories(all_dirs);
    format(s, "$$ Directories, %1%n", num(static_cast<std::int32_t>(dirs.size())));
    put(s, first_column);
    c.header(s, with_database);
    mt::error_counts_array total;
    for (const mt::dir_rec* dir : dirs) {
        format(s, "%1, ", st::page_names::reader_dir_name(run, db::text(dir->dir_name)));
        c.row(s, dir->error_counts, with_database);
        // The total is the sum of the directories' own counts, not of the file counts in the
        // blocks below, which have their own total per directory.
        add_counts(total, dir->error_counts);
    }
    c.total_row(s, total, with_database);
    blank_line(s);
    blank_line(s);

    for (const mt::dir_rec* dir : dirs) {
        const std::vector<const mt::file_info*> files = shown_files(dir);
        // A directory without files has a row in the first table but gets no block here.
        if (files.empty()) continue;
        format(s, "$$ Directory: %1, %2%n",
               st::page_names::reader_dir_name(run, db::text(dir->dir_name)),
               num(static_cast<std::int32_t>(files.size())));
        put(s, "File, ");
        c.header(s, with_database);
        mt::error_counts_array dir_total;
        for (const mt::file_info* file : files) {
            format(s, "%1, ", st::page_names::reader_page_path(run, file->file_rec));
            c.row(s, file->error_counts, with_database);
            add_counts(dir_total, file->error_counts);
        }
        c.total_row(s, dir_total, with_database);
        blank_line(s);
    }
    return total;
}

// The kind summary by file and by system, with the default source language
// current; returns the total of now counts.
int summary_table(const run_context& run, mt::file_info_seq all_files, stream& s, const columns& c,
                  bool with_database) {
    // Stays in force until the function returns, so both tables, by file and by system, are
    // written under the default language.
    st::languages::language_scope in_default_language(st::languages::default_language());
    put_line(s, "$$ Error_Kind_By_File");
    put(s, "File, Kind, ");
    c.header(s, with_database);
    mt::summary_counts_array system;
    for (const mt::file_info* file : mt::file_info_seqs::view(all_files)) {
        if (!is_shown(file)) continue;
        const std::string nick = st::page_names::reader_name(run, db::text(file->file_name));
        for_each_warning_or_check([&](mt::subkind k) {
            if (mt::check_count_for_file(k, file) < 1) return;
            format(s, "%1, ", nick);
            put(s, be::be_messages::readable_subkind(k));
            put(s, ", ");
            c.kind_row(s, k, file->file_error_summary, with_database);
        });
        // Added once per file and outside the visit above, so the system sums do not depend on
        // which kinds got a row.
        add_summary(system, file->file_error_summary);
    }
    format(s, "%n%n$$ Error_Kind_By_System%nKind, ");
    c.header(s, with_database);
    mt::error_counts_array total;
    for_each_warning_or_check([&](mt::subkind k) {
        // Summed before the test that may skip the row, so that the total covers each visited kind
        // whether or not it is printed.
        for (lineage_enum l : lineages)
            for (message_severity_level sev : high_to_low) total[l][sev] += system[l][k][sev];
        if (kind_sum(system, k) < 1) return;
        put(s, be::be_messages::readable_subkind(k));
        put(s, ", ");
        c.kind_row(s, k, system, with_database);
    });
    c.total_row(s, total, with_database);
    return now_total(total);
}

}  // namespace

// Takes the three lineages out of the array in the order display_counts expects: unchanged, added,
// dropped. Swapping two of them would compile and give wrong base and now columns.
void display_error_counts(stream& s, const mt::error_counts_array& counts, bool with_database) {
    display_counts(s, counts[lineage_enum::UNCHANGED], counts[lineage_enum::ADDED],
                   counts[lineage_enum::DROPPED], with_database);
}

// The same row as display_error_counts, for one kind: the summary is indexed by lineage first and
// by kind second.
void display_summary_counts(stream& s, mt::subkind chk, const mt::summary_counts_array& summary,
                            bool with_database) {
    display_counts(s, summary[lineage_enum::UNCHANGED][chk], summary[lineage_enum::ADDED][chk],
                   summary[lineage_enum::DROPPED][chk], with_database);
}

// With a database the four headings per severity match the four values of display_counts; without
// one there is a single column under the severity's full name. The letters run parallel to
// high_to_low, so a change in the order of one needs the same change in the other.
void error_header(stream& s, bool with_database) {
    static constexpr const char* letters[] = {"H", "M", "L"};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) put(s, ", ");
        if (with_database)
            format(s, "%1-base, %1-delta-, %1-delta+, %1-now", letters[i]);
        else
            put(s, be::be_messages::readable_severity(high_to_low[i]));
    }
    utils::output::streams::new_line(s);
}

// Gives the number that print_file_summary_table returns, without writing anything. Both must keep
// the same choice of files and kinds, or the count and the listing drift apart.
int total_now_count(mt::file_info_seq all_files) {
    mt::summary_counts_array system;
    for (const mt::file_info* file : mt::file_info_seqs::view(all_files))
        if (is_shown(file)) add_summary(system, file->file_error_summary);
    mt::error_counts_array total;
    for_each_warning_or_check([&](mt::subkind k) {
        for (lineage_enum l : lineages)
            for (message_severity_level sev : high_to_low) total[l][sev] += system[l][k][sev];
    });
    return now_total(total);
}

int print_file_summary_table(const run_context& run, mt::file_info_seq all_files, stream& s,
                             bool with_database) {
    return summary_table(run, all_files, s, current_columns, with_database);
}

int gen_overview_listing(const run_context& run, mt::dir_seq all_dirs,
                         mt::file_info_seq all_files) {
    const bool old_style = db::command_arguments::debug_flag_is_on("old_style", false);
    const bool csv = db::command_arguments::debug_flag_is_on("csv", false);
    // Without files nothing is written at all: no list folder, no overview, and neither of the
    // listings that the debug flags ask for.
    if (mt::file_info_seqs::length(all_files) == 0) return 0;

    const std::string list_dir = list_folder();
    // Written through the page step as the pages are: the counts are the
    // same whether the listing could be written or not.  A list folder that
    // the run's listings left out is left out here too, not tried again.
    page_files::pages_not_written* const not_written = run.pages_not_written();
    // The pointer is used without a null test, so the run has to provide one. The folder step
    // comes before the first file is opened; the old, CSV and delta listings below have no folder
    // step of their own.
    if (!not_written->left_out(list_dir)) page_files::output_folder(list_dir, not_written);
    page_files::page_file s(list_dir + "/overview.txt", not_written);
    put_line(s, "-- Quillmark Auditra Overview Listing");
    blank_line(s);
    put_line(s, "$$ Auditra Versions");
    gen_auditra_versions(s, run);

    blank_line(s);
    const bool with_database = run.settings().has_history_database;
    // Kept for the delta flag further down; the function's result comes from the summary table
    // instead.
    const mt::error_counts_array total =
        write_directories(run, s, all_dirs, "Dir, ", current_columns, with_database);
    int result = print_file_summary_table(run, all_files, s, with_database);
    blank_line(s);
    put_auditra_version(s, run);
    utils::output::streams::files::close(s);

    // The old listing builds its result through the same summary_table over the same files, so
    // replacing the value does not change the number.
    if (old_style) result = old_gen_overview_listing(run, all_dirs, all_files);
    if (csv) {
        gen_csv_listing(run, all_dirs, list_dir);
        std::int32_t delta = 0;
        // Added and dropped are summed, not set off against each other: 2 added and 2 dropped give
        // 4, which counts as a change, though the now count equals the base. Unchanged messages
        // play no part.
        for (message_severity_level sev : high_to_low)
            delta += total[lineage_enum::ADDED][sev] + total[lineage_enum::DROPPED][sev];
        gen_delta_flag_file(list_dir, delta, run.pages_not_written());
    }
    return result;
}

// Uses the headings and count columns of the current layout, also when the old style is asked for.
// Directory names go out as stored, while the overview passes them through reader_dir_name.
void gen_csv_listing(const run_context& run, mt::dir_seq all_dirs, const std::string& list_dir) {
    page_files::page_file csv(list_dir + "/overview.csv", run.pages_not_written());
    put(csv, "Base, Now, Dir, File, Category, ");
    error_header(csv, run.settings().has_history_database);
    {
        // The inner block ends the default language as soon as the last row is written, before the
        // file is closed.
        st::languages::language_scope in_default_language(st::languages::default_language());
        for (const mt::dir_rec* dir : mt::dir_seqs::view(all_dirs))
            for (const mt::file_info* file : mt::file_info_seqs::view(dir->file_list))
                gen_line_for_csv_file(csv, run, db::text(dir->dir_name), file);
    }
    utils::output::streams::files::close(csv);
}

// Writes a single line that tells whether anything was added or dropped; a count of 0 gives
// DELTAS=FALSE.
void gen_delta_flag_file(const std::string& list_dir, int delta_count,
                         page_files::pages_not_written* not_written) {
    page_files::page_file s(list_dir + "/delta_flag.txt", not_written);
    put_line(s, delta_count > 0 ? "DELTAS=TRUE" : "DELTAS=FALSE");
    utils::output::streams::files::close(s);
}

int old_gen_overview_listing(const run_context& run, mt::dir_seq all_dirs,
                             mt::file_info_seq all_files) {
    page_files::page_file s(list_folder() + "/old_overview.txt", run.pages_not_written());
    put_line(s, "-- Quillmark Auditra Overview Listing");
    blank_line(s);
    // Without a history database the whole version block is left out, its headings included,
    // whereas the current layout still names the current inspection.
    if (run.settings().has_history_database) {
        put_line(s, "$$ Error Key, 2");
        put_line(s, "Age, Inspection-Id, Date-Timestamp");
        version_line(s, run, "old", run.comparison_id());
        version_line(s, run, "new", run.current_id());
    }
    blank_line(s);

    // The returned total is not needed here, as the delta flag is worked out from the current
    // layout's run.
    write_directories(run, s, all_dirs, "Directory, ", old_columns,
                      run.settings().has_history_database);
    const int result =
        summary_table(run, all_files, s, old_columns, run.settings().has_history_database);
    blank_line(s);
    put_auditra_version(s, run);
    utils::output::streams::files::close(s);
    return result;
}

}  // namespace st::text_listing
