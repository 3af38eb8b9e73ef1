#include "st/page_paths.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>

#include "utils/exceptions.hpp"

namespace st::page_paths {

namespace {

// What follows a page path in the names of all pages but the listing, less
// the ".html" they all end in: a path that is another path and one of
// these names the same pages as that path.
constexpr std::array<std::string_view, 6> page_name_endings = {"-msgs",   "-sum",    "-frameset",
                                                               "-status", "-msgmap", "-annots"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether name is prefix, at least one digit, then suffix.
bool is_numbered(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (name.size() <= prefix.size() + suffix.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    const std::string_view digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::all_of(digits.begin(), digits.end(), is_digit);
}

// Whether name is "Part", a number, "_" and rest.
bool is_partition_page(std::string_view name, std::string_view rest) {
    constexpr std::string_view part = "Part";
    if (!name.starts_with(part)) return false;
    std::size_t i = part.size();
    while (i < name.size() && is_digit(name[i])) ++i;
    if (i == part.size() || i == name.size() || name[i] != '_') return false;
    const std::string_view after = name.substr(i + 1);
    if (after == rest) return true;
    // Part<p>_sourcelist_<n>.html
    return rest == "sourcelist.html" && is_numbered(after, "sourcelist_", ".html");
}

// FNV-1a, 64 bits: the same value for the same text on every machine.
std::uint64_t hash_of(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

enum class kind { PAGES, LISTINGS };

// The paths chosen so far, each with the file that took it.
class taken_paths {
public:
    explicit taken_paths(kind k) : kind_(k) {}

    // What a file that took `path` would meet: the name of the file whose
    // path it meets, or of the report's file it would take; nothing when
    // the path is free.
    std::optional<std::string> meets(const std::string& path) const {
        if (path.find('/') == std::string::npos) {
            if (kind_ == kind::LISTINGS) {
                if (is_overview_file(path + ".txt")) return "the text overview's " + path + ".txt";
            } else {
                for (std::string_view suffix : page_suffixes) {
                    std::string page = path;
                    page += suffix;
                    if (is_report_page(page)) return "the report's page " + page;
                }
            }
        }
        if (const auto found = owners_.find(path); found != owners_.end()) return found->second;
        if (kind_ == kind::LISTINGS) return std::nullopt;
        for (std::string_view ending : page_name_endings) {
            std::string longer = path;
            longer += ending;
            if (const auto found = owners_.find(longer); found != owners_.end())
                return found->second;
            if (path.size() > ending.size() && path.ends_with(ending)) {
                const auto found_shorter =
                    owners_.find(path.substr(0, path.size() - ending.size()));
                if (found_shorter != owners_.end()) return found_shorter->second;
            }
        }
        return std::nullopt;
    }

    void take(const std::string& path, const std::string& file_name) {
        owners_.emplace(path, file_name);
    }

private:
    kind kind_;
    std::unordered_map<std::string, std::string> owners_;
};

// The first path of the file's choices that meets nothing taken; it is
// taken for the file.  `first` is the path the file would keep.
std::string take_path(taken_paths& taken, const source_file& file, const std::string& first) {
    const std::string choices[] = {first, distinct_path(file.plain_path, file.file_name, 8),
                                   distinct_path(file.plain_path, file.file_name, 16)};
    std::optional<std::string> met;
    for (const std::string& path : choices) {
        met = taken.meets(path);
        if (!met) {
            taken.take(path, file.file_name);
            return path;
        }
    }
    utils::exceptions::raise_exception<utils::constraint_error>(
        file.file_name + " and " + *met + " would share the path " + choices[2]);
}

// Each file with the path it would keep, in the order in which they choose:
// by that path, then by file name; a file name given again is left out.
std::vector<std::pair<source_file, std::string>> in_choosing_order(std::vector<source_file> files,
                                                                   const path_map* keep) {
    std::vector<std::pair<source_file, std::string>> order;
    order.reserve(files.size());
    for (source_file& f : files) {
        std::string first = f.plain_path;
        if (keep != nullptr) {
            if (const auto found = keep->find(f.file_name); found != keep->end())
                first = found->second;
        }
        order.emplace_back(std::move(f), std::move(first));
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second, a.first.file_name) < std::tie(b.second, b.first.file_name);
    });
    order.erase(std::unique(order.begin(), order.end(),
                            [](const auto& a, const auto& b) {
                                return a.first.file_name == b.first.file_name;
                            }),
                order.end());
    return order;
}

struct run_paths {
    path_map pages;
    path_map listings;
    taken_paths listings_taken{kind::LISTINGS};
};

run_paths& the_run() {
    static run_paths& paths = *new run_paths();
    return paths;
}

const std::string* find_in(const path_map& paths, std::string_view file_name) {
    const auto found = paths.find(std::string(file_name));
    return found == paths.end() ? nullptr : &found->second;
}

}  // namespace

bool is_report_page(std::string_view name) {
    static const std::unordered_set<std::string_view> fixed = {"index.html",
                                                               "titlebar.html",
                                                               "overview.html",
                                                               "overview_tabs.html",
                                                               "partitions_for_files.html",
                                                               "dirlist.html",
                                                               "sourcelist.html",
                                                               "status_overview.html",
                                                               "annotations-overview.html",
                                                               "error_history.html",
                                                               "partitions.html",
                                                               "race_part_summary.html",
                                                               "race_cond_index.html",
                                                               "classlist-frameset.html",
                                                               "UserGuide.html",
                                                               "AuditraConsoleHelp.html"};
    if (fixed.contains(name)) return true;
    return is_numbered(name, "sourcelist_", ".html") || is_partition_page(name, "dirlist.html") ||
           is_partition_page(name, "sourcelist.html") ||
           is_numbered(name, "race_cond_frameset_", ".html") ||
           is_numbered(name, "race_objs_", ".html");
}

bool is_overview_file(std::string_view name) {
    return name == "overview.txt" || name == "delta_flag.txt" || name == "old_overview.txt";
}

std::string distinct_path(std::string_view plain_path, std::string_view file_name, int digits) {
    static constexpr char hex[] = "0123456789abcdef";
    const std::uint64_t h = hash_of(file_name);
    std::string path(plain_path);
    path += '~';
    for (int i = 0; i < digits && i < 16; ++i) path += hex[(h >> (60 - 4 * i)) & 0xF];
    return path;
}

path_map choose_page_paths(std::vector<source_file> files) {
    path_map result;
    taken_paths taken(kind::PAGES);
    for (const auto& [file, plain] : in_choosing_order(std::move(files), nullptr))
        result.emplace(file.file_name, take_path(taken, file, plain));
    return result;
}

path_map place_gone_files(std::vector<source_file> gone, const path_map& from_comparison,
                          const path_map& current) {
    path_map result;
    taken_paths taken(kind::PAGES);
    std::unordered_set<std::string_view> current_paths;
    for (const auto& [file_name, path] : current) {
        taken.take(path, file_name);
        current_paths.insert(path);
    }
    for (const auto& [file, first] : in_choosing_order(std::move(gone), &from_comparison)) {
        if (current.contains(file.file_name)) continue;
        if (current_paths.contains(first)) {
            result.emplace(file.file_name, first);
            continue;
        }
        result.emplace(file.file_name, take_path(taken, file, first));
    }
    return result;
}

void choose_listing_paths(std::vector<source_file> files) {
    run_paths& run = the_run();
    for (const auto& [file, plain] : in_choosing_order(std::move(files), nullptr)) {
        if (run.listings.contains(file.file_name)) continue;
        run.listings.emplace(file.file_name, take_path(run.listings_taken, file, plain));
    }
}

void set_run_page_paths(path_map paths) { the_run().pages = std::move(paths); }

const std::string* run_page_path(std::string_view file_name) {
    return find_in(the_run().pages, file_name);
}

const std::string* run_listing_path(std::string_view file_name) {
    return find_in(the_run().listings, file_name);
}

void reset() { the_run() = run_paths(); }

}  // namespace st::page_paths
