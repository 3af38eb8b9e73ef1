/*
 * Holds the in-memory records of the history database and the functions that add and find them.
 * Adding works by building a key record and calling the table's include, which yields the equal
 * stored record or makes a new one that the traits then number and enter in an id map. Records
 * refer to each other by id, from file to version and from message and version to occurrence, so
 * the referenced record has to be stored first. Many adding functions also stamp the record with
 * the current inspection id, which must be set before. All of them share one set of tables that
 * reset() replaces as a whole.
 */
#include "db/xml/database.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_map>

#include "st/inspection_configuration.hpp"
#include "std_output/impure.hpp"
#include "utils/arithmetic/number_sets.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace db::xml::database {

namespace {

using utils::spellings::hash_spelling;
using utils::spellings::is_proper_spelling;
using in_pool = utils::storage_management::varying_pools::within_pool;

// Never destroyed: the storage lives until the program ends.
tables* new_tables() {
    // The memory comes from the database pool and the object is built in place, so size and
    // alignment have to be passed by hand.
    return ::new (database_pool().allocate(sizeof(tables), alignof(tables))) tables();
}

// Returns a reference to the pointer itself, so that reset() can put a new set of tables in its
// place. The first call creates the first set.
tables*& current_tables() {
    static tables* t = new_tables();
    return t;
}

// Counts up whenever a generated file is added or the tables are reset, and never goes back. A
// reader that remembers the number can tell by comparing whether what it derived from the
// generated files is out of date.
std::uint64_t& generation_of_generated_files() {
    static std::uint64_t generation = 0;
    return generation;
}

// The time-stamp images looked at in one inspection, by file name.
struct timestamp_images {
    // Tells which inspection the images belong to. file_timestamp_image compares it with the
    // current id and empties the map when they differ.
    inspection_id_type inspection = no_inspection_id;
    std::unordered_map<const utils::spellings::spelling_rec*, std::string> by_file;
};

timestamp_images& file_timestamps() {
    static auto& stamps = *new timestamp_images();
    return stamps;
}

[[noreturn]] void not_stored(std::string_view what, std::int32_t id) {
    utils::exceptions::raise_exception<utils::constraint_error>(std::string(what) + " " +
                                                                utils::image(id) + ": not stored");
}

// The numbering rule shared by every numbered kind: a record without id
// gets counter + 1; a record with an id raises the counter to it.  Either
// way the id then leads to the record.  Once the counter is at the last id
// (a stored record may carry it), a record without id gets the lowest id
// that no record of its kind has, so that a stored set whose ids reach the
// top still takes new records.
template <class Mapping, class Record>
void number(std::int32_t& id, utils::natural& counter, typename Mapping::mapping& ids, Record& r) {
    // With the counter at 7, a record without id gets 8. A record that arrives with id 12 raises
    // the counter to 12, so the next one without id gets 13 and cannot collide with it.
    if (id == no_id) {
        if (counter < utils::natural_last - 1) {
            id = ++counter;
        } else {
            // Starts from 0 and tests every id in turn: if 0 and 1 are taken and 2 is free, the
            // record gets 2. The counter is left alone, so the next record without id searches
            // again from the start.
            id = 0;
            while (id < no_id && Mapping::lookup_optional_cptr(ids, id) != nullptr) ++id;
            if (id == no_id)
                utils::exceptions::raise_exception<utils::constraint_error>("no identifier left");
        }
    } else if (id > counter) {
        counter = id;
    }
    // Has to follow the choice of the id. The map keeps the address of the record, so a record
    // must not move once it is numbered.
    Mapping::insert(ids, id, &r);
}

// The lookup behind the accessors by id. The map holds pointers to records, hence the double
// dereference, and an id without a record raises constraint_error, so callers get a reference they
// need not test.
template <class Mapping>
auto& stored(const typename Mapping::mapping& ids, std::int32_t id, std::string_view what) {
    auto* const* r = Mapping::lookup_optional_cptr(ids, id);
    if (r == nullptr) not_stored(what, id);
    return **r;
}

// Marks the record as seen in the current inspection.
template <class Record>
void mark(Record& r) {
    // int_insert gives back the enlarged set, which has to be assigned to the record to take
    // effect.
    r.inspection_range =
        utils::arithmetic::number_sets::int_insert(r.inspection_range, id_to_big_int(current_id()));
}

utils::hash_value plus(utils::hash_value a, std::int32_t b) {
    return a + static_cast<utils::hash_value>(b);
}

// Stores or refreshes a file and the version of it that the current time stamp denotes. The file
// is found by its name relative to the library, the version by file id and time stamp, so an
// unchanged file seen in a second inspection gets no second version but is only marked again.
source_file_record* add_file_record(spelling file, spelling package_name, spelling source_language,
                                    spelling original_source_file) {
    tables& t = the_tables();
    // Selects the database pool for the rest of the scope: the records and spellings made here
    // have to outlive the call.
    in_pool in_database(database_pool());
    t.modified_tables.include(table_kind_enum::FILE_TABLES);
    t.modified_tables.include(table_kind_enum::MESSAGE_TABLES);

    source_file_record key;
    key.file_name = path_relative_to_library(file);
    // May return a record from an earlier inspection or a placeholder, which is why the fields
    // below are assigned whether or not the record is new.
    source_file_record* f = source_files_tables::include(t.source_files, key);
    mark(*f);
    f->language = source_language;
    // The first proper original name is kept, while language and package follow the latest call.
    if (!is_proper_spelling(f->original_source_name))
        f->original_source_name = original_source_file;
    f->latest_package_name = package_name;

    // The image is taken for the name as given, while the file is stored under its relative name.
    const spelling stamp = utils::spellings::intern(file_timestamp_image(file));
    source_history_record version_key;
    // The file must have its id by now: the version table hashes a version through its file's
    // record, and an unknown id would raise constraint_error.
    version_key.source_id = f->file_id;
    version_key.file_timestamp = stamp;
    source_history_record* v = source_history_tables::include(t.source_history, version_key);
    // A version that no inspection has reported is new, or a placeholder
    // whose package was never the file's own.
    const bool reported = !utils::arithmetic::number_sets::is_empty_set(v->inspection_range);
    add_file_to_partition(v->history_id);
    // The test for an earlier report has to come before this line, because from here on the
    // version's range is not empty.
    mark(*v);
    if (text(v->file_timestamp).empty()) v->file_timestamp = stamp;
    // Starts the count afresh for this inspection, as update_file_check_count only adds to it.
    v->number_of_checks = 0;
    // Speaks up only when a reported version loses its package name. A change from "P" to none is
    // printed; a change from "P" to "Q", or from none to "P", is silent.
    if (reported && is_proper_spelling(v->package_name) && !is_proper_spelling(package_name))
        std_output::impure::put_line("Change in package name for " +
                                     utils::spellings::to_string(file) + "; was " +
                                     utils::spellings::to_string(v->package_name) + ", now empty");
    // Comes after the message above, which still prints the old name.
    v->package_name = package_name;
    v->revision_number = utils::spellings::no_spelling;
    v->number_of_lines = 0;
    return f;
}

// A search without side effects: the name is compared as given, so it has to be relative to the
// library already, and null means that no such file is stored.
source_file_record* lookup_source_file(spelling name) {
    source_file_record key;
    key.file_name = name;
    return source_files_tables::lookup(the_tables().source_files, key);
}

// The stored version of the file as the inspection dates it, stored with
// its file as placeholders where they are not stored yet: package name and
// language "Unknown", and in no inspection and no partition, so that they
// are no file of any inspection until add_file adds the file (the same
// records, then with the file's own package and language).
source_history_record* version_or_placeholder(spelling file) {
    tables& t = the_tables();
    in_pool in_database(database_pool());
    const spelling unknown = utils::spellings::intern("Unknown");
    source_file_record* f = lookup_source_file(path_relative_to_library(file));
    // Flags the tables as modified only when something is really added, so a mere lookup of a
    // known version does not make the database look changed.
    if (f == nullptr) {
        t.modified_tables.include(table_kind_enum::FILE_TABLES);
        t.modified_tables.include(table_kind_enum::MESSAGE_TABLES);
        source_file_record key;
        key.file_name = path_relative_to_library(file);
        f = source_files_tables::include(t.source_files, key);
        // Set after include, since initializing a new record clears its language.
        f->language = unknown;
        f->latest_package_name = unknown;
    }
    source_history_record version_key;
    version_key.source_id = f->file_id;
    version_key.file_timestamp = utils::spellings::intern(file_timestamp_image(file));
    // An existing version is returned as it is, whether it is a placeholder or was reported in an
    // inspection.
    if (source_history_record* v = source_history_tables::lookup(t.source_history, version_key))
        return v;
    // Flagged here as well, because a file that was already stored may lack only this version, and
    // then the branch above was skipped.
    t.modified_tables.include(table_kind_enum::FILE_TABLES);
    t.modified_tables.include(table_kind_enum::MESSAGE_TABLES);
    source_history_record* v = source_history_tables::include(t.source_history, version_key);
    v->file_timestamp = version_key.file_timestamp;
    v->package_name = unknown;
    // The record is returned without being marked. Its empty inspection range is how
    // add_file_record later recognizes that no inspection has reported it.
    return v;
}

}  // namespace

