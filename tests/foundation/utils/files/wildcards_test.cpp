#include "utils/files/wildcards.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sanitizers.hpp"
#include "support/scratch_directory.hpp"
#include "utils/exceptions.hpp"
#include "utils/files/operations.hpp"
#include "utils/glob_patterns.hpp"

namespace fs = std::filesystem;
namespace uf = utils::files;
using names = std::vector<std::string>;

namespace {

class WildcardTest : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    void touch(const std::string& name) const { scratch_.write_file(name, ""); }

    test_support::scratch_directory scratch_{"wildcards"};
    const std::string dir_ = scratch_.path().string();
};

TEST_F(WildcardTest, PatternsInOneDirectory) {
    for (const char* f :
         {"b_msgs.xml", "a_msgs.xml", "A_MSGS.XML", ".hidden_msgs.xml", "c.txt", "ab_msgs.xml"})
        touch(f);
    fs::create_directory(at("sub_msgs.xml"));  // directories are entries too

    struct pattern_case {
        const char* pattern;
        names expected;  // sorted simple names
    };
    const pattern_case cases[] = {
        {"*msgs.xml",
         {".hidden_msgs.xml", "a_msgs.xml", "ab_msgs.xml", "b_msgs.xml", "sub_msgs.xml"}},
        {"*",
         {".hidden_msgs.xml", "A_MSGS.XML", "a_msgs.xml", "ab_msgs.xml", "b_msgs.xml", "c.txt",
          "sub_msgs.xml"}},
        {"?_msgs.xml", {"a_msgs.xml", "b_msgs.xml"}},
        {"[ab]_msgs.xml", {"a_msgs.xml", "b_msgs.xml"}},
        {"[!a]_msgs.xml", {"b_msgs.xml"}},
        {"{c.txt,A_*}", {"A_MSGS.XML", "c.txt"}},
        {"*.XML", {"A_MSGS.XML"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uf::expand_wildcard(dir_, c.pattern, false, false, true), c.expected)
            << c.pattern;
    }
    // With the directory in front, sorted by bytes.
    EXPECT_EQ(uf::expand_wildcard(dir_, "[ab]_msgs.xml", false, true, true),
              (names{dir_ + "/a_msgs.xml", dir_ + "/b_msgs.xml"}));
    // A directory given with its separator gets no second one.
    EXPECT_EQ(uf::expand_wildcard(dir_ + "/", "b_*", false, true, true),
              (names{dir_ + "/b_msgs.xml"}));
    EXPECT_THROW(uf::expand_wildcard(dir_, "[ab", false, false, true),
                 utils::glob_patterns::malformed_pattern);
}

TEST_F(WildcardTest, NothingFoundMessages) {
    fs::create_directory(at("empty"));
    struct failure_case {
        std::string dir;
        const char* pattern;
        std::string shown;  // the name the message shows
    };
    const failure_case cases[] = {
        {at("empty"), "*", at("empty") + "/*"},
        {dir_, "*msgs.xml", dir_ + "/*msgs.xml"},
        {dir_ + "/", "x", dir_ + "/x"},
        {at("missing"), "*.xml", at("missing") + "/*.xml"},
    };
    for (const auto& c : cases) {
        const std::string message = " " + c.shown + ": file not found";
        try {
            uf::expand_wildcard(c.dir, c.pattern, false, true, true);
            ADD_FAILURE() << message;
        } catch (const utils::file_not_found& e) {
            EXPECT_EQ(e.message(), message);
        }
    }
    // The one-directory listing is quiet when optional.
    names result;
    uf::unordered_expand_wildcard(at("missing"), "*", true, true, result);
    uf::unordered_expand_wildcard(at("empty"), "*", true, true, result);
    EXPECT_TRUE(result.empty());
    EXPECT_THROW(uf::unordered_expand_wildcard(at("empty"), "*", true, false, result),
                 utils::file_not_found);
}

TEST_F(WildcardTest, ADirectoryThatCannotBeListedIsNoFileNotFound) {
    // Out of descriptors, a directory full of matches cannot be opened; the
    // failure says why instead of reporting that nothing matched.
#if TRINDLE_UNDER_ADDRESS_SANITIZER
    // The sanitizers' own checks (the undefined-behaviour sanitizer's
    // dynamic-type check probes memory through a pipe) need descriptors
    // too, so they report the run out of them as a fault of the code.
    GTEST_SKIP() << "the sanitizers need file descriptors of their own";
#endif
    touch("a-msgs.xml");
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    const int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit none = old;
    none.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // The failure is looked at once descriptors are to be had again (the
    // sanitizers' checks need some).
    std::exception_ptr failure;
    try {
        names result;
        uf::unordered_expand_wildcard(dir_, "*msgs.xml", true, true, result);
        (void)uf::expand_wildcard(dir_, "*msgs.xml", false, true, true);
    } catch (...) {
        failure = std::current_exception();
    }
    ::setrlimit(RLIMIT_NOFILE, &old);
    std::string name;
    std::string message;
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const utils::exceptions::exception& e) {
        name = e.name();
        message = e.message();
    }
    EXPECT_EQ(name, "UTILS.FAILED");
    EXPECT_EQ(message, " " + dir_ + "/: cannot list the directory: Too many open files");
    EXPECT_EQ(uf::expand_wildcard(dir_, "*msgs.xml", false, false, true), names{"a-msgs.xml"});
}

