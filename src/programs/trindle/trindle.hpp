// The main procedure of trindle, run after start-up and the option parse.
#pragma once

namespace trindle {

// One run over the message directory named on the command line: the
// inspection records of every message file (pass 1), the database opened,
// each message file's listings and database entries (pass 2), the HTML of
// every partition read without failure, the database finished and written,
// the race-condition summaries, the annotation report program, the
// expected statistics and the closing log lines.  The process ends with
// the worst status of the run.
void run();

}  // namespace trindle
