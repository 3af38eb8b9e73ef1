// Where the pages and the text listing of each source file lie, decided for
// the run before any of them is written, so that no two source files share
// one and no source file takes the name of one of the report's own files.
//
// A source file's plain path is its package name, "/" and its nick name
// (the nick name alone without a package): its pages are the plain path
// followed by each of page_suffixes below the html folder, its listing the
// plain path and ".txt" below the list folder.  Plain paths meet when they
// are equal (one class in two source roots), when one file's pages are
// another's ("A.java-msgs" & ".html" is the messages page of "A.java"), or
// when a file without a package would take the name of a report page
// ("index" & ".html") or of a text overview ("overview" & ".txt").
//
// A file is told from every other by its file name (the callers give the
// name the history database keeps, relative to the library's folder).  Of
// the files that meet, the one that comes first by plain path and then by
// file name keeps its plain path; every other one takes its plain path, "~"
// and the first eight hexadecimal digits of a hash of its file name (all
// sixteen when the eight still meet another path).  A path so depends on
// nothing but the files themselves: the same files give the same paths in
// every run, and a file that meets no other keeps its plain path.  The text
// listings are written one message file at a time: of two that meet in
// different message files the earlier file's keeps its name.  When even
// sixteen digits meet another path, the choice fails with a
// CONSTRAINT_ERROR that names both files.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace st::page_paths {

// What follows a source file's page path in the names of its pages:
// listing, messages, summary, frameset, message status, message map and
// annotations.
inline constexpr std::array<std::string_view, 7> page_suffixes = {
    ".html",        "-msgs.html",   "-sum.html",   "-frameset.html",
    "-status.html", "-msgmap.html", "-annots.html"};

// Whether a file of the html folder by that name is one of the report's own
// pages (index.html, sourcelist_3.html, Part2_dirlist.html, the pages of
// the race conditions, ...).
bool is_report_page(std::string_view name);
// Whether a file of the list folder by that name is one of the text
// overview's files (overview.txt, delta_flag.txt, old_overview.txt).
bool is_overview_file(std::string_view name);

// The path a file takes when its plain path meets another: the plain path,
// "~" and `digits` (8 or 16) hexadecimal digits of the hash of the file
// name.
std::string distinct_path(std::string_view plain_path, std::string_view file_name, int digits);

// One source file: its file name (what tells it from every other file)
// and its plain path.
struct source_file {
    std::string file_name;
    std::string plain_path;
};

// Page path (or listing path) by file name.
using path_map = std::unordered_map<std::string, std::string>;

// The page paths of one inspection's source files.  A file name given twice
// is one file with one path.
path_map choose_page_paths(std::vector<source_file> files);

// The page paths of the files of the comparison inspection that are gone
// from the current one, whose pages the run writes beside the current
// files': each keeps the path it has among the comparison inspection's files
// (from_comparison; its plain path when absent there) when that is a
// current file's path (the current file is then taken for its rename and
// writes its pages over the gone file's) or meets no current and no other
// gone file's path; otherwise it takes a distinct path.
path_map place_gone_files(std::vector<source_file> gone, const path_map& from_comparison,
                          const path_map& current);

// The paths of the run's text listings: the files of one message file, the
// paths of the run's earlier listings taken.  A file that has a listing path
// already (the same file in an earlier partition) keeps it.
void choose_listing_paths(std::vector<source_file> files);

// ------------------------------------------------------------ the run's paths

// The run's page paths, decided once before the first page is written.
void set_run_page_paths(path_map paths);
// The page path decided for the file, or null when none was (its plain path
// then stands).
const std::string* run_page_path(std::string_view file_name);
// The listing path decided for the file, or null.
const std::string* run_listing_path(std::string_view file_name);

// For tests and a fresh configuration: nothing decided.
void reset();

}  // namespace st::page_paths
