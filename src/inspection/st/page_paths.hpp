// Where the pages and the text listing of each source file lie, decided for
// the run before any of them is written, so that no two source files share
// one, no source file takes the name of one of the report's own files, and
// no file meets a folder.
//
// A source file's plain path is its package name, "/" and its nick name
// (the nick name alone without a package): its pages are the plain path
// followed by each of page_suffixes below the html folder, its listing the
// plain path and ".txt" below the list folder.  Plain paths meet when they
// are equal (one class in two source roots), when one file's pages are
// another's ("A.java-msgs" & ".html" is the messages page of "A.java"), when
// a file without a package would take the name of a report page ("index" &
// ".html") or of a text overview ("overview" & ".txt"), and when a file's
// page or listing has the name of a folder that holds another file's
// (a package "B.adb.html" beside the page of "B.adb").
//
// A file is told from every other by its file name (the callers give the
// name the history database keeps, relative to the library's folder).  A
// file that meets another takes its plain path, "~" and the first eight
// hexadecimal digits of a hash of its file name; all sixteen when the eight
// still meet another path; and then those sixteen, "~" and a count from 2
// on, until a path is free: a file always gets one.  A file whose pages or
// listing would have names longer than the file system holds (a nick name
// of over 241 bytes, 251 for a listing) takes such a path too, and where
// one would be too long, the nick name in it is cut to leave room for the
// digits.  A folder of a file's path that would be one of the report's own
// files or folders ("index.html", "style.css", "AuditraConsoleHelp_files")
// or another file's page or listing takes its name (cut where it must be),
// "~" and eight digits of a hash of the folder's path instead; every file
// of that package then lies in that folder.
//
// Paths are decided inspection after inspection through the history (a
// path_walk): a file keeps the path it had in the inspection before for as
// long as it is in every inspection, whatever files come or go beside it.
// The files new in an inspection choose, of those that would meet, by
// plain path and then by file name, the first one free; a new file may so
// take the path of a file gone since the inspection before.  A path so
// depends on the history of the files alone: the same history gives the
// same paths in every run, and a file that meets no other keeps its plain
// path.
//
// The text listings are written one message file at a time, before the
// run knows all its files: each is written under a path chosen for it then
// (a file of the inspection before under the path it had, a new file under
// one that no file of the inspection before had), and once every message
// file is read the run's listing paths are decided as the pages' are, from
// the history and the whole run's files, and a listing written under
// another path is moved to its own.  The listing paths so depend on the
// history alone, not on the order or grouping of the message files.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace st::page_paths {

// ------------------------------------------------------------ page names

// What follows a source file's page path in the names of its pages.
inline constexpr std::string_view listing_page_suffix = ".html";
inline constexpr std::string_view messages_page_suffix = "-msgs.html";
inline constexpr std::string_view summary_page_suffix = "-sum.html";
inline constexpr std::string_view frameset_page_suffix = "-frameset.html";
inline constexpr std::string_view status_page_suffix = "-status.html";
inline constexpr std::string_view message_map_page_suffix = "-msgmap.html";
inline constexpr std::string_view annotations_page_suffix = "-annots.html";
// Every one of them: the pages of one source file.
inline constexpr std::array<std::string_view, 7> page_suffixes = {
    listing_page_suffix, messages_page_suffix,    summary_page_suffix,    frameset_page_suffix,
    status_page_suffix,  message_map_page_suffix, annotations_page_suffix};
// What follows a source file's listing path in the name of its listing.
inline constexpr std::string_view listing_suffix = ".txt";

// The page of a source file whose page path (or path from a page's folder)
// is `path`: path & suffix.
inline std::string page_of(std::string_view path, std::string_view suffix) {
    std::string page;
    page.reserve(path.size() + suffix.size());
    page += path;
    page += suffix;
    return page;
}

// The report's own pages at the top of the html folder, each written under
// the name report_page_name gives it.
enum class report_page : std::uint8_t {
    INDEX,
    TITLE_BAR,
    OVERVIEW,
    OVERVIEW_TABS,
    PARTITIONS_FOR_FILES,
    DIR_LIST,
    SOURCE_LIST,
    STATUS_OVERVIEW,
    ANNOTATIONS_OVERVIEW,
    ERROR_HISTORY,
    RACE_PARTITIONS,
    RACE_PART_SUMMARY,
    RACE_INDEX,
    CLASS_LIST,
    USER_GUIDE,
    CONSOLE_HELP,
};

