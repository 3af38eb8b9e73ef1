#include "utils/output/guarded_folders.hpp"

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace utils::output::guarded_folders {

struct folder_handle {
    explicit folder_handle(int descriptor) : fd(descriptor) {}
    ~folder_handle() {
        if (fd >= 0) ::close(fd);
    }
    folder_handle(const folder_handle&) = delete;
    folder_handle& operator=(const folder_handle&) = delete;
    int fd;
};

namespace {

// The device and inode number of an entry: what it is, wherever its name.
struct identity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const identity&) const = default;
};

identity identity_of(const struct stat& st) {
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

}  // namespace

// A folder below a guarded one that the run reached, by its way below it.
struct reached_folder {
    // The folder first reached there, then any the run made there anew
    // after that one was moved or removed by someone else.
    std::vector<identity> seen;
    // Whether a name the run wrote, made or removed was reached through
    // it: such a folder is looked for at its name at the end.
    bool written = false;
    // The entry the run made in it last, by its name there, and what it
    // was then (see place::made); no name while none is known.  The
    // device and inode number of a folder tell it from another only while
    // it exists: once it is removed, a folder made at its name may take
    // the same, but not the entries the run made in it.
    std::string made;
    identity made_is;
};

namespace {

using utils::exceptions::system_reason;
using handle_ptr = std::shared_ptr<folder_handle>;

using reached_map = std::map<std::string, reached_folder, std::less<>>;

struct guarded {
    std::string folder;
    bool itself_too = false;
    // The folder's handle from its first opening on, and what it was then.
    int fd = -1;
    identity opened;
    // Whether the run wrote, made or removed anything below it.
    bool written = false;
    // The folders below it that the run reached, by their way below it
    // ("html/pk0").
    reached_map reached;
};

std::vector<guarded>& guarded_folders() {
    static auto& folders = *new std::vector<guarded>();
    return folders;
}

[[noreturn]] void refuse_place(std::string_view name, std::string_view why) {
    std::string text(name);
    text += why;
    utils::exceptions::raise_exception<utils::cannot_create_file>(text);
}

constexpr std::string_view through_link = " is a symbolic link; nothing is written through it";
constexpr std::string_view leads_out = " leads out of its folder; nothing is written there";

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

// The guarded folder that is `name` itself, or null.
guarded* guarded_itself(std::string_view name) {
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    for (guarded& g : guarded_folders())
        if (g.folder == name) return &g;
    return nullptr;
}

// The whole name of the folder at `way` below the guarded folder.
std::string name_of(const guarded& g, std::string_view way) {
    if (way.empty()) return g.folder;
    std::string name = g.folder == "/" ? std::string() : g.folder;
    name += '/';
    name += way;
    return name;
}

constexpr int way_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// ------------------------------------------------------------ handed folders

// The handles that the process which started this one handed it, by the
// name of the folder each is held for (see folders_for_child): the
// environment names the process that handed them, "<process id>;", then
// each as "<descriptor>:<kind>:<length of the name>:<name>", the kind 0
// for a guarded folder or one held (hold_folder), 1 for one kept.
constexpr const char* handed_folders_variable = "TRINDLE_HANDED_FOLDERS";
// What that process reached below its folders, handed as a file:
// "<process id>;<descriptor>".  The child hands back what it reached in
// the same file (see record_text).
constexpr const char* reached_folders_variable = "TRINDLE_REACHED_FOLDERS";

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
    bool kept = false;
};

// A folder the parent reached below one of its guarded folders.
struct handed_reach {
    std::string folder;
    std::string way;
    reached_folder what;
};

struct handed_state {
    std::vector<handed_folder> folders;
    std::vector<handed_reach> reached;
    // What the process that started this one named of what it left out.
    std::vector<std::string> named;
    // The file this process hands back what it reached and named in, or
    // -1.
    int record = -1;
};

// The account of what this run named (first_naming), by the texts named.
std::vector<std::string>& named_failures() {
    static auto& named = *new std::vector<std::string>();
    return named;
}

