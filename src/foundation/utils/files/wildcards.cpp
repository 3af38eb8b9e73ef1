/*
 * Expands file name patterns into lists of directory entries, and counts or deletes the matches.
 * Everything rests on one function that reads a single directory and appends the matching names to
 * a caller's list; the recursive walk, the single-name forms and the list form are built around
 * it. Results are appended, so existing contents of a list stay, but sorting covers the whole
 * list.
 */
#include "utils/files/wildcards.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/files/operations.hpp"
#include "utils/glob_patterns.hpp"
#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"

namespace utils::files {

namespace {

[[noreturn]] void no_match(std::string_view dir_name, std::string_view pattern) {
    exceptions::raise_exception<file_not_found>(normalized_dir_name(dir_name) +
                                                std::string(pattern) + ": file not found");
}

// Lets unique_ptr close the listing on every way out, exceptions included.
struct dir_closer {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Lists a folder; one in a guarded folder is opened from the folder's
// handle.  Null with errno set on failure.
DIR* open_listing(const std::string& dir) {
    const int fd = output::guarded_folders::open_reached(dir, O_RDONLY | O_DIRECTORY);
    if (fd == -1) return nullptr;
    // On success the listing owns fd and closedir closes it. On failure fd is still ours, and
    // errno is put back after close so that the caller sees the real reason.
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return listing;
}

// The directory is read as optional, since one without matches must not end the walk; the caller
// judges the total. Both listings of a directory are closed before the recursion begins, so deep
// trees do not pile up open descriptors.
void visit(const std::string& dir, std::string_view pattern, bool walk_subdirectories,
           bool include_dir, name_list& result) {
    unordered_expand_wildcard(dir, pattern, include_dir, true, result);
    if (!walk_subdirectories) return;
    name_list subdirectories;
    unordered_subdirectories(dir, subdirectories);
    for (const auto& sub : subdirectories)
        visit(sub, pattern, walk_subdirectories, include_dir, result);
}

void sort_names(name_list& names) {
    // Byte order of the texts, case-sensitive.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Upper-case ASCII letters come before lower-case ones: "Zeta" sorts before "alpha".
        return std::string_view(a) < std::string_view(b);
    });
}

}  // namespace

bool is_wild(std::string_view file_name) {
    return file_name.find_first_of("*?[{") != std::string_view::npos;
}

// The optional flag silences only an unreadable directory or a lack of matches; running out of
// memory or descriptors raises even then.
void unordered_expand_wildcard(std::string_view dir_name, std::string_view pattern,
                               bool include_dir, bool optional, name_list& result) {
    const glob_patterns::pattern compiled(pattern);
    const std::string dir(dir_name);
    std::unique_ptr<DIR, dir_closer> listing(open_listing(dir.empty() ? "." : dir));
    if (!listing) {
        // Out of memory or descriptors, the directory may well hold matches:
        // that is no "file not found" but a failure with its reason.
        const int error = errno;
        if (error == ENOMEM || error == EMFILE || error == ENFILE)
            exceptions::raise_exception<failed>(normalized_dir_name(dir_name) +
                                                ": cannot list the directory" +
                                                exceptions::system_reason(error));
        if (optional) return;
        no_match(dir_name, pattern);
    }
    const std::string prefix = normalized_dir_name(dir_name);
    natural count = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!compiled.matches(name)) continue;
        ++count;
        // The name points into the entry, which the next readdir may overwrite, so it is copied
        // here.
        result.push_back(include_dir ? prefix + std::string(name) : std::string(name));
    }
    if (count == 0 && !optional) no_match(dir_name, pattern);
}

void unordered_subdirectories(std::string_view dir_name, name_list& result) {
    name_list entries;
    // The directory must be in front of each name, because is_directory would otherwise look in
    // the current directory.
    unordered_expand_wildcard(dir_name, "*", true, true, entries);
    for (auto& entry : entries)
        if (is_directory(entry)) result.push_back(std::move(entry));
}

void expand_wildcard(std::string_view dir_name, std::string_view pattern, bool walk_subdirectories,
                     bool include_dir, bool sort_them, name_list& result) {
    // Remembered so that names already in the list do not count as matches: with 5 before and 5
    // after, nothing was found and the call raises.
    const std::size_t before = result.size();
    visit(std::string(dir_name), pattern, walk_subdirectories, include_dir, result);
    if (sort_them) sort_names(result);
    if (result.size() == before) no_match(dir_name, pattern);
}

name_list expand_wildcard(std::string_view dir_name, std::string_view pattern,
                          bool walk_subdirectories, bool include_dir, bool sort_them) {
    name_list result;
    expand_wildcard(dir_name, pattern, walk_subdirectories, include_dir, sort_them, result);
    return result;
}

void expand_wildcard(std::string_view wild_name, bool include_dir, bool sort_them,
                     name_list& result) {
    const std::size_t before = result.size();
    const std::string dir = get_dev_dir(wild_name);
    const std::string pattern = get_file_name(wild_name);
    unordered_expand_wildcard(dir, pattern, include_dir, false, result);
    if (sort_them) sort_names(result);
    if (result.size() == before) no_match(dir, pattern);
}

name_list expand_wildcard(std::string_view wild_name, bool include_dir, bool sort_them) {
    name_list result;
    expand_wildcard(wild_name, include_dir, sort_them, result);
    return result;
}

// Each name must match something, or the whole call raises. Duplicates stay: a file "ab" is listed
// twice for "a*" and "*b". Sorting is left to the end, so the inner calls pass false.
name_list expand_wildcards(const name_list& wildcard_names, bool include_dir, bool sort_them) {
    name_list result;
    for (const auto& name : wildcard_names) expand_wildcard(name, include_dir, false, result);
    if (sort_them) sort_names(result);
    return result;
}

// Does not return 0 for a pattern without matches; the expansion raises file_not_found instead.
natural count_wildcard_files(std::string_view wild_name) {
    return static_cast<natural>(expand_wildcard(wild_name, false, false).size());
}

// The list is complete before the first deletion, so the directory is not changed while it is
// being read.
void delete_wildcard(std::string_view wild_name) {
    for (const auto& name : expand_wildcard(wild_name, true, true)) delete_file(name);
}

// Swallows file_not_found, whether it comes from the expansion or from a deletion; exceptions of
// unrelated types still reach the caller.
void delete_wildcard_if_exists(std::string_view wild_name) {
    try {
        delete_wildcard(wild_name);
    } catch (const file_not_found&) {
    }
}

}  // namespace utils::files
