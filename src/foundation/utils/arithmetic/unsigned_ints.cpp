/*
 * Does exact arithmetic, comparison, bit operations and decimal printing on nonnegative integers
 * held as 16-bit digits, lowest digit first. Operands may carry leading zeros: max_digit(x) finds
 * the true top index, -1 for zero, and the routines work from that. Operations come in two layers:
 * the forms with a result parameter write into a buffer the caller has sized and return the index
 * of the top digit, while the function forms size a buffer from the operands, call the first layer
 * and cut the result to length where needed. Division of long numbers rests on unsigned_divide,
 * and printing on repeated short division by 1000.
 */
#include "utils/arithmetic/unsigned_ints.hpp"

#include <algorithm>

#include "std_output/impure.hpp"
#include "utils/arithmetic/logs.hpp"

namespace utils::arithmetic::unsigned_ints {

namespace {

[[noreturn]] void too_long(const char* where) {
    exceptions::raise_exception<constraint_error>(std::string(where) + ": result too long");
}

// The digit at i, 0 beyond the value.
inline std::uint32_t at(const unsigned_int& x, std::int32_t i) {
    return i <= x.max_digit ? x.digits[static_cast<std::size_t>(i)] : 0u;
}

// Raises unless digit `needed` exists. The vector's size is tested as well, because max_digit is a
// separate field and the code below indexes the vector unchecked.
void require_room(const unsigned_int& result, std::int32_t needed, const char* where) {
    if (result.max_digit < needed ||
        static_cast<std::int32_t>(result.digits.size()) < result.max_digit + 1)
        exceptions::raise_exception<constraint_error>(std::string(where) + ": result too small");
}

// Searches downward from `from`, which must be a stored index or -1; returns -1 when all those
// digits are zero.
std::int32_t top_nonzero(const unsigned_int& x, std::int32_t from) {
    std::int32_t i = from;
    while (i >= 0 && x.digits[static_cast<std::size_t>(i)] == 0) --i;
    return i;
}

// Zeroes the stored digits above `last`, so that an oversized buffer still reads as the right
// value; -1 clears the whole number.
void clear_above(unsigned_int& r, std::int32_t last) {
    for (std::int32_t i = last + 1; i <= r.max_digit; ++i)
        r.digits[static_cast<std::size_t>(i)] = 0;
}

// Makes a zeroed buffer for the function forms. The limit is tested on the estimated size, before
// the actual length of the result is known.
unsigned_int make_result(std::int32_t last, const char* where) {
    if (last > max_possible_last) too_long(where);
    return unsigned_int(last < 0 ? -1 : last);
}

// Cuts r down to its digits 0 .. last.  Callers fill r and work out `last`
// in a statement of their own: a call's arguments are evaluated in an order
// of the compiler's choosing, so r could be moved from before it is filled.
unsigned_int shrink(unsigned_int r, std::int32_t last) {
    // Both fields change together, keeping digits.size() equal to max_digit + 1; a last of -1
    // leaves the empty vector that stands for zero.
    r.max_digit = last;
    r.digits.resize(static_cast<std::size_t>(last + 1));
    return r;
}

}  // namespace

// Gives last + 1 zero digits, so the value is 0 until they are filled; -1 gives no digits.
unsigned_int::unsigned_int(std::int32_t last) {
    if (last > max_possible_last || last < -1) too_long("unsigned_int");
    max_digit = last;
    digits.assign(static_cast<std::size_t>(last + 1), 0);
}

// The list runs from the lowest digit up: {1, 2} is 1 + 2 * 65536 = 131073. Leading zeros in the
// list are kept.
unsigned_int::unsigned_int(std::initializer_list<digit> ds) : digits(ds) {
    max_digit = static_cast<std::int32_t>(digits.size()) - 1;
}

// An index above max_digit raises here, whereas nth_digit reads such a digit as 0.
digit unsigned_int::operator[](std::int32_t i) const {
    if (i < 0 || i > max_digit)
        exceptions::raise_exception<constraint_error>("unsigned_int: index out of range");
    return digits[static_cast<std::size_t>(i)];
}

digit& unsigned_int::operator[](std::int32_t i) {
    if (i < 0 || i > max_digit)
        exceptions::raise_exception<constraint_error>("unsigned_int: index out of range");
    return digits[static_cast<std::size_t>(i)];
}

// These functions bound the top index of a result from those of its operands. A sum can carry into
// one extra digit.
std::int32_t unsigned_add_max_digit(std::int32_t x_last, std::int32_t y_last) {
    return std::max(x_last, y_last) + 1;
}
std::int32_t unsigned_subtract_max_digit(std::int32_t x_last, std::int32_t) { return x_last; }
// Operands of x_last + 1 and y_last + 1 digits give a product of at most x_last + y_last + 2
// digits, whose top index is one less.
std::int32_t unsigned_multiply_max_digit(std::int32_t x_last, std::int32_t y_last) {
    return x_last + y_last + 1;
}
std::int32_t unsigned_quotient_max_digit(std::int32_t x_last, std::int32_t) { return x_last; }
std::int32_t unsigned_remainder_max_digit(std::int32_t, std::int32_t y_last) { return y_last; }

std::int32_t max_digit(const unsigned_int& x) { return top_nonzero(x, x.max_digit); }

unsigned_int normalized(const unsigned_int& x) { return shrink(x, max_digit(x)); }

// Adds digit by digit from the bottom. Digit i of both operands is read before digit i of the
// result is written, so a result with enough room may also be an operand.
std::int32_t unsigned_add(const unsigned_int& x, const unsigned_int& y, unsigned_int& result) {
    const std::int32_t xl = max_digit(x), yl = max_digit(y);
    const std::int32_t last = unsigned_add_max_digit(xl, yl);
    // Room for the carry digit is demanded up front, even if the sum turns out not to need it.
    require_room(result, std::min(last, std::max(xl, yl) + 1), "unsigned_add");
    std::uint32_t carry = 0;
    std::int32_t written = -1;
    for (std::int32_t i = 0; i <= std::max(xl, yl); ++i) {
        std::uint32_t sum = at(x, i) + at(y, i) + carry;
        result.digits[static_cast<std::size_t>(i)] = static_cast<digit>(sum & 0xFFFF);
        carry = sum >> 16;
        // Remembers the highest nonzero digit so far, which saves a second scan for the returned
        // index.
        if (sum & 0xFFFF) written = i;
    }
    // 0xFFFF + 1 leaves digit 0 at 0 with carry 1, which becomes digit 1, so 1 is returned.
    if (carry) {
        if (result.max_digit < last) too_long("unsigned_add");
        result.digits[static_cast<std::size_t>(last)] = static_cast<digit>(carry);
        written = last;
    }
    clear_above(result, written);
    return written;
}

// Requires x >= y: only x's digits are walked, and a borrow out of the top one is not reported.
std::int32_t unsigned_subtract(const unsigned_int& x, const unsigned_int& y, unsigned_int& result) {
    const std::int32_t xl = max_digit(x);
    require_room(result, xl, "unsigned_subtract");
    std::uint32_t no_borrow = 1;
    std::int32_t written = -1;
    for (std::int32_t i = 0; i <= xl; ++i) {
        // Adding 65535 plus no_borrow keeps the sum from going negative, and bit 16 then tells
        // whether the digit managed without a borrow. For 65536 - 1, digit 0 gives 0 + 1 - 1 +
        // 65535 = 65535 with no_borrow 0, and digit 1 gives 1 + 0 - 0 + 65535 = 65536, that is
        // digit 0 with no_borrow 1.
        std::uint32_t t = at(x, i) + no_borrow - at(y, i) + 65535u;
        result.digits[static_cast<std::size_t>(i)] = static_cast<digit>(t & 0xFFFF);
        no_borrow = t >> 16;
        if (t & 0xFFFF) written = i;
    }
    clear_above(result, written);
    return written;
}

// Schoolbook multiplication, one row for each digit of x. The result is cleared before the
// operands are read, so it must be a different object from both.
std::int32_t unsigned_multiply(const unsigned_int& x, const unsigned_int& y, unsigned_int& result) {
    const std::int32_t xl = max_digit(x), yl = max_digit(y);
    if (xl < 0 || yl < 0) {
        clear_above(result, -1);
        return -1;
    }
    require_room(result, unsigned_multiply_max_digit(xl, yl), "unsigned_multiply");
    clear_above(result, -1);
    for (std::int32_t i = 0; i <= xl; ++i) {
        const std::uint32_t xi = x.digits[static_cast<std::size_t>(i)];
        // A zero digit adds nothing, and its carry slot already holds the 0 from the clearing
        // above.
        if (xi == 0) continue;
        std::uint32_t carry = 0;
        for (std::int32_t j = 0; j <= yl; ++j) {
            auto& r = result.digits[static_cast<std::size_t>(i + j)];
            // The largest case is 65535 * 65535 + 65535 + 65535 = 2^32 - 1, which just fits 32
            // bits.
            std::uint32_t t = xi * y.digits[static_cast<std::size_t>(j)] + r + carry;  // < 2^32
            r = static_cast<digit>(t & 0xFFFF);
            carry = t >> 16;
        }
        // Plain assignment is enough: earlier rows reached at most index i + yl, so this slot is
        // still 0.
        result.digits[static_cast<std::size_t>(i + yl + 1)] = static_cast<digit>(carry);
    }
    return top_nonzero(result, result.max_digit);
}

// Divides by one digit from the top down and returns the remainder with the quotient's top index.
// Digits of x above x_last are ignored. Each digit of x is read before the quotient digit at the
// same index is written, so the quotient may be x itself; image depends on that.
short_divide_result short_divide(const unsigned_int& x, std::int32_t x_last, digit y,
                                 unsigned_int& quotient) {
    if (y == 0) exceptions::raise_exception<constraint_error>("short_divide: division by zero");
    const std::int32_t xl = std::min(x_last, max_digit(x));
    if (quotient.max_digit < xl) require_room(quotient, xl, "short_divide");
    std::uint32_t r = 0;
    std::int32_t qlast = -1;
    for (std::int32_t i = xl; i >= 0; --i) {
        // The old remainder is below y, so the shifted sum fits 32 bits and the quotient digit
        // fits 16.
        r = (r << 16) + x.digits[static_cast<std::size_t>(i)];
        const std::uint32_t q = r / y;
        r = r % y;
        quotient.digits[static_cast<std::size_t>(i)] = static_cast<digit>(q);
        if (q != 0 && qlast < 0) qlast = i;
    }
    clear_above(quotient, qlast);
    return {static_cast<digit>(r), qlast};
}

short_divide_result divide_by_big_base(const unsigned_int& x, std::int32_t x_last,
                                       unsigned_int& quotient) {
    return short_divide(x, x_last, 1000, quotient);
}

// Writes both quotient and remainder, which must be different objects, and returns their top
// indexes. The easy cases go first: x < y, x equal to y, and a one-digit divisor; the rest takes
// the long division. The divisor must not be zero.
divide_lasts unsigned_divide(const unsigned_int& x, const unsigned_int& y, unsigned_int& quotient,
                             unsigned_int& remainder) {
    const std::int32_t xl = max_digit(x), n = max_digit(y);
    // For x < y the quotient is 0 and the remainder is x; at supplies zeros for the digits of
    // remainder beyond x.
    auto copy_to_remainder = [&]() {
        require_room(remainder, xl, "unsigned_divide");
        for (std::int32_t i = 0; i <= remainder.max_digit; ++i)
            remainder.digits[static_cast<std::size_t>(i)] = static_cast<digit>(at(x, i));
        clear_above(quotient, -1);
        return divide_lasts{-1, xl};
    };
    if (xl < n) return copy_to_remainder();
    if (xl == n) {
        int order = unsigned_order(x, y);
        if (order < 0) return copy_to_remainder();
        if (order == 0) {
            require_room(quotient, 0, "unsigned_divide");
            clear_above(quotient, -1);
            quotient.digits[0] = 1;
            clear_above(remainder, -1);
            return {0, -1};
        }
    }
    // The long division below reads the divisor's second-highest digit, so a one-digit divisor has
    // to be handled here.
    if (n == 0) {
        auto [r, qlast] = short_divide(x, xl, y.digits[0], quotient);
        clear_above(remainder, -1);
        if (r == 0) return {qlast, -1};
        require_room(remainder, 0, "unsigned_divide");
        remainder.digits[0] = r;
        return {qlast, 0};
    }
    // Long division in base 65536 (Knuth's Algorithm D).
    const std::int32_t m = xl - n;
    require_room(quotient, m, "unsigned_divide");
    require_room(remainder, n, "unsigned_divide");
    // Scaling both operands by d brings the divisor's top digit to at least 32768, which keeps the
    // trial digits close to the true ones. The quotient is unchanged and the remainder comes out d
    // times too large. A top digit of 1 gives d = 65536 / 2 = 32768.
    const std::uint32_t d =
        65536u / (static_cast<std::uint32_t>(y.digits[static_cast<std::size_t>(n)]) + 1u);
    // u gets one digit more than x for the carry of the scaling; v needs none, since d is chosen
    // so that the scaled divisor keeps its length.
    std::vector<std::uint32_t> u(static_cast<std::size_t>(xl + 2), 0),
        v(static_cast<std::size_t>(n + 1), 0);
    {
        std::uint32_t carry = 0;
        for (std::int32_t i = 0; i <= xl; ++i) {
            std::uint32_t t = x.digits[static_cast<std::size_t>(i)] * d + carry;
            u[static_cast<std::size_t>(i)] = t & 0xFFFF;
            carry = t >> 16;
        }
        u[static_cast<std::size_t>(xl + 1)] = carry;
        carry = 0;
        for (std::int32_t i = 0; i <= n; ++i) {
            std::uint32_t t = y.digits[static_cast<std::size_t>(i)] * d + carry;
            v[static_cast<std::size_t>(i)] = t & 0xFFFF;
            carry = t >> 16;
        }
    }
    clear_above(quotient, -1);
    const std::uint64_t vn = v[static_cast<std::size_t>(n)],
                        vn1 = v[static_cast<std::size_t>(n - 1)];
    // Finds one quotient digit per round, highest first. For 2^32 / 65537, u is {0, 0, 32768, 0}
    // and v is {32768, 32768}: digit 1 is first guessed as 1 and corrected to 0, digit 0 comes out
    // as 65535, and u[0] is left at 32768, which the unscaling turns into remainder 1.
    for (std::int32_t j = m; j >= 0; --j) {
        const std::uint64_t top = u[static_cast<std::size_t>(j + n + 1)];
        const std::uint64_t num = (top << 16) + u[static_cast<std::size_t>(j + n)];
        // What is left of u stays below v shifted to this position, so top never exceeds vn; when
        // they are equal the plain quotient could exceed one digit, hence the cap at 65535.
        std::uint64_t qhat = top == vn ? 65535u : num / vn;
        std::uint64_t rhat = num - qhat * vn;
        // Checks the guess against the divisor's second digit, after which it is at most one too
        // large. Once rhat reaches 65536 the right side is at least 2^32 and the comparison can no
        // longer hold, so the loop stops.
        while (rhat < 65536u &&
               vn1 * qhat > (rhat << 16) + u[static_cast<std::size_t>(j + n - 1)]) {
            --qhat;
            rhat += vn;
        }
        if (qhat != 0) {
            std::uint64_t carry = 0;
            std::uint32_t borrow = 0;
            // Subtracts qhat * v from u in place, with the product's carry and the subtraction's
            // borrow kept apart.
            for (std::int32_t i = 0; i <= n; ++i) {
                std::uint64_t p = qhat * v[static_cast<std::size_t>(i)] + carry;
                carry = p >> 16;
                auto& ui = u[static_cast<std::size_t>(i + j)];
                std::int64_t t =
                    static_cast<std::int64_t>(ui) - static_cast<std::int64_t>(p & 0xFFFF) - borrow;
                borrow = t < 0 ? 1u : 0u;
                ui = static_cast<std::uint32_t>(t) & 0xFFFF;
            }
            // The digit u[j + n + 1] is only compared, not updated, because later rounds start one
            // position lower and do not read it again. If it cannot cover carry and borrow, the
            // subtraction went below zero. The carry left over from adding v back cancels that
            // borrow and is dropped.
            if (carry + borrow > top) {
                // The trial digit was one too large: add v back.
                --qhat;
                std::uint32_t c = 0;
                for (std::int32_t i = 0; i <= n; ++i) {
                    auto& ui = u[static_cast<std::size_t>(i + j)];
                    std::uint32_t t = ui + v[static_cast<std::size_t>(i)] + c;
                    ui = t & 0xFFFF;
                    c = t >> 16;
                }
            }
        }
        quotient.digits[static_cast<std::size_t>(j)] = static_cast<digit>(qhat);
    }
    // Unnormalize the remainder.
    std::uint32_t r = 0;
    std::int32_t rlast = -1;
    clear_above(remainder, -1);
    // Divides the lowest n + 1 digits of u by d to undo the scaling; this division leaves nothing
    // over.
    for (std::int32_t i = n; i >= 0; --i) {
        r = (r << 16) + u[static_cast<std::size_t>(i)];
        std::uint32_t q = r / d;
        r = r % d;
        remainder.digits[static_cast<std::size_t>(i)] = static_cast<digit>(q);
        if (q != 0 && rlast < 0) rlast = i;
    }
    // The quotient's digit m can be 0, as in the example above, so its top index has to be
    // searched for.
    return {top_nonzero(quotient, m), rlast};
}

std::int32_t unsigned_quotient(const unsigned_int& x, const unsigned_int& y, unsigned_int& result) {
    // A scratch remainder, long enough for a remainder below y or for a copy of x.
    unsigned_int rem(
        std::max(unsigned_remainder_max_digit(max_digit(x), max_digit(y)), max_digit(x)));
    return unsigned_divide(x, y, result, rem).quotient_last;
}

std::int32_t unsigned_remainder(const unsigned_int& x, const unsigned_int& y,
                                unsigned_int& result) {
    unsigned_int quo(std::max(0, max_digit(x)));
    return unsigned_divide(x, y, quo, result).remainder_last;
}

namespace {
// The caller picks the last digit worth computing: the shorter operand's for and, the longer one's
// for or and xor, where at fills in zeros. The result is cleared first, so it must not be one of
// the operands.
template <class Op>
std::int32_t bitwise(const unsigned_int& x, const unsigned_int& y, unsigned_int& result,
                     std::int32_t last, Op op, const char* where) {
    require_room(result, last, where);
    clear_above(result, -1);
    for (std::int32_t i = 0; i <= last; ++i)
        result.digits[static_cast<std::size_t>(i)] = static_cast<digit>(op(at(x, i), at(y, i)));
    // High digits may cancel out, so the top is searched for; the xor of two equal values gives
    // -1.
    return top_nonzero(result, result.max_digit);
}

// A truth value is digit 0 holding 0 or 1. At least one stored digit is required: a zero without
// digits raises, so false has to be written as {0}.
std::uint32_t boolean_digit(const unsigned_int& x) {
    if (x.max_digit < 0 || x.digits[0] > 1)
        exceptions::raise_exception<constraint_error>(
            "unsigned logical operation: operand not boolean");
    return x.digits[0];
}

// Returns 0 for false as well, since the digit itself is part of the form that boolean_digit
// accepts.
std::int32_t set_boolean(unsigned_int& result, std::uint32_t b) {
    require_room(result, 0, "unsigned logical operation");
    clear_above(result, -1);
    result.digits[0] = static_cast<digit>(b);
    return 0;
}
}  // namespace

std::int32_t unsigned_bit_and(const unsigned_int& x, const unsigned_int& y, unsigned_int& result) {
    return bitwise(
        x, y, result, std::min(max_digit(x), max_digit(y)), [](auto a, auto b) { return a & b; },
        "unsigned_bit_and");
}
std::int32_t unsigned_bit_or(const unsigned_int& x, const unsigned_int& y, unsigned_int& result) {
    return bitwise(
        x, y, result, std::max(max_digit(x), max_digit(y)), [](auto a, auto b) { return a | b; },
        "unsigned_bit_or");
}
std::int32_t unsigned_bit_xor(const unsigned_int& x, const unsigned_int& y, unsigned_int& result) {
    return bitwise(
        x, y, result, std::max(max_digit(x), max_digit(y)), [](auto a, auto b) { return a ^ b; },
        "unsigned_bit_xor");
}
std::int32_t unsigned_logical_not(const unsigned_int& x, unsigned_int& result) {
    return set_boolean(result, 1u - boolean_digit(x));
}
std::int32_t unsigned_logical_and(const unsigned_int& x, const unsigned_int& y,
                                  unsigned_int& result) {
    return set_boolean(result, boolean_digit(x) & boolean_digit(y));
}
std::int32_t unsigned_logical_or(const unsigned_int& x, const unsigned_int& y,
                                 unsigned_int& result) {
    return set_boolean(result, boolean_digit(x) | boolean_digit(y));
}
std::int32_t unsigned_logical_xor(const unsigned_int& x, const unsigned_int& y,
                                  unsigned_int& result) {
    return set_boolean(result, boolean_digit(x) ^ boolean_digit(y));
}

// Function forms.
unsigned_int unsigned_add(const unsigned_int& x, const unsigned_int& y) {
    // The size is an upper bound. Adding 1 and 2 gets two digits of room and is then cut to one.
    unsigned_int r =
        make_result(unsigned_add_max_digit(max_digit(x), max_digit(y)), "unsigned_add");
    const std::int32_t last = unsigned_add(x, y, r);
    return shrink(std::move(r), last);
}
unsigned_int unsigned_subtract(const unsigned_int& x, const unsigned_int& y) {
    // The same precondition x >= y holds as in the form with a result parameter.
    unsigned_int r = make_result(max_digit(x), "unsigned_subtract");
    const std::int32_t last = unsigned_subtract(x, y, r);
    return shrink(std::move(r), last);
}
unsigned_int unsigned_multiply(const unsigned_int& x, const unsigned_int& y) {
    const std::int32_t xl = max_digit(x), yl = max_digit(y);
    if (xl < 0 || yl < 0) return unsigned_int();
    unsigned_int r = make_result(unsigned_multiply_max_digit(xl, yl), "unsigned_multiply");
    const std::int32_t last = unsigned_multiply(x, y, r);
    return shrink(std::move(r), last);
}
unsigned_int unsigned_quotient(const unsigned_int& x, const unsigned_int& y) {
    unsigned_int q = make_result(std::max(0, max_digit(x)), "unsigned_quotient");
    // Sized by the longer operand, which covers a copy of x when x is smaller as well as a
    // remainder with as many digits as y.
    unsigned_int r = make_result(std::max(max_digit(x), max_digit(y)), "unsigned_quotient");
    auto lasts = unsigned_divide(x, y, q, r);
    return shrink(std::move(q), lasts.quotient_last);
}
unsigned_int unsigned_remainder(const unsigned_int& x, const unsigned_int& y) {
    unsigned_int q = make_result(std::max(0, max_digit(x)), "unsigned_remainder");
    unsigned_int r = make_result(std::max(max_digit(x), max_digit(y)), "unsigned_remainder");
    auto lasts = unsigned_divide(x, y, q, r);
    return shrink(std::move(r), lasts.remainder_last);
}
unsigned_int unsigned_bit_and(const unsigned_int& x, const unsigned_int& y) {
    unsigned_int r = make_result(std::min(max_digit(x), max_digit(y)), "unsigned_bit_and");
    const std::int32_t last = unsigned_bit_and(x, y, r);
    return shrink(std::move(r), last);
}
unsigned_int unsigned_bit_or(const unsigned_int& x, const unsigned_int& y) {
    unsigned_int r = make_result(std::max(max_digit(x), max_digit(y)), "unsigned_bit_or");
    const std::int32_t last = unsigned_bit_or(x, y, r);
    return shrink(std::move(r), last);
}
unsigned_int unsigned_bit_xor(const unsigned_int& x, const unsigned_int& y) {
    unsigned_int r = make_result(std::max(max_digit(x), max_digit(y)), "unsigned_bit_xor");
    const std::int32_t last = unsigned_bit_xor(x, y, r);
    return shrink(std::move(r), last);
}
unsigned_int unsigned_logical_not(const unsigned_int& x) {
    // The logical forms keep their one digit and are not shrunk, so a false result remains valid
    // as an operand of the next logical operation.
    unsigned_int r(0);
    unsigned_logical_not(x, r);
    return r;
}
unsigned_int unsigned_logical_and(const unsigned_int& x, const unsigned_int& y) {
    unsigned_int r(0);
    unsigned_logical_and(x, y, r);
    return r;
}
unsigned_int unsigned_logical_or(const unsigned_int& x, const unsigned_int& y) {
    unsigned_int r(0);
    unsigned_logical_or(x, y, r);
    return r;
}
unsigned_int unsigned_logical_xor(const unsigned_int& x, const unsigned_int& y) {
    unsigned_int r(0);
    unsigned_logical_xor(x, y, r);
    return r;
}

// Returns -1, 0 or 1. True lengths are compared first and digits from the top down only when those
// agree, so {5, 0} and {5} are equal. The comparison functions below all rest on it.
int unsigned_order(const unsigned_int& x, const unsigned_int& y) {
    const std::int32_t xl = max_digit(x), yl = max_digit(y);
    if (xl != yl) return xl < yl ? -1 : 1;
    for (std::int32_t i = xl; i >= 0; --i) {
        const digit a = x.digits[static_cast<std::size_t>(i)],
                    b = y.digits[static_cast<std::size_t>(i)];
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}
utils::comparison unsigned_compare(const unsigned_int& x, const unsigned_int& y) {
    const int order = unsigned_order(x, y);
    return order < 0 ? utils::comparison::LESS
                     : (order == 0 ? utils::comparison::EQUAL : utils::comparison::GREATER);
}
bool unsigned_less_than(const unsigned_int& x, const unsigned_int& y) {
    return unsigned_order(x, y) < 0;
}
bool unsigned_less_than_or_equal(const unsigned_int& x, const unsigned_int& y) {
    return unsigned_order(x, y) <= 0;
}
bool unsigned_greater_than(const unsigned_int& x, const unsigned_int& y) {
    return unsigned_order(x, y) > 0;
}
bool unsigned_greater_than_or_equal(const unsigned_int& x, const unsigned_int& y) {
    return unsigned_order(x, y) >= 0;
}
bool unsigned_equal(const unsigned_int& x, const unsigned_int& y) {
    return unsigned_order(x, y) == 0;
}

namespace {
// -1, 0, 1 comparing x (with Last x_last) to one digit.
int order_digit(const unsigned_int& x, std::int32_t x_last, digit y) {
    // Only digits 0 to x_last take part, so a caller can compare the lower part of a larger
    // buffer; a nonzero digit above index 0 already makes x larger than any single digit.
    const std::int32_t xl = std::min(x_last, max_digit(x));
    if (xl > 0) return 1;
    const digit v = xl < 0 ? 0 : x.digits[0];
    return v < y ? -1 : (v == y ? 0 : 1);
}
}  // namespace
bool unsigned_equal_digit(const unsigned_int& x, std::int32_t l, digit y) {
    return order_digit(x, l, y) == 0;
}
bool unsigned_less_than_digit(const unsigned_int& x, std::int32_t l, digit y) {
    return order_digit(x, l, y) < 0;
}
bool unsigned_less_than_or_equal_digit(const unsigned_int& x, std::int32_t l, digit y) {
    return order_digit(x, l, y) <= 0;
}
bool unsigned_greater_than_digit(const unsigned_int& x, std::int32_t l, digit y) {
    return order_digit(x, l, y) > 0;
}
bool unsigned_greater_than_or_equal_digit(const unsigned_int& x, std::int32_t l, digit y) {
    return order_digit(x, l, y) >= 0;
}

// Digits above the stored ones read as 0, but a negative index raises.
digit nth_digit(const unsigned_int& x, std::int32_t n) {
    if (n < 0) exceptions::raise_exception<constraint_error>("nth_digit: negative index");
    return static_cast<digit>(at(x, n));
}

bool is_even(const unsigned_int& x) { return (at(x, 0) & 1u) == 0; }
bool is_odd(const unsigned_int& x) { return !is_even(x); }

std::int32_t floor_log_base_2(const unsigned_int& x) {
    const std::int32_t l = max_digit(x);
    if (l < 0) exceptions::raise_exception<program_error>("floor_log_base_2: zero");
    // Each full digit below the top one adds 16 bits: 65536 is {0, 1} and gives 16 * 1 + 0 = 16.
    return 16 * l + logs::floor_log_base_2(x.digits[static_cast<std::size_t>(l)]);
}

unsigned_int two_to_power(std::int32_t p) {
    if (p < 0) exceptions::raise_exception<constraint_error>("two_to_power: negative power");
    // The power splits into a digit index and a bit within that digit: 20 gives index 1 and 1 << 4
    // = 16, and 16 * 65536 = 2^20.
    unsigned_int r = make_result(p / 16, "two_to_power");
    r.digits[static_cast<std::size_t>(p / 16)] = static_cast<digit>(1u << (p % 16));
    return r;
}

// Starts from the top index itself rather than the digit count, and raises on zero, so its values
// differ from those of the hash in unique_unsigned_ints.
std::uint32_t hash(const unsigned_int& x) {
    const std::int32_t l = max_digit(x);
    if (l < 0) exceptions::raise_exception<constraint_error>("hash: zero");
    std::uint32_t h = static_cast<std::uint32_t>(l);
    for (std::int32_t i = 0; i <= l; ++i) h ^= x.digits[static_cast<std::size_t>(i)];
    return h;
}

bool fits_in_small_int(const unsigned_int& x, std::int32_t x_last) {
    const std::int32_t l = std::min(x_last, max_digit(x));
    // 4096 * 65536 is 2^28, so this accepts values up to 0x0FFFFFFF, the limit
    // small_int_to_unsigned also applies.
    return l <= 0 || (l == 1 && x.digits[1] < 4096);
}

std::int32_t unsigned_to_small_int(const unsigned_int& x, std::int32_t x_last) {
    if (!fits_in_small_int(x, x_last))
        exceptions::raise_exception<constraint_error>("unsigned_to_small_int: too large");
    const std::int32_t v = static_cast<std::int32_t>(at(x, 0) + (at(x, 1) << 16));
    if (v > 0x0FFF'FFFF)
        exceptions::raise_exception<constraint_error>("unsigned_to_small_int: too large");
    return v;
}

unsigned_int small_int_to_unsigned(std::int32_t i) {
    if (i < 0 || i > 0x0FFF'FFFF)
        exceptions::raise_exception<constraint_error>("small_int_to_unsigned: out of range");
    return small_conversions::signed_to_unsigned(i);
}

std::int32_t image_last_index(const unsigned_int& x) { return 8 * (max_digit(x) + 1); }

// Fills a buffer from its right end, three decimal digits per division by 1000. With ',' 1234567
// yields 567, then 234, then 1, hence "1,234,567".
std::string image(const unsigned_int& x, char separator) {
    const std::int32_t l = max_digit(x);
    if (l < 0) return "0";
    // Eight characters per 16-bit digit are enough: each digit needs fewer than five decimal
    // places, plus one separator for every three of them.
    std::string text(static_cast<std::size_t>(8 * (l + 1)), ' ');
    std::size_t pos = text.size();
    // A private copy, because each division overwrites it with its own quotient.
    unsigned_int work = shrink(x, l);
    std::int32_t last = l;
    for (;;) {
        auto [r, qlast] = divide_by_big_base(work, last, work);
        last = qlast;
        // A zero quotient marks the leading group, which is written without padding; the groups
        // below it always get three digits, so 1005 keeps its inner zeros.
        if (last < 0) {
            do {
                text[--pos] = static_cast<char>('0' + r % 10);
                r /= 10;
            } while (r != 0);
            break;
        }
        for (int k = 0; k < 3; ++k) {
            text[--pos] = static_cast<char>('0' + r % 10);
            r /= 10;
        }
        if (separator != '\0') text[--pos] = separator;
    }
    return text.substr(pos);
}

void put(output::streams::stream& stream, const unsigned_int& x, char separator) {
    output::streams::put(stream, image(x, separator));
}

void dump_unsigned_int(const unsigned_int& x) {
    std::string line;
    // The printed number itself does not show leading zeros, so they are reported in words.
    if (x.max_digit >= 0 && x.digits[static_cast<std::size_t>(x.max_digit)] == 0)
        line = "Has leading zeros: ";
    line += image(x, ',');
    std_output::impure::put_line(line);
}

// Describes a value within 15 of a power of two, and returns an empty string for others and for
// values below 2^13. 8195 gives "[2**13]+3" and 65535 gives "[2**16]-1".
std::string p2_image(const unsigned_int& x) {
    const std::int32_t l = max_digit(x);
    if (l < 0) return "";
    const std::int32_t k = floor_log_base_2(x);
    if (k < 13) return "";
    const unsigned_int below = two_to_power(k), above = two_to_power(k + 1);
    unsigned_int fifteen{15};
    const unsigned_int over = unsigned_subtract(x, below);  // x >= 2^k
    if (unsigned_less_than_or_equal(over, fifteen)) {
        std::string s = "[2**" + std::to_string(k) + "]";
        // An exact power leaves a difference of zero and gets no suffix.
        if (max_digit(over) >= 0) s.append("+").append(image(over));
        return s;
    }
    const unsigned_int under = unsigned_subtract(above, x);
    if (unsigned_less_than_or_equal(under, fifteen))
        return std::string("[2**").append(std::to_string(k + 1)).append("]-").append(image(under));
    return "";
}

const unsigned_int& largest_small_as_unsigned() {
    // Built on first use and never freed, so the reference stays valid through program exit; the
    // two functions below do the same.
    static const unsigned_int& v =
        *new unsigned_int(small_conversions::signed_to_unsigned(0x0FFF'FFFF));
    return v;
}
const unsigned_int& negated_smallest_small_as_unsigned() {
    static const unsigned_int& v =
        *new unsigned_int(small_conversions::negate_to_unsigned(-0x0FFF'FFFF));
    return v;
}
const unsigned_int& big_base_as_unsigned() {
    static const unsigned_int& v = *new unsigned_int(small_conversions::signed_to_unsigned(1000));
    return v;
}

}  // namespace utils::arithmetic::unsigned_ints
