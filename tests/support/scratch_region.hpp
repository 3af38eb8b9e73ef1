// A region of one test's own, current while the object lives: what the
// test grows in the current pool (sequences, mapping nodes and buckets,
// copied kinds) is freed with the region when the test ends, as a program
// frees a pass's data with its region.  Tests of how storage is released to
// the heap pool keep the heap pool current instead.
#pragma once

#include <string_view>

#include "utils/storage_management/subpools.hpp"
#include "utils/storage_management/varying_pools.hpp"

namespace test_support {

class scratch_region {
public:
    explicit scratch_region(std::string_view name = "Test_Region")
        : region_(name), in_region_(region_) {}
    scratch_region(const scratch_region&) = delete;
    scratch_region& operator=(const scratch_region&) = delete;

    utils::storage_management::subpools::subpool& region() { return region_; }

private:
    utils::storage_management::subpools::subpool region_;
    utils::storage_management::varying_pools::within_pool in_region_;
};

}  // namespace test_support
