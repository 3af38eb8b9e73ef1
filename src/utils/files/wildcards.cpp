/*
 * Expands file name patterns against directory listings, and runs child processes with standard
 * handles temporarily pointed at files. Every expansion ends in unordered_expand_wildcard, which
 * appends to the caller's list; the other forms add recursion, sorting or name splitting around
 * it, and counting and deleting work on the finished list. On the process side, run_redirected
 * echoes the command, flushes pending output, builds the scoped redirections and calls the
 * launcher it was given. A scope duplicates the old handle, replaces it and puts it back in its
 * destructor, so nested scopes must end in reverse order.
 */
#include "utils/files/wildcards.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "std_output/impure.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/files/operations.hpp"
#include "utils/glob_patterns.hpp"
#include "utils/os_dep.hpp"
#include "utils/strings.hpp"

namespace utils::files {

namespace {

[[noreturn]] void no_match(std::string_view dir_name, std::string_view pattern) {
    exceptions::raise_exception<file_not_found>(normalized_dir_name(dir_name) +
                                                std::string(pattern) + ": file not found");
}

// Deleter for the listing's unique_ptr, so the directory is closed on an early return and when a
// match cannot be stored or no_match raises.
struct dir_closer {
    void operator()(DIR* d) const { ::closedir(d); }
};

// stat follows symbolic links, so a link to a directory counts as one. A name that cannot be
// examined, such as a dangling link, counts as no directory.
bool is_directory_entry(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Passes optional as true at each level, because one directory without matches is no error in a
// walk; the caller judges the total. The recursion uses full paths whatever include_dir says, so
// without it dir/a/x.c and dir/b/x.c both appear as x.c.
void visit(const std::string& dir, std::string_view pattern, bool walk_subdirectories,
           bool include_dir, name_list& result) {
    unordered_expand_wildcard(dir, pattern, include_dir, true, result);
    if (!walk_subdirectories) return;
    name_list subdirectories;
    unordered_subdirectories(dir, subdirectories);
    for (const auto& sub : subdirectories)
        visit(sub, pattern, walk_subdirectories, include_dir, result);
}

// Upper case sorts before lower case: B.txt comes before a.txt, since 66 < 97.
void sort_names(name_list& names) {
    // Byte order of the texts, case-sensitive.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::string_view(a) < std::string_view(b);
    });
}

}  // namespace

bool is_wild(std::string_view file_name) {
    return file_name.find_first_of("*?[{") != std::string_view::npos;
}

void unordered_expand_wildcard(std::string_view dir_name, std::string_view pattern,
                               bool include_dir, bool optional, name_list& result) {
    // Compiled before the directory is opened, so a malformed pattern raises even when optional is
    // set.
    const glob_patterns::pattern compiled(pattern);
    // opendir needs a terminated string, which a string_view does not promise.
    const std::string dir(dir_name);
    std::unique_ptr<DIR, dir_closer> listing(::opendir(dir.empty() ? "." : dir.c_str()));
    if (!listing) {
        if (optional) return;
        no_match(dir_name, pattern);
    }
    const std::string prefix = normalized_dir_name(dir_name);
    // Counts this call's matches only; result may already hold names from earlier calls.
    natural count = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        // A view into the entry's own storage, usable only until the next readdir, so the matches
        // are copied into result.
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!compiled.matches(name)) continue;
        ++count;
        result.push_back(include_dir ? prefix + std::string(name) : std::string(name));
    }
    if (count == 0 && !optional) no_match(dir_name, pattern);
}

// Lists into a local list first, so that names that are not directories never reach result. The
// directory is put in front because stat resolves a relative name from the current directory. The
// pattern "*" also matches names that begin with '.', so hidden directories are included.
void unordered_subdirectories(std::string_view dir_name, name_list& result) {
    name_list entries;
    unordered_expand_wildcard(dir_name, "*", true, true, entries);
    for (auto& entry : entries)
        if (is_directory_entry(entry)) result.push_back(std::move(entry));
}

