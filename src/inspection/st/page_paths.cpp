#include "st/page_paths.hpp"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

#include "st/output_paths.hpp"

namespace st::page_paths {

namespace {

// What follows a page path in the names of all pages but the listing, less
// the ".html" they all end in: a path that is another path and one of
// these names the same pages as that path.
constexpr auto page_name_endings = [] {
    std::array<std::string_view, page_suffixes.size() - 1> endings;
    for (std::size_t i = 1; i < page_suffixes.size(); ++i) {
        const std::string_view suffix = page_suffixes[i];
        if (!suffix.ends_with(listing_page_suffix)) throw "a page's name ends as the listing's";
        endings[i - 1] = suffix.substr(0, suffix.size() - listing_page_suffix.size());
    }
    return endings;
}();
static_assert(page_suffixes[0] == listing_page_suffix);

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
constexpr std::string_view partition_page_prefix = "Part";

bool is_partition_page(std::string_view name, std::string_view rest) {
    constexpr std::string_view part = partition_page_prefix;
    if (!name.starts_with(part)) return false;
    std::size_t i = part.size();
    while (i < name.size() && is_digit(name[i])) ++i;
    if (i == part.size() || i == name.size() || name[i] != '_') return false;
    const std::string_view after = name.substr(i + 1);
    if (after == rest) return true;
    // Part<p>_sourcelist_<n>.html
    return rest == report_page_name(report_page::SOURCE_LIST) &&
           is_numbered(after, numbered_source_list_prefix, listing_page_suffix);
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

// "~" and the first `digits` hexadecimal digits of the hash of the text.
std::string hash_suffix(std::string_view text, int digits) {
    static constexpr char hex[] = "0123456789abcdef";
    const std::uint64_t h = hash_of(text);
    std::string suffix = "~";
    for (int i = 0; i < digits && i < 16; ++i) suffix += hex[(h >> (60 - 4 * i)) & 0xF];
    return suffix;
}

// The folder part of a path (before its last "/", empty without one) and
// its last part.
std::string_view folder_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}
std::string_view last_part_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The longest of what a source file's page path is followed by in the
// names of its pages.
constexpr std::size_t longest_page_suffix = [] {
    std::size_t longest = 0;
    for (std::string_view suffix : page_suffixes) longest = std::max(longest, suffix.size());
    return longest;
}();

// The path and then `suffix`, with the last part of the path cut where the
// two would take more than `room` bytes: the cut keeps whole UTF-8
// characters, and the suffix tells the name from the names that read the
// same.
std::string fitted(std::string_view path, std::string_view suffix, std::size_t room) {
    const std::size_t start = path.size() - last_part_of(path).size();
    std::size_t kept = path.size() - start;
    if (kept + suffix.size() > room) {
        kept = room > suffix.size() ? room - suffix.size() : 0;
        while (kept > 0 && (static_cast<unsigned char>(path[start + kept]) & 0xC0) == 0x80) --kept;
    }
    std::string result(path.substr(0, start + kept));
    result += suffix;
    return result;
}

std::string joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty()) path += '/';
    path += name;
    return path;
}

}  // namespace

// The paths chosen so far, each with the file that took it, and the folders
// they lie in.
class taken_paths {
public:
    explicit taken_paths(path_kind k) : kind_(k) {}

    path_kind kind() const { return kind_; }

    // Whether a file at `path` would meet a file or folder taken, or one of
    // the report's own files.
    bool meets(const std::string& path) const {
        const bool top = path.find('/') == std::string::npos;
        bool met = false;
        for_each_file_of(path, [&](const std::string& name) {
            if ((top && is_report_name(kind_, name)) || folders_.contains(name)) met = true;
        });
        if (met || owners_.contains(path)) return true;
        if (kind_ == path_kind::LISTINGS) return false;
        for (std::string_view ending : page_name_endings) {
            std::string longer = path;
            longer += ending;
            if (owners_.contains(longer)) return true;
            if (path.size() > ending.size() && path.ends_with(ending) &&
                owners_.contains(path.substr(0, path.size() - ending.size())))
                return true;
        }
        return false;
    }

