/*
 * Writes the XML files of the inspection database from the tables in memory and hands reading on
 * to the functions of xml_readers. A write starts from a kind known at run time, which with_kind
 * turns into a tag type that picks a write_kind overload. From there most records go through a
 * format's attribute table, which decides which values appear and how they are spelled, as it also
 * does for the readers. Message histories take a path of their own, since their occurrences are
 * grouped under the message they belong to. The content comes from the_tables(), shared with the
 * readers, so those tables must be filled before a write.
 */
#include "db/xml/database/xml_files.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <type_traits>

#include "db/xml/database/record_formats.hpp"
#include "db/xml/database/xml_readers.hpp"
#include "db/xml/database/xml_text.hpp"
#include "utils/exceptions.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace db::xml::database::xml_files {

namespace {

using in_pool = utils::storage_management::varying_pools::within_pool;
using utils::spellings::is_proper_spelling;
using xml_text::writer;

namespace rf = record_formats;

// The literal of a message status; PROGRAM_ERROR for a value outside the
// enumeration (a record that no reader made).
std::string_view status_literal(std::int32_t status) {
    const auto& literals = rf::message_status_literals;
    if (status < 0 || static_cast<std::size_t>(status) >= std::size(literals))
        utils::exceptions::raise_exception<utils::program_error>("message status " +
                                                                 std::to_string(status));
    // The status number is the position in the table. The reader turns a literal back into its
    // position in the same table, so reordering the literals changes the meaning of files already
    // written.
    return literals[static_cast<std::size_t>(status)];
}

// Whether the attribute of the record `element` is written, its value in
// `v`; a required value that is not given fails the write.
template <class Record>
bool written(const writer& w, std::string_view element, const rf::attribute<Record>& a,
             const Record& r, rf::value& v) {
    // These tests come before the value is fetched, so a required attribute that left_out drops
    // for this record is skipped and does not fail the write.
    if (a.when == rf::presence::READ_ONLY || (a.left_out != nullptr && a.left_out(r))) return false;
    v = a.field.get(r);
    if (a.when == rf::presence::WHEN_GIVEN) return rf::is_given(a.how, v);
    if (a.when == rf::presence::REQUIRED && !rf::is_given(a.how, v))
        utils::exceptions::raise_exception<utils::constraint_error>(
            w.file_name() + ": " + std::string(element) + " " + std::string(a.name) +
            " is not given");
    return true;
}

// The record's attributes as the table declares them; the writer prints
// them sorted by name.
template <class Record>
void attributes(writer& w, std::string_view element, std::span<const rf::attribute<Record>> table,
                const Record& r) {
    for (const rf::attribute<Record>& a : table) {
        rf::value v;
        if (!written(w, element, a, r, v)) continue;
        switch (a.how) {
            case rf::conversion::TEXT:
            case rf::conversion::FILE_NAME:
            case rf::conversion::PACKAGE_NAME:
                w.attribute(a.name, v.text);
                break;
            // A version added in this run has no revision yet: "".
            case rf::conversion::TEXT_OR_EMPTY:
                w.attribute(a.name, text(v.text));
                break;
            case rf::conversion::BOOLEAN:
                w.attribute(a.name, std::string_view(v.number != 0 ? "TRUE" : "FALSE"));
                break;
            case rf::conversion::MESSAGE_STATUS:
                w.attribute(a.name, status_literal(v.number));
                break;
            // Numbers of the other conversions go out in decimal, message kinds and tables
            // included: kind 5 is written as "5". The reader takes a kind or table that starts
            // with a digit as a number, so no name is needed here.
            default:
                w.attribute(a.name, std::int64_t{v.number});
                break;
        }
    }
}

// The same, numbers only, written at once in the table's order.
template <class Table, class Record>
void direct_attributes(writer& w, std::string_view element, const Table& table, const Record& r) {
    // Only v.number is used, whatever the conversion says, so a table passed here must hold no
    // text attributes: their text would not reach the file.
    for (const rf::attribute<Record>& a : table) {
        rf::value v;
        if (written(w, element, a, r, v)) w.direct_attribute(a.name, v.number);
    }
}

// A record element without children.
template <class Record>
void element(writer& w, const rf::record_format<Record>& format, const Record& r) {
    w.start(format.element);
    attributes(w, format.element, format.attributes, r);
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
    // Reached only when the body returned normally; an exception from a record, such as a required
    // value that is not given, skips both the end tag and this call.
    w.close();
}

// The record element, its attributes and its range.
template <class Record>
void ranged_element(writer& w, const rf::record_format<Record>& format, const Record& r) {
    w.start(format.element);
    attributes(w, format.element, format.attributes, r);
    // Decided before the start tag is ended, because end_open must know whether anything follows.
    // With an empty range the function returns without close_tag, so end_open(false) has to
    // complete the element by itself.
    const bool has_ranges = !utils::arithmetic::number_sets::is_empty_set(r.inspection_range);
    w.end_open(has_ranges);
    if (!has_ranges) return;
    w.ranges(r.inspection_range);
    w.close_tag(format.element);
}

// The file of the format with one element per record of the table that is
// written.
template <const auto& Format, class Tables>
void write_table(std::string_view table_name, const typename Tables::table& table) {
    using Record = typename std::remove_cvref_t<decltype(Format)>::record_type;
    // A null never_written means that no record is skipped. Whether an element can hold ranges is
    // decided at compile time by the record type having an inspection_range member, so adding such
    // a member to a record changes its file.
    write_file(table_name, Format.root, [&](writer& w) {
        Tables::iterate(table, [&](const Record& r) {
            if (Format.never_written != nullptr && Format.never_written(r)) return;
            if constexpr (requires { r.inspection_range; })
                ranged_element(w, Format, r);
            else
                element(w, Format, r);
        });
    });
}

// ------------------------------------------------------------ message history

void history_attributes(writer& w, const message_history_record& r) {
    direct_attributes(w, rf::history_format.element, rf::occurrence_attributes, r);
}

// The reader takes a "Msg" with exactly two attributes as the long form, whose occurrences follow
// as "Hist" elements, and looks for an occurrence on the "Msg" itself at any other count. The
// number of attributes written here therefore matters as much as their names.
void message_attributes(writer& w, const message_history_record& r) {
    direct_attributes(w, "Msg", rf::history_message_attributes, r);
}

void range_lines(writer& w, int_set range) {
    namespace ns = utils::arithmetic::number_sets;
    using utils::arithmetic::saturating_big_ints::big_int_to_integer;
    // Both bounds belong to the range: ids 3 to 5 give Low 3 and High 5, and a single id 7 gives 7
    // for both.
    ns::range_walk(range, [&w](auto first, auto last) {
        w.text("<Ids");
        w.direct_attribute("Low", big_int_to_integer(first));
        w.direct_attribute("High", big_int_to_integer(last));
        w.text(">");
        w.line("</Ids>");
    });
}

// The occurrences grouped by message, from the mapping of message ids to
// their occurrences.
void write_message_history(std::string_view table_name) {
    writer w(table_name);
    w.line("<Message_History>");
    msg_id_to_msg_history_mappings::iterate(
        the_tables().msg_id_to_msg_history_mapping,
        [&w](message_id_type, const message_history_sets::set& s) {
            // A message without histories has nothing to write.
            if (message_history_sets::is_empty(s)) return;
            w.text("<Msg");
            // Short form: a message with one occurrence carries that occurrence's attributes on
            // its own "Msg" tag, and the ranges follow directly inside it.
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
            // The start tag is still open here. The first occurrence supplies the message's
            // attributes, which its occurrences share, and ends the tag; the set is not empty at
            // this point, so that happens exactly once.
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
                // The ranges must come before the next "Hist", because the reader adds each "Ids"
                // to the occurrence it read last.
                range_lines(w, r.inspection_range);
                w.line("</Hist>");
            });
            w.line("</Msg>");
        });
    w.line("</Message_History>");
    w.close();
}

