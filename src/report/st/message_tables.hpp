// The per-run tables from which the listings and overviews of a partition
// are written: one record per directory, source file, module, procedure and
// source line with messages, each with message counts split by lineage
// (unchanged, added, dropped against the comparison inspection) and by
// severity LOW .. HIGH, and for files and procedures also by message kind.
//
// The directory and file records, lists and mappings live in "Long_Lived_
// Html_Listing_Pool" for the whole run, as do the module, procedure and line
// records of dropped and renamed files; a current file's own module,
// procedure and line records live in the pool current when its tables are
// built, and go with it (the entries of the spelling-keyed mappings come
// from their instances' own pools); records are never freed singly.
//
// Also the directory and file lists of a partition: the records made as the
// files are met, and the frozen lists, sorted, that the writers walk.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "be/be_messages.hpp"
#include "db/db.hpp"
#include "utils/hash_mappings.hpp"
#include "utils/sequences.hpp"
#include "utils/spellings.hpp"
#include "utils/spellings/mappings.hpp"
#include "utils/storage_management/subpools.hpp"

namespace st {
class run_context;
}

namespace st::message_tables {

using utils::spellings::spelling;
using severity_level = be::be_messages::message_severity_level;
using subkind = be::be_messages::be_message_subkind;

// ------------------------------------------------------------ enumerations

// A message (or a count) is in both inspections, only in the current one,
// or only in the comparison (base) inspection.  Same literals as
// st::message_attributes::message_age_enum, in another order.
enum class lineage_enum : std::uint8_t { UNCHANGED, ADDED, DROPPED };
inline constexpr int lineage_count = 3;

// Whether the text of a source file was found when its listing was written.
enum class availability_enum : std::uint8_t { AVAILABLE, NOT_AVAILABLE, AVAILABILITY_NOT_SET };

// A file of the current inspection; a file only in the base inspection; a
// base-only file whose page path reappears under a current file.
enum class dropped_enum : std::uint8_t { IN_CURRENT, IS_DROPPED, HAS_BEEN_RENAMED };

bool is_in_current_inspection(dropped_enum d);
bool is_dropped(dropped_enum d);
bool has_been_renamed(dropped_enum d);
// IS_DROPPED or HAS_BEEN_RENAMED.
bool is_only_in_base_inspection(dropped_enum d);

// ------------------------------------------------------------ count arrays

// lineage x severity LOW .. HIGH.
struct error_counts_array {
    std::array<be::be_messages::severity_array, lineage_count> counts{};
    be::be_messages::severity_array& operator[](lineage_enum l) {
        return counts[static_cast<std::size_t>(l)];
    }
    const be::be_messages::severity_array& operator[](lineage_enum l) const {
        return counts[static_cast<std::size_t>(l)];
    }
};

// lineage x message kind x severity LOW .. HIGH.  Only canonical kinds are
// incremented.
struct summary_counts_array {
    std::array<be::be_messages::summary_array, lineage_count> counts{};
    be::be_messages::summary_array& operator[](lineage_enum l) {
        return counts[static_cast<std::size_t>(l)];
    }
    const be::be_messages::summary_array& operator[](lineage_enum l) const {
        return counts[static_cast<std::size_t>(l)];
    }
};

// Per canonical kind: the line of a procedure's first message of that kind
// (0: none yet), and the message index recorded with it.
using check_line_array = std::array<utils::natural, be::be_messages::subkind_count>;
using error_index_array = std::array<utils::natural, be::be_messages::subkind_count>;

// ------------------------------------------------------------ records

struct dir_rec;

// One source file shown in the run (current, dropped or renamed).
struct file_info {
    spelling file_name;
    db::source_history_record file_rec;
    availability_enum file_available = availability_enum::AVAILABILITY_NOT_SET;
    error_counts_array error_counts;
    summary_counts_array file_error_summary;
    // Where the file is: in the current inspection, only in the base one
    // (dropped), or only there because a current file is its new name.
    dropped_enum presence = dropped_enum::IN_CURRENT;
    // The record of the file's directory, whose counts hold the file's.
    dir_rec* dir = nullptr;
};
using file_info_ptr = file_info*;
inline constexpr file_info_ptr null_file_info_ptr = nullptr;

struct proc_rec;
struct module_rec;
struct line_with_messages_rec;

// Element size the statistics headings report: every element is one
// reference (a fixed text of the report, not this platform's sizeof).
inline constexpr std::size_t reference_element_size = 4;

using file_info_seqs =
    utils::sequences::instance<file_info*, reference_element_size, 8, "File_Info_Seqs">;
using proc_seqs = utils::sequences::instance<proc_rec*, reference_element_size, 8, "Proc_Seqs">;
using module_seqs =
    utils::sequences::instance<module_rec*, reference_element_size, 8, "Module_Seqs">;
using dir_seqs = utils::sequences::instance<dir_rec*, reference_element_size, 8, "Dir_Seqs">;
using line_with_messages_seqs =
    utils::sequences::instance<line_with_messages_rec*, reference_element_size, 8,
                               "Line_With_Messages_Seqs">;

using file_info_seq = file_info_seqs::seq;
using var_file_info_seq = file_info_seqs::var_seq;
using proc_seq = proc_seqs::seq;
using var_proc_seq = proc_seqs::var_seq;
using module_seq = module_seqs::seq;
using dir_seq = dir_seqs::seq;
using var_dir_seq = dir_seqs::var_seq;
using line_with_messages_seq = line_with_messages_seqs::seq;

using proc_mappings = utils::spellings::mappings::instance<proc_rec*, "Proc_Words">;
using module_mappings = utils::spellings::mappings::instance<module_rec*, "Module_Words">;
using dir_mappings = utils::spellings::mappings::instance<dir_rec*, "Dir_Words">;
using proc_to_proc_info_mapping = proc_mappings::mapping;
using mod_to_mod_info_mapping = module_mappings::mapping;
using dir_to_dir_info_mapping = dir_mappings::mapping;

// One procedure of a file.
struct proc_rec {
    spelling proc_name;
    spelling module_name;
    utils::messages::source_position srcpos = utils::messages::null_source_position;
    error_counts_array error_counts;
    summary_counts_array proc_error_summary;
    check_line_array proc_error_line{};
    error_index_array proc_error_index{};
    bool procedure_does_not_return = false;
    bool check_fails_on_every_call = false;
    db::message_seqs::seq proc_annotations;  // null until the procedure's annotation is handled
    bool is_dropped = false;
};
using proc_ptr = proc_rec*;
inline constexpr proc_ptr null_proc_ptr = nullptr;

// One module of a file.
struct module_rec {
    spelling module_name;
    utils::messages::source_position srcpos = utils::messages::null_source_position;
    var_proc_seq* var_list_of_procs = nullptr;  // in order of creation
    proc_seq list_of_procs;                     // null until the file's tables are finished
    proc_to_proc_info_mapping* proc_mapping = nullptr;
    error_counts_array error_counts;
};
using module_ptr = module_rec*;
inline constexpr module_ptr null_module_ptr = nullptr;

// One directory.
struct dir_rec {
    spelling dir_name;                           // with its trailing separator, no drive
    var_file_info_seq* var_file_list = nullptr;  // in order of creation
    file_info_seq file_list;                     // null until finish_overview_preparation
    error_counts_array error_counts;
};
using dir_ptr = dir_rec*;
inline constexpr dir_ptr null_dir_ptr = nullptr;

// The largest line of a source position; it also stands for an unknown line.
inline constexpr utils::natural max_line = 2'097'151;

// One source line of a file that has listed messages.
struct line_with_messages_rec {
    utils::natural line = 1;
    db::message_seqs::seq messages;  // sorted by message index; null until finished
    db::message_seqs::var_seq* var_messages = nullptr;
};
using line_with_messages_ptr = line_with_messages_rec*;
inline constexpr line_with_messages_ptr null_line_with_messages_ptr = nullptr;

// The tables kept for a file of the base inspection.
struct dropped_file_rec {
    file_info_ptr this_file_info = null_file_info_ptr;
    module_seq module_list;
    mod_to_mod_info_mapping* module_mapping = nullptr;
    line_with_messages_seq line_seq;
};
using dropped_file_ptr = dropped_file_rec*;
inline constexpr dropped_file_ptr null_dropped_file_ptr = nullptr;

// Page path of a file -> the tables of a dropped file.  A second file under
// one key adds a further entry; a lookup gives the first one inserted.
using dropped_file_mappings =
    utils::spellings::mappings::instance<dropped_file_rec*, "Dropped_File_Mappings">;
using dropped_file_mapping = dropped_file_mappings::mapping;

inline constexpr std::string_view file_was_skipped_msg = "File was skipped during inspection.";

// ------------------------------------------------------------ orders
//
// Each order is strict.  Elements that the order's key makes equal keep a
// defined order: the exact text decides, then the order of creation (the
// sorts are stable).

// Files by their lower-cased simple name, a proper prefix first.
bool less_file_info_ptrs(const file_info* a, const file_info* b);
// Directories by their lower-cased short name (page_names::short_dir_name).
bool less_dir_ptrs(const dir_rec* a, const dir_rec* b);
bool less_module_ptrs(const module_rec* a, const module_rec* b);
bool less_proc_ptrs(const proc_rec* a, const proc_rec* b);
bool less_line_ptrs(const line_with_messages_rec* a, const line_with_messages_rec* b);

file_info_seq sort_files(file_info_seq s);
dir_seq sort_directories(dir_seq s);
module_seq sort_modules(module_seq s);
proc_seq sort_procs(proc_seq s);
line_with_messages_seq sort_lines(line_with_messages_seq s);

// ------------------------------------------------------------ counts

utils::natural calculate_base(const error_counts_array& ec, severity_level s);
utils::natural calculate_now(const error_counts_array& ec, severity_level s);
utils::natural calculate_base_for_chk(subkind chk, severity_level s,
                                      const summary_counts_array& sum);
utils::natural calculate_now_for_chk(subkind chk, severity_level s,
                                     const summary_counts_array& sum);
// All lineages (dropped messages included), LOW .. HIGH.
utils::natural check_count_for_file(subkind chk, const file_info* file);
// Unchanged and added, LOW .. HIGH.
utils::natural check_now_count_for_file(subkind chk, const file_info* file);
utils::natural check_count_for_proc(subkind chk, const proc_rec* proc);
utils::natural sum_severity_array(const be::be_messages::severity_array& a);
// Unchanged or added messages counted for the file.
bool file_has_now_messages(const file_info* file);
// Any counted message, dropped ones included.
bool file_has_any_messages(const file_info* file);
bool proc_has_any_messages(const proc_rec* proc);

void set_file_availability(file_info* file, availability_enum available);

// ------------------------------------------------------------ directory and file lists

// The record of the file's directory (utils::files::folder_part of the name),
// made in the long-lived pool, entered in `dirs` and appended to `all_dirs`
// when the mapping has none yet.  Directory names are told apart by their
// exact text.
dir_ptr get_dir_info(spelling file_name, var_dir_seq& all_dirs, dir_to_dir_info_mapping& dirs);

// A new file record for the version, made in the long-lived pool with the
// version's source-file name stored in the run's database and its
// directory, appended to the directory's list and then to `all_files`.
// CONSTRAINT_ERROR for a null directory.
file_info_ptr create_new_file_info(const run_context& run,
                                   const db::source_history_record& file_rec, dir_ptr dir,
                                   var_file_info_seq& all_files, dropped_enum presence);

struct overview_lists {
    file_info_seq all_files;
    dir_seq all_dirs;
};
// Freezes the lists of all directories and all files and each directory's
// own list, sorted: each directory's files and all files by file name,
// directories by display name.
overview_lists finish_overview_preparation(var_file_info_seq& all_files, var_dir_seq& all_dirs);

// ------------------------------------------------------------ dropped and renamed files

// A new empty mapping, in the long-lived pool.
dropped_file_mapping* new_empty_dropped_file_mapping();
// Enters the dropped file's tables under its page path.  CONSTRAINT_ERROR
// for a null mapping or an empty page path.
void update_dropped_file_mapping(const run_context& run, dropped_file_mapping* mapping,
                                 const db::source_history_record& file_rec, file_info_ptr file,
                                 module_seq module_list, mod_to_mod_info_mapping* module_mapping,
                                 line_with_messages_seq line_seq);
// The first dropped file stored under the version's page path in the run
// (letter case counts), or null.
dropped_file_ptr find_dropped_file(const run_context& run, const dropped_file_mapping* mapping,
                                   const db::source_history_record& file_rec);
// A dropped file is stored under the version's page path in the run.
bool file_is_a_rename(const run_context& run, const db::source_history_record& file_rec,
                      const dropped_file_mapping* mapping);
// With a history database in use and a valid comparison id: a current file
// whose source file was not in the run's comparison inspection.
bool file_is_new(const run_context& run, const file_info* file);
// New, and no dropped file had its page path.
bool file_is_truly_new_not_rename(const run_context& run, const file_info* file,
                                  const dropped_file_mapping* mapping);
// Every file of the directory's frozen list has been renamed (true for
// none).  CONSTRAINT_ERROR while the list is not frozen.
bool dir_contains_only_renamed_files(const dir_rec* dir);
// The source file was in the run's comparison inspection and the base
// messages have an entry for it.
bool file_in_current_inspection_has_dropped_messages(
    const run_context& run, const db::source_history_record& file_rec,
    const db::files_to_messages::mapping& base_messages);
// A base message gone from a current file that the file's tables count as
// dropped and its status page lists: one that would be counted were it
// still reported (st::html_messages::message_is_countable_error), so that
// the file's base figure, unchanged and dropped together, is what its base
// version had.  Whether the message is gone from the file is decided per
// file: see build_message_representation_for_file.
bool is_interesting_dropped_message(const db::message_record& msg, severity_level level);

// ------------------------------------------------------------ the tables of one source file

// Line -> its record; a line hashes to itself.
struct line_hash {
    utils::hash_value operator()(utils::natural line) const {
        return static_cast<utils::hash_value>(line);
    }
};
struct line_equal {
    bool operator()(utils::natural a, utils::natural b) const { return a == b; }
};
using line_to_messages_mappings =
    utils::hash_mappings::instance<utils::natural, line_with_messages_rec*, line_hash, line_equal,
                                   "Line_To_Messages_Mappings">;
using line_to_messages_mapping = line_to_messages_mappings::mapping;

// Whether a message was new (or a regression) when its file's tables were
// built.
struct age_rec {
    bool is_new = false;
};
struct message_identity_hash {
    utils::hash_value operator()(const db::message_record& m) const { return db::computed_hash(m); }
};
struct message_identity_equal {
    bool operator()(const db::message_record& a, const db::message_record& b) const {
        return a == b;
    }
};
// A message, by its identity (kind, key, locator, repetition) -> its age.
using message_to_age_mappings =
    utils::hash_mappings::instance<db::message_record, age_rec, message_identity_hash,
                                   message_identity_equal, "Message_To_Age_Mappings">;
using message_to_age_mapping = message_to_age_mappings::mapping;

// Messages by their identity (kind, key, locator, repetition), to tell
// which of another list's messages a file reports.  It points to the
// records, which must outlive it.
class message_identity_set {
public:
    message_identity_set() = default;
    explicit message_identity_set(db::message_seqs::seq messages);
    void add(db::message_seqs::seq messages);
    bool has(const db::message_record& msg) const { return messages_.contains(&msg); }

private:
    struct identity_hash {
        std::size_t operator()(const db::message_record* m) const;
    };
    struct identity_equal {
        bool operator()(const db::message_record* a, const db::message_record* b) const;
    };
    std::unordered_set<const db::message_record*, identity_hash, identity_equal> messages_;
};

// The message lists the tables of a partition are built from, gathered by
// the caller for the inspection whose files are being built.
struct file_messages {
    const db::files_to_messages::mapping* error_messages_for_files = nullptr;
    const db::files_to_messages::mapping* subp_annotations_for_files = nullptr;
    const db::locator_to_messages::mapping* annotations_for_procedures = nullptr;
};

struct file_tables {
    module_seq module_list;
    mod_to_mod_info_mapping* module_mapping = nullptr;
    line_with_messages_seq line_seq;
    line_to_messages_mapping* line_mapping = nullptr;       // in the caller's current pool
    message_to_age_mapping* message_age_mapping = nullptr;  // in the caller's current pool
    // A current file's base messages that its current version no longer
    // has and that count as dropped, in the order of the base list; its
    // status page lists them (one without module or procedure is listed
    // but, having no procedure record, not counted).  A rename's dropped
    // messages are those of the dropped file it took over that it does not
    // report, which its status page lists from that file's lines.
    std::vector<const db::message_record*> dropped_messages;
};

// The modules, procedures, lines with messages and ages of one source file,
// with its counts (and its directory's) by lineage: a current file's own
// messages count as added or unchanged, a dropped file's (a record made
// IS_DROPPED) as dropped (or added when new), and a current file that takes
// a dropped file's page path (its rename) starts from that file's counts,
// modules and procedures and takes its counts into its own directory, so
// that the dropped file, now HAS_BEEN_RENAMED, counts for no directory.  A
// current file's dropped messages come from the run's cache of the
// comparison inspection: those of its base version of which its version in
// the current inspection has no occurrence, though another file may still
// report the same message; for a rename, likewise those of the dropped
// file's base version that the rename does not report.  Likewise a current
// file's message is new for the file when the file (or the dropped file it
// goes on from) had no occurrence of it in the comparison inspection,
// though another file had one; such a message is counted, aged, leveled
// and listed with the inspections and the text that are the file's own (a
// copy, made in the pool of the file's records).  The tables of a current
// file that takes no dropped file's page path are made in the caller's
// current pool and last as long as it; all others in the long-lived pool.
file_tables build_message_representation_for_file(
    run_context& run, const db::source_history_record& file_rec, file_info_ptr current_file_info,
    dir_ptr current_dir_info, const file_messages& messages, dropped_file_mapping* dropped_files);

// What the pages of one source file are written from: the file's version,
// its record and the tables built for it.
struct source_file_tables {
    const db::source_history_record* file_rec = nullptr;
    // One record per line with messages, in line order.
    line_with_messages_seq line_seq;
    module_seq modules_in_file;
    // Whether the page shows the real text of the file.
    bool source_exists = true;
    file_info* current_file_info = nullptr;
    bool is_dropped_file = false;
    // Which messages were new when the file's tables were built; none
    // without it.
    const message_to_age_mapping* message_age_mapping = nullptr;
    // Module name -> module record; without it the methods of
    // modules_in_file are searched by module and procedure name.
    const mod_to_mod_info_mapping* module_mapping = nullptr;
    // The dropped messages of a current file, as its tables counted them.
    std::span<const db::message_record* const> dropped_messages;
};

// The procedure record of the message, by the module and procedure names
// the run's database stores for it, or null (module annotations, no module
// or procedure name, or none recorded).
proc_ptr find_proc_info(const run_context& run, const mod_to_mod_info_mapping& modules,
                        const db::message_record& msg);
// Adds 1 to the counts of the lineage and level of all four records.
void update_error_counts(lineage_enum lineage, severity_level level, dir_ptr dir,
                         file_info_ptr file, module_ptr module, proc_ptr proc);
// The message's Date Of First Appearance on the pages of the file
// (file_rec, a version of it): the start of the first inspection in which
// the file had the message as it saw it (`seen`: the stored message, or the
// copy of it with the file's own inspections), or in which a file whose
// page path the file's own goes on from, one takeover after another, had it
// while it held that path (run_context::page_lineage).
std::string date_of_first_appearance_on_page(const run_context& run,
                                             const db::source_history_record& file_rec,
                                             const db::message_record& seen);
// With a history database in use (with_database), the message was new
// when its file's tables were built.
bool display_msg_as_new(const message_to_age_mapping* ages, const db::message_record& msg,
                        bool with_database);

// Makes the pool and the instances' pools (idempotent).
void initialize();

}  // namespace st::message_tables

namespace st::html_messages {

// The spelling of the empty text.
utils::spellings::spelling empty_spelling();
// The level is LOW .. HIGH and the message's kind is a warning or a check:
// only such messages enter any count.
bool message_is_countable_error(const db::message_record& m,
                                be::be_messages::message_severity_level level);
// The package name is not given or is the empty text.
bool has_no_package(utils::spellings::spelling package_name);

}  // namespace st::html_messages
