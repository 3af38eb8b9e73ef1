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
// Below a guarded folder (the message directory, the history database),
// every folder on the way to a written file must be a real folder: the
// guarded folder is opened once, at its first use, and held for the rest
// of the run; each folder below it is reached from the one above by its
// handle, never through a symbolic link, so that a folder swapped for a
// link while the run goes on is refused with a message naming it rather
// than written, made or removed through, and a folder put at the guarded
// folder's own name changes nothing the run reads or writes.
#pragma once

#include "utils/exceptions.hpp"
#include "utils/files.hpp"

#include <fcntl.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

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

// Opens `name` for writing, REPLACE (a new file in place of what was there,
// see above) or NEW_ONLY (fail when anything is at the name).  Raises
// UTILS.CANNOT_CREATE_FILE with the name, ":Errno", the error number and
// the reason (" a.txt:Errno 13: Permission denied").
void create(file& f, std::string_view name, opening how = opening::REPLACE);
// Opens `name` for appending, creating it when missing (see above for a
// link at its place).  Raises
// UTILS.CANNOT_CREATE_FILE with name & ": cannot append" and the reason.
void append(file& f, std::string_view name);
// Writes all of `data`.  Raises PROGRAM_ERROR with name & ": cannot write"
// and the reason when the system refuses; the file is discarded first.  A
// pipe or device that is full for now is waited for, up to
// write_wait_limit() for the file in all, however little it takes at a
// time; then the write fails with the reason the system gave.
void write(basic_file& f, std::string_view data);
// How long the writes to one file may wait, in all, for a pipe or a device
// to take more: 30 seconds, or TRINDLE_WRITE_WAIT_SECONDS of the
// environment (a decimal number of seconds) where that is set.
std::chrono::milliseconds write_wait_limit();
// Closes when open; closing twice is harmless.  Raises PROGRAM_ERROR with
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
// on its way were checked (check_way).  A failure of the system gives fd
// -1 with errno set, for the caller to report in its own words; a place
// that is refused raises UTILS.CANNOT_CREATE_FILE naming it.
opened_file open_for_writing(std::string_view name, opening how);

// Files and folders below `folder` are written only through real folders.
// The folder itself may be a link (it is given by the user) unless
// `itself_too`: then a link at its place is refused as well.  The folder
// is opened once, here when it exists or else at the first use of a name
// below it, and held from then on: every name below it, written or read,
// is reached from that handle, never by the folder's name again (see
// `reach`).  A folder that the process that started this one handed it
// (see folders_for_child) under the same name is taken as it is.
void guard_folder(std::string_view folder, bool itself_too = false);
// No folder guarded any more, and none held (tests, and a run started
// afresh in the same process).
void reset_guarded_folders();
// Raises UTILS.CANNOT_CREATE_FILE "<folder> is a symbolic link; nothing is
// written through it" for the first link on the way from a guarded folder
// to `name`; `name` itself is looked at only when `with_last` (a folder
// about to be made or written into).  Nothing for a name outside every
// guarded folder.
void check_way(std::string_view name, bool with_last);

// The place of a name that is written, made or removed: the opened folder
// that holds it and the name of its last part there.  Below a guarded
// folder the holding folder is reached from the guarded folder's handle one
// part at a time, and a link on the way is refused (check_way's failure);
// elsewhere the name is taken as given (the current directory's handle and
// the whole name).  A folder missing on the way leaves `error()` set to the
// system's error number; every call made at the place then fails with it.
class place {
public:
    explicit place(std::string_view name);
    ~place();
    place(const place&) = delete;
    place& operator=(const place&) = delete;

    int folder() const { return folder_; }
    const char* leaf() const { return leaf_.c_str(); }
    int error() const { return error_; }
    // Whether the folder is a handle held beyond this place (a guarded
    // folder's, or one of those kept between names: see
    // forget_held_folders), rather than this place's own.
    bool held() const { return held_; }
    // Whether it is one of the handles kept between names.
    bool kept() const { return kept_; }

private:
    int folder_;
    std::string leaf_;
    int error_ = 0;
    bool held_ = false;
    bool kept_ = false;
};

