/*
 * Builds and queries the in-memory tables of directories, files, messages and procedures that the
 * HTML listings are made from. During collection get_dir_info finds or creates a directory record
 * and create_new_file_info appends each file to that directory and to the overall list;
 * finish_overview_preparation then freezes and sorts those lists. Records and list growth go to
 * one long-lived pool, so the pointers shared between lists and mappings stay usable. Counts are
 * split by lineage and severity, from which base and current totals are derived. A separate
 * mapping keyed by page path links dropped files to current ones, which is how renames are told
 * from new files.
 */
#include "st/message_tables.hpp"

#include <algorithm>
#include <new>

#include "db/xml/database.hpp"
#include "st/html_listings.hpp"
#include "st/inspection_configuration.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/strings.hpp"

namespace st::message_tables {

namespace {

using be::be_messages::severity_array;
using within_pool = utils::storage_management::varying_pools::within_pool;

constexpr severity_level severities[] = {severity_level::LOW, severity_level::MEDIUM, severity_level::HIGH};
constexpr lineage_enum lineages[] = {lineage_enum::UNCHANGED, lineage_enum::ADDED, lineage_enum::DROPPED};

// Returns its argument, so a null test can sit inside an expression; a null pointer raises
// constraint_error instead of being dereferenced.
template <class T>
const T* checked(const T* p) {
    if (p == nullptr) throw utils::constraint_error("null table record");
    return p;
}

// A new object in the long-lived pool.
template <class T>
T* make_long_lived() {
    // The guard must precede the allocation, because the varying pool draws from whichever pool is
    // current. The object is built in place, and no code here destroys it.
    within_pool in_long_lived(long_lived_html_listing_pool());
    void* where = utils::storage_management::varying_pools::the_varying_pool().allocate(sizeof(T), alignof(T));
    return ::new (where) T();
}

// Three-way comparison of the ASCII-lower-cased texts, byte by byte as
// unsigned characters, a proper prefix first.
int compare_lower(std::string_view a, std::string_view b) {
    // Only the common length is compared, then the sizes decide: "ab" against "ABC" gives -1. The
    // unsigned casts put bytes above 127 after ASCII whether or not plain char is signed.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(utils::strings::to_lower(a[i]));
        const auto cb = static_cast<unsigned char>(utils::strings::to_lower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The lower-cased order, the exact text breaking ties.
bool less_text(std::string_view a, std::string_view b) {
    // "Makefile" and "makefile" are equal in lower case, so the exact text puts "Makefile" first.
    // Without the tie-break their order would follow the input order.
    const int c = compare_lower(a, b);
    return c != 0 ? c < 0 : a < b;
}

template <class Seqs, class Less>
typename Seqs::seq sort_seq(typename Seqs::seq s, Less less) {
    // The sort works on the sequence's own elements through the view, so the returned handle is
    // the one passed in, now in order.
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
// A renamed record counts as base-only too, just like a dropped one.
bool is_only_in_base_inspection(dropped_enum d) { return is_dropped(d) || has_been_renamed(d); }

utils::storage_management::subpools::subpool& long_lived_html_listing_pool() {
    // Created on first use and deliberately never deleted, so records in it remain valid even
    // during static destruction.
    static auto* pool = new utils::storage_management::subpools::subpool("Long_Lived_Html_Listing_Pool");
    return *pool;
}

void initialize() {
    (void)long_lived_html_listing_pool();
    proc_mappings::initialize();
    module_mappings::initialize();
    dir_mappings::initialize();
    dropped_file_mappings::initialize();
}

// ------------------------------------------------------------ orders

std::string short_dir_name(std::string_view dir) {
    // Shortens a path for display and sorting. One trailing slash and then a trailing "/." are
    // removed, and whatever becomes empty, such as "/", is shown as ".".
    if (dir.empty()) return ".";
    std::string_view s = dir;
    if (s.back() == '/') s.remove_suffix(1);
    if (s.size() >= 2 && s.substr(s.size() - 2) == "/.") s.remove_suffix(2);
    if (s.empty()) return ".";
    int slashes = 0;
    // Scans from the right. "/a/b/c/d" reaches its third slash before b and gives ".../b/c/d".
    for (std::size_t i = s.size(); i-- > 0;) {
        if (s[i] != '/') continue;
        ++slashes;
        // A "." component ends the scan early and only what follows it is kept: "src/./lib/x"
        // gives "lib/x" and "./src" gives "src". In "../src" the dot is preceded by another dot,
        // so the text stays whole.
        if (i >= 1 && s[i - 1] == '.' && (i == 1 || s[i - 2] == '/')) return std::string(s.substr(i + 1));
        if (slashes == 3) return "..." + std::string(s.substr(i));
    }
    return std::string(s);
}

// Orders by base name without regard to case, then by exact base name, then by full path, so
// "a/util.c" comes before "b/util.c".
bool less_file_info_ptrs(const file_info* a, const file_info* b) {
    const std::string na = utils::files::get_file_name(utils::spellings::string_ref(checked(a)->file_name));
    const std::string nb = utils::files::get_file_name(utils::spellings::string_ref(checked(b)->file_name));
    const int c = compare_lower(na, nb);
    if (c != 0) return c < 0;
    if (na != nb) return na < nb;
    return db::text(a->file_name) < db::text(b->file_name);
}

// Orders by the shortened name that readers see. "/x/a/b/c" and "/y/a/b/c" both shorten to
// ".../a/b/c", so the full path must break the tie.
bool less_dir_ptrs(const dir_rec* a, const dir_rec* b) {
    const std::string_view da = db::text(checked(a)->dir_name);
    const std::string_view db_ = db::text(checked(b)->dir_name);
    const int c = compare_lower(short_dir_name(da), short_dir_name(db_));
    return c != 0 ? c < 0 : da < db_;
}

bool less_module_ptrs(const module_rec* a, const module_rec* b) {
    return less_text(db::text(checked(a)->module_name), db::text(checked(b)->module_name));
}

bool less_proc_ptrs(const proc_rec* a, const proc_rec* b) {
    return less_text(db::text(checked(a)->proc_name), db::text(checked(b)->proc_name));
}

// Only the line number counts; records with equal lines keep their input order because the sort is
// stable.
bool less_line_ptrs(const line_with_messages_rec* a, const line_with_messages_rec* b) {
    return checked(a)->line < checked(b)->line;
}

file_info_seq sort_files(file_info_seq s) { return sort_seq<file_info_seqs>(s, less_file_info_ptrs); }
dir_seq sort_directories(dir_seq s) { return sort_seq<dir_seqs>(s, less_dir_ptrs); }
module_seq sort_modules(module_seq s) { return sort_seq<module_seqs>(s, less_module_ptrs); }
proc_seq sort_procs(proc_seq s) { return sort_seq<proc_seqs>(s, less_proc_ptrs); }
line_with_messages_seq sort_lines(line_with_messages_seq s) {
    return sort_seq<line_with_messages_seqs>(s, less_line_ptrs);
}

// ------------------------------------------------------------ counts

utils::natural calculate_base(const error_counts_array& ec, severity_level s) {
    // The base inspection had the unchanged and the dropped messages, the current one has the
    // unchanged and the added. With 5 unchanged, 2 added and 1 dropped, the base count is 6 and
    // the current count is 7.
    return ec[lineage_enum::UNCHANGED][s] + ec[lineage_enum::DROPPED][s];
}
utils::natural calculate_now(const error_counts_array& ec, severity_level s) {
    return ec[lineage_enum::UNCHANGED][s] + ec[lineage_enum::ADDED][s];
}
utils::natural calculate_base_for_chk(subkind chk, severity_level s, const summary_counts_array& sum) {
    return sum[lineage_enum::UNCHANGED][chk][s] + sum[lineage_enum::DROPPED][chk][s];
}
utils::natural calculate_now_for_chk(subkind chk, severity_level s, const summary_counts_array& sum) {
    return sum[lineage_enum::UNCHANGED][chk][s] + sum[lineage_enum::ADDED][chk][s];
}

// Sums every lineage, dropped messages included: with 5 unchanged, 2 added and 1 dropped this
// gives 8, while check_now_count_for_file gives 7.
utils::natural check_count_for_file(subkind chk, const file_info* file) {
    utils::natural n = 0;
    for (lineage_enum l : lineages) n += sum_severity_array(checked(file)->file_error_summary[l][chk]);
    return n;
}
utils::natural check_now_count_for_file(subkind chk, const file_info* file) {
    utils::natural n = 0;
    for (severity_level s : severities) n += calculate_now_for_chk(chk, s, checked(file)->file_error_summary);
    return n;
}
utils::natural check_count_for_proc(subkind chk, const proc_rec* proc) {
    utils::natural n = 0;
    for (lineage_enum l : lineages) n += sum_severity_array(checked(proc)->proc_error_summary[l][chk]);
    return n;
}
utils::natural sum_severity_array(const severity_array& a) {
    return a[severity_level::LOW] + a[severity_level::MEDIUM] + a[severity_level::HIGH];
}
// Dropped messages are left out, so a file with nothing but dropped ones yields false here and
// true in file_has_any_messages.
bool file_has_now_messages(const file_info* file) {
    const error_counts_array& ec = checked(file)->error_counts;
    return sum_severity_array(ec[lineage_enum::UNCHANGED]) + sum_severity_array(ec[lineage_enum::ADDED]) > 0;
}
bool file_has_any_messages(const file_info* file) { return sum_all(checked(file)->error_counts) > 0; }
bool proc_has_any_messages(const proc_rec* proc) { return sum_all(checked(proc)->error_counts) > 0; }

void set_file_availability(file_info* file, availability_enum available) {
    (void)checked(file);
    file->file_available = available;
}

// ------------------------------------------------------------ directory and file lists

dir_ptr get_dir_info(spelling file_name, var_dir_seq& all_dirs, dir_to_dir_info_mapping& dirs) {
    // The directory name is interned so that it can serve as the mapping key; files of one
    // directory therefore share one record.
    const spelling dir_name = utils::spellings::intern(utils::files::get_dir(utils::spellings::string_ref(file_name)));
    if (dir_rec* found = dir_mappings::lookup(dirs, dir_name, false)) return found;
    dir_rec* dir = make_long_lived<dir_rec>();
    dir->dir_name = dir_name;
    dir->var_file_list = make_long_lived<var_file_info_seq>();
    // The mapping and the list may grow on insertion and take memory from the current pool, so the
    // long-lived pool has to be current for both calls.
    within_pool in_long_lived(long_lived_html_listing_pool());
    dir_mappings::insert(dirs, dir_name, dir);
    dir_seqs::append(all_dirs, dir);
    return dir;
}

// One record is shared by the directory's list and the overall list, so a later change to it, such
// as its availability, shows in both.
file_info_ptr create_new_file_info(const db::source_history_record& file_rec, dir_ptr dir,
                                   var_file_info_seq& all_files, dropped_enum is_dropped) {
    (void)checked(dir);
    file_info* file = make_long_lived<file_info>();
    file->file_name = db::xml::database::source_file_name(file_rec);
    file->file_rec = file_rec;
    // The copied record must not keep the link into the hash chain that the original belongs to.
    file->file_rec.same_hash_chain = nullptr;
    file->is_dropped = is_dropped;
    within_pool in_long_lived(long_lived_html_listing_pool());
    file_info_seqs::append(*dir->var_file_list, file);
    file_info_seqs::append(all_files, file);
    return file;
}

// Call this once collection is over: the directories' file_list is set only here, and
// dir_contains_only_renamed_files throws while it is null.
overview_lists finish_overview_preparation(var_file_info_seq& all_files, var_dir_seq& all_dirs) {
    within_pool in_long_lived(long_lived_html_listing_pool());
    overview_lists result;
    result.all_dirs = all_dirs.freeze();
    result.all_files = all_files.freeze();
    for (dir_rec* dir : dir_seqs::view(result.all_dirs)) {
        if (dir->var_file_list == nullptr) throw utils::constraint_error("directory without file list");
        dir->file_list = sort_files(dir->var_file_list->freeze());
    }
    // The returned handles can be ignored because both sorts reorder the frozen sequences in
    // place.
    sort_directories(result.all_dirs);
    sort_files(result.all_files);
    return result;
}

// ------------------------------------------------------------ dropped and renamed files

namespace {

// Two file records that lead to the same page get the same interned key, which is what lets a
// dropped file be matched with a current one. An empty path would make unrelated files collide, so
// it throws.
spelling page_path(const db::source_history_record& file_rec) {
    const std::string path = st::html_listings::nick_name_from_html_root(file_rec);
    if (path.empty()) throw utils::constraint_error("empty page path");
    return utils::spellings::intern(path);
}

// Whether the inspection is in the range; false for an id that names no
// inspection.
bool in_inspection(db::inspection_id_type id, db::int_set range) {
    // The id is validated and bounded before the range lookup, and short-circuiting keeps
    // is_in_range from seeing an unsuitable id.
    return db::is_valid_inspection_id(id) && id >= 1 && id <= db::max_range_inspection_id && db::is_in_range(id, range);
}

}  // namespace

dropped_file_mapping* new_empty_dropped_file_mapping() { return make_long_lived<dropped_file_mapping>(); }

void update_dropped_file_mapping(dropped_file_mapping* mapping, const db::source_history_record& file_rec,
                                 file_info_ptr file, module_seq module_list, mod_to_mod_info_mapping* module_mapping,
                                 line_with_messages_seq line_seq) {
    if (mapping == nullptr) throw utils::constraint_error("null dropped-file mapping");
    // Filed under the page path, not the source id, so find_dropped_file can reach it from a
    // different record of the same page.
    const spelling key = page_path(file_rec);
    dropped_file_rec* dropped = make_long_lived<dropped_file_rec>();
    *dropped = {file, module_list, module_mapping, line_seq};
    dropped_file_mappings::insert(*mapping, key, dropped);
}

// Gives null when no dropped file has this page path; file_is_a_rename relies on that.
dropped_file_ptr find_dropped_file(const dropped_file_mapping* mapping, const db::source_history_record& file_rec) {
    if (mapping == nullptr) throw utils::constraint_error("null dropped-file mapping");
    return dropped_file_mappings::lookup(*mapping, page_path(file_rec), false);
}

bool file_is_a_rename(const db::source_history_record& file_rec, const dropped_file_mapping* mapping) {
    return find_dropped_file(mapping, file_rec) != null_dropped_file_ptr;
}

bool file_is_new(const file_info* file, db::inspection_id_type old_inspection_id) {
    (void)checked(file);
    // The validity test on the old id is needed because in_inspection is false for an invalid id,
    // and its negation would then make every current file new. If the old inspection is 3, a
    // current file is new only when its range lacks 3.
    return utils::spellings::is_proper_spelling(st::inspection_configuration::inspection().database_path) &&
           db::is_valid_inspection_id(old_inspection_id) && is_in_current_inspection(file->is_dropped) &&
           !in_inspection(old_inspection_id, db::xml::database::source_file_inspection_range(file->file_rec));
}

// A renamed file also lacks the old inspection in its range, so the mapping is consulted to
// exclude it.
bool file_is_truly_new_not_rename(const file_info* file, db::inspection_id_type old_inspection_id,
                                  const dropped_file_mapping* mapping) {
    return file_is_new(file, old_inspection_id) && !file_is_a_rename(file->file_rec, mapping);
}

bool dir_contains_only_renamed_files(const dir_rec* dir) {
    // A list that is not frozen yet is an error rather than an empty directory. A list without
    // files that passes this test yields true.
    if (file_info_seqs::is_null_seq(checked(dir)->file_list))
        throw utils::constraint_error("directory file list not frozen");
    for (const file_info* f : file_info_seqs::view(dir->file_list))
        if (!has_been_renamed(f->is_dropped)) return false;
    return true;
}

bool file_in_current_inspection_has_dropped_messages(const db::source_history_record& file_rec,
                                                     db::inspection_id_type old_inspection_id,
                                                     const db::files_to_messages::mapping& base_messages) {
    // Needs both that the file was part of the old inspection and that base messages are recorded
    // under its source id.
    return in_inspection(old_inspection_id, db::xml::database::source_file_inspection_range(file_rec)) &&
           db::files_to_messages::lookup_optional_ptr(base_messages, file_rec.source_id) != nullptr;
}

bool is_interesting_dropped_message(const db::message_record& msg, severity_level level,
                                    db::inspection_id_type inspection_id) {
    // The kind test is an inclusive range over enumerator values, so it depends on their
    // declaration order. Level and kind are checked before printability is asked for.
    const int kind = static_cast<int>(msg.message_key.message_kind);
    return !in_inspection(inspection_id, msg.inspection_range) && level >= severity_level::LOW &&
           level <= severity_level::HIGH && kind >= static_cast<int>(subkind::NON_ANALYZED_CALL_WARNING) &&
           kind <= static_cast<int>(subkind::DEAD_EDGE_WARNING) &&
           st::html_listings::message_is_printable(msg, level);
}

}  // namespace st::message_tables

namespace st::html_messages {

utils::spellings::spelling empty_spelling() {
    // Interned on first call and then reused, so has_no_package can compare spellings instead of
    // text.
    static const utils::spellings::spelling empty = utils::spellings::intern("");
    return empty;
}

bool message_is_countable_error(const db::message_record& m, be::be_messages::message_severity_level level) {
    using be::be_messages::message_severity_level;
    // Printability plays no part here, unlike in is_interesting_dropped_message.
    return level >= message_severity_level::LOW && level <= message_severity_level::HIGH &&
           be::be_messages::is_warning_or_check(m.message_key.message_kind);
}

bool has_no_package(utils::spellings::spelling package_name) {
    return !utils::spellings::is_proper_spelling(package_name) || package_name == empty_spelling();
}

}  // namespace st::html_messages
