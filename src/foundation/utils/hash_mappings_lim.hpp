// Hash mappings for values that cannot be copied: each value is constructed
// in place in its node, reached only by reference, and destroyed with the
// node.  Sizing, growth, storage and iteration order are those of
// utils::hash_mappings; the instance pool is "<Name>-Hash_Mappings_Lim_Pool".
//
// A value that stays in a region freed as a whole is dropped without its
// destructor running (`reinit`, region release), so a value type must own
// nothing but region memory.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "std_output/impure.hpp"
#include "utils/detail/container_storage.hpp"
#include "utils/detail/hash_chains.hpp"
#include "utils/exceptions.hpp"
#include "utils/sequences.hpp"
#include "utils/utils.hpp"

namespace utils::hash_mappings_lim {

inline constexpr hash_value initial_mapping_last = 7;
inline constexpr hash_value growth_factor = 2;

using detail::should_grow;

template <class Key, class Value, class Hash, class Equal, sequences::instance_name Name>
class instance {
    static_assert(std::is_trivially_destructible_v<Key>,
                  "nodes live in regions that are freed without destroying them");

public:
    using key_type = Key;
    using value_type = Value;
    static constexpr std::string_view name = Name.view();

    class table_element {
    public:
        table_element(const Key& k, table_element* next) : key(k), same_hash(next) {}
        table_element(const table_element&) = delete;
        table_element& operator=(const table_element&) = delete;
        Key key;
        Value value{};
        table_element* same_hash;
    };

private:
    struct link_of {
        table_element*& operator()(table_element& e) const { return e.same_hash; }
    };
    using chains = detail::hash_chains<table_element, link_of>;
    using pool = detail::container_storage::pool;

public:
    using heap_data_rec = typename chains::heap_data_rec;

    struct mapping {
        heap_data_rec* data = nullptr;
        pool* my_pool = nullptr;
        modular change_count = 0;
    };

    // "<Name>-Hash_Mappings_Lim_Pool": allocates in the current pool.
    static pool& get_mapping_pool() {
        static pool& p = detail::container_storage::new_instance_pool(
            std::string(name) + "-Hash_Mappings_Lim_Pool", false);
        return p;
    }
    static void initialize() { (void)get_mapping_pool(); }

    static hash_value hash(const Key& key, const heap_data_rec* data) {
        return chains::chain_of(Hash{}(key), data);
    }

    // Adds a node with a default value without looking for the key (a
    // duplicate becomes the one lookups find); returns the value.
    static Value* insert_ptr(mapping& m, const Key& key) {
        void* where = detail::container_storage::allocate(
            &get_mapping_pool(), sizeof(table_element), alignof(table_element));
        table_element* e;
        try {
            e = ::new (where) table_element(key, nullptr);
        } catch (...) {
            detail::container_storage::release(&get_mapping_pool(), where, sizeof(table_element),
                                               alignof(table_element));
            throw;
        }
        try {
            make_room(m);
        } catch (...) {
            free_element(e);
            throw;
        }
        ++m.data->number_of_elements;
        ++m.change_count;
        chains::push(m.data, hash(key, m.data), e);
        return &e->value;
    }
    static Value* lookup_or_insert_ptr(mapping& m, const Key& key) {
        if (Value* v = lookup_optional_ptr(m, key)) return v;
        return insert_ptr(m, key);
    }

    static table_element* lookup_table_element(const mapping& m, const Key& key) {
        if (m.data == nullptr) return nullptr;
        Equal eq;
        for (table_element* e = m.data->mapping()[hash(key, m.data)]; e != nullptr;
             e = e->same_hash)
            if (eq(e->key, key)) return e;
        return nullptr;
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

    // Destroys the value of the node a lookup finds and returns the node to
    // its pool; an absent key is ignored.
    static void exclude(mapping& m, const Key& key) {
        table_element* e = lookup_table_element(m, key);
        if (e == nullptr) return;
        chains::unlink(m.data, hash(key, m.data), e);
        --m.data->number_of_elements;
        ++m.change_count;
        free_element(e);
    }
    static void remove(mapping& m, const Key& key) { exclude(m, key); }

    // Destroys every value and returns every node and the bucket array.
    static void remove_all(mapping& m) {
        chains::remove_all(m, [](table_element* e) { free_element(e); });
    }
    static void free_mapping(mapping& m) { chains::free_mapping(m); }
    static void reinit(mapping& m) { m.data = nullptr; }
    static void move(mapping& from, mapping& to) { chains::move(from, to); }

    static hash_value count(const mapping& m) { return m.data ? m.data->number_of_elements : 0; }
    static bool is_empty(const mapping& m) { return count(m) == 0; }
    static bool is_singleton(const mapping& m) { return count(m) == 1; }
    static Key the_only_key(const mapping& m) {
        if (m.data == nullptr) throw constraint_error();
        table_element* e = chains::first_head(m.data);
        if (e == nullptr) throw program_error();
        return e->key;
    }
    static hash_value bucket_length(const mapping& m, hash_value h) {
        if (m.data == nullptr || h > m.data->mapping_last) throw constraint_error();
        return chains::chain_length(m.data, h);
    }
    static hash_value chain_count(const mapping& m) { return m.data ? m.data->chains() : 0; }

    // Visits every (key, value): chains in increasing index order, each in
    // the order its nodes were linked; `callback` takes (const Key&, Value&).
    template <class Callback>
    static void iterate(const mapping& m, Callback&& callback) {
        chains::visit_all(m.data, [&callback](table_element& e) { callback(e.key, e.value); });
    }

    static void print_statistics(std::string_view message, const mapping& m) {
        std_output::impure::put_string(chains::statistics_text(message, name, m.data));
    }

private:
    static void free_element(table_element* e) {
        e->~table_element();
        detail::container_storage::release(&get_mapping_pool(), e, sizeof(table_element),
                                           alignof(table_element));
    }
    static void make_room(mapping& m) {
        if (m.data == nullptr) {
            m.data = chains::new_data(get_mapping_pool(), initial_mapping_last);
            if (m.my_pool == nullptr) m.my_pool = detail::container_storage::current_pool_handle();
        } else if (should_grow(m.data->mapping_last, m.data->number_of_elements)) {
            chains::grow(m.data, get_mapping_pool(),
                         std::uint64_t{m.data->mapping_last} * growth_factor,
                         [](const table_element& n) { return Hash{}(n.key); });
        }
    }
};

}  // namespace utils::hash_mappings_lim
