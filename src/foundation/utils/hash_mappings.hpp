// Hash mappings: key -> value, separately chained, nodes owned by the
// mapping and allocated in whatever pool is current when they are inserted.
// Values are copied into their nodes and out of them; like keys they must be
// trivially destructible, as nodes may go with their region undestroyed.
//
// Sizing, growth, storage, lookup, removal and iteration order are those of
// the shared core (utils/detail/chained_mappings.hpp): the first insertion
// allocates 8 chains and the table grows 8, 15, 29, 57, ... chains; every
// node and bucket array goes through the instance pool
// "<Name>-Hash_Mappings_Pool"; `iterate` visits the chains in increasing
// index order, each in the order its nodes were linked onto it.  This header
// adds the node and the operations that copy values.
#pragma once

#include <type_traits>

#include "utils/detail/chained_mappings.hpp"
#include "utils/sequences.hpp"
#include "utils/utils.hpp"

namespace utils::detail::chained_mappings {

// Nodes holding a copy of their value; an empty value takes no room.
struct copied_values {
    template <class Key, class Value>
    struct node {
        Key key;
        [[no_unique_address]] Value value;
        node* same_hash;
    };
    static constexpr char pool_suffix[] = "-Hash_Mappings_Pool";
    static constexpr bool reclaiming_pool = true;
};

}  // namespace utils::detail::chained_mappings

namespace utils::hash_mappings {

using detail::should_grow;
using detail::chained_mappings::growth_factor;
using detail::chained_mappings::initial_mapping_last;

// Key -> value mapping instance.  `Hash` and `Equal` are stateless functors:
// Hash{}(key) gives a hash_value, Equal{}(k1, k2) key equality.
template <class Key, class Value, class Hash, class Equal, sequences::instance_name Name>
class instance : public detail::chained_mappings::core<detail::chained_mappings::copied_values, Key,
                                                       Value, Hash, Equal, Name> {
    static_assert(std::is_trivially_destructible_v<Value>,
                  "nodes live in regions that are freed without destroying them");

    using core = detail::chained_mappings::core<detail::chained_mappings::copied_values, Key, Value,
                                                Hash, Equal, Name>;
    using core::find;
    using core::first;
    using core::link_in;
    using core::new_element;
    using core::remove_element;

public:
    using core::hash;
    using core::lookup_optional_ptr;
    using core::lookup_ptr;
    using typename core::mapping;
    using typename core::table_element;

    // ------------------------------------------------------------ insertion

    // Adds a node without looking for the key (a duplicate becomes the one
    // lookups find) and returns a reference to its value.
    static Value* insert_ptr(mapping& m, const Key& key, const Value& value) {
        table_element* e = new_element(key, value, nullptr);
        link_in(m, e, Hash{}(key));
        return &e->value;
    }
    static Value* insert_ptr(mapping& m, const Key& key) { return insert_ptr(m, key, Value()); }
    static void insert(mapping& m, const Key& key, const Value& value) {
        (void)insert_ptr(m, key, value);
    }
    // Adds (key, value) unless an equal key is present, hashing the key
    // once; true when it was added.  The node is linked exactly as insert
    // links it, so the iteration order is the same.
    static bool insert_if_absent(mapping& m, const Key& key, const Value& value) {
        const hash_value h = Hash{}(key);
        if (m.data != nullptr && find(m, key, h) != nullptr) return false;
        link_in(m, new_element(key, value, nullptr), h);
        return true;
    }
    // Replaces the value of a present key, else inserts.
    static void include(mapping& m, const Key& key, const Value& value) {
        if (Value* v = lookup_optional_ptr(m, key)) {
            *v = value;
            return;
        }
        insert(m, key, value);
    }
    static Value* lookup_or_insert_ptr(mapping& m, const Key& key, const Value& default_value) {
        if (Value* v = lookup_optional_ptr(m, key)) return v;
        return insert_ptr(m, key, default_value);
    }
    static Value* lookup_or_insert_ptr(mapping& m, const Key& key) {
        return lookup_or_insert_ptr(m, key, Value());
    }

    // --------------------------------------------------------------- lookup

    static Value lookup(const mapping& m, const Key& key) { return *lookup_ptr(m, key); }
    static Value lookup(const mapping& m, const Key& key, const Value& default_value) {
        const Value* v = lookup_optional_ptr(m, key);
        return v ? *v : default_value;
    }

    // -------------------------------------------------------------- removal

    // Removes the head node of the lowest-numbered non-empty chain, copying
    // out its key and value.
    static void remove_one(mapping& m, Key& key, Value& value) {
        table_element* e = first(m);
        key = e->key;
        value = e->value;
        remove_element(m, hash(e->key, m.data), e);
    }

    // ---------------------------------------------------------------- state

    static Value the_only_element(const mapping& m) { return first(m)->value; }
};

}  // namespace utils::hash_mappings
