// The part of a key -> value hash mapping that does not depend on how its
// values are stored: the mapping record, the instance pool, sizing and
// growth, lookup, removal, iteration and statistics.  utils::hash_mappings
// (values copied in and out) and utils::hash_mappings_lim (values built in
// place, never copied) are this core with their own node and insertions, so
// both size, grow, store and order their nodes alike.
//
// A mapping starts empty without storage; the first insertion allocates 8
// chains; the table grows (8, 15, 29, 57, ... chains) as soon as the count
// before an insertion exceeds two thirds of the last chain index.  Every node
// and bucket array is allocated through the instance pool "<Name><suffix>"
// and released to the pool that owns it; a node is destroyed before it is
// released.
//
// Order: `iterate` visits the chains in increasing index order, each from
// its tail to its head, i.e. in the order the nodes were linked onto it.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "std_output/impure.hpp"
#include "utils/detail/container_storage.hpp"
#include "utils/detail/hash_chains.hpp"
#include "utils/exceptions.hpp"
#include "utils/sequences.hpp"
#include "utils/utils.hpp"

namespace utils::detail::chained_mappings {

inline constexpr hash_value initial_mapping_last = 7;
inline constexpr hash_value growth_factor = 2;

// `Kind` tells one sort of mapping from another:
//   Kind::node<Key, Value>  the node, with members `key`, `value` and the
//                           chain link `same_hash`;
//   Kind::pool_suffix       appended to Name to name the instance pool;
//   Kind::reclaiming_pool   whether that pool is a reclaiming one.
// `Hash` and `Equal` are stateless functors: Hash{}(key) gives a hash_value,
// Equal{}(k1, k2) key equality.
template <class Kind, class Key, class Value, class Hash, class Equal,
          sequences::instance_name Name>
class core {
    static_assert(std::is_trivially_destructible_v<Key>,
                  "nodes live in regions that are freed without destroying them");

public:
    using key_type = Key;
    using value_type = Value;
    using table_element = typename Kind::template node<Key, Value>;
    static constexpr std::string_view name = Name.view();

private:
    struct link_of {
        table_element*& operator()(table_element& e) const { return e.same_hash; }
    };
    using chains = detail::hash_chains<table_element, link_of>;
    using pool = container_storage::pool;

public:
    using heap_data_rec = typename chains::heap_data_rec;

    struct mapping {
        heap_data_rec* data = nullptr;
        pool* my_pool = nullptr;
        modular change_count = 0;
    };

    // "<Name><suffix>": allocates in the current pool.
    static pool& get_mapping_pool() {
        static pool& p = container_storage::new_instance_pool(std::string(name) + Kind::pool_suffix,
                                                              Kind::reclaiming_pool);
        return p;
    }
    static void initialize() { (void)get_mapping_pool(); }

    static hash_value hash(const Key& key, const heap_data_rec* data) {
        return chains::chain_of(Hash{}(key), data);
    }

    // --------------------------------------------------------------- lookup

    static table_element* lookup_table_element(const mapping& m, const Key& key) {
        if (m.data == nullptr) return nullptr;
        return find(m, key, Hash{}(key));
    }
    static Value* lookup_optional_ptr(const mapping& m, const Key& key) {
        table_element* e = lookup_table_element(m, key);
        return e ? &e->value : nullptr;
    }
    static const Value* lookup_optional_cptr(const mapping& m, const Key& key) {
        return lookup_optional_ptr(m, key);
    }
    // PROGRAM_ERROR when the key is absent.
    static Value* lookup_ptr(const mapping& m, const Key& key) {
        Value* v = lookup_optional_ptr(m, key);
        if (v == nullptr) throw program_error();
        return v;
    }
    static const Value* lookup_cptr(const mapping& m, const Key& key) { return lookup_ptr(m, key); }
    static bool is_present(const mapping& m, const Key& key) {
        return lookup_table_element(m, key) != nullptr;
    }

    // -------------------------------------------------------------- removal

    // Unlinks the node a lookup finds, destroys it and returns it to its
    // pool; an absent key is ignored.
    static void exclude(mapping& m, const Key& key) {
        table_element* e = lookup_table_element(m, key);
        if (e == nullptr) return;
        remove_element(m, hash(key, m.data), e);
    }
    static void remove(mapping& m, const Key& key) { exclude(m, key); }

