// The stored sets that earlier versions of the programs wrote, kept under
// tests/data/db/previous_versions (its README says which commit and command
// wrote each): every set is continued by today's trindle, and its
// annotations child, with the next message directory of the inputs it was
// written from.  The run must end 0 and write the report (html/, list/) and
// the set (DB/) that today's programs write when they make the same history
// themselves from the same message directories, byte for byte.
//
// Both histories are made in the folder the set was made in
// (/tmp/trindle_previous_sets/<input>, one test at a time): the ids a run
// gives new records follow the order in which it meets the files of its
// message files, which hangs on their full names, so a history made in
// another folder numbers its new messages otherwise (and shows those
// numbers in its pages).  Each set is also continued in a folder of the
// test's own, which must end 0 with the same pages and listings by name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "support/bundled_example.hpp"
#include "support/directory_tree.hpp"
#include "support/program_process.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::scratch_directory;

const std::string trindle_program = std::string(TRINDLE_BIN_DIR) + "/trindle";
const fs::path sets_folder = fs::path(TRINDLE_TEST_DATA_DIR) / "db/previous_versions";

std::string read(const fs::path& p) { return scratch_directory::read_file(p.string()); }

// Every occurrence of `from` in the text replaced by `to`.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The inputs of a set (a folder of inputs/, or the bundled example) copied
// to `top` as write_set.sh copies them: the message directories in run
// order, their records pointing at TOP/project.lib, the history TOP/db and
// the build's installation files; the sources dated 2026-11-01 00:00:00
// UTC, the date of the versions the sets store.
struct prepared_inputs {
    fs::path top;
    std::vector<fs::path> runs;
    // The statuses put into the history after its first run, if any.
    fs::path statuses;
};

prepared_inputs prepare(const std::string& input, const fs::path& top) {
    prepared_inputs p{top, {}, {}};
    fs::create_directories(top);
    const fs::path from = sets_folder / "inputs" / input;
    fs::path sources;
    if (input == "example") {
        p.runs = test_support::prepare_bundled_example(top, top / "db");
        sources = top / "examples/src";
    } else {
        fs::copy(from / "src", top / "src", fs::copy_options::recursive);
        sources = top / "src";
        std::vector<fs::path> runs;
        for (const fs::directory_entry& e : fs::directory_iterator(from))
            if (e.is_directory() && e.path().filename().string().starts_with("m"))
                runs.push_back(e.path());
        std::sort(runs.begin(), runs.end());
        for (const fs::path& run : runs) {
            std::string text = read(run / "msgs.xml");
            replace_all(text, "{{TOP}}", top.string());
            replace_all(text, "{{DATA}}", std::string(TRINDLE_BIN_DIR) + "/data");
            p.runs.push_back(top / run.filename());
            fs::create_directories(p.runs.back());
            std::ofstream(p.runs.back() / "msgs.xml", std::ios::binary) << text;
        }
    }
    if (fs::exists(from / "Message_Status.xml")) p.statuses = from / "Message_Status.xml";
    const timespec dated[2] = {{1793491200, 0}, {1793491200, 0}};
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(sources)) {
        if (e.is_regular_file()) {
            EXPECT_EQ(::utimensat(AT_FDCWD, e.path().c_str(), dated, 0), 0) << e.path();
        }
    }
    return p;
}

// Runs trindle on the message directory from the top of its inputs.
test_support::process_result run(const prepared_inputs& p, const fs::path& messages) {
    return test_support::run_program(trindle_program, {messages.string()}, p.top.string());
}

// A history's report and set: html/ and list/ of its last message
// directory and the files of DB/ (but its lock file), by path.
using contents = std::map<std::string, std::string>;

contents what_was_written(const prepared_inputs& p) {
    contents all;
    const auto add = [&](const fs::path& folder, const std::string& name) {
        for (auto& [path, text] : test_support::tree_of(folder))
            if (!path.ends_with("DB_Lock")) all.emplace(name + "/" + path, std::move(text));
    };
    add(p.runs.back() / "html", "html");
    add(p.runs.back() / "list", "list");
    add(p.top / "db/DB", "DB");
    return all;
}

// The names of the pages and listings written (html/ and list/).
std::vector<std::string> pages_and_listings(const contents& written) {
    std::vector<std::string> names;
    for (const auto& [name, text] : written)
        if (!name.starts_with("DB/")) names.push_back(name);
    return names;
}

