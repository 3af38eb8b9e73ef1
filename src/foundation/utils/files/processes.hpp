// Child processes with redirected standard handles, and the scoped
// redirections themselves (part of utils::files).
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "utils/string_lists.hpp"

namespace utils::files {

// Opens name for reading (UTILS.FILE_NOT_FOUND " <name>: cannot open").
int os_open_read(std::string_view name);
// Opens name for appending, creating it when missing
// (UTILS.CANNOT_CREATE_FILE " <name>: cannot append").  Both this and
// os_create_file open as utils::output::files::open_for_writing decides.
int os_open_append(std::string_view name);
// Creates name, in place of what is there (UTILS.CANNOT_CREATE_FILE
// " <name>: cannot create, File creation error code: <errno>").
int os_create_file(std::string_view name);
// The handle-duplicating calls; failures raise UTILS.FAILED "Cannot dup" and
// "Cannot dup2".
int os_dup(int fd);
void os_dup2(int from_fd, int to_fd);

// Scoped redirections of the standard handles.  An empty file name means no
// redirection.  Each restores the handle it changed when its scope ends.
class redirect_stdin {
public:
    explicit redirect_stdin(std::string_view file_name);
    ~redirect_stdin();
    redirect_stdin(const redirect_stdin&) = delete;
    redirect_stdin& operator=(const redirect_stdin&) = delete;

private:
    std::string file_name_;
    int old_fd_ = -1;
    int new_fd_ = -1;
};

class redirect_stdout {
public:
    redirect_stdout(std::string_view file_name, bool append);
    ~redirect_stdout();
    redirect_stdout(const redirect_stdout&) = delete;
    redirect_stdout& operator=(const redirect_stdout&) = delete;

protected:
    redirect_stdout(std::string_view file_name, bool append, int handle);
    std::string file_name_;
    bool append_ = false;
    int handle_ = 1;
    int old_fd_ = -1;
    int new_fd_ = -1;
};

class redirect_stderr : public redirect_stdout {
public:
    redirect_stderr(std::string_view file_name, bool append);
};

// Standard output and standard error both into one file; both are restored.
class redirect_stdouterr : public redirect_stdout {
public:
    redirect_stdouterr(std::string_view file_name, bool append);
    ~redirect_stdouterr();

private:
    int old_err_fd_ = -1;
};

// Where a child's standard handles go.  An empty name leaves its handle
// alone; each append_ flag appends to its file instead of truncating it.
struct redirections {
    std::string_view stdin_name = {};
    std::string_view stdout_name = {};
    bool append_stdout = false;
    std::string_view stderr_name = {};
    bool append_stderr = false;
    // Standard output and standard error both into this one file.
    std::string_view stdouterr_name = {};
    bool append_stdouterr = false;
};

// Runs argv (item 1 the program, searched along PATH) with the given
// redirections, waits, and gives the child's exit status, or -1 when it
// could not be started.  A redirection file that cannot be opened raises
// before the child starts.
int run_process(const string_lists::string_list& argv, const redirections& redirect = {});
// The same; a child that cannot be started or ends with a status other than
// 0 raises UTILS.COMMAND_FAILED.
void run_process_checked(const string_lists::string_list& argv, const redirections& redirect = {});

// Integer handle of a child started without waiting.
using process_handle = pid_t;

// The program (made local) and its arguments split at blanks, run with
// run_process_checked.
void run_program(std::string_view program_name, std::string_view args,
                 const redirections& redirect = {});
// The command's lines as the argument list, run with run_process_checked;
// standard output and standard error both go to output_redirection.
void run_lines(std::string_view command_as_lines, std::string_view output_redirection, bool append,
               std::string_view input_redirection);
// As run_process and run_program, without waiting for the child.
process_handle run_process_no_wait(const string_lists::string_list& argv,
                                   const redirections& redirect = {});
process_handle run_program_no_wait(std::string_view program_name, std::string_view args,
                                   const redirections& redirect = {});
// Replaces the running program by argv.
void exec_process(const string_lists::string_list& argv);

}  // namespace utils::files