// The name of each report page, in the order of report_page.
inline constexpr std::array<std::pair<report_page, std::string_view>, 16> report_pages = {{
    {report_page::INDEX, "index.html"},
    {report_page::TITLE_BAR, "titlebar.html"},
    {report_page::OVERVIEW, "overview.html"},
    {report_page::OVERVIEW_TABS, "overview_tabs.html"},
    {report_page::PARTITIONS_FOR_FILES, "partitions_for_files.html"},
    {report_page::DIR_LIST, "dirlist.html"},
    {report_page::SOURCE_LIST, "sourcelist.html"},
    {report_page::STATUS_OVERVIEW, "status_overview.html"},
    {report_page::ANNOTATIONS_OVERVIEW, "annotations-overview.html"},
    {report_page::ERROR_HISTORY, "error_history.html"},
    {report_page::RACE_PARTITIONS, "partitions.html"},
    {report_page::RACE_PART_SUMMARY, "race_part_summary.html"},
    {report_page::RACE_INDEX, "race_cond_index.html"},
    {report_page::CLASS_LIST, "classlist-frameset.html"},
    {report_page::USER_GUIDE, "UserGuide.html"},
    {report_page::CONSOLE_HELP, "AuditraConsoleHelp.html"},
}};
static_assert(
    [] {
        for (std::size_t i = 0; i < report_pages.size(); ++i)
            if (static_cast<std::size_t>(report_pages[i].first) != i) return false;
        return report_pages.back().first == report_page::CONSOLE_HELP;
    }(),
    "every report page has its name, in the order of report_page");

constexpr std::string_view report_page_name(report_page page) {
    return report_pages[static_cast<std::size_t>(page)].second;
}

// The numbered pages of the whole inspection's source list: "sourcelist_",
// the number of the directory from 1, ".html".
inline constexpr std::string_view numbered_source_list_prefix = "sourcelist_";
// The partition's own page of a report page (DIR_LIST or SOURCE_LIST, or a
// numbered source list page): "Part", the partition, "_" and the page.
std::string partition_page_name(int partition, std::string_view page);

// The pages below the html folder, or the text listings below the list
// folder.
enum class path_kind { PAGES, LISTINGS };

// Whether a file of the html folder by that name is one of the report's own
// pages: one of report_pages, a numbered source list page
// (sourcelist_3.html), a partition's page (Part2_dirlist.html,
// Part2_sourcelist_3.html) or a numbered page of the race conditions.
bool is_report_page(std::string_view name);
// Whether a file of the list folder by that name is one of the text
// overview's files (overview.txt, delta_flag.txt, old_overview.txt).
bool is_overview_file(std::string_view name);
// Whether a name at the top of the html folder (PAGES) or of the list
// folder (LISTINGS) is one of the report's own files or folders: its pages,
// the copied script, style sheet, images and help folder, the chart; the
// text overview's files and its table.
bool is_report_name(path_kind kind, std::string_view name);

// The most bytes the last part of a page path (PAGES) or listing path
// (LISTINGS) may have: a name of the file system
// (output_paths::longest_name_part) less the longest suffix of a page, or
// the listing's.  A plain path whose last part is longer takes a distinct
// path, as a path that meets another does.
std::size_t last_part_room(path_kind kind);

// The path a file takes when its plain path meets another: the plain path,
// "~" and `digits` (8 or 16) hexadecimal digits of the hash of the file
// name.  Where the last part would not fit in last_part_room(kind), the
// plain path's last part is cut (between UTF-8 characters) to leave room
// for the rest.
std::string distinct_path(std::string_view plain_path, std::string_view file_name, int digits,
                          path_kind kind = path_kind::PAGES);
// The path a file takes when even sixteen digits meet: the plain path, "~",
// the sixteen digits, "~" and the count (2, 3, ...), fitted in the same way.
std::string counted_path(std::string_view plain_path, std::string_view file_name, int count,
                         path_kind kind = path_kind::PAGES);

// One source file: its file name (what tells it from every other file)
// and its plain path.
struct source_file {
    std::string file_name;
    std::string plain_path;
};

// Page path (or listing path) by file name.
using path_map = std::unordered_map<std::string, std::string>;

