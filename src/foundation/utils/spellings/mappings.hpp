// Spelling mappings: spelling -> value, built on the spelling tables.  Each
// instance keeps its elements and bucket arrays in a leaky heap pool of its
// own, "<Name>-Spellings_Mappings_Pool", for the whole run.
#pragma once

#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "utils/detail/container_storage.hpp"
#include "utils/sequences.hpp"
#include "utils/spellings.hpp"
#include "utils/spellings/tables.hpp"

namespace utils::spellings::mappings {

template <class Value, sequences::instance_name Name>
class instance {
    static_assert(std::is_trivially_destructible_v<Value>,
                  "elements stay in their pool without being destroyed");
    using pool = detail::container_storage::pool;

public:
    using value_type = Value;
    static constexpr std::string_view name = Name.view();

    struct table_element {
        spelling key;
        [[no_unique_address]] Value value;
        table_element* same_hash;
    };

private:
    struct element_traits {
        static spelling get_key(const table_element& e) { return e.key; }
        static table_element*& same_hash_chain(table_element& e) { return e.same_hash; }
    };

public:
    using tables = spellings::tables::instance<table_element, element_traits, Name>;
    using mapping = typename tables::table;

    // "<Name>-Spellings_Mappings_Pool".
    static storage_management::named_pool& get_mapping_pool() {
        static storage_management::named_pool& p = detail::container_storage::new_leaky_pool(
            std::string(name) + "-Spellings_Mappings_Pool");
        return p;
    }
    static void initialize() { (void)get_mapping_pool(); }

    // Adds (key, value) with the instance pool current, so a new or grown
    // bucket array lands there too.  CONSTRAINT_ERROR for no_spelling.
    static void insert(mapping& m, spelling key, const Value& value) {
        (void)hash_spelling(key);
        detail::container_storage::within_pool in_instance_pool(get_mapping_pool());
        void* where = detail::container_storage::allocate(
            &get_mapping_pool(), sizeof(table_element), alignof(table_element));
        auto* e = ::new (where) table_element{key, value, nullptr};
        tables::insert_multi(m, *e);
    }

    // The value of the earliest inserted match, or the value type's default.
    static Value lookup(const mapping& m, spelling key, bool fold_case) {
        const table_element* e = tables::lookup(m, key, fold_case);
        return e ? e->value : Value();
    }
    static bool is_present(const mapping& m, spelling key, bool fold_case) {
        return tables::is_present(m, key, fold_case);
    }
    static bool is_empty(const mapping& m) { return tables::number_of_elements(m) == 0; }
};

}  // namespace utils::spellings::mappings
