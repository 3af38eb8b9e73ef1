/*
 * Reads members out of zip archives through libzip. An archive is opened at the first request for
 * its name and kept in a cache, so later requests share one handle until `close_all`. Extraction
 * locates the member, checks that its size is known and its compression method supported, then
 * reads it whole and verifies it. Failures raise exceptions whose text starts with the archive
 * name, followed by the member name where one is involved.
 */
#include "utils/zip_files.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <memory>
#include <memory_resource>
#include <string>
#include <unordered_map>

#include "utils/glob_patterns.hpp"
#include "utils/storage_management/basic_pools.hpp"

namespace utils::zip_files {

namespace {

// The pool of the cache's own storage; the archives themselves live on the
// general heap until the end of the run.
storage_management::basic_pools::leaky_pool& zip_pool() {
    static auto& pool = *new storage_management::basic_pools::leaky_pool("Zip_Pool");
    return pool;
}

using cache_table = std::pmr::unordered_map<std::pmr::string, zip_file*>;

// The cache, keyed by the exact archive name; its order is never seen.
cache_table& cache() {
    static auto& table = *new cache_table(&zip_pool());
    return table;
}

timestamp file_time(const std::string& name) {
    struct stat st {};
    // INT32_MIN marks an archive whose time cannot be read; the failure is not raised.
    if (::stat(name.c_str(), &st) != 0) return INT32_MIN;
    return static_cast<timestamp>(st.st_mtime);
}

std::string member_image(const std::string& archive, std::string_view member) {
    // "lib.zip" and "a/b.txt" give "lib.zip/a/b.txt".
    return archive + "/" + std::string(member);
}

const char* method_name(zip_int32_t method) {
    switch (method) {
        case ZIP_CM_SHRINK: return "shrunk";
        case ZIP_CM_REDUCE_1: case ZIP_CM_REDUCE_2: case ZIP_CM_REDUCE_3: case ZIP_CM_REDUCE_4:
            return "reduced";
        case ZIP_CM_IMPLODE: return "imploded";
        // Null makes the caller show the method's number instead of a word.
        default: return nullptr;
    }
}

// Closes a member on every path out of the extraction.
struct member_closer {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

zip_file& get_zip_file(std::string_view zip_file_name) {
    const std::pmr::string key(zip_file_name);
    auto& table = cache();
    // A hit does not look at the disk, so an archive replaced during the run keeps its first
    // handle and time.
    if (auto found = table.find(key); found != table.end()) return *found->second;
    std::string name(zip_file_name);
    int error_code = 0;
    ::zip* info = zip_open(name.c_str(), ZIP_RDONLY, &error_code);
    if (info == nullptr) {
        // `zip_open` reports a bare code. The text made from it is copied into `text` before
        // `zip_error_fini` releases the error it belongs to.
        zip_error_t error;
        zip_error_init_with_code(&error, error_code);
        const std::string text = name + ": cannot open archive: " + zip_error_strerror(&error);
        zip_error_fini(&error);
        exceptions::raise_exception<zip_file_error>(text);
    }
    auto* archive = new zip_file(name, info, file_time(name));
    // Reached after a successful open, so a failed name is not cached and the next request tries
    // again.
    table.emplace(key, archive);
    return *archive;
}

zip_file& get_zip_file(spellings::spelling zip_file_name) {
    return get_zip_file(spellings::string_ref(zip_file_name));
}

std::string extract_file(zip_file& zip, spellings::spelling sub_file_name, bool add_nul) {
    return zip.extract_file(spellings::string_ref(sub_file_name), add_nul);
}

std::string extract_file(zip_file& zip, spellings::spelling sub_file_name, bool add_nul,
                         timestamp& time) {
    return zip.extract_file(spellings::string_ref(sub_file_name), add_nul, time);
}

std::string zip_file::extract_file(std::string_view sub_file_name, bool add_nul) {
    timestamp ignored = 0;
    return extract_file(sub_file_name, add_nul, ignored);
}

std::string zip_file::extract_file(std::string_view sub_file_name, bool add_nul,
                                   timestamp& time) {
    // The time is the archive's, not the member's, and is set even when the extraction then
    // raises.
    time = time_;
    const std::string member(sub_file_name);
    const zip_int64_t index = zip_name_locate(info_, member.c_str(), 0);
    if (index < 0)
        exceptions::raise_exception<file_not_found>(member_image(name_, member) +
                                                    ": file not found");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(info_, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        (st.valid & ZIP_STAT_SIZE) == 0)
        exceptions::raise_exception<zip_file_error>(member_image(name_, member) +
                                                    ": damaged archive");
    // Checked before opening the member, so that an unsupported method is reported as unreadable
    // and not as damage.
    if ((st.valid & ZIP_STAT_COMP_METHOD) != 0 &&
        !zip_compression_method_supported(static_cast<zip_int32_t>(st.comp_method), 0)) {
        const char* legacy = method_name(static_cast<zip_int32_t>(st.comp_method));
        exceptions::raise_exception<unreadable_member>(
            member_image(name_, member) + ": unreadable member (" +
            (legacy != nullptr ? std::string(legacy) + ", a legacy compression method"
                               : "compression method " + std::to_string(st.comp_method)) +
            ")");
    }
    const auto size = static_cast<std::size_t>(st.size);
    // With `add_nul` the NUL counts in the length: a member "abc" gives a string of 4 characters,
    // the last left at '\0' because reading stops at `size`.
    std::string contents(add_nul ? size + 1 : size, '\0');
    std::unique_ptr<zip_file_t, member_closer> file(
        zip_fopen_index(info_, static_cast<zip_uint64_t>(index), 0));
    const auto damaged = [&](const std::string& why) {
        exceptions::raise_exception<zip_file_error>(member_image(name_, member) +
                                                    ": damaged archive: " + why);
    };
    if (!file) damaged(zip_strerror(info_));
    std::size_t done = 0;
    // One read may deliver less than asked, so reading goes on from `done`. An empty member skips
    // the loop but still gets the check below.
    while (done < size) {
        const zip_int64_t n = zip_fread(file.get(), contents.data() + done, size - done);
        if (n < 0) damaged(zip_file_strerror(file.get()));
        if (n == 0) damaged("member shorter than its recorded size");
        done += static_cast<std::size_t>(n);
    }
    // One more read reaches the end of the member, where its checksum is
    // verified.
    char extra = 0;
    const zip_int64_t tail = zip_fread(file.get(), &extra, 1);
    if (tail < 0) damaged(zip_file_strerror(file.get()));
    if (tail > 0) damaged("member longer than its recorded size");
    // `release` gives up ownership first; otherwise the deleter would close the member a second
    // time.
    if (zip_fclose(file.release()) != 0) damaged("checksum error");
    return contents;
}

void zip_file::expand_wildcard(std::string_view pattern, bool, bool, bool,
                               std::vector<std::string>& result) {
    const glob_patterns::pattern compiled(pattern);
    const zip_int64_t count = zip_get_num_entries(info_, 0);
    // An archive without entries raises, while one whose entries all fail to match just adds
    // nothing to `result`.
    if (count <= 0)
        exceptions::raise_exception<file_not_found>(std::string(pattern) + ": file not found");
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* member = zip_get_name(info_, static_cast<zip_uint64_t>(i), 0);
        // The pattern is held against the whole member name, directories included. Matches are
        // appended in archive order behind what `result` already has.
        if (member != nullptr && compiled.matches(member))
            result.push_back(member_image(name_, member));
    }
}

void initialize() { (void)cache(); }

void close_all() {
    auto& table = cache();
    for (auto& [name, archive] : table) {
        // The handle is discarded, without writing, while `archive` still exists to name it.
        // References handed out by `get_zip_file` end here; a later request opens the archive
        // afresh.
        zip_discard(archive->info_);
        delete archive;
    }
    table.clear();
}

}  // namespace utils::zip_files
