// Keyless hash tables: a set of values that are their own key, stored once.
// `include` returns the stored equal value, or stores a copy of the given
// one (in the pool current at the first insertion's time, through the
// instance pool "<Name>-Keyless_Hash_Tables_Pool"), initialised from the
// table's context.  8 chains at the first insertion, doubling (8, 16, 32,
// ...) as soon as 3 x count > 2 x the last chain index.
//
// `Traits` gives:
//   using context_type;
//   static hash_value hash(const Element&);
//   static bool equal(const Element&, const Element&);
//   static Element*& same_hash_chain(Element&);      // the link field
//   static void initialize(Element&, const context_type&);
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "utils/detail/container_storage.hpp"
#include "utils/detail/hash_chains.hpp"
#include "utils/exceptions.hpp"
#include "utils/sequences.hpp"
#include "utils/utils.hpp"

namespace utils::keyless_hash_tables {

inline constexpr hash_value initial_table_last = 7;
inline constexpr hash_value growth_factor = 2;

// 3 x count > 2 x table_last, count being the count after the insertion.
inline bool should_grow(hash_value table_last, hash_value number_of_elements) {
    return detail::should_grow(table_last, number_of_elements);
}

template <class Element, class Traits, sequences::instance_name Name>
class instance {
    static_assert(std::is_trivially_destructible_v<Element>,
                  "stored elements live in regions that are freed without destroying them");

    struct link_of {
        Element*& operator()(Element& e) const { return Traits::same_hash_chain(e); }
    };
    using chains = detail::hash_chains<Element, link_of>;
    using pool = detail::container_storage::pool;

public:
    using context_type = typename Traits::context_type;
    using heap_data_rec = typename chains::heap_data_rec;
    static constexpr std::string_view name = Name.view();

    struct table {
        context_type ctx{};
        heap_data_rec* data = nullptr;
        pool* my_pool = nullptr;
        modular change_count = 0;  // number of insertions
    };

    // "<Name>-Keyless_Hash_Tables_Pool": allocates in the current pool.
    static pool& get_table_pool() {
        static pool& p = detail::container_storage::new_instance_pool(std::string(name) +
                                                                      "-Keyless_Hash_Tables_Pool");
        return p;
    }
    static void initialize() { (void)get_table_pool(); }

    static hash_value hash_mod(const Element& e, const heap_data_rec* data) {
        return chains::chain_of(Traits::hash(e), data);
    }

    // The stored element equal to `e`, or null (also before the first
    // insertion).
    static Element* lookup(const table& t, const Element& e) {
        if (t.data == nullptr) return nullptr;
        for (Element* p = t.data->mapping()[hash_mod(e, t.data)]; p != nullptr;
             p = Traits::same_hash_chain(*p))
            if (Traits::equal(*p, e)) return p;
        return nullptr;
    }

    // The stored element equal to `e`, or a new stored copy of `e`
    // initialised from the table's context.
    static Element* include(table& t, const Element& e) {
        if (t.data == nullptr) {
            t.my_pool = detail::container_storage::current_pool_handle();
            t.data = chains::new_data(get_table_pool(), initial_table_last);
        } else if (Element* found = lookup(t, e)) {
            return found;
        }
        const hash_value new_count = t.data->number_of_elements + 1;
        if (new_count == 0) throw constraint_error();
        if (should_grow(t.data->mapping_last, new_count)) {
            chains::grow(t.data, get_table_pool(),
                         (std::uint64_t{t.data->mapping_last} + 1) * growth_factor - 1,
                         [](const Element& n) { return Traits::hash(n); });
        }
        void* where = detail::container_storage::allocate(&get_table_pool(), sizeof(Element),
                                                          alignof(Element));
        Element* copy = ::new (where) Element(e);
        Traits::same_hash_chain(*copy) = nullptr;
        Traits::initialize(*copy, t.ctx);
        t.data->number_of_elements = new_count;
        chains::push(t.data, hash_mod(*copy, t.data), copy);
        ++t.change_count;
        return copy;
    }

    // Unlinks the stored element equal to `e` and returns it to its pool;
    // an absent element is ignored.
    static void exclude(table& t, const Element& e) {
        Element* found = lookup(t, e);
        if (found == nullptr) return;
        chains::unlink(t.data, hash_mod(*found, t.data), found);
        --t.data->number_of_elements;
        detail::container_storage::release(&get_table_pool(), found, sizeof(Element),
                                           alignof(Element));
    }

    // Returns the bucket array; the stored elements go with their region.
    static void free_table(table& t) {
        chains::free_data(t.data);
        t.my_pool = nullptr;
    }

    static hash_value count(const table& t) { return t.data ? t.data->number_of_elements : 0; }
    static bool is_empty(const table& t) { return count(t) == 0; }
    static hash_value chain_count(const table& t) { return t.data ? t.data->chains() : 0; }

    // Visits every stored element: chains in increasing index order, each
    // in the order its nodes were linked.
    template <class Callback>
    static void iterate(const table& t, Callback&& callback) {
        chains::visit_all(t.data, [&callback](Element& e) { callback(e); });
    }
};

}  // namespace utils::keyless_hash_tables