    // Destroys every node and returns it and the bucket array to their pools.
    static void remove_all(mapping& m) {
        chains::remove_all(m, [](table_element* e) { free_element(e); });
    }
    // Returns the bucket array (not the nodes, which go with their region).
    static void free_mapping(mapping& m) { chains::free_mapping(m); }
    // Forgets everything without releasing (the storage goes with its region).
    static void reinit(mapping& m) { m.data = nullptr; }
    static void move(mapping& from, mapping& to) { chains::move(from, to); }

    // ---------------------------------------------------------------- state

    static hash_value count(const mapping& m) { return m.data ? m.data->number_of_elements : 0; }
    static bool is_empty(const mapping& m) { return count(m) == 0; }
    static bool is_singleton(const mapping& m) { return count(m) == 1; }
    static Key the_only_key(const mapping& m) { return first(m)->key; }
    static hash_value bucket_length(const mapping& m, hash_value h) {
        if (m.data == nullptr || h > m.data->mapping_last) throw constraint_error();
        return chains::chain_length(m.data, h);
    }
    // Number of chains (0 before the first insertion).
    static hash_value chain_count(const mapping& m) { return m.data ? m.data->chains() : 0; }

    // Visits every (key, value): chains in increasing index order, each from
    // tail to head.  `callback` takes (const Key&, Value&).
    template <class Callback>
    static void iterate(const mapping& m, Callback&& callback) {
        chains::visit_all(m.data, [&callback](table_element& e) { callback(e.key, e.value); });
    }

    // Heading, item count, chain count and chain-length histogram, on
    // standard output.
    static void print_statistics(std::string_view message, const mapping& m) {
        std_output::impure::put_string(chains::statistics_text(message, name, m.data));
    }

protected:
    // The node of `key` on the chain of `h` (Hash{}(key)); the bucket array
    // must exist.
    static table_element* find(const mapping& m, const Key& key, hash_value h) {
        Equal eq;
        for (table_element* e = m.data->mapping()[chains::chain_of(h, m.data)]; e != nullptr;
             e = e->same_hash)
            if (eq(e->key, key)) return e;
        return nullptr;
    }

    // A node built from `args` in the instance pool; the storage goes back
    // when the construction throws.
    template <class... Args>
    static table_element* new_element(Args&&... args) {
        void* where = container_storage::allocate(&get_mapping_pool(), sizeof(table_element),
                                                  alignof(table_element));
        try {
            return ::new (where) table_element{std::forward<Args>(args)...};
        } catch (...) {
            container_storage::release(&get_mapping_pool(), where, sizeof(table_element),
                                       alignof(table_element));
            throw;
        }
    }

    // Links a new node at the head of its chain, first making the bucket
    // array or growing it; `h` is Hash{}(e->key).  The node is freed when
    // that throws.
    static void link_in(mapping& m, table_element* e, hash_value h) {
        try {
            if (m.data == nullptr) {
                m.data = chains::new_data(get_mapping_pool(), initial_mapping_last);
                if (m.my_pool == nullptr) m.my_pool = container_storage::current_pool_handle();
            } else if (should_grow(m.data->mapping_last, m.data->number_of_elements)) {
                chains::grow(m.data, get_mapping_pool(),
                             std::uint64_t{m.data->mapping_last} * growth_factor,
                             [](const table_element& n) { return Hash{}(n.key); });
            }
        } catch (...) {
            free_element(e);
            throw;
        }
        ++m.data->number_of_elements;
        ++m.change_count;
        chains::push(m.data, chains::chain_of(h, m.data), e);
    }

    // Unlinks `e` from chain `chain` and frees it.
    static void remove_element(mapping& m, hash_value chain, table_element* e) {
        chains::unlink(m.data, chain, e);
        --m.data->number_of_elements;
        ++m.change_count;
        free_element(e);
    }

    // The head of the lowest-numbered non-empty chain: CONSTRAINT_ERROR
    // when the bucket array was never allocated, PROGRAM_ERROR when empty.
    static table_element* first(const mapping& m) {
        if (m.data == nullptr) throw constraint_error();
        table_element* e = chains::first_head(m.data);
        if (e == nullptr) throw program_error();
        return e;
    }

private:
    static void free_element(table_element* e) {
        e->~table_element();
        container_storage::release(&get_mapping_pool(), e, sizeof(table_element),
                                   alignof(table_element));
    }
};

}  // namespace utils::detail::chained_mappings