// ------------------------------------------------------------ table traits

namespace detail {

// A locator without procedure is hashed by its module alone. The sum does not depend on the order,
// so module "A" with procedure "B" meets module "B" with procedure "A"; equal tells them apart.
utils::hash_value locator_traits::hash(const message_locator_record& r) {
    const utils::hash_value h = hash_spelling(r.module);
    return is_proper_spelling(r.proc) ? h + hash_spelling(r.proc) : h;
}
bool locator_traits::equal(const message_locator_record& a, const message_locator_record& b) {
    return a.module == b.module && a.proc == b.proc;
}
// Gives a new locator its id. An id the record already carries is kept and only raises the
// counter, as in the initialize functions below that number their records.
void locator_traits::initialize(message_locator_record& r, const no_context&) {
    tables& t = the_tables();
    number<id_to_message_locator_mappings>(r.locator_id, t.locator_count,
                                           t.id_to_message_locator_mapping, r);
}

utils::hash_value source_file_traits::hash(const source_file_record& r) {
    return hash_spelling(r.file_name);
}
bool source_file_traits::equal(const source_file_record& a, const source_file_record& b) {
    return a.file_name == b.file_name;
}
void source_file_traits::initialize(source_file_record& r, const no_context&) {
    tables& t = the_tables();
    number<id_to_source_file_mappings>(r.file_id, t.source_file_count, t.id_to_source_file_mapping,
                                       r);
    // Wipes both fields even if the key had them, so callers must assign them after include and
    // not before.
    r.language = utils::spellings::no_spelling;
    r.original_source_name = utils::spellings::no_spelling;
}

// Goes through the file record, so even a lookup raises constraint_error when the file id is
// unknown. The versions of one file all get the same hash value and are told apart by their time
// stamps.
utils::hash_value source_history_traits::hash(const source_history_record& r) {
    return hash_spelling(source_file(r.source_id).file_name);
}
bool source_history_traits::equal(const source_history_record& a, const source_history_record& b) {
    return a.source_id == b.source_id && a.file_timestamp == b.file_timestamp;
}
void source_history_traits::initialize(source_history_record& r, const no_context&) {
    tables& t = the_tables();
    number<id_to_source_history_mappings>(r.history_id, t.source_history_count,
                                          t.id_to_source_history_mapping, r);
    r.revision_number = utils::spellings::no_spelling;
    r.number_of_lines = 0;
    // Left without a name here; add_file_record and version_or_placeholder each assign the package
    // after include.
    r.package_name = utils::spellings::no_spelling;
}

utils::hash_value gen_file_traits::hash(const gen_file_record& r) {
    return hash_spelling(r.file_name);
}
// Only the name counts, not the source file that produced it, so a generated file has one record
// whichever source reports it.
bool gen_file_traits::equal(const gen_file_record& a, const gen_file_record& b) {
    return a.file_name == b.file_name;
}

void message_traits::initialize(message_record& r, const no_context&) {
    tables& t = the_tables();
    number<id_to_message_mappings>(r.message_id, t.message_count, t.id_to_message_mapping, r);
}

// A plain sum, so version 3 with message 5 and version 5 with message 3 both give 8. The message
// table is left out of the hash as well; equal compares all three parts.
utils::hash_value message_history_traits::hash(const message_history_record& r) {
    return plus(static_cast<utils::hash_value>(r.history_id), r.message_id);
}
bool message_history_traits::equal(const message_history_record& a,
                                   const message_history_record& b) {
    return a.history_id == b.history_id && a.message_id == b.message_id &&
           a.annotation_or_error == b.annotation_or_error;
}
void message_history_traits::initialize(message_history_record& r, const no_context&) {
    tables& t = the_tables();
    number<id_to_message_history_mappings>(r.message_history_id, t.message_history_count,
                                           t.id_to_message_history_mapping, r);
    // A new occurrence has no position until add_one_message_history assigns the real one.
    r.srcpos = utils::messages::null_source_position;
}

utils::hash_value message_status_traits::hash(const message_status_record& r) {
    return static_cast<utils::hash_value>(r.message_id);
}
bool message_status_traits::equal(const message_status_record& a, const message_status_record& b) {
    return a.message_id == b.message_id;
}

utils::hash_value precondition_traits::hash(const precondition_record& r) {
    return static_cast<utils::hash_value>(r.message_history_id);
}
// An occurrence has at most one record in each precondition table. The index is not compared and
// can therefore be changed in place.
bool precondition_traits::equal(const precondition_record& a, const precondition_record& b) {
    return a.message_history_id == b.message_history_id;
}
// Ordinary and suspicious preconditions draw on the same counter and the same id map, so an id
// names one record across both tables.
void precondition_traits::initialize(precondition_record& r, const no_context&) {
    tables& t = the_tables();
    number<id_to_precondition_mappings>(r.precondition_id, t.precondition_count,
                                        t.id_to_precondition_mapping, r);
}

utils::hash_value precondition_check_traits::hash(const precondition_check_record& r) {
    return static_cast<utils::hash_value>(r.message_history_id);
}
bool precondition_check_traits::equal(const precondition_check_record& a,
                                      const precondition_check_record& b) {
    return a.message_history_id == b.message_history_id;
}

}  // namespace detail

