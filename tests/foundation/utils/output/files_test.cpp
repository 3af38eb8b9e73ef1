#include "utils/output/files.hpp"
#include "utils/output/guarded_folders.hpp"
#include "utils/output/streams/files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "compat/directories.hpp"
#include "support/directory_tree.hpp"
#include "support/same_number_folder.hpp"
#include "support/scratch_directory.hpp"
#include "utils/files/operations.hpp"
#include "utils/files/processes.hpp"
#include "utils/files/wildcards.hpp"
#include "utils/gdchart.hpp"
#include "utils/input/whole.hpp"
#include "utils/output/whole.hpp"

namespace {

namespace fs = std::filesystem;
namespace ofiles = utils::output::files;
namespace guarded = utils::output::guarded_folders;
namespace streams = utils::output::streams;

class OutputFiles : public ::testing::Test {
protected:
    std::string path(const char* name) const { return scratch_.file(name); }
    static std::string read(const std::string& p) {
        return test_support::scratch_directory::read_file(p);
    }

    test_support::scratch_directory scratch_{"output_files"};
};

TEST_F(OutputFiles, NamedStreamCreatesTheFileAtOnceAndTruncates) {
    std::string p = path("a.txt");
    {
        std::ofstream(p) << "old contents";
        streams::files::stream s(p);
        EXPECT_EQ(fs::file_size(p), 0u);
    }
    EXPECT_TRUE(fs::exists(p));
    EXPECT_EQ(fs::file_size(p), 0u);
}

TEST_F(OutputFiles, WritesOneBlockEachBufferFull) {
    constexpr std::size_t block = streams::files::buffer_length;
    std::string p = path("b.txt");
    {
        streams::files::stream s(p);
        for (std::size_t i = 0; i < block - 1; ++i) s.put('x');
        EXPECT_EQ(fs::file_size(p), 0u);
        s.put('y');
        EXPECT_EQ(fs::file_size(p), block);
        EXPECT_EQ(s.buffered(), 0u);
        // Strings fill the buffer the same way.
        streams::put(s, std::string(2 * block - 1, 'z'));
        EXPECT_EQ(fs::file_size(p), 2 * block);
        EXPECT_EQ(s.buffered(), block - 1);
        streams::files::close(s);
    }
    std::string got = read(p);
    ASSERT_EQ(got.size(), block + 2 * block - 1);
    EXPECT_EQ(got.substr(block - 2, 3), "xyz");
}

TEST_F(OutputFiles, CreateFailuresNameTheFileAndErrno) {
    std::string p = path("exists.txt");
    std::ofstream(p) << "x";
    ofiles::file f;
    try {
        ofiles::create(f, p, ofiles::opening::NEW_ONLY);
        FAIL() << "created over an existing file";
    } catch (const utils::cannot_create_file& e) {
        EXPECT_EQ(e.message(), " " + p + ":Errno 17: File exists");
    }
    EXPECT_EQ(read(p), "x");
    try {
        streams::files::stream s(path("no/such/dir.txt"));
        FAIL();
    } catch (const utils::cannot_create_file& e) {
        EXPECT_EQ(e.message(),
                  " " + path("no/such/dir.txt") + ":Errno 2: No such file or directory");
    }
    try {
        streams::files::stream s;
        streams::files::append(s, path("no/such/dir.txt"));
        FAIL();
    } catch (const utils::cannot_create_file& e) {
        EXPECT_EQ(e.message(),
                  " " + path("no/such/dir.txt") + ": cannot append: No such file or directory");
    }
}

TEST_F(OutputFiles, AppendKeepsWhatIsThere) {
    std::string p = path("log.txt");
    for (const char* line : {"one", "two"}) {
        streams::files::stream s;
        streams::files::append(s, p);
        streams::put_line(s, line);
        streams::files::close(s);
    }
    EXPECT_EQ(read(p), "one\ntwo\n");
}

TEST_F(OutputFiles, FailedWriteNamesTheRealFileAndCloseReportsIt) {
    // /dev/full refuses every write: the failure must surface, with the name
    // the stream was opened under, and never pass as success.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    {
        streams::files::stream s("/dev/full");
        streams::put(s, "short");
        try {
            streams::files::close(s);
            FAIL() << "lost characters passed as success";
        } catch (const utils::program_error& e) {
            EXPECT_EQ(e.message(), " /dev/full: cannot write: No space left on device");
        }
        EXPECT_EQ(s.f.fd, -1);
        streams::files::close(s);  // harmless now
    }
    {
        ofiles::file f("/dev/full");
        EXPECT_THROW(ofiles::write(f, "x"), utils::program_error);
    }
    // The scope end never raises, even with characters it cannot write.
    EXPECT_NO_THROW({
        streams::files::stream s("/dev/full");
        streams::put(s, "lost at scope end");
    });
    // Writing to a file that is not open fails too, naming the file as
    // unknown only when it really has no name.
    ofiles::file unopened;
    try {
        ofiles::write(unopened, "x");
        FAIL();
    } catch (const utils::program_error& e) {
        EXPECT_EQ(e.message(), " <unknown output file name>: cannot write: Bad file descriptor");
    }
    // A device that refuses writes is never taken for an unfinished file.
    EXPECT_TRUE(fs::exists("/dev/full"));
}

