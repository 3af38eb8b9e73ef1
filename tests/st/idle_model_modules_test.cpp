/*
 * Checks what starting the entity and tree modules adds to the global statistics registry and to
 * the pool family, before either module holds data. The registry and pool counts are read before
 * and after start-up and compared as differences. The report is then printed through a replaced
 * write function into a shared string, which shows what an idle module contributes to it.
 */
#include <gtest/gtest.h>

#include <string>

#include "st/entities.hpp"
#include "st/syntax_trees.hpp"
#include "st/trees.hpp"
#include "std_output/impure.hpp"
#include "utils/detail/container_storage.hpp"
#include "utils/sequences.hpp"
#include "utils/statistics.hpp"
#include "utils/storage_management/varying_pool_internals.hpp"

namespace {

// The string is a function-local static because the write hook is a plain function without state
// of its own; the test must clear it before each capture.
std::string& captured() {
    static std::string text;
    return text;
}
// Only descriptor 1 is collected; other descriptors still reach the real write. Returning n
// reports a complete write, so the caller has nothing left to retry.
ssize_t capture(int fd, const void* data, size_t n) {
    if (fd != 1) return ::write(fd, data, n);
    captured().append(static_cast<const char*>(data), n);
    return static_cast<ssize_t>(n);
}

TEST(IdleModelModules, StartUpAddsThreeStatisticsAndOneEmptyPool) {
    namespace vpi = utils::storage_management::varying_pool_internals;
    namespace spi = utils::storage_management::statistics_pools_impl;
    auto& family = vpi::stats_varying_pool_stats::the_statistics_pools_statistics();
    utils::statistics::initialize();
    // The shared machinery of sequences and pools registers its own
    // statistics at first use; have that done before counting.
    using warm_up = utils::sequences::instance<int, 4, 8, "Warm_Up_Seqs">;
    warm_up::initialize();
    (void)utils::detail::container_storage::new_instance_pool("Warm_Up-Hash_Mappings_Pool");
    // The expected differences hold only if neither module was started earlier in this process,
    // since a repeated start adds nothing.
    const auto objects_before = utils::statistics::length();
    const auto pools_before = spi::pool_count(family);

    st::entities::initialize();
    st::trees::initialize();
    st::entities::initialize();  // start-up is idempotent
    st::trees::initialize();

    // The three are Entity_Seqs, Type_Seqs and Tree_Seqs; if the second round of start-up
    // registered again, the difference would be 6.
    EXPECT_EQ(utils::statistics::length(), objects_before + 3);
    EXPECT_EQ(spi::pool_count(family), pools_before + 1);

    captured().clear();
    std_output::impure::set_write_function_for_tests(capture);
    utils::statistics::do_print_statistics("idle", 3);
    std_output::impure::reset_write_function();
    // Unused, they print nothing in the report, but they are counted in it.
    const std::string pointer_size = std::to_string(sizeof(void*));
    // Headings are asked for directly because the report leaves these sequences out. The size
    // follows the platform: with 8-byte pointers the text ends in "Element_Size = 8 bytes".
    EXPECT_EQ(st::entities::entity_seqs::statistics_heading(),
              "Entity_Seqs statistics -- Element_Size = " + pointer_size + " bytes");
    EXPECT_EQ(st::entities::type_seqs::statistics_heading(),
              "Type_Seqs statistics -- Element_Size = " + pointer_size + " bytes");
    EXPECT_EQ(st::trees::tree_seqs::statistics_heading(),
              "Tree_Seqs statistics -- Element_Size = " + pointer_size + " bytes");
    for (const char* name : {"Entity_Seqs", "Type_Seqs", "Tree_Seqs"})
        EXPECT_EQ(captured().find(name), std::string::npos) << name;
    EXPECT_NE(captured().find("###Statistics: idle -- " + std::to_string(utils::statistics::length()) +
                              " items"),
              std::string::npos)
        << captured();
    EXPECT_EQ(captured().find("Entities.Mappings-Hash_Mappings_Pool"), std::string::npos);
}

TEST(IdleModelModules, SyntaxErrorName) {
    const st::syntax_trees::syntax_error e;
    EXPECT_STREQ(e.name(), "ST.SYNTAX_TREES.SYNTAX_ERROR");
}

}  // namespace
