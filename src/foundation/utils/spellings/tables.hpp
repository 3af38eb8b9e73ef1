// Spelling tables: intrusive chained hash tables keyed by spellings, whose
// elements carry their key and chain link and are allocated by the caller.
//
// A spelling's hash is its case-insensitive class number, so all case
// variants of a key share a chain and a case-insensitive lookup walks one
// chain.  Tables start with 2 chains and grow fourfold (2, 5, 17, 65, 257,
// ... chains) as soon as the count before an insertion exceeds two thirds
// of the last chain index.  Bucket arrays are allocated in the pool current
// at the time of the call.
//
// `Traits` gives:
//   static spelling get_key(const Element&);
//   static Element*& same_hash_chain(Element&);      // the link field
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "std_output/impure.hpp"
#include "utils/detail/container_storage.hpp"
#include "utils/detail/hash_chains.hpp"
#include "utils/exceptions.hpp"
#include "utils/sequences.hpp"
#include "utils/spellings.hpp"
#include "utils/utils.hpp"

namespace utils::spellings::tables {

inline constexpr hash_value first_mapping_last = 1;
inline constexpr hash_value growth_factor = 4;

template <class Element, class Traits, sequences::instance_name Name>
class instance {
    struct link_of {
        Element*& operator()(Element& e) const { return Traits::same_hash_chain(e); }
    };
    using chains = detail::hash_chains<Element, link_of>;
    using pool = detail::container_storage::pool;

public:
    using heap_data_rec = typename chains::heap_data_rec;
    static constexpr std::string_view name = Name.view();

    struct table {
        heap_data_rec* data = nullptr;
        pool* my_pool = nullptr;
    };

    // Bucket arrays go to the pool current at the time.
    static pool& get_table_pool() { return detail::container_storage::varying_pool(); }

    // The chain of `key` (CONSTRAINT_ERROR for no_spelling).
    static hash_value hash(spelling key, const heap_data_rec* data) {
        return chains::chain_of(hash_spelling(key), data);
    }

    // Links `e` into its chain; several elements may have the same key.
    static void insert_multi(table& t, Element& e) {
        const hash_value h = hash_spelling(Traits::get_key(e));
        if (t.my_pool == nullptr) t.my_pool = detail::container_storage::current_pool_handle();
        if (t.data == nullptr) {
            t.data = chains::new_data(get_table_pool(), first_mapping_last);
        } else if (detail::should_grow(t.data->mapping_last, t.data->number_of_elements)) {
            chains::grow(t.data, get_table_pool(),
                         std::uint64_t{t.data->mapping_last} * growth_factor,
                         [](const Element& n) { return hash_spelling(Traits::get_key(n)); });
        }
        ++t.data->number_of_elements;
        chains::push(t.data, chains::chain_of(h, t.data), &e);
    }
    static void insert(table& t, Element& e) { insert_multi(t, e); }

    // The matching element nearest the tail of its chain (the earliest
    // inserted match), or null.
    static Element* lookup(const table& t, spelling key, bool fold_case) {
        Element* found = nullptr;
        walk(t, key, fold_case, [&found](Element& e) { found = &e; });
        return found;
    }
    static bool is_present(const table& t, spelling key, bool fold_case) {
        return lookup(t, key, fold_case) != nullptr;
    }
    static hash_value count_matches(const table& t, spelling key, bool fold_case) {
        hash_value n = 0;
        walk(t, key, fold_case, [&n](Element&) { ++n; });
        return n;
    }
    // Every matching element, from the newest to the oldest.
    static std::vector<Element*> lookup_array(const table& t, spelling key, bool fold_case) {
        std::vector<Element*> all;
        walk(t, key, fold_case, [&all](Element& e) { all.push_back(&e); });
        return all;
    }
    // Every element: chains in index order, each from tail to head.
    static std::vector<Element*> all_elements(const table& t) {
        std::vector<Element*> all;
        chains::visit_all(t.data, [&all](Element& e) { all.push_back(&e); });
        return all;
    }

    // Unlinks the element itself; PROGRAM_ERROR when it is not in the table.
    static void remove(table& t, Element& e) {
        if (t.data == nullptr || !chains::unlink(t.data, hash(Traits::get_key(e), t.data), &e))
            throw program_error();
        --t.data->number_of_elements;
    }
    static hash_value number_of_elements(const table& t) {
        return t.data ? t.data->number_of_elements : 0;
    }
    static hash_value chain_count(const table& t) { return t.data ? t.data->chains() : 0; }
    // Returns the bucket array; the table is empty afterwards.
    static void free_table(table& t) { chains::free_data(t.data); }

    // "Number_Of_Elements = <n>", then each element's key on a line.
    static void dump(const table& t) {
        std_output::impure::put_line("Number_Of_Elements = " +
                                     std::to_string(number_of_elements(t)));
        chains::visit_all(t.data, [](Element& e) {
            std_output::impure::put_line(string_ref(Traits::get_key(e)));
        });
    }

private:
    template <class Visit>
    static void walk(const table& t, spelling key, bool fold_case, Visit visit) {
        const hash_value h = hash_spelling(key);
        if (t.data == nullptr) return;
        for (Element* e = t.data->mapping()[chains::chain_of(h, t.data)]; e != nullptr;
             e = Traits::same_hash_chain(*e))
            if (spellings_equal(Traits::get_key(*e), key, fold_case)) visit(*e);
    }
};

}  // namespace utils::spellings::tables
