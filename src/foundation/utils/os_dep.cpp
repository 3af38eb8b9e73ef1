/*
 * Runs child processes, makes paths from text, reads the environment and manages address space,
 * all through direct POSIX and Linux calls. The process operations copy the string list into an
 * argument_list, flush buffered output and then start the program; the waiting ones turn the raw
 * wait status into one number. Address space goes through three steps: a reservation without
 * access, a commit of ranges inside it, and a release by start address. State kept between calls
 * is the list of flush procedures, a mutex-guarded table of reservation sizes and the committed
 * total of the last dump.
 */
#include "utils/os_dep.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "std_output/impure.hpp"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, Clang through __has_feature. Either one switches on
// both the registering of leak-check root regions on reserve and the unregistering on free, which
// must stay paired.
#define TRINDLE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRINDLE_LEAK_CHECKED 1
#endif
#endif
#ifdef TRINDLE_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace utils::os_dep {

using string_lists::argument_list;
using string_lists::string_list;

namespace impure = std_output::impure;

// ------------------------------------------------------------ processes

namespace {

std::vector<flush_procedure>& flush_procedures() {
    // Made on first use, so static initializers elsewhere can register in any order, and never
    // destroyed, so a flush during program exit still finds the list.
    static auto& v = *new std::vector<flush_procedure>();
    return v;
}

// Decimal image with a blank in front of a non-negative value, as result
// codes are shown.
std::string result_image(int result) {
    std::string text = result >= 0 ? std::string(1, ' ') : std::string();
    text += image(result);
    return text;
}

// The exit status of a waited-for child: its exit code, or 128 + the signal
// that ended it (outside the 0..127 the programs give).
int child_status(int wait_status) {
    // Exit code 3 gives 3; a child ended by SIGKILL (9) gives 128 + 9 = 137. The wait does not ask
    // for stopped children, so the final -1 is only a fallback.
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

// A signal handler can interrupt the wait while the child still runs, so EINTR waits again.
// Returns pid, or -1 with errno still holding the reason.
pid_t wait_for(pid_t pid, int* wait_status) {
    pid_t r;
    do {
        r = ::waitpid(pid, wait_status, 0);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Starts the child; -1 when it cannot be started.
pid_t spawn(const argument_list& args) {
    if (args.length() == 0) return -1;
    // Must come before the start: text still in our buffers would otherwise appear after the
    // child's own output.
    flush_all_output();
    pid_t pid = -1;
    char* const* argv = string_lists::get_argv_pointer(args);
    // posix_spawnp returns the error number instead of -1, so 0 is the only success. The reason is
    // dropped here and callers see just -1.
    const int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
    return rc == 0 ? pid : -1;
}

// A result of 2 ends the message with "result code = ", one more blank and 2; a result of -1 gets
// no extra blank.
[[noreturn]] void raise_command_failed(const argument_list& args, int result) {
    exceptions::raise_exception<command_failed>(string_lists::argv_image(args) +
                                                " result code = " + result_image(result));
}

}  // namespace

void add_flush_procedure(flush_procedure p) {
    for (auto q : flush_procedures()) {
        // Registering the same procedure twice has no effect, so it runs once per flush.
        if (q == p) return;
    }
    flush_procedures().push_back(p);
}

void flush_all_output() {
    std::fflush(nullptr);
    // Procedures run in the order they were registered. One of them must not register a new
    // procedure, since growing the vector would invalidate this loop.
    for (auto p : flush_procedures()) p();
}

int os_run(const string_list& argv) {
    const argument_list args(argv);
    const pid_t pid = spawn(args);
    if (pid < 0) return -1;
    int wait_status = 0;
    if (wait_for(pid, &wait_status) != pid) return -1;
    return child_status(wait_status);
}

void os_run_checked(const string_list& argv) {
    const int result = os_run(argv);
    if (result != 0) {
        // os_run keeps its argument list to itself, so the list is built again, on the failure
        // path only, for the message.
        const argument_list args(argv);
        raise_command_failed(args, result);
    }
}

// The caller must later pass the id to os_await_process_termination or otherwise wait for it;
// until then an ended child stays as a zombie.
pid_t os_run_no_wait(const string_list& argv) {
    const argument_list args(argv);
    const pid_t pid = spawn(args);
    if (pid < 0) raise_command_failed(args, -1);
    return pid;
}

void os_await_process_termination(pid_t process, std::string_view message) {
    int wait_status = 0;
    const pid_t r = wait_for(process, &wait_status);
    if (r != process) {
        // Comes first because building the message below could change errno.
        print_errno();
        std::string text = "result code = " + image(static_cast<int>(r)) + ": ";
        text += message;
        exceptions::raise_exception<command_failed>(text);
    }
    const int status = child_status(wait_status);
    if (status != 0) {
        exceptions::raise_exception<failed>("process failed; result code = " +
                                            result_image(status));
    }
}

void os_exec(const string_list& argv) {
    const argument_list args(argv);
    flush_all_output();
    impure::put_line("about to execvp");
    int result = -1;
    if (args.length() > 0) {
        char* const* v = string_lists::get_argv_pointer(args);
        // execvp returns only when it fails, and then with -1, the value result already has for an
        // empty argument list. Everything after this point is therefore the failure path.
        result = ::execvp(v[0], v);
    }
    impure::put_line("execvp done");
    raise_command_failed(args, result);
}

void print_errno() { std::perror(program_invocation_short_name); }

// ------------------------------------------------------------ paths

namespace {
constexpr size_t full_path_buffer = 10000;

[[noreturn]] void raise_fullpath_failed(std::string_view s) {
    std::string text = "fullpath ";
    text += s;
    text += " -- result code = 0";
    exceptions::raise_exception<failed>(text);
}
}  // namespace

std::string absolute_pathname(std::string_view s) {
    // Made from the text alone, as a full-path conversion does: the current
    // directory in front of a relative name, "." and ".." resolved, repeated
    // separators made one.  The name need not exist.
    std::string whole;
    // With the current directory /home/u, "a/./b//../c" is split into home, u, a and b; ".." drops
    // b and c follows, giving /home/u/a/c. An empty name gives the current directory. Links are
    // not looked at, so ".." removes the preceding name in the text, wherever that name points.
    if (s.empty() || s.front() != '/') {
        std::vector<char> cwd(full_path_buffer);
        if (::getcwd(cwd.data(), cwd.size()) == nullptr) raise_fullpath_failed(s);
        whole = cwd.data();
        whole += '/';
    }
    whole += s;
    // The parts are views into whole, which must stay unchanged until the result is built.
    std::vector<std::string_view> parts;
    std::string_view rest = whole;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // At the root there is nothing to drop, so "/../x" gives "/x".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string result;
    for (auto part : parts) {
        result += '/';
        result += part;
    }
    // "/" and "/a/.." leave no parts and mean the root.
    if (result.empty()) result.assign(1, '/');
    // A result that does not fit the conversion's buffer (with its NUL) is a
    // failure, never an empty name.
    if (result.size() >= full_path_buffer) raise_fullpath_failed(s);
    return result;
}

void raise_mkdir_failed(std::string_view dirname, int result, int error) {
    exceptions::raise_exception<failed>("mkdir " + std::string(dirname) + " -- result code = " +
                                        image(result) + exceptions::system_reason(error));
}

std::string convert_to_short_path(std::string_view name) {
    constexpr size_t short_path_buffer = 1024;
    const std::string text(name);
    struct stat st;
    // Names of 1024 characters or more also give the empty text. stat follows links, so a link
    // whose target is gone counts as not existing.
    if (text.empty() || text.size() >= short_path_buffer || ::stat(text.c_str(), &st) != 0) {
        return "";
    }
    return text;
}

void add_execute_permissions(std::string_view path) {
    const std::string name(path);
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) return;
    // Drops the file-type bits but keeps set-id and sticky bits. A mode of 0640 becomes 0750:
    // owner and group may read and gain execute, others gain nothing.
    mode_t mode = st.st_mode & 07777;
    if (mode & S_IRUSR) mode |= S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
    (void)::chmod(name.c_str(), mode);
}

// O_CREAT makes open read a third argument, so a caller must pass a permission mode along with
// these flags.
int append_mode() { return O_WRONLY | O_APPEND | O_CREAT; }

// ------------------------------------------------------------ environment

std::string get_env_variable(std::string_view name) {
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    // A variable that is set but empty is not an error and returns the empty text.
    if (value == nullptr) {
        exceptions::raise_exception<constraint_error>(key + ": environment variable not set");
    }
    return value;
}

std::chrono::milliseconds seconds_from_environment(const char* name,
                                                   std::chrono::milliseconds otherwise) {
    if (const char* text = std::getenv(name)) {
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        // "1.5" gives 1500 ms. "5s" stops before the end, an empty value parses nothing, and a NaN
        // fails both comparisons, so all three give the fallback. The upper bound shuts out
        // infinity and keeps the product within 64 bits.
        if (end != text && *end == '\0' && seconds >= 0 && seconds < 1e7)
            return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
    }
    return otherwise;
}

std::string default_auditra_env_var() { return "C:\\Program Files\\Quillmark\\Auditra"; }

std::string get_host_name() {
    char buffer[256];
    if (::gethostname(buffer, sizeof buffer) != 0) return "";
    // A name that was cut to fit may come without its NUL, so the last byte is set in any case.
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

// ------------------------------------------------------------ address space

namespace {

// Maps the start of each live reservation to its size; the lock guards every access to the map.
struct reservations {
    std::mutex lock;
    std::map<void*, std::size_t> sizes;
};

reservations& the_reservations() {
    static auto& r = *new reservations();
    return r;
}

}  // namespace

std::size_t page_size_in_storage_elements() { return 4096; }

void* reserve_virtual_memory(std::size_t size) {
    if (size == 0) return nullptr;
    // PROT_NONE with MAP_NORESERVE claims addresses only; touching them faults until
    // commit_virtual_memory opens the range.
    void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto& r = the_reservations();
    std::lock_guard<std::mutex> guard(r.lock);
    r.sizes[p] = size;
#ifdef TRINDLE_LEAK_CHECKED
    // Regions carved from reserved memory hold pointers to heap blocks (a
    // mapping's buckets, a large object's block): the leak checker reads the
    // committed part of the reservation as it reads globals and stacks.
    __lsan_register_root_region(p, size);
#endif
    return p;
}

void* commit_virtual_memory(void* address, std::size_t size) {
    if (address == nullptr) return nullptr;
    // mprotect needs a page-aligned address and works on whole pages, so a size that is not a
    // multiple of 4096 also opens the rest of its last page.
    if (::mprotect(address, size, PROT_READ | PROT_WRITE) != 0) return nullptr;
    // Committed memory is about to be written: its pages are made present
    // in one call rather than by one fault each.  Where the system cannot,
    // the pages come by faults as before.
    (void)::madvise(address, size, MADV_POPULATE_WRITE);
    return address;
}

void free_virtual_memory(void* address, std::size_t /*size*/) {
    auto& r = the_reservations();
    std::size_t whole = 0;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.sizes.find(address);
        if (it != r.sizes.end()) {
            whole = it->second;
            // Erased before munmap: once unmapped, the address may be handed to another thread's
            // reservation, and a later erase would remove that new entry.
            r.sizes.erase(it);
#ifdef TRINDLE_LEAK_CHECKED
            __lsan_unregister_root_region(address, whole);
#endif
        }
    }
    // Reservations of size 0 are never recorded, so 0 here means that the address was not found.
    if (whole == 0 || ::munmap(address, whole) != 0) {
        exceptions::raise_exception<program_error>(
            "free_virtual_memory: no reservation starts here");
    }
}

namespace {

// Starts at 0, so the first dump reports its whole committed total as the rise.
longest_modular& prev_total_commit() {
    static longest_modular v = 0;
    return v;
}

// Both name tables are indexed by enumerator value and must keep the order of memory_protection
// and memory_type; a new enumerator needs a name here and a higher count below.
constexpr const char* protection_names[] = {
    "EXECUTE",   "EXECUTE_READ", "EXECUTE_READ_WRITE", "EXECUTE_WRITE_COPY",
    "NO_ACCESS", "READ_ONLY",    "READ_WRITE",         "WRITE_COPY",
    "UNKNOWN"};
constexpr const char* type_names[] = {"MEM_IMAGE", "MEM_MAPPED", "MEM_PRIVATE", "UNKNOWN"};
constexpr int protection_count = 9;
constexpr int type_count = 4;

// Reads the first three letters of a maps entry: "r-xp" gives EXECUTE_READ. Write without read has
// no matching enumerator and gives UNKNOWN.
memory_protection protection_of(std::string_view perms) {
    const bool r = perms.size() > 0 && perms[0] == 'r';
    const bool w = perms.size() > 1 && perms[1] == 'w';
    const bool x = perms.size() > 2 && perms[2] == 'x';
    if (x)
        return r && w ? memory_protection::EXECUTE_READ_WRITE
               : r    ? memory_protection::EXECUTE_READ
               : w    ? memory_protection::UNKNOWN
                      : memory_protection::EXECUTE;
    if (w) return r ? memory_protection::READ_WRITE : memory_protection::UNKNOWN;
    return r ? memory_protection::READ_ONLY : memory_protection::NO_ACCESS;
}

memory_type type_of(std::string_view path, std::string_view exe) {
    // Heap and stack must be tested before the general '[' case, which leaves other kernel regions
    // such as [vdso] as UNKNOWN.
    if (path.empty() || path == "[heap]" || path.rfind("[stack", 0) == 0) {
        return memory_type::MEM_PRIVATE;
    }
    if (path.front() == '[') return memory_type::UNKNOWN;
    // ".so" may stand anywhere in the path, so versioned names such as libc.so.6 count as images.
    if (path == exe || path.find(".so") != std::string_view::npos) return memory_type::MEM_IMAGE;
    return memory_type::MEM_MAPPED;
}

// The user part of the address space of this platform (47 bits).
constexpr longest_modular user_space_end = 0x800000000000ull;

}  // namespace

void dump_mem_info() {
    longest_modular committed = 0, reserved = 0, mapped = 0;
    longest_modular by_pair[protection_count][type_count] = {};
    char exe_buffer[4096];
    const ssize_t exe_length = ::readlink("/proc/self/exe", exe_buffer, sizeof exe_buffer - 1);
    // readlink writes no NUL, so the returned length bounds the text. On failure exe is empty and
    // equals no path that reaches the comparison.
    const std::string exe =
        exe_length > 0 ? std::string(exe_buffer, static_cast<size_t>(exe_length)) : "";
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // "start-end perms offset dev inode   path"
        unsigned long long start = 0, end = 0;
        char perms[8] = {};
        int path_at = 0;
        // The starred fields and %n do not add to the count, so 3 means start, end and permissions
        // were read. %n records where the path begins.
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %*s %*s %*s %n", &start, &end, perms,
                        &path_at) < 3) {
            continue;
        }
        // Leaves out kernel-side entries such as the vsyscall page, which would spoil the free
        // total.
        if (start >= user_space_end) continue;
        const longest_modular size = end - start;
        mapped += size;
        const auto protection = protection_of(perms);
        if (protection == memory_protection::NO_ACCESS) {
            reserved += size;
            continue;
        }
        committed += size;
        std::string_view path;
        // An anonymous mapping has nothing after the inode, so its path stays empty and type_of
        // counts it as private.
        if (path_at > 0 && static_cast<size_t>(path_at) <= line.size()) {
            path = std::string_view(line).substr(static_cast<size_t>(path_at));
        }
        by_pair[static_cast<int>(protection)][static_cast<int>(type_of(path, exe))] += size;
    }
    // The values are unsigned, so the test keeps the subtraction from wrapping.
    const longest_modular free_total = mapped < user_space_end ? user_space_end - mapped : 0;
    const longest_modular total = committed + reserved + free_total;
    impure::put_line(image(committed, ',') + " + " + image(reserved, ',') + " + " +
                     image(free_total, ',') + " = " + image(total, ',') +
                     " (commit+reserve+free=total).");
    // Converted to signed before subtracting, since the total can fall: 8192 followed by 4096 must
    // show -4096.
    const longest_integer rise =
        static_cast<longest_integer>(committed) - static_cast<longest_integer>(prev_total_commit());
    impure::put_line(image(rise, ',') + " incr commit.");
    prev_total_commit() = committed;
    for (int p = 0; p < protection_count; ++p) {
        for (int t = 0; t < type_count; ++t) {
            if (by_pair[p][t] != 0) {
                impure::put_line(image(by_pair[p][t], ',') + " " + protection_names[p] + " " +
                                 type_names[t]);
            }
        }
    }
}

void reset_dump_mem_info() { prev_total_commit() = 0; }

}  // namespace utils::os_dep
