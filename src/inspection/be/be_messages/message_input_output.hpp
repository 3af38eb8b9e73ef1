// Reading message files: the inspection record into the global
// configuration, and the messages into one message pool per source file,
// in a mapping keyed by the source file's long name.
#pragma once

#include <exception>
#include <string_view>
#include <vector>

#include "st/languages.hpp"
#include "utils/exceptions.hpp"
#include "utils/hash_mappings_lim.hpp"
#include "utils/messages.hpp"
#include "utils/spellings.hpp"

namespace be::be_messages::message_input_output {

using utils::spellings::spelling;

// The messages of one source file.
struct messages_per_file {
    explicit messages_per_file(spelling name);

    spelling long_file_name;
    utils::messages::message_pool messages;
    spelling nick_name = utils::spellings::no_spelling;
    spelling other_nick_name = utils::spellings::no_spelling;
    spelling language_name = utils::spellings::no_spelling;
    spelling package_name = utils::spellings::no_spelling;
    spelling file_exists_on_disk = utils::spellings::no_spelling;
    spelling file_approx_num_lines = utils::spellings::no_spelling;
    std::vector<spelling> generated_files;
};

struct hash_file_name {
    utils::hash_value operator()(spelling s) const { return utils::spellings::hash_spelling(s); }
};
struct same_file_name {
    bool operator()(spelling a, spelling b) const { return a == b; }
};

// Long file name to its messages.  Names differing only in letter case hash
// alike, so the iteration order (by the names' case-insensitive class
// numbers, then insertion) is the order of listings and database writes.
// Each entry lives on the heap and is never freed: its message pool must
// outlive whatever region the mapping's nodes are in.
using file_name_to_messages_mappings =
    utils::hash_mappings_lim::instance<spelling, messages_per_file*, hash_file_name, same_file_name,
                                       "File_Name_To_Messages_Mappings">;
using file_name_to_messages_mapping = file_name_to_messages_mappings::mapping;

// True when the mapping has no storage or no element.
bool is_empty(const file_name_to_messages_mapping* mapping);
// Frees a mapping made by read_all_messages: every entry with its message
// pool, the mapping's nodes and buckets, and the mapping; then sets the
// pointer to null.  Null does nothing.  The pool that was current during the
// read must still exist.
void free_all_messages(file_name_to_messages_mapping*& mapping);

struct inspection_info_record {
    st::languages::all_source_language default_lang =
        st::languages::all_source_language::UNDEFINED_LANGUAGE;
    file_name_to_messages_mapping* all_messages = nullptr;
    // The source files left out, each with the CONSTRAINT_ERROR that names
    // the message file, the file and the name refused.
    std::vector<std::exception_ptr> refused_files;
};

// Fills st::inspection_configuration::inspection() from the file's
// Inspection_Record; messages are passed over.
void read_inspection_info(std::string_view file_name);

// A file that is not well-formed XML raises
// input_sources::streams::parse_error naming the file, line and column; any
// other violation of the format raises CONSTRAINT_ERROR naming the file and
// the group and message where it was found.  Violations include a partition
// number or count beyond message_file_format::max_partition_count and a
// partition number beyond the record's count.  A source file whose
// File_Name, Nick_Name or Package_Name st::output_paths refuses as a part of
// a path is left out: its group is passed over and the refusal kept in
// refused_files, and the rest of the file is read.

// Reads the whole file: the inspection record again, then every source
// file's messages into a new mapping, which the caller frees with
// free_all_messages.  `messages` is the caller's working pool; it is empty
// again when the call returns.  A read that fails frees its mapping; the
// messages of the group it failed in stay in the working pool, their kinds
// gone with the mapping, until the next read or a clean drops them unread.
inspection_info_record read_all_messages(std::string_view file_name,
                                         utils::messages::message_pool* messages);

// Holds a read's record and frees its mapping with free_all_messages when it
// goes, however the use of the messages ends.
struct freed_at_end {
    freed_at_end() = default;
    freed_at_end(const freed_at_end&) = delete;
    freed_at_end& operator=(const freed_at_end&) = delete;
    ~freed_at_end() { free_all_messages(record.all_messages); }

    inspection_info_record record;
};

}  // namespace be::be_messages::message_input_output
