// The integer-only view of number sets: sets that only ever hold integers
// (never rationals, never NaN), such as the inspection ids of a history
// record.
#pragma once

#include "utils/arithmetic/number_sets.hpp"

namespace utils::arithmetic::int_sets {

using int_set = number_sets::number_set;

inline constexpr int_set empty_set = number_sets::empty_set;
inline constexpr int_set universal_set = number_sets::universal_set;
inline constexpr int_set boolean_set = number_sets::boolean_set;
inline constexpr int_set negative_int_set = number_sets::negative_int_set;
inline constexpr int_set positive_int_set = number_sets::positive_int_set;
inline constexpr int_set non_negative_int_set = number_sets::non_negative_int_set;
inline constexpr int_set non_positive_int_set = number_sets::non_positive_int_set;
inline constexpr int_set just_zero_int_set = number_sets::just_zero_int_set;
inline constexpr int_set non_zero_int_set = number_sets::non_zero_int_set;

inline int_set to_int_set(number_sets::number_set s) { return s; }
inline number_sets::number_set from_int_set(int_set s) { return s; }
// The integer part of a set that may hold NaN.
inline int_set to_int_set_part(number_sets::number_set s) { return number_sets::exclude_nan(s); }

}  // namespace utils::arithmetic::int_sets
