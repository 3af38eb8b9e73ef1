#include "db/xml/database/life_cycle.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <set>
#include <string>
#include <vector>

#include "db/xml/database/xml_files.hpp"
#include "input_sources/streams.hpp"
#include "st/inspection_configuration.hpp"
#include "std_output/impure.hpp"
#include "utils/exceptions.hpp"
#include "utils/file_locking.hpp"
#include "utils/files.hpp"
#include "utils/files/operations.hpp"
#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"
#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"
#include "utils/storage_management/varying_pools.hpp"
#include "utils/strings.hpp"

namespace db::xml::database::life_cycle {

namespace {

using utils::spellings::intern;
using utils::spellings::is_proper_spelling;
using in_pool = utils::storage_management::varying_pools::within_pool;
namespace uf = utils::files;
using file_kinds::file_group;
using file_kinds::file_kind;
using file_kinds::when_missing;
using file_kinds::when_written;

st::inspection_configuration::config_record& config() {
    return st::inspection_configuration::inspection();
}

utils::file_locking::file_lock& lock() { return database_lock(); }
constexpr std::string_view reading_database = "Reading database";
constexpr std::string_view writing_database = "Writing database";

std::string path_of(spelling db_path) { return std::string(text(db_path)); }

// The folder's file of the name, without its ".xml" when `legacy`.
std::string set_file(const std::string& folder, std::string_view name, bool legacy = false) {
    std::string full = folder + "/";
    full += legacy ? name.substr(0, name.size() - 4) : name;
    return full;
}

// P/DB/ followed by the name, without its ".xml" when `legacy`.
std::string db_file(spelling db_path, std::string_view name, bool legacy = false) {
    return set_file(database_directory(db_path), name, legacy);
}

bool is_there(spelling db_path, const std::string& name);

// The file of the name, or the older name without ".xml" when only that
// exists.
std::string with_legacy_fallback(spelling db_path, std::string_view name) {
    const std::string current = db_file(db_path, name);
    return is_there(db_path, current) ? current : db_file(db_path, name, true);
}

template <class F>
F& required(F& f, std::string_view kind) {
    if (!f)
        utils::exceptions::raise_exception<utils::program_error>("no " + std::string(kind) +
                                                                 " for the database files");
    return f;
}

// An id record that names a usable window of inspection ids.
void check_ids(const id_record& r, std::string_view file) {
    if (r.first_id < 1 || r.last_id < r.first_id || r.last_id >= max_range_inspection_id)
        utils::exceptions::raise_exception<utils::constraint_error>(
            std::string(file) + ": no valid range of inspection ids");
}

// A set of database files that the program did not write as it is: the
// message names the file and the fault.
UTILS_DECLARE_EXCEPTION(inconsistent_set, utils::exceptions::exception,
                        "DB.XML.DATABASE.INCONSISTENT_SET");

[[noreturn]] void inconsistent(const std::string& file, std::string_view fault) {
    throw inconsistent_set(file + ": " + std::string(fault));
}

// A file of the database that is there but that the system does not let
// the run open or read: the message names it and the system's reason.
UTILS_DECLARE_EXCEPTION(unreadable_file, utils::exceptions::exception,
                        "DB.XML.DATABASE.UNREADABLE_FILE");

// Opens the file for reading without waiting (a pipe put at its place
// holds no run): the descriptor, or -1 with errno set.
int open_to_read(const std::string& name) {
    return utils::output::guarded_folders::open_reached(name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
}

// The error number with which the system refuses to open the file or to
// read it through; 0 when it reads, when it is missing, and when it is no
// regular file (what is at a file's place is the set's fault, not the
// system's refusal).
int refusal_to_read(const std::string& name) {
    const int fd = open_to_read(name);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    int error = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISREG(st.st_mode)) {
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) continue;
            if (n == 0) break;
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
    }
    ::close(fd);
    return error;
}

// The result of `read`, a read of the file `name`.  A read that fails
// because the system refuses to open or read the file (permission denied,
// an I/O error) fails as unreadable_file: the file is not damaged, the run
// may not read it.
template <class Read>
decltype(auto) read_file(const std::string& name, Read&& read) {
    const auto refused = [&name] {
        if (const int error = refusal_to_read(name); error != 0)
            throw unreadable_file(name + utils::exceptions::system_reason(error));
    };
    try {
        return read();
    } catch (const utils::file_not_found&) {
        refused();
        throw;
    } catch (const utils::constraint_error&) {
        refused();
        throw;
    }
}

// ------------------------------------------------------------ the lock

std::string seconds_image(std::chrono::milliseconds wait) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// What is at the name, for a line that says it.
std::string_view kind_of_entry(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "no folder";
}

// Ends the run with status 29 before anything of the database was read or
// written: `why` names the place that cannot be used.
[[noreturn]] void refuse_place(spelling db_path, std::string_view how, std::string why) {
    while (!why.empty() && why.front() == ' ') why.erase(0, 1);
    std_output::impure::put_line_err("Historical database " + path_of(db_path) + " cannot be " +
                                     std::string(how) + ": " + why +
                                     "; nothing was read or written.");
    utils::program_exit::update_error_status(
        utils::program_exit::errors::recoverable_internal_error);
    utils::program_exit::exit_program();
}

// How a look at a name that the run cannot tell about fails.
enum class unknown_name : std::uint8_t {
    // The opening: the run ends with status 29 and a line naming it, so
    // that nothing the database holds is taken for missing.
    ENDS_RUN,
    // The write: it fails (UTILS.FAILED) naming it, rather than taking it
    // for missing.
    FAILS_WRITE,
};

// What is at a name of the database folder, a link followed unless
// `links` says otherwise.  Only "not there" is absent: a name the run
// cannot tell about (a folder on its way that it may not search, an I/O
// error) fails as `unknown` says.
uf::entry_state looked_up(spelling db_path, const std::string& name,
                          unknown_name unknown = unknown_name::ENDS_RUN,
                          uf::link_handling links = uf::link_handling::FOLLOWED) {
    const uf::entry_state at = uf::look_up(name, links);
    if (at.is != uf::presence::UNKNOWN) return at;
    if (unknown == unknown_name::FAILS_WRITE)
        utils::exceptions::raise_exception<utils::failed>(
            name + ": cannot tell what is there" + utils::exceptions::system_reason(at.error));
    refuse_place(db_path, "read", name + utils::exceptions::system_reason(at.error));
}

bool there(const uf::entry_state& at) { return at.is == uf::presence::PRESENT; }
bool folder_there(const uf::entry_state& at) { return there(at) && S_ISDIR(at.mode); }

// Whether anything is at the name in the database folder (looked_up).
bool is_there(spelling db_path, const std::string& name) { return there(looked_up(db_path, name)); }

// The file must be there ("<name>: file not found" when it is not).
void check_is_there(spelling db_path, const std::string& name) {
    if (!is_there(db_path, name))
        utils::exceptions::raise_exception<utils::file_not_found>(name + ": file not found");
}

// The database's folders are written only through real folders: a link at
// the place of DB, temp or save ends the run before anything is read.
void check_places(spelling db_path) {
    const std::string path = path_of(db_path);
    utils::output::guarded_folders::guard_folder(path);
    for (const std::string& folder :
         {database_directory(db_path), temp_directory(db_path), save_directory(db_path)}) {
        const uf::entry_state at = uf::look_up(folder);
        if (at.is == uf::presence::PRESENT && S_ISLNK(at.mode))
            refuse_place(db_path, "used", folder + " is a symbolic link");
    }
}

// Takes the lock of the database, waiting for another run that holds it;
// a run that waited in vain, or that finds no lock file it can use (a
// link, a folder, a file it may not write), ends with status 29.  The
// lock is exclusive unless the program only reads (`to_change` asks for
// an exclusive lock all the same).  A run that cannot write finds nothing
// to lock where the database path does not exist; its opening reports
// what is missing.  A database path the system cannot tell about (a folder
// on its way that may not be searched) is no missing one: the run ends
// with status 29 and a line naming it.
void take_lock(spelling db_path, bool to_change = false) {
    using utils::file_locking::lock_kind;
    const std::string path = path_of(db_path);
    const lock_kind kind =
        opens_read_only() && !to_change ? lock_kind::SHARED : lock_kind::EXCLUSIVE;
    if (lock().held_exclusive()) return;
    check_places(db_path);
    const uf::entry_state at = looked_up(db_path, path);
    // A file where the database folder should be may be anyone's: it is
    // neither made a folder nor taken for a database.
    if (at.is == uf::presence::PRESENT && !S_ISDIR(at.mode))
        refuse_place(db_path, "used",
                     path + " is " + std::string(kind_of_entry(at.mode)) + ", not a folder");
    if (at.is == uf::presence::ABSENT) {
        if (kind == lock_kind::SHARED || config().output_only) return;
        uf::make_directory_if_nonexistent(path);
    }
    lock().on_wait = [path](std::string_view holder) {
        std_output::impure::put_line_err(
            "Historical database " + path + " is in use by " +
            (holder.empty() ? std::string("another run") : std::string(holder)) +
            "; waiting for it");
    };
    const std::string failure =
        "Historical database " + path + " is still in use after " +
        seconds_image(utils::file_locking::wait_limit()) +
        "; nothing was read or written. Run again when the other run has ended.";
    try {
        lock().lock_file(path + "/DB_Lock", failure, false, kind);
    } catch (const utils::file_locking::unusable_lock_file& e) {
        refuse_place(db_path, "locked", e.message());
    } catch (const utils::file_locking::lock_failure&) {
        std_output::impure::put_line_err(failure);
        utils::program_exit::update_error_status(
            utils::program_exit::errors::recoverable_internal_error);
        utils::program_exit::exit_program();
    }
}

// The files of the set in the folder (P/DB, or P/save before it is moved
// back) are read as what they are and nothing else: a link at the place of
// one (under either name) would have the run read, and write back into the
// new set, a file from anywhere; a pipe or a device would hold the run, and
// the lock, for as long as its writer pleases.  Either ends the run before
// anything is read; so does a file the run may not open, or one whose
// name the system cannot tell about: such a file is there, and a run that
// went on without it would lose what it holds.
void check_set_files(spelling db_path, const std::string& folder) {
    for (const file_kind& k : file_kinds::kinds) {
        for (const bool legacy : {false, true}) {
            const std::string name = set_file(folder, k.name, legacy);
            const uf::entry_state at =
                looked_up(db_path, name, unknown_name::ENDS_RUN, uf::link_handling::NOT_FOLLOWED);
            if (!there(at)) continue;
            if (S_ISLNK(at.mode)) refuse_place(db_path, "used", name + " is a symbolic link");
            if (!S_ISREG(at.mode) && !S_ISDIR(at.mode))
                refuse_place(db_path, "used", name + " is not a regular file");
            if (!S_ISREG(at.mode)) continue;
            const int fd = open_to_read(name);
            if (fd < 0)
                refuse_place(db_path, "read", name + utils::exceptions::system_reason(errno));
            ::close(fd);
        }
    }
}

// Whether the folder of a set (P/DB, P/save) is there; false only when
// nothing is at its name.  Anything but a folder there, a folder the run
// may not open, read or search, and a name the system cannot tell about
// end the run with status 29 and a line naming it, before anything of the
// database is read, moved or written: what is there may hold the history.
// The folder is held from here on (hold_folder): what the run checks,
// reads, moves and compares is this folder, whatever is put at its name
// meanwhile.
bool readable_folder(spelling db_path, const std::string& folder) {
    const uf::entry_state at =
        looked_up(db_path, folder, unknown_name::ENDS_RUN, uf::link_handling::NOT_FOLLOWED);
    if (!there(at)) return false;
    if (!S_ISDIR(at.mode))
        refuse_place(db_path, "used",
                     folder + " is " + std::string(kind_of_entry(at.mode)) + ", not a folder");
    const int fd = utils::output::guarded_folders::hold_folder(folder);
    int error = fd < 0 ? errno : 0;
    // The folder opened must let the run search it, too.
    if (fd >= 0 && ::faccessat(fd, ".", X_OK, AT_EACCESS) != 0) error = errno;
    if (error != 0) {
        utils::output::guarded_folders::release_folder(folder);
        refuse_place(db_path, "read", folder + utils::exceptions::system_reason(error));
    }
    return true;
}

// ------------------------------------------------------------ the set

// The kinds of file written other than always whose file the opening read:
// a write stores them again, from what was read.
std::set<std::string_view>& read_at_opening() {
    static auto& kinds = *new std::set<std::string_view>();
    return kinds;
}

bool present(spelling db_path, std::string_view name) {
    return is_there(db_path, db_file(db_path, name)) ||
           is_there(db_path, db_file(db_path, name, true));
}

// Whether the group's files are read under the names without ".xml": so
// they are when its first file has only that name.
bool legacy_names(spelling db_path, file_group group) {
    return !is_there(db_path, db_file(db_path, file_kinds::first_of(group).name));
}

// P/DB holds either none of the files every write makes or all of them
// (each group under one naming); a P/DB without any while P/save holds a
// set is a set that lost its files.  Returns whether P/DB holds a set.
bool check_complete_set(spelling db_path) {
    const auto in_every_set = [](const file_kind& k) { return k.written == when_written::ALWAYS; };
    if (std::ranges::none_of(file_kinds::kinds, [&](const file_kind& k) {
            return in_every_set(k) && present(db_path, k.name);
        })) {
        // A P/save that cannot be looked into may hold a set that a new
        // history would replace.
        for (const bool legacy : {false, true}) {
            const std::string id_file =
                set_file(save_directory(db_path), current_inspection_id_file_name, legacy);
            if (is_there(db_path, id_file))
                inconsistent(database_directory(db_path), "holds no database files, while " +
                                                              save_directory(db_path) +
                                                              " holds a stored database");
        }
        return false;
    }
    for (const file_kind& k : file_kinds::kinds) {
        if (!in_every_set(k)) continue;
        const bool missing =
            k.legacy_name
                ? !is_there(db_path, db_file(db_path, k.name, legacy_names(db_path, k.group)))
                : !present(db_path, k.name);
        if (missing) inconsistent(db_file(db_path, k.name), "missing from the database");
    }
    return true;
}

// Inspections.xml must describe each id of the id file's window first ..
// last once and no other; checked before the records are sized by the ids.
void check_inspection_ids(spelling db_path, const id_record& r, std::string_view id_file) {
    const std::string name = with_legacy_fallback(db_path, inspections_file_name);
    if (!is_there(db_path, name))
        inconsistent(db_file(db_path, inspections_file_name), "missing from the database");
    check_stored_window(r, id_file, name);
}

// The inspections a set's folder (P/DB, P/save) holds as far as its two
// inspection files tell: those that Inspections.xml describes, or, when it
// does not read, the window of the id file.  NONE when the folder holds
// neither file, UNKNOWN when those there do not read.
struct held_inspections {
    enum class what : std::uint8_t { NONE, SOME, UNKNOWN } is = what::NONE;
    inspection_id_type first = 0;
    inspection_id_type last = 0;
};

held_inspections inspections_held(const std::string& folder) {
    using what = held_inspections::what;
    held_inspections held;
    const uf::entry_state top = uf::look_up(folder, uf::link_handling::FOLLOWED);
    if (top.is == uf::presence::ABSENT || (top.is == uf::presence::PRESENT && !S_ISDIR(top.mode)))
        return held;
    // The file of the name, or the older name when only that is there;
    // empty when neither is.
    const auto file_of = [&](std::string_view name) -> std::string {
        for (const bool legacy : {false, true}) {
            const std::string file = set_file(folder, name, legacy);
            const uf::entry_state at = uf::look_up(file, uf::link_handling::FOLLOWED);
            if (at.is == uf::presence::UNKNOWN) held.is = what::UNKNOWN;
            if (at.is == uf::presence::PRESENT) {
                held.is = what::UNKNOWN;
                return file;
            }
        }
        return {};
    };
    if (const std::string file = file_of(inspections_file_name); !file.empty()) {
        try {
            const std::vector<inspection_id_type> ids =
                required(files().read_inspection_ids, "inspection ids reader")(file);
            if (!ids.empty()) {
                const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
                return {what::SOME, *low, *high};
            }
        } catch (const std::exception&) {
        }
    }
    if (const std::string file = file_of(current_inspection_id_file_name); !file.empty()) {
        try {
            const id_record r = required(files().read_inspection_id, "inspection id reader")(file);
            check_ids(r, file);
            return {what::SOME, r.first_id, r.last_id};
        } catch (const std::exception&) {
        }
    }
    return held;
}

std::string inspections_image(inspection_id_type first, inspection_id_type last) {
    if (first == last) return "inspection " + std::to_string(first);
    return "inspections " + std::to_string(first) + " .. " + std::to_string(last);
}

// The second line of a refusal: how to go back to P/save, when that loses
// no inspection that P/DB holds; otherwise what each of the two holds.
std::string way_back(spelling db_path) {
    using what = held_inspections::what;
    const std::string db = database_directory(db_path);
    const std::string save = save_directory(db_path);
    const held_inspections in_db = inspections_held(db);
    const held_inspections in_save = inspections_held(save);
    const bool saved = in_save.is == what::SOME;
    if (in_db.is == what::NONE || (saved && in_db.is == what::SOME &&
                                   in_save.first <= in_db.first && in_db.last <= in_save.last)) {
        if (saved)
            return "Nothing was written. " + save +
                   " holds the database as it was before its last write: to go back to it, "
                   "replace " +
                   db + " by " + save + ".";
    }
    std::string line = "Nothing was written. " + save;
    switch (in_save.is) {
        case what::SOME:
            line += " holds the database as it was before its last write, " +
                    inspections_image(in_save.first, in_save.last);
            break;
        case what::NONE:
            line += " holds no stored database to go back to";
            break;
        case what::UNKNOWN:
            line += " holds a database whose inspections cannot be read";
            break;
    }
    switch (in_db.is) {
        case what::NONE:
            return line + ".";
        case what::UNKNOWN:
            return line + "; the inspections " + db + " holds cannot be read.";
        case what::SOME:
            line += "; " + db + " holds " + inspections_image(in_db.first, in_db.last);
            break;
    }
    if (!saved) return line + ".";
    // The inspections of P/DB outside the window of P/save.
    std::vector<std::string> lost;
    if (in_db.first < in_save.first)
        lost.push_back(inspections_image(in_db.first, std::min(in_db.last, in_save.first - 1)));
    if (in_db.last > in_save.last)
        lost.push_back(inspections_image(std::max(in_db.first, in_save.last + 1), in_db.last));
    line += ": replacing " + db + " by " + save + " would lose " + lost.front();
    if (lost.size() > 1) line += " and " + lost.back();
    return line + ".";
}

// Ends the program: the set in P/DB is not used, and nothing was written.
[[noreturn]] void refuse(spelling db_path, std::string fault) {
    while (!fault.empty() && fault.front() == ' ') fault.erase(0, 1);
    std_output::impure::put_line_err("Historical database " + path_of(db_path) +
                                     " is damaged and was not used: " + fault);
    std_output::impure::put_line_err(way_back(db_path));
    utils::program_exit::update_error_status(
        utils::program_exit::errors::database_fatal_internal_error);
    utils::program_exit::exit_program();
}

id_record read_id_file(std::string_view name) {
    const std::string file(name);
    const id_record r = read_file(
        file, [&] { return required(files().read_inspection_id, "inspection id reader")(file); });
    check_ids(r, name);
    return r;
}

// The id file of a set that is opened: its window must be the one that
// Inspections.xml describes, and the other files' ranges must lie in it.
id_record read_id_file_of_set(spelling db_path, std::string_view name) {
    const id_record r = read_id_file(name);
    check_inspection_ids(db_path, r, name);
    the_tables().stored_last_id = r.last_id;
    return r;
}

// Makes the inspection records cover first .. last, keeping those there.
void cover_inspections(inspection_id_type first, inspection_id_type last) {
    tables& t = the_tables();
    const inspection_id_type old_last =
        t.first_inspection + static_cast<inspection_id_type>(t.inspections.size()) - 1;
    if (!t.inspections.empty() && t.first_inspection <= first && last <= old_last) return;
    std::vector<inspection_record> kept(t.inspections.begin(), t.inspections.end());
    const inspection_id_type kept_first = t.first_inspection;
    if (!kept.empty()) {
        first = std::min(first, kept_first);
        last = std::max(last, old_last);
    }
    allocate_inspections(first, last);
    for (std::size_t i = 0; i < kept.size(); ++i)
        inspection(kept_first + static_cast<inspection_id_type>(i)) = kept[i];
}

// The stored set in P/save is put back when P/DB is missing, so a write
// killed between its two moves loses nothing that was stored before.
void recover_saved_database(spelling db_path) {
    const std::string db = database_directory(db_path);
    const std::string save = save_directory(db_path);
    // Only a P/DB that is not there is missing: one the run cannot look at
    // is refused, never replaced.
    const auto missing = [&] {
        return !there(looked_up(db_path, db, unknown_name::ENDS_RUN,
                                uf::link_handling::NOT_FOLLOWED)) &&
               folder_there(looked_up(db_path, save));
    };
    if (!missing()) return;
    // Moving is changing: a run that only reads takes the lock exclusive
    // for it, and looks again once it holds it.
    take_lock(db_path, true);
    if (!missing()) return;
    // What is moved back is a set the run can read: nothing is moved
    // otherwise.
    readable_folder(db_path, save);
    check_set_files(db_path, save);
    std_output::impure::put_line_err("Historical database " + db +
                                     " not found; restoring it from " + save);
    uf::rename(save, db, false);
}

// ------------------------------------------------------------ opening

// The name P/DB of the folder that a run which writes opened and read,
// held from its opening on (hold_folder; empty when the run does not
// write): the write moves to P/save this very folder and nothing that was
// put at its name since.
std::string& read_set() {
    static auto& held = *new std::string();
    return held;
}

// The stored window of ids without starting a new inspection; the id file
// must exist under its ".xml" name.
void init_inspection_id_no_auditra(spelling db_path) {
    tables& t = the_tables();
    t.current_database = db_path;
    take_lock(db_path);
    const std::string name = db_file(db_path, current_inspection_id_file_name);
    // A program that only reads reports on the newest stored inspection:
    // where none is stored it has nothing to report.
    if (opens_read_only() && !is_there(db_path, name))
        refuse_place(db_path, "read", "it holds no stored inspection (" + name + " not found)");
    check_is_there(db_path, name);
    const id_record r = read_id_file_of_set(db_path, name);
    t.current_id_record.first_id = r.first_id;
    t.current_id_record.last_id = r.last_id;
    t.previous_inspection_was_partial = false;
}

void load_existing_inspections_table(spelling db_path) {
    tables& t = the_tables();
    cover_inspections(t.current_id_record.first_id, t.current_id_record.last_id + 1);
    if (!is_proper_spelling(db_path)) return;
    lock().check_lock_file(reading_database);
    t.baseline_count = 0;
    const std::string name = with_legacy_fallback(db_path, inspections_file_name);
    if (is_there(db_path, name))
        read_file(name, [&] {
            required(files().read, "reader")(file_kinds::named(inspections_file_name), name,
                                             no_inspection_id);
        });
}

bool same_start_time(spelling a, spelling b) {
    return is_proper_spelling(a) && is_proper_spelling(b) &&
           utils::strings::equal_ignoring_case(utils::spellings::string_ref(a),
                                               utils::spellings::string_ref(b));
}

// An output-only run must be the newest stored inspection; one of the older
// ones ends the program; one not stored becomes a new inspection.
void verify_latest_inspection() {
    const spelling db_path = config().database_path;
    if (!is_proper_spelling(db_path)) return;
    init_inspection_id_no_auditra(db_path);
    load_existing_inspections_table(db_path);
    const id_record ids = the_tables().current_id_record;
    const spelling start = config().start_time;
    if (same_start_time(inspection(ids.last_id).start_time, start)) return;
    for (inspection_id_type id = ids.first_id; id <= ids.last_id; ++id) {
        // An id that Inspections.xml does not describe has no start time
        // and is passed over.
        if (!same_start_time(inspection(id).start_time, start)) continue;
        std_output::impure::put_line_err(
            "This inspection is older than the most-recent inspection stored in the database. "
            "Cannot continue.");
        utils::program_exit::update_error_status(utils::program_exit::errors::fatal_user_error);
        utils::program_exit::exit_program();
    }
    config().output_only = false;
}

void init_inspection_id(spelling db_path) {
    tables& t = the_tables();
    if (!is_proper_spelling(db_path)) {
        t.current_id_record.first_id = 1;
        t.current_id_record.last_id = 1;
        return;
    }
    t.current_database = db_path;
    if (t.current_id_record.first_id == no_inspection_id ||
        t.current_id_record.last_id == no_inspection_id) {
        // Nothing is made in the database folder before its lock is held.
        check_places(db_path);
        uf::make_directory_if_nonexistent(path_of(db_path));
        take_lock(db_path);
        uf::make_directory_if_nonexistent(database_directory(db_path));
    }
    read_set().clear();
    if (!opens_read_only() && !config().output_only) {
        // The set read (or, for a new database, the folder just made) is
        // held from here on; a folder held already is not opened again.
        read_set() = database_directory(db_path);
        (void)utils::output::guarded_folders::hold_folder(read_set());
    }
    const std::string name = with_legacy_fallback(db_path, current_inspection_id_file_name);
    if (!is_there(db_path, name)) {
        t.current_id_record.first_id = 1;
        t.current_id_record.last_id = 1;
        return;
    }
    const id_record r = read_id_file_of_set(db_path, name);
    if (config().output_only) {
        t.current_id_record.last_id = r.last_id;
        if (r.partial_inspection) t.previous_inspection_was_partial = true;
    } else {
        t.current_id_record.last_id = r.last_id + 1;
    }
    t.current_id_record.first_id = r.first_id;
}

void init_entry_in_inspections_table(spelling library_file, spelling output_dir,
                                     bool is_baseline_inspection) {
    const auto& c = config();
    inspection_record& r = inspection(current_id());
    r.inspection_id = current_id();
    r.start_time = c.start_time;
    r.auditra_version = c.auditra_version;
    const std::string library = utils::strings::to_unix(text(library_file));
    r.library_path = intern(uf::get_dev_dir(library));
    r.original_library_path =
        intern(uf::get_dev_dir(utils::strings::to_unix(text(c.original_library_file))));
    r.is_baseline = is_baseline_inspection;
    r.library_file = intern(uf::get_file_name(library));
    r.output_directory = output_dir;
    r.command_line = c.command_line;
    // One partition of several shares the record of the whole inspection;
    // a new inspection's record starts at 0 (inspection records are made
    // that way).
    if (c.partition_count != 0 && !c.split_output_context) return;
    // An output-only run takes the stored record as the current one; without
    // a window id of its own it keeps the one the record's pages were
    // written with.
    if (!(c.output_only && c.unique_window_id_buffer == st::inspection_configuration::no_window_id))
        r.frame_identifier = frame_identifier_of(c.unique_window_id_buffer);
    r.num_class_included = 0;
    r.num_class_skipped = 0;
    r.num_errors = 0;
    r.estimated_number_of_lines = 0;
    r.memory_usage = 0;
    r.elapsed_time = 0;
}

// The name of the kind's file in P/DB: without ".xml" when `legacy` and
// the kind follows its group's naming; for a file a set need not hold, the
// other name when only that exists.  Empty when P/DB holds neither.
std::string stored_file(spelling db_path, const file_kind& kind, bool legacy) {
    const bool without_extension = legacy && kind.legacy_name;
    std::string name = db_file(db_path, kind.name, without_extension);
    if (is_there(db_path, name)) return name;
    if (kind.written != when_written::ALWAYS && kind.legacy_name) {
        name = db_file(db_path, kind.name, !without_extension);
        if (is_there(db_path, name)) return name;
    }
    return {};
}

// Reads the file of the kind from P/DB (stored_file); a missing file is
// passed over or fails as the kind says.
void read_stored(spelling db_path, const file_kind& kind, bool legacy,
                 inspection_id_type ignore_id) {
    const std::string name = stored_file(db_path, kind, legacy);
    if (name.empty()) {
        if (kind.missing == when_missing::FAILS)
            check_is_there(db_path, db_file(db_path, kind.name, legacy && kind.legacy_name));
        return;
    }
    read_file(name, [&] { required(files().read, "reader")(kind, name, ignore_id); });
    if (kind.written != when_written::ALWAYS) read_at_opening().insert(kind.name);
}

// The file group, when its first file exists and it was not read already
// (or was changed since).
void load_existing_files_table(spelling db_path) {
    tables& t = the_tables();
    if (!is_proper_spelling(db_path)) return;
    lock().check_lock_file(reading_database);
    const bool legacy = legacy_names(db_path, file_group::FILES);
    const file_kind& first = file_kinds::first_of(file_group::FILES);
    if (!is_there(db_path, db_file(db_path, first.name, legacy))) return;
    if (t.read_tables.contains(table_kind_enum::FILE_TABLES) &&
        !t.modified_tables.contains(table_kind_enum::FILE_TABLES))
        return;
    const inspection_id_type ignore_id =
        t.previous_inspection_was_partial ? current_id() : no_inspection_id;
    for (const file_kind& k : file_kinds::kinds) {
        if (k.group != file_group::FILES) continue;
        read_stored(db_path, k, legacy, ignore_id);
        // The group counts as read once its first file is.
        if (k.name == first.name) t.read_tables.include(table_kind_enum::FILE_TABLES);
    }
}

// Each file of the message group that exists, in the order of the kinds.
void load_existing_messages(spelling db_path) {
    if (!is_proper_spelling(db_path)) return;
    lock().check_lock_file(reading_database);
    const bool legacy = legacy_names(db_path, file_group::MESSAGES);
    for (const file_kind& k : file_kinds::kinds)
        if (k.group == file_group::MESSAGES) read_stored(db_path, k, legacy, no_id);
}

// Empties the tables an earlier opening in this process read, when they
// were changed since, so that they are read afresh.
void free_old_database_tables() {
    tables& t = the_tables();
    if (!t.read_tables.contains(table_kind_enum::FILE_TABLES) ||
        !t.modified_tables.contains(table_kind_enum::FILE_TABLES))
        return;
    source_files_tables::free_table(t.source_files);
    source_history_tables::free_table(t.source_history);
    gen_file_tables::free_table(t.generated_files);
    id_to_source_file_mappings::remove_all(t.id_to_source_file_mapping);
    id_to_source_history_mappings::remove_all(t.id_to_source_history_mapping);
    message_locator_tables::free_table(t.message_locators);
    id_to_message_locator_mappings::remove_all(t.id_to_message_locator_mapping);
    messages_tables::free_table(t.error_messages);
    messages_tables::free_table(t.annotation_messages);
    messages_tables::free_table(t.subprogram_annotation_messages);
    id_to_message_mappings::remove_all(t.id_to_message_mapping);
    message_history_tables::free_table(t.message_history);
    id_to_message_history_mappings::remove_all(t.id_to_message_history_mapping);
    msg_id_to_msg_history_mappings::remove_all(t.msg_id_to_msg_history_mapping);
    message_status_tables::free_table(t.message_status);
    precondition_tables::free_table(t.preconditions);
    precondition_tables::free_table(t.suspicious_preconditions);
    id_to_precondition_mappings::remove_all(t.id_to_precondition_mapping);
    precondition_check_tables::free_table(t.precondition_checks);
    t.texts_of_shared_messages.clear();
}

// ------------------------------------------------------------ writing

void step(std::string_view name) {
    if (before_write_step()) before_write_step()(name);
}

// Whether the kind's table holds records.
bool holds_records(const file_kind& kind) {
    bool holds = false;
    file_kinds::with_kind(kind, [&]<class Kind>(const Kind&) {
        using holder = typename Kind::holds;
        if constexpr (requires { holder::table(); })
            holds = !holder::tables_type::is_empty(holder::table());
    });
    return holds;
}

// Ends a write with a line on standard error that says why the database
// was not updated: the write fails (UTILS.FAILED) with that line.
[[noreturn]] void not_updated(spelling db_path, const std::string& why) {
    const std::string line = "Historical database " + path_of(db_path) + " was not updated: " + why;
    std_output::impure::put_line_err(line);
    utils::exceptions::raise_exception<not_updated_told>(line);
}

// Ends a write whose rename moved to `to` what another user put at the
// name the run moved from, `found` (not the folder the run held there):
// standard error names it and what was done about it, and the write fails.
[[noreturn]] void foreign_entry_moved(spelling db_path, const std::string& to,
                                      const std::string& found, const std::string& outcome) {
    not_updated(db_path,
                to + " held " + found + " after the run moved its own folder there; " + outcome);
}

// Ends a write that finds at P/DB, just before it moves the set there to
// P/save, `found` in place of the set the run read: nothing is moved,
// standard error says what was found and where the new set is, and the
// write fails.
[[noreturn]] void foreign_set_found(spelling db_path, const std::string& db,
                                    const std::string& found, const std::string& temp) {
    not_updated(db_path, db + " held " + found +
                             " in place of the database this run read; nothing was moved, and "
                             "the new database was left in " +
                             temp + ".");
}

// Ends a write that finds at P/temp `found` in place of the folder it made
// there and writes the new set into: nothing is moved, and the database is
// as it was before the run.
[[noreturn]] void foreign_temp_found(spelling db_path, const std::string& temp,
                                     const std::string& found) {
    not_updated(db_path, temp + " held " + found +
                             " in place of the folder this run made there for the new "
                             "database; nothing was moved.");
}

// What the rename of `from` to `to` moved there instead of the folder the
// run held goes back to `from`; one that cannot go back (something else is
// at `from` now) stays, unless it is a link, which is removed.  Whether
// `to` is free.
bool put_back(const std::string& from, const std::string& to, const std::string& found) {
    namespace guarded = utils::output::guarded_folders;
    if (guarded::rename_entry(to, from, false) == 0) return true;
    return found == "a symbolic link" && guarded::remove_entry(to) == 0;
}

// Flushes the file's (or directory's) contents to the disk, so that a set
// moved into place survives a crash of the machine too.
void sync(const std::string& name) {
    // Never waits: a pipe put at a written file's place holds no run.  A
    // name in the database folder is opened from the folder's handle.
    const int fd =
        utils::output::guarded_folders::open_reached(name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) utils::exceptions::raise_exception<utils::failed>("open " + name + " for fsync");
    const int result = ::fsync(fd);
    const int fsync_error = errno;  // close may change errno
    ::close(fd);
    // EINVAL: the file system cannot sync this kind of file (nothing to lose).
    if (result != 0 && fsync_error != EINVAL)
        utils::exceptions::raise_exception<utils::failed>("fsync " + name + " -- result code = -1");
}

// A copy of the handle of a folder held (hold_folder), closed at scope
// end, so that the write can tell what is at a name after the hold moved
// with a rename or went.
class held_copy {
public:
    explicit held_copy(int fd) : fd_(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) {}
    ~held_copy() {
        if (fd_ != -1) ::close(fd_);
    }
    held_copy(const held_copy&) = delete;
    held_copy& operator=(const held_copy&) = delete;

