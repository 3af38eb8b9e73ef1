/*
 * Writes, appends to, compares and replaces whole files in single calls. write_file is the common
 * path: it creates the file, lets write_contents write and take the time stamp, then closes it.
 * The backup forms build on it by writing under a temporary name first and renaming afterwards.
 */
#include "utils/output/whole.hpp"

#include <string>

#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/input/whole.hpp"
#include "utils/output/files.hpp"

namespace utils::output::whole {

timestamp write_contents(output::files::file& f, std::string_view contents,
                         bool remove_trailing_nul) {
    // Drops the last character whatever it is, so four characters become three. The empty check is
    // needed because remove_suffix on an empty view is undefined.
    if (remove_trailing_nul && !contents.empty()) contents.remove_suffix(1);
    output::files::write(f, contents);
    return output::files::get_timestamp(f);
}

timestamp write_file(std::string_view name, std::string_view contents, bool remove_trailing_nul) {
    output::files::file f;
    output::files::create(f, name);
    const timestamp stamp = write_contents(f, contents, remove_trailing_nul);
    output::files::close(f);
    return stamp;
}

void write_empty_file(std::string_view name) { write_file(name, "", false); }

void append_to_file(std::string_view name, std::string_view additional_contents) {
    output::files::file f;
    output::files::append(f, name);
    output::files::write(f, additional_contents);
    output::files::close(f);
}

void touch_file(std::string_view name) {
    // The whole text must be in memory before write_file creates the file anew; afterwards there
    // would be nothing left to read.
    const std::string contents = input::whole::read_file(name, false);
    write_file(name, contents, false);
}

bool file_contents_identical(std::string_view file_name, std::string_view contents) {
    // A missing file counts as different and is not read, so write_file_with_backup_if_changed
    // goes on to write it.
    if (!utils::files::file_exists(file_name)) return false;
    return input::whole::read_file(file_name, false) == contents;
}

timestamp write_file_with_backup(std::string_view name, std::string_view backup_name,
                                 std::string_view temp_string, std::string_view contents,
                                 bool remove_trailing_nul) {
    const std::string temp = std::string(name) + std::string(temp_string);
    // The new text is complete and closed under the temporary name before name is touched, so a
    // write that raises leaves the old file in place.
    const timestamp stamp = write_file(temp, contents, remove_trailing_nul);
    if (utils::files::file_exists(name)) utils::files::rename(name, backup_name, true);
    utils::files::rename(temp, name, false);
    return stamp;
}

timestamp write_file_with_backup_if_changed(std::string_view name, std::string_view backup_name,
                                            std::string_view temp_string, std::string_view contents,
                                            timestamp time, bool remove_trailing_nul) {
    if (file_contents_identical(name, contents)) return time;
    return write_file_with_backup(name, backup_name, temp_string, contents, remove_trailing_nul);
}

}  // namespace utils::output::whole
