#include "utils/output/guarded_folders.hpp"

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <vector>

namespace utils::output::guarded_folders {

namespace {

using utils::exceptions::system_reason;

std::string with(std::string_view name, std::string_view what) {
    std::string text(name);
    text += what;
    return text;
}

// The device and inode number of an entry: what it is, wherever its name.
struct identity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const identity&) const = default;
};

identity identity_of(const struct stat& st) {
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

struct guarded {
    std::string folder;
    bool itself_too = false;
    // The folder's handle from its first opening on, and what it was then.
    int fd = -1;
    identity opened;
    // Whether the run wrote, made or removed anything below it.
    bool written = false;
    // The folders below it that written names were reached through, by
    // their way below it ("html/pk0"): each folder reached there, as it was
    // when reached (one, unless another was put at the name meanwhile).
    std::map<std::string, std::vector<identity>> reached;
};

std::vector<guarded>& guarded_folders() {
    static auto& folders = *new std::vector<guarded>();
    return folders;
}

[[noreturn]] void refuse_place(std::string_view name, std::string_view why) {
    utils::exceptions::raise_exception<utils::cannot_create_file>(with(name, why));
}

constexpr std::string_view through_link = " is a symbolic link; nothing is written through it";

// The guarded folder that `name` lies below, the innermost when several
// do; null for a name outside every guarded folder.  `length` is the
// length of the folder's part of the name.
guarded* guarding(std::string_view name, std::size_t& length) {
    guarded* found = nullptr;
    for (guarded& g : guarded_folders()) {
        const std::size_t n = g.folder == "/" ? 0 : g.folder.size();
        if (name.size() > n && name.starts_with(std::string_view(g.folder).substr(0, n)) &&
            name[n] == '/' && (found == nullptr || n >= length)) {
            found = &g;
            length = n;
        }
    }
    return found;
}

constexpr int way_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The handles that the process which started this one handed it, by the
// name of the folder each is held for (see folders_for_child): the
// environment names the process that handed them, "<process id>;", then
// each as "<descriptor>:<length of the name>:<name>".
constexpr const char* handed_folders_variable = "TRINDLE_HANDED_FOLDERS";

// Whether this program takes up the folders it is handed (see
// ignore_handed_folders), and from which program alone when that is set.
bool& handed_folders_taken() {
    static bool taken = true;
    return taken;
}
std::string& handing_program() {
    static auto& program = *new std::string();
    return program;
}

// Whether the parent of this process runs the handing program, when one
// is set: the same file, whatever name leads to it.
bool parent_is_handing_program() {
    if (handing_program().empty()) return true;
    struct stat parent {};
    struct stat program {};
    const std::string exe = "/proc/" + std::to_string(::getppid()) + "/exe";
    return ::stat(exe.c_str(), &parent) == 0 && ::stat(handing_program().c_str(), &program) == 0 &&
           identity_of(parent) == identity_of(program);
}

struct handed_folder {
    std::string folder;
    int fd = -1;
};

// The folders handed to this process, taken from the environment when it
// names any (and no longer named there, so not handed on to a child of
// this process in turn).  Only the process that started this one hands it
// folders: a value that names another process (one the environment was
// inherited from, or made up), and any value in a program that ignores
// handed folders, is dropped unread.
std::vector<handed_folder>& handed_folders() {
    static auto& handed = *new std::vector<handed_folder>();
    const char* text = std::getenv(handed_folders_variable);
    if (text == nullptr) return handed;
    const std::string value(text);
    ::unsetenv(handed_folders_variable);
    const std::size_t semicolon = value.find(';');
    if (!handed_folders_taken() || semicolon == std::string::npos ||
        value.substr(0, semicolon) != std::to_string(::getppid()) || !parent_is_handing_program())
        return handed;
    std::size_t at = semicolon + 1;
    const auto number = [&](long long& n) {
        const std::size_t colon = value.find(':', at);
        if (colon == std::string::npos || colon == at || colon - at > 9) return false;
        n = 0;
        for (std::size_t i = at; i < colon; ++i) {
            if (value[i] < '0' || value[i] > '9') return false;
            n = n * 10 + (value[i] - '0');
        }
        at = colon + 1;
        return true;
    };
    while (at < value.size()) {
        long long fd = 0;
        long long length = 0;
        if (!number(fd) || !number(length) || static_cast<std::size_t>(length) > value.size() - at)
            break;
        std::string folder = value.substr(at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
        // Only an open folder is taken; whatever else the number names is
        // left alone.
        struct stat st {};
        if (fd > 2 && ::fstat(static_cast<int>(fd), &st) == 0 && S_ISDIR(st.st_mode)) {
            ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
            handed.push_back({std::move(folder), static_cast<int>(fd)});
        }
    }
    return handed;
}

// The guarded folder's handle: opened by the name the user gave at its
// first use, when it exists, and never by that name again.  -1 with errno
// set while it cannot be opened.
int top_of(guarded& g) {
    if (g.fd != -1) return g.fd;
    const int fd = ::open(g.folder.c_str(), way_flags & ~(g.itself_too ? 0 : O_NOFOLLOW));
    if (fd == -1) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    g.fd = fd;
    g.opened = identity_of(st);
    return fd;
}

// The guarded folder that is `name` itself, or null.
guarded* guarded_itself(std::string_view name) {
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    for (guarded& g : guarded_folders())
        if (g.folder == name) return &g;
    return nullptr;
}

// The parts of a way below a guarded folder, without empty and "." parts.
std::vector<std::string_view> parts_of(std::string_view way) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= way.size()) {
        std::size_t next = way.find('/', at);
        if (next == std::string_view::npos) next = way.size();
        const std::string_view part = way.substr(at, next - at);
        if (!part.empty() && part != ".") parts.push_back(part);
        at = next + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string_view>& parts, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += '/';
        text += parts[i];
    }
    return text;
}