// Every file of the process larger than `bytes` fails to grow, as on a disk
// that fills up: the write that crosses the limit writes up to it and then
// fails with EFBIG instead of raising SIGXFSZ.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

TEST_F(OutputFiles, AFileThatCannotBeFinishedRemovesItself) {
    // Each case writes `name` (which may hold "old" before) under a limit
    // of 1000 bytes per file; `left` is what must be there afterwards
    // (nullopt: nothing), `failure` a part of the message of the failure.
    constexpr std::size_t limit = 1000;
    const std::string big(3 * limit, 'p');
    struct write_case {
        const char* what;
        bool existed_before;
        std::function<void(const std::string&)> write;
        std::optional<std::string> left;
        const char* failure;
    };
    const write_case cases[] = {
        {"a stream whose buffer fills past the disk", false,
         [&](const std::string& p) {
             streams::files::stream s(p);
             streams::put(s, std::string(streams::files::buffer_length + 1000, 'x'));
             streams::files::close(s);
         },
         std::nullopt, ": cannot write: File too large"},
        {"a stream whose last block fails at its close", false,
         [&](const std::string& p) {
             streams::files::stream s(p);
             streams::put(s, big);
             streams::files::close(s);
         },
         std::nullopt, ": cannot write: File too large"},
        {"a page rewritten over the one of the last run", true,
         [&](const std::string& p) { utils::output::whole::write_file(p, big); }, std::nullopt,
         ": cannot write: File too large"},
        {"a new file whose scope a failure leaves", false,
         [&](const std::string& p) {
             streams::files::stream s(p);
             streams::put(s, "half a page");
             s.flush();
             utils::exceptions::raise_exception<utils::constraint_error>("elsewhere");
         },
         std::nullopt, " elsewhere"},
        {"a file closed before a failure is complete", false,
         [&](const std::string& p) {
             streams::files::stream s(p);
             streams::put(s, "whole");
             streams::files::close(s);
             utils::exceptions::raise_exception<utils::constraint_error>("after");
         },
         "whole", " after"},
        {"a file opened for appending keeps what it had", true,
         [&](const std::string& p) {
             streams::files::stream s;
             streams::files::append(s, p);
             streams::put(s, big);
             streams::files::close(s);
         },
         // The append writes up to the limit, then fails.
         "old" + big.substr(0, limit - 3), ": cannot write: File too large"},
        {"a log keeps the lines it could write", false,
         [&](const std::string& p) {
             streams::files::stream s(p);
             s.f.remove_when_unfinished = false;
             streams::put(s, big);
             streams::files::close(s);
         },
         big.substr(0, limit), ": cannot write: File too large"},
        {"another file put at the name meanwhile stays", false,
         [&](const std::string& p) {
             streams::files::stream s(p);
             fs::rename(p, p + ".moved");
             std::ofstream(p) << "someone else's";
             streams::put(s, big);
             streams::files::close(s);
         },
         "someone else's", ": cannot write: File too large"},
    };
    int n = 0;
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = path(("case" + std::to_string(n++) + ".html").c_str());
        if (c.existed_before) std::ofstream(p) << "old";
        std::string message;
        {
            file_size_limit small(limit);
            try {
                c.write(p);
            } catch (const utils::exceptions::exception& e) {
                message = e.message();
            }
        }
        EXPECT_NE(message.find(c.failure), std::string::npos) << message;
        if (c.left) {
            ASSERT_TRUE(fs::exists(p));
            EXPECT_EQ(read(p), *c.left);
        } else {
            EXPECT_FALSE(fs::exists(p)) << fs::file_size(p) << " bytes left";
        }
    }
}

// Every writer of the output-file layer, each writing "new" to a name.
struct writer {
    const char* what;
    std::function<void(const std::string&)> write;
    bool appends;
};