// ------------------------------------------------------------ state

tables& the_tables() { return *current_tables(); }

// Created on first use and never destroyed, so no destructor gives up the lock while the program
// is ending.
utils::file_locking::file_lock& database_lock() {
    static auto& lock = *new utils::file_locking::file_lock();
    return lock;
}

void reset() {
    // The records stay in the database pool; only the tables start afresh.
    // The lock is released, as the end of the process would release it.
    database_lock().unlock_file();
    // References obtained before still point to the old records, which stay allocated but are no
    // longer part of the database.
    current_tables() = new_tables();
    // The images are kept per inspection id, and the new tables may use the same id again, so
    // comparing ids would not be enough to drop the old ones.
    file_timestamps() = timestamp_images();
    // The generated files are gone with the old tables, so anything derived from them has to count
    // as out of date.
    ++generation_of_generated_files();
}

inspection_id_type current_id() { return the_tables().current_id_record.last_id; }

// Makes room for a run of consecutive inspections. With first 3 and last 5 there are three blank
// records for the ids 3, 4 and 5. Earlier records are discarded, so references obtained from
// inspection() must not be kept across this call.
void allocate_inspections(inspection_id_type first, inspection_id_type last) {
    tables& t = the_tables();
    // Has to come before the size is computed: with last below first the difference could be
    // negative and would turn into a huge size.
    if (first < 1 || last < first)
        utils::exceptions::raise_exception<utils::constraint_error>("inspection ids");
    t.first_inspection = first;
    t.inspections.assign(static_cast<std::size_t>(last - first) + 1, inspection_record{});
}

