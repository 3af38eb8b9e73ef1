// Hash sets: a hash mapping with an empty value, plus the set algebra.
//
// Membership, growth, storage and iteration order are those of the inner
// mapping instance `mappings` (pool "<Name>-Hash_Mappings_Pool").
//
// Most sets hold a single element, so a set keeps its first element inline
// and makes the mapping's bucket array only at the second insertion, linking
// the inline element first and the new one after it.  Until then the set
// stands for a mapping of 8 chains holding at most one element; such a
// mapping never grows, and its chains hold their nodes in insertion order,
// so the chains, the order and every observable result are those of a
// mapping that was made at the first insertion.
#pragma once

#include <cstdint>

#include "utils/exceptions.hpp"
#include "utils/hash_mappings.hpp"
#include "utils/utils.hpp"

namespace utils::hash_sets {

struct empty_value {};

template <class Key, class Hash, class Equal, sequences::instance_name Name>
class instance {
public:
    using mappings = hash_mappings::instance<Key, empty_value, Hash, Equal, Name>;
    using key_type = Key;

    struct set {
        // The mapping once it holds (or has held) two elements; before,
        // only its `my_pool` and `change_count` are kept up to date.
        typename mappings::mapping table;
        Key only{};
        // Without a bucket array: NO_TABLE (none was ever needed),
        // INLINE_EMPTY (one would exist, empty), INLINE_ONE (`only` is the
        // element).  With one: NO_TABLE.
        std::uint8_t inline_state = NO_TABLE;
    };

    static void initialize() { mappings::initialize(); }

    // Adds without checking (the key must be absent).
    static void insert(set& s, const Key& key) {
        if (s.table.data == nullptr && s.inline_state != INLINE_ONE) {
            hold(s, key);
            return;
        }
        make_table(s);
        mappings::insert(s.table, key, empty_value{});
    }
    // Adds when absent.
    static void include(set& s, const Key& key) { (void)insert_if_absent(s, key); }
    // Adds when absent, looking the key up once; true when it was added.
    static bool insert_if_absent(set& s, const Key& key) {
        if (s.table.data != nullptr) return mappings::insert_if_absent(s.table, key, empty_value{});
        if (s.inline_state != INLINE_ONE) {
            hold(s, key);
            return true;
        }
        if (Equal{}(s.only, key)) return false;
        make_table(s);
        mappings::insert(s.table, key, empty_value{});
        return true;
    }
    static void exclude(set& s, const Key& key) {
        if (s.table.data != nullptr) {
            mappings::exclude(s.table, key);
        } else if (s.inline_state == INLINE_ONE && Equal{}(s.only, key)) {
            s.inline_state = INLINE_EMPTY;
            ++s.table.change_count;
        }
    }
    static void remove(set& s, const Key& key) { exclude(s, key); }
    // Removes the element iteration visits first: CONSTRAINT_ERROR when the
    // set never held one, PROGRAM_ERROR when it is empty.
    static void remove_one(set& s, Key& key) {
        if (s.table.data != nullptr) {
            empty_value v;
            mappings::remove_one(s.table, key, v);
            return;
        }
        key = the_only_element(s);
        s.inline_state = INLINE_EMPTY;
        ++s.table.change_count;
    }
    // Returns every node and the bucket array to their pools.
    static void remove_all(set& s) {
        if (s.table.data != nullptr) {
            mappings::remove_all(s.table);
        } else if (s.inline_state != NO_TABLE) {
            s.inline_state = NO_TABLE;
            ++s.table.change_count;
        }
    }
    // Forgets everything without releasing (the storage goes with its region).
    static void reinit(set& s) {
        mappings::reinit(s.table);
        s.inline_state = NO_TABLE;
    }
    static void move(set& from, set& to) {
        if (&from == &to) return;
        mappings::move(from.table, to.table);
        to.only = from.only;
        to.inline_state = from.inline_state;
        from.inline_state = NO_TABLE;
    }
    static bool is_present(const set& s, const Key& key) {
        if (s.table.data != nullptr) return mappings::is_present(s.table, key);
        return s.inline_state == INLINE_ONE && Equal{}(s.only, key);
    }
    static bool is_empty(const set& s) { return count(s) == 0; }
    static hash_value count(const set& s) {
        if (s.table.data != nullptr) return mappings::count(s.table);
        return s.inline_state == INLINE_ONE ? 1 : 0;
    }
    static bool is_singleton(const set& s) { return count(s) == 1; }
    // The element iteration visits first: CONSTRAINT_ERROR when the set
    // never held one, PROGRAM_ERROR when it is empty.
    static Key the_only_element(const set& s) {
        if (s.table.data != nullptr) return mappings::the_only_key(s.table);
        if (s.inline_state == INLINE_ONE) return s.only;
        if (s.inline_state == INLINE_EMPTY) throw program_error();
        throw constraint_error();
    }

    // Visits every element in the mapping's iteration order.
    template <class Callback>
    static void iterate(const set& s, Callback&& callback) {
        if (s.table.data != nullptr) {
            mappings::iterate(s.table, [&callback](const Key& k, empty_value&) { callback(k); });
        } else if (s.inline_state == INLINE_ONE) {
            const Key k = s.only;
            callback(k);
        }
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
        move(s1, old);
        s1.table.change_count = old.table.change_count;
        const bool old_is_smaller = count(old) <= count(s2);
        const set& small = old_is_smaller ? old : s2;
        const set& other = old_is_smaller ? s2 : old;
        iterate(small, [&](const Key& k) {
            if (is_present(other, k)) insert(s1, k);
        });
        remove_all(old);
    }

    // Excludes every element of s2 from s1.
    static void set_difference(set& s1, const set& s2) {
        if (&s1 == &s2) {
            if (s1.table.data != nullptr || s1.inline_state != NO_TABLE) {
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

private:
    static constexpr std::uint8_t NO_TABLE = 0;
    static constexpr std::uint8_t INLINE_EMPTY = 1;
    static constexpr std::uint8_t INLINE_ONE = 2;

    // Takes `key` as the only element of a set without a bucket array,
    // recording the pool as the mapping's first insertion would.
    static void hold(set& s, const Key& key) {
        s.only = key;
        s.inline_state = INLINE_ONE;
        ++s.table.change_count;
        if (s.table.my_pool == nullptr)
            s.table.my_pool = detail::container_storage::current_pool_handle();
    }
    // Makes the bucket array of a set holding its element inline, linking
    // that element as the first insertion would have.
    static void make_table(set& s) {
        if (s.table.data != nullptr || s.inline_state != INLINE_ONE) return;
        const modular changes = s.table.change_count;
        mappings::insert(s.table, s.only, empty_value{});
        s.table.change_count = changes;
        s.inline_state = NO_TABLE;
    }
};

}  // namespace utils::hash_sets
