// Sets of spellings: one spelling-mapping instance with an empty value.
#pragma once

#include "utils/spellings.hpp"
#include "utils/spellings/mappings.hpp"

namespace utils::spellings::sets {

struct element {};

using mappings_inst = spellings::mappings::instance<element, "Spellings.Sets">;
using set = mappings_inst::mapping;

inline void initialize() { mappings_inst::initialize(); }

// Adds without checking.
inline void insert(set& s, spelling key) { mappings_inst::insert(s, key, element{}); }
// Adds unless an equal key (ignoring case when fold_case) is present.
inline void include(set& s, spelling key, bool fold_case) {
    if (!mappings_inst::is_present(s, key, fold_case)) mappings_inst::insert(s, key, element{});
}
inline bool is_present(const set& s, spelling key, bool fold_case) {
    return mappings_inst::is_present(s, key, fold_case);
}
inline bool is_empty(const set& s) { return mappings_inst::is_empty(s); }

}  // namespace utils::spellings::sets