// A source file through the stored inspections: the ids of the inspections
// it is in, as closed ranges, ascending and apart.  A file whose plain path
// changed (its package) is another entry with the same file name.
struct file_history {
    source_file file;
    std::vector<std::pair<int, int>> present;
};

class taken_paths;

// A file's hold of its path in a walk: from the inspection in which it took
// the path to the last one in which it had it (INT_MAX while it has it).
struct path_hold {
    std::string file_name;
    int first = 0;
    int last = INT_MAX;
    bool operator==(const path_hold&) const = default;
};

// The paths of a history's files, decided inspection after inspection.
class path_walk {
public:
    path_walk(path_kind kind, std::vector<file_history> files);
    ~path_walk();
    path_walk(const path_walk&) = delete;
    path_walk& operator=(const path_walk&) = delete;

    // Walks on to the inspection (ids only grow): the files gone since the
    // inspection walked to last give up their paths, the files new choose.
    void walk_to(int id);
    // Walks on to the inspection `id`, which holds exactly the files
    // `present` (a file given twice is one), whatever the history says of it:
    // the last step of a walk, whose history ends before `id`.
    void walk_to(int id, const std::vector<source_file>& present);
    // The paths of the files in the inspection walked to last.
    path_map paths() const;
    // The path of the file with that plain path in the inspection walked to
    // last, or null when it is not in it.
    const std::string* path_of(const source_file& file) const;
    // The files in the inspection walked to last, with their plain paths.
    std::vector<source_file> present_files() const;
    // The holds that the path of the file (in the inspection walked to
    // last) goes on from, latest first: the hold of the file that gave the
    // path up in the inspection in which this file took it, the hold that
    // one went on from, and so on back.  Empty when no file gave the path
    // up as the file took it, or the file is in no inspection walked to.
    std::vector<path_hold> holds_taken_over(std::string_view file_name) const;

private:
    // One file's hold of its path, and the hold it took the path over from.
    struct hold {
        std::size_t file;
        int first;
        int last;
        std::size_t before;
    };
    static constexpr std::size_t no_hold = static_cast<std::size_t>(-1);

    void leave(std::size_t i, int step);
    void choose_entering(std::vector<std::size_t>& entering, int step);

    std::vector<file_history> files_;
    std::map<int, std::vector<std::size_t>> entering_at_;
    std::map<int, std::vector<std::size_t>> leaving_at_;
    std::unique_ptr<taken_paths> taken_;
    std::unordered_map<std::size_t, std::string> placed_;
    std::unordered_map<std::string, std::size_t> present_by_name_;
    // Every hold made, the hold of each file placed, and the holds of the
    // paths given up in the inspection walked through last, by path.
    std::vector<hold> holds_;
    std::unordered_map<std::size_t, std::size_t> hold_of_;
    std::unordered_map<std::string, std::size_t> given_up_;
    int at_ = INT_MIN;
};

// The page paths of one inspection's source files taken alone (no history).
// A file name given twice is one file with one path.
path_map choose_page_paths(std::vector<source_file> files);

// The page paths of the files of the comparison inspection that are gone
// from the current one, whose pages the run writes beside the current
// files': each keeps the path it has among the comparison inspection's files
// (from_comparison; its plain path when absent there) when that is the path
// of a current file new since the comparison inspection (the current file
// is then taken for its rename and writes its pages over the gone file's) or
// meets no current and no other gone file's path; otherwise it takes a
// distinct path.  A current file that was in the comparison inspection is
// never a gone file's rename.
path_map place_gone_files(std::vector<source_file> gone, const path_map& from_comparison,
                          const path_map& current);

// The paths of a run's text listings.  The program that writes the
// listings holds one for the run; a new one has chosen nothing.
// A listing that could not be written under the path chosen for it, kept
// until the run's paths are decided.
struct kept_listing {
    std::string written_under;  // the path chosen for it
    std::string path;           // the path decided for it
    std::string text;
};

class listing_paths {
public:
    listing_paths();
    ~listing_paths();
    listing_paths(const listing_paths&) = delete;
    listing_paths& operator=(const listing_paths&) = delete;

