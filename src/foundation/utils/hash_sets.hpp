// Hash sets: a hash mapping with an empty value, plus the set algebra.
//
// Membership, growth, storage and iteration order are those of the inner
// mapping instance `mappings` (pool "<Name>-Hash_Mappings_Pool").
#pragma once

#include "utils/hash_mappings.hpp"
#include "utils/utils.hpp"

namespace utils::hash_sets {

struct empty_value {};

template <class Key, class Hash, class Equal, sequences::instance_name Name>
class instance {
public:
    using mappings = hash_mappings::instance<Key, empty_value, Hash, Equal, Name>;
    using set = typename mappings::mapping;
    using key_type = Key;

    static void initialize() { mappings::initialize(); }

    // Adds without checking (the key must be absent).
    static void insert(set& s, const Key& key) { mappings::insert(s, key, empty_value{}); }
    // Adds when absent.
    static void include(set& s, const Key& key) { (void)insert_if_absent(s, key); }
    // Adds when absent, looking the key up once; true when it was added.
    static bool insert_if_absent(set& s, const Key& key) {
        return mappings::insert_if_absent(s, key, empty_value{});
    }
    static void exclude(set& s, const Key& key) { mappings::exclude(s, key); }
    static void remove(set& s, const Key& key) { mappings::exclude(s, key); }
    static void remove_one(set& s, Key& key) {
        empty_value v;
        mappings::remove_one(s, key, v);
    }
    static void remove_all(set& s) { mappings::remove_all(s); }
    static void reinit(set& s) { mappings::reinit(s); }
    static void move(set& from, set& to) { mappings::move(from, to); }
    static bool is_present(const set& s, const Key& key) { return mappings::is_present(s, key); }
    static bool is_empty(const set& s) { return mappings::is_empty(s); }
    static hash_value count(const set& s) { return mappings::count(s); }
    static bool is_singleton(const set& s) { return mappings::is_singleton(s); }
    static Key the_only_element(const set& s) { return mappings::the_only_key(s); }

    // Visits every element in the mapping's iteration order.
    template <class Callback>
    static void iterate(const set& s, Callback&& callback) {
        mappings::iterate(s, [&callback](const Key& k, empty_value&) { callback(k); });
    }

    // ----------------------------------------------------------- set algebra

    // Includes every element of `from` into `to`.
    static void copy(const set& from, set& to) {
        if (&from == &to) return;
        iterate(from, [&to](const Key& k) { include(to, k); });
    }
    // s1 := s1 or s2.
    static void union_(set& s1, const set& s2) { copy(s2, s1); }

    // s1 := the elements of s1 that are in s2.  The old contents of s1 are
    // detached, s1 starts empty, and the smaller of (old s1, s2) is
    // iterated, inserting each element found in the other; the old nodes of
    // s1 are then returned to their pools.
    static void intersect(set& s1, const set& s2) {
        if (&s1 == &s2) return;
        set old;
        mappings::move(s1, old);
        s1.change_count = old.change_count;
        const bool old_is_smaller = count(old) <= count(s2);
        const set& small = old_is_smaller ? old : s2;
        const set& other = old_is_smaller ? s2 : old;
        iterate(small, [&](const Key& k) {
            if (is_present(other, k)) insert(s1, k);
        });
        mappings::remove_all(old);
    }

    // Excludes every element of s2 from s1.
    static void set_difference(set& s1, const set& s2) {
        if (&s1 == &s2) {
            if (s1.data != nullptr) {
                // Keep the bucket array, as excluding one by one would.
                while (!is_empty(s1)) {
                    Key k;
                    remove_one(s1, k);
                }
            }
            return;
        }
        iterate(s2, [&s1](const Key& k) { exclude(s1, k); });
    }

    // Not provided.
    [[noreturn]] static void set_symmetric_difference(set& /*s1*/, const set& /*s2*/) {
        utils::tbd();
    }

    // Every element of s1 is in s2 (all elements are visited).
    static bool is_subset(const set& s1, const set& s2) {
        bool all = true;
        iterate(s1, [&](const Key& k) {
            if (!is_present(s2, k)) all = false;
        });
        return all;
    }
    static bool equal(const set& s1, const set& s2) {
        return count(s1) == count(s2) && is_subset(s1, s2);
    }
    static bool is_proper_subset(const set& s1, const set& s2) {
        return count(s1) < count(s2) && is_subset(s1, s2);
    }
    static bool overlap(const set& s1, const set& s2) {
        bool some = false;
        iterate(s1, [&](const Key& k) {
            if (!some && is_present(s2, k)) some = true;
        });
        return some;
    }
    static bool disjoint(const set& s1, const set& s2) { return !overlap(s1, s2); }
};

}  // namespace utils::hash_sets