void expand_wildcard(std::string_view dir_name, std::string_view pattern,
                     bool walk_subdirectories, bool include_dir, bool sort_them,
                     name_list& result) {
    // Remembered because result may arrive filled: with 3 names on entry, a size still 3 after the
    // walk means that no directory matched.
    const std::size_t before = result.size();
    visit(std::string(dir_name), pattern, walk_subdirectories, include_dir, result);
    if (sort_them) sort_names(result);
    if (result.size() == before) no_match(dir_name, pattern);
}

name_list expand_wildcard(std::string_view dir_name, std::string_view pattern,
                          bool walk_subdirectories, bool include_dir, bool sort_them) {
    name_list result;
    expand_wildcard(dir_name, pattern, walk_subdirectories, include_dir, sort_them, result);
    return result;
}

// Only the file name part acts as a pattern. The directory part goes to opendir as it stands, so
// wild characters in it are not expanded.
void expand_wildcard(std::string_view wild_name, bool include_dir, bool sort_them,
                     name_list& result) {
    const std::size_t before = result.size();
    const std::string dir = get_dev_dir(wild_name);
    const std::string pattern = get_file_name(wild_name);
    unordered_expand_wildcard(dir, pattern, include_dir, false, result);
    if (sort_them) sort_names(result);
    if (result.size() == before) no_match(dir, pattern);
}

name_list expand_wildcard(std::string_view wild_name, bool include_dir, bool sort_them) {
    name_list result;
    expand_wildcard(wild_name, include_dir, sort_them, result);
    return result;
}

// Each name is expanded unsorted, which avoids sorting the growing list again for each one. A name
// without matches raises and the whole call fails. A file matched by two of the names appears
// twice.
name_list expand_wildcards(const name_list& wildcard_names, bool include_dir, bool sort_them) {
    name_list result;
    for (const auto& name : wildcard_names) expand_wildcard(name, include_dir, false, result);
    if (sort_them) sort_names(result);
    return result;
}

// Counts by building the full list, so a pattern without matches raises file_not_found instead of
// giving 0.
natural count_wildcard_files(std::string_view wild_name) {
    return static_cast<natural>(expand_wildcard(wild_name, false, false).size());
}

// The list is complete before the first deletion, so the directory is not changed while it is
// being read. The names carry their directory, as delete_file needs a usable path.
void delete_wildcard(std::string_view wild_name) {
    for (const auto& name : expand_wildcard(wild_name, true, true)) delete_file(name);
}

// Swallows file_not_found only; a malformed pattern, for example, still raises.
void delete_wildcard_if_exists(std::string_view wild_name) {
    try {
        delete_wildcard(wild_name);
    } catch (const file_not_found&) {
    }
}

// ------------------------------------------------------------ processes

int os_open_read(std::string_view name) {
    const std::string n(name);
    const int fd = ::open(n.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) exceptions::raise_exception<file_not_found>(n + ": cannot open");
    return fd;
}

int os_open_append(std::string_view name) {
    const std::string n(name);
    const int fd = ::open(n.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) exceptions::raise_exception<cannot_create_file>(n + ": cannot append");
    return fd;
}