// Where two sets of written files differ first: a file only one has, or
// the line where they part; empty when they are the same.
std::string first_difference(const contents& continued, const contents& made) {
    for (const auto& [name, text] : made) {
        const auto found = continued.find(name);
        if (found == continued.end()) return name + " is written only by the history made anew";
        if (found->second == text) continue;
        std::size_t at = 0;
        while (at < text.size() && at < found->second.size() && text[at] == found->second[at]) ++at;
        const std::size_t line_start = text.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t from = line_start == std::string::npos ? 0 : line_start + 1;
        return name + " differs: continued \"" + found->second.substr(from, 160) +
               "\", made anew \"" + text.substr(from, 160) + "\"";
    }
    for (const auto& [name, text] : continued)
        if (!made.contains(name)) return name + " is written only by the continued set";
    return {};
}

// The folder the sets of an input were made in, held by one test at a time
// (an advisory lock on a file beside it) and emptied on the way in and out.
class set_folder {
public:
    explicit set_folder(const std::string& input)
        : path_(fs::path("/tmp/trindle_previous_sets") / input),
          lock_(::open(("/tmp/trindle_previous_sets_" + input + ".lock").c_str(),
                       O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
        EXPECT_GE(lock_, 0) << "no lock file for " << path_;
        if (lock_ >= 0) {
            EXPECT_EQ(::flock(lock_, LOCK_EX), 0);
        }
        clear();
    }
    set_folder(const set_folder&) = delete;
    set_folder& operator=(const set_folder&) = delete;
    ~set_folder() {
        clear();
        if (lock_ >= 0) ::close(lock_);
    }
    const fs::path& path() const { return path_; }
    void clear() const {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }

private:
    fs::path path_;
    int lock_;
};

// The sets written from an input, one folder each: <commit>-<input>.
std::vector<fs::path> sets_of(const std::string& input) {
    std::vector<fs::path> sets;
    for (const fs::directory_entry& e : fs::directory_iterator(sets_folder)) {
        const std::string name = e.path().filename().string();
        const std::size_t dash = name.find('-');
        if (e.is_directory() && dash != std::string::npos && name.substr(dash + 1) == input)
            sets.push_back(e.path());
    }
    std::sort(sets.begin(), sets.end());
    return sets;
}

class PreviousVersions : public ::testing::TestWithParam<const char*> {
protected:
    scratch_directory dir{"previous_versions"};
};

TEST_P(PreviousVersions, AStoredSetIsContinuedWithTheReportTodaysProgramsMakeThemselves) {
    const std::string input = GetParam();
    const std::vector<fs::path> sets = sets_of(input);
    ASSERT_FALSE(sets.empty()) << "no set written from " << input;
    const set_folder folder(input);

    // The history made anew by today's programs from every message
    // directory, the statuses put in after the first run as write_set.sh
    // puts them.
    std::vector<int> anew_statuses;
    contents made;
    {
        const prepared_inputs anew = prepare(input, folder.path());
        for (std::size_t i = 0; i < anew.runs.size(); ++i) {
            anew_statuses.push_back(run(anew, anew.runs[i]).status);
            if (i == 0 && !anew.statuses.empty())
                fs::copy_file(anew.statuses, anew.top / "db/DB/Message_Status.xml");
        }
        made = what_was_written(anew);
        folder.clear();
    }

    for (const fs::path& set : sets) {
        SCOPED_TRACE(set.filename().string());
        // Continued where it was made, and in a folder of the test's own.
        std::vector<prepared_inputs> continued;
        std::vector<test_support::process_result> last;
        for (const fs::path& top : {folder.path(), dir.path() / set.filename()}) {
            continued.push_back(prepare(input, top));
            fs::create_directories(top / "db/DB");
            for (const fs::directory_entry& e : fs::directory_iterator(set / "DB"))
                fs::copy_file(e.path(), top / "db/DB" / e.path().filename());
            last.push_back(run(continued.back(), continued.back().runs.back()));
        }
        const contents written = what_was_written(continued[0]);
        folder.clear();
        EXPECT_EQ(anew_statuses, std::vector<int>(anew_statuses.size(), 0));
        for (const test_support::process_result& r : last) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(first_difference(written, made), "");
        EXPECT_EQ(pages_and_listings(what_was_written(continued[1])), pages_and_listings(written));
    }
}

// The bundled example (its history of two inspections with two message
// statuses, continued by its third), odd names (UTF-8, quotes, '&',
// blanks, '@', a file that moves, one gone, one new), annotations
// (preconditions, presumptions and postconditions that change, precondition
// checks of a callee in the inspection and of one in none, a suspicious
// precondition, statuses) and long names (a last part of 229 bytes, a
// package part of 250).
INSTANTIATE_TEST_SUITE_P(Inputs, PreviousVersions,
                         ::testing::Values("example", "odd_names", "annotations", "long_names"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
