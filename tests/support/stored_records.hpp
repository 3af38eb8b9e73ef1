// The records of a history database file as values that compare across
// layouts, so that what a set held when it was read can be looked for in
// what the program wrote back.  A record is an element of its file's record
// kind (a "Msg" or "Hist" occurrence in Message_History.xml, with the
// attributes of its "Msg"): each attribute that its kind declares, with its
// value converted as the reader converts it (numbers as numbers, literals
// of an enumeration as their position, Booleans in one letter case), and
// the inspection ids its range gives, on the element or in its "Ids"
// children.  A value that is written only when given and is not given (a
// FALSE Baseline, an empty Rev) is no value: the writer leaves it out.
// Attributes that only older writers gave and that the program keeps
// elsewhere (a message's Proc and Module, "Procedure") are not compared,
// nor is a key that older writers spelled with the kind as a comment, which
// the reader rewrites; line numbers are taken out of a key where the reader
// takes them out (be::be_messages::strip_line_numbers_by_kind).
#pragma once

#include <string>
#include <string_view>

namespace test_support::stored_records {

// The first record of `input`, a file of the history database whose simple
// name is `name` ("Source_Files.xml", ...), that no record of `written`
// (the file the program wrote from what it read) holds whole: every value
// of the record and every id of its range.  Shown as its values; "" when
// every record of the input is found.
std::string lost_in_write_back(std::string_view name, const std::string& input,
                               const std::string& written);

// The same for `written` written by a run that read `input`, which adds
// records and inspection ids and may change values: the first record of
// `input` that no record of `written` holds under its own id (a source
// file's File_Id, a message's Msg_Id, an occurrence's Hist_Id, a generated
// file's Name, ...) with every inspection id of its range.  A record that
// gives no own id is not looked for.
std::string lost_in_run(std::string_view name, const std::string& input,
                        const std::string& written);

}  // namespace test_support::stored_records
