/*
 * Starts child processes with their standard handles pointed at files, and puts the handles back
 * afterwards. The run functions turn their input into an argument list and hand it to one shared
 * template, which echoes the command, flushes buffered output, builds scoped redirection objects
 * and then makes the actual system call. Each redirection object saves a duplicate of the handle,
 * opens its file and copies the new descriptor over the handle; its destructor undoes this. The
 * standard handles belong to the whole process, so whatever else writes to them during a run is
 * redirected too.
 */
#include "utils/files/processes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "std_output/impure.hpp"
#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/files/operations.hpp"
#include "utils/os_dep.hpp"
#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"
#include "utils/strings.hpp"

namespace utils::files {

int os_open_read(std::string_view name) {
    const std::string n(name);
    const int fd = output::guarded_folders::open_reached(n, O_RDONLY);
    if (fd < 0) {
        // errno is copied first, because building the message may itself change it.
        const int error = errno;
        exceptions::raise_exception<file_not_found>(n + ": cannot open" +
                                                    exceptions::system_reason(error));
    }
    return fd;
}

int os_open_append(std::string_view name) {
    const std::string n(name);
    const int fd = output::files::open_for_writing(n, output::files::opening::APPEND).fd;
    if (fd < 0) {
        const int error = errno;
        exceptions::raise_exception<cannot_create_file>(n + ": cannot append" +
                                                        exceptions::system_reason(error));
    }
    return fd;
}

int os_create_file(std::string_view name) {
    const std::string n(name);
    const int fd = output::files::open_for_writing(n, output::files::opening::REPLACE).fd;
    if (fd < 0) {
        const int error = errno;
        exceptions::raise_exception<cannot_create_file>(
            n + ": cannot create, File creation error code: " + std::to_string(error) +
            exceptions::system_reason(error));
    }
    return fd;
}

// Gives the lowest free descriptor from 0 up. It is marked close-on-exec, so a started program
// does not inherit the saved copies of the standard handles.
int os_dup(int fd) {
    const int result = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (result < 0) exceptions::raise_exception<failed>("Cannot dup");
    return result;
}

// dup2 closes whatever to_fd referred to and, when the two descriptors differ, leaves the copy
// without close-on-exec, so a child keeps it as its standard handle.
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
        // The destructor does not run for a constructor that throws, so the descriptors are
        // released here. new_fd_ is still -1 when opening the file failed. Replacing handle 0 is
        // the last step that can fail, so the handle needs no restoring.
        if (new_fd_ >= 0) ::close(new_fd_);
        ::close(old_fd_);
        throw;
    }
}

redirect_stdin::~redirect_stdin() {
    if (file_name_.empty()) return;
    ::close(new_fd_);
    ::dup2(old_fd_, 0);  // best effort: a destructor reports nothing
    ::close(old_fd_);
}

redirect_stdout::redirect_stdout(std::string_view file_name, bool append)
    : redirect_stdout(file_name, append, 1) {}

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

// The saved copy has to be put back before it is closed. Closing new_fd_ first does no harm, since
// handle_ is a descriptor of its own for the same open file.
redirect_stdout::~redirect_stdout() {
    if (file_name_.empty()) return;
    ::close(new_fd_);
    ::dup2(old_fd_, handle_);
    ::close(old_fd_);
}

redirect_stderr::redirect_stderr(std::string_view file_name, bool append)
    : redirect_stdout(file_name, append, 2) {}

// The base class opens the file and redirects handle 1; this body only adds handle 2. Both handles
// come from the one new_fd_ and so share a file position, which keeps the two outputs from
// overwriting each other.
redirect_stdouterr::redirect_stdouterr(std::string_view file_name, bool append)
    : redirect_stdout(file_name, append, 1) {
    if (file_name_.empty()) return;
    // Standard error is saved as well, so that it is its own again at the
    // end of the scope.
    try {
        old_err_fd_ = os_dup(2);
        os_dup2(new_fd_, 2);
    } catch (...) {
        if (old_err_fd_ >= 0) ::close(old_err_fd_);
        throw;  // the base part restores standard output
    }
}

