#include "st/logging.hpp"

#include <vector>

#include "st/output_paths.hpp"
#include "utils/files/operations.hpp"
#include "utils/os_dep.hpp"
#include "utils/output/streams.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/timing.hpp"
#include "versions/versions.hpp"

namespace st::logging {

namespace {

namespace files = utils::output::streams::files;

struct log_state {
    files::stream log_file;  // unopened until set_log_file opens it
    log_file_status_enum status = log_file_status_enum::UNKNOWN;
    // Lines given while there was no output directory to hold the log.
    std::vector<std::string> kept_lines;
};

log_state& state() {
    static log_state& s = *new log_state();
    return s;
}

bool is_open(log_file_status_enum s) {
    return s == log_file_status_enum::STARTED || s == log_file_status_enum::OPENED;
}

void write_kept_lines(log_state& s) {
    for (const auto& line : s.kept_lines) utils::output::streams::put_line(s.log_file, line);
    s.kept_lines.clear();
}

}  // namespace

log_file_status_enum log_file_status() { return state().status; }

std::string header_line() {
    return "auditra " + versions::rcs_revision() + " of " + versions::rcs_timestamp() + " on " +
           utils::os_dep::get_host_name() + " (" +
           std::string(utils::image(utils::os_dep::this_os_flavor)) + "). Starting at " +
           utils::timing::image(utils::timing::clock()) + ".";
}

void set_log_file(bool new_file) {
    // The log lies in the message directory of the command line, whatever
    // output directory an inspection record names.
    if (!st::output_paths::is_set()) return;
    const std::string& directory = st::output_paths::current().message_directory();
    const std::string& name = st::output_paths::current().log_file();
    log_state& s = state();
    if (new_file) {
        if (is_open(s.status)) files::close(s.log_file);
        s.status = log_file_status_enum::UNOPENED;
        utils::files::make_directory_if_nonexistent(directory);
        files::create(s.log_file, name);
        // The lines a failing run did write are what tells why it failed.
        s.log_file.f.remove_when_unfinished = false;
        s.status = log_file_status_enum::STARTED;
        utils::output::streams::put_line(s.log_file, header_line());
        write_kept_lines(s);
    } else if (!is_open(s.status)) {
        files::append(s.log_file, name);
        s.status = log_file_status_enum::OPENED;
        write_kept_lines(s);
    }
}

void add_to_log_file(std::string_view line) {
    log_state& s = state();
    if (!is_open(s.status)) set_log_file(false);
    if (is_open(s.status)) {
        utils::output::streams::put_line(s.log_file, line);
    } else {
        s.kept_lines.emplace_back(line);
    }
}

void close_log_file() {
    log_state& s = state();
    const bool was_open = is_open(s.status);
    s.status = log_file_status_enum::UNOPENED;
    if (was_open) files::close(s.log_file);
}

void initialize() { (void)state(); }

void reset() {
    log_state& s = state();
    if (is_open(s.status)) {
        try {
            files::close(s.log_file);
        } catch (const std::exception&) {
        }
    }
    s.status = log_file_status_enum::UNKNOWN;
    s.kept_lines.clear();
}

}  // namespace st::logging
