#include "st/logging.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "st/inspection_configuration.hpp"
#include "st/output_paths.hpp"
#include "std_output/impure.hpp"
#include "support/scratch_directory.hpp"
#include "utils/os_dep.hpp"
#include "utils/program_exit.hpp"
#include "utils/program_exit/errors.hpp"

namespace {

namespace fs = std::filesystem;
namespace lg = st::logging;
using status = lg::log_file_status_enum;

class Logging : public ::testing::Test {
protected:
    void SetUp() override {
        st::inspection_configuration::reset();
        lg::reset();
    }
    void TearDown() override {
        lg::reset();
        st::inspection_configuration::reset();
    }
    void set_output_directory(const fs::path& d) {
        st::output_paths::set_message_directory(d.string());
    }
    static std::string read(const fs::path& p) {
        return test_support::scratch_directory::read_file(p);
    }

    test_support::scratch_directory scratch_{"logging"};
    const fs::path dir_ = scratch_.path();
};

// "auditra <rev> of <stamp> on <host> (LINUX). Starting at YYYY-MM-DD hh:mm:ss."
bool is_header(const std::string& h) {
    const std::string middle = " (LINUX). Starting at ";
    const std::size_t m = h.find(middle);
    if (h.rfind("auditra ", 0) != 0 || m == std::string::npos) return false;
    const std::size_t of = h.find(" of ", 8);
    if (of == std::string::npos || of == 8 || h.find(" on ", of + 4) == std::string::npos)
        return false;
    const std::string when = h.substr(m + middle.size());
    const std::string shape = "dddd-dd-dd dd:dd:dd.";
    if (when.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool ok = shape[i] == 'd' ? (when[i] >= '0' && when[i] <= '9') : when[i] == shape[i];
        if (!ok) return false;
    }
    return true;
}

TEST_F(Logging, HeaderLine) {
    const std::string h = lg::header_line();
    EXPECT_TRUE(is_header(h)) << h;
    EXPECT_NE(h.find(" on " + utils::os_dep::get_host_name() + " (LINUX)"), std::string::npos) << h;
}

TEST_F(Logging, NewLogHasItsHeaderAndKeepsLinesAcrossClose) {
    const fs::path out = dir_ / "out" / "deeper";  // made when missing
    set_output_directory(out);
    lg::set_log_file(true);
    EXPECT_EQ(lg::log_file_status(), status::STARTED);
    lg::add_to_log_file("first");
    lg::close_log_file();
    EXPECT_EQ(lg::log_file_status(), status::UNOPENED);
    lg::add_to_log_file("second");  // opens for appending again
    EXPECT_EQ(lg::log_file_status(), status::OPENED);
    lg::close_log_file();

    const std::string text = read(out / "Inspection.log");
    const auto first_end = text.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    EXPECT_TRUE(is_header(text.substr(0, first_end))) << text;
    EXPECT_EQ(text.substr(first_end + 1), "first\nsecond\n");
}

TEST_F(Logging, HeaderOnlyWhenTheLogIsNew) {
    set_output_directory(dir_);
    std::ofstream(dir_ / "Inspection.log") << "earlier run\n";
    // A program that did not create the log appends to it.
    lg::add_to_log_file("child line");
    lg::close_log_file();
    EXPECT_EQ(read(dir_ / "Inspection.log"), "earlier run\nchild line\n");

    // Creating it anew starts over with the header alone.
    lg::set_log_file(true);
    lg::close_log_file();
    const std::string text = read(dir_ / "Inspection.log");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    EXPECT_TRUE(is_header(text.substr(0, text.size() - 1))) << text;

    // Opening an open log again changes nothing.
    lg::set_log_file(false);
    lg::add_to_log_file("x");
    lg::set_log_file(false);
    lg::add_to_log_file("y");
    lg::close_log_file();
    EXPECT_EQ(read(dir_ / "Inspection.log"), text + "x\ny\n");
}

TEST_F(Logging, LinesBeforeTheOutputDirectoryIsKnownAreKeptNotFatal) {
    lg::set_log_file(true);  // no output directory: nothing happens
    EXPECT_EQ(lg::log_file_status(), status::UNKNOWN);
    EXPECT_NO_THROW(lg::add_to_log_file("too early"));
    EXPECT_NO_THROW(lg::add_to_log_file("also early"));
    EXPECT_NO_THROW(lg::close_log_file());
    EXPECT_TRUE(fs::is_empty(dir_));

    set_output_directory(dir_);
    lg::set_log_file(true);
    lg::add_to_log_file("in time");
    lg::close_log_file();
    const std::string text = read(dir_ / "Inspection.log");
    const auto first_end = text.find('\n');
    EXPECT_TRUE(is_header(text.substr(0, first_end))) << text;
    EXPECT_EQ(text.substr(first_end + 1), "too early\nalso early\nin time\n");
}

TEST_F(Logging, AnOutputDirectoryThatCannotHoldTheLogIsAFailure) {
    utils::program_exit::reset_for_tests();
    utils::program_exit::errors::initialize();
    std::ofstream(dir_ / "plain") << "a file, not a directory";
    set_output_directory(dir_ / "plain");
    EXPECT_ANY_THROW(lg::set_log_file(true));
    // A log that cannot be opened is lost, not the run: the line goes to
    // standard error and the run's status says the failure.
    EXPECT_NO_THROW(lg::add_to_log_file("line"));
    EXPECT_EQ(utils::program_exit::current_status(),
              utils::program_exit::errors::recoverable_internal_error_status);
    EXPECT_NO_THROW(lg::close_log_file());
    utils::program_exit::reset_for_tests();
}

// Standard error read through a pipe while in scope: no file size limit
// cuts it short.  What is written must fit the pipe.
class error_pipe {
public:
    error_pipe() {
        std_output::impure::flush_err();
        EXPECT_EQ(::pipe(ends_), 0);
        saved_ = ::dup(2);
        ::dup2(ends_[1], 2);
    }
    error_pipe(const error_pipe&) = delete;
    error_pipe& operator=(const error_pipe&) = delete;
    ~error_pipe() { (void)text(); }
    std::string text() {
        if (saved_ >= 0) {
            std_output::impure::flush_err();
            ::dup2(saved_, 2);
            ::close(saved_);
            ::close(ends_[1]);
            saved_ = -1;
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(ends_[0], buffer, sizeof buffer)) > 0)
                text_.append(buffer, static_cast<std::size_t>(n));
            ::close(ends_[0]);
        }
        return text_;
    }