    int fd() const { return fd_; }
    bool holds() const { return fd_ != -1; }
    // Empty when the folder held is at the name, else what is there.
    std::string found_at(const std::string& name) const {
        return utils::output::guarded_folders::found_at(name, fd_);
    }

private:
    int fd_;
};

// Whether the folder open as `fd` holds no entry.
bool empty_folder(int fd) {
    const int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return false;
    DIR* d = ::fdopendir(listed);
    if (d == nullptr) {
        ::close(listed);
        return false;
    }
    bool empty = true;
    for (const dirent* e = ::readdir(d); empty && e != nullptr; e = ::readdir(d))
        empty = std::string_view(e->d_name) == "." || std::string_view(e->d_name) == "..";
    ::closedir(d);
    return empty;
}

// The folder the write has just made at P/temp, held from here on: the
// new set is written into it through its handle, synced and moved to P/DB,
// whatever is put at P/temp meanwhile.  The system gives no handle on a
// folder it makes: the folder is opened by its name right after, and
// taken only when it is an empty folder of this run's user (or of the
// database folder's owner, whom a file system may make the owner of what
// the run makes), which no other user can put there; anything else ends
// the write, nothing moved.
int hold_new_set(spelling db_path, const std::string& temp) {
    namespace guarded = utils::output::guarded_folders;
    const int fd = guarded::hold_folder(temp);
    struct stat st {};
    struct stat database_folder {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 &&
        (st.st_uid == ::geteuid() ||
         (guarded::look_at_reached(path_of(db_path), database_folder, 0) == 0 &&
          st.st_uid == database_folder.st_uid)) &&
        empty_folder(fd))
        return fd;
    guarded::release_folder(temp);
    const std::string found = guarded::found_at(temp, -1);
    foreign_temp_found(db_path, temp, found == "a folder" ? "a folder it did not make" : found);
}

// P/save is removed before the set read goes there: one that cannot be
// removed ends the write naming it and the system's reason, nothing moved
// and the new set left in P/temp.
void remove_save(spelling db_path, const std::string& save, const std::string& temp) {
    if (!there(
            looked_up(db_path, save, unknown_name::FAILS_WRITE, uf::link_handling::NOT_FOLLOWED)))
        return;
    std::string why;
    try {
        uf::delete_tree(save, &why);
    } catch (const utils::exceptions::exception& e) {
        why = utils::strings::strip_leading_whitespace(why.empty() ? e.message() : why);
        not_updated(db_path, save + " could not be removed (" + why +
                                 "); nothing was moved, and the new database was left in " + temp +
                                 ".");
    }
}

}  // namespace

