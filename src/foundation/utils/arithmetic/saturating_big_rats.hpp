// The rationals used beside the saturating big integers: the same values and
// operations as big_rats (the arithmetic does not saturate).  Their byte-
// stream form is empty: writing writes nothing, reading yields +0.
#pragma once

#include <iosfwd>

#include "utils/arithmetic/big_rats.hpp"

namespace utils::arithmetic::saturating_big_rats {

using namespace big_rats;

inline void big_rat_write(std::ostream&, big_rat) {}
inline big_rat big_rat_read(std::istream&) { return big_rat{big_int{0}, big_int{1}}; }

}  // namespace utils::arithmetic::saturating_big_rats
