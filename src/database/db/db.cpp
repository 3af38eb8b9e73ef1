/*
 * Supplies the shared helpers beneath the history database: range-checked inspection ids, message
 * identity and hashing, file sets per partition, and the names files are stored and dated under.
 * The partition functions share one mapping, reached through partitions(), and pick the current
 * entry from the configuration's partition number at each call. A set comes into being when the
 * first file is added; until then lookups answer false and reinitialising does nothing. The name
 * functions keep no state of their own and work from their arguments and the configuration.
 */
#include "db/db.hpp"

#include "st/inspection_configuration.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/strings.hpp"

namespace db {

namespace sb = utils::arithmetic::saturating_big_ints;
using utils::spellings::hash_spelling;

// ------------------------------------------------------------ identifiers

bool is_valid_inspection_id(inspection_id_type id) { return id != no_inspection_id; }

std::string image(inspection_id_type id, bool diffable) {
    return diffable ? "???" : utils::image(id);
}

sb::big_int id_to_big_int(inspection_id_type id) {
    // The sentinel no_inspection_id is above the upper bound, so it raises here as well; callers
    // that may hold it must test for it first.
    if (id < 1 || id > max_range_inspection_id)
        utils::exceptions::raise_exception<utils::constraint_error>(
            "inspection id " + utils::image(id) + " is outside 1 .. " +
            utils::image(max_range_inspection_id));
    return sb::integer_to_big_int(id);
}

bool is_in_range(inspection_id_type id, int_set range) {
    return utils::arithmetic::number_sets::int_is_in(id_to_big_int(id), range);
}

// ------------------------------------------------------------ records

bool operator==(const message_record& a, const message_record& b) {
    return a.message_key.message_kind == b.message_key.message_kind &&
           a.message_key.key == b.message_key.key &&
           a.message_key.locator_id == b.message_key.locator_id &&
           a.message_key_seq == b.message_key_seq;
}

// Built from the fields that operator== compares, so equal records hash alike. The parts are
// simply added: locator 5 with repetition 1 collides with locator 4 with repetition 2 for the same
// key and subkind, and equality then tells them apart.
utils::hash_value computed_hash(const message_record& m) {
    return computed_hash(m.message_key) + static_cast<utils::hash_value>(m.message_key_seq);
}

bool key_equals(const message_key_record& a, const message_key_record& b) {
    return a.message_kind == b.message_kind && a.key == b.key && a.locator_id == b.locator_id;
}

utils::hash_value computed_hash(const message_key_record& k) {
    return hash_spelling(k.key) + static_cast<utils::hash_value>(k.locator_id) +
           static_cast<utils::hash_value>(k.message_kind);
}

std::string_view text(spelling s) {
    return utils::spellings::is_proper_spelling(s) ? utils::spellings::string_ref(s)
                                                   : std::string_view();
}

utils::storage_management::subpools::subpool& database_pool() {
    // Held by reference to a heap object that is never deleted, so the pool outlives static
    // destruction at program exit.
    static auto& pool = *new utils::storage_management::subpools::subpool("Database_Pool");
    return pool;
}

// ------------------------------------------------------------ partition files

namespace {

// Returns a reference to the pointer itself, which lets reset_partition_files put a new mapping in
// its place.
partition_to_files::mapping*& partitions() {
    static auto* m = new partition_to_files::mapping();
    return m;
}

std::int32_t current_partition() {
    return st::inspection_configuration::inspection().partition_number;
}

}  // namespace

partition_to_files::mapping& files_in_partitions_mapping() { return *partitions(); }

void reinit_partition_files() {
    utils::storage_management::varying_pools::within_pool in_database(database_pool());
    // The set is emptied but stays in the mapping, so a later add_file_to_partition reuses it
    // instead of making another.
    if (file_sets::set* const* set =
            partition_to_files::lookup_optional_cptr(*partitions(), current_partition()))
        file_sets::remove_all(**set);
}

void add_file_to_partition(source_history_id_type file) {
    utils::storage_management::varying_pools::within_pool in_database(database_pool());
    file_sets::set** set =
        partition_to_files::lookup_optional_ptr(*partitions(), current_partition());
    // The mapping stores pointers to sets. On a miss, insert_ptr gives back the slot of the new
    // entry, so the insertion below works the same for old and new sets.
    if (set == nullptr)
        set = partition_to_files::insert_ptr(*partitions(), current_partition(),
                                             new file_sets::set());
    file_sets::insert(**set, file);
}

bool file_in_current_partition(const source_history_record& source) {
    return file_in_partition(source, current_partition());
}

bool file_in_partition(const source_history_record& source, std::int32_t partition) {
    file_sets::set* const* set = partition_to_files::lookup_optional_cptr(*partitions(), partition);
    // A partition without a set holds no files, so the null test must come before the dereference.
    return set != nullptr && file_sets::is_present(**set, source.history_id);
}

void reset_partition_files() {
    // The sets' nodes and the mapping's buckets are in the database pool;
    // the set and mapping objects themselves are ours to free.
    partition_to_files::mapping* old = partitions();
    // The mapping holds plain pointers, so the sets are deleted while it can still be walked,
    // before the mapping itself goes.
    partition_to_files::iterate(*old, [](std::int32_t, file_sets::set* set) { delete set; });
    delete old;
    partitions() = new partition_to_files::mapping();
}

// ------------------------------------------------------------ names

std::string timestamp_string(std::string_view timestamp, bool diffable) {
    return diffable ? std::string(default_date) : std::string(timestamp);
}

std::string name_for_timestamp(std::string_view file_string) {
    const utils::files::zip_location where = utils::files::check_in_zip_archive(file_string);
    // Cuts the name just before slash_loc: for "lib/a.jar/b.class" with slash_loc 9 the result is
    // "lib/a.jar".
    if (where.is_zip)
        return std::string(file_string.substr(0, static_cast<std::size_t>(where.slash_loc)));
    return std::string(file_string);
}

spelling path_relative_to_library(spelling file) {
    const auto& config = st::inspection_configuration::inspection();
    const std::string_view name = utils::spellings::string_ref(file);
    const std::string lib_dir =
        utils::files::get_dev_dir(utils::spellings::string_ref(config.library_file_name));
    if (!utils::strings::is_prefix(lib_dir, name)) return file;
    const std::string_view rel = name.substr(lib_dir.size());
    if (config.partition_count > 0) {
        const std::string orig_dir =
            utils::files::get_dev_dir(utils::spellings::string_ref(config.original_library_file));
        // The second prefix is tested against what is left after the first cut, not the full name.
        // With lib_dir "/w/out/" and orig_dir "src/", "/w/out/src/a.c" becomes "src/a.c" and then
        // "a.c"; without partitions it stays "src/a.c".
        if (utils::strings::is_prefix(orig_dir, rel))
            return utils::spellings::intern(rel.substr(orig_dir.size()));
    }
    return utils::spellings::intern(rel);
}

}  // namespace db