file_access xml_file_access() {
    return {xml_files::read_inspection_id, xml_files::read_inspection_ids, xml_files::read,
            xml_files::write};
}

file_access& files() {
    static auto& f = *new file_access(xml_file_access());
    return f;
}

std::function<void(std::string_view)>& before_write_step() {
    static auto& hook = *new std::function<void(std::string_view)>();
    return hook;
}

std::string database_directory(spelling db_path) { return path_of(db_path) + "/DB"; }
std::string temp_directory(spelling db_path) { return path_of(db_path) + "/temp"; }
std::string save_directory(spelling db_path) { return path_of(db_path) + "/save"; }

inspection_id_type first_stored_id() { return the_tables().current_id_record.first_id; }

void check_stored_window(const id_record& r, std::string_view id_file,
                         std::string_view inspections_file) {
    check_ids(r, id_file);
    const std::string name(inspections_file);
    std::vector<inspection_id_type> ids = read_file(
        name, [&] { return required(files().read_inspection_ids, "inspection ids reader")(name); });
    std::sort(ids.begin(), ids.end());
    const std::string window = std::to_string(r.first_id) + " .. " + std::to_string(r.last_id) +
                               " of " + std::string(utils::files::get_file_name(id_file));
    inspection_id_type expected = r.first_id;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const inspection_id_type id = ids[i];
        if (id < r.first_id || id > r.last_id)
            inconsistent(
                name, "inspection " + std::to_string(id) + " is outside the inspections " + window);
        if (i > 0 && id == ids[i - 1])
            inconsistent(name, "inspection " + std::to_string(id) + " is described twice");
        if (id != expected) break;
        ++expected;
    }
    if (expected <= r.last_id)
        inconsistent(name, "inspection " + std::to_string(expected) + " of the inspections " +
                               window + " is not described");
}

