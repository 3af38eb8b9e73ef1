// The eighteen flags the analyzer precomputes for a message, their one-line
// database form, and the age of a message against the comparison inspection.
#pragma once

#include <cstdint>
#include <string_view>

#include "utils/spellings.hpp"

namespace st::message_attributes {

enum class precomputed_message_attribute_kind : std::uint8_t {
    IS_BIG_INT,
    IS_BIG_RAT,
    IS_SIDE_EFFECT,
    IS_POINTER,
    BAD_SET_INCLUDES_NULL_LITERAL,
    EXPECTED_SET_IS_SUBSET_PLUS_MINUS_1000,
    EXPECTED_SET_IS_SINGLETON_SET,
    VALID_BAD_SET_IS_SINGLETON_SET,
    VALID_BAD_SET_OVERLAPS_PLUS_MINUS_1000,
    PRECONDITION_SET_CONTAINS_HOLES,
    PRECONDITION_SET_HAS_SINGLETON_HOLE_AT_ZERO,
    PRECONDITION_EXPR_IS_HOLEY_ARITHMETIC,
    CHECK_IS_SOFT,
    CHECK_IS_LOOP_BOUND_CHECK,
    BAD_VALUES_BELOW_EXPECTED,
    BAD_VALUES_ABOVE_EXPECTED,
    BAD_SET_ONLY_INVALID,
    MESSAGE_IS_UNCERTAIN,
};
inline constexpr int precomputed_attribute_count = 18;

// Flag k is bit k of one 32-bit word.
struct precomputed_record {
    std::uint32_t boolean_attributes = 0;

    bool get(precomputed_message_attribute_kind k) const {
        return (boolean_attributes >> static_cast<unsigned>(k)) & 1u;
    }
    void set(precomputed_message_attribute_kind k, bool value) {
        std::uint32_t bit = 1u << static_cast<unsigned>(k);
        boolean_attributes = value ? (boolean_attributes | bit) : (boolean_attributes & ~bit);
    }
    friend bool operator==(const precomputed_record&, const precomputed_record&) = default;
};

inline constexpr precomputed_record precomputed_attributes_default{};

enum class message_age_enum : std::uint8_t { ADDED, DROPPED, UNCHANGED };

}  // namespace st::message_attributes