// ------------------------------------------------------------ the kinds

void write_kind(file_kinds::inspection_id, std::string_view table_name) {
    // The single record element is the whole document, with no root around it, so write_file is
    // not used.
    writer w(table_name);
    element(w, rf::id_format, the_tables().current_id_record);
    w.close();
}

void write_kind(file_kinds::inspection_records, std::string_view table_name) {
    in_pool in_database(database_pool());
    const id_record& ids = the_tables().current_id_record;
    write_file(table_name, rf::inspection_format.root, [&](writer& w) {
        // Without a complete window the file holds just its root element. The marker for no id
        // must not reach the loop as a bound, which would then ask for inspections that are not
        // stored.
        if (ids.first_id == no_inspection_id || ids.last_id == no_inspection_id) return;
        // Both ends are included: a window of 4 to 6 writes inspections 4, 5 and 6.
        for (inspection_id_type id = ids.first_id; id <= ids.last_id; ++id)
            element(w, rf::inspection_format, inspection(id));
    });
}

template <const auto& Format, class Tables, auto Table>
void write_kind(file_kinds::records<Format, Tables, Table> records, std::string_view table_name) {
    using Record = typename std::remove_cvref_t<decltype(Format)>::record_type;
    // Worked out at compile time from the format: when every attribute is READ_ONLY there is
    // nothing to write, and the call raises PROGRAM_ERROR before a writer is made, so no file is
    // touched.
    constexpr bool only_read = std::ranges::all_of(
        Format.attributes, [](const auto& a) { return a.when == rf::presence::READ_ONLY; });
    if constexpr (only_read) {
        utils::exceptions::raise_exception<utils::program_error>(std::string(table_name) +
                                                                 ": a file that is only read");
    } else {
        in_pool in_database(database_pool());
        if constexpr (std::is_same_v<Record, message_history_record>)
            write_message_history(table_name);
        else
            write_table<Format, Tables>(table_name, records.table());
    }
}

}  // namespace

// Returns the record without storing it; current_id_record changes only through read() with the id
// file's kind.
id_record read_inspection_id(std::string_view file_name) {
    return xml_readers::read_inspection_id(file_name);
}

std::vector<inspection_id_type> read_inspection_ids(std::string_view file_name) {
    return xml_readers::read_inspection_ids(file_name);
}

// If parsing fails, the reader's roll_back runs before the exception passes on: record readers
// take out the records they added, and the inspections reader restores the slots it replaced. The
// id record is assigned only after a complete parse. For the id file and the inspection records
// ignore_id has no effect.
void read(const file_kinds::file_kind& kind, std::string_view file_name,
          inspection_id_type ignore_id) {
    xml_readers::read_file(kind, file_name, ignore_id);
}

void write(const file_kinds::file_kind& kind, std::string_view file_name) {
    // Only the type of the visited kind is used: its holds tag selects the overload, so a new kind
    // needs a holds type that one of the write_kind functions accepts, or this does not compile.
    file_kinds::with_kind(
        kind, [&]<class Kind>(const Kind&) { write_kind(typename Kind::holds{}, file_name); });
}

}  // namespace db::xml::database::xml_files
