/*
 * Collects a run's messages into directory, file, module, procedure and line records, and counts
 * them by lineage and severity. The caller first registers files through get_dir_info and
 * create_new_file_info, then builds each file's tables with build_message_representation_for_file,
 * whose work is done by a file_builder. Tables of gone files go into a mapping keyed by page path,
 * so they must be built before the current file that takes such a path and adopts their counts and
 * records. Records live in memory pools, and which pool is current at an allocation decides how
 * long the result lasts. Lists grow first and are then frozen and sorted in place.
 */
#include "st/message_tables.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/comparison.hpp"
#include "db/db_handle.hpp"
#include "st/db_message_leveling_and_suppression.hpp"
#include "st/page_names.hpp"
#include "st/run_context.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/strings.hpp"

namespace st::message_tables {

namespace {

using be::be_messages::severity_array;
using within_pool = utils::storage_management::varying_pools::within_pool;

// INFORMATIONAL is left out on purpose: the loops over this array, the sums and the range checks
// further down all work on LOW, MEDIUM and HIGH alone.
constexpr severity_level severities[] = {severity_level::LOW, severity_level::MEDIUM,
                                         severity_level::HIGH};
// The comparison inspection's figures are UNCHANGED plus DROPPED, the current one's UNCHANGED plus
// ADDED. Loops over all three therefore count messages of either inspection.
constexpr lineage_enum lineages[] = {lineage_enum::UNCHANGED, lineage_enum::ADDED,
                                     lineage_enum::DROPPED};

// Hands the pointer back, so that the test can stand inside the expression that uses it. A null
// record ends in constraint_error instead of being dereferenced.
template <class T>
const T* checked(const T* p) {
    if (p == nullptr) throw utils::constraint_error("null table record");
    return p;
}

// A new object in the long-lived pool.
template <class T>
T* make_long_lived() {
    // Allocation takes its storage from the pool that is current, so the guard must stand before
    // the allocate call. It gives the caller's pool back when the function ends.
    within_pool in_long_lived(long_lived_html_listing_pool());
    void* where = utils::storage_management::varying_pools::the_varying_pool().allocate(sizeof(T),
                                                                                        alignof(T));
    // The parentheses value-initialize the object, so plain members without an initializer of
    // their own start at zero or null when T has no constructor written for it. No destructor is
    // run here: the storage goes with the pool.
    return ::new (where) T();
}

// Three-way comparison of the ASCII-lower-cased texts, byte by byte as
// unsigned characters, a proper prefix first.
int compare_lower(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // A plain char may be signed, which would sort bytes above 127 before the ASCII letters on
        // some platforms. The cast gives the same order on all of them.
        const auto ca = static_cast<unsigned char>(utils::strings::to_lower(a[i]));
        const auto cb = static_cast<unsigned char>(utils::strings::to_lower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // Reached when the shorter text is a prefix of the longer one, or both are equal: "ab" against
    // "abc" compares two equal bytes, then 2 < 3 gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The lower-cased order, the exact text breaking ties.
bool less_text(std::string_view a, std::string_view b) {
    // "Foo" and "foo" are equal in lower case, so the exact texts decide and "Foo" comes first, as
    // 'F' is 70 and 'f' is 102. Two different texts thus have a fixed order.
    const int c = compare_lower(a, b);
    return c != 0 ? c < 0 : a < b;
}

// Sorts through the view, so the elements behind the handle change places and the returned handle
// is the one passed in. finish_overview_preparation relies on this when it ignores the result.
// Elements that compare equal stay in the order in which they were appended.
template <class Seqs, class Less>
typename Seqs::seq sort_seq(typename Seqs::seq s, Less less) {
    auto elements = Seqs::view(s);
    std::stable_sort(elements.begin(), elements.end(), less);
    return s;
}

utils::natural sum_all(const error_counts_array& ec) {
    utils::natural n = 0;
    for (lineage_enum l : lineages) n += sum_severity_array(ec[l]);
    return n;
}

}  // namespace

bool is_in_current_inspection(dropped_enum d) { return d == dropped_enum::IN_CURRENT; }
bool is_dropped(dropped_enum d) { return d == dropped_enum::IS_DROPPED; }
bool has_been_renamed(dropped_enum d) { return d == dropped_enum::HAS_BEEN_RENAMED; }
// A renamed file started as a dropped one: its state changes when a current file takes over its
// page path. Code that wants files missing from the current inspection must therefore ask for both
// states.
bool is_only_in_base_inspection(dropped_enum d) { return is_dropped(d) || has_been_renamed(d); }

void initialize() {
    (void)long_lived_html_listing_pool();
    proc_mappings::initialize();
    module_mappings::initialize();
    dir_mappings::initialize();
    dropped_file_mappings::initialize();
}

// ------------------------------------------------------------ orders

bool less_file_info_ptrs(const file_info* a, const file_info* b) {
    // The last part of the name decides before the folder does. "b/Main.x" comes before
    // "a/main.x": the last parts are equal in lower case, and the exact comparison then puts 'M'
    // before 'm' without looking at the folders.
    const std::string na =
        utils::files::last_part(utils::spellings::string_ref(checked(a)->file_name));
    const std::string nb =
        utils::files::last_part(utils::spellings::string_ref(checked(b)->file_name));
    const int c = compare_lower(na, nb);
    if (c != 0) return c < 0;
    if (na != nb) return na < nb;
    // Files of the same name in different folders are told apart by their whole names, which keeps
    // their order independent of the order in which they were registered.
    return db::text(a->file_name) < db::text(b->file_name);
}

bool less_dir_ptrs(const dir_rec* a, const dir_rec* b) {
    const std::string_view da = db::text(checked(a)->dir_name);
    const std::string_view db_ = db::text(checked(b)->dir_name);
    // Readers see the short name, so it leads the order. Directories whose short names differ at
    // most in letter case fall back to the full name.
    const int c = compare_lower(page_names::short_dir_name(da), page_names::short_dir_name(db_));
    return c != 0 ? c < 0 : da < db_;
}

bool less_module_ptrs(const module_rec* a, const module_rec* b) {
    return less_text(db::text(checked(a)->module_name), db::text(checked(b)->module_name));
}

bool less_proc_ptrs(const proc_rec* a, const proc_rec* b) {
    return less_text(db::text(checked(a)->proc_name), db::text(checked(b)->proc_name));
}

bool less_line_ptrs(const line_with_messages_rec* a, const line_with_messages_rec* b) {
    // No tie-breaker is needed within a file, because get_line_seq_for_file makes one record per
    // line number.
    return checked(a)->line < checked(b)->line;
}

file_info_seq sort_files(file_info_seq s) {
    return sort_seq<file_info_seqs>(s, less_file_info_ptrs);
}
dir_seq sort_directories(dir_seq s) { return sort_seq<dir_seqs>(s, less_dir_ptrs); }
module_seq sort_modules(module_seq s) { return sort_seq<module_seqs>(s, less_module_ptrs); }
proc_seq sort_procs(proc_seq s) { return sort_seq<proc_seqs>(s, less_proc_ptrs); }
line_with_messages_seq sort_lines(line_with_messages_seq s) {
    return sort_seq<line_with_messages_seqs>(s, less_line_ptrs);
}

// ------------------------------------------------------------ counts

utils::natural calculate_base(const error_counts_array& ec, severity_level s) {
    // With 5 unchanged, 2 added and 3 dropped messages the comparison inspection had 5 + 3 = 8,
    // and calculate_now gives 5 + 2 = 7 for the current one.
    return ec[lineage_enum::UNCHANGED][s] + ec[lineage_enum::DROPPED][s];
}
utils::natural calculate_now(const error_counts_array& ec, severity_level s) {
    return ec[lineage_enum::UNCHANGED][s] + ec[lineage_enum::ADDED][s];
}
utils::natural calculate_base_for_chk(subkind chk, severity_level s,
                                      const summary_counts_array& sum) {
    return sum[lineage_enum::UNCHANGED][chk][s] + sum[lineage_enum::DROPPED][chk][s];
}
// The array may be one file's summary, as in check_now_count_for_file, or a sum over many files,
// as the overview page makes for its category rows.
utils::natural calculate_now_for_chk(subkind chk, severity_level s,
                                     const summary_counts_array& sum) {
    return sum[lineage_enum::UNCHANGED][chk][s] + sum[lineage_enum::ADDED][chk][s];
}

// Dropped messages count here, unlike in check_now_count_for_file. The summaries are filled under
// the canonical kind, so a kind that canonicalize maps to another one finds nothing under its own
// name.
utils::natural check_count_for_file(subkind chk, const file_info* file) {
    utils::natural n = 0;
    for (lineage_enum l : lineages)
        n += sum_severity_array(checked(file)->file_error_summary[l][chk]);
    return n;
}
utils::natural check_now_count_for_file(subkind chk, const file_info* file) {
    utils::natural n = 0;
    for (severity_level s : severities)
        n += calculate_now_for_chk(chk, s, checked(file)->file_error_summary);
    return n;
}
utils::natural check_count_for_proc(subkind chk, const proc_rec* proc) {
    utils::natural n = 0;
    for (lineage_enum l : lineages)
        n += sum_severity_array(checked(proc)->proc_error_summary[l][chk]);
    return n;
}
// Adds three levels and no more, so an INFORMATIONAL entry of the array would not show in any
// total made from it.
utils::natural sum_severity_array(const severity_array& a) {
    return a[severity_level::LOW] + a[severity_level::MEDIUM] + a[severity_level::HIGH];
}
// Uses the totals over all kinds, which is cheaper than asking for each kind. The totals and the
// per-kind summaries grow for the same countable messages, so a file without current totals has no
// kind worth a row.
bool file_has_now_messages(const file_info* file) {
    const error_counts_array& ec = checked(file)->error_counts;
    return sum_severity_array(ec[lineage_enum::UNCHANGED]) +
               sum_severity_array(ec[lineage_enum::ADDED]) >
           0;
}
bool file_has_any_messages(const file_info* file) {
    return sum_all(checked(file)->error_counts) > 0;
}
bool proc_has_any_messages(const proc_rec* proc) {
    return sum_all(checked(proc)->error_counts) > 0;
}

void set_file_availability(file_info* file, availability_enum available) {
    (void)checked(file);
    file->file_available = available;
}

// ------------------------------------------------------------ directory and file lists

dir_ptr get_dir_info(spelling file_name, var_dir_seq& all_dirs, dir_to_dir_info_mapping& dirs) {
    // Directories are keyed by the interned folder part of the file name, so two files of one
    // folder get the same key and share one record.
    const spelling dir_name = utils::spellings::intern(
        utils::files::folder_part(utils::spellings::string_ref(file_name)));
    if (dir_rec* found = dir_mappings::lookup(dirs, dir_name, false)) return found;
    dir_rec* dir = make_long_lived<dir_rec>();
    dir->dir_name = dir_name;
    dir->var_file_list = make_long_lived<var_file_info_seq>();
    // make_long_lived chooses its pool itself and gives it back on return. The insert and the
    // append below may need storage of their own, which must last as long as the directory record
    // they refer to.
    within_pool in_long_lived(long_lived_html_listing_pool());
    dir_mappings::insert(dirs, dir_name, dir);
    dir_seqs::append(all_dirs, dir);
    return dir;
}

file_info_ptr create_new_file_info(const run_context& run,
                                   const db::source_history_record& file_rec, dir_ptr dir,
                                   var_file_info_seq& all_files, dropped_enum presence) {
    (void)checked(dir);
    file_info* file = make_long_lived<file_info>();
    file->file_name = run.database().source_file_name(file_rec);
    // The record is copied, so the caller's one need not outlive this call. The copy is not part
    // of the hash chain that the original may belong to, hence the pointer is cleared.
    file->file_rec = file_rec;
    file->file_rec.same_hash_chain = nullptr;
    file->presence = presence;
    file->dir = dir;
    within_pool in_long_lived(long_lived_html_listing_pool());
    // Both lists hold the same pointer, so counts and a presence changed later through one list
    // are seen through the other. The directory's list must exist, as get_dir_info makes it.
    file_info_seqs::append(*dir->var_file_list, file);
    file_info_seqs::append(all_files, file);
    return file;
}

// To be called after the last file has been registered, since it freezes the global lists and each
// directory's own list. dir_contains_only_renamed_files needs the frozen list that is set here.
overview_lists finish_overview_preparation(var_file_info_seq& all_files, var_dir_seq& all_dirs) {
    within_pool in_long_lived(long_lived_html_listing_pool());
    overview_lists result;
    result.all_dirs = all_dirs.freeze();
    result.all_files = all_files.freeze();
    for (dir_rec* dir : dir_seqs::view(result.all_dirs)) {
        if (dir->var_file_list == nullptr)
            throw utils::constraint_error("directory without file list");
        dir->file_list = sort_files(dir->var_file_list->freeze());
    }
    // The results can be ignored because sorting works in place on the sequences that the result
    // already holds.
    sort_directories(result.all_dirs);
    sort_files(result.all_files);
    return result;
}

// ------------------------------------------------------------ dropped and renamed files

namespace {

// The path is the key by which a gone file and its successor find each other. An empty one would
// bring unrelated files together under one key, so it is refused.
spelling page_path(const run_context& run, const db::source_history_record& file_rec) {
    const std::string path = st::page_names::page_path(run, file_rec);
    if (path.empty()) throw utils::constraint_error("empty page path");
    return utils::spellings::intern(path);
}

// Whether the inspection is in the range; false for an id that names no
// inspection.
bool in_inspection(db::inspection_id_type id, db::int_set range) {
    // The tests run from left to right, so is_in_range is asked only for a valid id between 1 and
    // the largest that a range can hold.
    return db::is_valid_inspection_id(id) && id >= 1 && id <= db::max_range_inspection_id &&
           db::is_in_range(id, range);
}

}  // namespace

dropped_file_mapping* new_empty_dropped_file_mapping() {
    return make_long_lived<dropped_file_mapping>();
}

// Records a gone file's finished tables under its page path. It has to run before the current file
// with that path is built, because check_for_renamed_file_and_init_data looks only once.
void update_dropped_file_mapping(const run_context& run, dropped_file_mapping* mapping,
                                 const db::source_history_record& file_rec, file_info_ptr file,
                                 module_seq module_list, mod_to_mod_info_mapping* module_mapping,
                                 line_with_messages_seq line_seq) {
    if (mapping == nullptr) throw utils::constraint_error("null dropped-file mapping");
    const spelling key = page_path(run, file_rec);
    dropped_file_rec* dropped = make_long_lived<dropped_file_rec>();
    *dropped = {file, module_list, module_mapping, line_seq};
    dropped_file_mappings::insert(*mapping, key, dropped);
}

// Null means that no gone file has been recorded under this page path so far. The mapping itself
// must exist, even if it is empty.
dropped_file_ptr find_dropped_file(const run_context& run, const dropped_file_mapping* mapping,
                                   const db::source_history_record& file_rec) {
    if (mapping == nullptr) throw utils::constraint_error("null dropped-file mapping");
    return dropped_file_mappings::lookup(*mapping, page_path(run, file_rec), false);
}

bool file_is_a_rename(const run_context& run, const db::source_history_record& file_rec,
                      const dropped_file_mapping* mapping) {
    return find_dropped_file(run, mapping, file_rec) != null_dropped_file_ptr;
}

bool file_is_new(const run_context& run, const file_info* file) {
    (void)checked(file);
    const db::inspection_id_type comparison_id = run.comparison_id();
    // The validity test cannot be left to in_inspection: that gives false for an invalid id, and
    // the negation would then make each current file look new in a run without a comparison.
    return run.settings().has_history_database && db::is_valid_inspection_id(comparison_id) &&
           is_in_current_inspection(file->presence) &&
           !in_inspection(comparison_id,
                          run.database().source_file_inspection_range(file->file_rec));
}

bool file_is_truly_new_not_rename(const run_context& run, const file_info* file,
                                  const dropped_file_mapping* mapping) {
    return file_is_new(run, file) && !file_is_a_rename(run, file->file_rec, mapping);
}

bool dir_contains_only_renamed_files(const dir_rec* dir) {
    // The list is set by finish_overview_preparation; asking earlier is an error rather than an
    // answer. A list that is not null but holds no files gives true, as no file in it speaks
    // against it.
    if (file_info_seqs::is_null_seq(checked(dir)->file_list))
        throw utils::constraint_error("directory file list not frozen");
    for (const file_info* f : file_info_seqs::view(dir->file_list))
        if (!has_been_renamed(f->presence)) return false;
    return true;
}

bool file_in_current_inspection_has_dropped_messages(
    const run_context& run, const db::source_history_record& file_rec,
    const db::files_to_messages::mapping& base_messages) {
    // Tells that the file was in the comparison inspection and has a message list there. Whether
    // one of those messages is really gone is found out afterwards, when
    // build_message_representation_for_file compares them with the current ones.
    return in_inspection(run.comparison_id(),
                         run.database().source_file_inspection_range(file_rec)) &&
           db::files_to_messages::lookup_optional_ptr(base_messages, file_rec.source_id) != nullptr;
}

bool is_interesting_dropped_message(const db::message_record& msg, severity_level level) {
    return st::html_messages::message_is_countable_error(msg, level);
}

// ------------------------------------------------------------ the tables of one source file

message_identity_set::message_identity_set(db::message_seqs::seq messages) { add(messages); }

// Keeps pointers, not copies, so the messages must outlive the set. Of several equal messages the
// first one added stays. Further lists can be added to a set already in use.
void message_identity_set::add(db::message_seqs::seq messages) {
    const auto view = db::message_seqs::view(messages);
    messages_.reserve(messages_.size() + view.size());
    for (const db::message_record* m : view) messages_.insert(m);
}

std::size_t message_identity_set::identity_hash::operator()(const db::message_record* m) const {
    // Hash and equality both look at the message, not at its address. That lets a message of the
    // comparison inspection match the current inspection's record of it, which is another object.
    // Messages that are equal must hash alike, so the two functions have to change together.
    return static_cast<std::size_t>(db::computed_hash(*m));
}

bool message_identity_set::identity_equal::operator()(const db::message_record* a,
                                                      const db::message_record* b) const {
    return *a == *b;
}

namespace {

using enum be::be_messages::be_message_subkind;

// The file's list in the mapping; empty without one.
db::message_seqs::seq list_of(const db::files_to_messages::mapping* m, db::source_file_id_type id) {
    // A mapping that was not supplied and a file without an entry mean the same to the callers:
    // nothing to go through.
    if (m == nullptr) return db::message_seqs::empty();
    const db::message_seqs::seq* found = db::files_to_messages::lookup_optional_ptr(*m, id);
    return found == nullptr ? db::message_seqs::empty() : *found;
}

// Moves the counts from one directory's figures to another's (from may be
// null: nothing to take them from).
void move_counts(const error_counts_array& counts, dir_rec* from, dir_rec* to) {
    if (to == nullptr) throw utils::constraint_error("null directory record");
    for (lineage_enum l : lineages)
        for (severity_level s : severities) {
            // The counts must still be part of the source's figures, or the subtraction would go
            // below zero. With 3 to move, 10 and 4 become 7 and 7. When both pointers name one
            // directory, the two steps cancel out.
            if (from != nullptr) from->error_counts[l][s] -= counts[l][s];
            to->error_counts[l][s] += counts[l][s];
        }
}

// Depends on the order of the enumeration: a kind placed between MODULE_ANNOTATION and
// POSTCONDITION_ANNOTATION becomes an annotation here. LOCALLY_UNUSED_STORE_ANNOTATION is named by
// itself so that it is covered without being in that range.
bool is_annotation_kind(subkind k) {
    const int pos = static_cast<int>(k);
    return (pos >= static_cast<int>(MODULE_ANNOTATION) &&
            pos <= static_cast<int>(POSTCONDITION_ANNOTATION)) ||
           k == LOCALLY_UNUSED_STORE_ANNOTATION;
}

bool is_countable_level(severity_level level) {
    return level >= severity_level::LOW && level <= severity_level::HIGH;
}

// A source position's line, which must name a line.
utils::natural line_of(utils::messages::source_position srcpos) {
    // The lower bound matters beyond the page: proc_error_line uses 0 for "no message yet", so 0
    // must not pass as a line.
    const utils::natural line = srcpos.line();
    if (line < 1 || line > max_line) throw utils::constraint_error("message line out of range");
    return line;
}

// The working state of one file's build.
class file_builder {
public:
    // The run and the file record are held by reference and must outlive the builder. The
    // initializers of the later members use handle_, so it has to stay declared before them.
    file_builder(const run_context& run, const db::source_history_record& file_rec,
                 file_info_ptr file, dir_ptr dir, bool is_dropped_file)
        : run_(run),
          handle_(run.database()),
          file_rec_(file_rec),
          current_id_(run.current_id()),
          file_(file),
          dir_(dir),
          is_dropped_file_(is_dropped_file),
          taken_over_(is_dropped_file && run.page_paths().page_path_is_shared(
                                             db::text(handle_.source_file_name(file_rec)))),
          files_seen_{file_rec.source_id} {}

    // The module mapping: the dropped file's when this current file takes
    // its page path (its counts, modules and procedures adopted), else new.
    void check_for_renamed_file_and_init_data(dropped_file_mapping* dropped) {
        // A gone file skips this whole block and may come with a null mapping. A current file
        // needs the mapping even when no file has been dropped.
        if (!is_dropped_file_) {
            if (dropped == nullptr) throw utils::constraint_error("null dropped-file mapping");
            if (dropped_file_rec* d = find_dropped_file(run_, dropped, file_rec_); d != nullptr) {
                file_info* old_file = d->this_file_info;
                if (old_file == nullptr || d->module_mapping == nullptr)
                    throw utils::constraint_error("dropped file without tables");
                // From here on is_dropped is false for the old file, while
                // is_only_in_base_inspection still holds.
                old_file->presence = dropped_enum::HAS_BEEN_RENAMED;
                taken_over_file_ = old_file;
                // The file goes on from the dropped one: what that one had
                // is this file's past, and its directory's figures go with
                // it, so that the file and its directory show them once.
                files_seen_.push_back(old_file->file_rec.source_id);
                // These assignments replace the file's own counts instead of adding to them, so
                // they must come before the first message of the file is handled.
                file_->error_counts = old_file->error_counts;
                file_->file_error_summary = old_file->file_error_summary;
                move_counts(old_file->error_counts, old_file->dir, dir_);
                within_pool in_records(*records_pool_);
                for (module_rec* m : module_seqs::view(d->module_list)) {
                    // The gone file's build left its procedures in the frozen list. The growing
                    // list is emptied and refilled from it, so that get_proc_info can append to it
                    // and finish_modules can freeze it again without any procedure standing there
                    // twice.
                    proc_seqs::make_empty(*m->var_list_of_procs);
                    for (proc_rec* p : proc_seqs::view(m->list_of_procs)) {
                        p->is_dropped = false;
                        proc_seqs::append(*m->var_list_of_procs, p);
                    }
                    module_seqs::append(modules_, m);
                }
                // The mapping is shared, not copied, so messages of this file find the adopted
                // module and procedure records. The return comes before the change of
                // records_pool_: new records join long-lived mappings and must last as long as
                // these do.
                module_mapping_ = d->module_mapping;
                return;
            }
            // Nothing of a current file's own tables outlives its pages.
            records_pool_ = caller_pool_;
        }
        // Serves gone files and current files without a predecessor. The pool must be settled by
        // now: the long-lived one for the former, the caller's for the latter.
        module_mapping_ = make_record<mod_to_mod_info_mapping>();
    }

    // The message's module, made when new; null without a module name.
    module_ptr get_module_info(const db::message_record& msg) {
        const spelling name = handle_.message_module(msg);
        // Callers take the null as a sign to skip the message, since counts are kept per module
        // and procedure.
        if (!utils::spellings::is_proper_spelling(name)) return null_module_ptr;
        if (module_rec* found = module_mappings::lookup(*module_mapping_, name, false))
            return found;
        module_rec* m = make_record<module_rec>();
        m->module_name = name;
        // The list and the mapping are made before the module can be found through
        // module_mapping_, because get_proc_info dereferences both without a test.
        m->var_list_of_procs = make_record<var_proc_seq>();
        m->proc_mapping = make_record<proc_to_proc_info_mapping>();
        within_pool in_records(*records_pool_);
        module_seqs::append(modules_, m);
        module_mappings::insert(*module_mapping_, name, m);
        return m;
    }

    // The message's procedure in the module, made when new (marked dropped
    // as asked); null for module annotations and without a procedure name.
    proc_ptr get_proc_info(module_ptr module, const db::message_record& msg, bool is_dropped) {
        const subkind k = msg.message_key.message_kind;
        if (k == MODULE_ANNOTATION || k == END_MODULE_ANNOTATION) return null_proc_ptr;
        const spelling name = handle_.message_procedure(msg);
        if (!utils::spellings::is_proper_spelling(name)) return null_proc_ptr;
        // The dropped mark is set when the record is made and is not changed here for a record
        // that exists. A procedure known from the file's annotations or current messages thus
        // stays unmarked when a dropped message names it later.
        if (proc_rec* found = proc_mappings::lookup(*module->proc_mapping, name, false))
            return found;
        proc_rec* p = make_record<proc_rec>();
        p->proc_name = name;
        p->module_name = handle_.message_module(msg);
        p->is_dropped = is_dropped;
        within_pool in_records(*records_pool_);
        proc_seqs::append(*module->var_list_of_procs, p);
        proc_mappings::insert(*module->proc_mapping, name, p);
        return p;
    }

    // A module annotation gives the module its position; a procedure annotation gives the
    // procedure its position and its list of annotations. Another kind has no effect beyond making
    // sure that its module has a record.
    void handle_subp_annotation(const db::message_record& msg,
                                const db::locator_to_messages::mapping* by_proc) {
        module_ptr module = get_module_info(msg);
        if (module == null_module_ptr) return;
        const subkind k = msg.message_key.message_kind;
        if (k == MODULE_ANNOTATION) {
            module->srcpos = handle_.get_source_position_for_subp_annotation(file_rec_, msg);
        } else if (k == PROCEDURE_ANNOTATION) {
            proc_ptr proc = get_proc_info(module, msg, is_dropped_file_);
            if (proc == null_proc_ptr) return;
            proc->srcpos = handle_.get_source_position_for_subp_annotation(file_rec_, msg);
            const db::message_seqs::seq* annotations =
                by_proc == nullptr ? nullptr
                                   : db::locator_to_messages::lookup_optional_ptr(
                                         *by_proc, msg.message_key.locator_id);
            proc->proc_annotations =
                annotations == nullptr ? db::message_seqs::empty() : *annotations;
            // The sequence is a handle, so this also reorders the list that the mapping holds.
            sort_by_index(proc->proc_annotations);
        }
    }

    void handle_be_message(const db::message_record& msg, message_to_age_mapping& ages) {
        // A message still reported is left to the rename that takes over a
        // gone file, which counts it as its own when it reports it and as
        // dropped when only another file does
        // (handle_messages_lost_in_rename); a gone file that no file takes
        // over has lost it, even when another file (a second body of its
        // module) reports it now.
        if (taken_over_ && in_inspection(current_id_, msg.inspection_range)) return;
        module_ptr module = get_module_info(msg);
        if (module == null_module_ptr) return;
        proc_ptr proc = get_proc_info(module, msg, is_dropped_file_);
        if (proc == null_proc_ptr) return;
        const subkind k = msg.message_key.message_kind;
        if (is_annotation_kind(k)) return;

        const severity_level level =
            st::db_message_leveling_and_suppression::calculate_message_probability_level(msg);
        const bool is_new = db::message_is_new_or_regression(msg);
        // Being new or a regression comes first, in a gone file too. What is left is DROPPED in a
        // gone file and UNCHANGED in a current one.
        const lineage_enum lineage =
            is_new ? lineage_enum::ADDED
                   : (is_dropped_file_ ? lineage_enum::DROPPED : lineage_enum::UNCHANGED);
        // The first entry for a message stands. INFORMATIONAL messages get none, and
        // display_msg_as_new gives false for them.
        if (level != severity_level::INFORMATIONAL) {
            if (message_to_age_mappings::lookup_optional_ptr(ages, msg) == nullptr)
                message_to_age_mappings::insert(ages, msg, age_rec{is_new});
        }
        const bool countable = st::html_messages::message_is_countable_error(msg, level);
        if (countable) update_error_counts(lineage, level, dir_, file_, module, proc);
        // Nothing countable is lost by returning here, because message_is_countable_error accepts
        // warnings and checks alone. The two kinds below only mark the procedure, and a dropped
        // message must not mark it, as it says nothing about the present code.
        if (!be::be_messages::is_warning_or_check(k)) {
            if (lineage != lineage_enum::DROPPED) {
                if (k == PROCEDURE_DOES_NOT_RETURN_ERROR) proc->procedure_does_not_return = true;
                if (k == CHECK_FAILS_ON_EVERY_CALL_ERROR) proc->check_fails_on_every_call = true;
            }
            return;
        }
        const utils::messages::source_position srcpos =
            handle_.get_source_position_for_error_message(file_rec_, msg);
        if (!countable) return;
        // Kinds with a common canonical kind share one slot in the summaries and in the arrays of
        // first lines.
        const subkind chk = be::be_messages::canonicalize(k);
        proc->proc_error_summary[lineage][chk][level] += 1;
        file_->file_error_summary[lineage][chk][level] += 1;
        // The counts above are all that a dropped message adds. The line and index below are for
        // messages of the current state.
        if (lineage == lineage_enum::DROPPED) return;
        const utils::natural line = line_of(srcpos);
        if (line != cached_line_) {
            cached_line_ = line;
            cached_index_ = message_index(msg);
        }
        const auto slot = static_cast<std::size_t>(chk);
        // Zero means that the procedure has no message of this kind yet. Only the first one is
        // kept, which is the one with the lowest index, as the caller has sorted the errors.
        if (proc->proc_error_line[slot] == 0) {
            proc->proc_error_line[slot] = line;
            proc->proc_error_index[slot] = cached_index_;
        }
    }

    void handle_one_dropped_message(const db::message_record& msg, severity_level level) {
        module_ptr module = get_module_info(msg);
        if (module == null_module_ptr) return;
        proc_ptr proc = get_proc_info(module, msg, true);
        if (proc == null_proc_ptr) return;
        // The module and procedure records exist by now even if the message is not counted. The
        // caller in the comparison loop filters beforehand; handle_messages_lost_in_rename leaves
        // the test to this line.
        if (!st::html_messages::message_is_countable_error(msg, level)) return;
        update_error_counts(lineage_enum::DROPPED, level, dir_, file_, module, proc);
        const subkind chk = be::be_messages::canonicalize(msg.message_key.message_kind);
        proc->proc_error_summary[lineage_enum::DROPPED][chk][level] += 1;
        file_->file_error_summary[lineage_enum::DROPPED][chk][level] += 1;
    }

    // The message as this file saw it: when another source file reports
    // it too, a copy with the inspections in which this file (or the one it
    // goes on from) had it and the text this file reported, so that its
    // lineage, age, level and text are this file's own.
    const db::message_record* seen_here(db::message_record* msg) {
        std::optional<db::message_record> own =
            handle_.message_seen_in_files(*msg, file_rec_, files_seen_);
        // The same pointer coming back tells the caller that nothing was replaced; the list
        // version below compares pointers for this.
        if (!own) return msg;
        db::message_record* copy = make_record<db::message_record>();
        *copy = *own;
        return copy;
    }

    // The list with each message as this file saw it; the list itself when
    // every message is this file's alone.
    db::message_seqs::seq seen_here(db::message_seqs::seq list) {
        const auto view = db::message_seqs::view(list);
        std::vector<db::message_record*> seen;
        for (std::size_t i = 0; i < view.size(); ++i) {
            const db::message_record* own = seen_here(view[i]);
            if (own == view[i]) continue;
            // The pointers are copied at the first difference and not before. In a list of five
            // where only the third message differs, all five are copied and slot 2 is replaced.
            // The original list stays as it was, since the mapping it came from still holds it.
            if (seen.empty()) seen.assign(view.begin(), view.end());
            seen[i] = const_cast<db::message_record*>(own);
        }
        if (seen.empty()) return list;
        within_pool in_records(*records_pool_);
        return db::message_seqs::to_seq(std::span<db::message_record* const>(seen));
    }

    // The message index of the message in this file version, at least 1.
    utils::natural message_index(const db::message_record& msg) const {
        const utils::natural index = handle_.get_message_index(file_rec_, msg);
        if (index < 1) throw utils::constraint_error("message index below 1");
        return index;
    }

    // Sorts the list in place by message index; equal indexes keep their
    // order.  Each index is asked for once.
    void sort_by_index(db::message_seqs::seq s) const {
        // The indexes are fetched first and sorted along with the messages, then the pointers are
        // written back through the view. Indexes 5, 2, 5 become 2, 5, 5 with the two fives in
        // their old order. A list shorter than two returns without asking for an index.
        auto view = db::message_seqs::view(s);
        if (view.size() < 2) return;
        std::vector<std::pair<utils::natural, db::message_record*>> keyed;
        keyed.reserve(view.size());
        for (db::message_record* m : view) keyed.emplace_back(message_index(*m), m);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < keyed.size(); ++i) view[i] = keyed[i].second;
    }

    // The lines with messages: module and procedure annotations, then every
    // error message, each on the line of its position.
    void get_line_seq_for_file(db::message_seqs::seq errors, db::message_seqs::seq subp_annotations,
                               file_tables& result) {
        line_to_messages_mapping* lines = make_in_current<line_to_messages_mapping>();
        line_with_messages_seqs::var_seq* line_list =
            make_record<line_with_messages_seqs::var_seq>();
        // Adds a message to the record of its line and makes that record when the line is seen for
        // the first time. The record is entered both in the mapping, for lookup by line, and in
        // the list, for the page order.
        auto place = [&](const db::message_record* msg, utils::messages::source_position srcpos) {
            const utils::natural line = line_of(srcpos);
            within_pool in_records(*records_pool_);
            if (line_with_messages_rec** found =
                    line_to_messages_mappings::lookup_optional_ptr(*lines, line)) {
                db::message_seqs::append(*(*found)->var_messages,
                                         const_cast<db::message_record*>(msg));
                return;
            }
            line_with_messages_rec* rec = make_record<line_with_messages_rec>();
            rec->line = line;
            rec->var_messages = make_record<db::message_seqs::var_seq>();
            db::message_seqs::append(*rec->var_messages, const_cast<db::message_record*>(msg));
            {
                // The mapping's storage belongs to the caller's per-file pool.
                within_pool in_caller(*caller_pool_);
                line_to_messages_mappings::insert(*lines, line, rec);
            }
            // The inner guard has ended with its block, so the list grows in the records' pool
            // again.
            line_with_messages_seqs::append(*line_list, rec);
        };
        for (db::message_record* msg : db::message_seqs::view(subp_annotations)) {
            const utils::messages::source_position srcpos =
                handle_.get_source_position_for_subp_annotation(file_rec_, *msg);
            const subkind k = msg->message_key.message_kind;
            // Other annotations get no place in the line table; the procedure's own list, set in
            // handle_subp_annotation, is where they are found.
            if (k == MODULE_ANNOTATION || k == PROCEDURE_ANNOTATION) place(msg, srcpos);
        }
        // Errors go in after the annotations. The later sort by message index is stable, so this
        // order remains only between messages of equal index.
        for (db::message_record* msg : db::message_seqs::view(errors))
            place(msg, handle_.get_source_position_for_error_message(file_rec_, *msg));

        within_pool in_records(*records_pool_);
        result.line_seq = sort_lines(line_list->freeze());
        for (line_with_messages_rec* rec : line_with_messages_seqs::view(result.line_seq)) {
            // The mapping points to these same records, so the frozen and sorted messages are also
            // there for a lookup by line.
            rec->messages = rec->var_messages->freeze();
            sort_by_index(rec->messages);
        }
        result.line_mapping = lines;
    }

    // Freezes the module list and each module's procedures, sorted.
    module_seq finish_modules() {
        // Each module's procedures are frozen and sorted, then the modules themselves. For modules
        // adopted from a gone file this replaces the older procedure list. Records made afterwards
        // would not be in the frozen lists.
        within_pool in_records(*records_pool_);
        module_seq modules = modules_.freeze();
        for (module_rec* m : module_seqs::view(modules))
            m->list_of_procs = sort_procs(m->var_list_of_procs->freeze());
        return sort_modules(modules);
    }

    mod_to_mod_info_mapping* module_mapping() const { return module_mapping_; }

    // This file took over a gone file (it is its rename).
    bool is_rename() const { return taken_over_file_ != nullptr; }

    // The messages of the gone file that this file, its rename, does not
    // report although another file does, counted as dropped here: the gone
    // file's tables left every message still reported to its rename (see
    // handle_be_message) and counted those that no file reports any more.
    void handle_messages_lost_in_rename(const db::files_to_messages::mapping& base,
                                        const message_identity_set& reported_here) {
        if (taken_over_file_ == nullptr) return;
        for (const db::message_record* msg :
             db::message_seqs::view(list_of(&base, taken_over_file_->file_rec.source_id))) {
            // Take three messages of the gone file. One that nobody reports any more was already
            // counted as dropped in that file's build; one reported here is counted as this file's
            // own. Only the third, reported by another file alone, is left to be counted here, so
            // none is counted twice.
            if (!in_inspection(current_id_, msg->inspection_range) || reported_here.has(*msg))
                continue;
            handle_one_dropped_message(
                *msg,
                st::db_message_leveling_and_suppression::calculate_message_probability_level(*msg));
        }
    }

    // An object in the pool of the file's records.
    template <class T>
    T* make_record() {
        // Names its pool directly, so the result does not depend on which guard is in force at the
        // call.
        void* where = records_pool_->allocate(sizeof(T), alignof(T));
        return ::new (where) T();
    }

    // An object in the caller's current pool.
    template <class T>
    T* make_in_current() {
        void* where = caller_pool_->allocate(sizeof(T), alignof(T));
        return ::new (where) T();
    }

private:
    const run_context& run_;
    const db::db_handle& handle_;
    const db::source_history_record& file_rec_;
    db::inspection_id_type current_id_;
    file_info_ptr file_;
    dir_ptr dir_;
    bool is_dropped_file_;
    // A gone file whose page path a current file takes (its rename).
    bool taken_over_;
    // The gone file this current file took over, or null.
    file_info* taken_over_file_ = nullptr;
    // The file's source file, and the dropped one it goes on from.
    std::vector<db::source_file_id_type> files_seen_;
    utils::natural cached_line_ = max_line;
    utils::natural cached_index_ = 0;
    module_seqs::var_seq modules_;
    // Null until check_for_renamed_file_and_init_data has run, and get_module_info dereferences
    // it, so that call must precede the handling of messages.
    mod_to_mod_info_mapping* module_mapping_ = nullptr;
    // The pool current when the build began, which holds the line and age
    // mappings.
    utils::storage_management::named_pool_ptr caller_pool_ =
        utils::storage_management::varying_pools::debug::get_current_pool();
    // The pool of the module, procedure and line records.  The long-lived
    // pool while they may outlive the build: a dropped file's tables stay
    // for its rename, and a renamed file's records join the dropped file's
    // mappings.  A current file's own records go to the caller's pool, so
    // that they go with the file when the caller frees it (the records own
    // no memory outside that pool but the mappings' entries).
    utils::storage_management::named_pool_ptr records_pool_ = &long_lived_html_listing_pool();
};

}  // namespace

file_tables build_message_representation_for_file(
    run_context& run, const db::source_history_record& file_rec, file_info_ptr current_file_info,
    dir_ptr current_dir_info, const file_messages& messages, dropped_file_mapping* dropped_files) {
    if (current_file_info == nullptr || current_dir_info == nullptr)
        throw utils::constraint_error("null file or directory record");
    // Decided once by the presence at this moment. A gone file has to be built while it is still
    // IS_DROPPED, as HAS_BEEN_RENAMED would send it down the path of a current file.
    const bool is_dropped_file = is_dropped(current_file_info->presence);
    file_builder b(run, file_rec, current_file_info, current_dir_info, is_dropped_file);
    b.check_for_renamed_file_and_init_data(dropped_files);

    // A current file's messages are counted, aged and shown as the file
    // saw them; a dropped file's as stored.
    db::message_seqs::seq errors = list_of(messages.error_messages_for_files, file_rec.source_id);
    if (!is_dropped_file) errors = b.seen_here(errors);
    const db::message_seqs::seq subp_annotations =
        list_of(messages.subp_annotations_for_files, file_rec.source_id);
    file_tables result;
    result.message_age_mapping = b.make_in_current<message_to_age_mapping>();
    // Annotations come before errors, so that procedures have their positions and their dropped
    // mark before messages are counted on them.
    for (db::message_record* msg : db::message_seqs::view(subp_annotations))
        b.handle_subp_annotation(*msg, messages.annotations_for_procedures);
    // handle_be_message depends on this order twice: for the first message of each kind and for
    // the index shared by a line.
    b.sort_by_index(errors);
    for (db::message_record* msg : db::message_seqs::view(errors))
        b.handle_be_message(*msg, *result.message_age_mapping);
    b.get_line_seq_for_file(errors, subp_annotations, result);

    // Looks for messages that the comparison inspection had and this file no longer has. A gone
    // file's messages have already been classified above, and comparing an inspection with itself
    // would find nothing.
    if (!is_dropped_file && run.settings().has_history_database &&
        db::is_valid_inspection_id(run.comparison_id()) &&
        run.current_id() != run.comparison_id()) {
        const db::files_to_messages::mapping& base = run.comparison_messages();
        const bool in_base = file_in_current_inspection_has_dropped_messages(run, file_rec, base);
        // A renamed file may be absent from the comparison inspection under its own id, yet its
        // predecessor's messages must still be looked at.
        if (in_base || b.is_rename()) {
            const message_identity_set current(errors);
            b.handle_messages_lost_in_rename(base, current);
            // Gone from this file even when another file (a second body of
            // the same module) still reports the same message.
            const db::message_seqs::seq base_messages =
                in_base ? list_of(&base, file_rec.source_id) : db::message_seqs::empty();
            for (db::message_record* base_msg : db::message_seqs::view(base_messages)) {
                if (current.has(*base_msg)) continue;
                const db::message_record* msg = b.seen_here(base_msg);
                const severity_level level =
                    st::db_message_leveling_and_suppression::calculate_message_probability_level(
                        *msg);
                // Filtering before the call keeps messages that are not shown from making module
                // and procedure records.
                if (!is_interesting_dropped_message(*msg, level)) continue;
                b.handle_one_dropped_message(*msg, level);
                // Holds messages from the file's own comparison list. Those that
                // handle_messages_lost_in_rename finds are counted but not entered here.
                result.dropped_messages.push_back(msg);
            }
        }
    }

    // Comes last because dropped messages can still add modules and procedures, and those must be
    // in the lists before they are frozen.
    result.module_list = b.finish_modules();
    result.module_mapping = b.module_mapping();
    return result;
}

// The read-only counterpart of get_proc_info: the same kinds and names are turned away, but an
// unknown module or procedure gives null instead of a new record.
proc_ptr find_proc_info(const run_context& run, const mod_to_mod_info_mapping& modules,
                        const db::message_record& msg) {
    const subkind k = msg.message_key.message_kind;
    if (k == MODULE_ANNOTATION || k == END_MODULE_ANNOTATION) return null_proc_ptr;
    const db::db_handle& h = run.database();
    const spelling proc_name = h.message_procedure(msg);
    const spelling module_name = h.message_module(msg);
    if (!utils::spellings::is_proper_spelling(proc_name) ||
        !utils::spellings::is_proper_spelling(module_name))
        return null_proc_ptr;
    const module_rec* m = module_mappings::lookup(modules, module_name, false);
    if (m == nullptr || m->proc_mapping == nullptr) return null_proc_ptr;
    return proc_mappings::lookup(*m->proc_mapping, proc_name, false);
}

void update_error_counts(lineage_enum lineage, severity_level level, dir_ptr dir,
                         file_info_ptr file, module_ptr module, proc_ptr proc) {
    // Both tests stand before the first increment, so a failing call leaves all four records
    // unchanged. The four must grow together: move_counts later subtracts a file's counts from its
    // directory and relies on their being included there.
    if (dir == nullptr || file == nullptr || module == nullptr || proc == nullptr)
        throw utils::constraint_error("null table record");
    if (!is_countable_level(level)) throw utils::constraint_error("level outside LOW .. HIGH");
    dir->error_counts[lineage][level] += 1;
    file->error_counts[lineage][level] += 1;
    module->error_counts[lineage][level] += 1;
    proc->error_counts[lineage][level] += 1;
}

std::string date_of_first_appearance_on_page(const run_context& run,
                                             const db::source_history_record& file_rec,
                                             const db::message_record& seen) {
    // Looks for an earlier sighting among the files that preceded this one on its page. If the
    // message's own range begins at 7 and an earlier file had it at 4, the date of 4 is returned;
    // a first sighting at 7 or later falls through to the message's own date.
    const std::span<const db::file_inspections> earlier = run.page_lineage(file_rec.source_id);
    if (!earlier.empty()) {
        const std::optional<db::inspection_id_type> first =
            run.database().first_occurrence_in(seen, earlier);
        // The test for an empty range must come before min_element, which needs an element to
        // return.
        if (first && !utils::arithmetic::number_sets::is_empty_set(seen.inspection_range) &&
            *first < utils::arithmetic::saturating_big_ints::big_int_to_signed(
                         utils::arithmetic::number_sets::min_element(seen.inspection_range)))
            return run.database().date_and_time_of_inspection(*first, false);
    }
    return db::date_of_first_appearance(seen);
}

bool display_msg_as_new(const message_to_age_mapping* ages, const db::message_record& msg,
                        bool with_database) {
    if (!with_database) return false;
    // A null mapping and a message without an entry both count as not new.
    if (ages == nullptr) return false;
    const age_rec* age = message_to_age_mappings::lookup_optional_ptr(*ages, msg);
    return age != nullptr && age->is_new;
}

}  // namespace st::message_tables

namespace st::html_messages {

utils::spellings::spelling empty_spelling() {
    // Interned at the first call rather than at program start, so it does not depend on the order
    // in which static objects of different source files are set up.
    static const utils::spellings::spelling empty = utils::spellings::intern("");
    return empty;
}

bool message_is_countable_error(const db::message_record& m,
                                be::be_messages::message_severity_level level) {
    using be::be_messages::message_severity_level;
    // The one rule for what enters the error counts: a warning or check with a level from LOW to
    // HIGH. The comparison relies on the enumeration rising in that order. update_error_counts
    // refuses other levels, so callers ask here first.
    return level >= message_severity_level::LOW && level <= message_severity_level::HIGH &&
           be::be_messages::is_warning_or_check(m.message_key.message_kind);
}

bool has_no_package(utils::spellings::spelling package_name) {
    return !utils::spellings::is_proper_spelling(package_name) || package_name == empty_spelling();
}

}  // namespace st::html_messages