// Finds the record by its distance from the first id: if the run starts at 3, id 4 is at position
// 1. Ids outside the run raise constraint_error.
inspection_record& inspection(inspection_id_type id) {
    tables& t = the_tables();
    // The lower bound is tested first, so the difference cast to an unsigned type in the second
    // test is not negative.
    if (id < t.first_inspection ||
        static_cast<std::size_t>(id - t.first_inspection) >= t.inspections.size())
        not_stored("inspection", id);
    return t.inspections[static_cast<std::size_t>(id - t.first_inspection)];
}

source_file_record& source_file(source_file_id_type id) {
    return stored<id_to_source_file_mappings>(the_tables().id_to_source_file_mapping, id,
                                              "source file");
}
source_history_record& source_version(source_history_id_type id) {
    return stored<id_to_source_history_mappings>(the_tables().id_to_source_history_mapping, id,
                                                 "source version");
}
message_record& stored_message(message_id_type id) {
    return stored<id_to_message_mappings>(the_tables().id_to_message_mapping, id, "message");
}
message_history_record& message_occurrence(message_history_id_type id) {
    return stored<id_to_message_history_mappings>(the_tables().id_to_message_history_mapping, id,
                                                  "message occurrence");
}
message_locator_record& locator(message_locator_id_type id) {
    return stored<id_to_message_locator_mappings>(the_tables().id_to_message_locator_mapping, id,
                                                  "locator");
}
precondition_record& precondition(precondition_id_type id) {
    return stored<id_to_precondition_mappings>(the_tables().id_to_precondition_mapping, id,
                                               "precondition");
}
// Null means that no occurrence of the message has been entered; callers have to test for it.
const message_history_sets::set* occurrences_of(message_id_type id) {
    return msg_id_to_msg_history_mappings::lookup_optional_cptr(
        the_tables().msg_id_to_msg_history_mapping, id);
}

