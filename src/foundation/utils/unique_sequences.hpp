// Unique sequences: every distinct sequence of elements is stored once, in a
// container that never frees it, and named by a small integer id.  Equal
// contents always give the same id; ids are dense and increase in the order
// sequences are first interned: `seq_id_offset` + 1, + 2, ...
//
// The interned sequence is a valid frozen sequence of the element instance
// (`Seqs`), shared by everyone who interns the same contents.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "std_output/impure.hpp"
#include "utils/detail/container_storage.hpp"
#include "utils/exceptions.hpp"
#include "utils/sequences.hpp"
#include "utils/utils.hpp"

namespace utils::unique_sequences {

using seq_id = std::int32_t;
// "No sequence", and the end of a hash chain.
inline constexpr seq_id null_id = -2'147'483'647 - 1;
// Ids per container: seq_id_offset + 1 .. seq_id_offset + max_seqs.
inline constexpr std::int32_t max_seqs = 99'999'999;

// The hash of an element array: h := n; h := rotl (h, 11) + element hash for
// each element; the result is rotl (h, 17) + h (all modulo 2**32).
template <class Element, class ElementHash>
hash_value hash_elements(std::span<const Element> elements, ElementHash element_hash) {
    hash_value h = static_cast<hash_value>(elements.size());
    for (const Element& e : elements) h = std::rotl(h, 11) + element_hash(e);
    return std::rotl(h, 17) + h;
}

//   Seqs             the sequence instance of the elements
//   ElementHash      stateless functor: element -> hash_value
//   ExpectedNumSeqs  the size of the hash table (a power of two)
//   SeqIdOffset      ids start after it
//   Name             the instance name; its pool is "<Name>.Global_Pool"
template <class Seqs, class ElementHash, std::uint32_t ExpectedNumSeqs, std::int32_t SeqIdOffset,
          sequences::instance_name Name, class ElementEqual = typename Seqs::equal>
class instance {
    static_assert(std::has_single_bit(ExpectedNumSeqs), "the hash table size is a power of two");
    static_assert(std::int64_t{SeqIdOffset} + max_seqs <= 2'147'483'647 &&
                  std::int64_t{SeqIdOffset} > std::int64_t{null_id});

    using pool = detail::container_storage::pool;

public:
    using element = typename Seqs::element;
    using seq = typename Seqs::seq;
    static constexpr std::uint32_t hash_table_size = ExpectedNumSeqs;
    static constexpr std::int32_t seq_id_offset = SeqIdOffset;
    static constexpr std::string_view name = Name.view();

    // The sequence-of-sequences instance of the id table, and the element
    // size its statistics heading reports (a fixed text of the report, not
    // this platform's sizeof).
    static constexpr std::size_t seq_element_size = 4;
    using seq_seqs = sequences::instance<seq, seq_element_size, 0, "Seq_Seqs">;

    // An interned sequence with its chain link; `the_seq_rec` (and the
    // elements after it) is what clients receive as a frozen sequence.
    struct unique_seq_rec {
        seq_id same_hash;
        seq the_seq;
    };

    class unique_container {
    public:
        // `id_limit` is the number of sequences the container may hold.
        explicit unique_container(pool& p, std::int32_t id_limit = max_seqs)
            : pool_(&p),
              id_limit_(std::min(id_limit, max_seqs)),
              hash_table_(hash_table_size, null_id) {}
        unique_container(const unique_container&) = delete;
        unique_container& operator=(const unique_container&) = delete;

    private:
        friend class instance;
        pool* pool_;
        std::int32_t id_limit_;
        std::vector<seq_id> hash_table_;
        typename seq_seqs::temp_seq id_table_;
    };

    // The container of the instance, over the never-freed "<Name>.Global_Pool".
    static unique_container& global_container() {
        static unique_container& c = *new unique_container(
            detail::container_storage::new_never_freed_pool(std::string(name) + ".Global_Pool"));
        static statistics_object& the_unique_seqs_statistics = *new statistics_object(c);
        (void)the_unique_seqs_statistics;
        return c;
    }
    static void initialize() { (void)global_container(); }

