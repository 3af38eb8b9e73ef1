// What the fuzz targets share: quiet start-up, a private directory for the
// input files, and the line between a refused input and a fault.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "std_output/impure.hpp"
#include "utils/exceptions.hpp"
#include "st/inspection_startup.hpp"

namespace fuzz_support {

inline ssize_t discard(int, const void*, size_t n) { return static_cast<ssize_t>(n); }

// The start-up of the layers up to the message input, with console output
// discarded: the readers report refused input there, which would drown the
// fuzzer's own report.
inline void start_up() {
    st::inspection_startup::initialize();
    std_output::impure::set_write_function_for_tests(discard);
}

// A directory of this process for the input files, removed at exit.
inline const std::string& scratch_directory() {
    static const std::string& dir = *[] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("fuzz: cannot make a scratch directory");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_directory(), ignored);
        });
        return new std::string(pattern);
    }();
    return dir;
}

// Writes the input as the file `name` in the scratch directory and returns
// its path.
inline std::string write_input(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch_directory() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) ||
        std::fclose(f) != 0) {
        std::perror("fuzz: cannot write the input file");
        std::abort();
    }
    return path;
}

// Runs `read`.  A named failure is how the readers refuse an input, so it
// ends that input quietly; anything else (a foreign exception, a crash, a
// sanitizer's finding) is a fault and ends the run.
template <class F>
void refusal_allowed(F&& read) {
    try {
        read();
    } catch (const utils::exceptions::exception&) {
    }
}

}  // namespace fuzz_support