// Reads the numbers and names of a handed text: each number ends with ':'.
class handed_text {
public:
    explicit handed_text(std::string_view text, std::size_t at = 0) : text_(text), at_(at) {}
    bool at_end() const { return at_ >= text_.size(); }
    bool number(unsigned long long& n) {
        const std::size_t colon = text_.find(':', at_);
        if (colon == std::string_view::npos || colon == at_ || colon - at_ > 19) return false;
        n = 0;
        for (std::size_t i = at_; i < colon; ++i) {
            if (text_[i] < '0' || text_[i] > '9') return false;
            n = n * 10 + static_cast<unsigned long long>(text_[i] - '0');
        }
        at_ = colon + 1;
        return true;
    }
    bool name(std::string& s) {
        unsigned long long length = 0;
        if (!number(length) || length > text_.size() - at_) return false;
        s = text_.substr(at_, static_cast<std::size_t>(length));
        at_ += static_cast<std::size_t>(length);
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_;
};

// The folders reached below the guarded folders (only those written into
// when `written_only`), then what the run named, as a text: the count of
// the folders, then each as "<length>:<folder><length>:<way><0 or 1:
// written>:<count>:" and "<device>:<inode>:" for each folder seen there,
// then "<length>:<name><device>:<inode>:" for the entry made there last
// (an empty name when none is known); then each text named as
// "<length>:<text>".
std::string record_text(bool written_only) {
    std::string folders;
    unsigned long long count = 0;
    const auto number = [](std::string& text, unsigned long long n) {
        text += std::to_string(n);
        text += ':';
    };
    for (const guarded& g : guarded_folders())
        for (const auto& [way, r] : g.reached) {
            if (written_only && !r.written) continue;
            ++count;
            number(folders, g.folder.size());
            folders += g.folder;
            number(folders, way.size());
            folders += way;
            number(folders, r.written ? 1 : 0);
            number(folders, r.seen.size());
            for (const identity& id : r.seen) {
                number(folders, id.device);
                number(folders, id.inode);
            }
            number(folders, r.made.size());
            folders += r.made;
            number(folders, r.made_is.device);
            number(folders, r.made_is.inode);
        }
    std::string text;
    number(text, count);
    text += folders;
    for (const std::string& named : named_failures()) {
        number(text, named.size());
        text += named;
    }
    return text;
}

// What a record text holds: the folders (as far as they are whole) and
// the texts named.
struct parsed {
    std::vector<handed_reach> reached;
    std::vector<std::string> named;
};

parsed parsed_record(std::string_view text) {
    parsed record;
    handed_text in(text);
    unsigned long long folders = 0;
    if (!in.number(folders)) return record;
    for (unsigned long long k = 0; k < folders; ++k) {
        handed_reach e;
        unsigned long long written = 0;
        unsigned long long count = 0;
        if (!in.name(e.folder) || !in.name(e.way) || !in.number(written) || !in.number(count) ||
            count > text.size())
            return record;
        e.what.written = written != 0;
        bool whole = true;
        for (unsigned long long i = 0; whole && i < count; ++i) {
            identity id;
            whole = in.number(id.device) && in.number(id.inode);
            e.what.seen.push_back(id);
        }
        if (!whole || !in.name(e.what.made) || !in.number(e.what.made_is.device) ||
            !in.number(e.what.made_is.inode))
            return record;
        record.reached.push_back(std::move(e));
    }
    while (!in.at_end()) {
        std::string named;
        if (!in.name(named)) break;
        record.named.push_back(std::move(named));
    }
    return record;
}

// The whole contents of the file open as `fd`.
std::string contents_of(int fd) {
    std::string text;
    char buffer[8192];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

// Puts `text` into the file open as `fd` from its start, as far as the
// file takes it: a record that cannot be written whole is handed on as
// far as it went, and reads back as the entries it holds whole.
void put_record(int fd, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::pwrite(fd, text.data() + at, text.size() - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
    }
}

// Adds what was reached below the guarded folder elsewhere (the parent's
// run, or the child's) to what this run reached there.  The entry made
// there last is the other process's: the child began from the parent's,
// and the parent hands its child what it made before the child started.
void merge_reached(guarded& g, const handed_reach& e) {
    reached_folder& r = g.reached[e.way];
    for (const identity& id : e.what.seen)
        if (std::find(r.seen.begin(), r.seen.end(), id) == r.seen.end()) r.seen.push_back(id);
    if (e.what.written) {
        r.written = true;
        g.written = true;
    }
    r.made = e.what.made;
    r.made_is = e.what.made_is;
}

// Adds a text named elsewhere (the parent's run, or the child's) to what
// this run named.
void merge_named(const std::string& text) {
    std::vector<std::string>& named = named_failures();
    if (std::find(named.begin(), named.end(), text) == named.end()) named.push_back(text);
}

handed_state& handed();

// In a child process, what it reached and wrote into and what it named,
// put into the file its parent reads them back from.
void hand_back() {
    if (const int record = handed().record; record != -1) {
        if (::ftruncate(record, 0) == 0) put_record(record, record_text(true));
    }
}

// The descriptor `value` names in an environment variable's text, when it
// is one this process has open (and not 0, 1 or 2).
bool open_descriptor(unsigned long long value, struct stat& st) {
    return value > 2 && value <= INT_MAX && ::fstat(static_cast<int>(value), &st) == 0;
}

// What was handed to this process, taken from the environment when it
// names any (and no longer named there, so not handed on to a child of
// this process in turn).  Only the process that started this one hands it
// folders: a value that names another process (one the environment was
// inherited from, or made up), and any value in a program that ignores
// handed folders, is dropped unread.
handed_state& handed() {
    static auto& state = *new handed_state();
    const char* folders_text = std::getenv(handed_folders_variable);
    const char* reached_text = std::getenv(reached_folders_variable);
    if (folders_text == nullptr && reached_text == nullptr) return state;
    const std::string folders_value(folders_text != nullptr ? folders_text : "");
    const std::string reached_value(reached_text != nullptr ? reached_text : "");
    ::unsetenv(handed_folders_variable);
    ::unsetenv(reached_folders_variable);
    if (!handed_folders_taken()) return state;
    const std::string parent = std::to_string(::getppid()) + ";";
    const bool from_parent = (folders_value.starts_with(parent) || folders_value.empty()) &&
                             (reached_value.starts_with(parent) || reached_value.empty());
    if (!from_parent || !parent_is_handing_program()) return state;
    handed_text folders(folders_value, folders_value.empty() ? 0 : parent.size());
    while (!folders.at_end()) {
        unsigned long long fd = 0;
        unsigned long long kind = 0;
        std::string folder;
        if (!folders.number(fd) || !folders.number(kind) || kind > 1 || !folders.name(folder))
            break;
        // Only an open folder is taken; whatever else the number names is
        // left alone.
        struct stat st {};
        if (open_descriptor(fd, st) && S_ISDIR(st.st_mode)) {
            ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
            state.folders.push_back({std::move(folder), static_cast<int>(fd), kind == 1});
        }
    }
    if (!reached_value.empty()) {
        handed_text record(reached_value, parent.size());
        unsigned long long fd = 0;
        struct stat st {};
        if (record.number(fd) && record.at_end() && open_descriptor(fd, st) &&
            S_ISREG(st.st_mode)) {
            ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
            state.record = static_cast<int>(fd);
            parsed record = parsed_record(contents_of(state.record));
            state.reached = std::move(record.reached);
            state.named = std::move(record.named);
        }
    }
    return state;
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

// ------------------------------------------------------------ held folders

// The folders held or kept open below the guarded folders, by their whole
// names.  Those held (hold_folder) stay for the run; of the others, the
// folders last written into, only the last few stay open, so that a
// report of many folders stays within the descriptors a process may hold:
// a folder reached again once its handle went is compared with the one
// first reached there (see note_reached).  A handle stays on the folder it
// reached, wherever that folder is moved: the run's own renames and tree
// removals drop the handles of what they move, and an act that fails
// through one looks whether its folder is still at its name (see
// at_place).
struct kept_folder {
    std::string name;
    handle_ptr handle;
    identity id;
    bool held = false;
    // Whether the folder is noted as one written into (see place).
    bool written = false;
    std::uint64_t used = 0;
    // What the run knows of the folder, once a place looked it up: the
    // record stays while the handle is kept (both go when the run moves or
    // removes the folder).
    reached_folder* record = nullptr;
};
constexpr std::size_t kept_count = 16;

std::vector<kept_folder>& kept_folders() {
    static auto& kept = *new std::vector<kept_folder>();
    return kept;
}

std::uint64_t next_use() {
    static std::uint64_t clock = 0;
    return ++clock;
}

// Whether the run keeps or holds a handle on the folder `id` at `name`:
// while it does, no other folder can take its number.
bool pinned(std::string_view name, const identity& id) {
    return std::any_of(kept_folders().begin(), kept_folders().end(),
                       [&](const kept_folder& k) { return k.name == name && k.id == id; });
}

kept_folder* kept_named(std::string_view name, bool held_only) {
    for (kept_folder& k : kept_folders())
        if ((k.held || !held_only) && k.name == name) return &k;
    return nullptr;
}

// Keeps the handle of the folder of that name, in place of the one least
// used when as many are kept as may be.
kept_folder& keep(std::string name, handle_ptr handle, const identity& id) {
    std::vector<kept_folder>& kept = kept_folders();
    kept_folder* same = nullptr;
    kept_folder* least_used = nullptr;
    std::size_t count = 0;
    for (kept_folder& k : kept) {
        if (k.held) continue;
        if (k.name == name) {
            same = &k;
            break;
        }
        ++count;
        if (least_used == nullptr || k.used < least_used->used) least_used = &k;
    }
    kept_folder& slot = same != nullptr      ? *same
                        : count < kept_count ? kept.emplace_back()
                                             : *least_used;
    slot = {std::move(name), std::move(handle), id, false, false, next_use(), nullptr};
    return slot;
}

// Whether `name` is `folder` or a name below it.
bool at_or_below(std::string_view name, std::string_view folder) {
    return name.starts_with(folder) && (name.size() == folder.size() || name[folder.size()] == '/');
}

// Drops the handles kept (and, with `held_too`, held) at `folder` or below
// it.
void drop_kept(std::string_view folder, bool held_too) {
    std::erase_if(kept_folders(), [&](const kept_folder& k) {
        return (held_too || !k.held) && at_or_below(k.name, folder);
    });
}

// The way below the guarded folder that `name` (below it, its first
// `length` characters the folder's) names, its "." and empty parts left
// out; false when a part is "..", and then `up`, when given, is where that
// part ends in `name`.
bool way_of(std::string_view name, std::size_t length, std::string& way,
            std::size_t* up = nullptr) {
    way.clear();
    for (std::size_t at = length; at < name.size();) {
        while (at < name.size() && name[at] == '/') ++at;
        if (at >= name.size()) break;
        std::size_t next = name.find('/', at);
        if (next == std::string_view::npos) next = name.size();
        const std::string_view part = name.substr(at, next - at);
        if (part == "..") {
            if (up != nullptr) *up = next;
            return false;
        }
        if (part != ".") {
            if (!way.empty()) way += '/';
            way += part;
        }
        at = next;
    }
    return true;
}

// The ends of the parts of a way.
std::vector<std::size_t> ends_of(std::string_view way) {
    std::vector<std::size_t> ends;
    if (way.empty()) return ends;
    for (std::size_t slash = way.find('/'); slash != std::string_view::npos;
         slash = way.find('/', slash + 1))
        ends.push_back(slash);
    ends.push_back(way.size());
    return ends;
}

// Takes the folders reached at `way` and below it out of `reached`, by
// their ways.  Those below sort together after "<way>/", whatever sorts
// between ("html-x" between "html" and "html/pk").
reached_map taken_at_or_below(reached_map& reached, const std::string& way) {
    reached_map taken;
    if (const auto at = reached.find(way); at != reached.end()) taken.insert(reached.extract(at));
    const std::string below = way + "/";
    for (auto at = reached.lower_bound(below); at != reached.end() && at->first.starts_with(below);)
        taken.insert(reached.extract(at++));
    return taken;
}

// Whether the folder open as `fd` holds the entry the run made in it last
// (none known: it holds what is known).
bool holds_made(const reached_folder& r, int fd) {
    if (r.made.empty()) return true;
    struct stat st {};
    return ::fstatat(fd, r.made.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           identity_of(st) == r.made_is;
}

// Notes the folder reached at `way` below g by its name, open as `fd`: the
// first one reached there is noted; any other is refused, unless the run
// made it there itself (make_folder), and so is one that no longer holds
// the entry the run made there last (another folder that took the device
// and inode number of the one removed).
void note_reached(guarded& g, std::string_view way, const identity& id, int fd) {
    auto at = g.reached.find(way);
    if (at == g.reached.end()) {
        g.reached.emplace(std::string(way), reached_folder{{id}, false, {}, {}});
        return;
    }
    std::vector<identity>& seen = at->second.seen;
    if (seen.empty()) {
        seen.push_back(id);
        return;
    }
    if (std::find(seen.begin(), seen.end(), id) != seen.end() && holds_made(at->second, fd)) return;
    const std::string name = name_of(g, way);
    refuse_place(name, moved_folder_message(name).substr(name.size()));
}

struct walked {
    int fd = -1;
    handle_ptr handle;
    int error = 0;
    // Whether the folder is one held or kept from an earlier name, rather
    // than one opened for this walk.
    bool from_earlier = false;
    // For a name written, the folder's entry among those kept.
    kept_folder* entry = nullptr;
};

// The folder at `way` below g, reached from the deepest folder on the way
// that the run holds (or, for a name written, keeps), else from g's
// handle, one part at a time: each folder opened by its name from the one
// above, never through a link, is compared with the one first reached
// there (note_reached).  For a name read, a folder kept is taken on the
// way only while it is the one at its name (looked at from the folder
// above), so that what is read is what the name leads to now.  Every
// folder opened is kept.  For a name written, a link on the way is
// refused; for one read, it fails the walk with ELOOP.  `error` is set
// when the way cannot be walked.
walked walk(guarded& g, const std::string& way, bool writing) {
    walked w;
    const int top = top_of(g);
    if (top == -1) {
        w.error = errno;
        return w;
    }
    w.fd = top;
    if (way.empty()) return w;
    const std::vector<std::size_t> ends = ends_of(way);
    std::size_t start = 0;
    for (std::size_t k = ends.size(); k > 0; --k) {
        kept_folder* kept =
            kept_named(name_of(g, std::string_view(way).substr(0, ends[k - 1])), !writing);
        if (kept == nullptr) continue;
        kept->used = next_use();
        w.handle = kept->handle;
        w.fd = kept->handle->fd;
        start = k;
        if (k == ends.size()) {
            w.from_earlier = true;
            if (writing) w.entry = kept;
        }
        break;
    }
    for (std::size_t i = start; i < ends.size(); ++i) {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1] + 1;
        const std::string part = way.substr(begin, ends[i] - begin);
        const std::string_view below = std::string_view(way).substr(0, ends[i]);
        if (!writing) {
            if (kept_folder* kept = kept_named(name_of(g, below), false)) {
                struct stat st {};
                if (::fstatat(w.fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    identity_of(st) == kept->id) {
                    w.handle = kept->handle;
                    w.fd = kept->handle->fd;
                    continue;
                }
            }
        }
        const int fd = ::openat(w.fd, part.c_str(), way_flags);
        if (fd == -1) {
            const int error = errno;
            struct stat st {};
            const bool link =
                ::fstatat(w.fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            if (link && writing) refuse_place(name_of(g, below), through_link);
            return {-1, nullptr, link ? ELOOP : error, false, nullptr};
        }
        auto handle = std::make_shared<folder_handle>(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0) return {-1, nullptr, errno, false, nullptr};
        note_reached(g, below, identity_of(st), fd);
        kept_folder& k = keep(name_of(g, below), handle, identity_of(st));
        if (writing) w.entry = &k;
        w.handle = std::move(handle);
        w.fd = fd;
    }
    return w;
}

// Acts on the place of `name`.  When the act fails through a kept handle,
// that folder may have been moved away or removed since: the way is
// walked afresh, which refuses a folder that is no longer the one first
// reached at its name, and the act is done once more when it found
// nothing at the name there.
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
        forget_held_folders();
        if (error != ENOENT) {
            const place fresh(name);
            errno = error;
            return result;
        }
    }
}

std::string kind_found(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISREG(st.st_mode)) return "a regular file";
    if (S_ISFIFO(st.st_mode)) return "a named pipe";
    return "a special file";
}

bool identity_of_handle(int fd, identity& id) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    id = identity_of(st);
    return true;
}

// The name as the holds and the kept handles name it: the guarded
// folder's name, then the way below it; empty outside every guarded
// folder or with a ".." part.
std::string whole_name(std::string_view name, guarded*& g, std::string& way) {
    std::size_t length = 0;
    g = guarding(name, length);
    if (g == nullptr || !way_of(name, length, way)) return {};
    return name_of(*g, way);
}

}  // namespace

