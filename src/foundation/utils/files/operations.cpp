#include "utils/files/operations.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "compat/directories.hpp"
#include "utils/exceptions.hpp"
#include "utils/input/files.hpp"
#include "utils/input/whole.hpp"
#include "utils/os_dep.hpp"
#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"
#include "utils/output/streams.hpp"
#include "utils/output/whole.hpp"
#include "utils/strings.hpp"

namespace utils::files {

namespace {

using exceptions::raise_exception;

// The deepest chain of missing parents make_directory creates.
constexpr int max_missing_parents = 100;

output::streams::stream*& log_stream() {
    static output::streams::stream*& s = *new output::streams::stream*(nullptr);
    return s;
}

// Status of the named file, following symbolic links; false when there is
// none (or the name cannot name a file: it holds a NUL byte).  A name in a
// guarded folder is looked at from the folder's handle.
bool file_status(std::string_view name, struct stat& status) {
    if (name.find('\0') != std::string_view::npos) return false;
    return output::guarded_folders::look_at_reached(name, status, 0) == 0;
}

void make_with_parents(const std::string& m, int& level) {
    const std::size_t slash = m.rfind('/');
    std::string parent;
    if (slash != std::string::npos && slash != 0) parent = m.substr(0, slash);
    if (!parent.empty() && !file_exists(parent)) {
        ++level;
        if (level > max_missing_parents) throw constraint_error();
        put_line_command(",");
        put_command(std::string(std::size_t(level), ' ') + "but first, Make_Directory " + parent);
        make_with_parents(parent, level);
    }
    // Made from the handle of the folder above it, never through a link.
    if (const int result = output::guarded_folders::make_folder(m); result != 0)
        os_dep::raise_mkdir_failed(m, result, errno);
}

}  // namespace

// ------------------------------------------------------------ command log

void echo_commands_to(output::streams::stream* s) { log_stream() = s; }

output::streams::stream* command_log() { return log_stream(); }

void put_command(std::string_view s) {
    if (log_stream() != nullptr) output::streams::put(*log_stream(), s);
}

void put_line_command(std::string_view s) {
    if (log_stream() != nullptr) output::streams::put_line(*log_stream(), s);
}

// ----------------------------------------------------------------- checks

bool file_exists(std::string_view name) {
    struct stat status {};
    return file_status(name, status);
}

bool is_directory(std::string_view name) {
    struct stat status {};
    return file_status(name, status) && S_ISDIR(status.st_mode);
}

void check_file_exists(std::string_view name) {
    if (!file_exists(name)) raise_exception<file_not_found>(std::string(name) + ": file not found");
}

entry_state look_up(std::string_view name, link_handling links) {
    // A NUL byte ends the name the system would see: it names no file.
    if (name.find('\0') != std::string_view::npos) return {presence::UNKNOWN, 0, EINVAL};
    // A name in a guarded folder is looked at from the folder's handle.
    struct stat status {};
    const int flags = links == link_handling::FOLLOWED ? 0 : AT_SYMLINK_NOFOLLOW;
    if (output::guarded_folders::look_at_reached(name, status, flags) == 0)
        return {presence::PRESENT, status.st_mode, 0};
    const int error = errno;
    // ENOTDIR says that something other than a folder holds a name on the
    // way: not that nothing is there.
    if (error == ENOENT) return {presence::ABSENT, 0, 0};
    return {presence::UNKNOWN, 0, error};
}

void check_is_directory(std::string_view name) {
    if (!is_directory(name))
        raise_exception<file_not_found>(std::string(name) + ": no such directory");
}

void check_not_file_exists(std::string_view name, bool delete_if_necessary) {
    struct stat status {};
    if (!file_status(name, status)) return;
    if (delete_if_necessary) {
        delete_tree(name);
        return;
    }
    const std::string message = std::string(name) + " already exists";
    if (S_ISDIR(status.st_mode)) raise_exception<directory_already_exists>(message);
    if (S_ISREG(status.st_mode)) raise_exception<file_already_exists>(message);
    raise_exception<failed>(message);
}

// ------------------------------------------------------ create and delete

void make_directory(std::string_view name) {
    put_command("Make_Directory " + std::string(name));
    // Checked before the existence test, so that "/" (which always exists)
    // is refused as a misuse rather than as an existing directory.
    if (name.empty() || name == "/") {
        raise_exception<program_error>("Make_Directory of \"" + std::string(name) + "\"");
    }
    output::guarded_folders::check_way(name, true);
    check_not_file_exists(name, false);
    // A backslash is a character of a folder's name here, as it is for
    // every other call that reaches the folder by this name.
    const std::string n = without_last_slash(name);
    int level = 0;
    make_with_parents(n, level);
    put_line_command(".");
}

void make_directory_if_nonexistent(std::string_view name) {
    const std::string n = without_last_slash(name);
    // A link at the folder's place (or on its way) is never taken for it.
    output::guarded_folders::check_way(n, true);
    // Another process (a second run on the same new database) can make the
    // directory, or one of its parents, between the look and the mkdir:
    // what it made counts as made, and the rest is made again.
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        if (is_directory(n)) return;
        // The common case, a missing directory whose parent is there, is
        // made in one call when no command log waits for its lines; any
        // failure takes the full way below, which says why.
        if (attempt == 1 && log_stream() == nullptr && !n.empty() && n != "/" &&
            n.find('\0') == std::string::npos) {
            if (output::guarded_folders::make_folder(n) == 0) return;
        }
        try {
            make_directory(n);
            return;
        } catch (const failed&) {
            if (is_directory(n)) return;
            if (attempt == attempts) throw;
        } catch (const directory_already_exists&) {
            if (is_directory(n)) return;
            if (attempt == attempts) throw;
        }
    }
}