// Chooses the table by message kind, with the tests in order of precedence. False means that the
// kind belongs to no table, and then the output argument is not assigned.
bool table_of(be::be_messages::be_message_subkind kind, message_table_enum& table) {
    using be::be_messages::be_message_subkind;
    // The tests below compare positions, so inserting or moving kinds in the enumeration can
    // change the table a kind goes to.
    const int position = static_cast<int>(kind);
    if ((position >= static_cast<int>(be_message_subkind::PRECONDITION_CHECK) &&
         position <= static_cast<int>(be_message_subkind::MISMATCHED_LOCKED_UPDATE_ERROR)) ||
        be::be_messages::is_warning(kind)) {
        table = message_table_enum::ERROR;
    } else if (be::be_messages::is_stored_in_db_method_annotation(kind) &&
               kind != be_message_subkind::PROCEDURE_ANNOTATION &&
               kind != be_message_subkind::END_PROCEDURE_ANNOTATION) {
        // The two procedure markers are excluded above, although they count as method annotations,
        // so that they reach the next test and go to the subprogram table.
        table = message_table_enum::ANNOTATION;
    } else if (position <= static_cast<int>(be_message_subkind::END_PROCEDURE_ANNOTATION)) {
        table = message_table_enum::SUBPROGRAM_ANNOTATION;
    } else {
        return false;
    }
    return true;
}

messages_tables::table& messages_table(message_table_enum table) {
    tables& t = the_tables();
    switch (table) {
        case message_table_enum::ERROR:
            return t.error_messages;
        case message_table_enum::SUBPROGRAM_ANNOTATION:
            return t.subprogram_annotation_messages;
        case message_table_enum::ANNOTATION:
            return t.annotation_messages;
    }
    // Reached only with a value that is not one of the enumerators, as every case above returns.
    utils::exceptions::raise_exception<utils::constraint_error>("message table");
}

// ------------------------------------------------------------ adding records

void add_file(spelling file, spelling package_name, spelling source_language,
              spelling original_source_file) {
    (void)add_file_record(file, package_name, source_language, original_source_file);
}

void add_generated_files(spelling source_file, spelling gen_file) {
    tables& t = the_tables();
    in_pool in_database(database_pool());
    gen_file_record key;
    key.file_name = path_relative_to_library(gen_file);
    gen_file_record* g = gen_file_tables::include(t.generated_files, key);
    mark(*g);
    // The source file must already be stored, since without it there is no id to link to and the
    // call ends in constraint_error.
    const source_file_record* f = lookup_source_file(path_relative_to_library(source_file));
    if (f == nullptr)
        utils::exceptions::raise_exception<utils::constraint_error>(
            utils::spellings::to_string(source_file) + ": source file not stored");
    g->source_id = f->file_id;
    // Raised even if the generated file was known before, because its source file may have
    // changed.
    ++generation_of_generated_files();
    g->file_timestamp = utils::spellings::intern(file_timestamp_image(gen_file));
}

std::uint64_t generated_files_generation() { return generation_of_generated_files(); }

// Tries the name exactly as given first, which succeeds for a name that is already relative to the
// library. Only after that is the relative name worked out and, if need be, a placeholder stored.
source_file_id_type get_source_file_id(spelling file_path) {
    if (const source_file_record* f = lookup_source_file(file_path)) return f->file_id;
    // The record is the one stored under the library-relative name, which
    // may differ from file_path.
    return version_or_placeholder(file_path)->source_id;
}

source_history_id_type named_file_version(spelling file) {
    return version_or_placeholder(file)->history_id;
}

