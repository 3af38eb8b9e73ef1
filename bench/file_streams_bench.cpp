// Writing a 100 MB text file through the file stream and reading it back
// line by line through the input file stream, beside the C library's
// fwrite and fgets doing the same in the same run.
#include "utils/input/streams.hpp"
#include "utils/input/streams/files.hpp"
#include "utils/output/streams.hpp"
#include "utils/output/streams/files.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Counted in decimal megabytes. It is a lower limit: lines_per_pass stops at the first whole line
// that reaches it.
constexpr std::size_t total_bytes = 100u * 1000u * 1000u;

// A few dozen lines of listing-like text, 20 to 120 characters long.
const std::vector<std::string>& sample_lines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 64; ++i) {
            // The prefix is always 10 characters, as the number runs from 1000 to 3331. That is
            // below the smallest width of 20, so the letters always fill the line to exactly its
            // width: i = 1 gives 73 characters.
            std::string line = "   " + std::to_string(1000 + i * 37) + " | ";
            std::size_t width = 20 + static_cast<std::size_t>((i * 53) % 100);
            while (line.size() < width) line += static_cast<char>('a' + (line.size() * 7 + i) % 26);
            v.push_back(line);
        }
        return v;
    }();
    return lines;
}

std::string bench_path(const char* what) {
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps runs at the same time apart, and the name passed in keeps the
    // benchmarks of one run apart.
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/bench_file_streams_" + what + "_" +
           std::to_string(::getpid()) + ".txt";
}

// Lines written per pass, and the bytes they make.
std::size_t lines_per_pass(std::size_t& bytes) {
    const auto& lines = sample_lines();
    std::size_t n = 0;
    bytes = 0;
    while (bytes < total_bytes) {
        // The extra 1 is the line terminator. The lines are taken in the same rotation as in both
        // writers, so n and bytes describe exactly what they put into the file.
        bytes += lines[n % lines.size()].size() + 1;
        ++n;
    }
    return n;
}

void write_with_stream(const std::string& path, std::size_t n) {
    const auto& lines = sample_lines();
    utils::output::streams::files::stream s(path);
    for (std::size_t i = 0; i < n; ++i)
        utils::output::streams::put_line(s, lines[i % lines.size()]);
    // Closing is part of the timed pass, as fclose is in the other writer, so text still held in a
    // buffer is not left out of the time.
    utils::output::streams::files::close(s);
}

void write_with_stdio(const std::string& path, std::size_t n) {
    const auto& lines = sample_lines();
    // Mode wb empties an existing file, so repeated passes write the same file again instead of
    // making it longer.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& line = lines[i % lines.size()];
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputc('\n', f);
    }
    std::fclose(f);
}

void BM_write_file_stream(benchmark::State& state) {
    std::size_t bytes;
    std::size_t n = lines_per_pass(bytes);
    std::string path = bench_path("stream_w");
    for (auto _ : state) write_with_stream(path, n);
    ::unlink(path.c_str());
    // bytes is the size of one pass, so the library can show the throughput over all passes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_write_fwrite(benchmark::State& state) {
    std::size_t bytes;
    std::size_t n = lines_per_pass(bytes);
    std::string path = bench_path("stdio_w");
    for (auto _ : state) write_with_stdio(path, n);
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_read_lines_file_stream(benchmark::State& state) {
    std::size_t bytes;
    std::size_t n = lines_per_pass(bytes);
    std::string path = bench_path("stream_r");
    // Both read benchmarks get their input from the same writer, so the files are alike, and it is
    // written before the loop and not timed.
    write_with_stdio(path, n);
    for (auto _ : state) {
        utils::input::streams::files::stream s(path);
        std::size_t lines = 0, chars = 0;
        while (!utils::input::streams::end_of_stream(s)) {
            std::string line = utils::input::streams::get_line(s);
            chars += line.size();
            ++lines;
        }
        // Catches a reader that loses lines or makes an extra empty one out of the last
        // terminator.
        if (lines != n) state.SkipWithError("line count differs");
        benchmark::DoNotOptimize(chars);
    }
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_read_lines_fgets(benchmark::State& state) {
    std::size_t bytes;
    std::size_t n = lines_per_pass(bytes);
    std::string path = bench_path("stdio_r");
    write_with_stdio(path, n);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        // The longest sample line is 119 characters plus its newline, so each fgets call returns
        // one whole line. A line beyond the buffer would arrive in pieces and make the count
        // differ from n.
        char buffer[4096];
        std::size_t lines = 0, chars = 0;
        while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
            // The same work as the stream: the line as a string, without
            // its terminator.
            std::string line(buffer);
            // Removing the newline makes chars count the text alone, which is bytes minus n. The
            // test leaves a last line without a newline intact.
            if (!line.empty() && line.back() == '\n') line.pop_back();
            chars += line.size();
            ++lines;
        }
        std::fclose(f);
        if (lines != n) state.SkipWithError("line count differs");
        benchmark::DoNotOptimize(chars);
    }
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

}  // namespace

// Each benchmark repeats its pass until at least two seconds are measured, instead of a fixed
// number of times.
BENCHMARK(BM_write_file_stream)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_write_fwrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_read_lines_file_stream)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_read_lines_fgets)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
