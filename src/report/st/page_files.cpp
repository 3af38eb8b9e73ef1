#include "st/page_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/files/operations.hpp"
#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"

namespace st::page_files {

namespace {

namespace files = utils::output::streams::files;

// Whether `name` is `folder` or lies below it.
bool at_or_below(std::string_view name, std::string_view folder) {
    return name.starts_with(folder) && (name.size() == folder.size() || name[folder.size()] == '/');
}

// Whether the failure to make a folder is something in its way that the
// run did not make: a file or a link at its name or on its way, a folder
// the run may not write into, a folder moved away, a name the system
// refuses.
bool in_the_way(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const utils::cannot_create_file&) {
        return true;
    } catch (const utils::file_already_exists&) {
        return true;
    } catch (const utils::directory_already_exists&) {
        return true;
    } catch (const utils::failed&) {
        return true;
    } catch (...) {
    }
    return false;
}

// Whether a real folder (not a link) is at `name`.
bool is_real_folder(const std::string& name) {
    struct stat status {};
    return utils::output::guarded_folders::look_at_reached(name, status, AT_SYMLINK_NOFOLLOW) ==
               0 &&
           S_ISDIR(status.st_mode);
}

// The failure of the folder `folder` when it is one the run may not enter
// or write into (a folder someone else made at the name of one of the
// run's folders): what keeps every page below it from being written,
// rather than each page's own trouble.  Null when the run may.
std::exception_ptr refused_folder(std::string_view folder) {
    const utils::output::guarded_folders::reached at =
        utils::output::guarded_folders::reach(folder);
    if (at.error != 0 || ::faccessat(at.folder, at.rest.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return nullptr;
    const int error = errno;
    if (error != EACCES && error != EPERM) return nullptr;
    try {
        utils::exceptions::raise_exception<utils::cannot_create_file>(
            utils::output::files::errno_message(folder, error));
    } catch (const utils::cannot_create_file&) {
        return std::current_exception();
    }
    return nullptr;
}

// The first folder on the way to `folder` that is no real folder: the one
// whose own folder is one, or `folder` itself.
std::string first_not_a_folder(std::string_view folder) {
    std::string blocked(folder);
    for (;;) {
        const std::size_t slash = blocked.rfind('/');
        if (slash == std::string::npos || slash == 0) return blocked;
        const std::string above = blocked.substr(0, slash);
        if (is_real_folder(above)) return blocked;
        blocked = above;
    }
}

}  // namespace

void pages_not_written::add(std::string_view name, std::exception_ptr failure) {
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) return;
    names_.emplace_back(name);
    failures_.push_back(std::move(failure));
}

void pages_not_written::leave_out_folder(std::string_view folder) {
    if (std::find(names_.begin(), names_.end(), folder) == names_.end())
        names_.emplace_back(folder);
}

bool pages_not_written::left_out(std::string_view name) const {
    return std::any_of(names_.begin(), names_.end(),
                       [&](const std::string& n) { return at_or_below(name, n); });
}

bool page_folder(std::string_view folder, pages_not_written* not_written) {
    while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
    if (not_written != nullptr && not_written->left_out(folder)) return false;
    try {
        utils::files::make_directory_if_nonexistent(folder);
        return true;
    } catch (const utils::exceptions::exception&) {
        std::exception_ptr failure = std::current_exception();
        if (not_written == nullptr || !in_the_way(failure)) throw;
        // What is in the way is named, so that the pages of every folder
        // below it are left out with it: a file at "com" for the folder
        // "com/acme" is named "com".
        std::string blocked = first_not_a_folder(folder);
        if (blocked != folder) {
            try {
                utils::files::make_directory_if_nonexistent(blocked);
                blocked = folder;
            } catch (const utils::exceptions::exception&) {
                if (in_the_way(std::current_exception()))
                    failure = std::current_exception();
                else
                    blocked = folder;
            }
        }
        not_written->add(blocked, failure);
        not_written->leave_out_folder(blocked);
        return false;
    }
}

bool output_folder(std::string_view folder, pages_not_written* not_written) {
    try {
        utils::files::make_directory_if_nonexistent(folder);
        // One the run may not enter or write into is as much in the way.
        if (const std::exception_ptr refused = refused_folder(folder))
            std::rethrow_exception(refused);
        return true;
    } catch (const utils::exceptions::exception&) {
        if (not_written == nullptr || !in_the_way(std::current_exception())) throw;
        not_written->output_folder_failed(std::current_exception());
        not_written->leave_out_folder(folder);
        return false;
    }
}

bool first_naming(std::exception_ptr failure) {
    if (!in_the_way(failure)) return true;
    // Known by its message, which names the entry and gives the reason,
    // whichever failure the other program met it as.
    std::string text;
    try {
        std::rethrow_exception(failure);
    } catch (const utils::exceptions::exception& e) {
        text = e.message();
    } catch (...) {
        return true;
    }
    return utils::output::guarded_folders::first_naming(
        std::string_view(text).substr(std::min(text.find_first_not_of(' '), text.size())));
}

page_file::page_file(std::string_view name, pages_not_written* not_written)
    : not_written_(not_written) {
    if (not_written != nullptr && not_written->left_out(name)) return;
    try {
        files::create(*this, name);
    } catch (const utils::cannot_create_file&) {
        if (not_written == nullptr) throw;
        // A folder the run may not enter keeps every page below it out: it
        // is named, not each page.
        const std::size_t slash = name.rfind('/');
        if (slash != std::string_view::npos && slash > 0) {
            const std::string_view folder = name.substr(0, slash);
            if (const std::exception_ptr refused = refused_folder(folder)) {
                not_written->add(folder, refused);
                not_written->leave_out_folder(folder);
                return;
            }
        }
        not_written->add(name, std::current_exception());
    }
}

page_file::~page_file() {
    // What a page that was never created holds goes nowhere, also at the
    // end of its scope.
    if (f.fd == -1) empty_buffer();
}

void page_file::flush() {
    if (f.fd == -1) {
        empty_buffer();
        return;
    }
    try {
        files::stream::flush();
    } catch (const utils::output::files::write_failure& e) {
        if (not_written_ == nullptr || e.disk_full()) throw;
        leave_out(std::current_exception());
    }
}

void page_file::close_file() {
    try {
        files::stream::close_file();
    } catch (const utils::output::files::write_failure& e) {
        if (not_written_ == nullptr || e.disk_full()) throw;
        leave_out(std::current_exception());
    }
}

void page_file::leave_out(std::exception_ptr failure) {
    // The file is removed already (utils::output::files::write); what the
    // writer puts from now on goes nowhere, as for a page never created.
    not_written_->add(f.name(), std::move(failure));
    try {
        utils::output::files::close(f);
    } catch (const utils::exceptions::exception&) {
    }
    empty_buffer();
}

}  // namespace st::page_files
