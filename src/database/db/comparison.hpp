// The comparison (old) inspection of a run, against which every stored
// message shows as unchanged, added or dropped, and the presence of stored
// messages in inspections.  Everything goes through db::the_handle().
#pragma once

#include <string>

#include "db/db_handle.hpp"

namespace db {

// Chosen once per opening of the handle and kept in it.  A cutoff that was
// given (the option or the inspection record) and lies in first stored ..
// current - 1 is the comparison inspection.  A cutoff outside that range
// gives "Ignoring -cutoff; the value specified is not valid", a cutoff
// without a database path "Ignoring -cutoff; requires a Database_Dir to be
// specified in the library file." (one line on standard error, and in the
// log when logging); then, as without a cutoff, the baseline rule with one
// baseline back for a baseline run and two otherwise.
inspection_id_type determine_inspection_id_for_old();
// Whether the inspection is in the message's range; false for
// no_inspection_id.
bool message_appears_in_inspection(inspection_id_type inspection_id, const message_record& msg);
// Present in the current inspection and not in the comparison inspection
// (a message that came back after vanishing is new again).
bool message_is_new_or_regression(const message_record& msg);
// The start time of the first inspection that held the message.
std::string date_of_first_appearance(const message_record& msg);
// The stored name of the version's source file, made full with the library
// directories stored for the inspection unless it is absolute: the library
// path, then the original library path when the two differ, then the name.
spelling source_file_long_name(inspection_id_type insp, const source_history_record& hist);

}  // namespace db
