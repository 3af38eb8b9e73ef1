// Hash mappings for values that cannot be copied: each value is constructed
// in place in its node, reached only by reference, and destroyed with the
// node.  Sizing, growth, storage, lookup, removal and iteration order are
// those of utils::hash_mappings, both being the shared core
// (utils/detail/chained_mappings.hpp) with their own node; the instance pool
// is "<Name>-Hash_Mappings_Lim_Pool", a non-reclaiming one.  This header adds
// the node, which cannot be copied, and insertion with a default value.
//
// A value that stays in a region freed as a whole is dropped without its
// destructor running (`reinit`, region release), so a value type must own
// nothing but region memory.
#pragma once

#include "utils/detail/chained_mappings.hpp"
#include "utils/sequences.hpp"
#include "utils/utils.hpp"

namespace utils::detail::chained_mappings {

// Nodes whose value is built in place and never copied or moved.
struct in_place_values {
    template <class Key, class Value>
    class node {
    public:
        node(const Key& k, node* next) : key(k), same_hash(next) {}
        node(const node&) = delete;
        node& operator=(const node&) = delete;
        Key key;
        Value value{};
        node* same_hash;
    };
    static constexpr char pool_suffix[] = "-Hash_Mappings_Lim_Pool";
    static constexpr bool reclaiming_pool = false;
};

}  // namespace utils::detail::chained_mappings

namespace utils::hash_mappings_lim {

using detail::should_grow;
using detail::chained_mappings::growth_factor;
using detail::chained_mappings::initial_mapping_last;

template <class Key, class Value, class Hash, class Equal, sequences::instance_name Name>
class instance : public detail::chained_mappings::core<detail::chained_mappings::in_place_values,
                                                       Key, Value, Hash, Equal, Name> {
    using core = detail::chained_mappings::core<detail::chained_mappings::in_place_values, Key,
                                                Value, Hash, Equal, Name>;
    using core::link_in;
    using core::new_element;

public:
    using core::lookup_optional_ptr;
    using typename core::mapping;
    using typename core::table_element;

    // Adds a node with a default value without looking for the key (a
    // duplicate becomes the one lookups find); returns the value.
    static Value* insert_ptr(mapping& m, const Key& key) {
        table_element* e = new_element(key, nullptr);
        link_in(m, e, Hash{}(key));
        return &e->value;
    }
    static Value* lookup_or_insert_ptr(mapping& m, const Key& key) {
        if (Value* v = lookup_optional_ptr(m, key)) return v;
        return insert_ptr(m, key);
    }
};

}  // namespace utils::hash_mappings_lim