// Reads a file's time stamp at most once per inspection. The file therefore keeps one version
// throughout the inspection even if it changes on disk meanwhile. The reference stays good while
// other files are added to the map, but not after the images are cleared for another inspection or
// by reset().
const std::string& file_timestamp_image(spelling file) {
    timestamp_images& images = file_timestamps();
    // The first request under a new inspection id throws away the images of the previous one, so
    // that changed files are dated anew.
    if (images.inspection != current_id()) {
        images.by_file.clear();
        images.inspection = current_id();
    }
    auto& stamps = images.by_file;
    auto found = stamps.find(file.rec());
    if (found == stamps.end())
        found =
            stamps
                .emplace(file.rec(), utils::files::image(utils::files::get_timestamp(
                                         name_for_timestamp(utils::spellings::string_ref(file)))))
                .first;
    return found->second;
}

source_history_id_type get_history_file_id(source_file_id_type source_id,
                                           std::string_view timestamp) {
    source_history_record key;
    key.source_id = source_id;
    // A stamp that yields no proper spelling cannot belong to a stored version, so the table is
    // not searched and the error below is raised.
    key.file_timestamp = utils::spellings::lookup(timestamp, false);
    const source_history_record* v =
        is_proper_spelling(key.file_timestamp)
            ? source_history_tables::lookup(the_tables().source_history, key)
            : nullptr;
    if (v == nullptr)
        utils::exceptions::raise_exception<utils::constraint_error>(
            "source file " + utils::image(source_id) + " has no version of " +
            std::string(timestamp));
    return v->history_id;
}

message_locator_id_type message_locator_id(spelling module, spelling proc) {
    in_pool in_database(database_pool());
    message_locator_record key;
    key.module = module;
    key.proc = proc;
    return message_locator_tables::include(the_tables().message_locators, key)->locator_id;
}

namespace {

// The stored name of the source file; none for an id that is not stored.
spelling stored_name_of(source_file_id_type id) {
    // Looks in the id map directly instead of calling source_file(), which would raise
    // constraint_error for an unknown id.
    source_file_record* const* f = id_to_source_file_mappings::lookup_optional_cptr(
        the_tables().id_to_source_file_mapping, id);
    return f != nullptr ? (*f)->file_name : utils::spellings::no_spelling;
}

// Whether the message, before this inspection marks it again for the
// source file, was reported in this inspection by another source file.
bool reported_by_another_file(const message_record& m, source_file_id_type source_id) {
    // The answer is right only before mark(): afterwards every message has the current id in its
    // range. A record just created carries the caller's own source id and so gives false.
    return m.source_id != source_id && is_in_range(current_id(), m.inspection_range);
}

// Such a message that sorts before the source file keeps its values.
bool reported_by_earlier_file(const message_record& m, source_file_id_type source_id) {
    // If the stored file is unknown there is no order to go by, and the new file's values are
    // taken.
    const spelling earlier = stored_name_of(m.source_id);
    return is_proper_spelling(earlier) && text(earlier) < text(stored_name_of(source_id));
}

// A second source file reports the message in this inspection: from now on
// each file's text is kept, starting with the text the stored message has,
// that of the versions of other files that reported it so far.
void keep_texts_of_each_file(const message_record& m, source_file_id_type source_id) {
    tables& t = the_tables();
    // The entry is made even if no text can be put in it. Its presence alone tells
    // add_one_message_history to record texts for this message from now on.
    const auto [texts, first] = t.texts_of_shared_messages.try_emplace(m.message_id);
    // The texts are collected only when the message first becomes shared; a third file finds the
    // entry and adds nothing here.
    if (!first) return;
    const message_history_sets::set* ids = occurrences_of(m.message_id);
    if (ids == nullptr) return;
    auto& kept = texts->second;
    message_history_sets::iterate(*ids, [&](message_history_id_type id) {
        const message_history_record& h = message_occurrence(id);
        // Passes over occurrences from earlier inspections and over versions of the file now
        // reporting, whose text add_one_message_history records.
        if (is_in_range(current_id(), h.inspection_range) &&
            source_version(h.history_id).source_id != source_id)
            kept.emplace_back(h.history_id, m.message);
    });
}

}  // namespace