// ------------------------------------------------------------ places

int at_place(std::string_view name, const std::function<int(const place&)>& act) {
    return act_at_place(name, act);
}

void forget_held_folders() {
    std::erase_if(kept_folders(), [](const kept_folder& k) { return !k.held; });
}

void forget_folder(std::string_view name) {
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    // A guarded folder that the run removed or moved itself is opened
    // afresh at its next use.
    if (guarded* itself = guarded_itself(name); itself != nullptr) {
        drop_kept(itself->folder, true);
        if (itself->fd != -1) ::close(itself->fd);
        itself->fd = -1;
        itself->written = false;
        itself->reached.clear();
        return;
    }
    guarded* g = nullptr;
    std::string way;
    const std::string whole = whole_name(name, g, way);
    if (g == nullptr) return;
    if (!whole.empty()) drop_kept(whole, true);
    if (way.empty()) {
        g->reached.clear();
        return;
    }
    (void)taken_at_or_below(g->reached, way);
    // Nor does it show its folder any more.
    const std::size_t slash = way.rfind('/');
    if (slash == std::string::npos) return;
    if (const auto above = g->reached.find(std::string_view(way).substr(0, slash));
        above != g->reached.end() && above->second.made == std::string_view(way).substr(slash + 1))
        above->second.made.clear();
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
    // The way from the guarded folder to the folder of the last part.
    std::string way;
    if (std::size_t up = 0; !way_of(name.substr(0, last), length, way, &up))
        refuse_place(name.substr(0, up), leads_out);
    const std::string_view part = name.substr(last + 1, end - last - 1);
    if (part == "..") refuse_place(name.substr(0, end), leads_out);
    leaf_ = part.empty() ? std::string(".") : std::string(part);
    g->written = true;
    const walked w = walk(*g, way, true);
    if (w.error != 0) {
        error_ = w.error;
        struct stat st {};
        if (g->fd == -1 && g->itself_too && ::lstat(g->folder.c_str(), &st) == 0 &&
            S_ISLNK(st.st_mode))
            refuse_place(g->folder, through_link);
        return;
    }
    folder_ = w.fd;
    handle_ = w.handle;
    // The guarded folder's own handle stays its own.
    if (w.entry == nullptr) return;
    kept_ = w.from_earlier;
    if (w.entry->record == nullptr) w.entry->record = &g->reached[way];
    record_ = w.entry->record;
    // The folder reached is looked for at its name again at the end (see
    // moved_folder).
    if (!w.entry->written) {
        record_->written = true;
        w.entry->written = true;
    }
}