id_record latest_stored_id_record(spelling db_path) {
    const std::string name = with_legacy_fallback(db_path, current_inspection_id_file_name);
    check_is_there(db_path, name);
    return read_id_file(name);
}

void init_historical_database(spelling db_path, bool partial_inspection, spelling library_file,
                              spelling output_dir, bool is_baseline_inspection) {
    in_pool in_database(database_pool());
    tables& t = the_tables();
    free_old_database_tables();
    read_at_opening().clear();
    t.current_id_record.partial_inspection = partial_inspection;
    // What the files of a set hold is checked while they are read; a set
    // that fails is refused as a whole before anything is written.
    bool set_present = false;
    const auto reading = [&](auto&& step) {
        try {
            step();
        } catch (const unreadable_file& e) {
            refuse_place(db_path, "read", e.message());
        } catch (const inconsistent_set& e) {
            refuse(db_path, e.message());
        } catch (const input_sources::streams::parse_error& e) {
            if (!set_present) throw;
            refuse(db_path, e.message());
        } catch (const input_sources::streams::invalid_encoding& e) {
            if (!set_present) throw;
            refuse(db_path, e.message());
        } catch (const utils::constraint_error& e) {
            if (!set_present) throw;
            refuse(db_path, e.message());
        } catch (const utils::file_not_found& e) {
            if (!set_present) throw;
            refuse(db_path, e.message());
        }
    };
    reading([&] {
        if (is_proper_spelling(db_path)) {
            take_lock(db_path);
            recover_saved_database(db_path);
            const std::string db = database_directory(db_path);
            if (readable_folder(db_path, db)) check_set_files(db_path, db);
            set_present = check_complete_set(db_path);
        }
        if (config().output_only) verify_latest_inspection();
        init_inspection_id(db_path);
        load_existing_inspections_table(db_path);
    });
    init_entry_in_inspections_table(library_file, output_dir, is_baseline_inspection);
    inspection(current_id()).library_path =
        intern(uf::get_dev_dir(utils::strings::to_unix(text(library_file))));
    reading([&] {
        load_existing_files_table(db_path);
        load_existing_messages(db_path);
    });
    t.stored_last_id = no_inspection_id;
    reinit_partition_files();
}

