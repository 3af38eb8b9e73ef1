/*
 * Answers questions about stored inspections, source files and messages by walking or probing the
 * tables of the_tables(), so these have to be filled before a call means anything. A message is
 * tied to a file version by an occurrence record, found from message id, table and history id;
 * positions, indexes and precondition data are reached through it, with a default where there is
 * no occurrence. Grouping queries collect messages per key, then freeze them into the caller's
 * mapping. Generated files are served from an index kept between calls and rebuilt when the table
 * no longer matches it.
 */
#include "db/xml/database/queries.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "st/inspection_configuration.hpp"
#include "utils/exceptions.hpp"
#include "utils/timing.hpp"

namespace db::xml::database::queries {

namespace {

using utils::spellings::intern;
using utils::spellings::is_proper_spelling;

bool present(inspection_id_type id, int_set range) { return is_in_range(id, range); }

// The occurrence of the stored message in the version, or null.
const message_history_record* occurrence(message_id_type msg_id, message_table_enum table,
                                         const source_history_record& version) {
    // The probe carries just the three fields that identify an occurrence. The same message in
    // versions 5 and 6 thus has two records, each with its own position, index and inspection
    // range.
    message_history_record probe;
    probe.message_id = msg_id;
    probe.annotation_or_error = table;
    probe.history_id = version.history_id;
    return message_history_tables::lookup(the_tables().message_history, probe);
}

// The stored message of msg's identity in the table; CONSTRAINT_ERROR when
// it is not stored.
const message_record& stored_identity(message_table_enum table, const message_record& msg) {
    const message_record* m = messages_tables::lookup(messages_table(table), msg);
    if (m == nullptr)
        utils::exceptions::raise_exception<utils::constraint_error>(
            "message " + std::string(text(msg.message_key.key)) + ": not stored");
    return *m;
}

// Goes through the stored record first and uses its message_id, not the one in msg, so msg needs
// only the right identity. An identity that is not stored raises; a stored message without an
// occurrence in this version gives the null position.
source_position position_in(message_table_enum table, const source_history_record& version,
                            const message_record& msg) {
    const message_history_record* h =
        occurrence(stored_identity(table, msg).message_id, table, version);
    return h != nullptr ? h->srcpos : utils::messages::null_source_position;
}

// Per key: the messages in the order met, then one frozen sequence per key
// entered into the result mapping.
template <class Key, class KeyHash, class KeyEqual, class Result,
          utils::sequences::instance_name Name>
class grouped_messages {
    // Key -> index into lists_.
    using index_mapping = utils::hash_mappings::instance<Key, std::size_t, KeyHash, KeyEqual, Name>;

public:
    grouped_messages() = default;
    // Not copyable because the destructor empties indices_: two objects over the same nodes would
    // both give them back.
    grouped_messages(const grouped_messages&) = delete;
    grouped_messages& operator=(const grouped_messages&) = delete;
    // The index is ours alone: its nodes go back to their pool with it.
    ~grouped_messages() { index_mapping::remove_all(indices_); }

