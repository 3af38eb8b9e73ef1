#include "st/html_listings/dir_lists.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/xml/database.hpp"
#include "st/html_output.hpp"
#include "st/output_paths.hpp"
#include "st/run_context.hpp"
#include "support/golden_files.hpp"
#include "support/page_names.hpp"
#include "support/partition_history.hpp"
#include "utils/output/streams/files.hpp"

namespace {

using namespace st::html_listings;
namespace mt = st::message_tables;
namespace dbx = db::xml::database;
namespace files = utils::output::streams::files;
using utils::spellings::intern;

// A source file of a run: its name relative to the library's directory, its
// package and the partition that reads it.
struct src {
    std::string name;
    std::string package;
    int partition = 0;
};

// The lists need no messages: the runs store files alone.
class DirListsTest : public test_support::partition_history_test {
protected:
    void SetUp() override {
        partition_history_test::SetUp();
        settings.diffable_output = true;
        st::output_paths::set_message_directory(dir.file("out"));
        config().original_library_file = config().library_file_name;
        std::filesystem::create_directories(html_dir());
    }

    std::string html_dir() const { return dir.file("out/html"); }

    // Run `id` with these files, each added while its partition is current.
    void store_run(db::inspection_id_type id, const std::vector<src>& sources, int partitions = 0) {
        start_inspection(1, id);
        config().partition_count = partitions;
        settings.partitioned = partitions > 0;
        for (const src& s : sources) {
            std::filesystem::create_directories(
                std::filesystem::path(dir.file(s.name)).parent_path());
            const std::string path = dir.write_file(s.name, "x\n");
            config().partition_number = s.partition;
            dbx::add_file(intern(path), s.package.empty() ? db::spelling() : intern(s.package),
                          intern("ADA_LANGUAGE"), db::spelling());
        }
    }

    // dirlist.html, sourcelist.html and sourcelist_<n>.html of the run.
    void write_whole_lists(db::inspection_id_type current, db::inspection_id_type base) {
        const test_support::partition_tables p = build(current, base);
        const mt::overview_lists& lists = p.lists;
        files::stream dir_list(html_dir() + "/dirlist.html");
        files::stream source_list(html_dir() + "/sourcelist.html");
        st::html_output::page_stream::stream dir_list_page(dir_list);
        st::html_output::page_stream::stream source_list_page(source_list);
        build_dir_list_file(dir_list_page, lists.all_dirs, *context);
        build_source_list_files(source_list_page, lists.all_dirs, lists.all_files, html_dir(),
                                *context, p.dropped);
        files::close(dir_list);
        files::close(source_list);
    }

    // A run of inspection `current` compared with `base`.
    st::run_context run_of(db::inspection_id_type current, db::inspection_id_type base) {
        return st::run_context(handle, current, base, nullptr, settings);
    }
    // The lists of partition p, written by the run's listing step.
    static void gen_partition(st::run_context&& run, int p, const st::dropped_files_set& dropped) {
        run.listing_step().partition = p;
        gen_partition_description(run, dropped);
    }

