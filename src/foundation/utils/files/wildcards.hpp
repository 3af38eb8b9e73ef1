// Wildcard expansion in directories (part of utils::files).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utils/string_lists.hpp"

namespace utils::files {

// A list of file names, in the order the operation gives them.
using name_list = std::vector<std::string>;

// Whether the name holds any of '*', '?', '[' or '{'.
bool is_wild(std::string_view file_name);

// Appends the entries of dir_name (the current directory when empty) whose
// simple names match pattern (exact case; see utils/glob_patterns.hpp), in
// the order the directory lists them, with normalized_dir_name(dir_name) in
// front when include_dir.  "." and ".." are never listed.  A directory that
// cannot be read, or no match, raises UTILS.FILE_NOT_FOUND
// (" <dir>/<pattern>: file not found") unless optional.
void unordered_expand_wildcard(std::string_view dir_name, std::string_view pattern,
                               bool include_dir, bool optional, name_list& result);

// Appends the subdirectories of dir_name, with the directory in front.
void unordered_subdirectories(std::string_view dir_name, name_list& result);

// The matches of pattern in dir_name and, when walk_subdirectories, in its
// subdirectories (depth first, a directory's own matches first), appended
// to result, which is then sorted whole by the bytes of the names when
// sort_them.  UTILS.FILE_NOT_FOUND when nothing was appended.
void expand_wildcard(std::string_view dir_name, std::string_view pattern, bool walk_subdirectories,
                     bool include_dir, bool sort_them, name_list& result);
name_list expand_wildcard(std::string_view dir_name, std::string_view pattern,
                          bool walk_subdirectories, bool include_dir, bool sort_them);

// The single-name forms: wild_name split into its directory and pattern.
name_list expand_wildcard(std::string_view wild_name, bool include_dir, bool sort_them);
void expand_wildcard(std::string_view wild_name, bool include_dir, bool sort_them,
                     name_list& result);
// Every name of the list expanded in turn, sorted once at the end.
name_list expand_wildcards(const name_list& wildcard_names, bool include_dir, bool sort_them);
natural count_wildcard_files(std::string_view wild_name);
// Deletes every match (UTILS.FILE_NOT_FOUND when there is none).
void delete_wildcard(std::string_view wild_name);
void delete_wildcard_if_exists(std::string_view wild_name);

}  // namespace utils::files
