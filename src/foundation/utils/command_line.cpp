/*
 * Keeps one process-wide record of the program's arguments and its executable's name and
 * directory, and converts option names between their literal and command-line spellings. Both
 * forms of initialize gather the arguments and hand them to record, which fills the record once.
 * The accessors read it afterwards; until then its texts are empty. The spelling conversions and
 * max_match use no shared state.
 */
#include "utils/command_line.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "utils/exceptions.hpp"
#include "utils/files.hpp"
#include "utils/os_dep.hpp"
#include "utils/strings.hpp"

namespace utils::command_line {

namespace {

struct program_state {
    bool initialized = false;
    std::vector<std::string> arguments;
    std::string command_name;
    std::string command_dir;
    int zero = 0;
};

// Created on first use and deliberately never deleted, so it stays usable during static
// initialization and in exit hooks.
program_state& state() {
    static auto& s = *new program_state();
    return s;
}

std::string read_executable_name() {
    std::string buffer(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink cuts a long name short without reporting it, so a result that fills the buffer
        // may be incomplete. With 4096 bytes, a return of 4096 means another try with 8192; only a
        // shorter result is accepted.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

void record(std::vector<std::string> arguments) {
    auto& s = state();
    if (s.initialized) return;
    s.arguments = std::move(arguments);
    s.command_name = read_executable_name();
    s.command_dir = files::get_dev_dir(s.command_name);
    s.zero = std::stoi("0");
    // Set last, so that an exception in the steps above leaves the record open to a later call.
    s.initialized = true;
}

}  // namespace

std::string option_image(std::string_view image) {
    if (image.size() < option_suffix.size())
        exceptions::raise_exception<constraint_error>(std::string(image) +
                                                      ": too short for an option literal");
    std::string result = "-";
    // The suffix is dropped by length alone, not compared: a text of exactly seven characters
    // gives "-".
    for (char c : image.substr(0, image.size() - option_suffix.size()))
        result += c == '_' ? '-' : strings::to_lower(c);
    return result;
}

std::string option_name(std::string_view arg) {
    if (arg.empty()) exceptions::raise_exception<constraint_error>("empty option name");
    std::string result;
    for (char c : arg.substr(1)) result += c == '-' ? '_' : strings::to_upper(c);
    for (char c : option_suffix) result += c;
    return result;
}

natural max_match(std::string_view name, std::span<const std::string> flags) {
    std::size_t best = 0;
    for (const std::string& flag : flags) {
        // A flag no longer than the best so far cannot raise the score. For the name "foo_bar",
        // "_" scores 1, then "foo_" scores 4, and "foo_bar" itself would return 7 + 2 = 9.
        if (flag.size() <= best) continue;
        if (flag == name) return static_cast<natural>(flag.size() + 2);
        if (flag.empty() || flag.back() != '_') continue;
        const bool matches =
            flag.size() == 1 ||
            (flag.size() < name.size() && name.substr(0, flag.size()) == flag) ||
            (flag.size() == name.size() + 1 && flag.compare(0, name.size(), name) == 0);
        if (matches) best = flag.size();
    }
    return static_cast<natural>(best);
}

// Gives the one-argument-per-line form that reader::read_arguments parses, with no LF after the
// last argument.
std::string command_line_as_lines() {
    std::string result;
    const auto& arguments = state().arguments;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) result += '\n';
        result += arguments[i];
    }
    return result;
}

std::string absolute_command_dir() { return os_dep::convert_to_short_path(state().command_dir); }

std::string absolute_command_name() { return state().command_name; }

std::string get_absolute_command_name() { return read_executable_name(); }

void error(std::string_view message) { exceptions::raise_exception<failed>(message); }

int zero() { return state().zero; }

void initialize(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    record(std::move(arguments));
}

void initialize() {
    if (state().initialized) return;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> items;
    std::size_t start = 0;
    // Each argument ends in a NUL, so an empty one shows as two NULs in a row and is kept. A last
    // item without its NUL runs to the end of the block.
    while (start < block.size()) {
        const std::size_t end = block.find('\0', start);
        const std::size_t stop = end == std::string::npos ? block.size() : end;
        items.push_back(block.substr(start, stop - start));
        start = stop + 1;
    }
    // An unreadable record leaves no items, and erasing from an empty vector would be undefined.
    if (!items.empty()) items.erase(items.begin());  // the program itself
    record(std::move(items));
}

void reset() { state() = program_state(); }

}  // namespace utils::command_line
