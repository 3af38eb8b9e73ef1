#include "db/add_messages.hpp"

#include <string>
#include <string_view>

#include "be/be_messages.hpp"
#include "db/xml/database.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace db {

namespace {

namespace dbx = db::xml::database;
using be::be_messages::be_message_subkind;
using utils::spellings::intern;
using utils::spellings::is_proper_spelling;

bool never_higher(const utils::messages::message&, const message_record&) { return false; }

higher_probability_function& higher_probability() {
    static higher_probability_function f = &never_higher;
    return f;
}

// Checks, the procedure-wide errors and the race errors.
bool is_check_or_error(be_message_subkind s) {
    return be::be_messages::in(s, be_message_subkind::PRECONDITION_CHECK,
                               be_message_subkind::MISMATCHED_LOCKED_UPDATE_ERROR);
}

// The messages stored in the ERROR table, numbered by their lines.
bool in_error_table(be_message_subkind s) {
    return is_check_or_error(s) || be::be_messages::is_warning(s);
}

// The key a message of the kind is stored under: the key of its message
// file, with line numbers taken out of the part of it that the kind's keys
// hold none in, as the reader of the stored messages takes them out
// (be::be_messages::strip_line_numbers_by_kind), so that the key read back
// is the key stored.  The analyzer's keys hold none there: they are stored
// as they are.
spelling stored_key(be_message_subkind s, spelling key) {
    if (!is_proper_spelling(key)) return key;
    const std::string_view given = utils::spellings::string_ref(key);
    if (given.find('@') == std::string_view::npos) return key;
    const std::string stripped = be::be_messages::strip_line_numbers_by_kind(s, given);
    return stripped == given ? key : intern(stripped);
}

// The time-stamp image that tells the stored versions of the file apart.
std::string_view timestamp_image(spelling file) { return dbx::file_timestamp_image(file); }

// Where the stored error message (key, seq) occurs in the version; the
// null position (line and column not given) when it does not occur there.
source_position position_in_version(source_history_id_type version, const message_key_record& key,
                                    utils::natural seq) {
    message_record probe;
    probe.message_key = key;
    probe.message_key_seq = seq;
    const message_record* stored =
        dbx::messages_tables::lookup(dbx::the_tables().error_messages, probe);
    if (stored == nullptr)
        utils::exceptions::raise_exception<utils::constraint_error>(
            "message " + std::string(text(key.key)) + " not stored");
    message_history_record occurrence;
    occurrence.message_id = stored->message_id;
    occurrence.annotation_or_error = message_table_enum::ERROR;
    occurrence.history_id = version;
    const message_history_record* found =
        dbx::message_history_tables::lookup(dbx::the_tables().message_history, occurrence);
    return found != nullptr ? found->srcpos : utils::messages::null_source_position;
}

// KEY_SEQ of a message of the ERROR table.
utils::natural error_key_seq(const message_key_record& key, source_position srcpos,
                             source_history_id_type version,
                             message_key_to_seq_mappings::mapping& key_mapping) {
    utils::natural* count = message_key_to_seq_mappings::lookup_optional_ptr(key_mapping, key);
    if (count == nullptr) {
        message_key_to_seq_mappings::insert(key_mapping, key, 1);
        return 1;
    }
    for (utils::natural i = 1; i <= *count; ++i)
        if (position_in_version(version, key, i).line() == srcpos.line()) return i;
    return ++*count;
}

// The stored file and version of the last message's file name: the
// messages of one pool name one file, whose time stamp is read once.
struct file_ids {
    spelling file_name = utils::spellings::no_spelling;
    source_file_id_type src_id = no_source_file_id;
    source_history_id_type hist_id = no_source_history_id;
};

void merge_message(const utils::messages::message& m, utils::natural msg_index,
                   message_key_to_seq_mappings::mapping& key_mapping, file_ids& file);

}  // namespace

higher_probability_function set_higher_probability_function(higher_probability_function f) {
    higher_probability_function previous = higher_probability();
    higher_probability() = f != nullptr ? f : &never_higher;
    return previous;
}

void add_messages(utils::messages::message_pool& file_messages) {
    utils::storage_management::varying_pools::within_pool in_database(database_pool());
    message_key_to_seq_mappings::mapping key_mapping;
    struct release {
        message_key_to_seq_mappings::mapping& m;
        ~release() { message_key_to_seq_mappings::free_mapping(m); }
    } release_mapping{key_mapping};
    file_ids file;
    const std::int32_t n = utils::messages::message_seqs::length(file_messages.messages);
    for (std::int32_t i = 1; i <= n; ++i)
        merge_message(utils::messages::message_seqs::nth(file_messages.messages, i),
                      static_cast<utils::natural>(i), key_mapping, file);
}

void add_message(const utils::messages::message& m, utils::natural msg_index,
                 message_key_to_seq_mappings::mapping& key_mapping) {
    file_ids file;
    merge_message(m, msg_index, key_mapping, file);
}

