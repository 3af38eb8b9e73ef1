// What one run of a program reports from, built once when the run's
// inspection is in the history database and handed to the table builders
// and page writers: the database handle, the id of the inspection being
// reported (the current id) and of the inspection it is compared with (the
// comparison id), the run's output paths, the page paths decided for its
// source files, and the caches the run fills once and shares between the
// writers.  The writers take their ids, their handle and the names of the
// pages from here instead of asking the globals again for each file.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/db.hpp"
#include "db/db_handle.hpp"
#include "st/output_paths.hpp"
#include "st/page_files.hpp"
#include "st/page_paths.hpp"
#include "utils/spellings.hpp"
#include "utils/storage_management/subpools.hpp"

namespace st {

// "Long_Lived_Html_Listing_Pool": the records the listing step keeps from
// file to file and from call to call (the message tables' file and
// directory records, the comparison inspection's messages).
utils::storage_management::subpools::subpool& long_lived_html_listing_pool();

// The comparison inspection's messages and file versions, gathered once
// for the run by whichever writer asks first.
struct comparison_inspection_cache {
    // Error messages by source file, in long_lived_html_listing_pool.
    db::files_to_messages::mapping messages;
    bool got = false;
    // The comparison inspection's version of each of its source files, by
    // source id, gathered by the message status pages when they first need
    // it.
    std::unordered_map<db::source_file_id_type, db::source_history_record> file_versions;
    bool got_file_versions = false;
};

// For each source file whose page path other files held before it, one
// taking it over from the other, those files, each with the inspections in
// which it held the path (the gone file whose page a current file takes
// over in the run, with all of its inspections), by the file's source id.
using page_lineage_map =
    std::unordered_map<db::source_file_id_type, std::vector<db::file_inspections>>;

// The settings a run reports with, taken once from the inspection's
// configuration when the run's output begins.  A test builds its own.
struct run_settings {
    // The output leaves out what differs from run to run (times, versions,
    // window ids), so that it can be compared with a golden copy.
    bool diffable_output = false;
    // The run keeps a history database (a database path is set): without
    // one every message counts as added and nothing is compared.
    bool has_history_database = false;
    // The inspection came in partitions, one message file each.
    bool partitioned = false;
    // The pages let the reader set and save a status for each message.
    bool gen_message_status = false;
    // The run writes a log file.
    bool logging_output = false;
    // The title bar's buttons for the pages the run offers: the race
    // conditions, the message history (written with a history database),
    // the list of modules and the annotation report (whose placeholder the
    // HTML step writes).
    bool race_conditions = true;
    bool gen_error_history = true;
    bool generate_class_list = true;
    bool annotation_report = false;
    // No progress lines on standard output.
    bool minimize_screen_output = false;
    // The three characters that end every frame and pop-up window name.
    std::string window_id = "   ";
    // The installation whose script, style sheet, images and help pages
    // the report copies beside its pages.
    std::string installation_directory = {};

    // "main_frame_" and "part_list_" followed by the window id.
    std::string main_frame_name() const { return "main_frame_" + window_id; }
    std::string part_list_frame_name() const { return "part_list_" + window_id; }

    // The configuration's settings now.  The window id is "000" under
    // diffable output; otherwise the one the inspection records gave; when
    // they gave none, one drawn from 000 .. 999 for this run.  The
    // configuration is only read: a program that keeps the id (in the
    // history database) takes it from the settings.
    static run_settings of_configuration();
};

// The page paths (package/nick name, or the nick name alone) of the
// comparison inspection's source files that are not in the current
// inspection.  It belongs to the run's listing step: built once, in the
// first call of the run, and kept for the partition lists of every call.
class dropped_files_set {
public:
    bool already_built_up() const { return built_; }
    bool contains(std::string_view page_path) const {
        return paths_.find(page_path) != paths_.end();
    }
    void add(std::string_view page_path) { paths_.emplace(page_path); }
    void mark_built_up() { built_ = true; }
    // Empty and not built, as at the start of a run.
    void reset() {
        paths_.clear();
        built_ = false;
    }

private:
    std::set<std::string, std::less<>> paths_;
    bool built_ = false;
};

// What the HTML step keeps from one call to the next within a run.  The
// step is called once for each good partition, in partition order
// (st::html_listings::gen_listings_from_database).
struct listing_step_state {
    // The partition of the call being made (0 for an inspection that is
    // not partitioned) and the run's last good partition, set by each call.
    int partition = 0;
    int last_good_partition = 0;
    // The call being made is the last good partition's: it writes the pages
    // of single files and the overview pages.
    bool is_last_good_partition() const { return partition == last_good_partition; }
    // No call has been made yet in this run (the first one decides the page
    // paths of the run's files and builds dropped_files).
    bool first_call = true;
    // The page paths of the comparison inspection's files gone from the
    // current one, built in the first call.
    dropped_files_set dropped_files;
    // The inspection's total error count (the text overview's total), as
    // soon as a call has counted it, before any overview is written: the
    // count the run stores, whichever pages could be written.
    std::optional<int> total_errors;
    // What the first call that was not the last good partition's, and that
    // ended without failure, wrote for the inspection (the overviews, the
    // annotation placeholder), for the calls like it that follow.
    struct earlier_overviews {
        bool written = false;
        // The text overview's total error count.
        int total_errors = 0;
        // The current files in the order their progress lines name them.
        std::vector<utils::spellings::spelling> file_names;
    } earlier;
};

class run_context {
public:
    // paths may be null for a run that writes no file (tests of the tables
    // alone); paths() is then a PROGRAM_ERROR.
    run_context(db::db_handle& database, db::inspection_id_type current_id,
                db::inspection_id_type comparison_id, const output_paths::run_paths* paths,
                run_settings settings);

