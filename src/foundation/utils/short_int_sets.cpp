/*
 * Implements the set operations by turning each operand into one sorted list of its effective
 * chunks, in which melted slots override the frozen piece, and working on those lists. Binary
 * operations all pass through merge, which picks the cheapest valid form for the result: melted
 * only, the left operand's piece with new overrides, or a newly interned piece. Subset and overlap
 * tests pass through test_chunks. The code relies on one rule throughout: a set has a frozen piece
 * only if it has more than three non-empty chunks. Set and test operations also feed the shared
 * counters that statistics_text prints.
 */
#include "utils/short_int_sets.hpp"

#include <algorithm>
#include <cstdio>

#include "utils/arithmetic/detail/statistics_objects.hpp"
#include "utils/exceptions.hpp"
#include "utils/utils.hpp"

namespace utils::short_int_sets {

using private_part::chunk;
using private_part::frozen_piece;

namespace private_part {

frozen_piece intern_chunks(std::span<const chunk> chunks) {
    return unique_chunk_seqs::intern_to_seq(chunks);
}

std::span<const chunk> chunks_of_piece(frozen_piece f) {
    // The null piece is answered here, so callers can pass a set's frozen field without checking
    // it first.
    if (f == no_frozen_piece) return {};
    const auto v = chunk_seqs::view(f);
    return {v.data(), v.size()};
}

std::int32_t num_frozen_pieces() { return unique_chunk_seqs::last_seq_id(); }

namespace {
using byte_table = std::array<std::uint8_t, 256>;
// Fills a 256-entry table by calling f on each byte value. The table is never freed; callers keep
// the reference in a function-local static, so each is built once.
template <class F>
const byte_table& make_table(F f) {
    auto* t = new byte_table();
    for (int b = 0; b < 256; ++b)
        (*t)[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(f(b));
    return *t;
}
}  // namespace

const std::array<std::uint16_t, 16>& singleton_mask() {
    static const auto& t = *[] {
        auto* m = new std::array<std::uint16_t, 16>();
        for (int i = 0; i < 16; ++i)
            (*m)[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(1u << i);
        return m;
    }();
    return t;
}
const std::array<std::uint8_t, 256>& count_of_ones() {
    static const byte_table& t = make_table([](int b) {
        int n = 0;
        for (int i = 0; i < 8; ++i) n += (b >> i) & 1;
        return n;
    });
    return t;
}
const std::array<std::uint8_t, 256>& lowest_one() {
    static const byte_table& t = make_table([](int b) {
        for (int i = 0; i < 8; ++i)
            if ((b >> i) & 1) return i;
        return 0;
    });
    return t;
}
const std::array<std::uint8_t, 256>& highest_one() {
    static const byte_table& t = make_table([](int b) {
        for (int i = 7; i >= 0; --i)
            if ((b >> i) & 1) return i;
        return 0;
    });
    return t;
}

}  // namespace private_part

namespace {

// Saturates at INT32_MAX instead of overflowing, so a very long run shows a stuck count rather
// than a negative one.
void bump(std::int32_t& c) {
    if (c < INT32_MAX) ++c;
}

// Mask operations byte by byte through the tables.
int count_ones(std::uint16_t m) {
    const auto& t = private_part::count_of_ones();
    // For 0x8003 the low byte 0x03 gives 2 and the high byte 0x80 gives 1, so 3.
    return t[m & 0xFF] + t[m >> 8];
}
// The mask must be non-zero: 0 would fall through to the high byte and give 8. For 0x0100 the low
// byte is empty, and the high byte's index 0 plus 8 gives 8.
int lowest_one(std::uint16_t m) {
    if (m & 0xFF) return private_part::lowest_one()[m & 0xFF];
    return private_part::lowest_one()[m >> 8] + 8;
}
int highest_one(std::uint16_t m) {
    if (m >> 8) return private_part::highest_one()[m >> 8] + 8;
    return private_part::highest_one()[m & 0xFF];
}

void check_value(short_int n) {
    if (n < 0 || n > short_int_last)
        exceptions::raise_exception<constraint_error>("short_int_sets: value out of range " +
                                                      std::to_string(n));
}

// The chunks of s in increasing number, with non-zero masks.
std::vector<chunk> chunks_of(const short_int_set& s) {
    std::vector<chunk> out;
    if (s.frozen == private_part::no_frozen_piece) {
        for (const chunk& m : s.melted)
            if (m.mask != 0) out.push_back(m);
        return out;
    }
    const auto f = private_part::chunks_of_piece(s.frozen);
    std::size_t i = 0, j = 0;
    // Merges two increasing lists, with the melted slot winning a tie. For frozen chunks 1, 2, 3,
    // 4 and melted slots 2 (zero mask), 3 and 7, the result is 1, melted 3, 4, melted 7.
    while (i < f.size() || j < 3) {
        if (j < 3 && (i >= f.size() || s.melted[j].num <= f[i].num)) {
            if (i < f.size() && s.melted[j].num == f[i].num) ++i;  // overridden
            if (s.melted[j].mask != 0) out.push_back(s.melted[j]);
            ++j;
        } else {
            out.push_back(f[i]);
            ++i;
        }
    }
    return out;
}

short_int_set from_melted(std::span<const chunk> r) {
    short_int_set s;
    for (std::size_t k = 0; k < r.size() && k < 3; ++k) s.melted[k] = r[k];
    return s;
}

// The piece's mask for a chunk number, ignoring melted slots; 0 if the piece is null or lacks the
// number. The binary search depends on the piece's increasing order.
std::uint16_t frozen_mask(frozen_piece f, std::uint32_t num) {
    const auto cs = private_part::chunks_of_piece(f);
    auto it = std::lower_bound(cs.begin(), cs.end(), num,
                               [](const chunk& c, std::uint32_t n) { return c.num < n; });
    return (it != cs.end() && it->num == num) ? it->mask : 0;
}

// Applies op to the masks of each chunk number, with 0 standing for an absent chunk. Op must give
// 0 for two zeros, or chunks that neither set has would appear. Only s1's frozen piece can be
// reused, never s2's.
template <class Op>
short_int_set merge(const short_int_set& s1, const short_int_set& s2, Op op) {
    counters& c = stats();
    bump(c.num_set_ops);
    if (s1.frozen == private_part::no_frozen_piece) bump(c.num_set_ops_left_fully_melted);
    if (s2.frozen == private_part::no_frozen_piece) bump(c.num_set_ops_right_fully_melted);
    // Such an operation has also been counted as left and as right melted, so the three counters
    // overlap.
    if (s1.frozen == private_part::no_frozen_piece && s2.frozen == private_part::no_frozen_piece)
        bump(c.num_set_ops_both_fully_melted);
    const std::vector<chunk> a = chunks_of(s1), b = chunks_of(s2);
    // Every chunk number on either side, and those of s1's frozen piece: a
    // frozen chunk that s1's melted slots removed must stay removed if the
    // piece is kept.
    std::vector<std::uint32_t> nums;
    for (const chunk& x : a) nums.push_back(x.num);
    for (const chunk& x : b) nums.push_back(x.num);
    if (s1.frozen != private_part::no_frozen_piece)
        for (const chunk& x : private_part::chunks_of_piece(s1.frozen)) nums.push_back(x.num);
    std::sort(nums.begin(), nums.end());
    nums.erase(std::unique(nums.begin(), nums.end()), nums.end());

    std::vector<chunk> result;
    result.reserve(a.size() + b.size());
    chunk changes[3];
    int num_changes = 0;
    bool too_many = false;
    std::size_t i = 0, j = 0;
    // The numbers are sorted and include all those of a and b, so i and j each advance exactly
    // when their chunk comes up.
    for (std::uint32_t num : nums) {
        std::uint16_t m1 = 0, m2 = 0;
        if (i < a.size() && a[i].num == num) m1 = a[i++].mask;
        if (j < b.size() && b[j].num == num) m2 = b[j++].mask;
        const auto m = static_cast<std::uint16_t>(op(m1, m2));
        if (m != 0) result.push_back({num, m});
        // Compares with the bare piece, not with s1, because s1's melted slots are not carried
        // over. If the piece has mask 0x0F for a chunk and s1 overrides it with 0x1F, an unchanged
        // 0x1F still needs a slot.
        const bool changed =
            s1.frozen == private_part::no_frozen_piece ? m != 0 : m != frozen_mask(s1.frozen, num);
        if (changed) {
            if (num_changes < 3)
                changes[num_changes++] = {num, m};
            else
                too_many = true;
        }
    }
    // Dropping the piece at three chunks or fewer keeps the rule that is_empty_set and
    // is_singleton_set depend on: a set with a piece is never that small.
    if (result.size() <= 3) {
        bump(c.num_set_ops_needing_no_frozen_piece);
        return from_melted(result);
    }
    if (too_many || s1.frozen == private_part::no_frozen_piece) {
        bump(c.num_set_ops_needing_new_frozen_piece);
        // The three lowest chunks go into the slots as well as into the piece, because all three
        // slots count as overrides once a piece is present. A free (0, 0) slot would remove chunk
        // 0.
        short_int_set s = from_melted(result);
        s.frozen = private_part::intern_chunks(result);
        return s;
    }
    // Keep the frozen piece: the changes, filled up to three distinct slots
    // with the lowest unchanged chunks of the result.
    std::vector<chunk> slots(changes, changes + num_changes);
    // The result has at least four chunks here and there are at most three changes, so this always
    // reaches three slots. If the only change removes chunk 7 and the result holds 1, 2, 3 and 4,
    // the slots become 1, 2 and a zero mask for 7.
    for (const chunk& r : result) {
        if (slots.size() >= 3) break;
        const bool is_change = std::any_of(changes, changes + num_changes,
                                           [&](const chunk& ch) { return ch.num == r.num; });
        if (!is_change) slots.push_back(r);
    }
    // Changes and fillers were appended separately, while chunks_of needs the slots in increasing
    // number.
    std::sort(slots.begin(), slots.end(),
              [](const chunk& x, const chunk& y) { return x.num < y.num; });
    short_int_set s;
    s.frozen = s1.frozen;
    for (std::size_t k = 0; k < 3; ++k) s.melted[k] = slots[k];
    return s;
}

// True if t holds for every chunk of s1 paired with s2's mask of the same number, or 0. Chunks
// found only in s2 are not visited, so t must be a test that an empty s1 mask would pass.
template <class Test>
bool test_chunks(const short_int_set& s1, const short_int_set& s2, Test t) {
    bump(stats().num_test_ops);
    const std::vector<chunk> a = chunks_of(s1), b = chunks_of(s2);
    std::size_t j = 0;
    for (const chunk& x : a) {
        while (j < b.size() && b[j].num < x.num) ++j;
        const std::uint16_t m2 = (j < b.size() && b[j].num == x.num) ? b[j].mask : 0;
        if (!t(x.mask, m2)) return false;
    }
    return true;
}

}  // namespace

void initialize() {
    static bool done = false;
    if (done) return;
    // Set before the registration below, so a repeated call cannot register the statistics twice.
    done = true;
    private_part::unique_chunk_seqs::initialize();
    arithmetic::detail::register_statistics(3, [](int) { return statistics_text(); });
}

counters& stats() {
    static counters& c = *new counters();
    return c;
}

short_int_set singleton_set(short_int n) {
    check_value(n);
    short_int_set s;
    // Value 35 goes to chunk 2, bit 3, giving the mask 0x0008.
    s.melted[0] = {static_cast<std::uint32_t>(n / 16),
                   private_part::singleton_mask()[static_cast<std::size_t>(n % 16)]};
    return s;
}

short_int_set doubleton_set(short_int a, short_int b) {
    check_value(a);
    check_value(b);
    // Two values of one chunk must share a slot, since chunk numbers may not repeat. Equal
    // arguments also end up here and give a singleton.
    if (a / 16 == b / 16) {
        short_int_set s = singleton_set(a);
        s.melted[0].mask = static_cast<std::uint16_t>(s.melted[0].mask | (1u << (b % 16)));
        return s;
    }
    // Slots must be in increasing chunk number: for 40 and 5 the swap puts chunk 0 before chunk 2.
    if (b < a) std::swap(a, b);
    short_int_set s = singleton_set(a);
    s.melted[1] = singleton_set(b).melted[0];
    return s;
}

short_int_set make_short_int_set(std::span<const short_int> values) {
    short_int_set s;
    // Values may come in any order and may repeat; one that is out of range raises
    // constraint_error.
    for (short_int v : values) insert_update(s, v);
    return s;
}

bool is_empty_set(const short_int_set& s) {
    return s.frozen == private_part::no_frozen_piece && s.melted[0].mask == 0;
}
// Checking slot 1 is enough to rule out further chunks, because without a piece the non-empty
// slots come first.
bool is_singleton_set(const short_int_set& s) {
    return s.frozen == private_part::no_frozen_piece && s.melted[1].mask == 0 &&
           count_ones(s.melted[0].mask) == 1;
}
// Does not check the size: a larger set yields its smallest element and an empty one 0.
short_int the_only_element(const short_int_set& s) { return min_element(s); }

// Out-of-range values are simply not members here, whereas insert and remove raise an error for
// them.
bool is_in(short_int n, const short_int_set& s) {
    if (n < 0 || n > short_int_last) return false;
    const auto c = static_cast<std::uint32_t>(n / 16);
    const auto bit = static_cast<std::uint16_t>(1u << (n % 16));
    for (int k = 0; k < 3; ++k) {
        const chunk& m = s.melted[k];
        if (s.frozen == private_part::no_frozen_piece && m.mask == 0) break;  // free slots
        // A matching slot is final even with a zero mask, because that marks a chunk removed from
        // the piece, which still contains it.
        if (m.num == c) return (m.mask & bit) != 0;
    }
    return (frozen_mask(s.frozen, c) & bit) != 0;
}

std::int32_t num_elements(const short_int_set& s) {
    std::int32_t n = 0;
    for (const chunk& c : chunks_of(s)) n += count_ones(c.mask);
    return n;
}

short_int min_element(const short_int_set& s) {
    const auto cs = chunks_of(s);
    if (cs.empty()) return 0;
    return static_cast<short_int>(cs.front().num * 16 +
                                  static_cast<std::uint32_t>(lowest_one(cs.front().mask)));
}

short_int max_element(const short_int_set& s) {
    const auto cs = chunks_of(s);
    if (cs.empty()) return 0;
    return static_cast<short_int>(cs.back().num * 16 +
                                  static_cast<std::uint32_t>(highest_one(cs.back().mask)));
}

short_int next_element(const short_int_set& s, short_int after) {
    if (after >= short_int_last) return 0;  // nothing comes after the top value
    const short_int a = after < 0 ? 0 : after + 1;
    const auto from = static_cast<std::uint32_t>(a / 16);
    for (const chunk& c : chunks_of(s)) {
        if (c.num < from) continue;
        std::uint16_t m = c.mask;
        // Clears the bits below the starting value. For the set {18, 40} and after = 20, the start
        // is 21, so bits 0 to 4 of chunk 1 go, 18 with them, and the loop moves on to chunk 2 and
        // returns 40.
        if (c.num == from) m = static_cast<std::uint16_t>(m & (0xFFFFu << (a % 16)));
        if (m != 0)
            return static_cast<short_int>(c.num * 16 + static_cast<std::uint32_t>(lowest_one(m)));
    }
    return 0;
}

// A next_element of 0 also occurs for values above the maximum, so membership has to be checked
// too.
bool is_max(const short_int_set& s, short_int n) { return next_element(s, n) == 0 && is_in(n, s); }

// Adds up at most the first four effective chunks, with wraparound. Working on effective chunks
// gives equal sets equal hashes even if their pieces differ; sets that differ only in later chunks
// collide.
std::uint32_t hash(const short_int_set& s) {
    std::uint32_t h = 0;
    int k = 0;
    for (const chunk& c : chunks_of(s)) {
        if (k++ == 4) break;
        h += private_part::hash_chunk(c);
    }
    return h;
}

bool operator==(const short_int_set& a, const short_int_set& b) {
    const bool melted_equal =
        std::equal(std::begin(a.melted), std::end(a.melted), std::begin(b.melted));
    if (a.frozen == private_part::no_frozen_piece && b.frozen == private_part::no_frozen_piece)
        return melted_equal;
    if (a.frozen == b.frozen && melted_equal) return true;
    // The same set can be stored with different pieces and overrides, so unequal fields do not yet
    // prove inequality.
    return chunks_of(a) == chunks_of(b);
}

// Counts stored slots, not distinct chunks: the three melted ones even when free, plus the whole
// piece including overridden chunks. The empty set gives 3.
std::int32_t num_chunks(const short_int_set& s) {
    return 3 + static_cast<std::int32_t>(private_part::chunks_of_piece(s.frozen).size());
}

// Since merge can keep only the left piece, passing the large set as a and the small one as b can
// avoid interning a new piece.
short_int_set set_union(const short_int_set& a, const short_int_set& b) {
    return merge(a, b, [](unsigned x, unsigned y) { return x | y; });
}
short_int_set intersect(const short_int_set& a, const short_int_set& b) {
    return merge(a, b, [](unsigned x, unsigned y) { return x & y; });
}
short_int_set set_difference(const short_int_set& a, const short_int_set& b) {
    // ~y also sets the bits above 16, but x has none there, so they vanish in the AND.
    return merge(a, b, [](unsigned x, unsigned y) { return x & ~y; });
}
short_int_set set_symmetric_difference(const short_int_set& a, const short_int_set& b) {
    return merge(a, b, [](unsigned x, unsigned y) { return x ^ y; });
}
void set_union_update(short_int_set& a, const short_int_set& b) { a = set_union(a, b); }
void intersect_update(short_int_set& a, const short_int_set& b) { a = intersect(a, b); }
void set_difference_update(short_int_set& a, const short_int_set& b) { a = set_difference(a, b); }
void set_symmetric_difference_update(short_int_set& a, const short_int_set& b) {
    a = set_symmetric_difference(a, b);
}

short_int_set insert(const short_int_set& s, short_int n) {
    check_value(n);
    if (is_empty_set(s)) return singleton_set(n);
    const auto c = static_cast<std::uint32_t>(n / 16);
    for (int k = 0; k < 3; ++k) {
        // Stops before free slots, whose number 0 would match chunk 0. Inserting 3 into {40} would
        // otherwise write chunk 0 behind chunk 2 and break the order.
        if (s.frozen == private_part::no_frozen_piece && s.melted[k].mask == 0) break;
        if (s.melted[k].num == c) {
            short_int_set r = s;
            // Also right for a zero-mask override: the removed chunk returns with just this one
            // bit. Setting a bit in an existing slot needs no merge and is not counted as a set
            // operation.
            r.melted[k].mask = static_cast<std::uint16_t>(r.melted[k].mask | (1u << (n % 16)));
            return r;
        }
    }
    return set_union(s, singleton_set(n));
}
// An n outside the range raises an error in singleton_set; a valid n that is not in s leaves the
// elements unchanged.
short_int_set remove(const short_int_set& s, short_int n) {
    return set_difference(s, singleton_set(n));
}
void insert_update(short_int_set& s, short_int n) { s = insert(s, n); }
void remove_update(short_int_set& s, short_int n) { s = remove(s, n); }

bool is_subset(const short_int_set& a, const short_int_set& b) {
    return test_chunks(a, b, [](std::uint16_t m1, std::uint16_t m2) { return (m1 & m2) == m1; });
}
bool is_proper_subset(const short_int_set& a, const short_int_set& b) {
    return is_subset(a, b) && !(a == b);
}
bool disjoint(const short_int_set& a, const short_int_set& b) {
    return test_chunks(a, b, [](std::uint16_t m1, std::uint16_t m2) { return (m1 & m2) == 0; });
}
bool overlap(const short_int_set& a, const short_int_set& b) { return !disjoint(a, b); }

// Writes runs of three or more as a range and shorter ones element by element: 1, 2, 3, 5, 8, 9
// becomes "1..3, 5, 8, 9".
std::string image_of_elements(const short_int_set& s) {
    std::string out;
    short_int run_first = -1, run_last = -1;
    auto flush = [&]() {
        // A run_first of -1 means no run is open yet, which is the case at the first element and
        // for an empty set.
        if (run_first < 0) return;
        if (!out.empty()) out += ", ";
        out += utils::image(run_first, '_');
        if (run_last == run_first + 1) {
            out += ", ";
            out += utils::image(run_last, '_');
        } else if (run_last > run_first + 1) {
            out += "..";
            out += utils::image(run_last, '_');
        }
    };
    for (const chunk& c : chunks_of(s)) {
        for (int bit = 0; bit < 16; ++bit) {
            if (!(c.mask & (1u << bit))) continue;
            const auto v = static_cast<short_int>(c.num * 16 + static_cast<std::uint32_t>(bit));
            if (run_first >= 0 && v == run_last + 1) {
                run_last = v;
            } else {
                flush();
                run_first = run_last = v;
            }
        }
    }
    // The last run is still open when the loop ends and would be lost without this call.
    flush();
    return out;
}

std::string image(const short_int_set& s) {
    std::string t(1, '{');
    t += image_of_elements(s);
    t += '}';
    return t;
}
void put_elements(output::streams::stream& stream, const short_int_set& s) {
    output::streams::put(stream, image_of_elements(s));
}
void put(output::streams::stream& stream, const short_int_set& s) {
    output::streams::put(stream, image(s));
}
void dump_short_int_set(const short_int_set& s) { std_output::impure::put_line(image(s)); }

std::string statistics_text() {
    const counters& c = stats();
    std::string out = "Short_Int_Sets Statistics (" +
                      utils::image(private_part::num_frozen_pieces(), ',') + " unique sets):\n";
    auto line = [&](const char* label, std::int32_t v) {
        out += label + utils::image(v, ',') + "\n";
    };
    line("  # Test_Ops : ", c.num_test_ops);
    line("  # Set_Ops  : ", c.num_set_ops);
    line("    # Left Fully Melted   : ", c.num_set_ops_left_fully_melted);
    line("    # Right Fully Melted  : ", c.num_set_ops_right_fully_melted);
    line("    # Both Fully Melted   : ", c.num_set_ops_both_fully_melted);
    // Results that reuse the left operand's piece appear in neither this line nor the next, so the
    // two need not add up to the number of set operations.
    line("    # Result Fully Melted : ", c.num_set_ops_needing_no_frozen_piece);
    line("    # New Frozen Pieces   : ", c.num_set_ops_needing_new_frozen_piece);
    out += "  ----\n";
    return out;
}

}  // namespace utils::short_int_sets