    // The id of the sequence with these elements, stored on first sight.
    // CONSTRAINT_ERROR when the container's ids are exhausted.
    static seq_id intern_seq(std::span<const element> elements,
                             unique_container& c = global_container()) {
        const hash_value chain = hash_elements(elements, ElementHash{}) & (hash_table_size - 1);
        for (seq_id id = c.hash_table_[chain]; id != null_id;) {
            const unique_seq_rec* r = id_to_unique_seq_ptr(id, c);
            if (same_elements(Seqs::view(r->the_seq), elements)) return id;
            id = r->same_hash;
        }
        const std::int32_t stored = seq_seqs::length(c.id_table_);
        if (stored >= c.id_limit_ || elements.size() > static_cast<std::size_t>(0x7FFF'FFFF))
            throw constraint_error();
        const auto n = static_cast<std::int32_t>(elements.size());

        // The record and the sequence after it, in one never-freed block.
        const std::size_t alignment = std::max(alignof(unique_seq_rec), Seqs::frozen_alignment);
        void* where = detail::container_storage::allocate(
            c.pool_, seq_offset + Seqs::frozen_size(n), alignment);
        auto* r = ::new (where) unique_seq_rec{c.hash_table_[chain], seq()};
        r->the_seq = Seqs::place_frozen(static_cast<char*>(where) + seq_offset, elements);
        seq_seqs::append(c.id_table_, r->the_seq);
        const seq_id id = seq_id_offset + stored + 1;
        c.hash_table_[chain] = id;
        return id;
    }
    static seq_id intern_seq(const element& e, unique_container& c = global_container()) {
        return intern_seq(std::span<const element>(&e, 1), c);
    }
    static seq_id intern_seq(const element& e1, const element& e2,
                             unique_container& c = global_container()) {
        const element both[2] = {e1, e2};
        return intern_seq(std::span<const element>(both, 2), c);
    }
    // Interns elements 1 .. length of a builder, then releases its buffer
    // (never an inline buffer) and leaves it empty.
    static seq_id intern_seq(typename Seqs::growable_seq& v,
                             unique_container& c = global_container()) {
        const seq_id id = intern_seq(Seqs::view(v), c);
        Seqs::free_seq(v);
        return id;
    }

    // The same, returning the interned sequence.
    static seq intern_to_seq(std::span<const element> elements,
                             unique_container& c = global_container()) {
        return id_to_seq(intern_seq(elements, c), c);
    }
    static seq intern_to_seq(const element& e, unique_container& c = global_container()) {
        return id_to_seq(intern_seq(e, c), c);
    }
    static seq intern_to_seq(const element& e1, const element& e2,
                             unique_container& c = global_container()) {
        return id_to_seq(intern_seq(e1, e2, c), c);
    }
    static seq intern_to_seq(typename Seqs::growable_seq& v,
                             unique_container& c = global_container()) {
        return id_to_seq(intern_seq(v, c), c);
    }

    // CONSTRAINT_ERROR for an id outside seq_id_offset + 1 .. last_seq_id.
    static seq id_to_seq(seq_id id, const unique_container& c = global_container()) {
        return seq_seqs::nth(c.id_table_, index_of(id, c));
    }
    static unique_seq_rec* id_to_unique_seq_ptr(seq_id id,
                                                const unique_container& c = global_container()) {
        return record_of(id_to_seq(id, c));
    }
    static seq_id last_seq_id(const unique_container& c = global_container()) {
        return seq_id_offset + seq_seqs::length(c.id_table_);
    }

    // Interned sequences are shared, never copied.
    static seq copy_seq(seq s) { return s; }
    static bool seq_equal(seq s1, seq s2) { return same_elements(Seqs::view(s1), Seqs::view(s2)); }
    // Occurrences are not counted.
    static std::int32_t num_occurrences(seq_id /*id*/,
                                        const unique_container& /*c*/ = global_container()) {
        return 0;
    }
    // Not provided.
    [[noreturn]] static seq_id seq_to_id(seq /*s*/,
                                         const unique_container& /*c*/ = global_container()) {
        utils::tbd();
    }

    // The per-length statistics of a container's stored sequences.
    static std::string statistics_text(const unique_container& c = global_container()) {
        constexpr std::size_t classes = 101;
        std::vector<std::uint64_t> number(classes, 0), size(classes, 0);
        for (const seq s : seq_seqs::view(c.id_table_)) {
            const auto len = static_cast<std::size_t>(Seqs::length(s));
            const std::size_t k = len >= classes - 1 ? classes - 1 : len;
            ++number[k];
            size[k] += seq_offset + Seqs::frozen_size(static_cast<std::int32_t>(len));
        }
        std::string out =
            "  For each length:\n"
            "    number of seqs of that length (or > for last...)\n"
            "    size of seqs of that length\n"
            "    number of seqs <= that length\n"
            "    size of seqs <= that length\n";
        std::uint64_t cumulative_number = 0, cumulative_size = 0;
        for (std::size_t k = 0; k < classes; ++k) {
            cumulative_number += number[k];
            cumulative_size += size[k];
            if (number[k] == 0) continue;
            out += "    " + std::to_string(k) + ": " + image(number[k], ',') + " " +
                   image(size[k], ',') + " " + image(cumulative_number, ',') + " " +
                   image(cumulative_size, ',') + "\n";
        }
        return out;
    }

private:
    // Where the sequence starts inside its record's block.
    static constexpr std::size_t seq_offset =
        round_up(sizeof(unique_seq_rec), Seqs::frozen_alignment);

    static unique_seq_rec* record_of(seq s) {
        return reinterpret_cast<unique_seq_rec*>(reinterpret_cast<char*>(s.rec()) - seq_offset);
    }

    static bool same_elements(std::span<const element> x, std::span<const element> y) {
        if (x.size() != y.size()) return false;
        ElementEqual eq;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!eq(x[i], y[i])) return false;
        return true;
    }

    static std::int32_t index_of(seq_id id, const unique_container& c) {
        const std::int64_t k = std::int64_t{id} - seq_id_offset;
        if (k < 1 || k > seq_seqs::length(c.id_table_)) throw constraint_error();
        return static_cast<std::int32_t>(k);
    }

    static std::string image(std::uint64_t n, char separator) {
        return utils::image(static_cast<unsigned long long>(n), separator);
    }

    class statistics_object : public detail::container_storage::statistics_object {
    public:
        explicit statistics_object(const unique_container& c)
            : detail::container_storage::statistics_object(3), c_(c) {}
        void print_stats_method(int /*verbosity*/) override {
            std_output::impure::put_string(statistics_text(c_));
        }

    private:
        const unique_container& c_;
    };
};

}  // namespace utils::unique_sequences
