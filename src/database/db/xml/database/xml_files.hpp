// Reading and writing the files of a database directory, one operation per
// file; the files' formats are those of record_formats.hpp.  Every
// operation takes the file's full name.  Nothing is caught:
// a missing file is UTILS.FILE_NOT_FOUND "<name>: file not found", a file
// that is not well-formed XML the parser's failure naming file, line and
// column, and a bad attribute or value a CONSTRAINT_ERROR naming the file,
// the line and the attribute.  A read that fails keeps the records taken
// before the failure; a write that fails removes its file.
#pragma once

#include <string_view>
#include <vector>

#include "db/xml/database.hpp"

namespace db::xml::database::xml_files {

// The number of baselines the last reads of Inspections.xml met (the
// caller sets it to 0 before a read).
utils::natural& baseline_count();

void write_inspection_id(std::string_view table_name);
// The record of the file; a file without "Last_Inspection" gives the
// default record (no ids).
id_record read_inspection_id(std::string_view table_name);
void write_inspections_table(std::string_view table_name);
// Into the inspection records, which must already cover the ids read.
void read_inspections_table(std::string_view table_name);
// The Inspection_Id of every record, in file order; nothing else is kept.
std::vector<inspection_id_type> read_inspection_ids(std::string_view table_name);

void write_source_files_table(std::string_view table_name);
void read_source_files_table(std::string_view table_name, inspection_id_type ignore_id);
void write_source_history_table(std::string_view table_name);
void read_source_history_table(std::string_view table_name, inspection_id_type ignore_id);
void write_gen_file_table(std::string_view table_name);
void read_gen_file_table(std::string_view table_name, inspection_id_type ignore_id);
void write_message_locators_table(std::string_view table_name,
                                  const message_locator_tables::table& table);
void read_message_locators_table(std::string_view table_name, message_locator_tables::table& table);

// Input, output and new-object annotations are not written.  The reader
// sets the current language from each message's source file while it
// rewrites the key, and leaves the caller's language in place at the end.
void write_messages_table(std::string_view table_name, const messages_tables::table& table);
void read_messages_table(std::string_view table_name, messages_tables::table& table,
                         inspection_id_type ignore_id);
void write_message_history_table(std::string_view table_name,
                                 const message_history_tables::table& table);
void write_new_message_history_table(std::string_view table_name,
                                     const message_history_tables::table& table);
void read_message_history_table(std::string_view table_name, message_history_tables::table& table,
                                inspection_id_type ignore_id);

void write_preconditions_table(std::string_view table_name,
                               const precondition_tables::table& table);
void read_preconditions_table(std::string_view table_name, precondition_tables::table& table);
void write_precondition_checks_table(std::string_view table_name,
                                     const precondition_check_tables::table& table);
void read_precondition_checks_table(std::string_view table_name,
                                    precondition_check_tables::table& table);
void read_message_status_table(std::string_view table_name, message_status_tables::table& table);

}  // namespace db::xml::database::xml_files