void delete_file(std::string_view name) {
    put_line_command("Delete_File " + std::string(name));
    check_file_exists(name);
    const int result = output::guarded_folders::remove_entry(name);
    if (result != 0) {
        const int error = errno;
        raise_exception<failed>("unlink " + std::string(name) + " -- result code = " +
                                utils::image(result) + utils::exceptions::system_reason(error));
    }
}

void delete_file_if_exists(std::string_view name) {
    if (file_exists(name)) delete_file(name);
}

void delete_tree(std::string_view name, std::string* failure) {
    put_line_command("Delete_Tree " + std::string(name));
    check_file_exists(name);
    if (is_directory(name)) {
        // The tree is walked from the handle of the folder that holds it;
        // no handle kept for a folder of it may serve a later name.
        try {
            const output::guarded_folders::place p(name);
            compat::directories::delete_tree_at(p.folder(), p.leaf(), name, failure);
        } catch (...) {
            output::guarded_folders::forget_folder(name);
            throw;
        }
        output::guarded_folders::forget_folder(name);
    } else {
        delete_file(name);
    }
}

void delete_tree_if_exists(std::string_view name) {
    if (file_exists(name)) delete_tree(name);
}

// --------------------------------------------------------- move and copy

namespace {

void checked_rename(std::string_view old_name, std::string_view new_name,
                    std::string_view shown_old, std::string_view shown_new) {
    const int result = output::guarded_folders::rename_entry(old_name, new_name);
    if (result != 0) {
        const int error = errno;
        raise_exception<failed>("rename " + std::string(shown_old) + " " + std::string(shown_new) +
                                " -- result code = " + utils::image(result) +
                                utils::exceptions::system_reason(error));
    }
}

}  // namespace

void rename(std::string_view old_name, std::string_view new_name, bool overwrite) {
    put_line_command("Rename " + std::string(old_name) + " " + std::string(new_name));
    check_file_exists(old_name);
    output::guarded_folders::check_way(new_name, false);
    check_not_file_exists(new_name, overwrite);
    checked_rename(old_name, new_name, old_name, new_name);
}

