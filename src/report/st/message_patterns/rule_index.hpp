// The rules of a table that a message can match, found without testing
// every rule.
//
// A string condition that is not complemented holds only for a value that
// begins with the literal text of one of its pattern's alternatives (the
// text before the first '*', '?' or '['), or, for an alternative without
// any of those, for a value that is that text.  A rule with such a
// condition is filed under those texts, for the attribute the condition
// reads; a message is then tested against the rules filed under a text
// that its case_folded value begins with (or is), and against every rule
// that is not filed at all: those whose conditions begin with a wildcard,
// are all complemented or are not string conditions.
//
// The texts are the case_folded pattern's and the look-up reads the
// case_folded value: the two forms a condition compares.  A character of
// the value matches a literal character of the pattern only when it is that
// character, byte for byte (a folded letter of any length included), so a
// value that matches begins with the bytes of the literal text, and a look-up
// by bytes misses no rule.
//
// A rule is filed by one condition only when testing it against a message
// whose value does not fit the condition writes nothing: no condition
// tested before that one names an unknown attribute (whose every test
// writes an error line).  Skipping a rule whose filed condition cannot hold
// therefore changes neither the level of a message nor anything written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "st/message_patterns.hpp"

namespace st::message_patterns::rule_index {

// The string attributes a rule can be filed by: TEXT, LIKELIHOOD,
// CHECK_KIND and the procedure name (METHOD and SUBP read the same value),
// each slot numbered as its attribute is.
inline constexpr std::size_t attribute_slots = 4;
// The slot of a known attribute (not UNKNOWN).
std::size_t slot_of(string_attribute_enum attribute);
// The values of one message by slot, each case_folded.
using slot_values = std::array<std::string_view, attribute_slots>;

// A condition whose pattern stands for more alternatives than this is not
// used to file its rule: the rule would stand under too many texts.
inline constexpr std::size_t max_texts_per_condition = 64;

// The storage of one look-up, owned by its caller: the rules found filed
// under a message's values.  Room for the rules of most look-ups is inside
// it; only more of them than that reach the heap.
class lookup {
public:
    lookup() : resource_(room_.data(), room_.size()), rules_(&resource_) {
        rules_.reserve(rules_in_room);
    }
    lookup(const lookup&) = delete;
    lookup& operator=(const lookup&) = delete;

private:
    friend class index;
    static constexpr std::size_t rules_in_room = 64;
    alignas(std::uint32_t) std::array<std::byte, rules_in_room * sizeof(std::uint32_t)> room_;
    std::pmr::monotonic_buffer_resource resource_;
    std::pmr::vector<std::uint32_t> rules_;
};

// Everything lives in the allocator's memory resource, so an index made in
// a region pool owns only region memory.  Rule numbers are positions in
// the table, from 0.
class index {
public:
    using allocator_type = std::pmr::polymorphic_allocator<>;

    explicit index(const rule_array& rules, allocator_type allocator = {});

    // Whether a look-up reads the value of the slot; the other values need
    // not be made.
    bool looks_at(std::size_t slot) const { return !slots_[slot].keys.empty(); }

    // Calls visit(rule number) in ascending order for every rule that a
    // message with these values may match; only the slots that looks_at
    // names are read.  Every rule not visited cannot match the message.
    // The look-up fills `storage`, which a look-up made while this one
    // visits must not share.
    template <class Visit>
    void for_each_candidate(const slot_values& values, lookup& storage, Visit visit) const {
        filed_rules(values, storage.rules_);
        const std::pmr::vector<std::uint32_t>& filed = storage.rules_;
        auto a = always_.begin();
        auto f = filed.begin();
        while (a != always_.end() || f != filed.end()) {
            if (f == filed.end() || (a != always_.end() && *a < *f))
                visit(*a++);
            else
                visit(*f++);
        }
    }

    // How many rules are tested for every message.
    std::size_t unfiled_count() const { return always_.size(); }

private:
    // A text rules are filed under, in one slot.
    struct key {
        std::uint32_t text_begin;  // in texts_
        std::uint32_t length;
        std::uint32_t rules_begin;  // in filed_; the rules end where the next key's begin
        std::uint32_t hash;         // of the text and whether it is whole
        bool whole;                 // the value must be the text, not only begin with it
    };
    struct slot_table {
        explicit slot_table(allocator_type allocator)
            : keys(allocator), buckets(allocator), prefix_lengths(allocator) {}
        std::pmr::vector<key> keys;  // one past the last: the end of the last key's rules
        std::pmr::vector<std::uint32_t> buckets;         // key number + 1, 0 when free
        std::pmr::vector<std::uint32_t> prefix_lengths;  // of the keys not whole, ascending
        bool has_whole = false;
    };

    // Into out: the filed rules of the keys that fit the values, ascending,
    // each once.
    void filed_rules(const slot_values& values, std::pmr::vector<std::uint32_t>& out) const;
    // Appends the rules of the key (text, whole) of the slot, when it is there.
    void add_rules(const slot_table& slot, std::uint32_t text_hash, std::string_view text,
                   bool whole, std::pmr::vector<std::uint32_t>& out) const;

    std::pmr::vector<std::uint32_t> always_;  // the rules filed nowhere, ascending
    std::pmr::vector<std::uint32_t> filed_;   // the rules of each key, ascending
    std::pmr::string texts_;
    std::array<slot_table, attribute_slots> slots_;
};

}  // namespace st::message_patterns::rule_index