    // Whether the names of the files a source file at `path` has are names
    // the file system holds.  (Its folders are: each package part is, and a
    // folder renamed is fitted.)
    bool fits(std::string_view path) const {
        return last_part_of(path).size() <= last_part_room(kind_);
    }

    // The end, in `folder` (a path of folders), of its first folder that is
    // a file taken or one of the report's own files; npos when none is.
    std::size_t first_folder_met(std::string_view folder) const {
        if (folder.empty()) return std::string_view::npos;
        for (std::size_t start = 0;;) {
            const std::size_t slash = folder.find('/', start);
            const std::string_view f = folder.substr(0, slash);
            if (is_a_file(f)) return f.size();
            if (slash == std::string_view::npos) return std::string_view::npos;
            start = slash + 1;
        }
    }

    const std::string* owner(const std::string& path) const {
        const auto found = owners_.find(path);
        return found == owners_.end() ? nullptr : &found->second;
    }

    void take(const std::string& path, const std::string& file_name) {
        owners_.emplace(path, file_name);
        for_each_folder_of(path, [&](const std::string& f) { ++folders_[f]; });
    }

    void release(const std::string& path) {
        if (owners_.erase(path) == 0) return;
        for_each_folder_of(path, [&](const std::string& f) {
            if (const auto found = folders_.find(f);
                found != folders_.end() && --found->second == 0)
                folders_.erase(found);
        });
    }

private:
    // The names of the files a source file at `path` has: its pages, or its
    // listing.
    template <class F>
    void for_each_file_of(const std::string& path, F f) const {
        if (kind_ == path_kind::LISTINGS) {
            f(path + std::string(listing_suffix));
            return;
        }
        for (std::string_view suffix : page_suffixes) f(path + std::string(suffix));
    }

    // Each folder a path lies in: "a", "a/b" for "a/b/c".
    template <class F>
    static void for_each_folder_of(const std::string& path, F f) {
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            f(path.substr(0, slash));
    }

    // Whether a folder path is the name of a file taken or of the report's.
    bool is_a_file(std::string_view folder) const {
        if (folder.find('/') == std::string_view::npos && is_report_name(kind_, folder))
            return true;
        if (kind_ == path_kind::LISTINGS)
            return folder.ends_with(listing_suffix) &&
                   owners_.contains(
                       std::string(folder.substr(0, folder.size() - listing_suffix.size())));
        for (std::string_view suffix : page_suffixes) {
            if (folder.size() > suffix.size() && folder.ends_with(suffix) &&
                owners_.contains(std::string(folder.substr(0, folder.size() - suffix.size()))))
                return true;
        }
        return false;
    }

    path_kind kind_;
    std::unordered_map<std::string, std::string> owners_;
    std::unordered_map<std::string, int> folders_;
};

namespace {

// The folder path with each folder that meets a file (or one of the
// report's files) renamed: its name, "~" and eight digits of the hash of
// its path, so that every file of the folder moves with it.
std::string free_folder(const taken_paths& taken, std::string folder) {
    for (;;) {
        const std::size_t end = taken.first_folder_met(folder);
        if (end == std::string::npos) return folder;
        const std::string_view met = std::string_view(folder).substr(0, end);
        folder =
            fitted(met, hash_suffix(met, 8), output_paths::longest_name_part) + folder.substr(end);
    }
}

// The first path of the file's choices that meets nothing taken; it is
// taken for the file.  `first` is the path the file would keep: its
// plain path, or the one it had.
std::string take_path(taken_paths& taken, const source_file& file, const std::string& first) {
    const std::string folder = free_folder(taken, std::string(folder_of(first)));
    const std::string plain = joined(folder, last_part_of(file.plain_path));
    std::string path = joined(folder, last_part_of(first));
    const path_kind kind = taken.kind();
    for (int choice = 0; !taken.fits(path) || taken.meets(path); ++choice) {
        if (choice == 0)
            path = distinct_path(plain, file.file_name, 8, kind);
        else if (choice == 1)
            path = distinct_path(plain, file.file_name, 16, kind);
        else
            path = counted_path(plain, file.file_name, choice, kind);
    }
    taken.take(path, file.file_name);
    return path;
}

// The ranges sorted, with ranges that overlap or touch made one.
std::vector<std::pair<int, int>> merged(std::vector<std::pair<int, int>> ranges) {
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int, int>> result;
    for (const auto& r : ranges) {
        if (r.first > r.second) continue;
        if (!result.empty() && r.first <= result.back().second + 1) {
            result.back().second = std::max(result.back().second, r.second);
        } else {
            result.push_back(r);
        }
    }
    return result;
}

}  // namespace