void bogus_rename(std::string_view old_name, std::string_view new_name, bool overwrite) {
    put_line_command("Rename " + std::string(old_name) + " " + std::string(new_name));
    check_file_exists(old_name);
    check_not_file_exists(new_name, overwrite);
    const std::string dir = get_dev_dir(old_name);
    if (dir.empty()) {
        checked_rename(old_name, new_name, old_name, new_name);
        return;
    }
    within_directory_type in_dir(dir);
    checked_rename(get_file_name(old_name), get_file_name(new_name), old_name, new_name);
}

void copy_file(std::string_view old_name, std::string_view new_name, bool overwrite) {
    put_line_command("Copy_File " + std::string(old_name) + " " + std::string(new_name));
    if (!overwrite) check_not_file_exists(new_name, false);
    const std::string contents = input::whole::read_file(old_name, false);
    output::whole::write_file(new_name, contents, false);
}

// ------------------------------------------------------ current directory

void change_directory(std::string_view to) {
    put_line_command("cd " + std::string(to));
    if (to.find('\0') != std::string_view::npos) {
        raise_exception<compat::directories::directory_error>(std::string(to) +
                                                              ": cannot change directory");
    }
    if (::chdir(std::string(to).c_str()) != 0) {
        const int error = errno;
        raise_exception<compat::directories::directory_error>(
            std::string(to) + ": cannot change directory" +
            utils::exceptions::system_reason(error));
    }
}

within_directory_type::within_directory_type(std::string_view dir_name)
    : dir_name_(dir_name), save_(current_directory()) {
    change_directory(dir_name_);
}

within_directory_type::~within_directory_type() {
    // Best effort: a directory that vanished meanwhile cannot be returned to,
    // and the end of a scope must not fail.
    try {
        change_directory(save_);
    } catch (...) {
    }
}

// ------------------------------------------------------------ time stamps

timestamp get_timestamp(std::string_view file_name) {
    struct stat status {};
    if (!file_status(file_name, status)) return impossible_timestamp;
    return timestamp(status.st_mtime);
}

timing::time to_time(timestamp time) {
    using namespace std::chrono;
    static const timing::time year_1901 = sys_days{year{1901} / 1 / 1};
    if (time == impossible_timestamp) return year_1901;
    const timing::time t = sys_seconds{seconds{time}};
    if (t < year_1901) throw constraint_error();
    return t;
}

std::string image(timestamp time) {
    return timing::image(to_time(time), timing::month_style::ABBREV);
}

// ------------------------------------------------------------ comparisons

bool files_identical(std::string_view name1, std::string_view name2) {
    return input::whole::read_file(name1, false) == input::whole::read_file(name2, false);
}

bool files_equal_ignoring_whitespace(std::string_view name1, std::string_view name2) {
    return strings::equal_ignoring_whitespace(input::whole::read_file(name1, false),
                                              input::whole::read_file(name2, false));
}

void compare_files(std::string_view name1, std::string_view name2) {
    const std::string a = input::whole::read_file(name1, false);
    const std::string b = input::whole::read_file(name2, false);
    if (a == b) return;
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    std::string difference;
    if (i == a.size() || i == b.size()) {
        difference = "lengths differ (" + utils::image((long long)a.size()) + " and " +
                     utils::image((long long)b.size()) + " bytes)";
    } else {
        difference = "first difference at byte " + utils::image((long long)i + 1);
    }
    raise_exception<failed>("diff " + std::string(name1) + " " + std::string(name2) + ": " +
                            difference);
}

natural length(std::string_view file_name) {
    input::files::file f(file_name);
    return input::files::length(f);
}

timestamp timestamp_clock(std::string_view file_name) {
    output::whole::write_empty_file(file_name);
    const timestamp stamp = get_timestamp(file_name);
    delete_file_if_exists(file_name);
    return stamp;
}

void statistics() {}

}  // namespace utils::files
