// Where a run writes.  Every file either program writes lies under the
// message directory given on the command line: the log
// "Inspection.log", the text listings and overviews under "list" and the
// report under "html".  The value is set once at start-up from the command
// line, before any message file is read, so no inspection record (which
// names an output directory of its own) moves the output; every writer
// takes its folders and file paths from here.
//
// The names that come from the input (a source file's Package_Name,
// Nick_Name and the last part of its File_Name) are checked here, in one
// place, both when a message file is read and whenever a path is built
// from them: a name that could lead out of the listing or page folders is
// refused with a CONSTRAINT_ERROR that names the attribute and the value.
// A package name is a relative folder path: parts between '/' that are
// neither empty, "." nor ".."; it does not begin with '/', and the empty
// text means no package.  A nick name is one file name: not empty, "." or
// "..", without a '/'.  No part of either is longer than a name of the
// file system (longest_name_part).  In both a backslash and a ':' are
// characters of a name, as for the file system (a link writes them as
// "%5C" and "%3A", so a browser takes neither for a separator or a
// scheme).  The last part of a File_Name is the text after its last '/'.
// No name holds a NUL character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace st::output_paths {

class run_paths {
public:
    explicit run_paths(std::string_view message_directory);

    // The message directory of the command line, as given.
    const std::string& message_directory() const { return message_directory_; }
    // <message directory>/Inspection.log
    const std::string& log_file() const { return log_file_; }
    // <message directory>/list and <message directory>/html
    const std::string& list_directory() const { return list_directory_; }
    const std::string& html_directory() const { return html_directory_; }

    // The folder of a package's listings or pages: the list or html folder,
    // followed by "/" and the package name when it is not empty.  The
    // package name is checked.
    std::string listing_directory(std::string_view package_name) const;
    std::string page_directory(std::string_view package_name) const;

    // listing_directory(package) & "/" & nick name & ".txt"; both names are
    // checked.
    std::string listing_path(std::string_view package_name, std::string_view nick_name) const;

private:
    std::string message_directory_;
    std::string log_file_;
    std::string list_directory_;
    std::string html_directory_;
};

// Sets the run's paths from the message directory of the command line,
// and guards it: it is opened once and held, and no file is written below
// it through a symbolic link (utils::output::guarded_folders::guard_folder).
void set_message_directory(std::string_view message_directory);
// Whether they are set.
bool is_set();
// The run's paths; a PROGRAM_ERROR before they are set.
const run_paths& current();
// For tests and a fresh configuration: no paths set, and no folder guarded
// or held (utils::output::guarded_folders::reset_guarded_folders).
void reset();

// The longest part of a name: what a name of the file system holds.  A
// nick name, the last part of a file name and each part of a package name
// may be as long: where the names a file's pages, listing or folder are
// given add to it ("-frameset.html", ".txt", a "~" and hexadecimal digits
// that tell apart names that meet) and would pass it, st::page_paths cuts
// the part to leave them room.
inline constexpr std::size_t longest_name_part = 255;
inline constexpr std::size_t longest_file_name = longest_name_part;
inline constexpr std::size_t longest_package_part = longest_name_part;

// The rules of the names that come from the input, wherever they come
// from (a message file, the history database): what is wrong with the name
// as a package name, a nick name or a source file's name, or null when
// nothing is.  The last part of a source file's name (what its pages are
// named after) must be a file name.
const char* package_name_fault(std::string_view package_name);
const char* nick_name_fault(std::string_view nick_name);
const char* file_name_fault(std::string_view file_name);
// The file a precondition check calls into may be named by any text: the
// name is only looked up among the files the run reports, whose pages the
// check then links to, and names no page of its own.  What is wrong with
// it, or null when nothing is.  The history database keeps such a file,
// until a message file reports it, as a file of no inspection under that
// name; a file of an inspection has a source file's name (file_name_fault).
const char* callee_file_name_fault(std::string_view file_name);
// The same as checks; each raises CONSTRAINT_ERROR with
// `Attribute="value": why`.
void check_package_name(std::string_view package_name);
void check_nick_name(std::string_view nick_name);
void check_file_name(std::string_view file_name);
void check_callee_file_name(std::string_view file_name);

// The page path of a source file relative to the html folder, without
// suffix: package name & "/" & the last part of the file name, or that part
// alone without a package.  Both are checked.
std::string relative_page_path(std::string_view package_name, std::string_view file_name);

}  // namespace st::output_paths