bool& opens_read_only() {
    static bool read_only = false;
    return read_only;
}

void write_out_database(spelling db_path) {
    namespace guarded = utils::output::guarded_folders;
    if (config().output_only) return;
    in_pool in_database(database_pool());
    const std::string temp = temp_directory(db_path);
    const std::string save = save_directory(db_path);
    const std::string db = database_directory(db_path);
    lock().check_lock_file(writing_database);
    if (!lock().held_exclusive())
        utils::exceptions::raise_exception<utils::program_error>(
            std::string(writing_database) + ": the lock of " + path_of(db_path) +
            " is not held exclusive");

    step("delete temp");
    if (there(looked_up(db_path, temp, unknown_name::FAILS_WRITE))) uf::delete_tree(temp);
    step("make temp");
    uf::make_directory(temp);
    // The folder the set is written into: what the rename below moves to
    // P/DB must be this very folder.
    const held_copy written_set(hold_new_set(db_path, temp));

    std::vector<std::string> written;
    for (const file_kind& k : file_kinds::in_write_order) {
        // The preconditions and the users' message statuses that were read
        // go into the new set too, so that no write loses them.
        if (k.written != when_written::ALWAYS && !read_at_opening().contains(k.name) &&
            !(k.written == when_written::WHEN_KEPT && holds_records(k)))
            continue;
        // Last: a set in P/temp with its id file is complete.
        if (k.group == file_group::INSPECTION_ID) {
            if (const std::string found = written_set.found_at(temp); found == "nothing")
                utils::exceptions::raise_exception<utils::file_not_found>(temp +
                                                                          ": no such directory");
            else if (!found.empty())
                foreign_temp_found(db_path, temp, found);
        }
        step(k.name);
        written.push_back(temp + "/" + std::string(k.name));
        required(files().write, "writer")(k, written.back());
    }

    step("sync");
    for (const std::string& name : written) sync(name);
    // The folder itself, through its handle.
    if (::fsync(written_set.fd()) != 0 && errno != EINVAL)
        utils::exceptions::raise_exception<utils::failed>("fsync " + temp + " -- result code = -1");

    bool saved = false;
    // The set that goes to P/save is the one this run opened and read: what
    // another user put at P/DB since stays there, and so does the new set
    // in P/temp.  A run that holds none (the folder could not be held)
    // holds what is at P/DB now, and looks after the move at what it moved.
    int read = read_set() == db ? guarded::held_folder(db) : -1;
    const bool at_db = read != -1 || there(looked_up(db_path, db, unknown_name::FAILS_WRITE,
                                                     uf::link_handling::NOT_FOLLOWED));
    if (read == -1 && at_db) read = guarded::hold_folder(db);
    const held_copy previous(read);
    if (at_db) {
        if (const std::string found = previous.found_at(db); !found.empty())
            foreign_set_found(db_path, db, found, temp);
        // Nor is anything moved while P/temp holds another folder than the
        // new set.
        if (const std::string found = written_set.found_at(temp); !found.empty())
            foreign_temp_found(db_path, temp, found);
        step("move DB to save");
        remove_save(db_path, save, temp);
        uf::rename(db, save, true);
        saved = true;
        // What the rename moved from P/DB goes back there when it was a
        // link put there just before; anything else at P/save now is no
        // set this run moved, and is left where it is.
        if (const std::string found = previous.found_at(save); !found.empty())
            foreign_entry_moved(db_path, save, found,
                                found != "a symbolic link"
                                    ? "it is not the database this run moved, and was left there."
                                : put_back(db, save, found)
                                    ? "it was put back at " + db + "."
                                    : "it could not be put back at " + db + ".");
    } else if (const std::string found = written_set.found_at(temp); !found.empty()) {
        foreign_temp_found(db_path, temp, found);
    }
    // The set this run moved to P/save, and nothing else, goes back to P/DB
    // when P/DB is free; whether it went.
    const auto save_back = [&] {
        return saved && previous.found_at(save).empty() &&
               guarded::rename_entry(save, db, false) == 0;
    };
    step("move temp to DB");
    try {
        uf::rename(temp, db, false);
    } catch (...) {
        // Never leave the path without P/DB when the previous set can go
        // back; the next opening moves it back otherwise.
        try {
            (void)save_back();
        } catch (...) {
        }
        throw;
    }
    if (const std::string found = written_set.found_at(db); !found.empty()) {
        // The database as it was before this run goes back to P/DB.
        const bool free = put_back(temp, db, found);
        std::string outcome =
            free ? "it was put back at " + temp : "it could not be put back at " + temp;
        if (!saved)
            outcome += ".";
        else if (free && save_back())
            outcome += ", and " + db + " holds the database as it was before this run.";
        else if (previous.found_at(save).empty())
            outcome += "; " + save + " holds the database as it was before this run.";
        else
            outcome += "; the database as it was before this run is at neither " + db + " nor " +
                       save + ".";
        foreign_entry_moved(db_path, db, found, outcome);
    }
    // A later write of this process moves the set it wrote, held at P/DB
    // since the rename.
    read_set() = db;
    sync(path_of(db_path));
    // Other runs may read the new set now, none may write it until this
    // process ends.
    lock().share();
}

}  // namespace db::xml::database::life_cycle