    void add(const Key& key, message_record* msg) {
        std::size_t* index = index_mapping::lookup_optional_ptr(indices_, key);
        if (index == nullptr) {
            // lists_.size() is taken before the new list is added, so it is the index that list
            // will have: the first key gets 0, the second 1. An index is stored rather than a
            // pointer because growing lists_ moves its elements.
            index = index_mapping::insert_ptr(indices_, key, lists_.size());
            lists_.emplace_back();
        }
        lists_[*index].push_back(msg);
    }
    // Meant to be called once, after the last add: it ends by emptying the index, so a second call
    // would enter nothing. The index is emptied after the walk, not during it, since the walk
    // still needs its nodes.
    void enter_into(typename Result::mapping& result) {
        index_mapping::iterate(indices_, [&](const Key& key, std::size_t index) {
            Result::insert(result, key,
                           message_seqs::to_seq(std::span<message_record* const>(lists_[index])));
        });
        index_mapping::remove_all(indices_);
    }

private:
    typename index_mapping::mapping indices_;
    std::vector<std::vector<message_record*>> lists_;
};

// Walks occurrences rather than messages and files each under the source of the occurrence's own
// version. A message occurring in files A and B in this inspection is therefore listed under both,
// whatever source_id its own record has.
void messages_for_files(inspection_id_type id, message_table_enum table,
                        files_to_messages::mapping& file_mapping) {
    grouped_messages<source_file_id_type, hash, id_equal, files_to_messages,
                     "Files_To_Var_Messages">
        lists;
    message_history_tables::iterate(
        the_tables().message_history, [&](const message_history_record& h) {
            // The range tested is that of the occurrence, not of the message: a message seen in
            // inspections 1 to 5 may have been in this version in 1 and 2 only.
            if (h.annotation_or_error != table || !present(id, h.inspection_range)) return;
            lists.add(source_version(h.history_id).source_id, &stored_message(h.message_id));
        });
    lists.enter_into(file_mapping);
}

// The precondition-check record of msg's occurrence in the version, or null.
const precondition_check_record* precondition_check_of(const source_history_record& version,
                                                       const message_record& msg) {
    // Two steps: the occurrence gives a message_history_id, and that id is the key of the check
    // record. Only the ERROR table is searched, so a message stored in another table gives null,
    // as does an occurrence with no check record.
    const message_history_record* h =
        occurrence(msg.message_id, message_table_enum::ERROR, version);
    if (h == nullptr) return nullptr;
    precondition_check_record probe;
    probe.message_history_id = h->message_history_id;
    return precondition_check_tables::lookup(the_tables().precondition_checks, probe);
}

}  // namespace

// ------------------------------------------------------------ inspections

std::string date_and_time_of_inspection(inspection_id_type id, bool diffable) {
    // The fixed date is returned without looking up the inspection, so output that is to be
    // compared does not vary with the start time.
    if (diffable) return std::string(default_date);
    return std::string(text(inspection(id).start_time));
}

bool is_baseline_inspection(inspection_id_type id) { return inspection(id).is_baseline; }

utils::natural baseline_inspection_count() {
    const id_record& ids = the_tables().current_id_record;
    utils::natural count = 0;
    // Both ends of the window count, and every id in it is looked up; the walk relies on the
    // window having no gaps.
    for (inspection_id_type id = ids.first_id; id <= ids.last_id; ++id)
        if (inspection(id).is_baseline) ++count;
    return count;
}

// Counts baselines backwards from the newest inspection, which is itself left out. With window 1
// to 9 and baselines 4 and 7, a count of 1 gives 7, 2 gives 4, and 0 or 3 falls back to the
// oldest, 1. Without a database path there is no inspection to name.
inspection_id_type get_baseline_inspection(utils::natural prev_baseline_count) {
    const tables& t = the_tables();
    if (!is_proper_spelling(t.current_database)) return no_inspection_id;
    const inspection_id_type first = t.current_id_record.first_id;
    const inspection_id_type last = t.current_id_record.last_id;
    // Checked before the backward walk: with first at least 1, the id that ends the loop is never
    // below 0.
    if (first < 1)
        utils::exceptions::raise_exception<utils::constraint_error>("first stored inspection " +
                                                                    utils::image(first));
    if (prev_baseline_count == 0 || prev_baseline_count > t.baseline_count) return first;
    if (last == first) return first;
    utils::natural count = 0;
    for (inspection_id_type id = last - 1; id >= first; --id) {
        if (inspection(id).is_baseline && ++count == prev_baseline_count) return id;
    }
    // Reached when fewer baselines lie before the newest inspection than were asked for, for
    // instance when the newest is one of those in baseline_count.
    return no_inspection_id;
}

// ------------------------------------------------------------ files

source_history_seqs::seq source_files_in_inspection(inspection_id_type id) {
    utils::timing::timer timer("Time to get_source_files_in_inspection ");
    source_history_seqs::var_seq result;
    source_history_tables::iterate(the_tables().source_history,
                                   [&](const source_history_record& v) {
                                       if (present(id, v.inspection_range))
                                           source_history_seqs::append(result, v);
                                   });
    return result.freeze();
}

source_history_seqs::seq source_files_in_inspections(inspection_id_type first,
                                                     inspection_id_type last) {
    source_history_seqs::var_seq result;
    if (first > last) return result.freeze();
    // The range is inclusive, and a version qualifies by sharing at least one id with it: for 3 to
    // 5, a version of inspections 1 and 4 is taken, one of 6 alone is not. Each version is
    // appended once, however many ids it shares.
    const int_set ids = utils::arithmetic::number_sets::int_closed_range_set(id_to_big_int(first),
                                                                             id_to_big_int(last));
    source_history_tables::iterate(
        the_tables().source_history, [&](const source_history_record& v) {
            if (utils::arithmetic::number_sets::overlap(ids, v.inspection_range))
                source_history_seqs::append(result, v);
        });
    return result.freeze();
}

namespace {

// The generated files grouped by the name of their source file, each group
// in the table's order: a page set asks for one source file's, and looking
// through the whole table each time made the pages of a program cost the
// square of its files.  Kept while the table is the one it was made from.
struct generated_files_by_source {
    // This and the next four fields record the state of the table when the groups were made; a
    // difference in one of them makes the groups stale.
    const void* table = nullptr;
    const void* data = nullptr;
    utils::hash_value count = 0;
    std::uint64_t insertions = 0;
    std::uint64_t generation = 0;
    bool made = false;
    // Keyed by the address of the spelling's record, not by its characters. The values point at
    // records in the table, so they must not be used once the table has changed.
    std::unordered_map<const utils::spellings::spelling_rec*, std::vector<const gen_file_record*>>
        groups;
};

// Null when the source has no generated files. The result points into the shared index, so it
// holds only until a later call rebuilds the groups.
const std::vector<const gen_file_record*>* generated_files_of(spelling source_file) {
    static auto& index = *new generated_files_by_source();
    const auto& table = the_tables().generated_files;
    // Address, data, count, change count and generation are compared together because one alone
    // can miss a change: removing one record and adding another leaves the count equal.
    const bool current = index.made && index.table == &table && index.data == table.data &&
                         index.count == gen_file_tables::count(table) &&
                         index.insertions == static_cast<std::uint64_t>(table.change_count) &&
                         index.generation == generated_files_generation();
    if (!current) {
        index.groups.clear();
        // Cleared before the walk and set again only at its end: if a lookup throws midway, the
        // half-filled groups are not taken for complete and the next call starts over.
        index.made = false;
        gen_file_tables::iterate(table, [&](const gen_file_record& g) {
            index.groups[database::source_file(g.source_id).file_name.rec()].push_back(&g);
        });
        index.table = &table;
        index.data = table.data;
        index.count = gen_file_tables::count(table);
        index.insertions = static_cast<std::uint64_t>(table.change_count);
        index.generation = generated_files_generation();
        index.made = true;
    }
    const auto found = index.groups.find(source_file.rec());
    return found == index.groups.end() ? nullptr : &found->second;
}

}  // namespace

// The group holds the source's generated files of all stored inspections; the range test then
// keeps those of this one, in the group's order.
gen_file_seqs::seq get_generated_files(inspection_id_type id, spelling source_file) {
    gen_file_seqs::var_seq result;
    if (const auto* group = generated_files_of(source_file))
        for (const gen_file_record* g : *group)
            if (present(id, g->inspection_range)) gen_file_seqs::append(result, *g);
    return result.freeze();
}

utils::natural get_total_number_of_checks_for_file(const source_history_record& version) {
    return version.number_of_checks;
}

// ------------------------------------------------------------ messages

spelling message_source_file(const message_record& msg) {
    return source_file(msg.source_id).file_name;
}
spelling message_module(const message_record& msg) {
    return locator(msg.message_key.locator_id).module;
}
spelling message_procedure(const message_record& msg) {
    return locator(msg.message_key.locator_id).proc;
}

void error_messages_for_files(inspection_id_type id, files_to_messages::mapping& file_mapping) {
    messages_for_files(id, message_table_enum::ERROR, file_mapping);
}
void annotation_messages_for_files(inspection_id_type id,
                                   files_to_messages::mapping& file_mapping) {
    messages_for_files(id, message_table_enum::ANNOTATION, file_mapping);
}
void subp_annotations_for_files(inspection_id_type id, files_to_messages::mapping& file_mapping) {
    messages_for_files(id, message_table_enum::SUBPROGRAM_ANNOTATION, file_mapping);
}

// Walks the message records themselves, unlike the queries per file, so each annotation is tested
// by its own range and listed once, under the locator in its key.
void annotations_for_procedures(inspection_id_type id, locator_to_messages::mapping& proc_mapping) {
    grouped_messages<message_locator_id_type, hash, id_equal, locator_to_messages,
                     "Procs_To_Var_Messages">
        lists;
    messages_tables::iterate(the_tables().annotation_messages, [&](message_record& m) {
        if (present(id, m.inspection_range)) lists.add(m.message_key.locator_id, &m);
    });
    lists.enter_into(proc_mapping);
}

// Gives a copy of msg narrowed to the given files, or nothing when no occurrence with inspections
// lies outside them. With occurrences in A for 1 to 3 and in B for 4 and 5, asking for A gives the
// range 1 to 3, and asking for A and B gives nothing.
std::optional<message_record> message_seen_in_files(const message_record& msg,
                                                    const source_history_record& version,
                                                    std::span<const source_file_id_type> files) {
    const message_history_sets::set* ids = occurrences_of(msg.message_id);
    // One occurrence: the one in these files' version that lists it.
    if (ids == nullptr || message_history_sets::is_singleton(*ids)) return std::nullopt;
    bool elsewhere = false;
    int_set range = utils::arithmetic::int_sets::empty_set;
    message_history_sets::iterate(*ids, [&](message_history_id_type id) {
        const message_history_record& h = message_occurrence(id);
        // An occurrence with no inspections left must not count as being elsewhere, or it alone
        // would cause a narrowed copy.
        if (utils::arithmetic::number_sets::is_empty_set(h.inspection_range)) return;
        const source_file_id_type file = source_version(h.history_id).source_id;
        if (std::find(files.begin(), files.end(), file) == files.end())
            elsewhere = true;
        else
            range = utils::arithmetic::number_sets::set_union(range, h.inspection_range);
    });
    if (!elsewhere) return std::nullopt;
    message_record seen = msg;
    seen.inspection_range = range;
    // The copy starts with msg's text; the text reported in this version replaces it only when
    // there is one.
    const spelling text_here = text_reported_in(msg.message_id, version.history_id);
    if (is_proper_spelling(text_here)) seen.message = text_here;
    return seen;
}

// The smallest inspection in which the message occurs in one of the files within that file's own
// window. An occurrence in 2, 4 and 7 against a window of 3 to 9 gives 4. Nothing is returned
// without files, occurrences or a match.
std::optional<inspection_id_type> first_occurrence_in(const message_record& msg,
                                                      std::span<const file_inspections> files) {
    namespace ns = utils::arithmetic::number_sets;
    std::optional<inspection_id_type> first;
    if (files.empty()) return first;
    const message_history_sets::set* ids = occurrences_of(msg.message_id);
    if (ids == nullptr) return first;
    message_history_sets::iterate(*ids, [&](message_history_id_type id) {
        const message_history_record& h = message_occurrence(id);
        if (ns::is_empty_set(h.inspection_range)) return;
        const source_file_id_type file = source_version(h.history_id).source_id;
        for (const file_inspections& f : files) {
            if (f.source_id != file) continue;
            // The window is clamped to valid ids before a set is built from it, so a first of 0
            // becomes 1; a window left empty by this is skipped.
            const inspection_id_type low = std::max<inspection_id_type>(f.first, 1);
            const inspection_id_type high = std::min(f.last, max_range_inspection_id);
            if (low > high) continue;
            const int_set within =
                ns::intersect(h.inspection_range, ns::int_closed_range_set(low, high));
            if (ns::is_empty_set(within)) continue;
            const inspection_id_type seen =
                utils::arithmetic::saturating_big_ints::big_int_to_signed(ns::min_element(within));
            if (!first || seen < *first) first = seen;
        }
    });
    return first;
}

// ------------------------------------------------------------ occurrences

source_position get_source_position_for_error_message(const source_history_record& version,
                                                      const message_record& msg) {
    return position_in(message_table_enum::ERROR, version, msg);
}

source_position get_source_position_for_subp_annotation(const source_history_record& version,
                                                        const message_record& msg) {
    return position_in(message_table_enum::SUBPROGRAM_ANNOTATION, version, msg);
}

utils::natural get_message_index(const source_history_record& version, const message_record& msg) {
    message_table_enum table;
    // table has no value until table_of succeeds, so the failure has to raise before the
    // occurrence is looked up.
    if (!table_of(msg.message_key.message_kind, table))
        utils::exceptions::raise_exception<utils::constraint_error>(
            "message of a subkind that is not stored");
    const message_history_record* h = occurrence(msg.message_id, table, version);
    return h != nullptr ? h->index : 1;
}

utils::natural precondition_index(const source_history_record& version, const message_record& msg) {
    using be::be_messages::be_message_subkind;
    const be_message_subkind kind = msg.message_key.message_kind;
    tables& t = the_tables();
    // This choice picks both the message table and the precondition table, and the two must agree:
    // a plain precondition goes through ANNOTATION and preconditions, a suspicious one through
    // ERROR and suspicious_preconditions.
    const bool plain = kind == be_message_subkind::PRECONDITION_ANNOTATION;
    if (!plain && kind != be_message_subkind::SUSPICIOUS_PRECONDITION_WARNING)
        utils::exceptions::raise_exception<utils::constraint_error>(
            "precondition index of a message that is no precondition");
    const message_history_record* h =
        occurrence(msg.message_id,
                   plain ? message_table_enum::ANNOTATION : message_table_enum::ERROR, version);
    if (h == nullptr) return 1;
    precondition_record probe;
    probe.message_history_id = h->message_history_id;
    const precondition_record* p =
        precondition_tables::lookup(plain ? t.preconditions : t.suspicious_preconditions, probe);
    // An occurrence whose precondition record was not kept reads as a
    // missing occurrence.
    return p != nullptr ? p->precondition_index : 1;
}

utils::natural precond_check_callee_precondition_index(const source_history_record& version,
                                                       const message_record& msg) {
    const precondition_check_record* c = precondition_check_of(version, msg);
    return c != nullptr ? c->callee_precondition_index : 1;
}

spelling precond_check_callee_file_name(const source_history_record& version,
                                        const message_record& msg) {
    const precondition_check_record* c = precondition_check_of(version, msg);
    if (c == nullptr) return intern("Source not found");
    return source_file_name(source_version(c->callee_precondition_history_id));
}

spelling precond_check_callee_package_name(const source_history_record& version,
                                           const message_record& msg) {
    const precondition_check_record* c = precondition_check_of(version, msg);
    if (c == nullptr) return intern("Unknown_Package");
    return source_version(c->callee_precondition_history_id).package_name;
}

source_position precond_check_callee_precondition_srcpos(const source_history_record& version,
                                                         const message_record& msg) {
    const precondition_check_record* c = precondition_check_of(version, msg);
    return c != nullptr ? c->callee_precondition_srcpos : source_position(1, 1);
}

const messages_tables::table& database_error_messages() {
    if (is_proper_spelling(st::inspection_configuration::inspection().database_path))
        return the_tables().error_messages;
    // Static because the function returns a reference, which must outlive the call; callers can
    // walk the result without asking whether there is a database.
    static const messages_tables::table empty;
    return empty;
}

}  // namespace db::xml::database::queries