// The folders last reached below a guarded folder, by the name that led
// to them: most names written lie in a folder written into a moment
// before, which is then not walked down to again.  A handle stays on the
// folder it reached, wherever that folder is moved; the run's own renames
// and tree removals drop every handle, and an act that fails through one
// looks whether its folder is still at its name (see at_place).
struct held_folder {
    std::string name;
    int fd = -1;
};
constexpr std::size_t held_count = 8;

std::array<held_folder, held_count>& held_folders() {
    static auto& held = *new std::array<held_folder, held_count>();
    return held;
}

std::size_t& next_held() {
    static std::size_t next = 0;
    return next;
}

int held_handle(std::string_view name) {
    for (const held_folder& h : held_folders())
        if (h.fd != -1 && h.name == name) return h.fd;
    return -1;
}

void hold(std::string_view name, int fd) {
    held_folder& h = held_folders()[next_held()];
    next_held() = (next_held() + 1) % held_count;
    if (h.fd != -1) ::close(h.fd);
    h.name = name;
    h.fd = fd;
}

// The folder that `name` lies in, as its way leads there now from the
// guarded folder's handle (no handle kept is used), and as `held` (a
// handle kept for that way) holds it: the way's name when the two differ.
std::string moved_way(std::string_view name, int held) {
    struct stat was {};
    if (::fstat(held, &was) != 0) return {};
    forget_held_folders();
    std::size_t end = name.size();
    while (end > 1 && name[end - 1] == '/') --end;
    const std::string way(name.substr(0, name.rfind('/', end - 1)));
    struct stat now {};
    try {
        const place fresh(name);
        if (fresh.error() == 0 && ::fstat(fresh.folder(), &now) == 0 &&
            identity_of(now) == identity_of(was))
            return {};
    } catch (const utils::cannot_create_file&) {
        // A link on the way now: the folder held is not at its name.
    }
    return way;
}

// Acts on the place of `name`.  When the act fails through a kept handle,
// that folder may have been moved away or removed since: a folder no
// longer at its name is refused (naming it), and the act is done once
// more from a fresh walk when it found nothing at the name there.
template <typename Act>
int act_at_place(std::string_view name, Act act) {
    for (int round = 1;; ++round) {
        const place p(name);
        if (p.error() != 0) {
            errno = p.error();
            return -1;
        }
        const int result = act(p);
        if (result != -1 || !p.kept() || round == 2) return result;
        const int error = errno;
        if (const std::string way = moved_way(name, p.folder()); !way.empty())
            refuse_place(way, moved_folder_message(way).substr(way.size()));
        errno = error;
        if (error != ENOENT) return result;
    }
}

}  // namespace

int at_place(std::string_view name, const std::function<int(const place&)>& act) {
    return act_at_place(name, act);
}

void forget_held_folders() {
    for (held_folder& h : held_folders()) {
        if (h.fd != -1) ::close(h.fd);
        h.fd = -1;
        h.name.clear();
    }
}