    std::string page(const std::string& name) const {
        return test_support::scratch_directory::read_file(html_dir() + "/" + name);
    }
};

// The comparison inspection has w.adb of package p in src/b_old, which the
// current one reads from src/d_new (a rename), and d.adb, which is gone (a
// dropped file); other.adb, fresh.adb and top.adb are new, top.adb in the
// library's own directory.  Partition 1 reads keep.adb and the moved w.adb,
// partition 2 the new files.
const std::vector<src> base_run = {
    {"src/a/keep.adb", "p"}, {"src/b_old/w.adb", "p"}, {"src/c_gone/d.adb", "q"}};
const std::vector<src> current_run = {{"src/a/keep.adb", "p", 1},
                                      {"src/d_new/w.adb", "p", 1},
                                      {"src/a/other.adb", "p", 2},
                                      {"src/e/fresh.adb", "", 2},
                                      {"top.adb", "", 2}};

TEST_F(DirListsTest, TwoPartitionInspectionWithDroppedRenamedAndNewFiles) {
    store_run(1, base_run);
    store_run(2, current_run, 2);

    st::dropped_files_set dropped;
    set_up_dropped_files_set(dropped, run_of(2, 1));
    for (int p : {1, 2}) gen_partition(run_of(2, 1), p, dropped);
    write_whole_lists(2, 1);

    test_support::expect_directory_matches_golden(html_dir(),
                                                  "st/html_listings/dir_lists/two_partitions");
    for (const std::string& name : test_support::files_under(html_dir()))
        test_support::expect_names_listed(page(name));
}

// The markers of the lists of partition 2 (fresh.adb, other.adb, top.adb)
// and of sourcelist.html (d.adb when listed, fresh.adb, keep.adb,
// other.adb, top.adb, w.adb).
struct markers_case {
    const char* name;
    bool with_database;
    db::inspection_id_type base;
    std::vector<std::string> partition_2;
    std::vector<std::string> whole;
};

// The markers of the rows of a list page, in order.
std::vector<std::string> markers_of(const std::string& page) {
    std::vector<std::string> out;
    for (std::size_t at = page.find("<TD>"); at != std::string::npos;
         at = page.find("<TD>", at + 1))
        out.push_back(page.substr(at + 4, page.find("<A ", at) - at - 4));
    return out;
}

TEST_F(DirListsTest, WithoutADatabaseOrAValidComparisonEveryMarkerIsBlank) {
    const std::string blank = "&nbsp;&nbsp;";
    const std::string added = "+&nbsp;";
    const std::string gone = "-&nbsp;";
    const markers_case cases[] = {
        {"history", true, 1, {added, added, added}, {gone, added, blank, added, added, blank}},
        {"no database", false, 1, {blank, blank, blank}, {blank, blank, blank, blank, blank}},
        {"no comparison",
         true,
         db::no_inspection_id,
         {blank, blank, blank},
         {blank, blank, blank, blank, blank}},
    };
    for (const markers_case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (!c.with_database) {
            config().database_path = db::spelling();
            settings.has_history_database = false;
        }
        store_run(1, base_run);
        store_run(2, current_run, 2);
        st::dropped_files_set dropped;
        set_up_dropped_files_set(dropped, run_of(2, c.base));
        gen_partition(run_of(2, c.base), 2, dropped);
        write_whole_lists(2, c.base);
        EXPECT_EQ(markers_of(page("Part2_sourcelist.html")), c.partition_2);
        EXPECT_EQ(markers_of(page("sourcelist.html")), c.whole);
    }
}

TEST_F(DirListsTest, AnInspectionThatIsNotPartitionedGetsNoPartitionPages) {
    store_run(1, base_run);
    st::dropped_files_set dropped;
    set_up_dropped_files_set(dropped, run_of(1, db::no_inspection_id));
    gen_partition_description(run_of(1, db::no_inspection_id), dropped);
    gen_partition_html(1, mt::dir_seq(), mt::file_info_seq(), run_of(1, db::no_inspection_id),
                       dropped);
    EXPECT_TRUE(test_support::files_under(html_dir()).empty());
}

TEST_F(DirListsTest, TheDroppedFilesSetIsBuiltOnceUntilReset) {
    store_run(1, base_run);
    store_run(2, current_run, 2);
    store_run(3, {{"src/a/keep.adb", "p", 1}}, 1);
    st::dropped_files_set dropped;
    set_up_dropped_files_set(dropped, run_of(2, 1));
    EXPECT_TRUE(dropped.already_built_up());
    EXPECT_TRUE(dropped.contains("p/w.adb"));
    EXPECT_TRUE(dropped.contains("q/d.adb"));
    EXPECT_FALSE(dropped.contains("p/keep.adb"));
    // A later call of the run keeps the set as it was built.
    set_up_dropped_files_set(dropped, run_of(3, 2));
    EXPECT_FALSE(dropped.contains("fresh.adb"));
    dropped.reset();
    EXPECT_FALSE(dropped.already_built_up());
    EXPECT_FALSE(dropped.contains("p/w.adb"));
    set_up_dropped_files_set(dropped, run_of(3, 2));
    EXPECT_TRUE(dropped.contains("fresh.adb"));
    EXPECT_TRUE(dropped.contains("top.adb"));
    EXPECT_FALSE(dropped.contains("p/keep.adb"));
}

// A name with quotes, '&' and angle brackets ends no attribute, script
// string or text it lands in; the partition lists write it as the whole
// inspection's lists do.
TEST_F(DirListsTest, NamesAreEscapedForTheirPlaceInThePage) {
    store_run(1, {{"src/R&D/it's<b>.adb", "", 1}}, 1);
    st::dropped_files_set dropped;
    gen_partition(run_of(1, db::no_inspection_id), 1, dropped);
    write_whole_lists(1, db::no_inspection_id);
    const std::string link =
        "<A HREF=\"it's&lt;b&gt;.adb-sum.html\" TARGET=\"main_frame_000\" "
        "onClick=\"top.set_index_tabs_anchor('it\\x27s\\x3Cb\\x3E.adb-sum.html')\" "
        ">it's&lt;b&gt;.adb</A>";
    for (const char* name : {"sourcelist.html", "sourcelist_1.html", "Part1_sourcelist.html",
                             "Part1_sourcelist_1.html"})
        EXPECT_NE(page(name).find(link), std::string::npos) << name << "\n" << page(name);
    for (const char* name : {"dirlist.html", "Part1_dirlist.html"})
        EXPECT_NE(page(name).find("_1.html\" TARGET=\"source_list_000\">src/R&amp;D</A>"),
                  std::string::npos)
            << name;
    EXPECT_NE(page("sourcelist_1.html").find("<H3>src/R&amp;D</H3>"), std::string::npos);
}

}  // namespace