std::string partition_page_name(int partition, std::string_view page) {
    std::string name(partition_page_prefix);
    name += std::to_string(partition);
    name += '_';
    name += page;
    return name;
}

bool is_report_page(std::string_view name) {
    for (const auto& [page, page_name] : report_pages)
        if (name == page_name) return true;
    // The numbered pages: the source lists of directories, a partition's
    // pages, and the race conditions' pages that the race pages link.
    return is_numbered(name, numbered_source_list_prefix, listing_page_suffix) ||
           is_partition_page(name, report_page_name(report_page::DIR_LIST)) ||
           is_partition_page(name, report_page_name(report_page::SOURCE_LIST)) ||
           is_numbered(name, "race_cond_frameset_", listing_page_suffix) ||
           is_numbered(name, "race_objs_", listing_page_suffix);
}

bool is_overview_file(std::string_view name) {
    return name == "overview.txt" || name == "delta_flag.txt" || name == "old_overview.txt";
}

bool is_report_name(path_kind kind, std::string_view name) {
    if (kind == path_kind::LISTINGS) return is_overview_file(name) || name == "overview.csv";
    static const std::unordered_set<std::string_view> copied = {
        "index.js",     "style.css",        "seal.gif",
        "editicon.gif", "Total_Errors.gif", "AuditraConsoleHelp_files"};
    return is_report_page(name) || copied.contains(name);
}

std::size_t last_part_room(path_kind kind) {
    return output_paths::longest_name_part -
           (kind == path_kind::PAGES ? longest_page_suffix : listing_suffix.size());
}

std::string distinct_path(std::string_view plain_path, std::string_view file_name, int digits,
                          path_kind kind) {
    return fitted(plain_path, hash_suffix(file_name, digits), last_part_room(kind));
}

std::string counted_path(std::string_view plain_path, std::string_view file_name, int count,
                         path_kind kind) {
    return fitted(plain_path, hash_suffix(file_name, 16) + "~" + std::to_string(count),
                  last_part_room(kind));
}

// ------------------------------------------------------------ path_walk

path_walk::path_walk(path_kind kind, std::vector<file_history> files)
    : files_(std::move(files)), taken_(std::make_unique<taken_paths>(kind)) {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        files_[i].present = merged(std::move(files_[i].present));
        for (const auto& [first, last] : files_[i].present) {
            entering_at_[first].push_back(i);
            if (last < INT_MAX) leaving_at_[last + 1].push_back(i);
        }
    }
}

path_walk::~path_walk() = default;

void path_walk::walk_to(int id) {
    if (id <= at_) return;
    auto entering = entering_at_.upper_bound(at_);
    auto leaving = leaving_at_.upper_bound(at_);
    for (;;) {
        const bool more_entering = entering != entering_at_.end() && entering->first <= id;
        const bool more_leaving = leaving != leaving_at_.end() && leaving->first <= id;
        if (!more_entering && !more_leaving) break;
        const int step = !more_entering  ? leaving->first
                         : !more_leaving ? entering->first
                                         : std::min(entering->first, leaving->first);
        // The files gone in this inspection give their paths up before the
        // new ones choose.
        given_up_.clear();
        if (more_leaving && leaving->first == step) {
            for (std::size_t i : leaving->second) leave(i, step);
            ++leaving;
        }
        if (more_entering && entering->first == step) {
            choose_entering(entering->second, step);
            ++entering;
        }
    }
    at_ = id;
}