void forget_folder(std::string_view name) {
    forget_held_folders();
    // A guarded folder that the run removed or moved itself is opened
    // afresh at its next use.
    if (guarded* itself = guarded_itself(name); itself != nullptr && itself->fd != -1) {
        ::close(itself->fd);
        itself->fd = -1;
        itself->written = false;
        itself->reached.clear();
    }
    std::size_t length = 0;
    guarded* g = guarding(name, length);
    if (g == nullptr) return;
    const std::vector<std::string_view> parts = parts_of(name.substr(length));
    auto& reached = g->reached;
    if (parts.empty()) {
        reached.clear();
        return;
    }
    // The folder, then every folder below it: those sort together.
    const std::string way = joined(parts, parts.size());
    reached.erase(way);
    const std::string below = way + "/";
    auto at = reached.lower_bound(below);
    while (at != reached.end() && at->first.starts_with(below)) at = reached.erase(at);
}

place::place(std::string_view name) : folder_(AT_FDCWD), leaf_(name) {
    std::size_t length = 0;
    guarded* g = guarding(name, length);
    if (g == nullptr) return;
    // A name the system would not take whole is not taken part by part
    // either: nothing could be looked at or opened by it afterwards.
    if (name.size() >= PATH_MAX) {
        error_ = ENAMETOOLONG;
        return;
    }
    std::size_t end = name.size();
    while (end > length + 1 && name[end - 1] == '/') --end;
    const std::size_t last = name.rfind('/', end - 1);
    const std::string_view way = name.substr(0, last);
    g->written = true;
    if (const int fd = held_handle(way); fd != -1) {
        const std::string_view part = name.substr(last + 1, end - last - 1);
        if (part == "..")
            refuse_place(name.substr(0, end), " leads out of its folder; nothing is written there");
        leaf_ = part.empty() ? std::string(".") : std::string(part);
        folder_ = fd;
        held_ = true;
        kept_ = true;
        return;
    }
    // The guarded folder is held from its first opening; below it, each
    // part is reached from the handle of the one above.
    const int top = top_of(*g);
    if (top == -1) {
        error_ = errno;
        struct stat st {};
        if (g->itself_too && ::lstat(g->folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            refuse_place(g->folder, through_link);
        return;
    }
    int fd = top;
    // Closes the folder reached and refuses the way up to `next`.
    const auto refuse = [&](std::size_t next, std::string_view why) {
        if (fd != top) ::close(fd);
        refuse_place(name.substr(0, next), why);
    };
    std::string below_top;  // the way from the guarded folder
    std::size_t at = length;
    while (true) {
        while (at < end && name[at] == '/') ++at;
        std::size_t next = name.find('/', at);
        if (next == std::string_view::npos || next > end) next = end;
        const std::string part(name.substr(at, next - at));
        if (part == "..") refuse(next, " leads out of its folder; nothing is written there");
        if (at >= last) {
            leaf_ = part.empty() ? std::string(".") : part;
            break;
        }
        if (part != ".") {
            const int below = ::openat(fd, part.c_str(), way_flags);
            if (below == -1) {
                const int error = errno;
                struct stat st {};
                if (::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(st.st_mode))
                    refuse(next, through_link);
                if (fd != top) ::close(fd);
                error_ = error;
                return;
            }
            if (fd != top) ::close(fd);
            fd = below;
            if (!below_top.empty()) below_top += '/';
            below_top += part;
        }
        at = next;
    }
    folder_ = fd;
    held_ = true;
    // The guarded folder's own handle stays its own.
    if (fd == top) return;
    // The folder reached is looked for at its name again at the end (see
    // moved_folder): as it is now.  A folder reached again by its name may
    // be another than the one first reached there (the first moved away,
    // another put in its place): each is looked for, so that a run cannot
    // end well when the first is put back after the run wrote into the
    // other.
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        std::vector<identity>& seen = g->reached[below_top];
        if (const identity now = identity_of(st);
            std::find(seen.begin(), seen.end(), now) == seen.end())
            seen.push_back(now);
    }
    hold(way, fd);
    kept_ = true;
}

place::~place() {
    if (folder_ >= 0 && !held_) ::close(folder_);
}

reached reach(std::string_view name) {
    if (name.find('\0') == std::string_view::npos) {
        std::size_t length = 0;
        guarded* g = guarding(name, length);
        std::string_view rest = ".";
        if (g != nullptr) {
            rest = name.substr(length);
            while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
            if (rest.empty()) rest = ".";
        } else {
            g = guarded_itself(name);
        }
        if (g != nullptr) {
            const int saved = errno;
            const int top = top_of(*g);
            errno = saved;
            if (top != -1) return {top, std::string(rest)};
        }
    }
    return {AT_FDCWD, std::string(name)};
}

void guard_folder(std::string_view folder, bool itself_too) {
    forget_held_folders();
    std::string f(folder);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    if (f.empty()) return;
    auto& folders = guarded_folders();
    guarded* g = nullptr;
    for (guarded& each : folders)
        if (each.folder == f) {
            each.itself_too = each.itself_too || itself_too;
            g = &each;
        }
    if (g == nullptr) {
        folders.push_back({});
        g = &folders.back();
        g->folder = std::move(f);
        g->itself_too = itself_too;
    }
    if (g->fd != -1) return;
    // The handle the process that started this one holds on the folder of
    // that name, else the folder at the name now.
    for (handed_folder& h : handed_folders()) {
        struct stat st {};
        if (h.fd != -1 && h.folder == g->folder && ::fstat(h.fd, &st) == 0) {
            g->fd = h.fd;
            g->opened = identity_of(st);
            h.fd = -1;
            return;
        }
    }
    const int saved = errno;
    (void)top_of(*g);
    errno = saved;
}

void reset_guarded_folders() {
    forget_held_folders();
    for (guarded& g : guarded_folders())
        if (g.fd != -1) ::close(g.fd);
    guarded_folders().clear();
}

void check_way(std::string_view name, bool with_last) {
    if (!with_last) {
        const place p(name);
        return;
    }
    struct stat st {};
    const int found = act_at_place(name, [&](const place& p) {
        if (p.folder() == AT_FDCWD) return 1;
        return ::fstatat(p.folder(), p.leaf(), &st, AT_SYMLINK_NOFOLLOW);
    });
    if (found == 0 && S_ISLNK(st.st_mode)) {
        std::string_view way = name;
        while (way.size() > 1 && way.back() == '/') way.remove_suffix(1);
        refuse_place(way, through_link);
    }
}

int make_folder(std::string_view name) {
    return act_at_place(name, [](const place& p) { return ::mkdirat(p.folder(), p.leaf(), 0777); });
}

int remove_entry(std::string_view name) {
    return act_at_place(name, [](const place& p) { return ::unlinkat(p.folder(), p.leaf(), 0); });
}

int rename_entry(std::string_view old_name, std::string_view new_name, bool replace) {
    // A folder moved leaves a handle held under its old name: all go, and
    // what the run reached below it is no longer looked for there.
    forget_folder(old_name);
    const place from(old_name);
    const place to(new_name);
    if (from.error() != 0 || to.error() != 0) {
        errno = from.error() != 0 ? from.error() : to.error();
        return -1;
    }
    const int result =
        replace ? ::renameat(from.folder(), from.leaf(), to.folder(), to.leaf())
                : ::renameat2(from.folder(), from.leaf(), to.folder(), to.leaf(), RENAME_NOREPLACE);
    const int error = errno;
    forget_held_folders();
    errno = error;
    return result;
}

void remove_if_same(std::string_view name, unsigned long long device,
                    unsigned long long inode) noexcept {
    try {
        act_at_place(name, [&](const place& p) {
            struct stat st {};
            if (::fstatat(p.folder(), p.leaf(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
            if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_dev) == device &&
                static_cast<unsigned long long>(st.st_ino) == inode)
                ::unlinkat(p.folder(), p.leaf(), 0);
            return 0;
        });
    } catch (...) {
        // A way that became a link meanwhile: nothing is removed through it.
    }
}

std::string moved_folder_message(std::string_view folder) {
    return with(folder,
                " is no longer the folder this run wrote into: it was moved or replaced while "
                "the run went on");
}

std::string moved_folder() {
    for (guarded& g : guarded_folders()) {
        if (g.fd == -1 || !g.written) continue;
        // The guarded folder, looked at by its name as at its first opening.
        const int now = ::open(g.folder.c_str(), way_flags & ~(g.itself_too ? 0 : O_NOFOLLOW));
        struct stat st {};
        const bool same = now != -1 && ::fstat(now, &st) == 0 && identity_of(st) == g.opened;
        if (now != -1) ::close(now);
        if (!same) return g.folder;
        // Below it, each folder is looked at from the one above, and the
        // way down opened from the guarded folder, never through a link;
        // the handles of the way are kept from one folder to the next.
        std::vector<int> way{g.fd};
        std::vector<std::string_view> open_parts;
        std::string moved;
        for (const auto& [below, were] : g.reached) {
            const std::vector<std::string_view> parts = parts_of(below);
            std::size_t common = 0;
            while (common < open_parts.size() && common + 1 < parts.size() &&
                   open_parts[common] == parts[common])
                ++common;
            while (open_parts.size() > common) {
                ::close(way.back());
                way.pop_back();
                open_parts.pop_back();
            }
            bool found = true;
            while (found && open_parts.size() + 1 < parts.size()) {
                const std::string part(parts[open_parts.size()]);
                const int fd = ::openat(way.back(), part.c_str(), way_flags);
                found = fd != -1;
                if (!found) break;
                way.push_back(fd);
                open_parts.push_back(parts[open_parts.size()]);
            }
            if (found) {
                const std::string last(parts.back());
                // Every folder reached there must be the one at the name:
                // two cannot both be.
                found = ::fstatat(way.back(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISDIR(st.st_mode) &&
                        std::all_of(were.begin(), were.end(),
                                    [&](const identity& was) { return identity_of(st) == was; });
            }
            if (!found) {
                moved = g.folder + "/" + joined(parts, open_parts.size() + 1);
                break;
            }
        }
        for (std::size_t i = 1; i < way.size(); ++i) ::close(way[i]);
        if (!moved.empty()) return moved;
    }
    return {};
}

held_entry::held_entry(std::string_view name) {
    try {
        const place p(name);
        if (p.error() == 0) fd_ = ::openat(p.folder(), p.leaf(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    } catch (const utils::cannot_create_file&) {
        fd_ = -1;
    }
}

held_entry::~held_entry() {
    if (fd_ != -1) ::close(fd_);
}

std::string held_entry::found_at(std::string_view name) const {
    struct stat st {};
    int result = -1;
    int error = 0;
    try {
        result = act_at_place(name, [&](const place& p) {
            return ::fstatat(p.folder(), p.leaf(), &st, AT_SYMLINK_NOFOLLOW);
        });
        error = errno;
    } catch (const utils::cannot_create_file& e) {
        return "nothing it may look at (" + e.message().substr(1) + ")";
    }
    if (result != 0) {
        if (error == ENOENT) return "nothing";
        return "something it may not look at" + system_reason(error);
    }
    struct stat held {};
    if (fd_ != -1 && ::fstat(fd_, &held) == 0 && identity_of(held) == identity_of(st)) return {};
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISREG(st.st_mode)) return "a regular file";
    if (S_ISFIFO(st.st_mode)) return "a named pipe";
    return "a special file";
}

void ignore_handed_folders() {
    handed_folders_taken() = false;
    (void)handed_folders();
}

void take_handed_folders_only_from(std::string_view program) { handing_program() = program; }

folders_for_child::folders_for_child() {
    // Anything this process was given in the variable is dropped first.
    (void)handed_folders();
    std::string value = std::to_string(::getpid()) + ";";
    const std::size_t named = value.size();
    for (const guarded& g : guarded_folders()) {
        if (g.fd == -1) continue;
        // Inherited: a copy without close-on-exec, for the child alone.
        const int fd = ::fcntl(g.fd, F_DUPFD, 3);
        if (fd == -1) continue;
        handed_.push_back(fd);
        value += std::to_string(fd) + ":" + std::to_string(g.folder.size()) + ":" + g.folder;
    }
    if (value.size() > named) ::setenv(handed_folders_variable, value.c_str(), 1);
}

folders_for_child::~folders_for_child() {
    if (!handed_.empty()) ::unsetenv(handed_folders_variable);
    for (const int fd : handed_) ::close(fd);
}

int open_reached(std::string_view name, int flags, mode_t mode) {
    const reached at = reach(name);
    int fd;
    do {
        fd = ::openat(at.folder, at.rest.c_str(), flags | O_CLOEXEC, mode);
    } while (fd == -1 && errno == EINTR);
    return fd;
}

int look_at_reached(std::string_view name, struct stat& status, int flags) {
    const reached at = reach(name);
    return ::fstatat(at.folder, at.rest.c_str(), &status, flags);
}

}  // namespace utils::output::guarded_folders
