/*
 * Checks what start-up of the entities package adds to the shared statistics list and to the
 * family of instance pools, and what a report then prints for it. The counts are compared as
 * differences around the start-up, so the test does not depend on what else was registered
 * earlier.
 */
#include "st/entities.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/fd_capture.hpp"
#include "utils/detail/container_storage.hpp"
#include "utils/sequences.hpp"
#include "utils/statistics.hpp"
#include "utils/storage_management/varying_pool_internals.hpp"

namespace {

TEST(Entities, StartUpAddsTwoStatisticsAndOneEmptyPool) {
    namespace vpi = utils::storage_management::varying_pool_internals;
    namespace spi = utils::storage_management::statistics_pools_impl;
    auto& family = vpi::stats_varying_pool_stats::the_statistics_pools_statistics();
    utils::statistics::initialize();
    // The shared machinery of sequences and pools registers its own
    // statistics at first use; have that done before counting.
    using warm_up = utils::sequences::instance<int, 4, 8, "Warm_Up_Seqs">;
    warm_up::initialize();
    (void)utils::detail::container_storage::new_instance_pool("Warm_Up-Hash_Mappings_Pool");
    // Both baselines are read after the warm-up; taken earlier, they could also count what the
    // warm-up registers, and the differences below would come out too large.
    const auto objects_before = utils::statistics::length();
    const auto pools_before = spi::pool_count(family);

    st::entities::initialize();
    st::entities::initialize();  // start-up is idempotent

    // The second initialize() call must add nothing, or these differences would exceed 2 and 1.
    EXPECT_EQ(utils::statistics::length(), objects_before + 2);
    EXPECT_EQ(spi::pool_count(family), pools_before + 1);

    test_capture::fd_capture out(1);
    utils::statistics::do_print_statistics("idle", 3);
    const std::string report = out.text();
    // Unused, they print nothing in the report, but they are counted in it.
    const std::string pointer_size = std::to_string(sizeof(void*));
    EXPECT_EQ(st::entities::entity_seqs::statistics_heading(),
              "Entity_Seqs statistics -- Element_Size = " + pointer_size + " bytes");
    EXPECT_EQ(st::entities::type_seqs::statistics_heading(),
              "Type_Seqs statistics -- Element_Size = " + pointer_size + " bytes");
    for (const char* name : {"Entity_Seqs", "Type_Seqs"})
        EXPECT_EQ(report.find(name), std::string::npos) << name;
    // The header's item count is the length of the whole list, silent entries included.
    EXPECT_NE(report.find("###Statistics: idle -- " + std::to_string(utils::statistics::length()) +
                          " items"),
              std::string::npos)
        << report;
    // A pool without any use is not named in the report either.
    EXPECT_EQ(report.find("Entities.Mappings-Hash_Mappings_Pool"), std::string::npos);
}

}  // namespace
