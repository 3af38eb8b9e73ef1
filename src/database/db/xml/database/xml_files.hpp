// Reading and writing the files of a database directory: one read and one
// write for every kind of file (file_kinds.hpp), in the formats of
// record_formats.hpp.  Every operation takes the file's full name; the
// tables read or written are those of the_tables().  Nothing is caught: a
// missing file is UTILS.FILE_NOT_FOUND "<name>: file not found", a file
// that is not well-formed XML the parser's failure naming file, line and
// column, and a bad attribute or value a CONSTRAINT_ERROR naming the file,
// the line and the attribute.  A read that fails keeps the records taken
// before the failure; a write that fails removes its file.
#pragma once

#include <string_view>
#include <vector>

#include "db/xml/database.hpp"
#include "db/xml/database/file_kinds.hpp"

namespace db::xml::database::xml_files {

// The record of the id file; a file without "Last_Inspection" gives the
// default record (no ids).
id_record read_inspection_id(std::string_view file_name);
// The Inspection_Id of every record of Inspections.xml, in file order;
// nothing else is kept.
std::vector<inspection_id_type> read_inspection_ids(std::string_view file_name);

// Reads the file of the kind into its table.  The records' ranges keep the
// ids of the stored window other than ignore_id.  The id file's record
// replaces current_id_record.  Inspections.xml goes into the inspection
// records, which must already cover the ids read, and adds the baselines it
// reads to baseline_count (which the caller sets to 0 before).  A message
// file sets the current language from each message's source file while it
// rewrites the key, and leaves the caller's language in place at the end.
void read(const file_kinds::file_kind& kind, std::string_view file_name,
          inspection_id_type ignore_id = no_inspection_id);
// Writes the file of the kind from its table: the id file from
// current_id_record, Inspections.xml from the inspection records of the
// window.  Input, output and new-object annotations are not written.
void write(const file_kinds::file_kind& kind, std::string_view file_name);

}  // namespace db::xml::database::xml_files
