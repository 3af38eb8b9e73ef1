/*
 * Does exact fraction arithmetic on pairs of big integers, with signed zeros and infinities.
 * Finite operands are combined with big-integer operations, and common factors are divided out so
 * that results stay in lowest terms. When an infinity takes part, each operand is replaced by a
 * representative integer, the big-integer rules for infinities decide, and the answer is wrapped
 * as a rational again. The functions keep no state; the arithmetic ones check their operands
 * before using the words.
 */
#include "utils/arithmetic/big_rats.hpp"

namespace utils::arithmetic::big_rats {

namespace {

using ops = big_ints::basic_big_ints;

constexpr big_int zero{0}, one{1}, minus_one{-1};

void check(big_rat x) {
    if (x.num == big_ints::no_big_int || x.den == big_ints::no_big_int)
        exceptions::raise_exception<illegal_operation>("big_rats: operand without value");
}

// Only -0 has a negative denominator, so this makes both zeros show 1 and lets them compare and
// round alike.
big_int abs_den(big_rat x) { return ops::int_abs(x.den); }

// Runs an arithmetic step on finite values; an overflow of the big integers
// becomes the matching underflow.
template <class F>
big_rat guarded(F f) {
    try {
        return f();
    } catch (const positive_overflow&) {
        exceptions::raise_exception<positive_underflow>("big_rats: result too large");
    } catch (const negative_overflow&) {
        exceptions::raise_exception<negative_underflow>("big_rats: result too large");
    }
}

// The big integer that stands for x in the rules for infinities.
big_int representative(big_rat x) {
    if (!is_finite(x)) return x.num;
    if (x.num == zero) return zero;
    // Only the sign of a finite value is kept: -2/3 + Inf is worked out as -111 + Inf, which gives
    // +Inf.
    return big_int{x.num.word < 0 ? -111 : 111};
}

// An infinite answer keeps the denominator one; a finite answer goes through normalize, so a 0
// comes out as +0.
big_rat from_rule(big_int answer) {
    if (ops::is_infinite(answer)) return {answer, one};
    return normalize(answer, one);
}

}  // namespace

big_rat from_big_int(big_int x) { return {x, one}; }
big_rat negate_from_big_int(big_int x) {
    // Negating the integer 0 leaves it unchanged, so the negative zero has to be built through the
    // denominator.
    if (x == zero) return {zero, minus_one};
    return {ops::int_negate(x), one};
}
big_rat from_integer(std::int32_t i) { return {ops::integer_to_big_int(i), one}; }
big_rat plus(std::int32_t i) { return from_integer(i); }
big_rat minus(std::int32_t i) { return rat_negate(from_integer(i)); }

big_rat normalize_sign(big_rat x) {
    // Zero is left alone because its denominator of -1 is what marks -0; flipping the signs would
    // turn it into +0.
    if (x.den.word < 0 && x.num != zero) return {ops::int_negate(x.num), ops::int_negate(x.den)};
    return x;
}

// For 6 and -4 the gcd is 2, the exact quotients are (3, -2), and normalize_sign turns them into
// (-3, 2).
big_rat normalize(big_int num, big_int den) {
    if (num == zero) {
        if (den == zero) exceptions::raise_exception<program_error>("normalize: 0/0");
        // For a zero only the sign of den survives: 0/-5 becomes (0, -1), which is -0.
        return {zero, den.word > 0 ? one : minus_one};
    }
    // An infinity has to leave here, since the gcd and the exact divisions below need finite
    // operands.
    if (ops::is_infinite(num)) return {num.word < 0 ? ops::minus_inf : ops::inf, one};
    const big_int g = ops::gcd(num, den);
    return normalize_sign({ops::int_exact_quotient(num, g), ops::int_exact_quotient(den, g)});
}

big_rat divide(big_int num, big_int den) { return normalize(num, den); }
big_rat divide(std::int32_t num, std::int32_t den) {
    return normalize(ops::integer_to_big_int(num), ops::integer_to_big_int(den));
}

bool is_proper_big_rat(big_rat x) {
    // no_big_rat yields false, but a pair with just one missing word raises in check.
    if (x.num == big_ints::no_big_int && x.den == big_ints::no_big_int) return false;
    check(x);
    return true;
}
bool is_finite(big_rat x) {
    check(x);
    return ops::is_finite(x.num);
}
bool is_zero(big_rat x) {
    check(x);
    return x.num == zero;
}
bool is_negative(big_rat x) {
    check(x);
    return x.num.word < 0;
}
bool is_positive(big_rat x) {
    check(x);
    return x.num.word > 0;
}
big_int sign(big_rat x) {
    check(x);
    return ops::sign(x.num);
}
std::int32_t sign_integer(big_rat x) { return sign(x).word; }
std::int32_t copy_sign(big_rat x) {
    check(x);
    // A zero carries its sign in the denominator, so the numerator cannot be asked.
    if (x.num == zero) return x.den.word < 0 ? -1 : 1;
    return x.num.word < 0 ? -1 : 1;
}
bool is_integer(big_rat x) {
    check(x);
    // The infinities have denominator one, so they count as integers here too.
    return abs_den(x) == one;
}
bool rat_is_integer(big_rat x) { return is_integer(x); }

bool identical(big_rat x, big_rat y) { return x.num == y.num && x.den == y.den; }

bool operator==(big_rat x, big_rat y) {
    check(x);
    check(y);
    // Lowest terms are unique, so comparing the words is enough and no cross products are needed.
    return ops::int_equal(x.num, y.num) && abs_den(x) == abs_den(y);
}

bool operator<(big_rat x, big_rat y) {
    check(x);
    check(y);
    // Equal operands leave before the products are formed, so they cannot overflow here.
    if (x.num == y.num && abs_den(x) == abs_den(y)) return false;
    // Cross-multiplying keeps the order because both factors are positive: 1/2 < 2/3 becomes 1*3 <
    // 2*2. The products are not run through guarded, so an overflow surfaces as the big-integer
    // exception.
    return ops::int_less_than(ops::int_multiply(x.num, abs_den(y)),
                              ops::int_multiply(y.num, abs_den(x)));
}
bool operator>(big_rat x, big_rat y) { return y < x; }
bool operator<=(big_rat x, big_rat y) { return !(y < x); }
bool operator>=(big_rat x, big_rat y) { return !(x < y); }

utils::comparison compare(big_rat x, big_rat y) {
    if (x < y) return utils::comparison::LESS;
    if (x == y) return utils::comparison::EQUAL;
    return utils::comparison::GREATER;
}
// On a tie both min and max return the second operand, so min(+0, -0) is -0.
big_rat min(big_rat x, big_rat y) { return x < y ? x : y; }
big_rat max(big_rat x, big_rat y) { return y < x ? x : y; }
big_rat min(std::span<const big_rat> a) {
    if (a.empty()) exceptions::raise_exception<constraint_error>("min: empty array");
    big_rat m = a[0];
    for (std::size_t i = 1; i < a.size(); ++i)
        if (a[i] < m) m = a[i];
    return m;
}
big_rat max(std::span<const big_rat> a) {
    if (a.empty()) exceptions::raise_exception<constraint_error>("max: empty array");
    big_rat m = a[0];
    for (std::size_t i = 1; i < a.size(); ++i)
        if (m < a[i]) m = a[i];
    return m;
}
bool in_range(big_rat x, big_rat first, big_rat last) { return first <= x && x <= last; }

std::int32_t hash(big_rat x) { return x.num.word ^ x.den.word; }

big_rat rat_add(big_rat x, big_rat y) {
    check(x);
    check(y);
    // -0 is the neutral element of addition: the other operand is returned unchanged, and only -0
    // + -0 gives -0.
    if (x.num == zero && x.den.word < 0) return y;
    if (y.num == zero && y.den.word < 0) return x;
    if (is_finite(x) && is_finite(y)) {
        return guarded([&] {
            // Dividing by the gcd of the denominators keeps the products small. For 1/6 + 1/10, g
            // is 2, t is 1*5 + 1*3 = 8 and g2 is 2, which gives (8/2) / (3*5) = 4/15.
            const big_int g = ops::gcd(x.den, y.den);
            // With coprime denominators the cross sum is already in lowest terms, so no second gcd
            // is taken.
            if (g == one)
                return big_rat{
                    ops::int_add(ops::int_multiply(x.num, y.den), ops::int_multiply(y.num, x.den)),
                    ops::int_multiply(x.den, y.den)};
            const big_int t =
                ops::int_add(ops::int_multiply(x.num, ops::int_exact_quotient(y.den, g)),
                             ops::int_multiply(y.num, ops::int_exact_quotient(x.den, g)));
            const big_int g2 = ops::gcd(t, g);
            return normalize_sign({ops::int_exact_quotient(t, g2),
                                   ops::int_multiply(ops::int_exact_quotient(x.den, g),
                                                     ops::int_exact_quotient(y.den, g2))});
        });
    }
    return from_rule(ops::int_add(representative(x), representative(y)));
}

// Negating y maps +0 to -0, so x - (+0) returns x itself, even when x is -0.
big_rat rat_subtract(big_rat x, big_rat y) { return rat_add(x, rat_negate(y)); }

big_rat rat_multiply(big_rat x, big_rat y) {
    check(x);
    check(y);
    if (is_finite(x) && is_finite(y)) {
        return guarded([&] {
            // Cancelling crosswise before multiplying keeps the products small and in lowest
            // terms. A gcd may be negative: for -2/3 * 3/4, g1 is -2 and g2 is 3, which gives (1,
            // -2), and normalize_sign makes it (-1, 2).
            const big_int g1 = ops::gcd(x.num, y.den), g2 = ops::gcd(x.den, y.num);
            return normalize_sign({ops::int_multiply(ops::int_exact_quotient(x.num, g1),
                                                     ops::int_exact_quotient(y.num, g2)),
                                   ops::int_multiply(ops::int_exact_quotient(x.den, g2),
                                                     ops::int_exact_quotient(y.den, g1))});
        });
    }
    return from_rule(ops::int_multiply(representative(x), representative(y)));
}

big_rat reciprocal(big_rat x) {
    check(x);
    if (x.num == zero) exceptions::raise_exception<illegal_operation>("reciprocal: of zero");
    // The sign of an infinity moves into the zero: 1/-Inf is -0. The way back is closed, since
    // both zeros raise above.
    if (!is_finite(x)) return {zero, x.num.word < 0 ? minus_one : one};
    return normalize_sign({x.den, x.num});
}

big_rat rat_divide(big_rat x, big_rat y) {
    check(x);
    check(y);
    if (y.num == zero)
        exceptions::raise_exception<illegal_operation>("rat_divide: division by zero");
    if (is_finite(x) && is_finite(y)) return rat_multiply(x, reciprocal(y));
    // A finite value divided by an infinity has quotient 0 and comes out as +0, whatever the
    // signs.
    return from_rule(ops::int_quotient(representative(x), representative(y), ROUND_TOWARD_ZERO));
}

big_rat rat_exponentiate(big_rat x, big_int n) {
    check(x);
    if (is_finite(x) && ops::is_finite(n)) {
        // Powers of coprime numbers stay coprime, so no gcd is needed. A negative n takes the
        // reciprocal of the positive power: (2/3)^-2 is 1/(4/9) = 9/4, and a zero base raises
        // there.
        if (n.word >= 0)
            return normalize_sign(
                {ops::int_exponentiate(x.num, n), ops::int_exponentiate(x.den, n)});
        return reciprocal(rat_exponentiate(x, ops::int_negate(n)));
    }
    return from_rule(ops::int_exponentiate(representative(x), n));
}

big_rat rat_abs(big_rat x) {
    check(x);
    if (x.num == zero) return {zero, one};
    return {ops::int_abs(x.num), x.den};
}

big_rat rat_negate(big_rat x) {
    check(x);
    // The numerator of a zero has no sign to flip, so the denominator changes between 1 and -1
    // instead.
    if (x.num == zero) return {zero, x.den.word < 0 ? one : minus_one};
    return {ops::int_negate(x.num), x.den};
}

void incr(big_rat& x, big_rat by) { x = rat_add(x, by); }
void decr(big_rat& x, big_rat by) { x = rat_subtract(x, by); }

big_int floor(big_rat x) {
    check(x);
    // Rounds down for negative values too: -7/2 gives -4, where truncate gives -3.
    return ops::int_quotient(x.num, abs_den(x), ROUND_TOWARD_NEGATIVE_INFINITY);
}
big_int truncate(big_rat x) {
    check(x);
    return ops::int_quotient(x.num, abs_den(x), ROUND_TOWARD_ZERO);
}
big_int ceiling(big_rat) { utils::tbd(); }
big_int round(big_rat x, rounding_mode rounding) {
    check(x);
    return ops::int_quotient(x.num, abs_den(x), rounding);
}
big_int to_exact_big_int(big_rat x) {
    check(x);
    if (abs_den(x) != one)
        exceptions::raise_exception<illegal_operation>("to_exact_big_int: not an integer");
    return x.num;
}

std::string image(big_rat x) {
    if (x.num == big_ints::no_big_int && x.den == big_ints::no_big_int) return "No_Big_Rat";
    if (x.den == one) {
        if (x.num == ops::minus_inf) return "-Inf";
        if (x.num == ops::inf) return "+Inf";
        if (x.num == zero) return "+0";
    }
    // Without this test -0 would be printed as a fraction, with its denominator of -1.
    if (x.num == zero && x.den == minus_one) return "-0";
    if (x.den == one) return ops::image(x.num);
    // Fractions get grouped digits on both sides, so -1234/567 becomes "-1_234/567".
    return ops::image(x.num, '_') + "/" + ops::image(x.den, '_');
}

big_rat value(std::string_view) { utils::tbd(); }

}  // namespace utils::arithmetic::big_rats
