// Merging the messages of one source file of the current run into the
// history database, so that a later run recognises each message again.
//
// A stored message is known by its locator (module and procedure), kind,
// key and repetition number KEY_SEQ.  The key is the one its message file
// gives; where the kind's keys hold no line number (a dead store's whole
// key, a check's assertion) one that the file's key carries there is taken
// out, as the reader of the stored messages takes it out of the keys older
// writers stored.  For checks, errors and warnings the first message of a
// key in a file gets KEY_SEQ 1; each later one takes the first KEY_SEQ
// given so far whose stored occurrence in this file version lies on the
// same line, or the next number when none does.  Two messages
// of one key on one line thus merge, and messages reported in another order
// than their lines exchange identities.  Annotations of one key share
// KEY_SEQ 1.  Input, output and new-object annotations are not stored
// (their locator is).
#pragma once

#include "db/db.hpp"
#include "utils/messages.hpp"

namespace db {

// Whether the message of the current run levels strictly higher than the
// stored record; the report layer installs the patterns' comparison.  Until
// then no message levels higher, so a stored check keeps its attributes.
using higher_probability_function = bool (*)(const utils::messages::message& bem,
                                             const message_record& dbm);
higher_probability_function set_higher_probability_function(higher_probability_function f);

// Merges every message of the pool, in pool order, inside the database
// pool.  The files of the partition must have been added before.
void add_messages(utils::messages::message_pool& file_messages);

// Merges one message, the msg_index-th of its pool; key_mapping holds the
// highest KEY_SEQ given to each key of the file so far.
void add_message(const utils::messages::message& m, utils::natural msg_index,
                 message_key_to_seq_mappings::mapping& key_mapping);

}  // namespace db
