// Search lists of directories, written as one text with ';' between the
// directories, and the lookup of a file along such a list.
#pragma once

#include <string>
#include <string_view>

#include "utils/string_lists.hpp"

namespace utils::path_name_lists {

// The directories of s, split at ';' (the empty text gives the empty list;
// two ';' in a row give an empty item).
string_lists::string_list parse_path_names(std::string_view s);

// Every item must be a directory; the first that is not raises
// UTILS.FILE_NOT_FOUND (" <item>: no such directory").
void validate(const string_lists::string_list& path_names);

// Whether name, or name with the platform's executable extension, exists.
bool file_or_executable_exists(std::string_view name);

// The absolute name of search_for found in exactly one directory of the list
// (or, when in none, in the program's initial directory).  An absolute
// search_for, or one beginning with '.', is returned unchanged when it
// exists.  Failures: UTILS.FILE_NOT_FOUND when it is found nowhere,
// UTILS.FAILED when two directories of the list hold it, CONSTRAINT_ERROR
// for an empty search_for.  The list is validated first in every case.
std::string find_on_path(const string_lists::string_list& path_names, std::string_view search_for);

}  // namespace utils::path_name_lists
