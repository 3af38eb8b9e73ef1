// Interned unsigned integers: every distinct value is stored once for the
// whole run and named by a permanent id in 300,000,000 .. 399,999,999.
//
// At start-up the table is preloaded so that ids 300,000,000 .. 300,000,221
// increase with the values they stand for: 2^k - 15 .. 2^k + 15 for
// k = 28 .. 34, then 2^35 - 15 and 2^35 - 14, then 2^4096 - 1 (id
// 300,000,219) and two reserved ids without a value (300,000,220 and
// 300,000,221).  The big integers rely on that order.
#pragma once

#include <cstdint>
#include <string>

#include "utils/arithmetic.hpp"
#include "utils/arithmetic/unsigned_ints.hpp"

namespace utils::arithmetic::unique_unsigned_ints {

struct unique_unsigned_rec {
    const unique_unsigned_rec* same_hash = nullptr;
    big_int_id id = 0;
    std::int32_t count = 0;  // how many times the value was interned
    unsigned_ints::unsigned_int value;
};

inline constexpr big_int_id first_id = 300'000'000;
inline constexpr big_int_id max_finite_id = 300'000'219;
inline constexpr big_int_id inf_id = 300'000'220;
inline constexpr big_int_id more_than_inf_id = 300'000'221;
inline constexpr big_int_id first_free_id = 300'000'222;

// Fills and preloads the table; idempotent.  Every operation calls it.
void initialize();

// The id of x's value (x need not be normalized; it is copied).
big_int_id intern_unsigned(const unsigned_ints::unsigned_int& x);
// The interned value of an id; an id outside the table or a reserved id
// raises CONSTRAINT_ERROR.  The reference stays valid to the end of the run.
unsigned_ints::unsigned_int_ptr to_unsigned_int_ptr(big_int_id id);
// The entry of an id (same checks).
const unique_unsigned_rec& entry(big_int_id id);

// (Last + 1) xor every digit; zero hashes to 0.
std::uint32_t hash(const unsigned_ints::unsigned_int& x);
bool key_equal(const unsigned_ints::unsigned_int& a, const unsigned_ints::unsigned_int& b);

// Number of ids handed out, reserved ones included.
std::int32_t num_ids();

// 2^4096 - 1.
const unsigned_ints::unsigned_int& unsigned_max_finite();

// The debugging printout of the table on standard output.
void print_stats(int verbosity);
std::string statistics_text(int verbosity);

}  // namespace utils::arithmetic::unique_unsigned_ints
