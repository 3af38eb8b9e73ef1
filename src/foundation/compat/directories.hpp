// Directory-tree deletion and the few directory operations it rests on.
//
// Names are taken as given and entries are joined with '/'.  Symbolic links
// are never followed: a link met anywhere in a tree (or given as the top
// name) is removed itself and whatever it points at stays untouched.
#pragma once

#include <string>
#include <string_view>

#include "utils/exceptions.hpp"

namespace compat::directories {

// A name that is malformed, missing or of the wrong kind.
UTILS_DECLARE_EXCEPTION(name_error, utils::exceptions::exception, "NAME_ERROR");
// An operation that cannot be carried out.
UTILS_DECLARE_EXCEPTION(use_error, utils::exceptions::exception, "USE_ERROR");
// A directory that cannot be opened, listed, removed or made current.
UTILS_DECLARE_EXCEPTION(directory_error, utils::exceptions::exception, "DIRECTORY_ERROR");

enum class file_kind { DIRECTORY, ORDINARY_FILE, SPECIAL_FILE };

// DIRECTORY for a directory, ORDINARY_FILE for a regular file, SPECIAL_FILE
// for anything else that exists (symbolic links included, not followed);
// name_error "Can't determine kind of file [<name>]" when nothing exists.
file_kind kind(std::string_view name);

// Whether anything of that name exists (a dangling link counts).
bool exists(std::string_view name);

// Removes one entry that is not a directory (by its name).
void delete_file(std::string_view name);

// Removes one empty directory.
void delete_directory(std::string_view name);

// Removes the directory and everything below it, depth first.  Any failure
// ends the whole operation with use_error "Failed to delete all items"
// (exactly that text); what was deleted before stays deleted.  The tree is
// walked by handles: each folder is opened from the handle of the one
// above, never through a link, and its entries removed relative to it.
void delete_tree(std::string_view directory);
// The same for entry `leaf` of the open folder `folder` (AT_FDCWD: the
// current directory); `shown` is its whole name, as messages give it.
// When it fails and `failure` is given, that says which entry could not be
// removed and the system's reason ("<name>: cannot delete: Permission
// denied").
void delete_tree_at(int folder, std::string_view leaf, std::string_view shown,
                    std::string* failure = nullptr);

// The name followed by '/' unless it already ends in '/'.
std::string normalized_dir_name(std::string_view name);

// The system calls that remove one file and one empty directory (unlink and
// rmdir): 0 on success, else -1 with errno set.
using removal_call = int (*)(const char* name);

// For tests: entries are removed through the given calls while the object
// lives, then through the ones before it again; so a test can make chosen
// removals fail whatever the permissions of the user it runs as.
class removal_calls_for_tests {
public:
    removal_calls_for_tests(removal_call remove_file, removal_call remove_directory);
    ~removal_calls_for_tests();
    removal_calls_for_tests(const removal_calls_for_tests&) = delete;
    removal_calls_for_tests& operator=(const removal_calls_for_tests&) = delete;

private:
    removal_call previous_file_;
    removal_call previous_directory_;
};

}  // namespace compat::directories
