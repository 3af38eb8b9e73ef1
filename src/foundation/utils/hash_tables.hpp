// Intrusive hash tables: the caller allocates the elements, each carrying
// its own key and chain link; the table keeps only the bucket array (in the
// instance pool "<Name>-Hash_Tables_Pool").  Sizing, growth and iteration
// order are those of utils::hash_mappings.  Several elements may share a
// key.
//
// `Traits` gives:
//   using key_type;
//   static key_type get_key(const Element&);
//   static Element*& same_hash_chain(Element&);      // the link field
//   static hash_value hash(const key_type&);
//   static bool equal(const key_type&, const key_type&);
//   static std::string image(const key_type&);        // only for dump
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
#include "utils/utils.hpp"

namespace utils::hash_tables {

inline constexpr hash_value initial_mapping_last = 7;
inline constexpr hash_value growth_factor = 2;

using detail::should_grow;

template <class Element, class Traits, sequences::instance_name Name>
class instance {
    struct link_of {
        Element*& operator()(Element& e) const { return Traits::same_hash_chain(e); }
    };
    using chains = detail::hash_chains<Element, link_of>;
    using pool = detail::container_storage::pool;

public:
    using key_type = typename Traits::key_type;
    using heap_data_rec = typename chains::heap_data_rec;
    static constexpr std::string_view name = Name.view();

    struct table {
        heap_data_rec* data = nullptr;
        pool* my_pool = nullptr;
        modular change_count = 0;
    };

    // "<Name>-Hash_Tables_Pool": allocates in the current pool.
    static pool& get_table_pool() {
        static pool& p =
            detail::container_storage::new_instance_pool(std::string(name) + "-Hash_Tables_Pool");
        return p;
    }
    static void initialize() { (void)get_table_pool(); }

    static hash_value hash(const key_type& key, const heap_data_rec* data) {
        return chains::chain_of(Traits::hash(key), data);
    }

    // Links `e` without looking for its key.
    static void insert_multi(table& t, Element& e) {
        if (t.data == nullptr) {
            t.data = chains::new_data(get_table_pool(), initial_mapping_last);
            if (t.my_pool == nullptr) t.my_pool = detail::container_storage::current_pool_handle();
        } else if (should_grow(t.data->mapping_last, t.data->number_of_elements)) {
            chains::grow(t.data, get_table_pool(),
                         std::uint64_t{t.data->mapping_last} * growth_factor,
                         [](const Element& n) { return Traits::hash(Traits::get_key(n)); });
        }
        ++t.data->number_of_elements;
        ++t.change_count;
        chains::push(t.data, hash(Traits::get_key(e), t.data), &e);
    }
    static void insert(table& t, Element& e) { insert_multi(t, e); }

    // The matching element nearest the tail of its chain (the earliest
    // inserted match), or null.
    static Element* lookup(const table& t, const key_type& key) {
        Element* found = nullptr;
        walk(t, key, [&found](Element& e) { found = &e; });
        return found;
    }
    // Every matching element, from the newest to the oldest.
    static std::vector<Element*> lookup_array(const table& t, const key_type& key) {
        std::vector<Element*> all;
        walk(t, key, [&all](Element& e) { all.push_back(&e); });
        return all;
    }
    static hash_value count_matches(const table& t, const key_type& key) {
        hash_value n = 0;
        walk(t, key, [&n](Element&) { ++n; });
        return n;
    }
    static bool is_present(const table& t, const key_type& key) {
        return count_matches(t, key) != 0;
    }

    // Unlinks the element itself; PROGRAM_ERROR when it is not in the table.
    static void remove(table& t, Element& e) {
        if (t.data == nullptr || !chains::unlink(t.data, hash(Traits::get_key(e), t.data), &e))
            throw program_error();
        --t.data->number_of_elements;
        ++t.change_count;
    }
    // Unlinks and returns the head of the lowest-numbered non-empty chain.
    static Element& remove_one(table& t) {
        Element& e = first(t);
        remove(t, e);
        return e;
    }
    // Unlinks every element (they stay the caller's) and returns the bucket
    // array.
    static void remove_all(table& t) {
        chains::free_data(t.data);
        ++t.change_count;
    }
    static void free_table(table& t) {
        chains::free_data(t.data);
        t.my_pool = nullptr;
    }
    static void reinit(table& t) { t.data = nullptr; }
    static void move(table& from, table& to) {
        if (&from == &to) return;
        to.data = from.data;
        to.my_pool = from.my_pool;
        from.data = nullptr;
    }

    static hash_value count(const table& t) { return t.data ? t.data->number_of_elements : 0; }
    static bool is_empty(const table& t) { return count(t) == 0; }
    static bool is_singleton(const table& t) { return count(t) == 1; }
    static Element& the_only_element(const table& t) { return first(t); }
    static hash_value bucket_length(const table& t, hash_value h) {
        if (t.data == nullptr || h > t.data->mapping_last) throw constraint_error();
        return chains::chain_length(t.data, h);
    }
    static hash_value chain_count(const table& t) { return t.data ? t.data->chains() : 0; }

    // Visits every element: chains in increasing index order, each in the
    // order its nodes were linked.
    template <class Callback>
    static void iterate(const table& t, Callback&& callback) {
        chains::visit_all(t.data, [&callback](Element& e) { callback(e); });
    }

    static void print_statistics(std::string_view message, const table& t) {
        std_output::impure::put_string(chains::statistics_text(message, name, t.data));
    }
    // Writes the count and each element's key image on a line of its own.
    static void dump(const table& t) {
        std_output::impure::put_line("Number_Of_Elements = " + std::to_string(count(t)));
        iterate(
            t, [](Element& e) { std_output::impure::put_line(Traits::image(Traits::get_key(e))); });
    }

private:
    template <class Visit>
    static void walk(const table& t, const key_type& key, Visit visit) {
        if (t.data == nullptr) return;
        for (Element* e = t.data->mapping()[hash(key, t.data)]; e != nullptr;
             e = Traits::same_hash_chain(*e))
            if (Traits::equal(Traits::get_key(*e), key)) visit(*e);
    }
    static Element& first(const table& t) {
        if (t.data == nullptr) throw constraint_error();
        Element* e = chains::first_head(t.data);
        if (e == nullptr) throw program_error();
        return *e;
    }
};

}  // namespace utils::hash_tables
