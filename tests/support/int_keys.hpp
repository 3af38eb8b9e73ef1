// Hash and equality functions for int keys, shared by the container tests.
#pragma once

#include "utils/utils.hpp"

namespace test_support {

struct identity_hash {
    utils::hash_value operator()(int k) const { return static_cast<utils::hash_value>(k); }
};
// Every key on one chain whatever the table size.
struct zero_hash {
    utils::hash_value operator()(int) const { return 0; }
};
// Spreads keys but collides often in small tables.
struct scatter_hash {
    utils::hash_value operator()(int k) const {
        return static_cast<utils::hash_value>(k) * 2654435761u >> 7;
    }
};
struct int_equal {
    bool operator()(int a, int b) const { return a == b; }
};

}  // namespace test_support
