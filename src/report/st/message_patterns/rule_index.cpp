#include "st/message_patterns/rule_index.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <string>

namespace st::message_patterns::rule_index {

namespace {

using glob = utils::glob_patterns::pattern;

// FNV-1a over the text, one byte at a time, so that the hash of each
// prefix of a value comes on the way to the next.
constexpr std::uint32_t hash_start = 2166136261u;
std::uint32_t hash_step(std::uint32_t h, char c) {
    return (h ^ static_cast<unsigned char>(c)) * 16777619u;
}
std::uint32_t hash_text(std::string_view text) {
    std::uint32_t h = hash_start;
    for (char c : text) h = hash_step(h, c);
    return h;
}
std::uint32_t key_hash(std::uint32_t text_hash, bool whole) {
    std::uint32_t h = text_hash ^ (whole ? 0x9e3779b9u : 0u);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    return h;
}

// The condition a rule is filed by and the texts it is filed under: the
// first of the rule's conditions with the longest shortest text, among the
// string conditions that are not complemented and come before any
// condition on an unknown attribute.
struct filing {
    std::size_t slot = 0;
    std::vector<glob::literal_head> heads;
};

std::optional<filing> filing_of(const message_pattern_type& p) {
    std::optional<filing> best;
    std::size_t best_score = 0;
    for (const string_attribute_specifier& s : p.string_attrs) {
        // Testing this condition writes an error line: no later condition
        // may decide that the rule is skipped.
        if (s.attribute == string_attribute_enum::UNKNOWN) break;
        if (s.complemented || s.compiled_pattern == nullptr) continue;
        const glob& g = *s.compiled_pattern;
        if (g.alternative_count() > max_texts_per_condition) continue;
        filing f{slot_of(s.attribute), {}};
        // A text that is whole narrows as much as one a character longer.
        std::size_t score = std::numeric_limits<std::size_t>::max();
        for (std::size_t i = 0; i < g.alternative_count(); ++i) {
            f.heads.push_back(g.head_of(i));
            score = std::min(score, f.heads.back().text.size() + (f.heads.back().whole ? 1 : 0));
        }
        // An alternative that begins with a wildcard fits every value.
        if (score > best_score) {
            best_score = score;
            best = std::move(f);
        }
    }
    return best;
}

// A rule under a text, while the index is made.
struct entry {
    std::uint32_t slot;
    bool whole;
    std::uint32_t text_begin;  // in the index's texts
    std::uint32_t length;
    std::uint32_t rule;
};

}  // namespace

static_assert(static_cast<std::size_t>(string_attribute_enum::TEXT) == 0 &&
              static_cast<std::size_t>(string_attribute_enum::LIKELIHOOD) == 1 &&
              static_cast<std::size_t>(string_attribute_enum::CHECK_KIND) == 2 &&
              static_cast<std::size_t>(string_attribute_enum::METHOD) == 3);

std::size_t slot_of(string_attribute_enum attribute) {
    return static_cast<std::size_t>(
        attribute == string_attribute_enum::SUBP ? string_attribute_enum::METHOD : attribute);
}

index::index(const rule_array& rules, allocator_type allocator)
    : always_(allocator),
      filed_(allocator),
      texts_(allocator),
      slots_{slot_table(allocator), slot_table(allocator), slot_table(allocator),
             slot_table(allocator)} {
    // The texts, first gathered with repeats, rule after rule.
    std::string texts;
    std::vector<entry> entries;
    std::vector<std::uint32_t> always;
    constexpr std::size_t max_text_offset = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t r = 0; r < rules.rules.size(); ++r) {
        const auto rule = static_cast<std::uint32_t>(r);
        std::optional<filing> f = filing_of(*rules.rules[r].pattern);
        std::size_t length = 0;
        if (f)
            for (const glob::literal_head& h : f->heads) length += h.text.size();
        // Texts past what 32-bit offsets reach leave their rule unfiled.
        if (!f || texts.size() + length > max_text_offset) {
            always.push_back(rule);
            continue;
        }
        for (const glob::literal_head& h : f->heads) {
            entries.push_back({static_cast<std::uint32_t>(f->slot), h.whole,
                               static_cast<std::uint32_t>(texts.size()),
                               static_cast<std::uint32_t>(h.text.size()), rule});
            texts += h.text;
        }
    }
    const auto text_of = [&texts](const entry& e) {
        return std::string_view(texts).substr(e.text_begin, e.length);
    };
    std::sort(entries.begin(), entries.end(), [&](const entry& a, const entry& b) {
        if (a.slot != b.slot) return a.slot < b.slot;
        if (const auto c = text_of(a).compare(text_of(b)); c != 0) return c < 0;
        if (a.whole != b.whole) return a.whole < b.whole;
        return a.rule < b.rule;
    });
    const auto same_key = [&](const entry& a, const entry& b) {
        return a.slot == b.slot && a.whole == b.whole && text_of(a) == text_of(b);
    };
    // One rule under one text once ("{a,a}*").
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [&](const entry& a, const entry& b) {
                                  return same_key(a, b) && a.rule == b.rule;
                              }),
                  entries.end());

    always_.assign(always.begin(), always.end());
    filed_.reserve(entries.size());
    std::size_t key_count[attribute_slots] = {};
    std::size_t text_length = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i == 0 || !same_key(entries[i - 1], entries[i])) {
            ++key_count[entries[i].slot];
            text_length += entries[i].length;
        }
    texts_.reserve(text_length);
    for (std::size_t s = 0; s < attribute_slots; ++s) slots_[s].keys.reserve(key_count[s] + 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const entry& e = entries[i];
        if (i == 0 || !same_key(entries[i - 1], e)) {
            const std::string_view text = text_of(e);
            slots_[e.slot].keys.push_back({static_cast<std::uint32_t>(texts_.size()), e.length,
                                           static_cast<std::uint32_t>(filed_.size()),
                                           key_hash(hash_text(text), e.whole), e.whole});
            texts_ += text;
        }
        filed_.push_back(e.rule);
    }
    for (slot_table& slot : slots_) {
        if (slot.keys.empty()) continue;
        // The rules of the last key end where the next slot's begin, or at
        // the end; a closing key marks that end.
        slot.keys.push_back({0, 0, 0, 0, false});
        std::vector<std::uint32_t> lengths;
        const std::size_t keys = slot.keys.size() - 1;
        for (std::size_t k = 0; k < keys; ++k) {
            if (slot.keys[k].whole)
                slot.has_whole = true;
            else
                lengths.push_back(slot.keys[k].length);
        }
        std::sort(lengths.begin(), lengths.end());
        lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
        slot.prefix_lengths.assign(lengths.begin(), lengths.end());
        slot.buckets.assign(std::bit_ceil(2 * keys), 0);
        const std::size_t mask = slot.buckets.size() - 1;
        for (std::size_t k = 0; k < keys; ++k) {
            std::size_t b = slot.keys[k].hash & mask;
            while (slot.buckets[b] != 0) b = (b + 1) & mask;
            slot.buckets[b] = static_cast<std::uint32_t>(k + 1);
        }
    }
    // Each slot's closing key: where the next slot's rules begin.
    std::uint32_t end = static_cast<std::uint32_t>(filed_.size());
    for (std::size_t s = attribute_slots; s-- > 0;) {
        if (slots_[s].keys.empty()) continue;
        slots_[s].keys.back().rules_begin = end;
        end = slots_[s].keys.front().rules_begin;
    }
}

