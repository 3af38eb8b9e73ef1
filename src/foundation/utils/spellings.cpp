#include "utils/spellings.hpp"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "std_output/impure.hpp"
#include "utils/statistics.hpp"
#include "utils/storage_management/basic_pools.hpp"
#include "utils/strings.hpp"
#include "utils/utils.hpp"

namespace utils::spellings {

namespace {

// Folds the ASCII capitals among eight bytes at once.
inline std::uint64_t fold8(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101'0101'0101'0101ull;
    const std::uint64_t low7 = w & (0x7F * ones);
    const std::uint64_t at_least_a = low7 + (0x80 - 'A') * ones;   // high bit: byte >= 'A'
    const std::uint64_t above_z = low7 + (0x80 - 'Z' - 1) * ones;  // high bit: byte > 'Z'
    const std::uint64_t capitals = at_least_a & ~above_z & ~w & (0x80 * ones);
    return w | (capitals >> 2);
}

// The hash that picks a name's chain: case variants hash alike.  Which
// chain a name lies on is never visible, so it is taken eight bytes at a
// time rather than byte by byte (strings::hash_ignoring_case is the byte by
// byte hash whose values are seen).
hash_value folded_hash(std::string_view s) {
    constexpr std::uint64_t k = 0x9E37'79B9'7F4A'7C15ull;
    const char* p = s.data();
    const std::size_t n = s.size();
    std::uint64_t h = (n + 1) * k;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ fold8(w)) * k;
        h ^= h >> 29;
    }
    if (i < n) {
        // The last few bytes: one overlapping load when the text is long
        // enough, the bytes one by one otherwise.
        std::uint64_t w = 0;
        if (n >= 8) {
            std::memcpy(&w, p + n - 8, 8);
            w >>= 8 * (8 - (n - i));
        } else {
            for (std::size_t j = n; j > i; --j) w = (w << 8) | static_cast<unsigned char>(p[j - 1]);
        }
        h = (h ^ fold8(w)) * k;
        h ^= h >> 29;
    }
    return static_cast<hash_value>(h ^ (h >> 32));
}

bool same_ignoring_case(const char* a, const char* b, std::size_t n) {
    return strings::equal_ignoring_case(std::string_view(a, n), std::string_view(b, n));
}

class spellings_statistics : public statistics::statistics_object {
public:
    spellings_statistics() : statistics::statistics_object(2) {}
    void print_stats_method(int /*verbosity*/) override { print_statistics(); }
};

struct table {
    std::array<std::atomic<const spelling_rec*>, hash_table_size> heads{};
    std::mutex protector;
    hash_value next_hash_value = 0;
    statistics_rec stats;
    storage_management::basic_pools::leaky_pool spellings_pool{"Spellings_Pool"};
};

table& the_table() {
    static table& t = *new table;
    return t;
}

// Exact match on a chain; `h` is the folded hash of `s`, compared first to
// skip most records without touching their characters.
const spelling_rec* match_same(const spelling_rec* r, std::string_view s, hash_value h) {
    for (; r != nullptr; r = r->same_hash_link) {
        if (r->folded_hash == h && static_cast<std::size_t>(r->length) == s.size() &&
            std::memcmp(r->chars(), s.data(), s.size()) == 0) {
            return r;
        }
    }
    return nullptr;
}

const spelling_rec* match_lower(const spelling_rec* r, std::string_view s, hash_value h) {
    for (; r != nullptr; r = r->same_hash_link) {
        if (r->folded_hash == h && static_cast<std::size_t>(r->length) == s.size() &&
            same_ignoring_case(r->chars(), s.data(), s.size())) {
            return r;
        }
    }
    return nullptr;
}

// What a walk of part of a chain found: the exact text, else the first case
// variant.
struct chain_match {
    const spelling_rec* exact = nullptr;
    const spelling_rec* variant = nullptr;
};

// Walks the chain from `from` up to, not including, `to`.
chain_match walk(const spelling_rec* from, const spelling_rec* to, std::string_view s,
                 hash_value h) {
    chain_match m;
    for (const spelling_rec* r = from; r != to; r = r->same_hash_link) {
        if (r->folded_hash != h || static_cast<std::size_t>(r->length) != s.size()) continue;
        if (std::memcmp(r->chars(), s.data(), s.size()) == 0) {
            m.exact = r;
            return m;
        }
        if (m.variant == nullptr && same_ignoring_case(r->chars(), s.data(), s.size()))
            m.variant = r;
    }
    return m;
}

const spelling_rec& proper(spelling s) {
    if (s.rec() == nullptr) exceptions::raise_exception<constraint_error>("no_spelling");
    return *s.rec();
}

