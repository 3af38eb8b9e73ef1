#include "st/page_names.hpp"

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "db/xml/database.hpp"
#include "st/output_paths.hpp"
#include "st/run_context.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"

namespace st::page_names {

namespace {

// A list of versions that is only read: released however its reader ends.
struct released_at_end {
    db::source_history_seqs::seq files;
    ~released_at_end() { db::source_history_seqs::free_seq(files); }
};

// The source files of an inspection with their plain page paths; a file
// whose names make no page path is left out (building its pages fails with
// the names' own fault).  only_gone: only the files that are not in
// `current_id`.
std::vector<st::page_paths::source_file> files_of(const db::db_handle& handle,
                                                  db::inspection_id_type id,
                                                  db::inspection_id_type current_id,
                                                  bool only_gone) {
    // The list is only read here: it is released however the loop ends.
    released_at_end versions{handle.source_files_in_inspection(id)};
    std::vector<st::page_paths::source_file> files;
    for (const db::source_history_record& r : db::source_history_seqs::view(versions.files)) {
        if (only_gone && db::is_in_range(current_id, handle.source_file_inspection_range(r)))
            continue;
        const std::string_view name = db::text(handle.source_file_name(r));
        try {
            files.push_back({std::string(name),
                             st::output_paths::relative_page_path(db::text(r.package_name), name)});
        } catch (const utils::constraint_error&) {
        }
    }
    return files;
}

}  // namespace

std::vector<st::page_paths::file_history> file_histories(const db::db_handle& handle,
                                                         db::inspection_id_type first,
                                                         db::inspection_id_type last,
                                                         st::page_paths::path_kind kind) {
    namespace pp = st::page_paths;
    std::vector<pp::file_history> result;
    if (!db::is_valid_inspection_id(first) || !db::is_valid_inspection_id(last) || first > last)
        return result;
    released_at_end versions{handle.source_files_in_inspections(first, last)};
    // The inspections of first to last in a range set, as closed ranges;
    // versions share few sets.
    std::unordered_map<db::int_set, std::vector<std::pair<int, int>>> ranges_of;
    const auto present = [&](db::int_set range) -> const std::vector<std::pair<int, int>>& {
        auto [found, added] = ranges_of.try_emplace(range);
        if (added) {
            for (db::inspection_id_type id = first; id <= last; ++id) {
                if (!db::is_in_range(id, range)) continue;
                if (!found->second.empty() && found->second.back().second == id - 1)
                    found->second.back().second = id;
                else
                    found->second.emplace_back(id, id);
            }
        }
        return found->second;
    };
    std::map<std::pair<std::string, std::string>, std::size_t> entry_of;
    for (const db::source_history_record& r : db::source_history_seqs::view(versions.files)) {
        const std::string_view name = db::text(handle.source_file_name(r));
        const std::string_view package = db::text(r.package_name);
        pp::source_file file{std::string(name), {}};
        try {
            if (kind == pp::path_kind::PAGES) {
                file.plain_path = st::output_paths::relative_page_path(package, name);
            } else {
                const std::string nick = utils::files::last_part(name);
                st::output_paths::check_package_name(package);
                st::output_paths::check_nick_name(nick);
                file.plain_path = package.empty() ? nick : std::string(package) + "/" + nick;
            }
        } catch (const utils::constraint_error&) {
            continue;
        }
        const auto& ranges = present(r.inspection_range);
        auto [at, added] = entry_of.try_emplace({file.file_name, file.plain_path}, result.size());
        if (added) result.push_back({std::move(file), {}});
        auto& into = result[at->second].present;
        into.insert(into.end(), ranges.begin(), ranges.end());
    }
    return result;
}

namespace {

// The name with the part that tells it from names that read the same.
std::string with_part(std::string name, const std::string* part) {
    if (part == nullptr || part->empty()) return name;
    name += " (";
    name += *part;
    name += ')';
    return name;
}

// For each group of the files or folders (by name) that would read the
// same, the part of each name that tells it from the others.
template <class Key>
st::page_paths::path_map parts_of_groups(const std::vector<std::string>& names, Key key) {
    std::map<std::string, std::vector<std::string>> groups;
    for (const std::string& name : names) groups[key(name)].push_back(name);
    st::page_paths::path_map parts;
    for (auto& [shown, group] : groups) {
        if (group.size() < 2) continue;
        const std::vector<std::string> differing = st::page_paths::differing_parts(group);
        for (std::size_t i = 0; i < group.size(); ++i) parts.emplace(group[i], differing[i]);
    }
    return parts;
}

// What the report adds to the names of the files it shows (the current ones
// and those gone that are no one's rename) and of their folders, where two
// would read the same.
st::page_paths::reader_parts parts_for_readers(
    const std::vector<st::page_paths::source_file>& shown) {
    std::vector<std::string> names;
    std::map<std::string, std::vector<std::string>> by_path;
    std::vector<std::string> folders;
    std::unordered_set<std::string> folders_seen;
    for (const st::page_paths::source_file& f : shown) {
        names.push_back(f.file_name);
        by_path[f.plain_path].push_back(f.file_name);
        std::string folder = utils::files::folder_part(f.file_name);
        if (folders_seen.insert(folder).second) folders.push_back(std::move(folder));
    }
    st::page_paths::reader_parts parts;
    parts.by_nick = parts_of_groups(
        names, [](const std::string& name) { return utils::files::last_part(name); });
    for (const auto& [plain, group] : by_path) {
        if (group.size() < 2) continue;
        const std::vector<std::string> differing = st::page_paths::differing_parts(group);
        for (std::size_t i = 0; i < group.size(); ++i)
            parts.by_path.emplace(group[i], differing[i]);
    }
    parts.by_folder =
        parts_of_groups(folders, [](const std::string& folder) { return short_dir_name(folder); });
    return parts;
}

using holds_by_name = std::unordered_map<std::string, std::vector<st::page_paths::path_hold>>;

// The holds that the path of each of the files (present in the inspection
// walked to last) goes on from; files without any are left out.
holds_by_name holds_taken_over(const st::page_paths::path_walk& walk,
                               const std::vector<st::page_paths::source_file>& files) {
    holds_by_name result;
    for (const st::page_paths::source_file& f : files) {
        std::vector<st::page_paths::path_hold> holds = walk.holds_taken_over(f.file_name);
        if (!holds.empty()) result.emplace(f.file_name, std::move(holds));
    }
    return result;
}

void add_hold(std::vector<st::page_paths::path_hold>& holds, st::page_paths::path_hold hold) {
    if (std::find(holds.begin(), holds.end(), hold) == holds.end())
        holds.push_back(std::move(hold));
}

// The holds by the source ids of the files (those of the inspections first
// to last); nothing is looked up without a hold.
page_lineage_map lineage_by_source_id(const db::db_handle& handle, db::inspection_id_type first,
                                      db::inspection_id_type last, const holds_by_name& lineage) {
    page_lineage_map result;
    if (lineage.empty()) return result;
    std::unordered_map<std::string_view, db::source_file_id_type> id_of;
    released_at_end versions{handle.source_files_in_inspections(first, last)};
    for (const db::source_history_record& r : db::source_history_seqs::view(versions.files))
        id_of.emplace(db::text(handle.source_file_name(r)), r.source_id);
    const auto lookup = [&](const std::string& name) {
        const auto found = id_of.find(name);
        return found == id_of.end() ? db::no_source_file_id : found->second;
    };
    for (const auto& [name, holds] : lineage) {
        const db::source_file_id_type file = lookup(name);
        if (file == db::no_source_file_id) continue;
        std::vector<db::file_inspections>& files = result[file];
        for (const st::page_paths::path_hold& h : holds) {
            const db::source_file_id_type earlier = lookup(h.file_name);
            if (earlier == db::no_source_file_id || earlier == file) continue;
            files.push_back({earlier, h.first, std::min(h.last, db::max_range_inspection_id)});
        }
        if (files.empty()) result.erase(file);
    }
    return result;
}

}  // namespace

void decide_page_paths(run_context& run) {
    namespace pp = st::page_paths;
    const db::db_handle& handle = run.database();
    const db::inspection_id_type current = run.current_id();
    const db::inspection_id_type comparison = run.comparison_id();
    const bool compared = run.settings().has_history_database &&
                          db::is_valid_inspection_id(comparison) && comparison != current;
    // The paths go back to the first stored inspection: a file keeps its
    // path from one inspection to the next for as long as it is in them.
    const db::inspection_id_type first =
        run.settings().has_history_database ? std::min(handle.first_stored_id(), current) : current;
    pp::path_walk walk(pp::path_kind::PAGES,
                       file_histories(handle, first, current, pp::path_kind::PAGES));
    pp::path_map in_comparison;
    std::vector<pp::source_file> comparison_files;
    // The holds each file's page path goes on from, by file name: of the
    // comparison inspection's files, and of the files the run shows.
    holds_by_name held_at_comparison;
    holds_by_name lineage;
    if (compared && comparison >= first && comparison < current) {
        walk.walk_to(comparison);
        in_comparison = walk.paths();
        comparison_files = walk.present_files();
        held_at_comparison = holds_taken_over(walk, comparison_files);
    }
    walk.walk_to(current);
    pp::path_map paths = walk.paths();
    std::vector<pp::source_file> shown = walk.present_files();
    lineage = holds_taken_over(walk, shown);
    std::set<std::string, std::less<>> summary_only;
    if (compared) {
        pp::path_map gone =
            pp::place_gone_files(files_of(handle, comparison, current, true), in_comparison, paths);
        // A gone file whose path a current file takes is shown as that file,
        // whose page goes on from the gone file's (and whatever that one's
        // went on from); another one is shown by its summary.
        std::unordered_map<std::string, std::string> current_paths;
        for (const auto& [name, path] : paths) current_paths.emplace(path, name);
        for (pp::source_file& f : comparison_files) {
            const auto found = gone.find(f.file_name);
            if (found == gone.end()) continue;
            const auto held = held_at_comparison.find(f.file_name);
            if (const auto taker = current_paths.find(found->second);
                taker != current_paths.end()) {
                std::vector<pp::path_hold>& holds = lineage[taker->second];
                add_hold(holds, {f.file_name, 1, INT_MAX});
                if (held != held_at_comparison.end())
                    for (const pp::path_hold& h : held->second) add_hold(holds, h);
                continue;
            }
            if (held != held_at_comparison.end()) lineage.insert(*held);
            summary_only.insert(f.file_name);
            shown.push_back(std::move(f));
        }
        paths.merge(gone);
    }
    run.set_page_paths(pp::decided_paths(std::move(paths), parts_for_readers(shown)),
                       std::move(summary_only),
                       lineage_by_source_id(handle, first, current, lineage));
}

std::string page_path(const run_context& run, const db::source_history_record& file_rec) {
    const std::string_view file_name = db::text(db::xml::database::source_file_name(file_rec));
    if (const std::string* decided = run.page_paths().page_path(file_name)) return *decided;
    return st::output_paths::relative_page_path(db::text(file_rec.package_name), file_name);
}

std::string page_name(const run_context& run, const db::source_history_record& file_rec) {
    return utils::files::last_part(page_path(run, file_rec));
}

std::string dir_from_html_root(const run_context& run, const db::source_history_record& file_rec) {
    const std::string path = page_path(run, file_rec);
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string page_folder(const run_context& run, const db::source_history_record& file_rec) {
    const std::string dir = dir_from_html_root(run, file_rec);
    const std::string& html = run.paths().html_directory();
    return dir == "." ? html : html + "/" + dir;
}

std::string file_prefix(int num_uplevels) {
    std::string result;
    for (int i = 0; i < num_uplevels; ++i) result += "../";
    return result;
}

std::string short_dir_name(std::string_view dir) {
    if (dir.empty()) return ".";
    std::string_view s = dir;
    if (s.back() == '/') s.remove_suffix(1);
    if (s.size() >= 2 && s.substr(s.size() - 2) == "/.") s.remove_suffix(2);
    if (s.empty()) return ".";
    int slashes = 0;
    for (std::size_t i = s.size(); i-- > 0;) {
        if (s[i] != '/') continue;
        ++slashes;
        if (i >= 1 && s[i - 1] == '.' && (i == 1 || s[i - 2] == '/'))
            return std::string(s.substr(i + 1));
        if (slashes == 3) return "..." + std::string(s.substr(i));
    }
    return std::string(s);
}

std::string reader_name(const run_context& run, std::string_view file_name) {
    return with_part(utils::files::last_part(file_name), run.page_paths().nick_part(file_name));
}

std::string reader_dir_name(const run_context& run, std::string_view dir) {
    return with_part(short_dir_name(dir), run.page_paths().folder_part(dir));
}

std::string reader_page_path(const run_context& run, const db::source_history_record& file_rec) {
    return with_part(
        page_path(run, file_rec),
        run.page_paths().path_part(db::text(db::xml::database::source_file_name(file_rec))));
}

}  // namespace st::page_names
