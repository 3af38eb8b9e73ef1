// Source files inside .jar, .zip, .war and .sar archives.
//
// Each archive is opened once per run and kept, with its directory of
// members, in a cache keyed by the archive's file name exactly as given
// (names differing in case are different archives).  Members are looked up
// with exact case and extracted whole into memory.  Stored and deflated
// members are read; members compressed with the legacy shrink, reduce or
// implode methods (or any other method the reader lacks) and encrypted
// members are refused as unreadable.
//
// A member's recorded size is not trusted: memory grows with the bytes
// actually read, a recorded size that the compressed data cannot produce is
// refused before anything is read, and no member larger than
// max_member_size is returned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/exceptions.hpp"
#include "utils/spellings.hpp"

struct zip;

namespace utils::zip_files {

// An archive that cannot be opened or whose data is damaged.
UTILS_DECLARE_EXCEPTION(zip_file_error, exceptions::exception, "UTILS.ZIP_FILES.ZIP_FILE_ERROR");
// A member whose compression method cannot be read.
UTILS_DECLARE_EXCEPTION(unreadable_member, zip_file_error, "UTILS.ZIP_FILES.UNREADABLE_MEMBER");

// Modification time of the archive file, in seconds.
using timestamp = std::int64_t;

// The largest member extracted (256 MiB); a larger one is refused with
// zip_file_error.
inline constexpr std::uint64_t max_member_size = std::uint64_t{256} << 20;

class zip_file {
public:
    zip_file(const zip_file&) = delete;
    zip_file& operator=(const zip_file&) = delete;
    virtual ~zip_file() = default;

    // The whole contents of the member, followed by one NUL when add_nul.
    // A missing member raises UTILS.FILE_NOT_FOUND; an unreadable one
    // unreadable_member; damaged data, or a member larger than
    // max_member_size, zip_file_error.
    virtual std::string extract_file(std::string_view sub_file_name, bool add_nul);
    // The same; time receives the archive's time stamp (also when the
    // extraction fails).
    virtual std::string extract_file(std::string_view sub_file_name, bool add_nul, timestamp& time);
    // Appends name & "/" & member for every member matching pattern, in the
    // archive's order.  An archive without members raises
    // UTILS.FILE_NOT_FOUND (" <pattern>: file not found").  The three flags
    // have no effect.
    virtual void expand_wildcard(std::string_view pattern, bool walk_subdirectories,
                                 bool include_dir, bool sort_them,
                                 std::vector<std::string>& result);

    const std::string& name() const { return name_; }
    timestamp time() const { return time_; }

private:
    friend zip_file& get_zip_file(std::string_view zip_file_name);
    friend void close_all();
    zip_file(std::string name, ::zip* info, timestamp time, std::uint64_t bytes)
        : name_(std::move(name)), info_(info), time_(time), bytes_(bytes) {}

    std::string name_;
    ::zip* info_;
    timestamp time_;
    // Length of the archive file when it was opened: no member's compressed
    // data can be longer.
    std::uint64_t bytes_;
};

// The cached archive of that exact name; the first request opens it and
// reads its directory (an archive that cannot be read raises zip_file_error
// and nothing is cached).
zip_file& get_zip_file(std::string_view zip_file_name);
zip_file& get_zip_file(spellings::spelling zip_file_name);

// The member's contents, as zip.extract_file does.
std::string extract_file(zip_file& zip, spellings::spelling sub_file_name, bool add_nul);
std::string extract_file(zip_file& zip, spellings::spelling sub_file_name, bool add_nul,
                         timestamp& time);

// Creates the cache and its pool "Zip_Pool".  Idempotent.
void initialize();

// Releases every cached archive (references from get_zip_file dangle).
void close_all();

}  // namespace utils::zip_files
