// File names, files and directories.
//
// The name-handling part works on the text of names only.  The split_* and
// get_* rules read a name of either system's form: both '/' and '\'
// separate directories, and a name whose second character is ':' begins
// with a device ("C:").  The names of this system's own files (source files,
// packages, the pages and listings named after them) are split by
// folder_part and last_part, where only '/' separates and ':' and '\' are
// characters of a name, as the file system reads them.  Apart from the
// current-directory queries nothing here touches the file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace utils::files {

// Modification time of a file in seconds (64-bit).
using timestamp = std::int64_t;

// ---------------------------------------------------------------------------
// File names and paths

// Inclusive 0-based positions of one part of a name; an empty part has
// last == first - 1 and sits where the part would begin.
struct int_range {
    std::int32_t first = 0;
    std::int32_t last = -1;
    bool operator==(const int_range&) const = default;
};

struct dev_dir_file {
    int_range dev, dir, file;
};
struct dev_dir_and_file {
    int_range dev_dir, file;
};
struct dev_dir_root_ext {
    int_range dev, dir, file_root, file_ext;
};

// Device (the first two characters when the second is ':'), directory (up
// to and including the last '/' or '\'), and the simple name after it.
dev_dir_file split_pathname(std::string_view path);
// Device and directory together, and the simple name.
dev_dir_and_file split_pathname_dev_dir(std::string_view path);
// As split_pathname, with the simple name split at its last '.' into the
// root and the extension (dot included).
dev_dir_root_ext split_pathname_ext(std::string_view path);

// The text of one part of `path`.
std::string get_dev_dir(std::string_view path);
std::string get_dev(std::string_view path);
std::string get_dir(std::string_view path);
std::string get_file_name(std::string_view path);
std::string get_file_root(std::string_view path);
std::string get_file_ext(std::string_view path);

// A name as this system's file system reads it: the text up to and
// including its last '/' ("" without one), and the text after it.
std::string folder_part(std::string_view path);
std::string last_part(std::string_view path);

// A name with a device and a separator after it, or one that begins with a
// separator.  A device followed by anything but a separator is a caller
// error (PROGRAM_ERROR, "Is_Absolute").
bool is_absolute(std::string_view s);
// The current working directory.
std::string current_directory();
// The device of the current directory ("" when it has none).
std::string current_device();
// The current directory when the program started (see initialize).
std::string initial_directory();
// `s` made absolute against the current directory, with '/' separators.
// Nothing else changes: "." and ".." inside the name stay.
std::string absolute_pathname(std::string_view s);

// dir_name followed by '/', unless it is empty or already ends in a
// separator.
std::string normalized_dir_name(std::string_view dir_name);
// The name without a trailing '/'; CONSTRAINT_ERROR for the empty name.
std::string without_last_slash(std::string_view name);

struct zip_location {
    bool is_zip = false;
    // 0-based position of the '/' that closes the archive's name: the
    // archive is the text before it, the member the text after it.
    std::int32_t slash_loc = 0x7FFFFFFF;
    bool operator==(const zip_location&) const = default;
};
// Whether `file_name` points into a ".jar", ".zip", ".war" or ".sar"
// archive (lower case, closed by '/'); the last such segment wins.
zip_location check_in_zip_archive(std::string_view file_name);

// The file name of a program called `base_name` (no suffix on this platform).
std::string exe_name(std::string_view base_name);

// Records the current directory as the initial directory; only the first
// call does anything.
void initialize();
// For tests: the next initialize reads the current directory again.
void reset_initial_directory();

}  // namespace utils::files