// Runs before the base destructor, so standard error returns first, then standard output.
redirect_stdouterr::~redirect_stdouterr() {
    if (file_name_.empty()) return;
    ::dup2(old_err_fd_, 2);
    ::close(old_err_fd_);
}

namespace {

// Shows the command in shell-like form: input "a" with appended output "b" adds " < a >> b". The
// names appear as the caller gave them, before to_local is applied.
void echo_redirections(const string_lists::string_list& argv, const redirections& r) {
    put_command(string_lists::unparse(argv, ' '));
    std::string line;
    if (!r.stdin_name.empty()) line += " < " + std::string(r.stdin_name);
    if (!r.stdout_name.empty())
        line += (r.append_stdout ? " >> " : " > ") + std::string(r.stdout_name);
    if (!r.stderr_name.empty())
        line += (r.append_stderr ? " >>& " : " >& ") + std::string(r.stderr_name);
    if (!r.stdouterr_name.empty())
        line += (r.append_stdouterr ? " >>& " : " >& ") + std::string(r.stdouterr_name);
    put_line_command(line);
}

// Both return statements must yield the same type, which may be void, as for the checked run.
template <class Run>
auto run_redirected(const string_lists::string_list& argv, const redirections& r, Run run) {
    echo_redirections(argv, r);
    if (r.stdin_name.empty() && r.stdout_name.empty() && r.stderr_name.empty() &&
        r.stdouterr_name.empty())
        return run(argv);
    std_output::impure::flush();
    std_output::impure::flush_err();
    // What is still buffered belongs where the handles point now.
    os_dep::flush_all_output();
    // Members end in reverse order of construction, also on an exception.
    const redirect_stdin in(strings::to_local(r.stdin_name));
    const redirect_stdout out(strings::to_local(r.stdout_name), r.append_stdout);
    const redirect_stderr err(strings::to_local(r.stderr_name), r.append_stderr);
    const redirect_stdouterr both(strings::to_local(r.stdouterr_name), r.append_stdouterr);
    return run(argv);
}

}  // namespace

int run_process(const string_lists::string_list& argv, const redirections& redirect) {
    return run_redirected(argv, redirect,
                          [](const string_lists::string_list& a) { return os_dep::os_run(a); });
}

void run_process_checked(const string_lists::string_list& argv, const redirections& redirect) {
    run_redirected(argv, redirect,
                   [](const string_lists::string_list& a) { os_dep::os_run_checked(a); });
}

namespace {

string_lists::string_list program_and_args(std::string_view program_name, std::string_view args) {
    return string_lists::parse_args(strings::to_local(program_name) + " " +
                                    strings::to_local(args));
}

}  // namespace

void run_program(std::string_view program_name, std::string_view args,
                 const redirections& redirect) {
    run_process_checked(program_and_args(program_name, args), redirect);
}

void run_lines(std::string_view command_as_lines, std::string_view output_redirection, bool append,
               std::string_view input_redirection) {
    // Splitting only at line ends keeps blanks inside an argument: "cp\nmy file\nx" gives three
    // items.
    run_process_checked(string_lists::parse(strings::to_local(command_as_lines), '\n'),
                        {.stdin_name = input_redirection,
                         .stdouterr_name = output_redirection,
                         .append_stdouterr = append});
}

// The handles are restored here as soon as the child has been started; the child goes on with its
// own copies of the redirected ones.
process_handle run_process_no_wait(const string_lists::string_list& argv,
                                   const redirections& redirect) {
    return run_redirected(argv, redirect, [](const string_lists::string_list& a) {
        return os_dep::os_run_no_wait(a);
    });
}

process_handle run_program_no_wait(std::string_view program_name, std::string_view args,
                                   const redirections& redirect) {
    return run_process_no_wait(program_and_args(program_name, args), redirect);
}

void exec_process(const string_lists::string_list& argv) { os_dep::os_exec(argv); }

}  // namespace utils::files
