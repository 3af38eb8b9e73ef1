#include "utils/zip_files.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <memory_resource>
#include <string>
#include <unordered_map>

#include "utils/glob_patterns.hpp"
#include "utils/storage_management/basic_pools.hpp"
#include "utils/utils.hpp"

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

// Initial buffer of a member's contents; it doubles as bytes arrive.
constexpr std::size_t first_buffer_size = std::size_t{1} << 20;

// Deflate turns one compressed byte into at most 1032 bytes (two bits for
// each 258-byte copy).
constexpr std::uint64_t max_deflate_ratio = 1032;

// Modification time and length of an archive file; a file that cannot be
// examined has no time and no known bound on its length.
struct file_facts {
    timestamp time = INT32_MIN;
    std::uint64_t bytes = UINT64_MAX;
};

file_facts facts_of(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return {};
    return {static_cast<timestamp>(st.st_mtime), static_cast<std::uint64_t>(st.st_size)};
}

std::string count_image(std::uint64_t n) { return image(static_cast<unsigned long long>(n), ','); }

// Refuses, through damaged, a recorded size that the member's compressed
// data cannot produce: compressed data longer than the archive, a stored
// member whose two sizes differ, or a deflated one beyond deflate's ratio.
template <typename Fail>
void check_recorded_size(const zip_stat_t& st, std::uint64_t archive_bytes, Fail damaged) {
    if (st.comp_size > archive_bytes)
        damaged("compressed size " + count_image(st.comp_size) + " is more than the archive's " +
                count_image(archive_bytes) + " bytes");
    if ((st.valid & ZIP_STAT_COMP_METHOD) == 0) return;
    if (st.comp_method == ZIP_CM_STORE && st.size != st.comp_size)
        damaged("recorded size " + count_image(st.size) + " differs from the stored size " +
                count_image(st.comp_size));
    if (st.comp_method == ZIP_CM_DEFLATE && st.size / max_deflate_ratio > st.comp_size)
        damaged("recorded size " + count_image(st.size) + " is more than compressed size " +
                count_image(st.comp_size) + " can hold");
}

std::string member_image(const std::string& archive, std::string_view member) {
    return archive + "/" + std::string(member);
}

const char* method_name(zip_int32_t method) {
    switch (method) {
        case ZIP_CM_SHRINK:
            return "shrunk";
        case ZIP_CM_REDUCE_1:
        case ZIP_CM_REDUCE_2:
        case ZIP_CM_REDUCE_3:
        case ZIP_CM_REDUCE_4:
            return "reduced";
        case ZIP_CM_IMPLODE:
            return "imploded";
        default:
            return nullptr;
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
    if (auto found = table.find(key); found != table.end()) return *found->second;
    std::string name(zip_file_name);
    int error_code = 0;
    ::zip* info = zip_open(name.c_str(), ZIP_RDONLY, &error_code);
    if (info == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, error_code);
        const std::string text = name + ": cannot open archive: " + zip_error_strerror(&error);
        zip_error_fini(&error);
        exceptions::raise_exception<zip_file_error>(text);
    }
    const file_facts facts = facts_of(name);
    auto* archive = new zip_file(name, info, facts.time, facts.bytes);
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

std::string zip_file::extract_file(std::string_view sub_file_name, bool add_nul, timestamp& time) {
    time = time_;
    const std::string member(sub_file_name);
    const zip_int64_t index = zip_name_locate(info_, member.c_str(), 0);
    if (index < 0)
        exceptions::raise_exception<file_not_found>(member_image(name_, member) +
                                                    ": file not found");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(info_, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        (st.valid & ZIP_STAT_SIZE) == 0 || (st.valid & ZIP_STAT_COMP_SIZE) == 0)
        exceptions::raise_exception<zip_file_error>(member_image(name_, member) +
                                                    ": damaged archive");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE)
        exceptions::raise_exception<unreadable_member>(member_image(name_, member) +
                                                       ": unreadable member (encrypted)");
    if ((st.valid & ZIP_STAT_COMP_METHOD) != 0 &&
        !zip_compression_method_supported(static_cast<zip_int32_t>(st.comp_method), 0)) {
        const char* legacy = method_name(static_cast<zip_int32_t>(st.comp_method));
        exceptions::raise_exception<unreadable_member>(
            member_image(name_, member) + ": unreadable member (" +
            (legacy != nullptr ? std::string(legacy) + ", a legacy compression method"
                               : "compression method " + std::to_string(st.comp_method)) +
            ")");
    }
    const auto damaged = [&](const std::string& why) {
        exceptions::raise_exception<zip_file_error>(member_image(name_, member) +
                                                    ": damaged archive: " + why);
    };
    check_recorded_size(st, bytes_, damaged);
    if (st.size > max_member_size)
        exceptions::raise_exception<zip_file_error>(
            member_image(name_, member) + ": member too large (" + count_image(st.size) +
            " bytes, more than " + count_image(max_member_size) + ")");
    const auto size = static_cast<std::size_t>(st.size);
    std::unique_ptr<zip_file_t, member_closer> file(
        zip_fopen_index(info_, static_cast<zip_uint64_t>(index), 0));
    if (!file) damaged(zip_strerror(info_));
    // The buffer grows with the bytes actually read, so damaged data that
    // ends early never costs the whole recorded size.
    std::string contents;
    const auto grow_to = [&](std::size_t n) {
        contents.reserve(add_nul ? n + 1 : n);
        contents.resize(n);
    };
    grow_to(std::min(size, first_buffer_size));
    std::size_t done = 0;
    while (done < size) {
        if (done == contents.size()) grow_to(std::min(size, 2 * contents.size()));
        const zip_int64_t n = zip_fread(file.get(), contents.data() + done, contents.size() - done);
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
    if (zip_fclose(file.release()) != 0) damaged("checksum error");
    if (add_nul) contents.push_back('\0');
    return contents;
}

void zip_file::expand_wildcard(std::string_view pattern, bool, bool, bool,
                               std::vector<std::string>& result) {
    const glob_patterns::pattern compiled(pattern);
    const zip_int64_t count = zip_get_num_entries(info_, 0);
    if (count <= 0)
        exceptions::raise_exception<file_not_found>(std::string(pattern) + ": file not found");
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* member = zip_get_name(info_, static_cast<zip_uint64_t>(i), 0);
        if (member != nullptr && compiled.matches(member))
            result.push_back(member_image(name_, member));
    }
}

void initialize() { (void)cache(); }

void close_all() {
    auto& table = cache();
    for (auto& [name, archive] : table) {
        zip_discard(archive->info_);
        delete archive;
    }
    table.clear();
}

}  // namespace utils::zip_files