place::~place() = default;

void place::made(const struct stat& what) const {
    if (record_ == nullptr || leaf_ == ".") return;
    record_->made = leaf_;
    record_->made_is = identity_of(what);
}

void place::gone() const {
    if (record_ != nullptr && record_->made == leaf_) record_->made.clear();
}

reached reach(std::string_view name) {
    reached r;
    r.rest = name;
    if (name.find('\0') != std::string_view::npos) return r;
    std::size_t length = 0;
    guarded* g = guarding(name, length);
    if (g == nullptr) {
        g = guarded_itself(name);
        if (g == nullptr) return r;
        const int saved = errno;
        const int top = top_of(*g);
        errno = saved;
        if (top != -1) {
            r.folder = top;
            r.rest = ".";
        }
        return r;
    }
    {
        // A name the guarded folder cannot be opened for yet is looked at
        // as the system finds it.
        const int saved = errno;
        const int top = top_of(*g);
        errno = saved;
        if (top == -1) return r;
    }
    // A name the system would not take whole is not looked at part by part.
    if (name.size() >= PATH_MAX) {
        r.error = ENAMETOOLONG;
        return r;
    }
    std::string way;
    if (!way_of(name, length, way)) return r;  // a way up is taken as the system takes it
    if (way.empty()) {
        r.folder = g->fd;
        r.rest = ".";
        return r;
    }
    // The last part, as the name gives it: a '/' after it (or a "." part)
    // asks for a folder, through a link there too.
    const std::size_t slash = way.rfind('/');
    const std::string last = slash == std::string::npos ? way : way.substr(slash + 1);
    std::string_view tail = name;
    while (tail.size() > 1 && tail.back() == '/') tail.remove_suffix(1);
    const bool as_folder = tail.size() < name.size() || tail.ends_with("/.");
    way.resize(slash == std::string::npos ? 0 : slash);
    const walked w = walk(*g, way, false);
    if (w.error != 0) {
        r.error = w.error;
        return r;
    }
    r.folder = w.fd;
    r.handle = w.handle;
    r.rest = as_folder ? last + "/" : last;
    return r;
}