void path_walk::walk_to(int id, const std::vector<source_file>& present) {
    walk_to(id - 1);
    // The history says nothing of this inspection or any later one.
    entering_at_.clear();
    leaving_at_.clear();
    std::map<std::pair<std::string_view, std::string_view>, std::size_t> entry_of;
    for (std::size_t i = 0; i < files_.size(); ++i)
        entry_of.emplace(std::pair<std::string_view, std::string_view>(files_[i].file.file_name,
                                                                       files_[i].file.plain_path),
                         i);
    std::vector<std::size_t> staying;
    std::vector<std::size_t> entering;
    std::vector<file_history> added;
    for (const source_file& f : present) {
        const auto found = entry_of.find({f.file_name, f.plain_path});
        if (found == entry_of.end()) {
            // A file the history does not know: an entry of its own, keyed
            // once it holds its final place in files_.
            added.push_back({f, {{id, id}}});
            continue;
        }
        (placed_.contains(found->second) ? staying : entering).push_back(found->second);
    }
    const std::unordered_set<std::size_t> stays(staying.begin(), staying.end());
    std::vector<std::size_t> leaving;
    for (const auto& [i, path] : placed_)
        if (!stays.contains(i)) leaving.push_back(i);
    given_up_.clear();
    for (const std::size_t i : leaving) leave(i, id);
    files_.reserve(files_.size() + added.size());
    for (file_history& f : added) {
        entering.push_back(files_.size());
        files_.push_back(std::move(f));
    }
    choose_entering(entering, id);
    at_ = id;
}

void path_walk::leave(std::size_t i, int step) {
    const auto found = placed_.find(i);
    if (found == placed_.end()) return;
    taken_->release(found->second);
    if (const auto h = hold_of_.find(i); h != hold_of_.end()) {
        holds_[h->second].last = step - 1;
        given_up_[found->second] = h->second;
        hold_of_.erase(h);
    }
    placed_.erase(found);
    const std::string& name = files_[i].file.file_name;
    if (const auto p = present_by_name_.find(name); p != present_by_name_.end() && p->second == i)
        present_by_name_.erase(p);
}

void path_walk::choose_entering(std::vector<std::size_t>& entering, int step) {
    std::sort(entering.begin(), entering.end(), [&](std::size_t a, std::size_t b) {
        const source_file& fa = files_[a].file;
        const source_file& fb = files_[b].file;
        return std::tie(fa.plain_path, fa.file_name) < std::tie(fb.plain_path, fb.file_name);
    });
    for (const std::size_t i : entering) {
        const source_file& file = files_[i].file;
        // A file name is one file: while one entry of it has a path, another
        // takes none.
        if (present_by_name_.contains(file.file_name)) continue;
        const std::string& path =
            placed_.emplace(i, take_path(*taken_, file, file.plain_path)).first->second;
        present_by_name_.emplace(file.file_name, i);
        // A path given up in this inspection is taken over.
        const auto before = given_up_.find(path);
        hold_of_[i] = holds_.size();
        holds_.push_back({i, step, INT_MAX, before == given_up_.end() ? no_hold : before->second});
    }
}

path_map path_walk::paths() const {
    path_map result;
    for (const auto& [name, i] : present_by_name_) result.emplace(name, placed_.at(i));
    return result;
}

std::vector<source_file> path_walk::present_files() const {
    std::vector<source_file> result;
    result.reserve(present_by_name_.size());
    for (const auto& [name, i] : present_by_name_) result.push_back(files_[i].file);
    return result;
}

std::vector<path_hold> path_walk::holds_taken_over(std::string_view file_name) const {
    std::vector<path_hold> result;
    const auto present = present_by_name_.find(std::string(file_name));
    if (present == present_by_name_.end()) return result;
    const auto own = hold_of_.find(present->second);
    if (own == hold_of_.end()) return result;
    for (std::size_t h = holds_[own->second].before; h != no_hold; h = holds_[h].before)
        result.push_back({files_[holds_[h].file].file.file_name, holds_[h].first, holds_[h].last});
    return result;
}

