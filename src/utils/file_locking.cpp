/*
 * Produces the text that identifies the running process, next to lock operations that do nothing.
 * initialize must run before pid_string and this_process_key, which otherwise return empty
 * strings.
 */
#include "utils/file_locking.hpp"

#include <unistd.h>

#include "utils/os_dep.hpp"

namespace utils::file_locking {

namespace {

struct identity {
    bool initialized = false;
    std::string pid;
    std::string key;
};

identity& state() {
    // Never destroyed, so the texts can still be read during static destruction.
    static auto& s = *new identity();
    return s;
}

}  // namespace

void file_lock::lock_file(std::string_view, std::string_view, bool) {}
void file_lock::check_lock_file(std::string_view) {}
void file_lock::unlock_file() {}
void file_lock::shutdown_lock() {}

std::string process_key(std::string_view pid, std::string_view host, timing::time start_time) {
    std::string key = "process id ";
    key += pid;
    key += " running on host ";
    key += host;
    key += "; start time = ";
    key += timing::image(start_time, timing::month_style::NUMERIC);
    return key;
}

std::string pid_string() { return state().pid; }
std::string this_process_key() { return state().key; }

void initialize() {
    auto& s = state();
    if (s.initialized) return;
    s.pid = image(static_cast<int>(::getpid()));
    s.key = process_key(s.pid, os_dep::get_host_name(), timing::startup_time());
    // Set last, so if building the key throws, a later call tries again.
    s.initialized = true;
}

void reset() { state() = identity(); }

}  // namespace utils::file_locking
