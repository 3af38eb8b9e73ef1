// Reading the message patterns file: an XML document whose Message_Rule
// elements (at any depth below the root) each hold a Message_Pattern with
// Bool_Specifier, String_Specifier and Computed_Specifier elements.
#pragma once

#include <string_view>

#include "st/message_patterns.hpp"
#include "utils/exceptions.hpp"

namespace st::message_patterns::xml_files {

// Any fault of the file: unreadable, not well-formed, a required attribute
// missing, a value that is not one of its literals, a bad count, a rule
// without pattern, more or fewer specifier elements than a non-zero count,
// a String_To_Match that is malformed or stands for too many alternatives.
// The message says what is wrong and where, on one line: "<file>: cannot
// open: <system's reason>", "<file>:<line>:<column>: <parser's finding>",
// or for a fault of an element "<file>:<line>:<column>: Message_Rule <n>:
// <what>" with the position of the element's start tag (column in
// characters) and the rule's number in document order, from 1.
UTILS_DECLARE_EXCEPTION(patterns_file_error, utils::exceptions::exception,
                        "ST.MESSAGE_PATTERNS.XML_FILES.PATTERNS_FILE_ERROR");

// The rule table of the file, made in the current pool.  A String_To_Match
// that is not a valid glob pattern prints "Compilation of regular
// expression <pattern> failed." and fails the read.  The parser loads no
// document type, expands no entity and uses no network.
const rule_array* read_rule_table(std::string_view file_name);

}  // namespace st::message_patterns::xml_files
