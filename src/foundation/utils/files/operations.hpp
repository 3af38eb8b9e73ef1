// File and directory operations: existence checks with fixed failure texts,
// directory creation with missing parents, deletion of files and whole
// trees, renaming and copying, the current-directory switch, and file time
// stamps with their printable image.
//
// Every operation that changes the file system first writes one line about
// itself to the command log when one is set (nothing is written otherwise).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "utils/files.hpp"
#include "utils/timing.hpp"
#include "utils/utils.hpp"

namespace utils::output::streams {
class stream;
}

namespace utils::files {

// The time stamp of a file that does not exist; its image reads
// "1901-Jan-01 00:00:00".
inline constexpr timestamp impossible_timestamp = -2147483648LL;

// ------------------------------------------------------------ command log

// Where operations echo themselves; null (the default) switches echo off.
void echo_commands_to(output::streams::stream* s);
output::streams::stream* command_log();
void put_command(std::string_view s);
void put_line_command(std::string_view s);

// ----------------------------------------------------------------- checks

// A file or directory of that name exists.
bool file_exists(std::string_view name);
bool is_directory(std::string_view name);
// UTILS.FILE_NOT_FOUND "<name>: file not found".
void check_file_exists(std::string_view name);

// What the system says of a name: there is an entry, there is none, or it
// cannot tell (the way to it may not be searched, a folder on the way is
// no folder, an I/O error, a name that names no file).  Only ABSENT says
// that nothing is there; file_exists and is_directory take the other
// two alike.
enum class presence : std::uint8_t { PRESENT, ABSENT, UNKNOWN };
// Whether a symbolic link at the name is looked at as itself or followed.
enum class link_handling : std::uint8_t { NOT_FOLLOWED, FOLLOWED };
struct entry_state {
    presence is = presence::UNKNOWN;
    mode_t mode = 0;  // the entry's type and permissions when PRESENT
    int error = 0;    // the system's error number when UNKNOWN
};
entry_state look_up(std::string_view name, link_handling links = link_handling::NOT_FOLLOWED);
// UTILS.FILE_NOT_FOUND "<name>: no such directory".
void check_is_directory(std::string_view name);
// Nothing when name does not exist.  Otherwise, with delete_if_necessary,
// delete_tree(name); without it "<name> already exists" as
// UTILS.DIRECTORY_ALREADY_EXISTS (a directory), UTILS.FILE_ALREADY_EXISTS
// (a regular file) or UTILS.FAILED (anything else).
void check_not_file_exists(std::string_view name, bool delete_if_necessary);

// ------------------------------------------------------ create and delete

// Creates the directory and every missing parent, outermost first (at most
// 100 missing parents: CONSTRAINT_ERROR before anything is made); only '/'
// separates the parts of the name, a backslash is a character of one.  The
// empty name and "/" are PROGRAM_ERROR; an existing name is refused as by
// check_not_file_exists.
void make_directory(std::string_view name);
// make_directory of the name without a trailing '/', unless that is a
// directory already.  Both refuse a symbolic link at the folder's place or
// on its way below a guarded folder (utils::output::guarded_folders::check_way).
void make_directory_if_nonexistent(std::string_view name);
// Removes one file; UTILS.FILE_NOT_FOUND when missing, UTILS.FAILED
// "unlink <name> -- result code = -1" when the system refuses.
void delete_file(std::string_view name);
void delete_file_if_exists(std::string_view name);
// Removes a file, or a directory with everything below it (symbolic links
// are removed, never followed).  When a directory's tree cannot be removed
// whole and `failure` is given, that names the entry that could not be
// removed and the system's reason.
void delete_tree(std::string_view name, std::string* failure = nullptr);
void delete_tree_if_exists(std::string_view name);

// --------------------------------------------------------- move and copy

// With overwrite an existing target (file or whole tree) is deleted first;
// without it an existing target is refused.  UTILS.FAILED
// "rename <old> <new> -- result code = -1" when the system refuses.
void rename(std::string_view old_name, std::string_view new_name, bool overwrite);
// As rename, but renames within old_name's directory.
void bogus_rename(std::string_view old_name, std::string_view new_name, bool overwrite);
// Copies the bytes unchanged; the copy gets a new time stamp.
void copy_file(std::string_view old_name, std::string_view new_name, bool overwrite);

// ------------------------------------------------------ current directory

// compat::directories::directory_error when the system refuses.
void change_directory(std::string_view to);

// Changes to dir_name for the extent of a scope and back at its end.
class within_directory_type {
public:
    explicit within_directory_type(std::string_view dir_name);
    ~within_directory_type();
    within_directory_type(const within_directory_type&) = delete;
    within_directory_type& operator=(const within_directory_type&) = delete;

    const std::string& dir_name() const { return dir_name_; }
    const std::string& save() const { return save_; }

private:
    std::string dir_name_;
    std::string save_;
};

// ------------------------------------------------------------ time stamps

// impossible_timestamp when the file does not exist, else its modification
// time in seconds.
timestamp get_timestamp(std::string_view file_name);
// 1901-01-01 00:00:00 for impossible_timestamp, else the stamp in UTC
// (CONSTRAINT_ERROR for a year before 1901).
timing::time to_time(timestamp time);
// "YYYY-Mon-DD hh:mm:ss" in UTC: the text the history database stores.
std::string image(timestamp time);

// ------------------------------------------------------------ comparisons

// Both files read whole: same length and same bytes.
bool files_identical(std::string_view name1, std::string_view name2);
bool files_equal_ignoring_whitespace(std::string_view name1, std::string_view name2);
// Nothing when the files are equal; otherwise UTILS.FAILED
// "diff <name1> <name2>: <first difference>".
void compare_files(std::string_view name1, std::string_view name2);

// The file's length in bytes (UTILS.FILE_TOO_BIG from 2 GiB on).
natural length(std::string_view file_name);
// The time stamp a newly written file of that name gets (the file is
// written, looked at and deleted).
timestamp timestamp_clock(std::string_view file_name);
// Does nothing.
void statistics();

}  // namespace utils::files
