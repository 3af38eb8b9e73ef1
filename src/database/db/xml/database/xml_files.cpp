#include "db/xml/database/xml_files.hpp"

#include <span>
#include <string>

#include "db/xml/database/record_formats.hpp"
#include "db/xml/database/xml_readers.hpp"
#include "db/xml/database/xml_text.hpp"
#include "input_sources/streams.hpp"
#include "utils/files/operations.hpp"
#include "utils/input/streams/files.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace db::xml::database::xml_files {

namespace {

using in_pool = utils::storage_management::varying_pools::within_pool;
using utils::spellings::is_proper_spelling;
using xml_text::writer;

// Parses the whole file with the reader; a failed read is rolled back.  A
// stored text may be longer than the parser takes by default once escaped
// (a key of 3,000,000 '>' is written as 12 MB): the limits are lifted to
// what the writer can produce from texts that were read under the default
// limits (at most 6 bytes per character).
void parse(std::string_view table_name, xml_readers::table_reader& reader) {
    try {
        input_sources::streams::parse_file(std::string(table_name), reader,
                                           input_sources::streams::text_limits::LIFTED);
    } catch (...) {
        reader.roll_back();
        throw;
    }
}

namespace rf = record_formats;

// Whether the attribute's value is given: a text not null, TRUE, a column.
bool given(rf::conversion how, const rf::value& v) {
    switch (how) {
        case rf::conversion::TEXT:
        case rf::conversion::TEXT_OR_EMPTY:
            return is_proper_spelling(v.text);
        case rf::conversion::BOOLEAN:
            return v.number != 0;
        case rf::conversion::COLUMN:
            return v.number != utils::messages::unknown_column_number;
        default:
            return true;
    }
}

template <class Record>
bool written(const rf::attribute<Record>& a, const Record& r, rf::value& v) {
    if (a.when == rf::presence::READ_ONLY || (a.left_out != nullptr && a.left_out(r))) return false;
    v = a.field.get(r);
    return a.when == rf::presence::ALWAYS || given(a.how, v);
}

// The record's attributes as the table declares them; the writer prints
// them sorted by name.
template <class Record>
void attributes(writer& w, std::span<const rf::attribute<Record>> table, const Record& r) {
    for (const rf::attribute<Record>& a : table) {
        rf::value v;
        if (!written(a, r, v)) continue;
        switch (a.how) {
            case rf::conversion::TEXT:
                w.attribute(a.name, v.text);
                break;
            // A version added in this run has no revision yet: "".
            case rf::conversion::TEXT_OR_EMPTY:
                w.attribute(a.name, text(v.text));
                break;
            case rf::conversion::BOOLEAN:
                w.attribute(a.name, std::string_view(v.number != 0 ? "TRUE" : "FALSE"));
                break;
            default:
                w.attribute(a.name, std::int64_t{v.number});
                break;
        }
    }
}

// The same, numbers only, written at once in the table's order.
template <class Table, class Record>
void direct_attributes(writer& w, const Table& table, const Record& r) {
    for (const rf::attribute<Record>& a : table) {
        rf::value v;
        if (written(a, r, v)) w.direct_attribute(a.name, v.number);
    }
}

// A record element without children.
template <class Record>
void element(writer& w, const rf::record_format<Record>& format, const Record& r) {
    w.start(format.element);
    attributes(w, format.attributes, r);
    w.end_open(false);
}

// The text of the root element, then the records, then its end.
template <class Body>
void write_file(std::string_view table_name, std::string_view root, Body&& body) {
    writer w(table_name);
    w.text("<");
    w.text(root);
    w.line(">");
    body(w);
    w.close_tag(root);
    w.close();
}

}  // namespace

utils::natural& baseline_count() {
    static utils::natural count = 0;
    return count;
}

// ------------------------------------------------------------ inspections

void write_inspection_id(std::string_view table_name) {
    writer w(table_name);
    element(w, rf::id_format, the_tables().current_id_record);
    w.close();
}

id_record read_inspection_id(std::string_view table_name) {
    id_record result;
    xml_readers::inspection_id_reader reader(table_name);
    reader.set_inspection(&result);
    parse(table_name, reader);
    return result;
}