int os_create_file(std::string_view name) {
    const std::string n(name);
    const int fd = ::open(n.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        exceptions::raise_exception<cannot_create_file>(
            n + ": cannot create, File creation error code: " + std::to_string(errno));
    return fd;
}

// Takes the lowest free descriptor and marks it close-on-exec, so the saved copy of a handle does
// not stay open in a program the child executes.
int os_dup(int fd) {
    const int result = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (result < 0) exceptions::raise_exception<failed>("Cannot dup");
    return result;
}

// The duplicate made by dup2 does not carry close-on-exec, which is what lets a child inherit the
// redirected handle although the file itself was opened with that flag.
void os_dup2(int from_fd, int to_fd) {
    if (::dup2(from_fd, to_fd) < 0) exceptions::raise_exception<failed>("Cannot dup2");
}

redirect_stdin::redirect_stdin(std::string_view file_name) : file_name_(file_name) {
    if (file_name_.empty()) return;
    old_fd_ = os_dup(0);
    try {
        new_fd_ = os_open_read(file_name_);
        os_dup2(new_fd_, 0);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so both descriptors
        // are released here. new_fd_ is still -1 when the open was what failed.
        if (new_fd_ >= 0) ::close(new_fd_);
        ::close(old_fd_);
        throw;
    }
}

// Handle 0 keeps the file open after new_fd_ is closed; the dup2 from the saved copy then closes
// that last reference and restores the old input in one step.
redirect_stdin::~redirect_stdin() {
    if (file_name_.empty()) return;
    ::close(new_fd_);
    ::dup2(old_fd_, 0);  // best effort: a destructor reports nothing
    ::close(old_fd_);
}

redirect_stdout::redirect_stdout(std::string_view file_name, bool append)
    : redirect_stdout(file_name, append, 1) {}

// Shared by the output scopes: handle is 1 for standard output and 2 for standard error, and the
// destructor restores whichever was stored in handle_.
redirect_stdout::redirect_stdout(std::string_view file_name, bool append, int handle)
    : file_name_(file_name), append_(append), handle_(handle) {
    if (file_name_.empty()) return;
    old_fd_ = os_dup(handle_);
    try {
        new_fd_ = append_ ? os_open_append(file_name_) : os_create_file(file_name_);
        os_dup2(new_fd_, handle_);
    } catch (...) {
        if (new_fd_ >= 0) ::close(new_fd_);
        ::close(old_fd_);
        throw;
    }
}

redirect_stdout::~redirect_stdout() {
    if (file_name_.empty()) return;
    ::close(new_fd_);
    ::dup2(old_fd_, handle_);
    ::close(old_fd_);
}

redirect_stderr::redirect_stderr(std::string_view file_name, bool append)
    : redirect_stdout(file_name, append, 2) {}

// The base part opens the file and redirects handle 1; the body then points handle 2 at the same
// open file. Both handles share one file position, so output from the two does not overwrite each
// other.
redirect_stdouterr::redirect_stdouterr(std::string_view file_name, bool append)
    : redirect_stdout(file_name, append, 1) {
    if (file_name_.empty()) return;
    // Standard error is saved as well, so that it is its own again at the
    // end of the scope.
    try {
        old_err_fd_ = os_dup(2);
        os_dup2(new_fd_, 2);
    } catch (...) {
        // Handle 2 is still unchanged at this point, because a failed dup2 leaves its target
        // alone. Dropping the saved copy is therefore enough.
        if (old_err_fd_ >= 0) ::close(old_err_fd_);
        throw;  // the base part restores standard output
    }
}

// Restores handle 2 first; the base destructor then closes new_fd_ and restores handle 1.
redirect_stdouterr::~redirect_stdouterr() {
    if (file_name_.empty()) return;
    ::dup2(old_err_fd_, 2);
    ::close(old_err_fd_);
}

namespace {

// Shows the redirections in shell style after the command. Input from in and appended output to
// log give " < in >> log".
void echo_redirections(const string_lists::string_list& argv, std::string_view stdin_name,
                       std::string_view stdout_name, bool append_stdout,
                       std::string_view stderr_name, bool append_stderr,
                       std::string_view stdouterr_name, bool append) {
    put_command(string_lists::unparse(argv, ' '));
    std::string line;
    if (!stdin_name.empty()) line += " < " + std::string(stdin_name);
    if (!stdout_name.empty()) line += (append_stdout ? " >> " : " > ") + std::string(stdout_name);
    if (!stderr_name.empty()) line += (append_stderr ? " >>& " : " >& ") + std::string(stderr_name);
    if (!stdouterr_name.empty()) line += (append ? " >>& " : " >& ") + std::string(stdouterr_name);
    put_line_command(line);
}

// The return type follows the launcher: a status, a process handle or nothing. The result is
// obtained before the scopes end, so the launcher runs entirely under the redirections.
template <class Run>
auto run_redirected(const string_lists::string_list& argv, std::string_view stdin_name,
                    std::string_view stdout_name, bool append_stdout, std::string_view stderr_name,
                    bool append_stderr, std::string_view stdouterr_name, bool append, Run run) {
    echo_redirections(argv, stdin_name, stdout_name, append_stdout, stderr_name, append_stderr,
                      stdouterr_name, append);
    if (stdin_name.empty() && stdout_name.empty() && stderr_name.empty() &&
        stdouterr_name.empty())
        return run(argv);
    std_output::impure::flush();
    std_output::impure::flush_err();
    // What is still buffered belongs where the handles point now.
    os_dep::flush_all_output();
    // Members end in reverse order of construction, also on an exception.
    const redirect_stdin in(strings::to_local(stdin_name));
    const redirect_stdout out(strings::to_local(stdout_name), append_stdout);
    const redirect_stderr err(strings::to_local(stderr_name), append_stderr);
    // Built last, so it wins over the two scopes above. With stdout_name a and stdouterr_name b, a
    // is still created, but output goes to b. On the way out handle 1 returns to a, then to its
    // original target.
    const redirect_stdouterr both(strings::to_local(stdouterr_name), append);
    return run(argv);
}

}  // namespace

int run_process(const string_lists::string_list& argv, std::string_view stdin_name,
                std::string_view stdout_name, bool append_stdout, std::string_view stderr_name,
                bool append_stderr, std::string_view stdouterr_name, bool append) {
    return run_redirected(argv, stdin_name, stdout_name, append_stdout, stderr_name,
                          append_stderr, stdouterr_name, append,
                          [](const string_lists::string_list& a) { return os_dep::os_run(a); });
}

void run_process_checked(const string_lists::string_list& argv, std::string_view stdin_name,
                         std::string_view stdout_name, bool append_stdout,
                         std::string_view stderr_name, bool append_stderr,
                         std::string_view stdouterr_name, bool append) {
    run_redirected(argv, stdin_name, stdout_name, append_stdout, stderr_name, append_stderr,
                   stdouterr_name, append,
                   [](const string_lists::string_list& a) { os_dep::os_run_checked(a); });
}

namespace {

// Program and arguments are joined before parsing, so the program name is subject to the same
// splitting as the arguments.
string_lists::string_list program_and_args(std::string_view program_name, std::string_view args) {
    return string_lists::parse_args(strings::to_local(program_name) + " " + strings::to_local(args));
}

}  // namespace

void run_program(std::string_view program_name, std::string_view args, std::string_view stdin_name,
                 std::string_view stdout_name, bool append_stdout, std::string_view stderr_name,
                 bool append_stderr, std::string_view stdouterr_name, bool append) {
    run_process_checked(program_and_args(program_name, args), stdin_name, stdout_name,
                        append_stdout, stderr_name, append_stderr, stdouterr_name, append);
}

// One argument per line, so an argument may itself contain blanks. The output name is passed as
// the combined redirection, which sends both output handles to one file.
void run_lines(std::string_view command_as_lines, std::string_view output_redirection,
               bool append, std::string_view input_redirection) {
    run_process_checked(string_lists::parse(strings::to_local(command_as_lines), '\n'),
                        input_redirection, "", false, "", false, output_redirection, append);
}

// The scopes end as soon as the launcher returns, so the caller has its own handles back while the
// child may still be writing to the files.
process_handle run_process_no_wait(const string_lists::string_list& argv,
                                   std::string_view stdin_name, std::string_view stdout_name,
                                   bool append_stdout, std::string_view stderr_name,
                                   bool append_stderr, std::string_view stdouterr_name,
                                   bool append) {
    return run_redirected(argv, stdin_name, stdout_name, append_stdout, stderr_name,
                          append_stderr, stdouterr_name, append,
                          [](const string_lists::string_list& a) { return os_dep::os_run_no_wait(a); });
}

process_handle run_program_no_wait(std::string_view program_name, std::string_view args,
                                   std::string_view stdin_name, std::string_view stdout_name,
                                   bool append_stdout, std::string_view stderr_name,
                                   bool append_stderr, std::string_view stdouterr_name,
                                   bool append) {
    return run_process_no_wait(program_and_args(program_name, args), stdin_name, stdout_name,
                               append_stdout, stderr_name, append_stderr, stdouterr_name, append);
}

void exec_process(const string_lists::string_list& argv) { os_dep::os_exec(argv); }

}  // namespace utils::files
