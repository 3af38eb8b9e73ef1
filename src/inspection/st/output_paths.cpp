/*
 * Keeps the folders and file paths of one run and judges the names that go into them. One
 * run_paths object, held for the whole process, is filled by set_message_directory, read through
 * current and dropped by reset, so current works only between the first and the last of these.
 * Each name has a fault function that returns null or a reason, and a check function that raises
 * on that reason. The functions that build paths from names run the checks first, so no path is
 * made from a refused name.
 */
#include "st/output_paths.hpp"

#include <algorithm>
#include <memory>

#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"

namespace st::output_paths {

namespace {

// The value as it appears in the failure: a NUL shown as "\0", so the text
// of the failure stays one line of text.
std::string shown(std::string_view value) {
    // The reserved size is only a first guess: each NUL grows from one character to two.
    std::string result;
    result.reserve(value.size());
    for (char c : value) {
        if (c == '\0') {
            result += "\\0";
        } else {
            result += c;
        }
    }
    return result;
}

// Callers recognise this fault by its address, not its text, so fault_of_part has to return this
// very pointer; another literal with the same words need not compare equal.
constexpr const char* too_long = "a part of a path too long for the report's file names";

// Never returns, so a check falls through to its caller only when the name is good. A nick name
// "a/b" gives: Nick_Name="a/b": a file name holds no path separator.
[[noreturn]] void refuse(std::string_view attribute, std::string_view value, std::string_view why) {
    std::string message(attribute);
    message += "=\"";
    message += shown(value);
    message += "\": ";
    message += why;
    utils::exceptions::raise_exception<utils::constraint_error>(message);
}

// What is wrong with one part of a path, or null when nothing is.
const char* fault_of_part(std::string_view part, std::size_t longest) {
    // The length is counted in bytes, not characters: with a limit of 255, a part of 255 bytes
    // passes and one of 256 is too long.
    if (part.empty()) return "an empty part of a path";
    if (part == "." || part == "..") return "a part of a path that leads out of its folder";
    if (part.size() > longest) return too_long;
    return nullptr;
}

// The pointer is made on the first call and deliberately never destroyed, so code that runs during
// static initialization or at exit can still ask for it.
std::unique_ptr<run_paths>& the_paths() {
    static std::unique_ptr<run_paths>& paths = *new std::unique_ptr<run_paths>();
    return paths;
}

}  // namespace

// The other three members are built from message_directory_, so it must stay declared first in the
// class. The directory is joined as given: "out/" yields "out//list".
run_paths::run_paths(std::string_view message_directory)
    : message_directory_(message_directory),
      log_file_(message_directory_ + "/Inspection.log"),
      list_directory_(message_directory_ + "/list"),
      html_directory_(message_directory_ + "/html") {}

std::string run_paths::listing_directory(std::string_view package_name) const {
    check_package_name(package_name);
    if (package_name.empty()) return list_directory_;
    return list_directory_ + "/" + std::string(package_name);
}

std::string run_paths::page_directory(std::string_view package_name) const {
    check_package_name(package_name);
    if (package_name.empty()) return html_directory_;
    return html_directory_ + "/" + std::string(package_name);
}

std::string run_paths::listing_path(std::string_view package_name,
                                    std::string_view nick_name) const {
    // Checked ahead of the package name, which listing_directory checks, so when both are bad the
    // failure names Nick_Name.
    check_nick_name(nick_name);
    return listing_directory(package_name) + "/" + std::string(nick_name) + ".txt";
}

void set_message_directory(std::string_view message_directory) {
    the_paths() = std::make_unique<run_paths>(message_directory);
    // Whatever the run writes below it goes through real folders only.
    utils::output::guarded_folders::guard_folder(message_directory);
}

bool is_set() { return the_paths() != nullptr; }

const run_paths& current() {
    if (!is_set())
        utils::exceptions::raise_exception<utils::program_error>(
            "the output paths of the run are not set yet");
    // The reference lasts until the next set_message_directory or reset, as both destroy the
    // object behind it.
    return *the_paths();
}

void reset() {
    the_paths().reset();
    // A run started afresh opens its folders afresh.
    utils::output::guarded_folders::reset_guarded_folders();
}

const char* package_name_fault(std::string_view package_name) {
    if (package_name.empty()) return nullptr;  // no package
    if (package_name.find('\0') != std::string_view::npos) return "holds a NUL character";
    // Tested before the loop, which would otherwise report the leading '/' as an empty part.
    if (package_name.front() == '/')
        return "an absolute path; a package is a folder path relative to the output";
    // Each part between '/' is a folder's name, ruled as a nick name is: a
    // backslash and a ':' are characters of it.
    std::size_t start = 0;
    for (;;) {
        // For the last part find gives npos, which min turns into the size of the name. With "a/"
        // the second round has start and end both 2, so the trailing '/' is refused as an empty
        // part, just as "a//b" is.
        const std::size_t end = std::min(package_name.find('/', start), package_name.size());
        if (const char* fault =
                fault_of_part(package_name.substr(start, end - start), longest_package_part))
            return fault;
        if (end == package_name.size()) return nullptr;
        start = end + 1;
    }
}

const char* nick_name_fault(std::string_view nick_name) {
    if (nick_name.find('\0') != std::string_view::npos) return "holds a NUL character";
    // A backslash is a character of a file name here, as for the file system.
    if (nick_name.find('/') != std::string_view::npos) return "a file name holds no path separator";
    if (nick_name.empty()) return "an empty file name";
    // The empty name is already handled, so a fault other than too_long means "." or ".."; it is
    // reworded because a nick name is no path.
    if (const char* fault = fault_of_part(nick_name, longest_file_name))
        return fault == too_long ? fault : "not a file name";
    return nullptr;
}

const char* file_name_fault(std::string_view file_name) {
    if (file_name.find('\0') != std::string_view::npos) return "holds a NUL character";
    // Only this part is judged, while the NUL test above covers the whole name: for "src/main.c"
    // the rules apply to "main.c". The faults returned are string literals, so they outlive this
    // local copy.
    const std::string last = utils::files::last_part(file_name);
    if (last.empty()) return "does not end in a file name";
    if (const char* fault = fault_of_part(last, longest_file_name))
        return fault == too_long ? fault : "does not end in a file name";
    return nullptr;
}

const char* callee_file_name_fault(std::string_view file_name) {
    if (file_name.find('\0') != std::string_view::npos) return "holds a NUL character";
    return nullptr;
}

void check_package_name(std::string_view package_name) {
    if (const char* fault = package_name_fault(package_name))
        refuse("Package_Name", package_name, fault);
}

void check_nick_name(std::string_view nick_name) {
    if (const char* fault = nick_name_fault(nick_name)) refuse("Nick_Name", nick_name, fault);
}

void check_file_name(std::string_view file_name) {
    if (const char* fault = file_name_fault(file_name)) refuse("File_Name", file_name, fault);
}

void check_callee_file_name(std::string_view file_name) {
    if (const char* fault = callee_file_name_fault(file_name))
        refuse("Callee_File_Name", file_name, fault);
}

// Folders in the file name are dropped: package "p/q" with "src/main.c" gives "p/q/main.c". Files
// "a/x.c" and "b/x.c" of one package therefore get the same path here.
std::string relative_page_path(std::string_view package_name, std::string_view file_name) {
    check_package_name(package_name);
    check_file_name(file_name);
    std::string nick = utils::files::last_part(file_name);
    if (package_name.empty()) return nick;
    std::string path(package_name);
    path += '/';
    return path + nick;
}

}  // namespace st::output_paths
