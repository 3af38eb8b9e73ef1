// Output files: a handle over an operating-system file descriptor, written
// with whole strings.
//
// Writes are complete or fail: a partial write continues with the rest and
// an interrupted one is repeated; only a real error raises.  A file is
// closed at the end of its scope (best effort); `close` on the normal path
// reports a failure to close.  Failures give the system's reason after
// their fixed text (" a.txt: cannot write: No space left on device").
//
// A file that `create` made and that cannot be finished removes itself, so
// that a full disk or a failure elsewhere never leaves an empty or cut-off
// file behind that passes for a complete one: when a write or the close
// fails, and when its scope is left by an exception raised after it was
// created, before it was closed.  Only that same regular file is removed,
// never a device such as /dev/full and never a file opened for appending,
// whose earlier contents stay.
//
// What is found at a written file's place is decided here, once for every
// writer (pages, listings, the log, the database's files, copies of
// installation files, charts), so that nothing is ever written through a
// symbolic link:
// - a symbolic link (dangling or not) or a regular file is removed and a
//   new file created in its place; when appending, a regular file with
//   one name is appended to, and a link or a file with more names than
//   one is replaced by a new file (removing an earlier run's file rather
//   than truncating it also spares the file system the flush it gives a
//   truncated file on close); a file this user may not remove is rewritten
//   in place when it has one name;
// - a folder is refused as the system refuses it ("Is a directory");
// - a device (/dev/null, /dev/full) is written as it is: no name leads
//   from it to a file elsewhere; it is opened without waiting, and so is a
//   named pipe, which is refused when nothing reads it, so that a run never
//   waits on something it did not make.  A pipe or device that takes its
//   data slowly is waited for at most write_wait_limit() per file in all.
// Below a guarded folder every folder on the way to a written file must be
// a real folder (utils/output/guarded_folders.hpp).
#pragma once

#include "utils/exceptions.hpp"
#include "utils/files.hpp"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

namespace utils::output::files {

// How a written file is opened at its name.
enum class opening {
    REPLACE,   // a new file in place of what is there
    NEW_ONLY,  // a new file; anything at the name fails (EEXIST)
    APPEND,    // the file there, or a new one
};

class basic_file {
public:
    basic_file() = default;
    basic_file(const basic_file&) = delete;
    basic_file& operator=(const basic_file&) = delete;
    virtual ~basic_file() = default;

    // The name failure messages give the file.
    virtual std::string name() const = 0;
    // Called when what was written cannot be completed, before the failure
    // is raised; the standard files keep what they have.
    virtual void discard() noexcept {}

    int fd = -1;  // -1 when not open
    // How long the writes to the file have waited, in all, for a pipe or a
    // device that was full for now.
    std::chrono::steady_clock::duration waited{};
};

class file : public basic_file {
public:
    // An unopened file.
    file() = default;
    // Creates `name`, truncating an existing file.
    explicit file(std::string_view name);
    // Closes the descriptor if still open; a failure there goes unreported
    // (use `close` to see it).  Left by an exception while open, a created
    // file is discarded.
    ~file() override;

    // The name the file was last created or appended under, else the name
    // given at creation, else "<unknown output file name>".
    std::string name() const override;
    virtual utils::files::timestamp get_timestamp() const;
    // Removes the regular file that `create` made, when it is still the one
    // at that name; once only.
    void discard() noexcept override;

    std::string given_name;  // given at creation (empty: none)
    std::string file_name;   // the name last opened
    // False for a file whose every line counts even when the rest cannot be
    // written (a log): it is then kept as far as it got.
    bool remove_when_unfinished = true;

private:
    friend void create(file& f, std::string_view name, opening how);
    friend void append(file& f, std::string_view name);
    // The regular file `create` made, by device and inode, while it may
    // still be discarded.
    bool created_ = false;
    unsigned long long created_device_ = 0;
    unsigned long long created_inode_ = 0;
    // Exceptions in flight when it was created: more at the scope end mean
    // the scope is being left by a failure.
    int exceptions_at_creation_ = 0;
};

// A file created without a name.
using unopened_file = file;

// The text of the system's failure at `name`: the name, ":Errno", the error
// number and the reason ("a.txt:Errno 13: Permission denied"), as create
// raises it.
std::string errno_message(std::string_view name, int error);

// Opens `name` for writing, REPLACE (a new file in place of what was there,
// see above) or NEW_ONLY (fail when anything is at the name).  Raises
// UTILS.CANNOT_CREATE_FILE with the name, ":Errno", the error number and
// the reason (" a.txt:Errno 13: Permission denied").
void create(file& f, std::string_view name, opening how = opening::REPLACE);
// Opens `name` for appending, creating it when missing (see above for a
// link at its place).  Raises
// UTILS.CANNOT_CREATE_FILE with name & ": cannot append" and the reason.
void append(file& f, std::string_view name);
// The failure of a write or a close that the system refused: PROGRAM_ERROR
// with name & ": cannot write" (or ": cannot close") and the reason, and
// the system's error number, so that a writer can tell the trouble of one
// file (too large for the file size limit, an I/O error) from the disk's,
// which every file written after it would meet as well.
class write_failure : public utils::program_error {
public:
    write_failure(std::string message, int error_number)
        : program_error(std::move(message)), error_number_(error_number) {}
    int error_number() const noexcept { return error_number_; }
    // Whether the disk takes no more: it is full, or the user's quota is
    // spent.
    bool disk_full() const noexcept { return error_number_ == ENOSPC || error_number_ == EDQUOT; }

private:
    int error_number_;
};

// Writes all of `data`.  Raises write_failure with name & ": cannot write"
// and the reason when the system refuses; the file is discarded first.  A
// pipe or device that is full for now is waited for, up to
// write_wait_limit() for the file in all, however little it takes at a
// time; then the write fails with the reason the system gave.
void write(basic_file& f, std::string_view data);
// How long the writes to one file may wait, in all, for a pipe or a device
// to take more: 30 seconds, or TRINDLE_WRITE_WAIT_SECONDS of the
// environment (a decimal number of seconds) where that is set.
std::chrono::milliseconds write_wait_limit();
// Closes when open; closing twice is harmless.  Raises write_failure with
// name & ": cannot close" and the reason when the system reports a failure
// (the data may not have reached the file); the file is discarded first.
void close(file& f);
// Modification time of the open file.
utils::files::timestamp get_timestamp(const file& f);

// ------------------------------------------------------- written places

// A file opened for writing: the descriptor and whether it is a regular
// file that this opening made (only such a file may be removed again).
struct opened_file {
    int fd = -1;
    bool made = false;
};

// Opens `name` for writing as `how` asks, close-on-exec, after the folders
// on its way were checked (guarded_folders::check_way).  A failure of the
// system gives fd -1 with errno set, for the caller to report in its own
// words; a place that is refused raises UTILS.CANNOT_CREATE_FILE naming
// it.
opened_file open_for_writing(std::string_view name, opening how);

}  // namespace utils::output::files
