#include "compat/directories.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"

namespace compat::directories {

namespace {

// A name the C library can take without changing it: no embedded NUL,
// which would silently cut the name short and name another file.
std::string c_name(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        throw name_error(std::string(name) + ": invalid file name");
    }
    return std::string(name);
}

// The name whose entry is meant: trailing '/' would make the system follow
// a symbolic link to a directory, so the entry itself is looked at.
std::string entry_name(std::string_view name) {
    std::string text = c_name(name);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The removals tests put in place of the system's; null: the system's own,
// made relative to the handle of the entry's folder.
removal_call& file_removal() {
    static removal_call call = nullptr;
    return call;
}

removal_call& directory_removal() {
    static removal_call call = nullptr;
    return call;
}

// The entry itself, not what a link there leads to; one in a guarded
// folder is looked at from the folder's handle.
bool entry_status(std::string_view name, struct stat& status) {
    return utils::output::guarded_folders::look_at_reached(entry_name(name), status,
                                                           AT_SYMLINK_NOFOLLOW) == 0;
}

// Removes entry `leaf` of the open folder `folder` (`shown` is its whole
// name): through the test's call when one is in place.
int remove_at(int folder, const std::string& leaf, const std::string& shown, bool directory) {
    const removal_call call = directory ? directory_removal() : file_removal();
    if (call != nullptr) return call(shown.c_str());
    return ::unlinkat(folder, leaf.c_str(), directory ? AT_REMOVEDIR : 0);
}

// An open directory listing, closed at scope end.  The folder is opened
// from its parent's handle and never through a link, and the entries are
// removed through the listing's own handle: a folder swapped for a link
// while the tree is removed leads nowhere outside it.
class listing {
public:
    listing(int folder, const std::string& leaf, const std::string& shown) {
        const int fd =
            ::openat(folder, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            dir_ = ::fdopendir(fd);
            if (dir_ == nullptr) ::close(fd);
        }
        if (dir_ == nullptr) {
            const int error = errno;
            throw directory_error(shown + ": cannot open directory" +
                                  utils::exceptions::system_reason(error));
        }
    }
    ~listing() { close(); }
    listing(const listing&) = delete;
    listing& operator=(const listing&) = delete;

    int handle() const { return ::dirfd(dir_); }

    // The next entry's name, or the empty name after the last one.
    std::string next() {
        errno = 0;
        const dirent* entry = ::readdir(dir_);
        if (entry == nullptr) {
            if (errno != 0) throw directory_error("cannot read directory");
            return {};
        }
        return entry->d_name;
    }

    void close() {
        if (dir_ != nullptr) {
            ::closedir(dir_);
            dir_ = nullptr;
        }
    }

private:
    DIR* dir_ = nullptr;
};

// The failure of a removal below the top: the entry and the system's
// reason.
std::string refused(const std::string& shown, std::string_view what, int error) {
    return shown + ": " + std::string(what) + utils::exceptions::system_reason(error);
}

void delete_recursively(int folder, const std::string& leaf, const std::string& shown) {
    struct stat status {};
    if (::fstatat(folder, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        throw name_error(shown + ": file not found");
    if (!S_ISDIR(status.st_mode)) {
        if (remove_at(folder, leaf, shown, false) != 0)
            throw use_error(refused(shown, "cannot delete", errno));
        return;
    }
    {
        listing entries(folder, leaf, shown);
        const std::string prefix = normalized_dir_name(shown);
        for (std::string entry = entries.next(); !entry.empty(); entry = entries.next()) {
            if (entry == "." || entry == "..") continue;
            delete_recursively(entries.handle(), entry, prefix + entry);
        }
    }
    if (remove_at(folder, leaf, shown, true) != 0)
        throw directory_error(refused(shown, "cannot remove directory", errno));
    if (::fstatat(folder, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode))
        throw use_error(shown + ": directory still exists");
}

}  // namespace

file_kind kind(std::string_view name) {
    struct stat status {};
    if (!entry_status(name, status)) {
        throw name_error("Can't determine kind of file [" + std::string(name) + "]");
    }
    if (S_ISDIR(status.st_mode)) return file_kind::DIRECTORY;
    if (S_ISREG(status.st_mode)) return file_kind::ORDINARY_FILE;
    return file_kind::SPECIAL_FILE;
}

bool exists(std::string_view name) {
    struct stat status {};
    return entry_status(name, status);
}

void delete_file(std::string_view name) {
    const std::string text = entry_name(name);
    if (!exists(text)) throw name_error(text + ": file not found");
    if (kind(text) == file_kind::DIRECTORY) throw use_error(text + ": is a directory");
    if (remove_at(AT_FDCWD, text, text, false) != 0) throw use_error(text + ": cannot delete");
}

void delete_directory(std::string_view name) {
    const std::string text = entry_name(name);
    if (!exists(text) || kind(text) != file_kind::DIRECTORY) {
        throw name_error(text + ": no such directory");
    }
    if (remove_at(AT_FDCWD, text, text, true) != 0)
        throw directory_error(text + ": cannot remove directory");
    if (exists(text)) throw use_error(text + ": directory still exists");
}

void delete_tree(std::string_view directory) { delete_tree_at(AT_FDCWD, directory, directory); }

void delete_tree_at(int folder, std::string_view leaf, std::string_view shown,
                    std::string* failure) {
    try {
        delete_recursively(folder, entry_name(leaf), entry_name(shown));
    } catch (const utils::exceptions::exception& e) {
        if (failure != nullptr) *failure = e.message();
        throw use_error("Failed to delete all items");
    } catch (...) {
        throw use_error("Failed to delete all items");
    }
}

std::string normalized_dir_name(std::string_view name) {
    std::string text(name);
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

removal_calls_for_tests::removal_calls_for_tests(removal_call remove_file,
                                                 removal_call remove_directory)
    : previous_file_(file_removal()), previous_directory_(directory_removal()) {
    file_removal() = remove_file;
    directory_removal() = remove_directory;
}

removal_calls_for_tests::~removal_calls_for_tests() {
    file_removal() = previous_file_;
    directory_removal() = previous_directory_;
}

}  // namespace compat::directories
