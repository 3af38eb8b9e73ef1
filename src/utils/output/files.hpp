// Output files: a handle over an operating-system file descriptor, written
// with whole strings.
//
// Writes are complete or fail: a partial write continues with the rest and
// an interrupted one is repeated; only a real error raises.  A file is
// closed at the end of its scope (best effort); `close` on the normal path
// reports a failure to close.
#pragma once

#include "utils/exceptions.hpp"
#include "utils/files.hpp"

#include <string>
#include <string_view>

namespace utils::output::files {

class basic_file {
public:
    basic_file() = default;
    basic_file(const basic_file&) = delete;
    basic_file& operator=(const basic_file&) = delete;
    virtual ~basic_file() = default;

    // The name failure messages give the file.
    virtual std::string name() const = 0;

    int fd = -1;  // -1 when not open
};

class file : public basic_file {
public:
    // An unopened file.
    file() = default;
    // Creates `name`, truncating an existing file.
    explicit file(std::string_view name);
    // Closes the descriptor if still open; a failure there goes unreported
    // (use `close` to see it).
    ~file() override;

    // The name the file was last created or appended under, else the name
    // given at creation, else "<unknown output file name>".
    std::string name() const override;
    virtual utils::files::timestamp get_timestamp() const;

    std::string given_name;  // given at creation (empty: none)
    std::string file_name;   // the name last opened
};

// A file created without a name.
using unopened_file = file;

// Opens `name` for writing.  must_not_exist: fail when the file exists;
// otherwise create it or truncate it.  Raises UTILS.CANNOT_CREATE_FILE with
// the name, ":Errno" and the error number (" a.txt:Errno 13").
void create(file& f, std::string_view name, bool must_not_exist = false);
// Opens `name` for appending, creating it when missing.  Raises
// UTILS.CANNOT_CREATE_FILE with name & ": cannot append".
void append(file& f, std::string_view name);
// Writes all of `data`.  Raises PROGRAM_ERROR with name & ": cannot write"
// when the system refuses.
void write(basic_file& f, std::string_view data);
// Closes when open; closing twice is harmless.  Raises PROGRAM_ERROR with
// name & ": cannot close" when the system reports a failure (the data may
// not have reached the file).
void close(file& f);
// Modification time of the open file.
utils::files::timestamp get_timestamp(const file& f);

}  // namespace utils::output::files