int open_reached(std::string_view name, int flags, mode_t mode) {
    const reached at = reach(name);
    if (at.error != 0) {
        errno = at.error;
        return -1;
    }
    int fd;
    do {
        fd = ::openat(at.folder, at.rest.c_str(), flags | O_CLOEXEC, mode);
    } while (fd == -1 && errno == EINTR);
    return fd;
}

int look_at_reached(std::string_view name, struct stat& status, int flags) {
    const reached at = reach(name);
    if (at.error != 0) {
        errno = at.error;
        return -1;
    }
    return ::fstatat(at.folder, at.rest.c_str(), &status, flags);
}

// ------------------------------------------------------------ holds

int hold_folder(std::string_view name) {
    guarded* g = nullptr;
    std::string way;
    const std::string whole = whole_name(name, g, way);
    if (whole.empty() || way.empty()) {
        errno = EINVAL;
        return -1;
    }
    if (kept_folder* held = kept_named(whole, true)) return held->handle->fd;
    int fd = -1;
    // The folder the process that started this one holds at that name.
    for (handed_folder& h : handed().folders) {
        if (h.fd == -1 || h.kept || h.folder != whole) continue;
        fd = h.fd;
        h.fd = -1;
        break;
    }
    if (fd == -1) {
        // Opened once, from the folder above it.
        const std::size_t slash = way.rfind('/');
        const std::string above = slash == std::string::npos ? std::string() : way.substr(0, slash);
        const std::string leaf = way.substr(slash == std::string::npos ? 0 : slash + 1);
        const walked w = walk(*g, above, false);
        if (w.error != 0) {
            errno = w.error;
            return -1;
        }
        do {
            fd = ::openat(w.fd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } while (fd == -1 && errno == EINTR);
        if (fd == -1) return -1;
    }
    auto handle = std::make_shared<folder_handle>(fd);
    identity id;
    if (!identity_of_handle(fd, id)) return -1;
    note_reached(*g, way, id, fd);
    drop_kept(whole, false);
    kept_folders().push_back({whole, std::move(handle), id, true, false, next_use(), nullptr});
    return fd;
}

int held_folder(std::string_view name) {
    guarded* g = nullptr;
    std::string way;
    const std::string whole = whole_name(name, g, way);
    if (whole.empty()) return -1;
    const kept_folder* held = kept_named(whole, true);
    return held != nullptr ? held->handle->fd : -1;
}

void release_folder(std::string_view name) {
    guarded* g = nullptr;
    std::string way;
    const std::string whole = whole_name(name, g, way);
    if (whole.empty()) return;
    std::erase_if(kept_folders(), [&](const kept_folder& k) { return k.held && k.name == whole; });
}

std::string found_at(std::string_view name, int fd) {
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
    identity held;
    if (identity_of_handle(fd, held) && held == identity_of(st)) return {};
    return kind_found(st);
}

// ------------------------------------------------------------ acts

void guard_folder(std::string_view folder, bool itself_too) {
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
        // A folder kept below it is reached from its own handle from now,
        // and one held is known by this folder's record.
        drop_kept(f, false);
        for (kept_folder& k : kept_folders()) k.record = nullptr;
        folders.push_back({});
        g = &folders.back();
        g->folder = std::move(f);
        g->itself_too = itself_too;
        // What the process that started this one reached below it; this
        // process looks for none of it at the end unless it writes there.
        for (const handed_reach& e : handed().reached) {
            if (e.folder != g->folder) continue;
            handed_reach taken = e;
            taken.what.written = false;
            merge_reached(*g, taken);
        }
    }
    if (g->fd != -1) return;
    // The handle the process that started this one holds on the folder of
    // that name, else the folder at the name now.
    bool handed_top = false;
    for (handed_folder& h : handed().folders) {
        struct stat st {};
        if (h.fd != -1 && !h.kept && h.folder == g->folder && ::fstat(h.fd, &st) == 0) {
            g->fd = h.fd;
            g->opened = identity_of(st);
            h.fd = -1;
            handed_top = true;
            break;
        }
    }
    if (!handed_top) {
        const int saved = errno;
        (void)top_of(*g);
        errno = saved;
        return;
    }
    // The folders below it that the process kept: this one writes through
    // them too, as long as they are what it reached at their names.
    std::size_t length = 0;
    for (handed_folder& h : handed().folders) {
        if (h.fd == -1 || !h.kept || guarding(h.folder, length) != g) continue;
        auto handle = std::make_shared<folder_handle>(h.fd);
        h.fd = -1;
        std::string way;
        identity id;
        if (!way_of(h.folder, length, way) || way.empty() || !identity_of_handle(handle->fd, id))
            continue;
        const auto at = g->reached.find(way);
        if (at == g->reached.end() ||
            std::find(at->second.seen.begin(), at->second.seen.end(), id) == at->second.seen.end())
            continue;
        keep(name_of(*g, way), std::move(handle), id);
    }
}