namespace {

void merge_message(const utils::messages::message& m, utils::natural msg_index,
                   message_key_to_seq_mappings::mapping& key_mapping, file_ids& file) {
    const be::be_messages::be_message_kind* kind = be::be_messages::as_be_kind(m);
    if (kind == nullptr) return;
    const be_message_subkind subkind = kind->subkind();

    if (file.file_name != m.file_name || !is_proper_spelling(file.file_name)) {
        file.src_id = dbx::get_source_file_id(path_relative_to_library(m.file_name));
        file.hist_id = dbx::get_history_file_id(file.src_id, timestamp_image(m.file_name));
        file.file_name = m.file_name;
    }
    const source_file_id_type src_id = file.src_id;
    const source_history_id_type hist_id = file.hist_id;

    const bool with_procedure =
        in_error_table(subkind) || be::be_messages::is_stored_in_db_method_annotation(subkind);
    const message_locator_id_type loc = dbx::message_locator_id(
        kind->module_name, with_procedure ? kind->procedure_name() : utils::spellings::no_spelling);

    spelling attrs = utils::spellings::no_spelling;
    if (be::be_messages::is_check_kind(subkind)) {
        attrs = be::be_messages::convert_precomputed_attributes_to_database_form(
            kind->precomputed_attributes());
    } else if (subkind == be_message_subkind::SUSPICIOUS_PRECONDITION_WARNING &&
               kind->precond_precomputed_attributes() !=
                   st::message_attributes::precomputed_attributes_default) {
        attrs = be::be_messages::convert_precomputed_attributes_to_database_form(
            kind->precond_precomputed_attributes());
    }

    const message_key_record key{loc, subkind, stored_key(subkind, m.message_key)};
    utils::natural key_seq = 1;
    if (in_error_table(subkind))
        key_seq = error_key_seq(key, m.srcpos, hist_id, key_mapping);
    else
        *message_key_to_seq_mappings::lookup_or_insert_ptr(key_mapping, key) = 1;

    message_table_enum table;
    if (!dbx::table_of(subkind, table)) return;

    const spelling msg_text = intern(be::be_messages::readable_text(m));
    const dbx::add_message_result added =
        dbx::add_one_message(msg_text, attrs, src_id, key, key_seq);

    if (be::be_messages::is_check_kind(subkind) && is_proper_spelling(added.old_attributes)) {
        message_record comparison;
        comparison.message_key = key;
        comparison.message_attributes = attrs;
        if (!higher_probability()(m, comparison)) attrs = added.old_attributes;
    }

    // A message an earlier-sorting file reported in this inspection keeps
    // that file's text, likelihood and exception; its attributes still
    // follow the level rule above.
    switch (table) {
        case message_table_enum::ERROR: {
            if (added.keeps_earlier_file) {
                const message_record& stored = dbx::stored_message(added.message_id);
                dbx::update_error_message(added.message_id, attrs, stored.message,
                                          stored.message_likelihood, stored.message_exception_id);
                break;
            }
            spelling likelihood = utils::spellings::no_spelling;
            spelling exception_id = utils::spellings::no_spelling;
            if (be::be_messages::is_check_kind(subkind)) {
                likelihood = intern(be::be_messages::readable_likelihood(kind->likelihood()));
                exception_id = kind->exception_id();
            }
            dbx::update_error_message(added.message_id, attrs, msg_text, likelihood, exception_id);
            break;
        }
        case message_table_enum::ANNOTATION:
            if (!added.keeps_earlier_file) dbx::update_annotation(added.message_id, msg_text);
            break;
        case message_table_enum::SUBPROGRAM_ANNOTATION:
            if (!added.keeps_earlier_file)
                dbx::update_subprogram_annotation(added.message_id, msg_text);
            break;
    }

    // When other files report the message too, the text this file reported
    // is kept for its pages.
    const message_history_id_type msg_hist = dbx::add_one_message_history(
        table, added.message_id, m.srcpos, msg_index, hist_id, msg_text);

    switch (subkind) {
        case be_message_subkind::PRECONDITION_ANNOTATION:
            dbx::add_one_precondition(msg_hist, static_cast<utils::natural>(kind->index()),
                                      preconditions_file_name);
            break;
        case be_message_subkind::SUSPICIOUS_PRECONDITION_WARNING:
            dbx::add_one_precondition(
                msg_hist, static_cast<utils::natural>(kind->suspicious_precondition_index()),
                suspicious_preconditions_file_name);
            break;
        case be_message_subkind::PRECONDITION_CHECK:
            // The callee's version as the inspection dates it, which the
            // callee's own message file (earlier, later or none) adds.
            dbx::add_one_precondition_check(
                msg_hist, static_cast<utils::natural>(kind->callee_precondition_index()),
                kind->callee_srcpos(), kind->callee_module(),
                dbx::named_file_version(kind->callee_file_name()));
            break;
        case be_message_subkind::END_MODULE_ANNOTATION:
            dbx::update_file_check_count(hist_id, kind->check_counts());
            break;
        default:
            break;
    }
}

}  // namespace

}  // namespace db
