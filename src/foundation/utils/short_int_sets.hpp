// Value sets of small naturals (0 .. 1,048,575) as bit masks over 16-element
// chunks: up to three chunks stored inline ("melted") and, for larger sets,
// an interned and shared sequence of chunks (the "frozen piece").
//
// Without a frozen piece the set is the union of the melted chunks (the
// non-empty ones first, in increasing chunk number; free slots hold (0, 0)).
// With one, all three melted slots are in use, in increasing chunk number,
// and each overrides the frozen chunk of the same number: a non-zero mask
// replaces (or adds) it, a zero mask removes it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "utils/output/streams.hpp"
#include "utils/sequences.hpp"
#include "utils/unique_sequences.hpp"

namespace utils::short_int_sets {

using short_int = std::int32_t;  // 0 .. 1,048,575
inline constexpr short_int short_int_last = 1'048'575;
using short_int_array = std::vector<short_int>;

namespace private_part {

struct chunk {
    std::uint32_t num = 0;   // 0 .. 65,535
    std::uint16_t mask = 0;  // bit i: element 16 * num + i
    friend bool operator==(chunk, chunk) = default;
};
inline constexpr chunk empty_chunk{0, 0};
inline constexpr chunk end_chunk{65'535, 0};
inline constexpr std::uint16_t empty_mask = 0;

inline std::uint32_t hash_chunk(chunk c) { return c.num * 65'536u + c.mask; }

struct chunk_hasher {
    hash_value operator()(chunk c) const { return hash_chunk(c); }
};
// The element size the statistics heading reports.
inline constexpr std::size_t chunk_element_size = 8;
using chunk_seqs = sequences::instance<chunk, chunk_element_size, 0, "Short_Int_Set_Chunk_Seqs">;
// Frozen pieces: interned chunk sequences with strictly increasing chunk
// numbers and non-zero masks, shared by every set that holds them.
using unique_chunk_seqs = unique_sequences::instance<chunk_seqs, chunk_hasher, 131'072, 0,
                                                     "Short_Int_Sets.Unique_Sequences">;
using frozen_piece = chunk_seqs::seq;
inline constexpr frozen_piece no_frozen_piece{};

// The piece holding these chunks, interned on first sight.
frozen_piece intern_chunks(std::span<const chunk> chunks);
std::span<const chunk> chunks_of_piece(frozen_piece f);
// Number of interned pieces.
std::int32_t num_frozen_pieces();

// singleton_mask(i) = 2^i; for a byte: its number of set bits and the index
// of its lowest and highest set bit (0 for 0).
const std::array<std::uint16_t, 16>& singleton_mask();
const std::array<std::uint8_t, 256>& count_of_ones();
const std::array<std::uint8_t, 256>& lowest_one();
const std::array<std::uint8_t, 256>& highest_one();

}  // namespace private_part

// Start-up: the frozen-piece table and the statistics object; idempotent.
void initialize();

struct short_int_set {
    private_part::frozen_piece frozen = private_part::no_frozen_piece;
    private_part::chunk melted[3] = {};
};

inline const short_int_set empty_set{};

short_int_set singleton_set(short_int n);
short_int_set doubleton_set(short_int a, short_int b);
short_int_set make_short_int_set(std::span<const short_int> values);

bool is_empty_set(const short_int_set& s);
bool is_singleton_set(const short_int_set& s);
short_int the_only_element(const short_int_set& s);
bool is_in(short_int n, const short_int_set& s);
std::int32_t num_elements(const short_int_set& s);
short_int min_element(const short_int_set& s);  // 0 for the empty set
short_int max_element(const short_int_set& s);  // 0 for the empty set
// The smallest element above `after`; 0 when there is none (nothing comes
// after 1,048,575).
short_int next_element(const short_int_set& s, short_int after);
bool is_max(const short_int_set& s, short_int n);
std::uint32_t hash(const short_int_set& s);
bool operator==(const short_int_set& a, const short_int_set& b);
std::int32_t num_chunks(const short_int_set& s);

short_int_set set_union(const short_int_set& a, const short_int_set& b);
short_int_set intersect(const short_int_set& a, const short_int_set& b);
short_int_set set_difference(const short_int_set& a, const short_int_set& b);
short_int_set set_symmetric_difference(const short_int_set& a, const short_int_set& b);
void set_union_update(short_int_set& a, const short_int_set& b);
void intersect_update(short_int_set& a, const short_int_set& b);
void set_difference_update(short_int_set& a, const short_int_set& b);
void set_symmetric_difference_update(short_int_set& a, const short_int_set& b);
short_int_set insert(const short_int_set& s, short_int n);
short_int_set remove(const short_int_set& s, short_int n);
void insert_update(short_int_set& s, short_int n);
void remove_update(short_int_set& s, short_int n);
bool is_subset(const short_int_set& a, const short_int_set& b);
bool is_proper_subset(const short_int_set& a, const short_int_set& b);
bool disjoint(const short_int_set& a, const short_int_set& b);
bool overlap(const short_int_set& a, const short_int_set& b);

void put(output::streams::stream& stream, const short_int_set& s);
void put_elements(output::streams::stream& stream, const short_int_set& s);
std::string image(const short_int_set& s);
std::string image_of_elements(const short_int_set& s);
void dump_short_int_set(const short_int_set& s);

struct counters {
    std::int32_t num_set_ops = 0;
    std::int32_t num_set_ops_left_fully_melted = 0;
    std::int32_t num_set_ops_right_fully_melted = 0;
    std::int32_t num_set_ops_both_fully_melted = 0;
    std::int32_t num_set_ops_needing_no_frozen_piece = 0;
    std::int32_t num_set_ops_needing_new_frozen_piece = 0;
    std::int32_t num_test_ops = 0;
};
counters& stats();
std::string statistics_text();

}  // namespace utils::short_int_sets