private:
    int ends_[2] = {-1, -1};
    int saved_ = -1;
    std::string text_;
};

// A disk that takes no more of the log is a failure of the run's
// surroundings, not of the program: nothing is raised, standard error says
// which file and why and takes every line the log could not, later lines
// go there too, and the run ends with status 29.  A log that holds nothing
// is not left behind.
TEST_F(Logging, ALogTheDiskCannotTakeGoesToStandardError) {
    struct row {
        rlim_t limit;
        bool log_left;
    };
    for (const row r : {row{0, false}, row{40, true}}) {
        SCOPED_TRACE(r.limit);
        utils::program_exit::reset_for_tests();
        utils::program_exit::errors::initialize();
        lg::reset();
        fs::remove_all(dir_ / "Inspection.log");
        set_output_directory(dir_);
        const std::string name = (dir_ / "Inspection.log").string();
        std::string err;
        {
            error_pipe pipe;
            rlimit old{};
            ::getrlimit(RLIMIT_FSIZE, &old);
            void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = old;
            limit.rlim_cur = r.limit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            EXPECT_NO_THROW({
                lg::set_log_file(true);
                lg::add_to_log_file("first");
                lg::close_log_file();
                lg::add_to_log_file("later");
                lg::close_log_file();
            });
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, old_handler);
            err = pipe.text();
        }
        const std::string said = "Cannot write the log " + name +
                                 "; its lines follow here.\nPROGRAM_ERROR: " + name +
                                 ": cannot write: File too large\n";
        ASSERT_EQ(err.rfind(said, 0), 0u) << err;
        const std::string lines = err.substr(said.size());
        EXPECT_TRUE(is_header(lines.substr(0, lines.find('\n')))) << lines;
        EXPECT_EQ(lines.substr(lines.find('\n') + 1), "first\nlater\n");
        EXPECT_EQ(utils::program_exit::current_status(),
                  utils::program_exit::errors::recoverable_internal_error_status);
        EXPECT_EQ(fs::exists(name), r.log_left);
        if (r.log_left) {
            EXPECT_EQ(fs::file_size(name), r.limit);
        }
    }
    utils::program_exit::reset_for_tests();
}

}  // namespace
