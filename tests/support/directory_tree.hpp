// What a folder holds, entry by entry, as a map from each entry's relative
// path to an image of it, so that two looks at a tree compare whole.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch_directory.hpp"

namespace test_support {

namespace directory_tree_detail {

// Adds to `into` each entry under `top` that `image` describes (one whose
// image is nullopt is passed over), named by its path relative to
// `named_from`; the entries named in `left_out` (relative to top) are
// passed over with everything under them.
template <typename Image>
void add_entries(std::map<std::string, std::string>& into, const std::filesystem::path& top,
                 const std::filesystem::path& named_from, const std::vector<std::string>& left_out,
                 Image image) {
    namespace fs = std::filesystem;
    for (auto i = fs::recursive_directory_iterator(top); i != fs::recursive_directory_iterator();
         ++i) {
        const std::string name = fs::relative(i->path(), top).string();
        if (std::find(left_out.begin(), left_out.end(), name) != left_out.end()) {
            i.disable_recursion_pending();
            continue;
        }
        std::optional<std::string> shown = image(*i);
        if (shown)
            into[named_from == top ? name : fs::relative(i->path(), named_from).string()] =
                std::move(*shown);
    }
}

}  // namespace directory_tree_detail

// Every entry under `top`: a folder as "(directory)", anything else with its
// contents; the entries named in `left_out` (relative to top) and all under
// them left out.  Nothing when `top` does not exist.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& top,
                                                  const std::vector<std::string>& left_out = {}) {
    std::map<std::string, std::string> tree;
    if (!std::filesystem::exists(top)) return tree;
    directory_tree_detail::add_entries(
        tree, top, top, left_out,
        [](const std::filesystem::directory_entry& e) -> std::optional<std::string> {
            if (e.is_directory()) return "(directory)";
            return scratch_directory::read_file(e.path().string());
        });
    return tree;
}

// The tree of a history database's folder: the lock file, which is no
// file of the database, left out.
inline std::map<std::string, std::string> database_tree_of(const std::filesystem::path& top) {
    return tree_of(top, {"DB_Lock"});
}

// As tree_of, but each entry with its kind and mode, and a file with its
// size and contents, a link with its target (not followed), so that a
// change of any shows.
inline std::map<std::string, std::string> described_tree_of(
    const std::filesystem::path& top, const std::vector<std::string>& left_out = {}) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    directory_tree_detail::add_entries(
        tree, top, top, left_out, [](const fs::directory_entry& e) -> std::optional<std::string> {
            const fs::file_status st = fs::symlink_status(e.path());
            std::string image = std::to_string(static_cast<int>(st.type())) + " mode " +
                                std::to_string(static_cast<int>(st.permissions()));
            if (st.type() == fs::file_type::symlink)
                image += " to " + fs::read_symlink(e.path()).string();
            if (st.type() == fs::file_type::regular)
                image += " size " + std::to_string(fs::file_size(e.path())) + ": " +
                         scratch_directory::read_file(e.path().string());
            return image;
        });
    return tree;
}

// Every regular file under the folders given, with its contents, named by
// its path relative to `named_from`.
inline std::map<std::string, std::string> files_under(
    const std::vector<std::filesystem::path>& folders, const std::filesystem::path& named_from) {
    std::map<std::string, std::string> files;
    for (const std::filesystem::path& folder : folders)
        directory_tree_detail::add_entries(
            files, folder, named_from, {},
            [](const std::filesystem::directory_entry& e) -> std::optional<std::string> {
                if (!e.is_regular_file()) return std::nullopt;
                return scratch_directory::read_file(e.path().string());
            });
    return files;
}

// The entries that differ between two looks at a tree, one per line
// ("new: a", "changed: b", "gone: c").
inline std::string changes(const std::map<std::string, std::string>& before,
                           const std::map<std::string, std::string>& after) {
    std::string text;
    for (const auto& entry : after) {
        const auto b = before.find(entry.first);
        if (b == before.end())
            text += "new: " + entry.first + "\n";
        else if (b->second != entry.second)
            text += "changed: " + entry.first + "\n";
    }
    for (const auto& entry : before)
        if (!after.contains(entry.first)) text += "gone: " + entry.first + "\n";
    return text;
}

}  // namespace test_support