std::vector<writer> every_writer() {
    namespace uf = utils::files;
    return {
        {"a stream",
         [](const std::string& p) {
             streams::files::stream s(p);
             streams::put(s, "new");
             streams::files::close(s);
         },
         false},
        {"a stream appending",
         [](const std::string& p) {
             streams::files::stream s;
             streams::files::append(s, p);
             streams::put(s, "new");
             streams::files::close(s);
         },
         true},
        {"a whole file", [](const std::string& p) { utils::output::whole::write_file(p, "new"); },
         false},
        {"a whole file appended",
         [](const std::string& p) { utils::output::whole::append_to_file(p, "new"); }, true},
        {"a copy",
         [](const std::string& p) {
             const std::string from = p + ".from";
             std::ofstream(from) << "new";
             uf::copy_file(from, p, true);
             fs::remove(from);
         },
         false},
        {"a descriptor created",
         [](const std::string& p) {
             const int fd = uf::os_create_file(p);
             EXPECT_EQ(::write(fd, "new", 3), 3);
             ::close(fd);
         },
         false},
        {"a descriptor appending",
         [](const std::string& p) {
             const int fd = uf::os_open_append(p);
             EXPECT_EQ(::write(fd, "new", 3), 3);
             ::close(fd);
         },
         true},
        {"a chart",
         [](const std::string& p) {
             char label[] = "r1";
             utils::gdchart::array_of_labels labels{label};
             utils::gdchart::array_of_colors colors{0xFF0000};
             utils::gdchart::array_of_data data{1};
             utils::gdchart::write_graph(60, 40, std::string_view(p),
                                         utils::gdchart::chart_type::GDC_3DBAR, colors, 1, 1,
                                         labels, data);
         },
         false},
    };
}