void reset_guarded_folders() {
    kept_folders().clear();
    for (guarded& g : guarded_folders())
        if (g.fd != -1) ::close(g.fd);
    guarded_folders().clear();
    named_failures().clear();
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
    const int result = act_at_place(name, [](const place& p) {
        const int made = ::mkdirat(p.folder(), p.leaf(), 0777);
        struct stat st {};
        if (made == 0 && ::fstatat(p.folder(), p.leaf(), &st, AT_SYMLINK_NOFOLLOW) == 0) p.made(st);
        return made;
    });
    const int error = errno;
    if (result != 0 && error != EEXIST) return result;
    // Where the run reached a folder before, the one at the name now (made
    // by the run, or found there by its mkdir) is the folder it goes on
    // with: that one was moved or removed meanwhile, not by the run, and
    // the end of the run cannot find both at the name.
    guarded* g = nullptr;
    std::string way;
    const std::string whole = whole_name(name, g, way);
    if (g != nullptr && !way.empty()) {
        const auto at = g->reached.find(way);
        if (at != g->reached.end() && !at->second.seen.empty()) {
            const place p(name);
            if (p.error() == 0) {
                const int fd = ::openat(p.folder(), p.leaf(), way_flags);
                identity id;
                if (fd != -1 && identity_of_handle(fd, id)) {
                    std::vector<identity>& seen = at->second.seen;
                    if (std::find(seen.begin(), seen.end(), id) == seen.end()) {
                        seen.push_back(id);
                        drop_kept(whole, false);
                        keep(whole, std::make_shared<folder_handle>(fd), id);
                    } else {
                        ::close(fd);
                    }
                } else if (fd != -1) {
                    ::close(fd);
                }
            }
        }
    }
    errno = error;
    return result;
}

