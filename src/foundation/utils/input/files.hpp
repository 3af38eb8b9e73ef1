// Input files: a handle over an operating-system file descriptor, read in
// blocks, with its length, time stamp and position.
#pragma once

#include "utils/exceptions.hpp"
#include "utils/files.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace utils::input::files {

class basic_file {
public:
    basic_file() = default;
    basic_file(const basic_file&) = delete;
    basic_file& operator=(const basic_file&) = delete;
    virtual ~basic_file() = default;

    // One read of up to data.size() bytes; returns the number read.  Fewer
    // than asked sets end_of_file; a failed read is a CONSTRAINT_ERROR.
    virtual std::size_t read(std::span<std::byte> data);
    virtual std::size_t read(std::span<char> data);
    virtual std::string name() const = 0;

    int fd = -1;  // -1 when closed
    bool end_of_file = false;
};

class file : public basic_file {
public:
    // An unopened file.
    file() = default;
    // Opens `name`; UTILS.FILE_NOT_FOUND when that fails.
    explicit file(std::string_view name);
    ~file() override;

    // The name the file was opened under, else "<unknown input file name>".
    std::string name() const override;
    // The file's length; UTILS.FILE_TOO_BIG when it does not fit a
    // non-negative 32-bit integer.
    virtual std::int32_t length() const;
    virtual utils::files::timestamp get_timestamp() const;
    // Seeks `by` bytes from the current position.
    virtual void move_index(std::int64_t by);

    std::string file_name;
};

// Opens `name` for reading; raises UTILS.FILE_NOT_FOUND with
// name & ": file not found".
void open(file& f, std::string_view name);
// The same; `mode` is ignored.
void open(file& f, int mode, std::string_view name);
inline std::size_t read(basic_file& f, std::span<char> data) { return f.read(data); }
inline std::size_t read(basic_file& f, std::span<std::byte> data) { return f.read(data); }
// Reads exactly data.size() bytes: a shorter read is a failed assertion.
void read_full(basic_file& f, std::span<char> data);
void read_full(basic_file& f, std::span<std::byte> data);
inline std::string name(const basic_file& f) { return f.name(); }
inline std::int32_t length(const file& f) { return f.length(); }
inline utils::files::timestamp get_timestamp(const file& f) { return f.get_timestamp(); }
// Seeks to byte `to`, 1 being the first byte; clears end_of_file.
void set_index(file& f, std::int64_t to);
// Seeks `by` bytes from the current position; clears end_of_file.
inline void move_index(file& f, std::int64_t by) { f.move_index(by); }
// Closes when open; harmless when closed.
void close(basic_file& f);

}  // namespace utils::input::files