    run_context(const run_context&) = delete;
    run_context& operator=(const run_context&) = delete;

    db::db_handle& database() const { return *database_; }
    db::inspection_id_type current_id() const { return current_id_; }
    // no_inspection_id when there is nothing to compare with (the
    // annotation report passes the current id instead).
    db::inspection_id_type comparison_id() const { return comparison_id_; }
    const output_paths::run_paths& paths() const;

    const run_settings& settings() const { return settings_; }

    // The page paths decided for the run's source files, set once before
    // the first page is written (st::page_names::decide_page_paths); until
    // then none, and every file's plain path stands.
    const st::page_paths::decided_paths& page_paths() const { return page_paths_; }
    // Sets them, with the file names of the files whose summary page is
    // the only page of theirs that the run shows in its main frame
    // (summary_only_files).
    void set_page_paths(st::page_paths::decided_paths paths,
                        std::set<std::string, std::less<>> summary_only = {},
                        page_lineage_map lineage = {}) {
        page_paths_ = std::move(paths);
        summary_only_files_ = std::move(summary_only);
        page_lineage_ = std::move(lineage);
        page_paths_decided_ = true;
    }
    // The files whose page path the file's own page path goes on from, with
    // the inspections in which each held it (page_lineage_map); empty for a
    // file whose path no other file held before it.
    std::span<const db::file_inspections> page_lineage(db::source_file_id_type file) const {
        const auto found = page_lineage_.find(file);
        if (found == page_lineage_.end()) return {};
        return found->second;
    }
    // Whether they are set: a file of the run without a decided path then
    // has no pages.
    bool page_paths_decided() const { return page_paths_decided_; }
    // Whether, of the pages of the file of that file name, the run writes
    // the summary and no frameset, listing or messages page (besides the
    // summary a message status, message map and annotation page): a file
    // gone since the comparison inspection whose page path no current file
    // takes as its rename.
    bool writes_summary_only(std::string_view file_name) const {
        return summary_only_files_.find(file_name) != summary_only_files_.end();
    }

    // The HTML step's state, kept from one call of the run to the next.
    listing_step_state& listing_step() { return listing_step_; }
    const listing_step_state& listing_step() const { return listing_step_; }

    // The pages and folders of pages that could not be made at their
    // names, which the page writers add to as they go on with every other
    // page (st::page_files); the program takes their failures to report.
    st::page_files::pages_not_written* pages_not_written() const { return &pages_not_written_; }
    std::vector<std::exception_ptr> take_pages_not_written() { return pages_not_written_.take(); }

    // The comparison inspection's error messages by source file, fetched
    // on first use and kept for the run.
    const db::files_to_messages::mapping& comparison_messages();
    // The cache behind it, with the comparison inspection's file versions
    // the status pages gather.
    comparison_inspection_cache& comparison_cache() { return comparison_cache_; }

private:
    db::db_handle* database_;
    db::inspection_id_type current_id_;
    db::inspection_id_type comparison_id_;
    const output_paths::run_paths* paths_;
    run_settings settings_;
    st::page_paths::decided_paths page_paths_;
    std::set<std::string, std::less<>> summary_only_files_;
    page_lineage_map page_lineage_;
    bool page_paths_decided_ = false;
    listing_step_state listing_step_;
    comparison_inspection_cache comparison_cache_;
    // Kept apart from what the writers read: they add to it through a
    // context they may not change otherwise.
    mutable st::page_files::pages_not_written pages_not_written_;
};

}  // namespace st