int remove_entry(std::string_view name) {
    return act_at_place(name, [](const place& p) {
        const int removed = ::unlinkat(p.folder(), p.leaf(), 0);
        if (removed == 0) p.gone();
        return removed;
    });
}

int remove_folder(std::string_view name) {
    int result = -1;
    int error = 0;
    try {
        const place at(name);
        if (at.error() != 0) {
            errno = at.error();
            return -1;
        }
        result = ::unlinkat(at.folder(), at.leaf(), AT_REMOVEDIR);
        error = errno;
        if (result == 0) at.gone();
    } catch (const utils::exceptions::exception&) {
        // A link on the way: nothing is removed through it.
        errno = ENOTDIR;
        return -1;
    }
    if (result == 0) forget_folder(name);
    errno = error;
    return result;
}

int rename_entry(std::string_view old_name, std::string_view new_name, bool replace) {
    int result = -1;
    int error = 0;
    identity now;
    bool known = false;
    {
        const place from(old_name);
        const place to(new_name);
        if (from.error() != 0 || to.error() != 0) {
            errno = from.error() != 0 ? from.error() : to.error();
            return -1;
        }
        result = replace ? ::renameat(from.folder(), from.leaf(), to.folder(), to.leaf())
                         : ::renameat2(from.folder(), from.leaf(), to.folder(), to.leaf(),
                                       RENAME_NOREPLACE);
        error = errno;
        if (result == 0) {
            from.gone();
            struct stat st {};
            known = ::fstatat(to.folder(), to.leaf(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (known) {
                now = identity_of(st);
                to.made(st);
            }
        }
    }
    if (result != 0) {
        // Nothing moved: every folder stays looked for where it is.
        errno = error;
        return result;
    }
    guarded* g = nullptr;
    std::string old_way;
    std::string new_way;
    const std::string old_whole = whole_name(old_name, g, old_way);
    guarded* new_g = nullptr;
    const std::string new_whole = whole_name(new_name, new_g, new_way);
    // A folder held at the old name that the rename moved is held at the
    // new one, and what the run reached in it is looked for there.
    kept_folder* held = old_whole.empty() ? nullptr : kept_named(old_whole, true);
    identity was;
    const bool follows = held != nullptr && known && new_g == g && !new_whole.empty() &&
                         !old_way.empty() && !new_way.empty() &&
                         identity_of_handle(held->handle->fd, was) && was == now;
    // What was at the new name is gone: nothing held or kept of it serves
    // again, and nothing the run reached there is looked for any more.
    if (!new_whole.empty()) {
        drop_kept(new_whole, true);
        (void)taken_at_or_below(new_g->reached, new_way);
    }
    if (!follows) {
        // What the run moved is not looked for at its old name.
        forget_folder(old_name);
        errno = error;
        return result;
    }
    for (auto& [way, r] : taken_at_or_below(g->reached, old_way))
        g->reached[new_way + way.substr(old_way.size())] = std::move(r);
    std::erase_if(kept_folders(),
                  [&](const kept_folder& k) { return !k.held && at_or_below(k.name, old_whole); });
    for (kept_folder& k : kept_folders())
        if (k.held && at_or_below(k.name, old_whole)) {
            k.name = new_whole + k.name.substr(old_whole.size());
            k.record = nullptr;
        }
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
                static_cast<unsigned long long>(st.st_ino) == inode &&
                ::unlinkat(p.folder(), p.leaf(), 0) == 0)
                p.gone();
            return 0;
        });
    } catch (...) {
        // A way that became a link meanwhile: nothing is removed through it.
    }
}

