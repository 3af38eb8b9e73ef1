// The life cycle of the history database kept in a directory P: a run opens
// it (its inspection id, then the stored tables, read from P/DB) and at its
// end writes it back.  P/DB is opened once, when the run first looks into
// it, and held (utils::output::guarded_folders::hold_folder): every file of
// the set is checked and read through that handle, and the set that goes
// to P/save is that folder, whatever is put at the name P/DB meanwhile.
//
// A write puts a complete new set of files into P/temp, moves P/DB to
// P/save and P/temp to P/DB; so P/DB is always a complete set.  A write that
// fails or is killed leaves P/DB as it was, or (between the two moves) the
// previous set in P/save only, which the next opening moves back.
//
// Runs on one database are kept apart by an advisory lock on P/DB_Lock,
// taken at the opening before anything of P is looked at: exclusive by a
// run that may write, shared by one that only reads (see
// opens_read_only).  A run that finds the lock taken says so in one line on
// standard error and waits; after utils::file_locking::wait_limit() it
// ends with a line saying that the database is in use, and status 29,
// having read and written nothing.  After the write the lock is kept
// shared to the end of the process, so that what the run starts (the
// annotation report) reads the set it wrote.
//
// A link at the place of a file of the set (under either of its names), or
// a pipe or device there, ends the run with status 29 and a line naming
// it, before anything of the set is read.
//
// Only a P/DB that is not there is a missing database.  Anything but a
// folder at P/DB, a P/DB or a file of it that the run may not open or read
// (or a P/save that would be moved back to P/DB), and a name the system
// cannot tell about end the run with status 29 and a line naming it and
// the system's reason; nothing of P is moved, removed or written.
//
// A set in P/DB that is not one the program wrote is refused before
// anything is read into the tables or written: a file of the set missing
// while others exist, an Inspections.xml that does not describe exactly the
// ids of the id file, ranges outside those ids, rows naming records that
// are not stored, records lacking a value the writer needs to write them
// back, messages of a kind that is never written (input, output and
// new-object annotations), and any file whose contents do not read.
// Two lines on standard error name the file and the fault, and how to go
// back to the previous set (P/save) where that loses no inspection of
// P/DB, else which inspections each holds; the program ends with status
// 110 (database fatal error).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/xml/database.hpp"
#include "db/xml/database/file_kinds.hpp"
#include "utils/exceptions.hpp"

namespace db::xml::database::life_cycle {

// The failure of a write that has already said on standard error why the
// database was not updated (what another user put at DB, temp or save, or
// a save that could not be removed): reported as UTILS.FAILED, and its
// caller need not say the reason again.
class not_updated_told : public utils::failed {
public:
    using utils::failed::failed;
};

// How the life cycle reads and writes the database files, each operation
// taking the file's full name; the tables read or written are those of
// the_tables() (as xml_files::read and xml_files::write do).  `read` keeps
// the ids of the stored window other than ignore_id; for Inspections.xml it
// adds the baselines it reads to baseline_count.
struct file_access {
    std::function<id_record(std::string_view)> read_inspection_id;
    // The ids of the records of Inspections.xml, read before the records.
    std::function<std::vector<inspection_id_type>(std::string_view)> read_inspection_ids;
    std::function<void(const file_kinds::file_kind&, std::string_view,
                       inspection_id_type ignore_id)>
        read;
    std::function<void(const file_kinds::file_kind&, std::string_view)> write;
};

// The reads and writes of the XML database files.
file_access xml_file_access();
// The reads and writes the life cycle uses, first those of the XML files
// (PROGRAM_ERROR from an operation that none was given for).
file_access& files();

// Called with a short name of each step of a write before it is taken
// ("delete temp", "make temp", each file name, "sync", "move DB to save",
// "move temp to DB"); does nothing unless a test sets it.
std::function<void(std::string_view step)>& before_write_step();

// Whether the program only reads the database (annotations): its lock is
// shared, and a database path that holds no stored inspection ends the
// run, output-only as it is, with a line naming the missing id file and
// status 29.  False at start.
bool& opens_read_only();

// Opens the database for the run (inspection id 1 and empty tables without
// a database path).  An output-only run is first checked against the stored
// inspections: the newest one stays output-only, an older one ends the
// program with "This inspection is older than the most-recent inspection
// stored in the database. Cannot continue." on standard error and status
// 27, any other becomes a new inspection.  A P/save without P/DB is moved
// back to P/DB first, with a line on standard error.
void init_historical_database(spelling db_path, bool partial_inspection, spelling library_file,
                              spelling output_dir, bool is_baseline_inspection);

// Writes every table back (nothing output-only): the twelve files, the
// preconditions file when there are preconditions or the opening read one,
// and the message statuses the opening read, each file written from its
// table.  The files are written into the folder the write makes at
// P/temp, through the handle it opens on it right after (an empty folder
// of the run's, else the write fails, nothing moved), and synced and moved
// to P/DB through that handle too.  When moving the new set into place
// fails, the set this run moved to P/save goes back to P/DB and the
// failure propagates.  Before its renames the run looks whether P/DB holds
// the set it read and P/temp the new set, and after each of them (P/DB to
// P/save, P/temp to P/DB) whether what now holds the new name is the
// folder it meant to move: when another user of the database folder put
// something else at a name meanwhile, nothing is moved, or what the rename
// moved instead is put back where it can be (a link put at P/DB goes back
// there, and only the set this run moved to P/save goes back to P/DB),
// standard error names what was found, and the write fails
// (UTILS.FAILED).  So does a P/save that cannot be removed to make room,
// named with the reason.
void write_out_database(spelling db_path);

// The oldest stored inspection id.
inspection_id_type first_stored_id();
// The opening's checks of a stored set's window of ids, `r` as read from
// the id file `id_file`: a usable window (CONSTRAINT_ERROR otherwise) that
// the Inspections.xml `inspections_file` describes exactly, each id once
// (DB.XML.DATABASE.INCONSISTENT_SET naming that file and the fault
// otherwise).  The records of the set are sized by the window only after.
void check_stored_window(const id_record& r, std::string_view id_file,
                         std::string_view inspections_file);
// The id file's record (the name without ".xml" when only that exists);
// UTILS.FILE_NOT_FOUND "<name>: file not found" when neither exists.
id_record latest_stored_id_record(spelling db_path);

// The directories of database path P: P/DB, P/temp, P/save.
std::string database_directory(spelling db_path);
std::string temp_directory(spelling db_path);
std::string save_directory(spelling db_path);

}  // namespace db::xml::database::life_cycle
