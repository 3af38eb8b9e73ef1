// Wildcard expansion in directories, and child processes with redirected
// standard handles (part of utils::files).
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "utils/string_lists.hpp"

namespace utils::files {

// A list of file names, in the order the operation gives them.
using name_list = std::vector<std::string>;

// Whether the name holds any of '*', '?', '[' or '{'.
bool is_wild(std::string_view file_name);

// Appends the entries of dir_name (the current directory when empty) whose
// simple names match pattern (exact case; see utils/glob_patterns.hpp), in
// the order the directory lists them, with normalized_dir_name(dir_name) in
// front when include_dir.  "." and ".." are never listed.  A directory that
// cannot be read, or no match, raises UTILS.FILE_NOT_FOUND
// (" <dir>/<pattern>: file not found") unless optional.
void unordered_expand_wildcard(std::string_view dir_name, std::string_view pattern,
                               bool include_dir, bool optional, name_list& result);

// Appends the subdirectories of dir_name, with the directory in front.
void unordered_subdirectories(std::string_view dir_name, name_list& result);

// The matches of pattern in dir_name and, when walk_subdirectories, in its
// subdirectories (depth first, a directory's own matches first), appended
// to result, which is then sorted whole by the bytes of the names when
// sort_them.  UTILS.FILE_NOT_FOUND when nothing was appended.
void expand_wildcard(std::string_view dir_name, std::string_view pattern,
                     bool walk_subdirectories, bool include_dir, bool sort_them,
                     name_list& result);
name_list expand_wildcard(std::string_view dir_name, std::string_view pattern,
                          bool walk_subdirectories, bool include_dir, bool sort_them);

// The single-name forms: wild_name split into its directory and pattern.
name_list expand_wildcard(std::string_view wild_name, bool include_dir, bool sort_them);
void expand_wildcard(std::string_view wild_name, bool include_dir, bool sort_them,
                     name_list& result);
// Every name of the list expanded in turn, sorted once at the end.
name_list expand_wildcards(const name_list& wildcard_names, bool include_dir, bool sort_them);
natural count_wildcard_files(std::string_view wild_name);
// Deletes every match (UTILS.FILE_NOT_FOUND when there is none).
void delete_wildcard(std::string_view wild_name);
void delete_wildcard_if_exists(std::string_view wild_name);

// ------------------------------------------------------------ processes

// Opens name for reading (UTILS.FILE_NOT_FOUND " <name>: cannot open").
int os_open_read(std::string_view name);
// Opens name for appending, creating it when missing
// (UTILS.CANNOT_CREATE_FILE " <name>: cannot append").
int os_open_append(std::string_view name);
// Creates or truncates name (UTILS.CANNOT_CREATE_FILE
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

// Runs argv (item 1 the program, searched along PATH) with the given
// redirections, waits, and gives the child's exit status, or -1 when it
// could not be started.  Empty names leave a handle alone; a redirection file
// that cannot be opened raises before the child starts.
int run_process(const string_lists::string_list& argv, std::string_view stdin_name = {},
                std::string_view stdout_name = {}, bool append_stdout = false,
                std::string_view stderr_name = {}, bool append_stderr = false,
                std::string_view stdouterr_name = {}, bool append = false);
// The same; a child that cannot be started or ends with a status other than
// 0 raises UTILS.COMMAND_FAILED.
void run_process_checked(const string_lists::string_list& argv, std::string_view stdin_name = {},
                         std::string_view stdout_name = {}, bool append_stdout = false,
                         std::string_view stderr_name = {}, bool append_stderr = false,
                         std::string_view stdouterr_name = {}, bool append = false);

// Integer handle of a child started without waiting.
using process_handle = pid_t;

// The program (made local) and its arguments split at blanks, run with
// run_process_checked.
void run_program(std::string_view program_name, std::string_view args,
                 std::string_view stdin_name = {}, std::string_view stdout_name = {},
                 bool append_stdout = false, std::string_view stderr_name = {},
                 bool append_stderr = false, std::string_view stdouterr_name = {},
                 bool append = false);
// The command's lines as the argument list, run with run_process_checked;
// standard output and standard error both go to output_redirection.
void run_lines(std::string_view command_as_lines, std::string_view output_redirection,
               bool append, std::string_view input_redirection);
// As run_process and run_program, without waiting for the child.
process_handle run_process_no_wait(const string_lists::string_list& argv,
                                   std::string_view stdin_name = {},
                                   std::string_view stdout_name = {}, bool append_stdout = false,
                                   std::string_view stderr_name = {}, bool append_stderr = false,
                                   std::string_view stdouterr_name = {}, bool append = false);
process_handle run_program_no_wait(std::string_view program_name, std::string_view args,
                                   std::string_view stdin_name = {},
                                   std::string_view stdout_name = {}, bool append_stdout = false,
                                   std::string_view stderr_name = {}, bool append_stderr = false,
                                   std::string_view stdouterr_name = {}, bool append = false);
// Replaces the running program by argv.
void exec_process(const string_lists::string_list& argv);

}  // namespace utils::files