const std::string* path_walk::path_of(const source_file& file) const {
    const auto found = present_by_name_.find(file.file_name);
    if (found == present_by_name_.end()) return nullptr;
    if (files_[found->second].file.plain_path != file.plain_path) return nullptr;
    return &placed_.at(found->second);
}

// ------------------------------------------------------------ one inspection

path_map choose_page_paths(std::vector<source_file> files) {
    std::vector<file_history> history;
    history.reserve(files.size());
    for (source_file& f : files) history.push_back({std::move(f), {{1, 1}}});
    path_walk walk(path_kind::PAGES, std::move(history));
    walk.walk_to(1);
    return walk.paths();
}

namespace {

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
    std::unordered_set<std::string> seen;
    std::erase_if(order, [&](const auto& f) { return !seen.insert(f.first.file_name).second; });
    return order;
}

}  // namespace

path_map place_gone_files(std::vector<source_file> gone, const path_map& from_comparison,
                          const path_map& current) {
    path_map result;
    taken_paths taken(path_kind::PAGES);
    // The current files new since the comparison inspection, by path: each
    // may be the rename of one gone file.
    std::unordered_map<std::string, bool> renamable;
    for (const auto& [file_name, path] : current) {
        taken.take(path, file_name);
        if (!from_comparison.contains(file_name)) renamable.emplace(path, true);
    }
    for (const auto& [file, first] : in_choosing_order(std::move(gone), &from_comparison)) {
        if (current.contains(file.file_name)) continue;
        if (const auto found = renamable.find(first); found != renamable.end() && found->second) {
            found->second = false;
            result.emplace(file.file_name, first);
            continue;
        }
        result.emplace(file.file_name, take_path(taken, file, first));
    }
    return result;
}

// ------------------------------------------------------------ listing_paths

namespace {

const std::string* find_in(const path_map& paths, std::string_view file_name) {
    const auto found = paths.find(std::string(file_name));
    return found == paths.end() ? nullptr : &found->second;
}

}  // namespace

listing_paths::listing_paths()
    : taken_(std::make_unique<taken_paths>(path_kind::LISTINGS)),
      walk_(std::make_unique<path_walk>(path_kind::LISTINGS, std::vector<file_history>())) {}

listing_paths::~listing_paths() = default;

void listing_paths::set_history(std::vector<file_history> files, int last) {
    walk_ = std::make_unique<path_walk>(path_kind::LISTINGS, std::move(files));
    walk_->walk_to(last);
    current_ = last + 1;
    has_history_ = true;
    // The files of the inspection before keep their paths wherever a later
    // message file lists them: no new file is written under one.
    taken_ = std::make_unique<taken_paths>(path_kind::LISTINGS);
    for (const auto& [name, path] : walk_->paths()) taken_->take(path, name);
}

void listing_paths::choose(std::vector<source_file> files) {
    std::vector<source_file> fresh;
    for (source_file& f : files) {
        if (listings_.contains(f.file_name)) continue;
        if (const std::string* had = walk_->path_of(f)) {
            listings_.emplace(f.file_name, *had);
            chosen_.emplace(f.file_name, std::move(f));
        } else {
            fresh.push_back(std::move(f));
        }
    }
    for (const auto& [file, first] : in_choosing_order(std::move(fresh), nullptr)) {
        if (listings_.contains(file.file_name)) continue;
        listings_.emplace(file.file_name, take_path(*taken_, file, first));
        chosen_.emplace(file.file_name, file);
    }
}

void listing_paths::written(std::string_view file_name) {
    const std::string name(file_name);
    if (!listings_.contains(name)) return;
    written_.insert(name);
    // Written after all, by a later message file that lists it too.
    not_written_.erase(name);
}

void listing_paths::not_written(std::string_view file_name, std::string text) {
    const std::string name(file_name);
    if (listings_.contains(name) && !written_.contains(name))
        not_written_.insert_or_assign(name, std::move(text));
}