TEST_F(WildcardTest, SubdirectoriesDepthFirstAndSorting) {
    touch("x.xml");
    fs::create_directories(at("d1/d2"));
    touch("d1/x.xml");
    touch("d1/d2/x.xml");
    touch("d1/y.txt");

    // Simple names from subdirectories: equal names appear once per directory.
    EXPECT_EQ(uf::expand_wildcard(dir_, "*.xml", true, false, true),
              (names{"x.xml", "x.xml", "x.xml"}));
    // A directory's own matches come before those of its subdirectories.
    const names walk = uf::expand_wildcard(dir_, "*.xml", true, true, false);
    EXPECT_EQ(walk, (names{at("x.xml"), at("d1/x.xml"), at("d1/d2/x.xml")}));

    names subdirectories;
    uf::unordered_subdirectories(dir_, subdirectories);
    EXPECT_EQ(subdirectories, (names{at("d1")}));

    // Sorting takes in what the list held before; a call that adds nothing
    // fails even when the list was not empty.
    names result{"zzz", "aaa"};
    uf::expand_wildcard(at("d1"), "*.txt", false, false, true, result);
    EXPECT_EQ(result, (names{"aaa", "y.txt", "zzz"}));
    EXPECT_THROW(uf::expand_wildcard(at("d1"), "*.none", false, false, true, result),
                 utils::file_not_found);
}

TEST_F(WildcardTest, SingleNameForms) {
    for (const char* f : {"p1.tmp", "p2.tmp", "keep.txt"}) touch(f);
    EXPECT_TRUE(uf::is_wild("*.tmp"));
    EXPECT_TRUE(uf::is_wild("a{b"));
    EXPECT_FALSE(uf::is_wild("plain/name.txt"));
    EXPECT_EQ(uf::expand_wildcard(at("*.tmp"), false, true), (names{"p1.tmp", "p2.tmp"}));
    EXPECT_EQ(uf::count_wildcard_files(at("p?.tmp")), 2);
    EXPECT_EQ(uf::expand_wildcards({at("keep.*"), at("p1.*")}, true, true),
              (names{at("keep.txt"), at("p1.tmp")}));
    uf::delete_wildcard(at("*.tmp"));
    EXPECT_FALSE(fs::exists(at("p1.tmp")));
    EXPECT_FALSE(fs::exists(at("p2.tmp")));
    EXPECT_TRUE(fs::exists(at("keep.txt")));
    EXPECT_THROW(uf::delete_wildcard(at("*.tmp")), utils::file_not_found);
    uf::delete_wildcard_if_exists(at("*.tmp"));
}

}  // namespace
