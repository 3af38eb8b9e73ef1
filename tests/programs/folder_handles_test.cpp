// How a run reaches the names below the message directory and the
// database folder, seen from the system calls of a rerun with its
// annotation report (trindle and the child it starts): every entry is
// named from the handle of the folder that holds it, by one name part;
// temp is opened by its name once, to write the new set into, and DB
// once, to read the set the run opened; the child reads and writes
// through what trindle hands it.  And a report with more package folders
// than a process may hold open at once is written whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/held_system_call.hpp"
#include "support/message_directory.hpp"
#include "support/program_process.hpp"
#include "support/program_run.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::system_call;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";

class FolderHandles : public test_support::program_run_test {
protected:
    FolderHandles() : program_run_test("folder_handles") {}

    fs::path messages() const { return dir.path() / "msgs"; }
    fs::path database() const { return dir.path() / "db"; }

    // An inspection of `files` source files with the annotation report on,
    // of Java files in one package and Ada files each its own package, or
    // of Ada files only.
    void write_inspection(int files, bool ada_only = false) {
        fs::remove_all(messages());
        test_support::inspection_description d =
            small_inspection(messages(), {files, 12, 3}, 0, database().string(),
                             std::string(TRINDLE_BIN_DIR) + "/data");
        set(d, "Annotations", "TRUE");
        if (ada_only) d.languages = {st::languages::all_source_language::ADA_LANGUAGE};
        test_support::write_message_directory(d);
    }
};

// Whether `name` lies below `top` (not `top` itself).
bool below(const std::string& name, const fs::path& top) {
    return name.size() > top.string().size() + 1 && name.starts_with(top.string() + "/");
}

// The name without the "." parts and the trailing '/' that name the same
// entry.
std::string entry_of(std::string name) {
    while (name.ends_with("/.")) name.resize(name.size() - 2);
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

// Whether the call opens the folder itself by a name, rather than through
// a handle already held on it ("." or the empty name with the handle).
bool opens_by_name(const system_call& c) {
    if (c.call != "openat" && c.call != "open" && c.call != "openat2") return false;
    const std::string& given = c.given.front();
    return !given.empty() && given != "." && given != "./";
}

TEST_F(FolderHandles, ARerunWithAnnotationsNamesEachEntryFromTheFolderAbove) {
    if (!test_support::can_trace_programs())
        GTEST_SKIP() << "the run is traced: the tests may not trace the programs they start here";
    write_inspection(6);
    ASSERT_EQ(test_support::run_program(trindle_program, {messages().string()}).status, 0);
    std::vector<system_call> record;
    const test_support::process_result p =
        test_support::run_traced(trindle_program, {messages().string()}, {}, &record, {}, true);
    ASSERT_EQ(p.status, 0) << p.err;
    // Both programs made calls below the two folders.
    bool child_seen = false;
    for (const system_call& c : record) child_seen = child_seen || c.process == 1;
    ASSERT_TRUE(child_seen);

    // Entries below the message directory or the database folder named by
    // more than one part, or by a name that is not reached from a folder's
    // handle; none is expected.
    std::vector<std::string> by_more_than_one_part;
    // How often each folder below them is opened by its name, by either
    // program.
    std::map<std::string, int> openings;
    for (const system_call& c : record) {
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const std::string name = entry_of(c.names[i]);
            if (!below(name, messages()) && !below(name, database())) continue;
            const std::string& given = c.given[i];
            std::string part = given;
            while (part.size() > 1 && part.back() == '/') part.pop_back();
            if (!c.from_handle[i] || part.find('/') != std::string::npos)
                by_more_than_one_part.push_back(c.call + " " + given + " (" + c.names[i] +
                                                ", process " + std::to_string(c.process) + ")");
        }
        const bool folder = (c.arguments[2] & (O_DIRECTORY | O_PATH)) != 0;
        if (folder && opens_by_name(c)) {
            const std::string name = entry_of(c.names.front());
            if (below(name, messages()) || below(name, database())) ++openings[name];
        }
    }
    std::cout << "entries named by more than one part below the two folders: "
              << by_more_than_one_part.size() << "\n";
    for (const auto& [folder, n] : openings)
        std::cout << "opened by name " << n << " times: " << folder << "\n";
    std::string named;
    for (std::size_t i = 0; i < by_more_than_one_part.size() && i < 20; ++i)
        named += by_more_than_one_part[i] + "\n";
    EXPECT_TRUE(by_more_than_one_part.empty()) << named;
    // temp once, when the run has made it and writes the new set into it;
    // DB once, when the run opens the stored set (the child reads the set
    // trindle wrote through the handle trindle hands it).
    EXPECT_EQ(openings[(database() / "temp").string()], 1);
    EXPECT_EQ(openings[(database() / "DB").string()], 1);
}

// The soft limit of descriptors open at once in this process, lowered
// while it lives (and inherited by the programs started meanwhile).
class descriptor_limit {
public:
    explicit descriptor_limit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min<rlim_t>(soft, saved_.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~descriptor_limit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    descriptor_limit(const descriptor_limit&) = delete;
    descriptor_limit& operator=(const descriptor_limit&) = delete;

private:
    rlimit saved_{};
};

// 3,000 Ada files, each its own package with a folder of its pages, under
// a limit of 1,024 descriptors: the first run and a rerun both end well,
// with every page of every package, the annotation pages included.
TEST_F(FolderHandles, MorePackageFoldersThanTheDescriptorLimitAreAllWritten) {
    constexpr int packages = 3000;
    write_inspection(packages, true);
    const fs::path html = messages() / "html";
    for (const char* which : {"first run", "rerun"}) {
        SCOPED_TRACE(which);
        test_support::process_result p;
        {
            const descriptor_limit limit(1024);
            p = test_support::run_program(trindle_program, {messages().string()});
        }
        ASSERT_EQ(p.status, 0) << p.err;
        int folders = 0;
        int annotation_pages = 0;
        int incomplete = 0;
        for (const auto& entry : fs::directory_iterator(html)) {
            if (!entry.is_directory()) continue;
            ++folders;
            int pages = 0;
            for (const auto& page : fs::directory_iterator(entry.path())) {
                ++pages;
                if (page.path().string().ends_with("-annots.html")) ++annotation_pages;
            }
            if (pages < 2) ++incomplete;
        }
        EXPECT_GE(folders, packages);
        EXPECT_EQ(annotation_pages, packages);
        EXPECT_EQ(incomplete, 0);
    }
}

}  // namespace
