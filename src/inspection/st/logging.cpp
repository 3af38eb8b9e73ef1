#include "st/logging.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "st/output_paths.hpp"
#include "std_output/impure.hpp"
#include "utils/files/operations.hpp"
#include "utils/os_dep.hpp"
#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"
#include "utils/output/streams.hpp"
#include "utils/output/streams/files.hpp"
#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"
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
    // Lines given since the log was last written, each with its line end:
    // what a failed write would lose.
    std::string pending;
    // The log could not take its lines: the later ones go to standard
    // error.
    bool lost = false;
};

log_state& state() {
    static log_state& s = *new log_state();
    return s;
}

bool is_open(log_file_status_enum s) {
    return s == log_file_status_enum::STARTED || s == log_file_status_enum::OPENED;
}

// The log cannot be opened or written (a folder at its place, the disk is
// full, say): a failure of the run's surroundings, not of the run.
// Standard error says so, with the system's reason, and takes the lines
// the log could not; the run goes on and ends with status 29.  A log that
// holds nothing is removed rather than left empty.
void lose(log_state& s, const utils::exceptions::exception& e, const std::string& name) {
    struct stat open {};
    if (s.log_file.f.fd != -1 && ::fstat(s.log_file.f.fd, &open) == 0 && open.st_size == 0)
        utils::output::guarded_folders::remove_if_same(
            name, static_cast<unsigned long long>(open.st_dev),
            static_cast<unsigned long long>(open.st_ino));
    s.lost = true;
    s.status = log_file_status_enum::UNOPENED;
    s.log_file.empty_buffer();
    try {
        files::close(s.log_file);
    } catch (const std::exception&) {
    }
    std_output::impure::put_line_err("Cannot write the log " + name + "; its lines follow here.");
    std_output::impure::put_line_err(std::string(e.name()) + ":" + e.message());
    std_output::impure::put_string_err(s.pending);
    s.pending.clear();
    utils::program_exit::update_error_status(
        utils::program_exit::errors::recoverable_internal_error);
}

// Writes the pending lines to the open log.
void write_pending(log_state& s) {
    if (s.pending.empty()) return;
    try {
        utils::output::files::write(s.log_file.f, s.pending);
        s.pending.clear();
    } catch (const utils::exceptions::exception& e) {
        lose(s, e, s.log_file.name());
    }
}

// One line for the open log, or for standard error once the log is lost.
void write_line(log_state& s, std::string_view line) {
    if (s.lost) {
        std_output::impure::put_line_err(line);
        return;
    }
    s.pending += line;
    s.pending += '\n';
    if (s.pending.size() >= files::buffer_length) write_pending(s);
}

void write_kept_lines(log_state& s) {
    for (const auto& line : s.kept_lines) write_line(s, line);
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
        if (is_open(s.status)) close_log_file();
        s.status = log_file_status_enum::UNOPENED;
        s.lost = false;
        utils::files::make_directory_if_nonexistent(directory);
        // A log that cannot be opened (a folder or a pipe nothing reads at
        // its place) is lost as one that cannot be written is.
        try {
            files::create(s.log_file, name);
        } catch (const utils::exceptions::exception& e) {
            lose(s, e, name);
            write_line(s, header_line());
            write_kept_lines(s);
            return;
        }
        // The lines a failing run did write are what tells why it failed.
        s.log_file.f.remove_when_unfinished = false;
        s.status = log_file_status_enum::STARTED;
        write_line(s, header_line());
        write_kept_lines(s);
    } else if (s.lost) {
        write_kept_lines(s);
    } else if (!is_open(s.status)) {
        try {
            files::append(s.log_file, name);
        } catch (const utils::exceptions::exception& e) {
            lose(s, e, name);
            write_kept_lines(s);
            return;
        }
        s.status = log_file_status_enum::OPENED;
        write_kept_lines(s);
    }
}

void add_to_log_file(std::string_view line) {
    log_state& s = state();
    if (!is_open(s.status) && !s.lost) set_log_file(false);
    if (is_open(s.status) || s.lost) {
        write_line(s, line);
    } else {
        s.kept_lines.emplace_back(line);
    }
}

void close_log_file() {
    log_state& s = state();
    if (!is_open(s.status)) return;
    write_pending(s);
    if (!is_open(s.status)) return;  // lost
    try {
        files::close(s.log_file);
    } catch (const utils::exceptions::exception& e) {
        lose(s, e, s.log_file.name());
    }
    s.status = log_file_status_enum::UNOPENED;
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
    s.pending.clear();
    s.lost = false;
}

}  // namespace st::logging