void write_inspections_table(std::string_view table_name) {
    in_pool in_database(database_pool());
    const id_record& ids = the_tables().current_id_record;
    write_file(table_name, rf::inspection_format.root, [&](writer& w) {
        if (ids.first_id == no_inspection_id || ids.last_id == no_inspection_id) return;
        for (inspection_id_type id = ids.first_id; id <= ids.last_id; ++id)
            element(w, rf::inspection_format, inspection(id));
    });
}

std::vector<inspection_id_type> read_inspection_ids(std::string_view table_name) {
    xml_readers::inspection_ids_reader reader(table_name);
    parse(table_name, reader);
    return reader.ids();
}

void read_inspections_table(std::string_view table_name) {
    in_pool in_database(database_pool());
    xml_readers::inspections_reader reader(table_name, baseline_count());
    parse(table_name, reader);
}

// ------------------------------------------------------------ file tables

namespace {

// The record element, its attributes and its range.
template <class Record>
void ranged_element(writer& w, const rf::record_format<Record>& format, const Record& r) {
    w.start(format.element);
    attributes(w, format.attributes, r);
    const bool has_ranges = !utils::arithmetic::number_sets::is_empty_set(r.inspection_range);
    w.end_open(has_ranges);
    if (!has_ranges) return;
    w.ranges(r.inspection_range);
    w.close_tag(format.element);
}

// The file of the format with one element per record of the table.
template <class Tables, class Record>
void write_table(std::string_view table_name, const rf::record_format<Record>& format,
                 const typename Tables::table& table) {
    write_file(table_name, format.root, [&](writer& w) {
        Tables::iterate(table, [&](const Record& r) {
            if constexpr (requires { r.inspection_range; })
                ranged_element(w, format, r);
            else
                element(w, format, r);
        });
    });
}

}  // namespace

void write_source_files_table(std::string_view table_name) {
    in_pool in_database(database_pool());
    write_table<source_files_tables>(table_name, rf::source_file_format, the_tables().source_files);
}

void read_source_files_table(std::string_view table_name, inspection_id_type ignore_id) {
    in_pool in_database(database_pool());
    xml_readers::source_files_reader reader(table_name);
    reader.set_table(&the_tables().source_files, ignore_id);
    parse(table_name, reader);
}

void write_source_history_table(std::string_view table_name) {
    in_pool in_database(database_pool());
    write_table<source_history_tables>(table_name, rf::source_history_format,
                                       the_tables().source_history);
}

void read_source_history_table(std::string_view table_name, inspection_id_type ignore_id) {
    in_pool in_database(database_pool());
    xml_readers::source_history_reader reader(table_name);
    reader.set_table(&the_tables().source_history, ignore_id);
    parse(table_name, reader);
}

void write_gen_file_table(std::string_view table_name) {
    in_pool in_database(database_pool());
    write_table<gen_file_tables>(table_name, rf::gen_file_format, the_tables().generated_files);
}

void read_gen_file_table(std::string_view table_name, inspection_id_type ignore_id) {
    in_pool in_database(database_pool());
    xml_readers::gen_file_reader reader(table_name);
    reader.set_table(&the_tables().generated_files, ignore_id);
    parse(table_name, reader);
}

void write_message_locators_table(std::string_view table_name,
                                  const message_locator_tables::table& table) {
    in_pool in_database(database_pool());
    write_table<message_locator_tables>(table_name, rf::locator_format, table);
}

void read_message_locators_table(std::string_view table_name,
                                 message_locator_tables::table& table) {
    in_pool in_database(database_pool());
    xml_readers::message_locator_reader reader(table_name);
    reader.set_table(&table);
    parse(table_name, reader);
}

// ------------------------------------------------------------ messages

void write_messages_table(std::string_view table_name, const messages_tables::table& table) {
    using be::be_messages::be_message_subkind;
    in_pool in_database(database_pool());
    write_file(table_name, rf::message_format.root, [&table](writer& w) {
        messages_tables::iterate(table, [&w](const message_record& r) {
            const be_message_subkind kind = r.message_key.message_kind;
            if (kind == be_message_subkind::INPUT_ANNOTATION ||
                kind == be_message_subkind::OUTPUT_ANNOTATION ||
                kind == be_message_subkind::NEW_OBJ_ANNOTATION)
                return;
            ranged_element(w, rf::message_format, r);
        });
    });
}