std::vector<std::pair<std::string, std::string>> listing_paths::settle() {
    std::vector<source_file> present;
    present.reserve(written_.size() + not_written_.size());
    for (const std::string& name : written_) present.push_back(chosen_.at(name));
    for (auto& [name, text] : not_written_) {
        present.push_back(chosen_.at(name));
        kept_.push_back({listings_.at(name), {}, std::move(text)});
    }
    walk_->walk_to(current_, present);
    std::vector<std::pair<std::string, std::string>> moves;
    for (const auto& [name, path] : walk_->paths()) {
        std::string& listed = listings_.at(name);
        if (listed == path) continue;
        // A kept listing has nothing to move.
        if (!not_written_.contains(name)) moves.emplace_back(listed, path);
        listed = path;
    }
    // Where each kept listing goes.
    std::size_t k = 0;
    for (const auto& entry : not_written_) kept_[k++].path = listings_.at(entry.first);
    not_written_.clear();
    // In the order of the paths written under, the same in every run.
    std::sort(moves.begin(), moves.end());
    std::sort(kept_.begin(), kept_.end(),
              [](const kept_listing& a, const kept_listing& b) { return a.path < b.path; });
    return moves;
}

std::vector<kept_listing> listing_paths::take_kept_listings() { return std::exchange(kept_, {}); }

const std::string* listing_paths::path_of(std::string_view file_name) const {
    return find_in(listings_, file_name);
}

void listing_paths::folder_of_listings(std::string folder, bool made) {
    folders_.insert_or_assign(std::move(folder), made);
}

bool listing_paths::made_folder(const std::string& folder) const {
    const auto found = folders_.find(folder);
    return found != folders_.end() && found->second;
}

void listing_paths::folder_removed(const std::string& folder) { folders_.erase(folder); }

std::vector<std::string> differing_parts(const std::vector<std::string>& names) {
    std::vector<std::vector<std::string_view>> parts;
    parts.reserve(names.size());
    for (const std::string& name : names) {
        std::vector<std::string_view>& p = parts.emplace_back();
        std::string_view rest = name;
        while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        for (;;) {
            const std::size_t sep = rest.find('/');
            p.push_back(rest.substr(0, sep));
            if (sep == std::string_view::npos) break;
            rest.remove_prefix(sep + 1);
        }
    }
    std::size_t shortest = parts.empty() ? 0 : SIZE_MAX;
    for (const auto& p : parts) shortest = std::min(shortest, p.size());
    const auto all_equal = [&](auto part_of) {
        for (const auto& p : parts)
            if (part_of(p) != part_of(parts.front())) return false;
        return true;
    };
    std::size_t leading = 0;
    while (leading < shortest && all_equal([&](const auto& p) { return p[leading]; })) ++leading;
    std::size_t trailing = 0;
    while (leading + trailing < shortest &&
           all_equal([&](const auto& p) { return p[p.size() - 1 - trailing]; }))
        ++trailing;
    std::vector<std::string> result;
    result.reserve(parts.size());
    for (const auto& p : parts) {
        std::string joined_part;
        for (std::size_t i = leading; i + trailing < p.size(); ++i) {
            if (!joined_part.empty()) joined_part += '/';
            joined_part += p[i];
        }
        result.push_back(std::move(joined_part));
    }
    return result;
}

// ------------------------------------------------------------ decided_paths

decided_paths::decided_paths(path_map pages, reader_parts parts)
    : pages_(std::move(pages)), parts_(std::move(parts)) {
    for (const auto& [name, path] : pages_) ++files_at_page_path_[path];
}

const std::string* decided_paths::page_path(std::string_view file_name) const {
    return find_in(pages_, file_name);
}

bool decided_paths::page_path_is_shared(std::string_view file_name) const {
    const std::string* path = find_in(pages_, file_name);
    if (path == nullptr) return false;
    const auto found = files_at_page_path_.find(*path);
    return found != files_at_page_path_.end() && found->second > 1;
}

const std::string* decided_paths::nick_part(std::string_view file_name) const {
    return find_in(parts_.by_nick, file_name);
}
const std::string* decided_paths::path_part(std::string_view file_name) const {
    return find_in(parts_.by_path, file_name);
}
const std::string* decided_paths::folder_part(std::string_view folder_name) const {
    return find_in(parts_.by_folder, folder_name);
}

}  // namespace st::page_paths