// Finds or creates the message and settles whose text it shows when several files report it in one
// inspection: the file whose name sorts first. If "a" reports before "b", a's text stays and
// keeps_earlier_file is true; if "b" comes first, a's report replaces its text. The outcome does
// not depend on the order of the calls.
add_message_result add_one_message(spelling msg_text, spelling /*msg_attributes*/,
                                   source_file_id_type source_id, const message_key_record& key,
                                   utils::natural msg_seq) {
    message_table_enum table;
    // A kind that belongs to no table is not stored, and the caller gets a default result.
    if (!table_of(key.message_kind, table)) return {};
    in_pool in_database(database_pool());
    message_record probe;
    probe.message_key = key;
    probe.message_key_seq = msg_seq;
    probe.source_id = source_id;
    message_record* m = messages_tables::include(messages_table(table), probe);
    add_message_result result;
    // Has to precede both the assignments and mark(): the old text must be saved before it is
    // replaced, and marking would make a message from an earlier inspection look like one reported
    // in this one.
    if (reported_by_another_file(*m, source_id)) {
        keep_texts_of_each_file(*m, source_id);
        result.keeps_earlier_file = reported_by_earlier_file(*m, source_id);
    }
    if (!result.keeps_earlier_file) {
        m->message = msg_text;
        m->source_id = source_id;
    }
    // Done even when the earlier file's values stay, since the message was seen either way.
    mark(*m);
    result.message_id = m->message_id;
    // Read before any update_error_message for this report, so the caller sees the attributes as
    // they were stored.
    if (table == message_table_enum::ERROR) result.old_attributes = m->message_attributes;
    return result;
}

// Overwrites the four fields without looking at which file reported the message, so the rule in
// add_one_message about the earlier file is not applied here.
void update_error_message(message_id_type msg_id, spelling message_attributes, spelling msg_text,
                          spelling msg_likelihood, spelling exception_id) {
    message_record& m = stored_message(msg_id);
    m.message_attributes = message_attributes;
    m.message = msg_text;
    m.message_likelihood = msg_likelihood;
    m.message_exception_id = exception_id;
}

void update_annotation(message_id_type msg_id, spelling msg_text) {
    stored_message(msg_id).message = msg_text;
}

void update_subprogram_annotation(message_id_type msg_id, spelling msg_text) {
    stored_message(msg_id).message = msg_text;
}

// Stores that a version of a file reported the message. Message, table and version identify the
// occurrence, so a repeated report in the same version updates position and index and returns the
// same id.
message_history_id_type add_one_message_history(message_table_enum table, message_id_type msg_id,
                                                source_position srcpos, utils::natural msg_index,
                                                source_history_id_type source_hist_id,
                                                spelling msg_text) {
    tables& t = the_tables();
    in_pool in_database(database_pool());
    message_history_record key;
    key.message_id = msg_id;
    key.annotation_or_error = table;
    key.history_id = source_hist_id;
    message_history_record* h = message_history_tables::include(t.message_history, key);
    mark(*h);
    h->history_id = source_hist_id;
    h->srcpos = srcpos;
    h->index = msg_index;
    // Texts are recorded only for messages that add_one_message found to be shared by several
    // files; for others the text in the message record is enough.
    if (const auto texts = t.texts_of_shared_messages.find(msg_id);
        texts != t.texts_of_shared_messages.end()) {
        // A version that reports the message again has its text replaced, so there is one entry
        // for each version.
        const auto own = std::find_if(texts->second.begin(), texts->second.end(),
                                      [&](const auto& e) { return e.first == source_hist_id; });
        if (own != texts->second.end())
            own->second = msg_text;
        else
            texts->second.emplace_back(source_hist_id, msg_text);
    }
    // Keeps the way from a message to its occurrences up to date, which occurrences_of and the
    // collecting of shared texts rely on. The set takes a repeated id without harm.
    message_history_sets::set* occurrences = msg_id_to_msg_history_mappings::lookup_or_insert_ptr(
        t.msg_id_to_msg_history_mapping, msg_id);
    message_history_sets::include(*occurrences, h->message_history_id);
    return h->message_history_id;
}

// The text that one version reported for a shared message. No spelling comes back when the message
// is not shared or the version has no entry, so a caller cannot tell these two cases apart.
spelling text_reported_in(message_id_type msg_id, source_history_id_type version) {
    const tables& t = the_tables();
    const auto texts = t.texts_of_shared_messages.find(msg_id);
    if (texts == t.texts_of_shared_messages.end()) return utils::spellings::no_spelling;
    for (const auto& [reported_in, text] : texts->second)
        if (reported_in == version) return text;
    return utils::spellings::no_spelling;
}

