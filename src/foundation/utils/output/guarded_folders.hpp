// Guarded folders: the folders a run writes into (the message directory,
// the history database) and everything below them.
//
// Below a guarded folder every folder on the way to a name, written or
// read, must be a real folder.  The guarded folder is opened once, at its
// first use, and held for the rest of the run; each folder below it is
// reached from the handle of the one above by one name part, never through
// a symbolic link (`place` for a name acted on, `reach`, `open_reached` and
// `look_at_reached` for one read or looked at, where only the last part
// may be a link, followed or not as the caller asks), so that a folder
// swapped for a link while the run goes on is refused with a message
// naming it rather than written, made or removed through, and a folder put
// at the guarded folder's own name changes nothing the run reads or
// writes.  A folder reached again by its name is compared with the one the
// run first reached there before anything is read or written in it (see
// `place`).  A few folders are held for the whole run (`hold_folder`: the
// database's set being read or written); of the others only the last few
// written into are kept open, so that a report of thousands of folders
// stays within the descriptors a process may hold.  The folders the run
// wrote into are looked for at their names again at its end
// (`moved_folder`), and a child process the run starts is handed the same
// folders and what the run reached below them, and hands back what it
// reached itself (`folders_for_child`).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "utils/exceptions.hpp"

namespace utils::output::guarded_folders {

// Files and folders below `folder` are written only through real folders.
// The folder itself may be a link (it is given by the user) unless
// `itself_too`: then a link at its place is refused as well.  The folder
// is opened once, here when it exists or else at the first use of a name
// below it, and held from then on: every name below it, written or read,
// is reached from that handle, never by the folder's name again (see
// `reach`).  A folder that the process that started this one handed it
// (see folders_for_child) under the same name is taken as it is.
void guard_folder(std::string_view folder, bool itself_too = false);
// No folder guarded any more, none held and nothing named (tests, and a
// run started afresh in the same process).
void reset_guarded_folders();
// Raises UTILS.CANNOT_CREATE_FILE "<folder> is a symbolic link; nothing is
// written through it" for the first link on the way from a guarded folder
// to `name`; `name` itself is looked at only when `with_last` (a folder
// about to be made or written into).  Nothing for a name outside every
// guarded folder.
void check_way(std::string_view name, bool with_last);

// An open folder, closed once nothing holds it any more.
struct folder_handle;
// What the run knows of a folder it reached below a guarded one.
struct reached_folder;

// The place of a name that is written, made or removed: the opened folder
// that holds it and the name of its last part there.  Below a guarded
// folder the holding folder is one the run holds or keeps, else it is
// reached from the nearest one above it that is, one part at a time: a
// link on the way is refused (check_way's failure), and so is a folder
// opened by its name that is not the one the run first reached there
// ("<folder> is no longer the folder this run wrote into: ...", see
// moved_folder_message), unless the run made it there anew itself (see
// make_folder); so is one that no longer holds the entry the run made in
// it last (see place::made).  Elsewhere the name is taken as given (the current
// directory's handle and the whole name).  A folder missing on the way
// leaves `error()` set to the system's error number; every call made at
// the place then fails with it.
class place {
public:
    explicit place(std::string_view name);
    ~place();
    place(const place&) = delete;
    place& operator=(const place&) = delete;

    int folder() const { return folder_; }
    const char* leaf() const { return leaf_.c_str(); }
    int error() const { return error_; }
    // Whether the folder is one held or kept from an earlier name (see
    // forget_held_folders), rather than one opened for this place.
    bool kept() const { return kept_; }

