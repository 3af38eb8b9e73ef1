// File names and paths: text rules on names, and the current directory.
#include "utils/files.hpp"

#include "utils/exceptions.hpp"
#include "utils/utils.hpp"
#include "utils/strings.hpp"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace utils::files {

namespace {

// Signed on purpose: the last position of an empty name is size - 1 = -1, which an unsigned count
// would turn into a huge number.
std::int32_t size_of(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

bool has_device(std::string_view s) { return s.size() >= 2 && s[1] == ':'; }

// Turns an inclusive range into the start and length that substr takes: {0, 1} of "C:/a" gives
// length 2, "C:". An empty part has last == first - 1 and yields "".
std::string text_of(std::string_view path, int_range r) {
    if (r.last < r.first) return {};
    return std::string(path.substr(static_cast<std::size_t>(r.first),
                                   static_cast<std::size_t>(r.last - r.first + 1)));
}

// The string is allocated once and never deleted, so it stays usable while other static objects
// are being destroyed at exit.
std::string& the_initial_directory() {
    static std::string& dir = *new std::string;
    return dir;
}

bool initialized = false;

}  // namespace

// The three ranges adjoin and cover the whole name. For "C:/src/a.txt" the last separator is at 4
// in `rest`, so dir_last is 2 + 4 = 6: dev {0, 1}, dir {2, 6}, file {7, 11}. Without a separator
// dir is empty and the file begins right after the device.
dev_dir_file split_pathname(std::string_view path) {
    dev_dir_file parts;
    std::int32_t after_dev = has_device(path) ? 2 : 0;
    parts.dev = {0, after_dev - 1};
    std::string_view rest = path.substr(static_cast<std::size_t>(after_dev));
    std::size_t sep = rest.find_last_of("/\\");
    std::int32_t dir_last =
        sep == std::string_view::npos ? after_dev - 1 : after_dev + static_cast<std::int32_t>(sep);
    parts.dir = {after_dev, dir_last};
    parts.file = {dir_last + 1, size_of(path) - 1};
    return parts;
}

dev_dir_and_file split_pathname_dev_dir(std::string_view path) {
    dev_dir_file parts = split_pathname(path);
    return {{parts.dev.first, parts.dir.last}, parts.file};
}

dev_dir_root_ext split_pathname_ext(std::string_view path) {
    dev_dir_file parts = split_pathname(path);
    dev_dir_root_ext result{
        parts.dev, parts.dir, parts.file, {parts.file.last + 1, parts.file.last}};
    // Stops at the start of the simple name, so a dot in a folder's name never counts. "a.tar.gz"
    // gives root "a.tar" and extension ".gz"; ".profile" gives an empty root and the extension
    // ".profile". Without a dot the values set above stand: the whole name is root and the
    // extension is empty.
    for (std::int32_t i = parts.file.last; i >= parts.file.first; --i) {
        if (path[static_cast<std::size_t>(i)] == '.') {
            result.file_root = {parts.file.first, i - 1};
            result.file_ext = {i, parts.file.last};
            break;
        }
    }
    return result;
}

std::string get_dev_dir(std::string_view path) {
    return text_of(path, split_pathname_dev_dir(path).dev_dir);
}
std::string get_dev(std::string_view path) { return text_of(path, split_pathname(path).dev); }
std::string get_dir(std::string_view path) { return text_of(path, split_pathname(path).dir); }
std::string get_file_name(std::string_view path) {
    return text_of(path, split_pathname(path).file);
}
std::string get_file_root(std::string_view path) {
    return text_of(path, split_pathname_ext(path).file_root);
}
std::string get_file_ext(std::string_view path) {
    return text_of(path, split_pathname_ext(path).file_ext);
}

std::string folder_part(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}
std::string last_part(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool is_absolute(std::string_view s) {
    std::string name = strings::to_unix(s);
    if (name.empty()) return false;
    if (has_device(name)) {
        if (name.size() < 3 || name[2] != '/') utils::assert_that(false, "Is_Absolute");
        return true;
    }
    return name[0] == '/';
}

std::string current_directory() {
    // With a null buffer getcwd allocates one of the needed size by malloc, hence the release
    // through std::free.
    std::unique_ptr<char, decltype(&std::free)> dir(::getcwd(nullptr, 0), &std::free);
    if (!dir)
        utils::exceptions::raise_exception<utils::failed>("cannot read the current directory");
    return std::string(dir.get());
}

std::string current_device() {
    std::string dir = current_directory();
    return has_device(dir) ? dir.substr(0, 2) : std::string();
}

void initialize() {
    if (initialized) return;
    the_initial_directory() = current_directory();
    // Set only after the directory was read: when current_directory raises, the next call tries
    // again.
    initialized = true;
}

void reset_initial_directory() {
    the_initial_directory().clear();
    initialized = false;
}

std::string initial_directory() {
    // Without an earlier initialize the directory is recorded here, so initialize must run before
    // anything changes the current directory.
    initialize();
    return the_initial_directory();
}

// With current directory "/work", "./a" drops only its dot and gives "/work/a", "." gives "/work",
// and "../a" falls to the last case as "/work/../a".
std::string absolute_pathname(std::string_view s) {
    std::string p = strings::to_unix(s);
    std::string result;
    if (has_device(p))
        result = p;
    else if (!p.empty() && p[0] == '/')
        result = current_device() + p;
    else if (p.starts_with("./"))
        result = current_directory() + p.substr(1);
    else if (p == ".")
        result = current_directory();
    else
        result = current_directory() + "/" + p;
    return strings::to_local(result);
}

std::string normalized_dir_name(std::string_view dir_name) {
    // An empty name stays empty, since adding '/' would make it name the root.
    if (dir_name.empty() || dir_name.back() == '/' || dir_name.back() == '\\')
        return std::string(dir_name);
    return std::string(dir_name) + "/";
}

std::string without_last_slash(std::string_view name) {
    if (name.empty()) throw utils::constraint_error();
    // Removes a single slash: "a//" becomes "a/", and "/" becomes "".
    if (name.back() == '/') name.remove_suffix(1);
    return std::string(name);
}

zip_location check_in_zip_archive(std::string_view file_name) {
    static constexpr std::string_view archive_ends[] = {".jar/", ".zip/", ".war/", ".sar/"};
    // Scans from the end, so the innermost archive is found first: "x.zip/a.jar/b" gives slash_loc
    // 11, not 5.
    for (std::int32_t i = size_of(file_name) - 1; i >= 0; --i) {
        std::string_view prefix = file_name.substr(0, static_cast<std::size_t>(i) + 1);
        for (std::string_view end : archive_ends)
            if (strings::is_suffix(prefix, end)) return {true, i};
    }
    return {};
}

std::string exe_name(std::string_view base_name) { return std::string(base_name); }

}  // namespace utils::files