void add_one_precondition(message_history_id_type msg_hist_id, utils::natural pred_index,
                          std::string_view table) {
    tables& t = the_tables();
    // The name decides between the two tables, and the assertion below makes sure that an unknown
    // name is not taken for the suspicious one.
    const bool plain = table == preconditions_file_name;
    utils::assert_that(plain || table == suspicious_preconditions_file_name);
    in_pool in_database(database_pool());
    precondition_record key;
    key.message_history_id = msg_hist_id;
    precondition_record* p =
        precondition_tables::include(plain ? t.preconditions : t.suspicious_preconditions, key);
    // Assigned after include, so a second call for the same occurrence replaces the index.
    p->precondition_index = pred_index;
}

void add_one_precondition_check(message_history_id_type msg_hist_id,
                                utils::natural callee_pred_index, source_position callee_srcpos,
                                spelling callee_module, source_history_id_type callee_src_id) {
    in_pool in_database(database_pool());
    precondition_check_record key;
    key.message_history_id = msg_hist_id;
    key.callee_precondition_history_id = callee_src_id;
    precondition_check_record* c =
        precondition_check_tables::include(the_tables().precondition_checks, key);
    c->callee_precondition_index = callee_pred_index;
    c->callee_precondition_srcpos = callee_srcpos;
    c->callee_module = callee_module;
}

void update_file_check_count(source_history_id_type file_history_id,
                             const be::be_messages::check_count_array& check_counts) {
    source_history_record& v = source_version(file_history_id);
    // The sum is formed in long long, so that it is not cut off before to_natural turns it back
    // into a natural.
    v.number_of_checks = utils::to_natural(static_cast<long long>(v.number_of_checks) +
                                           be::be_messages::total_count_of_checks(check_counts));
}

// The window id as a decimal number with blanks around it; 0 when it is
// blank or not a number.
utils::natural frame_identifier_of(const st::inspection_configuration::window_id_type& window) {
    // Only looks into the window buffer and copies nothing; removing blanks narrows the view and
    // leaves the buffer as it is.
    std::string_view digits(window.data(), window.size());
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
    utils::natural value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end has to match as well, because from_chars stops at the first character that is no
    // digit. " 42 " gives 42, while "12a" stops after 12 and gives 0, as do "-5", a number too
    // large and a blank id.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 0)
        return 0;
    return value;
}

void finish_entry_in_inspections_table(utils::natural num_class_included,
                                       utils::natural num_class_skipped, utils::natural mem_use,
                                       utils::natural num_errors,
                                       utils::natural estimated_source_lines,
                                       utils::natural elapsed_time) {
    in_pool in_database(database_pool());
    // Raises constraint_error unless allocate_inspections has made room for the current id.
    inspection_record& r = inspection(current_id());
    r.num_class_included = num_class_included;
    r.num_class_skipped = num_class_skipped;
    r.num_errors = num_errors;
    r.memory_usage = mem_use;
    r.elapsed_time = elapsed_time;
    r.estimated_number_of_lines = estimated_source_lines;
    // The window id the run's pages were written with, once one is set.
    const auto& window = st::inspection_configuration::inspection().unique_window_id_buffer;
    // Without a window id the field is left as it was, instead of being set to 0.
    if (window != st::inspection_configuration::no_window_id)
        r.frame_identifier = frame_identifier_of(window);
}

// ------------------------------------------------------------ readers

spelling source_file_name(const source_history_record& version) {
    return source_file(version.source_id).file_name;
}

// The file's range covers the inspections of all its versions, as add_file marks the file together
// with the version.
int_set source_file_inspection_range(const source_history_record& version) {
    return source_file(version.source_id).inspection_range;
}

// Both paths are those recorded with that inspection, so they can differ from one inspection to
// another.
std::pair<spelling, spelling> library_paths(inspection_id_type id) {
    const inspection_record& r = inspection(id);
    return {r.library_path, r.original_library_path};
}

// Searches the error table only, by the table's own notion of equality, and adds nothing.
bool error_message_exists(const message_record& message) {
    return messages_tables::lookup(the_tables().error_messages, message) != nullptr;
}

}  // namespace db::xml::database