// ------------------------------------------------------------ the end

std::string moved_folder_message(std::string_view folder) {
    std::string text(folder);
    text +=
        " is no longer the folder this run wrote into: it was moved or replaced while the run "
        "went on";
    return text;
}

std::string moved_folder() {
    // A child hands back what it reached, for the end of its parent's run.
    hand_back();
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
        for (const auto& [below, r] : g.reached) {
            if (!r.written) continue;
            std::vector<std::string_view> parts;
            for (std::size_t at = 0; at <= below.size();) {
                std::size_t next = below.find('/', at);
                if (next == std::string::npos) next = below.size();
                parts.push_back(std::string_view(below).substr(at, next - at));
                at = next + 1;
            }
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
                        std::all_of(r.seen.begin(), r.seen.end(),
                                    [&](const identity& was) { return identity_of(st) == was; });
                // And, unless a handle the run keeps on it pins its number,
                // hold the entry the run made there last.
                if (found && !r.made.empty() && !pinned(name_of(g, below), identity_of(st))) {
                    const int fd = ::openat(way.back(), last.c_str(), way_flags);
                    struct stat now {};
                    found = fd != -1 && ::fstat(fd, &now) == 0 &&
                            identity_of(now) == identity_of(st) && holds_made(r, fd);
                    if (fd != -1) ::close(fd);
                }
            }
            if (!found) {
                moved = g.folder == "/" ? std::string() : g.folder;
                for (std::size_t i = 0; i <= open_parts.size() && i < parts.size(); ++i) {
                    moved += '/';
                    moved += parts[i];
                }
                break;
            }
        }
        for (std::size_t i = 1; i < way.size(); ++i) ::close(way[i]);
        if (!moved.empty()) return moved;
    }
    return {};
}

// ------------------------------------------------------------ named

bool first_naming(std::string_view failure) {
    // What the process that started this one named is named in this run.
    static const bool handed_named = [] {
        for (const std::string& text : handed().named) merge_named(text);
        return true;
    }();
    (void)handed_named;
    std::vector<std::string>& named = named_failures();
    if (std::find(named.begin(), named.end(), failure) != named.end()) return false;
    named.emplace_back(failure);
    // A child hands it back at once: the process that started it names
    // nothing of it again, however this one ends.
    hand_back();
    return true;
}

// ------------------------------------------------------------ held entries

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
    return guarded_folders::found_at(name, fd_);
}

// ------------------------------------------------------------ children

void ignore_handed_folders() {
    handed_folders_taken() = false;
    (void)handed();
}

void take_handed_folders_only_from(std::string_view program) { handing_program() = program; }

folders_for_child::folders_for_child() {
    // Anything this process was given in the variables is dropped first.
    (void)handed();
    std::string value = std::to_string(::getpid()) + ";";
    const std::size_t named = value.size();
    // Inherited: a copy without close-on-exec, for the child alone.
    const auto hand = [&](int fd, std::string_view folder, bool kept) {
        const int copy = ::fcntl(fd, F_DUPFD, 3);
        if (copy == -1) return;
        handed_.push_back(copy);
        value +=
            std::to_string(copy) + (kept ? ":1:" : ":0:") + std::to_string(folder.size()) + ":";
        value += folder;
    };
    for (const guarded& g : guarded_folders())
        if (g.fd != -1) hand(g.fd, g.folder, false);
    // The folders held, and those kept: the child writes through them.
    for (const kept_folder& k : kept_folders()) hand(k.handle->fd, k.name, !k.held);
    if (value.size() > named) ::setenv(handed_folders_variable, value.c_str(), 1);
    // What the run reached, in a file the child reads and writes back.
    record_ = ::memfd_create("reached folders", MFD_CLOEXEC);
    if (record_ == -1) return;
    put_record(record_, record_text(false));
    const int copy = ::fcntl(record_, F_DUPFD, 3);
    if (copy == -1) return;
    handed_.push_back(copy);
    const std::string reached_value = std::to_string(::getpid()) + ";" + std::to_string(copy) + ":";
    ::setenv(reached_folders_variable, reached_value.c_str(), 1);
}

folders_for_child::~folders_for_child() {
    ::unsetenv(handed_folders_variable);
    ::unsetenv(reached_folders_variable);
    for (const int fd : handed_) ::close(fd);
    if (record_ != -1) ::close(record_);
}

void folders_for_child::take_back() {
    if (record_ == -1) return;
    const parsed back = parsed_record(contents_of(record_));
    for (const handed_reach& e : back.reached) {
        if (!e.what.written) continue;
        for (guarded& g : guarded_folders())
            if (g.folder == e.folder) merge_reached(g, e);
    }
    for (const std::string& text : back.named) merge_named(text);
}

}  // namespace utils::output::guarded_folders
