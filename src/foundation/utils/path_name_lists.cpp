/*
 * Splits a ';' separated text into directories and looks a file name up in them. find_on_path
 * validates the list, takes absolute and dotted names as they are, and otherwise tries every
 * directory, then the initial directory. Each existence test goes through
 * file_or_executable_exists, so a program is found with or without its extension.
 */
#include "utils/path_name_lists.hpp"

#include <optional>

#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/files/operations.hpp"
#include "utils/os_dep.hpp"

namespace utils::path_name_lists {

namespace {

// The longest name find_on_path hands back.
constexpr std::size_t found_name_limit = 10000;

}  // namespace

string_lists::string_list parse_path_names(std::string_view s) {
    return string_lists::parse(s, ';');
}

void validate(const string_lists::string_list& path_names) {
    for (natural i = 1; i <= path_names.length(); ++i) {
        const std::string item = string_lists::string_at(path_names, i);
        // The failure is caught and raised again so that the message names the offending item.
        try {
            files::check_is_directory(item);
        } catch (const file_not_found&) {
            exceptions::raise_exception<file_not_found>(item + ": no such directory");
        }
    }
}

bool file_or_executable_exists(std::string_view name) {
    const std::string with_extension =
        std::string(name) + std::string(os_dep::executable_extension);
    return files::file_exists(name) || files::file_exists(with_extension);
}

std::string find_on_path(const string_lists::string_list& path_names, std::string_view search_for) {
    if (search_for.empty())
        exceptions::raise_exception<constraint_error>("find_on_path: empty name");
    validate(path_names);
    // Only the first character is looked at, so ".config" skips the list just as "./tool" does.
    if (files::is_absolute(search_for) || search_for.front() == '.') {
        if (!file_or_executable_exists(search_for))
            exceptions::raise_exception<file_not_found>(std::string(search_for) +
                                                        ": file not found");
        return std::string(search_for);
    }
    std::optional<std::string> found;
    // Keeps the candidate without the extension, even when only the file with the extension
    // exists: "bin" and "tool" give "bin/tool".
    const auto try_directory = [&](const std::string& dir) {
        std::string candidate = dir + "/" + std::string(search_for);
        if (!file_or_executable_exists(candidate)) return;
        // The search goes on after a hit, so a second one raises instead of the earlier directory
        // winning. A directory listed twice counts as two hits.
        if (found)
            exceptions::raise_exception<failed>("Dupicate files found on path: " + *found +
                                                " and " + candidate);
        found = std::move(candidate);
    };
    for (natural i = 1; i <= path_names.length(); ++i)
        try_directory(string_lists::string_at(path_names, i));
    // Tried only after the list gave nothing, so a file here can never clash with one from the
    // list.
    if (!found) try_directory(files::initial_directory());
    if (!found)
        exceptions::raise_exception<file_not_found>(std::string(search_for) +
                                                    ": file not found in path \"" +
                                                    string_lists::unparse(path_names, ';') + "\"");
    // Measures the name as found, before it is made absolute; 10000 characters still pass.
    if (found->size() > found_name_limit)
        exceptions::raise_exception<constraint_error>(*found + ": name too long");
    return files::absolute_pathname(*found);
}

}  // namespace utils::path_name_lists