// Whatever is found at a written file's place, no file elsewhere is made,
// changed or has its mode changed through it: a link (to a file, to a
// folder, dangling) or a second name of the file gives way to a new file,
// an earlier run's file is replaced (or appended to), a folder is refused.
TEST_F(OutputFiles, NothingIsWrittenThroughWhatIsAtAFilesPlace) {
    const fs::path outside = scratch_.path() / "outside";
    const fs::path inside = scratch_.path() / "msgs";
    struct place {
        const char* what;
        std::function<void(const fs::path&)> plant;
        // What the name holds after an appending writer ("" for a new file).
        std::string kept_by_append;
        const char* failure;  // a part of the failure's message, or null
    };
    const std::vector<place> places = {
        {"a link to a file outside",
         [&](const fs::path& p) { fs::create_symlink(outside / "victim.txt", p); }, "", nullptr},
        {"a dangling link",
         [&](const fs::path& p) { fs::create_symlink(outside / "made-through-link", p); }, "",
         nullptr},
        {"a link to a folder outside",
         [&](const fs::path& p) { fs::create_directory_symlink(outside / "folder", p); }, "",
         nullptr},
        {"a second name of a file outside",
         [&](const fs::path& p) { fs::create_hard_link(outside / "victim.txt", p); }, "", nullptr},
        {"an earlier run's file", [&](const fs::path& p) { std::ofstream(p) << "old "; }, "old ",
         nullptr},
        {"a folder", [&](const fs::path& p) { fs::create_directory(p); }, "", "Is a directory"},
        // Opened without waiting: a pipe nothing reads would hold the run.
        {"a named pipe nothing reads",
         [&](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "",
         "page.html is a named pipe that nothing reads; nothing is written to it"},
    };
    for (const writer& w : every_writer()) {
        for (const place& pl : places) {
            SCOPED_TRACE(std::string(w.what) + " at " + pl.what);
            fs::remove_all(outside);
            fs::remove_all(inside);
            fs::create_directories(outside / "folder");
            fs::create_directories(inside);
            std::ofstream(outside / "victim.txt") << "keep me";
            fs::permissions(outside / "victim.txt", fs::perms::owner_read | fs::perms::owner_write);
            const auto before = test_support::described_tree_of(outside);
            const fs::path name = inside / "page.html";
            pl.plant(name);
            std::string message;
            try {
                w.write(name.string());
            } catch (const utils::exceptions::exception& e) {
                message = e.message();
            }
            EXPECT_EQ(test_support::described_tree_of(outside), before);
            if (pl.failure != nullptr) {
                EXPECT_NE(message.find(pl.failure), std::string::npos) << message;
                continue;
            }
            EXPECT_EQ(message, "");
            EXPECT_EQ(fs::symlink_status(name).type(), fs::file_type::regular);
            EXPECT_EQ(fs::hard_link_count(name), 1u);
            if (std::string_view(w.what) != "a chart") {
                EXPECT_EQ(read(name.string()), (w.appends ? pl.kept_by_append : "") + "new");
            }
        }
    }
}

// Below a guarded folder every folder on the way to a written file is a
// real one: a link there, to a folder outside or dangling, is refused with
// its name, whether a file is written into it or a folder made at or
// below its place; the guarded folder itself may be a link.
TEST_F(OutputFiles, BelowAGuardedFolderNoFolderOnTheWayIsALink) {
    namespace uf = utils::files;
    const fs::path outside = scratch_.path() / "outside";
    const fs::path real = scratch_.path() / "real-msgs";
    const fs::path msgs = scratch_.path() / "msgs";  // a link to real-msgs
    fs::create_directories(outside / "com");
    fs::create_directories(real);
    fs::create_directory_symlink(real, msgs);
    // Each case is a run of its own over a fresh real-msgs/html, which the
    // run's guard holds from its first opening on.
    const auto fresh_run = [&] {
        fs::remove_all(real);
        fs::create_directories(real / "html");
        guarded::reset_guarded_folders();
        guarded::guard_folder(msgs.string() + "/");
    };
    struct row {
        const char* what;
        const char* link;     // planted under msgs, pointing outside
        const char* refused;  // the link the refusal names
        std::function<void()> write;
    };
    const std::string m = msgs.string();
    const std::vector<row> rows = {
        {"a page in a linked html folder", "html", "html",
         [&] { streams::files::stream s(m + "/html/index.html"); }},
        {"a page in a package folder below it", "html", "html",
         [&] { utils::output::whole::write_file(m + "/html/com/A.html", "x"); }},
        {"the html folder made", "html", "html",
         [&] { uf::make_directory_if_nonexistent(m + "/html"); }},
        {"a package folder made below it", "html", "html",
         [&] { uf::make_directory_if_nonexistent(m + "/html/com/acme"); }},
        {"a linked package folder", "html/com", "html/com",
         [&] { uf::make_directory_if_nonexistent(m + "/html/com/acme"); }},
        {"a folder made anew", "list", "list", [&] { uf::make_directory(m + "/list/"); }},
        {"a dangling link made a folder", "temp", "temp",
         [&] { uf::make_directory_if_nonexistent(m + "/temp"); }},
        {"a file moved into it", "DB", "DB",
         [&] {
             std::ofstream(m + "/new.xml") << "x";
             uf::rename(m + "/new.xml", m + "/DB/new.xml", true);
         }},
        {"a log appended to", "html", "html",
         [&] { utils::output::whole::append_to_file(m + "/html/Inspection.log", "x"); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fresh_run();
        const fs::path link = msgs / r.link;
        fs::remove(link);
        if (std::string_view(r.what).find("dangling") != std::string_view::npos)
            fs::create_directory_symlink(outside / "missing", link);
        else
            fs::create_directory_symlink(outside, link);
        try {
            r.write();
            ADD_FAILURE() << "written through " << link;
        } catch (const utils::cannot_create_file& e) {
            EXPECT_EQ(e.message(), " " + (msgs / r.refused).string() +
                                       " is a symbolic link; nothing is written through it");
        }
        EXPECT_EQ(test_support::described_tree_of(outside).size(), 1u);  // com/ alone
    }
    // A way back up out of the guarded folder is no way below it.
    fresh_run();
    try {
        utils::output::whole::write_file(m + "/html/../../outside/up.html", "x");
        ADD_FAILURE() << "written above the guarded folder";
    } catch (const utils::cannot_create_file& e) {
        EXPECT_EQ(e.message(),
                  " " + m + "/html/.. leads out of its folder; nothing is written there");
    }
    EXPECT_FALSE(fs::exists(outside / "up.html"));
    // Through the guarded folder's own link, and in real folders, it writes.
    fresh_run();
    uf::make_directory_if_nonexistent(m + "/html/com");
    utils::output::whole::write_file(m + "/html/com/A.html", "page");
    EXPECT_EQ(read((real / "html/com/A.html").string()), "page");
    guarded::reset_guarded_folders();
}

// The guarded folder is held from its first use: once another folder is
// put at its name (the folder moved away, a link to another folder of the
// same user in its place), every write, folder made, removal, rename and
// read of a name below it still acts on the folder held, and the folder
// at the name gets nothing; the folder is then no longer at its name.
TEST_F(OutputFiles, AGuardedFolderIsHeldFromItsFirstUse) {
    namespace uf = utils::files;
    const fs::path msgs = scratch_.path() / "msgs";
    const fs::path away = scratch_.path() / "msgs.away";
    const fs::path other = scratch_.path() / "other";
    fs::create_directories(msgs / "html");
    fs::create_directories(other);
    std::ofstream(msgs / "kept.txt") << "kept";
    guarded::reset_guarded_folders();
    guarded::guard_folder(msgs.string());
    const std::string m = msgs.string();
    utils::output::whole::write_file(m + "/html/first.html", "first");
    fs::rename(msgs, away);
    fs::create_directory_symlink(other, msgs);
    EXPECT_EQ(guarded::moved_folder(), m);
    struct row {
        const char* what;
        std::function<bool()> act;  // whether it saw the held folder
    };
    const std::vector<row> rows = {
        {"a page written",
         [&] {
             utils::output::whole::write_file(m + "/html/page.html", "page");
             return read((away / "html/page.html").string()) == "page";
         }},
        {"a file appended to",
         [&] {
             utils::output::whole::append_to_file(m + "/kept.txt", "+");
             return read((away / "kept.txt").string()) == "kept+";
         }},
        {"a folder made",
         [&] {
             uf::make_directory_if_nonexistent(m + "/html/com/acme");
             return fs::is_directory(away / "html/com/acme");
         }},
        {"a file renamed",
         [&] {
             uf::rename(m + "/html/page.html", m + "/html/moved.html", false);
             return fs::exists(away / "html/moved.html");
         }},
        {"a file removed",
         [&] {
             uf::delete_file(m + "/html/moved.html");
             return !fs::exists(away / "html/moved.html");
         }},
        {"a tree removed",
         [&] {
             uf::delete_tree(m + "/html/com");
             return !fs::exists(away / "html/com");
         }},
        {"a file looked at", [&] { return uf::file_exists(m + "/kept.txt"); }},
        {"an entry looked at", [&] { return compat::directories::exists(m + "/kept.txt"); }},
        {"a file read", [&] { return utils::input::whole::read_file(m + "/kept.txt") == "kept+"; }},
        {"a folder listed",
         [&] {
             return uf::expand_wildcard(m, "*.txt", false, false, true) ==
                    uf::name_list{"kept.txt"};
         }},
        {"the folder itself looked at",
         [&] { return uf::is_directory(m) && uf::file_exists(m + "/html/first.html"); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        try {
            EXPECT_TRUE(r.act());
        } catch (const utils::exceptions::exception& e) {
            ADD_FAILURE() << e.name() << ":" << e.message();
        }
        EXPECT_TRUE(fs::is_empty(other));
    }
    guarded::reset_guarded_folders();
}

// A handle kept of a folder below a guarded one stays on that folder
// wherever it is moved: once the owner moves it away and makes another at
// its name, a folder made through the handle that meets one made before
// is refused by the moved folder's name, not taken for one that exists,
// and the look at the end names it; what the run moves itself is not
// looked for at its old name.
TEST_F(OutputFiles, AKeptFolderMovedAwayIsNamed) {
    namespace uf = utils::files;
    const fs::path msgs = scratch_.path() / "msgs";
    const std::string m = msgs.string();
    const std::string moved = m +
                              "/html is no longer the folder this run wrote into: it was "
                              "moved or replaced while the run went on";
    fs::create_directories(msgs / "html/pk");
    guarded::reset_guarded_folders();
    guarded::guard_folder(m);
    utils::output::whole::write_file(m + "/html/pk/a.html", "a");
    utils::output::whole::write_file(m + "/html/index.html", "index");
    EXPECT_EQ(guarded::moved_folder(), "");
    fs::rename(msgs / "html", msgs / "html.old");
    fs::create_directory(msgs / "html");
    try {
        uf::make_directory_if_nonexistent(m + "/html/pk");
        ADD_FAILURE() << "made";
    } catch (const utils::cannot_create_file& e) {
        EXPECT_EQ(e.message(), " " + moved);
    }
    EXPECT_EQ(guarded::moved_folder(), m + "/html");
    EXPECT_EQ(guarded::moved_folder_message(guarded::moved_folder()), moved);
    // The run's own rename and tree removal: nothing is looked for there,
    // below it included ("html-x", which stays, sorts between "html" and
    // "html/pk").
    guarded::reset_guarded_folders();
    guarded::guard_folder(m);
    uf::make_directory_if_nonexistent(m + "/html/pk");
    uf::make_directory_if_nonexistent(m + "/html-x");
    utils::output::whole::write_file(m + "/html/index.html", "index");
    utils::output::whole::write_file(m + "/html-x/c.html", "c");
    utils::output::whole::write_file(m + "/html/pk/b.html", "b");
    uf::rename(m + "/html", m + "/html.new", false);
    uf::make_directory_if_nonexistent(m + "/list");
    utils::output::whole::write_file(m + "/list/x.txt", "x");
    uf::delete_tree(m + "/list");
    EXPECT_EQ(guarded::moved_folder(), "");
    guarded::reset_guarded_folders();
}

// Below a guarded folder nothing is read or looked at through a link on
// the way either: a link to a folder outside at the place of html/ leads
// nowhere for a file looked for, read or listed there, while the link
// itself, the last part of a name, is still what a look at its name sees.
TEST_F(OutputFiles, BelowAGuardedFolderNothingIsReadThroughALinkOnTheWay) {
    namespace uf = utils::files;
    const fs::path msgs = scratch_.path() / "msgs";
    const fs::path outside = scratch_.path() / "outside";
    fs::create_directories(msgs);
    fs::create_directories(outside);
    std::ofstream(outside / "secret.txt") << "secret";
    fs::create_directory_symlink(outside, msgs / "html");
    guarded::reset_guarded_folders();
    guarded::guard_folder(msgs.string());
    const std::string m = msgs.string();
    EXPECT_FALSE(uf::file_exists(m + "/html/secret.txt"));
    EXPECT_EQ(uf::look_up(m + "/html/secret.txt").is, uf::presence::UNKNOWN);
    EXPECT_THROW(utils::input::whole::read_file(m + "/html/secret.txt"),
                 utils::exceptions::exception);
    EXPECT_EQ(guarded::open_reached(m + "/html/secret.txt", O_RDONLY), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(uf::look_up(m + "/html").is, uf::presence::PRESENT);
    EXPECT_TRUE(uf::is_directory(m + "/html"));
    guarded::reset_guarded_folders();
}

// The run keeps only the last few folders it wrote into open.  A folder
// whose handle went and that the owner has meanwhile replaced (moved it
// away and made another at its name, or removed it and made another that
// took its device and inode number, which the file system hands out
// again) is compared with the one first reached there before anything is
// written or read in it: the next page for it is refused with the
// folder's name, not written into the other folder, and so is a look into
// it; the end of the run names it too.
TEST_F(OutputFiles, AFolderReachedAgainMustBeTheOneFirstReachedThere) {
    namespace uf = utils::files;
    const fs::path msgs = scratch_.path() / "msgs";
    const std::string m = msgs.string();
    const std::string pk = m + "/html/pk0";
    struct replacement {
        const char* what;
        std::function<bool()> replace;
    };
    const std::vector<replacement> replacements = {
        {"moved away, another made at its name",
         [&] {
             fs::rename(pk, pk + ".old");
             fs::create_directory(pk);
             return true;
         }},
        {"removed, another of its number made",
         [&] { return test_support::replace_with_folder_of_the_same_number(pk); }},
    };
    for (const replacement& how : replacements) {
        SCOPED_TRACE(how.what);
        // Another process may take the freed number first: a few tries.
        bool replaced = false;
        for (int attempt = 1; attempt <= 3 && !replaced; ++attempt) {
            fs::remove_all(msgs);
            fs::create_directories(msgs / "html");
            guarded::reset_guarded_folders();
            guarded::guard_folder(m);
            // Many more folders written into than are kept open, the first
            // first.
            for (int i = 0; i <= 40; ++i) {
                const std::string folder = m + "/html/pk" + std::to_string(i);
                uf::make_directory_if_nonexistent(folder);
                utils::output::whole::write_file(folder + "/a.html", "a");
            }
            EXPECT_EQ(guarded::moved_folder(), "");
            replaced = how.replace();
        }
        if (!replaced) {
            guarded::reset_guarded_folders();
            GTEST_SKIP() << "this file system gave no folder the number of the one removed";
        }
        std::string moved = " ";
        moved += guarded::moved_folder_message(pk);
        struct row {
            const char* what;
            std::function<void()> act;
        };
        const std::vector<row> rows = {
            {"a page written", [&] { utils::output::whole::write_file(pk + "/b.html", "b"); }},
            {"a page looked for", [&] { (void)uf::file_exists(pk + "/a.html"); }},
            {"a page read", [&] { (void)utils::input::whole::read_file(pk + "/a.html"); }},
        };
        for (const row& r : rows) {
            SCOPED_TRACE(r.what);
            try {
                r.act();
                ADD_FAILURE() << "reached the folder put in its place";
            } catch (const utils::cannot_create_file& e) {
                EXPECT_EQ(e.message(), moved);
            }
        }
        EXPECT_TRUE(fs::is_empty(pk));
        EXPECT_EQ(guarded::moved_folder(), pk);
        guarded::reset_guarded_folders();
    }
}

// What the run itself removes, moves away or writes anew in a folder
// whose handle went (a page written again, a file removed or moved to
// another folder, a folder or a tree removed) leaves the folder the one
// the run wrote into: reached again by its name, it takes the next page,
// and the end of the run names nothing.
TEST_F(OutputFiles, WhatTheRunChangesInItsOwnFolderLeavesItsOwn) {
    namespace uf = utils::files;
    const fs::path msgs = scratch_.path() / "msgs";
    const std::string m = msgs.string();
    const std::string pk = m + "/html/pk0";
    struct row {
        const char* what;
        std::function<void()> change;  // the run's own, in pk
    };
    const std::vector<row> rows = {
        {"a page written again", [&] { utils::output::whole::write_file(pk + "/a.html", "A"); }},
        {"a page removed", [&] { uf::delete_file(pk + "/a.html"); }},
        {"a page moved to another folder",
         [&] { uf::rename(pk + "/a.html", m + "/html/pk1/moved.html", false); }},
        {"a page moved within it", [&] { uf::rename(pk + "/a.html", pk + "/b.html", false); }},
        {"a folder made and removed",
         [&] {
             uf::make_directory_if_nonexistent(pk + "/sub");
             ASSERT_EQ(guarded::remove_folder(pk + "/sub"), 0);
         }},
        {"a tree made and removed",
         [&] {
             uf::make_directory_if_nonexistent(pk + "/tree/below");
             utils::output::whole::write_file(pk + "/tree/below/c.html", "c");
             uf::delete_tree(pk + "/tree");
         }},
        {"a file that could not be finished",
         [&] {
             try {
                 ofiles::file f(pk + "/unfinished.html");
                 throw std::runtime_error("a failure while it is written");
             } catch (const std::runtime_error&) {
             }
             ASSERT_FALSE(fs::exists(pk + "/unfinished.html"));
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(msgs);
        fs::create_directories(msgs / "html");
        guarded::reset_guarded_folders();
        guarded::guard_folder(m);
        for (int i = 0; i <= 40; ++i) {
            const std::string folder = m + "/html/pk" + std::to_string(i);
            uf::make_directory_if_nonexistent(folder);
            utils::output::whole::write_file(folder + "/a.html", "a");
        }
        r.change();
        // The others written into since: pk0's handle goes.
        for (int i = 1; i <= 40; ++i)
            utils::output::whole::write_file(m + "/html/pk" + std::to_string(i) + "/z.html", "z");
        EXPECT_EQ(guarded::moved_folder(), "");
        try {
            utils::output::whole::write_file(pk + "/next.html", "next");
        } catch (const utils::exceptions::exception& e) {
            ADD_FAILURE() << e.name() << ":" << e.message();
        }
        EXPECT_EQ(read(pk + "/next.html"), "next");
        EXPECT_EQ(guarded::moved_folder(), "");
        guarded::reset_guarded_folders();
    }
}

// A rename that fails moves nothing, and forgets nothing: the folder it
// would have moved is still looked for at its name at the end.
TEST_F(OutputFiles, ARenameThatFailsForgetsNothing) {
    const fs::path msgs = scratch_.path() / "msgs";
    const std::string m = msgs.string();
    fs::create_directories(msgs / "html");
    fs::create_directories(msgs / "taken");
    guarded::reset_guarded_folders();
    guarded::guard_folder(m);
    utils::output::whole::write_file(m + "/html/index.html", "index");
    EXPECT_EQ(guarded::rename_entry(m + "/html", m + "/taken", false), -1);
    EXPECT_EQ(errno, EEXIST);
    fs::rename(msgs / "html", msgs / "html.old");
    fs::create_directory(msgs / "html");
    EXPECT_EQ(guarded::moved_folder(), m + "/html");
    guarded::reset_guarded_folders();
}

// A pipe whose reader takes a little now and then (4 KiB every 200 ms) is
// waited for at most the limit in all for one file, however often it
// takes more, then the write fails with the reason; the next file has its
// own limit.
TEST_F(OutputFiles, APipeReadSlowlyIsWaitedForAtMostTheLimitInAll) {
    ::setenv("TRINDLE_WRITE_WAIT_SECONDS", "1", 1);
    EXPECT_EQ(ofiles::write_wait_limit(), std::chrono::milliseconds(1000));
    const std::string p = path("page.html");
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    const int reader = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::atomic<bool> stop{false};
    std::thread slow([&] {
        char buffer[4096];
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            (void)!::read(reader, buffer, sizeof buffer);
        }
    });
    std::string message;
    {
        ofiles::file f;
        ofiles::create(f, p);
        try {
            ofiles::write(f, std::string(256 * 1024, 'x'));
        } catch (const utils::program_error& e) {
            message = e.message();
        }
    }
    stop = true;
    slow.join();
    ::close(reader);
    ::unsetenv("TRINDLE_WRITE_WAIT_SECONDS");
    EXPECT_EQ(message, " " + p + ": cannot write: Resource temporarily unavailable");
    EXPECT_EQ(ofiles::write_wait_limit(), std::chrono::milliseconds(30'000));
}

// After a rename, the run looks whether what holds the new name is the
// entry it held at the old one; else it is told what is there instead.
TEST_F(OutputFiles, AHeldEntryTellsWhatIsAtANameInstead) {
    const fs::path folder = scratch_.path() / "temp";
    const fs::path db = scratch_.path() / "DB";
    struct row {
        const char* what;
        std::function<void()> meanwhile;  // between the hold and the rename
        std::string found;
    };
    const std::vector<row> rows = {
        {"the folder held", [] {}, ""},
        {"a link put in its place",
         [&] {
             fs::rename(folder, scratch_.path() / "away");
             fs::create_directory_symlink(scratch_.path() / "away", folder);
         },
         "a symbolic link"},
        {"another folder put in its place",
         [&] {
             fs::rename(folder, scratch_.path() / "away");
             fs::create_directory(folder);
         },
         "a folder"},
        {"a file put in its place",
         [&] {
             fs::rename(folder, scratch_.path() / "away");
             std::ofstream(folder) << "x";
         },
         "a regular file"},
        {"a pipe put in its place",
         [&] {
             fs::rename(folder, scratch_.path() / "away");
             ASSERT_EQ(::mkfifo(folder.c_str(), 0600), 0);
         },
         "a named pipe"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(folder);
        fs::remove_all(db);
        fs::remove_all(scratch_.path() / "away");
        fs::create_directory(folder);
        const guarded::held_entry held(folder.string());
        EXPECT_TRUE(held.holds());
        r.meanwhile();
        ASSERT_EQ(guarded::rename_entry(folder.string(), db.string(), false), 0);
        EXPECT_EQ(held.found_at(db.string()), r.found);
        EXPECT_EQ(held.found_at(folder.string()), "nothing");
    }
    // Without replacing, an entry at the new name stays.
    fs::create_directory(folder);
    EXPECT_EQ(guarded::rename_entry(folder.string(), db.string(), false), -1);
    EXPECT_EQ(errno, EEXIST);
}

// A child process handed the folders its parent holds takes them as they
// are, whatever their names lead to by then, and hands them on to no
// child of its own.
TEST_F(OutputFiles, AChildTakesTheFoldersItIsHanded) {
    const fs::path msgs = scratch_.path() / "msgs";
    const fs::path other = scratch_.path() / "other";
    fs::create_directories(msgs);
    fs::create_directories(other);
    guarded::reset_guarded_folders();
    guarded::guard_folder(msgs.string());
    const pid_t child = [&] {
        const guarded::folders_for_child handed;
        fs::rename(msgs, scratch_.path() / "msgs.away");
        fs::create_directory_symlink(other, msgs);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // As a child process started afresh: nothing held of its own.
            guarded::reset_guarded_folders();
            bool held = false;
            try {
                guarded::guard_folder(msgs.string());
                utils::output::whole::write_file(msgs.string() + "/child.txt", "child");
                held = std::getenv("TRINDLE_HANDED_FOLDERS") == nullptr;
            } catch (...) {
            }
            ::_exit(held ? 0 : 1);
        }
        return pid;
    }();
    EXPECT_EQ(std::getenv("TRINDLE_HANDED_FOLDERS"), nullptr);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read((scratch_.path() / "msgs.away/child.txt").string()), "child");
    EXPECT_TRUE(fs::is_empty(other));
    guarded::reset_guarded_folders();
}

std::atomic<int> alarms{0};
extern "C" void on_alarm(int) { alarms.fetch_add(1); }

TEST_F(OutputFiles, InterruptedAndPartialWritesLoseNothing) {
    // A slow reader on a pipe and a timer signal without restart make the
    // kernel cut writes short or interrupt them; every byte must arrive once.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    struct sigaction sa {};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGALRM, &sa, &old), 0);

    std::string expected;
    for (int i = 0; i < 200000; ++i) expected += static_cast<char>('a' + i % 26);
    expected += "\n";

    std::string received;
    std::thread reader([&] {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &block, nullptr);
        char buf[512];
        for (;;) {
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            received.append(buf, static_cast<std::size_t>(n));
            ::usleep(20);
        }
    });

    itimerval tv{{0, 200}, {0, 200}};
    ::setitimer(ITIMER_REAL, &tv, nullptr);
    ofiles::file f;
    f.fd = fds[1];
    f.file_name = "pipe";
    for (int round = 0; round < 5; ++round) ofiles::write(f, expected);
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ofiles::close(f);
    reader.join();
    ::close(fds[0]);
    ::sigaction(SIGALRM, &old, nullptr);

    EXPECT_GT(alarms.load(), 0);
    ASSERT_EQ(received.size(), expected.size() * 5);
    for (int round = 0; round < 5; ++round)
        EXPECT_EQ(received.compare(expected.size() * round, expected.size(), expected), 0);
}

TEST_F(OutputFiles, TimestampOfAnOpenFile) {
    ofiles::file f(path("t.txt"));
    auto now = static_cast<utils::files::timestamp>(::time(nullptr));
    EXPECT_LE(std::abs(f.get_timestamp() - now), 5);
}

}  // namespace
