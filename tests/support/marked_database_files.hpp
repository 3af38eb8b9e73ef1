// Stand-in readers and writers of the history database files that keep
// only the inspection ids and the inspection records, and mark every file
// with the run that wrote it, so that a test can tell a complete set from a
// mixed or half-written one.  Each file holds "run <id>", its records and
// "end"; a file without its "end" line is refused as half-written.  A
// file whose records no run changes (the message statuses) is written
// back as it was read, mark and all.
#pragma once

#include <map>
#include <string>

#include "db/db.hpp"

namespace test_support::marked_database_files {

// Makes the life cycle use them and forgets the files read.
void install();
// Every file read since install: its simple name -> the run that wrote it.
std::map<std::string, db::inspection_id_type>& runs_read();

}  // namespace test_support::marked_database_files
