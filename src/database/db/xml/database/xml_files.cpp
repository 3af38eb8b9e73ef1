#include "db/xml/database/xml_files.hpp"

#include <string>

#include "db/xml/database/xml_readers.hpp"
#include "db/xml/database/xml_text.hpp"
#include "input_sources/streams.hpp"
#include "utils/files/operations.hpp"
#include "utils/input/streams/files.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace db::xml::database::xml_files {

namespace {

using in_pool = utils::storage_management::varying_pools::within_pool;
using xml_text::writer;
using utils::spellings::is_proper_spelling;

// Parses the whole file with the reader; a failed read is rolled back.
void parse(std::string_view table_name, xml_readers::table_reader& reader) {
    const std::string name(table_name);
    utils::files::check_file_exists(name);
    utils::input::streams::files::stream file(name);
    input_sources::streams::stream_input input;
    input_sources::streams::open(input, &file);
    input.public_id = name;
    input.system_id = name;
    // A stored text may be longer than the parser takes by default once
    // escaped (a key of 3,000,000 '>' is written as 12 MB): the limits are
    // lifted to what the writer can produce from texts that were read
    // under the default limits (at most 6 bytes per character).
    input.huge = true;
    try {
        input_sources::streams::parse(input, reader);
    } catch (...) {
        reader.roll_back();
        throw;
    }
    input_sources::streams::close(input);
}

void optional(writer& w, std::string_view name, spelling value) {
    if (is_proper_spelling(value)) w.attribute(name, value);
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

std::int64_t number(std::int32_t n) { return n; }

}  // namespace

utils::natural& baseline_count() {
    static utils::natural count = 0;
    return count;
}

// ------------------------------------------------------------ inspections

void write_inspection_id(std::string_view table_name) {
    const id_record& r = the_tables().current_id_record;
    writer w(table_name);
    w.start("Last_Inspection");
    w.attribute("Last_Id", number(r.last_id));
    w.attribute("First_Id", number(r.first_id));
    w.attribute("Partial", std::string_view(r.partial_inspection ? "TRUE" : "FALSE"));
    w.end_open(false);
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
    write_file(table_name, "Inspection_Records", [&](writer& w) {
        if (ids.first_id == no_inspection_id || ids.last_id == no_inspection_id) return;
        for (inspection_id_type id = ids.first_id; id <= ids.last_id; ++id) {
            const inspection_record& r = inspection(id);
            w.start("Inspection_Record");
            w.attribute("Inspection_Id", number(r.inspection_id));
            w.attribute("Start_Time", r.start_time);
            optional(w, "Orig_Lib_Path", r.original_library_path);
            w.attribute("Lib", r.library_file);
            w.attribute("Command_Line", r.command_line);
            if (r.is_baseline) w.attribute("Baseline", std::string_view("TRUE"));
            w.attribute("Insp_Version", r.auditra_version);
            optional(w, "Output_Dir", r.output_directory);
            w.attribute("Elapsed", number(r.elapsed_time));
            w.attribute("Num_Class", number(r.num_class_included));
            w.attribute("Num_Skips", number(r.num_class_skipped));
            w.attribute("Num_Lines", number(r.estimated_number_of_lines));
            w.attribute("Num_Errors", number(r.num_errors));
            w.attribute("Memory_Usage", number(r.memory_usage));
            w.attribute("Frame_Id", number(r.frame_identifier));
            w.end_open(false);
        }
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

// The record element, its attributes written by `attributes`, and its range.
template <class Attributes>
void ranged_element(writer& w, std::string_view element, int_set range, Attributes&& attributes) {
    w.start(element);
    attributes();
    const bool has_ranges = !utils::arithmetic::number_sets::is_empty_set(range);
    w.end_open(has_ranges);
    if (!has_ranges) return;
    w.ranges(range);
    w.close_tag(element);
}

}  // namespace

void write_source_files_table(std::string_view table_name) {
    in_pool in_database(database_pool());
    write_file(table_name, "Source_Files", [](writer& w) {
        source_files_tables::iterate(the_tables().source_files, [&w](const source_file_record& r) {
            ranged_element(w, "Source", r.inspection_range, [&] {
                w.attribute("Name", r.file_name);
                w.attribute("File_Id", number(r.file_id));
                optional(w, "Lang", r.language);
                optional(w, "Orig_File", r.original_source_name);
            });
        });
    });
}

void read_source_files_table(std::string_view table_name, inspection_id_type ignore_id) {
    in_pool in_database(database_pool());
    xml_readers::source_files_reader reader(table_name);
    reader.set_table(&the_tables().source_files, ignore_id);
    parse(table_name, reader);
}

void write_source_history_table(std::string_view table_name) {
    in_pool in_database(database_pool());
    write_file(table_name, "Source_History", [](writer& w) {
        source_history_tables::iterate(the_tables().source_history, [&w](const source_history_record& r) {
            ranged_element(w, "Hist", r.inspection_range, [&] {
                w.attribute("Src_Id", number(r.source_id));
                w.attribute("Id", number(r.history_id));
                w.attribute("Tstamp", r.file_timestamp);
                // A version added in this run has no revision yet: "".
                w.attribute("Rev", text(r.revision_number));
                optional(w, "Pkg", r.package_name);
                w.attribute("Lines", number(r.number_of_lines));
                w.attribute("Checks", number(r.number_of_checks));
            });
        });
    });
}

void read_source_history_table(std::string_view table_name, inspection_id_type ignore_id) {
    in_pool in_database(database_pool());
    xml_readers::source_history_reader reader(table_name);
    reader.set_table(&the_tables().source_history, ignore_id);
    parse(table_name, reader);
}

void write_gen_file_table(std::string_view table_name) {
    in_pool in_database(database_pool());
    write_file(table_name, "Generated_Files", [](writer& w) {
        gen_file_tables::iterate(the_tables().generated_files, [&w](const gen_file_record& r) {
            ranged_element(w, "Gen_File", r.inspection_range, [&] {
                w.attribute("Name", r.file_name);
                w.attribute("Src_Id", number(r.source_id));
                w.attribute("Tstamp", r.file_timestamp);
            });
        });
    });
}

void read_gen_file_table(std::string_view table_name, inspection_id_type ignore_id) {
    in_pool in_database(database_pool());
    xml_readers::gen_file_reader reader(table_name);
    reader.set_table(&the_tables().generated_files, ignore_id);
    parse(table_name, reader);
}

void write_message_locators_table(std::string_view table_name, const message_locator_tables::table& table) {
    in_pool in_database(database_pool());
    write_file(table_name, "Message_Locators", [&table](writer& w) {
        message_locator_tables::iterate(table, [&w](const message_locator_record& r) {
            w.start("Locator");
            optional(w, "Proc", r.proc);
            w.attribute("Module", r.module);
            w.attribute("Id", number(r.locator_id));
            w.end_open(false);
        });
    });
}

void read_message_locators_table(std::string_view table_name, message_locator_tables::table& table) {
    in_pool in_database(database_pool());
    xml_readers::message_locator_reader reader(table_name);
    reader.set_table(&table);
    parse(table_name, reader);
}

// ------------------------------------------------------------ messages

void write_messages_table(std::string_view table_name, const messages_tables::table& table) {
    using be::be_messages::be_message_subkind;
    in_pool in_database(database_pool());
    write_file(table_name, "Messages", [&table](writer& w) {
        messages_tables::iterate(table, [&w](const message_record& r) {
            const be_message_subkind kind = r.message_key.message_kind;
            if (kind == be_message_subkind::INPUT_ANNOTATION || kind == be_message_subkind::OUTPUT_ANNOTATION ||
                kind == be_message_subkind::NEW_OBJ_ANNOTATION)
                return;
            ranged_element(w, "Message", r.inspection_range, [&] {
                w.attribute("Msg", r.message);
                w.attribute("Kind", std::int64_t{static_cast<int>(kind)});
                w.attribute("Loc_Id", number(r.message_key.locator_id));
                optional(w, "Exception_Id", r.message_exception_id);
                optional(w, "Message_Likelihood", r.message_likelihood);
                optional(w, "Message_Attributes", r.message_attributes);
                // A key that is exactly the text is left out; the reader
                // takes the text for it.
                if (!is_proper_spelling(r.message_key.key) || !is_proper_spelling(r.message) ||
                    text(r.message_key.key) != text(r.message))
                    w.attribute("Key", r.message_key.key);
                w.attribute("Key_Seq", number(r.message_key_seq));
                w.attribute("Msg_Id", number(r.message_id));
                w.attribute("Src_Id", number(r.source_id));
            });
        });
    });
}

void read_messages_table(std::string_view table_name, messages_tables::table& table, inspection_id_type ignore_id) {
    in_pool in_database(database_pool());
    xml_readers::message_reader reader(table_name);
    reader.set_table(&table, ignore_id);
    parse(table_name, reader);
}

namespace {

void history_attributes(writer& w, const message_history_record& r) {
    w.direct_attribute("Hist_Id", r.message_history_id);
    w.direct_attribute("Src_Id", r.history_id);
    w.direct_attribute("Line", r.srcpos.line());
    if (r.srcpos.column() != utils::messages::unknown_column_number) w.direct_attribute("Col", r.srcpos.column());
    w.direct_attribute("Idx", r.index);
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

void write_new_message_history_table(std::string_view table_name, const message_history_tables::table&) {
    writer w(table_name);
    w.line("<Message_History>");
    msg_id_to_msg_history_mappings::iterate(
        the_tables().msg_id_to_msg_history_mapping, [&w](message_id_type m, const message_history_sets::set& s) {
            // A message without histories has nothing to write.
            if (message_history_sets::is_empty(s)) return;
            w.text("<Msg");
            if (message_history_sets::is_singleton(s)) {
                const message_history_record& r = message_occurrence(message_history_sets::the_only_element(s));
                w.direct_attribute("Msg_Id", m);
                w.direct_attribute("Table", static_cast<int>(r.annotation_or_error));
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
                    w.direct_attribute("Msg_Id", m);
                    w.direct_attribute("Table", static_cast<int>(r.annotation_or_error));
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

void write_message_history_table(std::string_view table_name, const message_history_tables::table& table) {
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

void write_preconditions_table(std::string_view table_name, const precondition_tables::table& table) {
    in_pool in_database(database_pool());
    write_file(table_name, "Preconditions", [&table](writer& w) {
        precondition_tables::iterate(table, [&w](const precondition_record& r) {
            w.start("Precond");
            w.attribute("Id", number(r.precondition_id));
            w.attribute("Msg_Hist_Id", number(r.message_history_id));
            w.attribute("Pre_Index", number(r.precondition_index));
            w.end_open(false);
        });
    });
}

void read_preconditions_table(std::string_view table_name, precondition_tables::table& table) {
    in_pool in_database(database_pool());
    xml_readers::precondition_reader reader(table_name);
    reader.set_table(&table);
    parse(table_name, reader);
}

void write_precondition_checks_table(std::string_view table_name, const precondition_check_tables::table& table) {
    in_pool in_database(database_pool());
    write_file(table_name, "Precondition_Checks", [&table](writer& w) {
        precondition_check_tables::iterate(table, [&w](const precondition_check_record& r) {
            w.start("Check");
            w.attribute("Pre_Idx", number(r.callee_precondition_index));
            w.attribute("Msg_Hist_Id", number(r.message_history_id));
            w.attribute("Callee_Module", r.callee_module);
            w.attribute("Callee_Src_Id", number(r.callee_precondition_history_id));
            w.attribute("Callee_Line", number(r.callee_precondition_srcpos.line()));
            if (r.callee_precondition_srcpos.column() != utils::messages::unknown_column_number)
                w.attribute("Callee_Column", number(r.callee_precondition_srcpos.column()));
            w.end_open(false);
        });
    });
}

void read_precondition_checks_table(std::string_view table_name, precondition_check_tables::table& table) {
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
