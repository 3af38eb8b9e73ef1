// One-call writes of whole files.  Every form that opens a file closes it
// explicitly, so a failure to write or close is reported, never lost.
#pragma once

#include <string_view>

#include "utils/files.hpp"

namespace utils::output::files {
class file;
}

namespace utils::output::whole {

using utils::files::timestamp;

// Writes contents to the open file (without its last character when
// remove_trailing_nul) and returns the file's time stamp after the write.
timestamp write_contents(output::files::file& f, std::string_view contents,
                         bool remove_trailing_nul);

// Creates or truncates name, writes contents, closes it; the time stamp.
timestamp write_file(std::string_view name, std::string_view contents,
                     bool remove_trailing_nul = false);
void write_empty_file(std::string_view name);
// Appends to name, creating it when missing.
void append_to_file(std::string_view name, std::string_view additional_contents);
// Rewrites the file with its own contents so that its time stamp changes.
void touch_file(std::string_view name);
// The file exists and holds exactly contents.
bool file_contents_identical(std::string_view file_name, std::string_view contents);

// Writes name & temp_string, moves an existing name to backup_name
// (replacing an old backup), then the new file to name; the time stamp of
// the new file.
timestamp write_file_with_backup(std::string_view name, std::string_view backup_name,
                                 std::string_view temp_string, std::string_view contents,
                                 bool remove_trailing_nul = false);
// Nothing written (and `time` returned) when the file already holds contents.
timestamp write_file_with_backup_if_changed(std::string_view name, std::string_view backup_name,
                                            std::string_view temp_string, std::string_view contents,
                                            timestamp time, bool remove_trailing_nul = false);

}  // namespace utils::output::whole
