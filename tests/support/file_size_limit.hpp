// A limit on the size of every file a program writes, as `ulimit -f` gives
// it in a shell: the write that crosses it writes up to it and then fails
// ("File too large", EFBIG).  The programs themselves take that failure
// rather than the signal the system sends with it, so the limit is all a
// test sets.
#pragma once

#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "support/program_process.hpp"

namespace test_support {

// While it lives, every file a program started then writes (its captured
// output among them, unless that is one pipe) is limited to `bytes`.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;
    ~file_size_limit() { ::setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

// Runs `program` to its end with every file it writes limited to `bytes`;
// its output is captured as `capture` says.
inline process_result run_program_with_file_size_limit(
    const std::string& program, const std::vector<std::string>& arguments, rlim_t bytes,
    output_capture capture = output_capture::separate_files) {
    const auto run = [&] {
        const file_size_limit limit(bytes);
        return std::make_unique<running_program>(program, arguments, "", capture);
    }();
    return run->wait();
}

}  // namespace test_support