void read_messages_table(std::string_view table_name, messages_tables::table& table,
                         inspection_id_type ignore_id) {
    in_pool in_database(database_pool());
    xml_readers::message_reader reader(table_name);
    reader.set_table(&table, ignore_id);
    parse(table_name, reader);
}

namespace {

void history_attributes(writer& w, const message_history_record& r) {
    direct_attributes(w, rf::occurrence_attributes, r);
}

void message_attributes(writer& w, const message_history_record& r) {
    direct_attributes(w, rf::history_message_attributes, r);
}

void range_lines(writer& w, int_set range) {
    namespace ns = utils::arithmetic::number_sets;
    using utils::arithmetic::saturating_big_ints::big_int_to_integer;
    ns::range_walk(range, [&w](auto first, auto last) {
        w.text("<Ids");
        w.direct_attribute("Low", big_int_to_integer(first));
        w.direct_attribute("High", big_int_to_integer(last));
        w.text(">");
        w.line("</Ids>");
    });
}

}  // namespace

void write_new_message_history_table(std::string_view table_name,
                                     const message_history_tables::table&) {
    writer w(table_name);
    w.line("<Message_History>");
    msg_id_to_msg_history_mappings::iterate(
        the_tables().msg_id_to_msg_history_mapping,
        [&w](message_id_type, const message_history_sets::set& s) {
            // A message without histories has nothing to write.
            if (message_history_sets::is_empty(s)) return;
            w.text("<Msg");
            if (message_history_sets::is_singleton(s)) {
                const message_history_record& r =
                    message_occurrence(message_history_sets::the_only_element(s));
                message_attributes(w, r);
                history_attributes(w, r);
                w.line(">");
                range_lines(w, r.inspection_range);
                w.line("</Msg>");
                return;
            }
            bool first = true;
            message_history_sets::iterate(s, [&](message_history_id_type h) {
                const message_history_record& r = message_occurrence(h);
                if (first) {
                    message_attributes(w, r);
                    w.line(">");
                    first = false;
                }
                w.text("<Hist");
                history_attributes(w, r);
                w.line(">");
                range_lines(w, r.inspection_range);
                w.line("</Hist>");
            });
            w.line("</Msg>");
        });
    w.line("</Message_History>");
    w.close();
}

void write_message_history_table(std::string_view table_name,
                                 const message_history_tables::table& table) {
    in_pool in_database(database_pool());
    write_new_message_history_table(table_name, table);
}

void read_message_history_table(std::string_view table_name, message_history_tables::table& table,
                                inspection_id_type ignore_id) {
    in_pool in_database(database_pool());
    xml_readers::message_history_reader reader(table_name);
    reader.set_table(&table, ignore_id);
    parse(table_name, reader);
}

// ------------------------------------------------------------ preconditions and status

void write_preconditions_table(std::string_view table_name,
                               const precondition_tables::table& table) {
    in_pool in_database(database_pool());
    write_table<precondition_tables>(table_name, rf::precondition_format, table);
}

void read_preconditions_table(std::string_view table_name, precondition_tables::table& table) {
    in_pool in_database(database_pool());
    xml_readers::precondition_reader reader(table_name);
    reader.set_table(&table);
    parse(table_name, reader);
}

void write_precondition_checks_table(std::string_view table_name,
                                     const precondition_check_tables::table& table) {
    in_pool in_database(database_pool());
    write_table<precondition_check_tables>(table_name, rf::precondition_check_format, table);
}

void read_precondition_checks_table(std::string_view table_name,
                                    precondition_check_tables::table& table) {
    in_pool in_database(database_pool());
    xml_readers::precondition_check_reader reader(table_name);
    reader.set_table(&table);
    parse(table_name, reader);
}

void read_message_status_table(std::string_view table_name, message_status_tables::table& table) {
    in_pool in_database(database_pool());
    xml_readers::message_status_reader reader(table_name);
    reader.set_table(&table);
    parse(table_name, reader);
}

}  // namespace db::xml::database::xml_files