    // The run made the entry at the place (created a file, made a folder,
    // moved an entry there), which is `what` now.  Below a guarded folder
    // the entry the run made last in a folder is what shows that the
    // folder at its name is still the one the run wrote into: another
    // folder made there may take the freed device and inode number of one
    // removed, but it holds none of the entries the run made (see
    // moved_folder).
    void made(const struct stat& what) const;
    // The run removed or moved away the entry at the place: it shows
    // nothing of its folder any more.
    void gone() const;

private:
    int folder_;
    std::shared_ptr<folder_handle> handle_;
    std::string leaf_;
    int error_ = 0;
    bool kept_ = false;
    // What the run knows of the folder, below a guarded one.
    reached_folder* record_ = nullptr;
};

// Where a name is looked at or read from: for a guarded folder, its handle
// and "."; for a name below one, the folder that holds its last part,
// reached from the nearest folder above it that the run holds
// (hold_folder), else from the guarded folder, one part at a time as for
// `place` (a folder opened by its name is compared with the one first
// reached there, and refused when it is another; a link on the way fails
// the look with ELOOP), and that last part, so that a folder held is
// itself looked at by its name; for any other name, or while the guarded
// folder cannot be opened, the current directory's handle and the whole
// name.  `error` is the system's error number when the way cannot be
// walked.
struct reached {
    int folder = AT_FDCWD;
    std::string rest;
    int error = 0;
    std::shared_ptr<folder_handle> handle;  // keeps `folder` open
};
reached reach(std::string_view name);
// Opens what `reach` gives for the name with openat, close-on-exec, again
// when interrupted: the descriptor, or -1 with errno set.
int open_reached(std::string_view name, int flags, mode_t mode = 0);
// Looks at what `reach` gives for the name with fstatat (`flags` as
// fstatat takes them): 0, or -1 with errno set.
int look_at_reached(std::string_view name, struct stat& status, int flags);

// Holds the folder at `name`, below a guarded folder, for the rest of the
// run (until release_folder, or until the run removes it): opened once
// (never through a link, and compared with what the run reached there
// before), or the one the process that started this one handed it under
// that name.  Every name below it is reached from this handle (`name`
// itself is still looked at by its name); a rename by the run that moves
// the folder held (rename_entry) moves the hold to its new name.  The
// handle (readable, so that it can be synced), or -1 with errno set.
int hold_folder(std::string_view name);
// The handle of the folder held at `name`, or -1.
int held_folder(std::string_view name);
// The folder at `name` is held no more.
void release_folder(std::string_view name);
// Empty when what is at `name` (never a link followed) is the folder or
// file open as `fd`; else what is there instead: "nothing", "a symbolic
// link", "a folder", "a regular file", "a named pipe" or "a special file"
// (with " it may not look at" and the reason when the look fails
// otherwise).
std::string found_at(std::string_view name, int fd);

// The handles of the folders last written into are kept, so that the next
// name in one of them is not walked down to again; a handle stays on its
// folder wherever that is moved.  Dropped by the renames and tree removals
// made here, and needed after any other move of a folder below a guarded
// one.  When an act through a kept handle fails, the folder at its name is
// looked at: one that is no longer the folder held (moved away, another
// made in its place) is refused, UTILS.CANNOT_CREATE_FILE naming it.
// The folders held (hold_folder) stay.
void forget_held_folders();
// The run itself moved or removed what was at `name`: no handle kept or
// held of it or below it serves again, and the folders below it that the
// run reached are no longer looked for at their names (see moved_folder);
// a guarded folder itself is opened afresh at its next use.
void forget_folder(std::string_view name);

// The folders the run wrote into, made or removed in (the guarded folders
// and every folder below one that a written name was reached through,
// those its child process handed back included), looked at once more by
// their names, from the guarded folders' handles: the name of the first,
// outermost first, that no longer leads to the folder the run reached
// there (moved away, or another put in its place), or whose folder there
// no longer holds the entry the run made in it last (another folder that
// took the device and inode number of the one removed), so that a run
// cannot end well with its output somewhere the user does not look; empty
// when each is where it was.  In a child process, what it reached is
// handed back to the process that started it first.
std::string moved_folder();
// The text that says so: "<folder> is no longer the folder this run wrote
// into: it was moved or replaced while the run went on".
std::string moved_folder_message(std::string_view folder);

// The account of what the run left out and named (a page, a folder of
// pages, an output folder, a folder moved away), shared by this process
// and the child it starts (folders_for_child): the child is handed what
// was named before it started, and hands back what it named.  Whether
// `failure` (the text that names the entry in the way and gives the
// reason) is named for the first time in the run; from now on it counts
// as named.
bool first_naming(std::string_view failure);

// Acts on the place of `name` (0 or the act's result on success, -1 with
// errno set on failure).  When the act fails through a kept handle, that
// folder may have been moved away or removed since: a folder no longer at
// its name is refused (UTILS.CANNOT_CREATE_FILE naming it), and the act is
// done once more from a fresh walk when it found nothing at the name there.
int at_place(std::string_view name, const std::function<int(const place&)>& act);

// Each of these acts on one name through its place (above): 0 on success,
// else -1 with errno set.
// A folder made where the run had reached another before (that one was
// moved or removed meanwhile, not by the run) is the folder the run goes
// on with at that name; both are looked for at the run's end, which they
// cannot both pass.
int make_folder(std::string_view name);
int remove_entry(std::string_view name);
// Removes the empty folder at `name`; what the run reached of it is
// forgotten (forget_folder) once it is gone.
int remove_folder(std::string_view name);
// Without `replace`, an entry at `new_name` fails the rename (EEXIST).
// What the run reached at either name is forgotten only once the rename
// is made; a folder held at `old_name` that the rename moved is held at
// `new_name` from then on.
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
    // As guarded_folders::found_at for the entry held.
    std::string found_at(std::string_view name) const;

private:
    int fd_ = -1;
};

// While it lives, a child process that the run starts is handed the
// handles of the guarded folders and of the folders held (inherited
// descriptors named in the environment, with the process that hands them),
// so that the child reaches the same folders whatever their names lead to
// meanwhile, and what the run reached below them, which the child compares
// the folders it reaches by name with; its guard_folder and hold_folder
// take them up.  A process takes up only what its parent handed it, and
// none in a program that ignores handed folders.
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

    // Once the child has ended: the folders it reached and wrote into, as
    // it handed them back, are looked for at the end of this run too (see
    // moved_folder).
    void take_back();

private:
    std::vector<int> handed_;
    int record_ = -1;
};

}  // namespace utils::output::guarded_folders