    // The history of the run's listings: the files of the stored
    // inspections up to `last`, the inspection before the current one.
    // Set once before the first listing; without it every file is new.
    void set_history(std::vector<file_history> files, int last);
    // Whether it is set.
    bool has_history() const { return has_history_; }
    // Chooses the paths under which the files of one message file are
    // written, for those that have none yet (the same file in an earlier
    // message file keeps its own): a file of the inspection before keeps the
    // path it had there; a new file takes the first of its choices that
    // meets no path chosen in the run and no path of a file of the
    // inspection before, which a later message file may still hold.
    void choose(std::vector<source_file> files);
    // The file's listing was written under the path chosen for it.
    void written(std::string_view file_name);
    // The file's listing could not be written under the path chosen for it
    // (something the run did not make is there, or on the way): its text is
    // kept, to be written under the path decided for it.  The file is one
    // of the run's files as much as one whose listing was written.
    void not_written(std::string_view file_name, std::string text);
    // The listing path of the file (chosen, and once settled decided), or
    // null.
    const std::string* path_of(std::string_view file_name) const;
    // Decides the run's listing paths, once every message file is read: the
    // run's inspection holds the files whose listings were written or kept,
    // and each of them takes its path as a path_walk of the history gives
    // it.  Returns, for each written listing whose path that changes, the
    // path it was written under and the path decided.
    std::vector<std::pair<std::string, std::string>> settle();
    // Once settled, the listings kept by not_written with the paths decided
    // for them, in the order of those paths; each is given once.
    std::vector<kept_listing> take_kept_listings();

    // The folders below the list folder (paths of folders) that listings
    // were written into before the paths were decided, each with whether
    // the run made it for them or found it there; a folder the run made
    // may go again once its listings are moved out of it.
    void folder_of_listings(std::string folder, bool made);
    // Whether the folder is one of those, and whether the run made it
    // (and has not removed it since).
    bool knows_folder(const std::string& folder) const { return folders_.contains(folder); }
    bool made_folder(const std::string& folder) const;
    // The run removed the folder, emptied.
    void folder_removed(const std::string& folder);

private:
    path_map listings_;
    // The paths chosen in the run, and those of the inspection before.
    std::unique_ptr<taken_paths> taken_;
    // The history walked to the inspection before the current one.
    std::unique_ptr<path_walk> walk_;
    int current_ = 1;
    bool has_history_ = false;
    // The files chosen for, by file name, those written, and the texts of
    // those that could not be; once settled, the latter with their paths.
    std::unordered_map<std::string, source_file> chosen_;
    std::unordered_set<std::string> written_;
    std::unordered_map<std::string, std::string> not_written_;
    std::vector<kept_listing> kept_;
    // The folders of the listings written, by path: whether the run made
    // each.
    std::unordered_map<std::string, bool> folders_;
};

// ------------------------------------------------------------ names a reader sees

// What tells apart names that would read the same: for each name (a file or
// folder name as the history keeps it, parts between '/'), its parts
// after those every name begins with and before those every name ends with,
// joined by "/"; empty for a name that holds nothing but those.
std::vector<std::string> differing_parts(const std::vector<std::string>& names);

// What the report adds to the names it shows of the run's source files and
// folders where two would read the same, decided with the page paths: by
// file name, for lists that show a file's nick name (`by_nick`) and for
// those that show its page path (`by_path`); by folder name for folders.
struct reader_parts {
    path_map by_nick;
    path_map by_path;
    path_map by_folder;
};

// ------------------------------------------------------------ a run's page paths

// The page paths decided for the source files whose pages a run writes, and
// what the report adds to the names it shows of them (reader_parts).  A run
// without decided paths has none: every file's plain path stands.
class decided_paths {
public:
    decided_paths() = default;
    decided_paths(path_map pages, reader_parts parts);

    // The page path decided for the file, or null when none was (its plain
    // path then stands).
    const std::string* page_path(std::string_view file_name) const;
    // Whether another file of the run has the file's page path: a file gone
    // since the comparison inspection and the current file taken for its
    // rename share one.
    bool page_path_is_shared(std::string_view file_name) const;
    // The part shown beside the file's nick name, page path, or the
    // folder's name; null when the name needs none.
    const std::string* nick_part(std::string_view file_name) const;
    const std::string* path_part(std::string_view file_name) const;
    const std::string* folder_part(std::string_view folder_name) const;

private:
    path_map pages_;
    // How many files have each page path: two only for a gone file and the
    // current file taken for its rename.
    std::unordered_map<std::string, int> files_at_page_path_;
    reader_parts parts_;
};

}  // namespace st::page_paths