// Inserts `s` under the lock.  `seen` is the chain head the lock-free walk
// started from and `variant` what it found; chains only grow at the head,
// so only records pushed since then need a look.
const spelling_rec* protected_intern(table& t, hash_value h, std::string_view s,
                                     const spelling_rec* seen, const spelling_rec* variant) {
    const std::size_t bucket = h & 0xFFFF;
    std::lock_guard<std::mutex> lock(t.protector);
    const spelling_rec* head = t.heads[bucket].load(std::memory_order_acquire);
    if (head != seen) {
        const chain_match newer = walk(head, seen, s, h);
        if (newer.exact != nullptr) return newer.exact;  // interned meanwhile
        if (newer.variant != nullptr) variant = newer.variant;
    }
    // A case variant's class is joined; a new class takes the next number.
    const hash_value number =
        variant != nullptr ? variant->same_ignoring_case : t.next_hash_value++;
    if (s.size() > static_cast<std::size_t>(natural_last)) {
        exceptions::raise_exception<constraint_error>("spelling too long");
    }
    void* memory =
        t.spellings_pool.allocate(sizeof(spelling_rec) + s.size(), alignof(spelling_rec));
    auto* rec = new (memory) spelling_rec{static_cast<std::int32_t>(s.size()), h, head, number};
    if (!s.empty()) std::memcpy(const_cast<char*>(rec->chars()), s.data(), s.size());
    // Published only when complete: readers walk the chain without the lock.
    t.heads[bucket].store(rec, std::memory_order_release);

    const std::int64_t bytes = 12 + static_cast<std::int64_t>(round_up(s.size() + 4, 4));
    t.stats.count += 1;
    t.stats.char_count += static_cast<std::int64_t>(s.size());
    t.stats.byte_count += bytes;
    t.stats.word_count += bytes / 4;
    return rec;
}

}  // namespace

void initialize() {
    static const bool done = [] {
        the_table();
        static spellings_statistics& stats = *new spellings_statistics;
        (void)stats;
        return true;
    }();
    (void)done;
}

spelling intern(std::string_view s) {
    table& t = the_table();
    const hash_value h = folded_hash(s);
    const spelling_rec* head = t.heads[h & 0xFFFF].load(std::memory_order_acquire);
    const chain_match m = walk(head, nullptr, s, h);
    if (m.exact != nullptr) return spelling(m.exact);
    return spelling(protected_intern(t, h, s, head, m.variant));
}

spelling lookup(std::string_view s, bool fold_case) {
    table& t = the_table();
    const hash_value h = folded_hash(s);
    const spelling_rec* head = t.heads[h & 0xFFFF].load(std::memory_order_acquire);
    return spelling(fold_case ? match_lower(head, s, h) : match_same(head, s, h));
}

std::string to_string(spelling s) { return std::string(string_ref(s)); }

std::string_view string_ref(spelling s) {
    const spelling_rec& r = proper(s);
    return {r.chars(), static_cast<std::size_t>(r.length)};
}

bool is_proper_spelling(spelling s) { return s.rec() != nullptr; }
bool case_sensitive_equal(spelling s1, spelling s2) { return s1 == s2; }

bool case_insensitive_equal(spelling s1, spelling s2) {
    return proper(s1).same_ignoring_case == proper(s2).same_ignoring_case;
}

bool spellings_equal(spelling s1, spelling s2, bool fold_case) {
    return fold_case ? case_insensitive_equal(s1, s2) : case_sensitive_equal(s1, s2);
}

hash_value hash_spelling(spelling s) { return proper(s).same_ignoring_case; }

hash_value hash_spelling_chars(spelling s) { return strings::hash_ignoring_case(string_ref(s)); }

bool operator<(spelling s1, spelling s2) { return string_ref(s1) < string_ref(s2); }
bool operator<=(spelling s1, spelling s2) { return string_ref(s1) <= string_ref(s2); }
bool operator>(spelling s1, spelling s2) { return string_ref(s1) > string_ref(s2); }
bool operator>=(spelling s1, spelling s2) { return string_ref(s1) >= string_ref(s2); }

spelling operator&(spelling s1, std::string_view s2) {
    std::string text(string_ref(s1));
    text += s2;
    return intern(text);
}

spelling operator&(std::string_view s1, spelling s2) {
    const std::string_view right = string_ref(s2);
    std::string text(s1);
    text += right;
    return intern(text);
}

statistics_rec get_statistics() {
    table& t = the_table();
    std::lock_guard<std::mutex> lock(t.protector);
    return t.stats;
}

void print_statistics() {
    namespace impure = std_output::impure;
    const statistics_rec s = get_statistics();
    auto img = [](std::int64_t n) { return utils::image(static_cast<long long>(n), ','); };
    impure::put_line("Spellings statistics:");
    impure::put_line("  Spellings_Count = " + img(s.count));
    impure::put_line("  Spellings_Char_Count = " + img(s.char_count));
    impure::put_line("  Spellings_Byte_Count = " + img(s.byte_count));
    impure::put_line("  Spellings_Word_Count = " + img(s.word_count));
}

}  // namespace utils::spellings
