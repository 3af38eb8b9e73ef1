// One-call reads of whole files.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "utils/files.hpp"
#include "utils/strings.hpp"

namespace utils::input::files {
class basic_file;
}

namespace utils::input::whole {

// The whole file; with add_nul one NUL character is appended.
// UTILS.FILE_NOT_FOUND "<name>: file not found" when it cannot be opened;
// UTILS.FILE_TOO_BIG when it is 2 GiB or more ("<name>: file too big");
// STORAGE_ERROR when memory for its contents cannot be had
// ("<name>: not enough memory to read the file (<length> bytes)").
std::string read_file(std::string_view name, bool add_nul = false);

struct contents_and_time {
    std::string contents;
    utils::files::timestamp time;
};
// The same with the file's time stamp.  The file is read again when its
// time stamp changed while it was being read, so contents and time agree.
contents_and_time read_file_with_timestamp(std::string_view name, bool add_nul = false);

// The same into a new heap string in the current pool (failures as above).
strings::string_ptr read_file_to_heap(std::string_view name, bool add_nul = false);

struct heap_contents_and_time {
    strings::string_ptr contents;
    utils::files::timestamp time;
};
heap_contents_and_time read_file_to_heap_with_timestamp(std::string_view name,
                                                        bool add_nul = false);

// One read of the open file into contents; the number of bytes read.
std::size_t read_whole_file(input::files::basic_file& f, std::span<char> contents);

}  // namespace utils::input::whole