void index::add_rules(const slot_table& slot, std::uint32_t text_hash, std::string_view text,
                      bool whole, std::pmr::vector<std::uint32_t>& out) const {
    const std::uint32_t hash = key_hash(text_hash, whole);
    const std::size_t mask = slot.buckets.size() - 1;
    for (std::size_t b = hash & mask; slot.buckets[b] != 0; b = (b + 1) & mask) {
        const std::size_t k = slot.buckets[b] - 1;
        const key& found = slot.keys[k];
        if (found.hash != hash || found.whole != whole || found.length != text.size() ||
            std::string_view(texts_).substr(found.text_begin, found.length) != text)
            continue;
        out.insert(out.end(), filed_.begin() + found.rules_begin,
                   filed_.begin() + slot.keys[k + 1].rules_begin);
        return;
    }
}

void index::filed_rules(const slot_values& values, std::pmr::vector<std::uint32_t>& out) const {
    out.clear();
    for (std::size_t s = 0; s < attribute_slots; ++s) {
        const slot_table& slot = slots_[s];
        if (slot.keys.empty()) continue;
        const std::string_view value = values[s];
        std::uint32_t h = hash_start;
        std::size_t hashed = 0;
        for (const std::uint32_t length : slot.prefix_lengths) {
            if (length > value.size()) break;
            for (; hashed < length; ++hashed) h = hash_step(h, value[hashed]);
            add_rules(slot, h, value.substr(0, length), false, out);
        }
        if (slot.has_whole) {
            for (; hashed < value.size(); ++hashed) h = hash_step(h, value[hashed]);
            add_rules(slot, h, value, true, out);
        }
    }
    if (out.size() > 1) {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
}

}  // namespace st::message_patterns::rule_index