// Where a name is looked at or read from: for a guarded folder, or a name
// below one, the folder's held handle and the rest of the name below it
// ("." for the folder itself); for any other name, or while the folder
// cannot be opened, the current directory's handle and the whole name.
// The rest is resolved as a name is (links below the folder are followed
// as they would be by name); only the guarded folder is pinned.
struct reached {
    int folder = AT_FDCWD;
    std::string rest;
};
reached reach(std::string_view name);

// The handles of the folders last written into are kept, so that the next
// name in one of them is not walked down to again; a handle stays on its
// folder wherever that is moved.  Dropped by the renames and tree removals
// made here, and needed after any other move of a folder below a guarded
// one.  When an act through a kept handle fails, the folder at its name is
// looked at: one that is no longer the folder held (moved away, another
// made in its place) is refused, UTILS.CANNOT_CREATE_FILE naming it.
void forget_held_folders();
// The run itself moved or removed what was at `name`: no handle kept of
// it or below it serves again, and the folders below it that the run
// wrote into are no longer looked for at their names (see moved_folder);
// a guarded folder itself is opened afresh at its next use.
void forget_folder(std::string_view name);

// The folders the run wrote into, made or removed in (the guarded folders
// and every folder below one that a written name was reached through),
// looked at once more by their names, from the guarded folders' handles:
// the name of the first, outermost first, that no longer leads to the
// folder the run reached there (moved away, or another put in its place),
// so that a run cannot end well with its output somewhere the user does
// not look; empty when each is where it was.
std::string moved_folder();
// The text that says so: "<folder> is no longer the folder this run wrote
// into: it was moved or replaced while the run went on".
std::string moved_folder_message(std::string_view folder);

// Each of these acts on one name through its place (above): 0 on success,
// else -1 with errno set.
int make_folder(std::string_view name);
int remove_entry(std::string_view name);
// Without `replace`, an entry at `new_name` fails the rename (EEXIST).
int rename_entry(std::string_view old_name, std::string_view new_name, bool replace = true);
// Removes the regular file at `name` while it is still the file with that
// device and inode number (one this run made); anything else stays.
void remove_if_same(std::string_view name, unsigned long long device,
                    unsigned long long inode) noexcept;

// A handle held on the entry at a name (never through a link there), so
// that after a rename the run can tell whether what holds a name is that
// very entry.
class held_entry {
public:
    // Nothing held when nothing is at the name (or its way is refused).
    explicit held_entry(std::string_view name);
    ~held_entry();
    held_entry(const held_entry&) = delete;
    held_entry& operator=(const held_entry&) = delete;

    bool holds() const { return fd_ != -1; }
    // Empty when what is at `name` is the entry held; else what is there
    // instead: "nothing", "a symbolic link", "a folder", "a regular file",
    // "a named pipe" or "a special file" (with " it may not look at" and
    // the reason when the look fails otherwise).
    std::string found_at(std::string_view name) const;

private:
    int fd_ = -1;
};

// While it lives, a child process that the run starts is handed the held
// handles of the guarded folders (inherited descriptors named in the
// environment, with the process that hands them), so that the child
// reaches the same folders whatever their names lead to meanwhile; its
// guard_folder takes them up.  A process takes up only what its parent
// handed it, and none in a program that ignores handed folders.
// This program opens its folders itself, whatever its environment names
// as handed to it (a program that starts its children, never one started
// with folders of the run).  Called at start-up, before any folder is
// guarded.
void ignore_handed_folders();
// This program takes up handed folders only when its parent runs the
// program file `program` (the one that starts it as its child).  Called
// at start-up, before any folder is guarded.
void take_handed_folders_only_from(std::string_view program);

class folders_for_child {
public:
    folders_for_child();
    ~folders_for_child();
    folders_for_child(const folders_for_child&) = delete;
    folders_for_child& operator=(const folders_for_child&) = delete;

private:
    std::vector<int> handed_;
};

}  // namespace utils::output::files
