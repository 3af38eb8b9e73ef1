/*
 * Reads whole files into strings, with a NUL appended on request. Reads by name go through
 * read_file, which sizes the string from the file's length before reading. The time-stamped forms
 * build on it by comparing stamps around the read, and the heap forms copy the finished string.
 */
#include "utils/input/whole.hpp"

#include <new>

#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/input/files.hpp"
#include "utils/utils.hpp"

namespace utils::input::whole {

namespace {

// A file whose length fits is never too big: when its buffer cannot be had,
// memory is what ran out, and the failure says so, naming the file.
[[noreturn]] void raise_out_of_memory(std::string_view name, long long length) {
    exceptions::raise_exception<storage_error>(
        std::string(name) + ": not enough memory to read the file (" + image(length) + " bytes)");
}

std::string read_open_file(input::files::file& f, std::string_view name, bool add_nul) {
    const std::int32_t n = input::files::length(f);
    std::string contents;
    try {
        // resize fills with zeros, so the extra character is already the NUL: with n = 5 the file
        // fills indexes 0 to 4 and index 5 stays untouched.
        contents.resize(std::size_t(n) + (add_nul ? 1 : 0));
    } catch (const std::bad_alloc&) {
        raise_out_of_memory(name, n);
    } catch (const storage_error&) {
        raise_out_of_memory(name, n);
    }
    // A file that shrank while being read ends where its bytes end.
    std::size_t filled = 0;
    while (filled < std::size_t(n)) {
        const std::size_t got =
            f.read(std::span<char>(contents.data() + filled, std::size_t(n) - filled));
        if (got == 0) break;
        filled += got;
    }
    // Only the unfilled gap goes, so a requested NUL moves down behind the data: n = 10 with 7
    // filled erases indexes 7 to 9.
    if (filled < std::size_t(n)) contents.erase(filled, std::size_t(n) - filled);
    return contents;
}

}  // namespace

std::string read_file(std::string_view name, bool add_nul) {
    input::files::file f(name);
    std::string contents = read_open_file(f, name, add_nul);
    input::files::close(f);
    return contents;
}

contents_and_time read_file_with_timestamp(std::string_view name, bool add_nul) {
    for (;;) {
        const utils::files::timestamp t0 = utils::files::get_timestamp(name);
        std::string contents = read_file(name, add_nul);
        const utils::files::timestamp t1 = utils::files::get_timestamp(name);
        // Differing stamps mean the file changed around the read, so the contents are dropped and
        // read again, for as long as that keeps happening.
        if (t1 == t0) return {std::move(contents), t0};
    }
}

namespace {

strings::string_ptr heap_copy(std::string_view name, const std::string& contents, bool add_nul) {
    // Both handlers are empty on purpose: either failure falls through to the raise below.
    try {
        return strings::to_heap(contents);
    } catch (const std::bad_alloc&) {
    } catch (const storage_error&) {
    }
    // `contents` already counts the NUL, which is taken off so that the message gives the file's
    // own length.
    const std::size_t file_length = contents.size() - (add_nul ? 1 : 0);
    raise_out_of_memory(name, static_cast<long long>(file_length));
}

}  // namespace

strings::string_ptr read_file_to_heap(std::string_view name, bool add_nul) {
    return heap_copy(name, read_file(name, add_nul), add_nul);
}

heap_contents_and_time read_file_to_heap_with_timestamp(std::string_view name, bool add_nul) {
    contents_and_time read = read_file_with_timestamp(name, add_nul);
    return {heap_copy(name, read.contents, add_nul), read.time};
}

std::size_t read_whole_file(input::files::basic_file& f, std::span<char> contents) {
    return f.read(contents);
}

}  // namespace utils::input::whole
