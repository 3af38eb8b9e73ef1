// Sequences: the system's one array container.
//
// An instance of `instance` gives, for one element type, an immutable
// shareable array handle (`seq`) and three builders (`var_seq`, `temp_seq`,
// `gtemp_seq`) that are appended to and then frozen.  The builders differ
// only in where their buffer lives:
//   var_seq    in the pool current when it grows (freed with that region);
//   temp_seq   first in an inline buffer inside the object, then in
//              Temp_Seq_Pool; released at the end of the object's scope;
//   gtemp_seq  in GTemp_Seq_Pool.
// Indices are 1-based.  Every failed check raises CONSTRAINT_ERROR and
// changes nothing.
//
// An instance is declared once per element type, for example
//
//     using spelling_seqs = utils::sequences::instance<spelling, 4, 8, "Spelling_Seqs">;
//     spelling_seqs::var_seq v;
//     spelling_seqs::append(v, s);
//     spelling_seqs::seq frozen = spelling_seqs::freeze(v);
//
// with the element size shown in its statistics heading, the inline buffer
// length of its temp_seq and its statistics name.
//
// Ownership: every block remembers the pool it came from and is released to
// that pool.  A builder owns its buffer until the buffer becomes visible
// elsewhere (frozen in place, or shared by `move`); from then on the builder
// never writes into it nor releases it, and the next change copies into fresh
// storage.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "utils/detail/container_storage.hpp"
#include "utils/exceptions.hpp"
#include "utils/sequences_pools.hpp"
#include "utils/sorting.hpp"
#include "utils/utils.hpp"

namespace utils::sequences {

// A compile-time text naming a container instance in its statistics heading
// and pool names.
template <std::size_t N>
struct instance_name {
    char text[N]{};
    constexpr instance_name(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// The next capacity of a growing buffer: 8 for an empty one, otherwise half
// as much again (8, 12, 18, 27, 40, ...).  CONSTRAINT_ERROR when length x 3
// would pass the largest 32-bit length.
inline std::int32_t bigger_length(std::int32_t old_length) {
    if (old_length < 0) throw constraint_error();
    if (old_length == 0) return 8;
    const std::int64_t tripled = std::int64_t{old_length} * 3;
    if (tripled > std::numeric_limits<std::int32_t>::max()) throw constraint_error();
    return static_cast<std::int32_t>(tripled / 2);
}

using counter = sequences_pools::counter;

// Adds `count` elements of `element_size` bytes, saturating.
inline void incr(counter& c, std::uint64_t count, std::uint64_t element_size) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    c.count = (c.count > top - count) ? top : c.count + count;
    const std::uint64_t bytes =
        (element_size != 0 && count > top / element_size) ? top : count * element_size;
    c.bytes = (c.bytes > top - bytes) ? top : c.bytes + bytes;
}

// Takes `count` elements away; a saturated counter stays as it is, and a
// counter never goes below zero.
inline void decr(counter& c, std::uint64_t count, std::uint64_t element_size) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    if (c.count != top) c.count -= std::min(c.count, count);
    if (c.bytes != top) {
        const std::uint64_t bytes =
            (element_size != 0 && count > top / element_size) ? top : count * element_size;
        c.bytes -= std::min(c.bytes, bytes);
    }
}

// The five counters of one instance.
struct sequence_counters {
    counter var_seq_elts_in_use;
    counter var_seq_elts_allocated;
    counter var_seq_elts_realloc_wasted;
    counter var_seq_elts_tail_wasted;
    counter seq_elts_in_use;
};

// The system-wide counter of the same name.
inline counter& same_named_global(counter sequence_counters::*which) {
    namespace cs = detail::container_storage;
    if (which == &sequence_counters::var_seq_elts_in_use) return cs::var_seq_elts_in_use();
    if (which == &sequence_counters::var_seq_elts_allocated) return cs::var_seq_elts_allocated();
    if (which == &sequence_counters::var_seq_elts_realloc_wasted)
        return cs::var_seq_elts_realloc_wasted();
    if (which == &sequence_counters::var_seq_elts_tail_wasted)
        return cs::var_seq_elts_tail_wasted();
    return cs::seq_elts_in_use();
}

// Statistics of one instance, printed from verbosity 3.
class sequences_statistics : public detail::container_storage::statistics_object {
public:
    sequences_statistics(std::string heading, const sequence_counters& counters)
        : statistics_object(3), heading_(std::move(heading)), counters_(counters) {}
    void print_stats_method(int /*verbosity*/) override {
        detail::container_storage::print_sequence_stats(
            heading_, counters_.var_seq_elts_in_use, counters_.var_seq_elts_allocated,
            counters_.var_seq_elts_realloc_wasted, counters_.var_seq_elts_tail_wasted,
            counters_.seq_elts_in_use);
    }

private:
    std::string heading_;
    const sequence_counters& counters_;
};

// One instance of the sequence template.
//
//   Element        the element type (trivially copyable and destructible)
//   ElementSize    the element size shown in the statistics heading
//   InitialBufferLength  the inline buffer length of temp_seq
//   Name           the instance name used in the statistics heading
//   Equal          element equality
template <class Element, std::size_t ElementSize, std::int32_t InitialBufferLength,
          instance_name Name, class Equal = std::equal_to<Element>>
class instance {
    static_assert(std::is_trivially_copyable_v<Element>,
                  "sequence elements are copied as raw storage");
    static_assert(std::is_trivially_destructible_v<Element>,
                  "sequence storage is released without destroying elements");
    static_assert(InitialBufferLength >= 0);

    using pool = detail::container_storage::pool;

public:
    using element = Element;
    using equal = Equal;
    static constexpr std::size_t element_size = ElementSize;
    static constexpr std::int32_t initial_buffer_length = InitialBufferLength;
    static constexpr std::string_view name = Name.view();

    // The stored array: a header followed by `capacity` elements, of which
    // the first `length` belong to the sequence.
    struct seq_rec {
        pool* owner;            // the pool the storage came from; null for
                                // storage that is never released
        std::int32_t capacity;  // elements allocated
        std::int32_t length;    // elements in the sequence
    };

    // A frozen sequence: a handle compared by identity.  The default value is
    // the null handle.
    class seq {
    public:
        constexpr seq() = default;
        explicit seq(seq_rec* rec) : rec_(rec) {}
        seq_rec* rec() const { return rec_; }
        friend bool operator==(seq, seq) = default;

        // Concatenations: a new frozen sequence, never an operand.
        friend seq operator&(seq left, seq right) {
            var_seq v;
            v.init_buffer(instance::length(left) + instance::length(right));
            instance::append(v, left);
            instance::append(v, right);
            return v.freeze();
        }
        friend seq operator&(seq left, const Element& right) {
            var_seq v;
            v.init_buffer(instance::length(left) + 1);
            instance::append(v, left);
            instance::append(v, right);
            return v.freeze();
        }
        friend seq operator&(const Element& left, seq right) {
            var_seq v;
            v.init_buffer(instance::length(right) + 1);
            instance::append(v, left);
            instance::append(v, right);
            return v.freeze();
        }

    private:
        seq_rec* rec_ = nullptr;
    };

    class growable_seq;
    class var_seq;
    class temp_seq;
    class gtemp_seq;

private:
    static constexpr std::size_t alignment = std::max(alignof(seq_rec), alignof(Element));
    static constexpr std::size_t elements_offset = round_up(sizeof(seq_rec), alignof(Element));

    static Element* elements_of(seq_rec* rec) {
        return reinterpret_cast<Element*>(reinterpret_cast<char*>(rec) + elements_offset);
    }
    static constexpr std::size_t storage_size(std::int32_t capacity) {
        return elements_offset + static_cast<std::size_t>(capacity) * sizeof(Element);
    }

    // Lays out a header and `capacity` default elements at `where`.
    static seq_rec* format(void* where, pool* owner, std::int32_t capacity) {
        auto* rec = ::new (where) seq_rec{owner, capacity, capacity};
        Element* e = elements_of(rec);
        for (std::int32_t i = 0; i < capacity; ++i) ::new (static_cast<void*>(e + i)) Element();
        return rec;
    }

    static seq_rec* new_rec(pool* owner, std::int32_t capacity) {
        if (capacity < 0) throw constraint_error();
        void* where = detail::container_storage::allocate(owner, storage_size(capacity), alignment);
        return format(where, owner, capacity);
    }

    static void release_rec(seq_rec* rec) {
        if (rec != nullptr && rec->owner != nullptr)
            detail::container_storage::release(rec->owner, rec, storage_size(rec->capacity),
                                               alignment);
    }

    // The empty sequence.  Its storage has room for one element so that
    // the address of element 1 stays inside it.
    static seq_rec* empty_rec() {
        alignas(alignment) static unsigned char storage[storage_size(1)];
        static seq_rec* rec = ::new (static_cast<void*>(storage)) seq_rec{nullptr, 0, 0};
        return rec;
    }

    static seq_rec* checked(seq s) {
        if (s.rec() == nullptr) throw constraint_error();
        return s.rec();
    }

    // Applies a change to this instance's counter and to the system-wide one.
    static void count(counter sequence_counters::*which, std::int64_t elements) {
        if (elements >= 0) {
            incr(counters().*which, static_cast<std::uint64_t>(elements), element_size);
            incr(same_named_global(which), static_cast<std::uint64_t>(elements), element_size);
        } else {
            decr(counters().*which, static_cast<std::uint64_t>(-elements), element_size);
            decr(same_named_global(which), static_cast<std::uint64_t>(-elements), element_size);
        }
    }

    // A new frozen sequence of `n` default elements in the current pool.
    static seq new_frozen(std::int32_t n) {
        if (n < 0) throw constraint_error();
        if (n == 0) return empty();
        seq_rec* rec = new_rec(detail::container_storage::current_pool(), n);
        count(&sequence_counters::seq_elts_in_use, n);
        return seq(rec);
    }

public:
    // The counters of this instance.  Their statistics object registers
    // with them, at start-up (initialize) or at the first use.
    static sequence_counters& counters() {
        static sequence_counters& c = *new sequence_counters();
        static sequences_statistics& the_sequences_statistics =
            *new sequences_statistics(statistics_heading(), c);
        (void)the_sequences_statistics;
        return c;
    }
    // Start-up of the instance: its statistics object.  Idempotent.
    static void initialize() { (void)counters(); }

    // "<Name> statistics -- Element_Size = <n> bytes"
    static std::string statistics_heading() {
        return std::string(name) + " statistics -- Element_Size = " +
               utils::image(static_cast<unsigned long long>(element_size), ',') + " bytes";
    }

    // Frozen sequences placed in storage that is never released (interned
    // sequences): the bytes and alignment one of `n` elements takes, and
    // the sequence laid out at `where` with a copy of `elements`.
    static constexpr std::size_t frozen_alignment = alignment;
    static constexpr std::size_t frozen_size(std::int32_t n) { return storage_size(n); }
    static seq place_frozen(void* where, std::span<const Element> elements) {
        const auto n = static_cast<std::int32_t>(elements.size());
        seq_rec* rec = ::new (where) seq_rec{nullptr, n, n};
        std::uninitialized_copy(elements.begin(), elements.end(), elements_of(rec));
        return seq(rec);
    }

    // ---------------------------------------------------------------- frozen

    static seq null_seq() { return seq(); }
    static bool is_null_seq(seq s) { return s.rec() == nullptr; }
    // The one statically allocated empty sequence, returned for every empty
    // result and never released.
    static seq empty() { return seq(empty_rec()); }

    static std::int32_t length(seq s) { return checked(s)->length; }
    static bool length_is(seq s, std::int32_t possible_length) {
        return checked(s)->length == possible_length;
    }

    static Element* ptr_nth(seq s, std::int32_t n) {
        seq_rec* rec = checked(s);
        if (n < 1 || n > rec->length) throw constraint_error();
        return elements_of(rec) + (n - 1);
    }
    static Element nth(seq s, std::int32_t n) { return *ptr_nth(s, n); }
    static seq set_nth(seq s, std::int32_t n, const Element& to) {
        *ptr_nth(s, n) = to;
        return s;
    }
    static Element the_only_element(seq s) {
        seq_rec* rec = checked(s);
        if (rec->length < 1) throw constraint_error();
        return elements_of(rec)[0];
    }
    static Element* buffer_ptr(seq s) { return elements_of(checked(s)); }
    static std::span<Element> view(seq s) {
        seq_rec* rec = checked(s);
        return {elements_of(rec), static_cast<std::size_t>(rec->length)};
    }
    static std::vector<Element> elements(seq s) {
        auto v = view(s);
        return {v.begin(), v.end()};
    }

    static seq to_seq(const Element& e) {
        const Element copy = e;
        seq s = new_frozen(1);
        elements_of(s.rec())[0] = copy;
        return s;
    }
    static seq to_seq(const Element& e1, const Element& e2) {
        const Element c1 = e1, c2 = e2;
        seq s = new_frozen(2);
        elements_of(s.rec())[0] = c1;
        elements_of(s.rec())[1] = c2;
        return s;
    }
    static seq to_seq(std::span<const Element> elements) {
        if (elements.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw constraint_error();
        seq s = new_frozen(static_cast<std::int32_t>(elements.size()));
        std::copy(elements.begin(), elements.end(), elements_of(s.rec()));
        return s;
    }
    static seq make_seq(std::int32_t n) { return new_frozen(n); }
    static seq copy_seq(seq s) {
        auto v = view(s);
        return to_seq(std::span<const Element>(v.data(), v.size()));
    }

    static bool elements_equal(std::span<const Element> x, std::span<const Element> y) {
        if (x.size() != y.size()) return false;
        Equal eq;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!eq(x[i], y[i])) return false;
        return true;
    }
    static bool seq_equal(seq s1, seq s2) {
        auto a = view(s1);
        auto b = view(s2);
        return elements_equal({a.data(), a.size()}, {b.data(), b.size()});
    }

    // Without adjacent duplicates: element 1, then every element for which
    // eq (element, last kept) is false.
    template <class Eq = Equal>
    static seq unique(seq s, Eq eq = Eq()) {
        auto v = view(s);
        if (v.empty()) return empty();
        var_seq result;
        result.init_buffer(static_cast<std::int32_t>(v.size()));
        Element last = v[0];
        append(result, last);
        for (std::size_t i = 1; i < v.size(); ++i) {
            if (!eq(v[i], last)) {
                last = v[i];
                append(result, last);
            }
        }
        return result.freeze();
    }

    // The first index whose element matches `e`; length + 1 when none does.
    template <class Eq = Equal>
    static std::int32_t linear_search(seq s, const Element& e, Eq eq = Eq()) {
        auto v = view(s);
        for (std::size_t i = 0; i < v.size(); ++i)
            if (eq(e, v[i])) return static_cast<std::int32_t>(i + 1);
        return static_cast<std::int32_t>(v.size() + 1);
    }

    // Returns the storage to its pool and nulls the handle; the empty
    // sequence and the null handle are ignored.
    static void free_seq(seq& s) {
        if (s.rec() == nullptr || s.rec() == empty_rec()) return;
        release_rec(s.rec());
        s = seq();
    }

    // ------------------------------------------------------------- builders

    class growable_seq {
    public:
        growable_seq(const growable_seq&) = delete;
        growable_seq& operator=(const growable_seq&) = delete;
        virtual ~growable_seq() = default;

        // Gives the builder a buffer of capacity `probable_length` (the
        // elements in use are kept).
        virtual void init_buffer(std::int32_t probable_length) = 0;
        // The frozen sequence of elements 1 .. length.
        virtual seq freeze() = 0;
        // Releases the buffer; the builder is left empty.
        virtual void free_seq() = 0;
        // Back to length 0.
        virtual void reinit() = 0;
        virtual seq freeze_and_reinit() {
            seq s = freeze();
            reinit();
            return s;
        }
        // Enlarges the buffer: 8 for an empty builder, else length x 3 / 2.
        virtual void grow_method() { grow_to(next_capacity()); }
        virtual void append_hook() {}
        virtual void freeze_length_hook() {}
        virtual void destroy_hook() {}
        virtual void shrink_hook(std::int32_t new_length) { (void)new_length; }

        bool length_frozen = false;

    protected:
        growable_seq() = default;

        // A buffer of this kind's storage.
        virtual seq_rec* new_buffer(std::int32_t capacity) = 0;
        // Whether `move` may share this builder's buffer with another
        // builder (only storage that lives as long as its region).
        virtual bool buffer_is_shareable() const { return false; }

        std::int32_t capacity() const { return buffer_->capacity; }

        std::int32_t next_capacity() const {
            std::int32_t c = bigger_length(length_);
            // A capacity of 1 would not grow by half; always make room for
            // one more element.
            if (c <= length_) {
                if (length_ == std::numeric_limits<std::int32_t>::max()) throw constraint_error();
                c = length_ + 1;
            }
            return c;
        }

        // Moves the elements in use into a fresh buffer of `new_capacity`
        // and releases the old buffer when this builder owns it.
        void grow_to(std::int32_t new_capacity) {
            seq_rec* fresh = new_buffer(new_capacity);
            const std::int32_t keep = std::min(length_, new_capacity);
            std::copy_n(elements_of(buffer_), keep, elements_of(fresh));
            if (owns_buffer_) release_rec(buffer_);
            buffer_ = fresh;
            owns_buffer_ = true;
            length_ = keep;
        }

        // Makes sure the buffer may be written: a shared buffer is copied
        // into fresh storage first.
        void make_writable() {
            if (!owns_buffer_) grow_method();
        }

        // Releases an owned buffer (never the empty sequence nor inline
        // storage, whose owner is null).
        void release_buffer() {
            if (owns_buffer_) release_rec(buffer_);
            buffer_ = empty_rec();
            owns_buffer_ = true;
        }

        std::int32_t length_ = 0;
        seq_rec* buffer_ = empty_rec();
        bool owns_buffer_ = true;

        friend class instance;
    };

    // A builder whose buffers live in the pool current when it grows.
    class var_seq final : public growable_seq {
    public:
        var_seq() = default;

        // The pool its buffers come from: the current one.
        static storage_management::named_pool_ptr get_var_seq_pool() {
            return storage_management::varying_pools::debug::get_current_pool();
        }

        void init_buffer(std::int32_t probable_length) override {
            if (probable_length < 0) throw constraint_error();
            if (probable_length == 0) return;
            this->grow_to(std::max(probable_length, this->length_));
            count(&sequence_counters::var_seq_elts_allocated, this->capacity());
        }

        // In place: the buffer itself becomes the frozen sequence, without a
        // copy.  The builder keeps reading it but no longer owns it: the next
        // change copies into fresh storage and the frozen sequence is never
        // released through the builder.
        seq freeze() override {
            const std::int32_t len = this->length_;
            if (len == 0) return empty();
            if (!this->owns_buffer_) {
                // Already visible elsewhere: setting its length would change
                // that other sequence.
                count(&sequence_counters::var_seq_elts_in_use, -len);
                return to_seq(std::span<const Element>(elements_of(this->buffer_), len));
            }
            const std::int32_t cap = this->capacity();
            count(&sequence_counters::var_seq_elts_allocated, -cap);
            count(&sequence_counters::var_seq_elts_tail_wasted, cap - len);
            count(&sequence_counters::var_seq_elts_in_use, -len);
            count(&sequence_counters::seq_elts_in_use, len);
            this->buffer_->length = len;
            this->owns_buffer_ = false;
            return seq(this->buffer_);
        }

        void free_seq() override {
            this->release_buffer();
            this->length_ = 0;
        }

        // The old buffer is not released: after `freeze` it is the frozen
        // sequence, and otherwise it goes with its region.
        void reinit() override {
            this->length_ = 0;
            this->buffer_ = empty_rec();
            this->owns_buffer_ = true;
        }

        void grow_method() override {
            const std::int32_t old_capacity = this->owns_buffer_ ? this->capacity() : 0;
            growable_seq::grow_method();
            count(&sequence_counters::var_seq_elts_allocated, this->capacity());
            count(&sequence_counters::var_seq_elts_realloc_wasted, old_capacity);
        }

        void append_hook() override { count(&sequence_counters::var_seq_elts_in_use, 1); }
        void freeze_length_hook() override {
            count(&sequence_counters::var_seq_elts_tail_wasted, this->capacity() - this->length_);
        }
        void shrink_hook(std::int32_t new_length) override {
            count(&sequence_counters::var_seq_elts_in_use,
                  std::int64_t{new_length} - this->length_);
        }

        // Removes adjacent duplicates in place, keeping the first of each run.
        template <class Eq = Equal>
        void unique(Eq eq = Eq()) {
            if (this->length_ == 0) return;
            this->make_writable();
            Element* e = elements_of(this->buffer_);
            std::int32_t kept = 1;
            for (std::int32_t i = 1; i < this->length_; ++i) {
                if (!eq(e[i], e[kept - 1])) e[kept++] = e[i];
            }
            count(&sequence_counters::var_seq_elts_in_use, std::int64_t{kept} - this->length_);
            this->length_ = kept;
        }

    protected:
        seq_rec* new_buffer(std::int32_t capacity) override {
            seq_rec* rec = new_rec(detail::container_storage::current_pool(), capacity);
            return rec;
        }
        bool buffer_is_shareable() const override { return true; }
    };

    // A builder for locals: an inline buffer of `initial_buffer_length`
    // elements, then buffers from Temp_Seq_Pool, released at end of scope.
    class temp_seq final : public growable_seq {
    public:
        temp_seq() { do_initialize(); }
        ~temp_seq() override { do_finalize(); }

        void do_initialize() {
            inline_rec_ = format(inline_storage_, nullptr, InitialBufferLength);
            this->length_ = 0;
            this->buffer_ = inline_rec_;
            this->owns_buffer_ = true;
        }
        void do_finalize() { free_seq(); }

        void init_buffer(std::int32_t probable_length) override {
            if (probable_length < 0) throw constraint_error();
            if (probable_length <= InitialBufferLength) return;
            if (this->owns_buffer_ && probable_length <= this->capacity()) return;
            this->grow_to(std::max(probable_length, this->length_));
        }

        seq freeze() override {
            seq s = instance::to_seq(*this);
            free_seq();
            return s;
        }

        // Returns a spilled buffer to Temp_Seq_Pool (never the inline one).
        void free_seq() override {
            this->release_buffer();
            this->length_ = 0;
        }

        void reinit() override {
            this->shrink_hook(0);
            this->length_ = 0;
            if (this->owns_buffer_ && this->buffer_ != inline_rec_) release_rec(this->buffer_);
            this->buffer_ = inline_rec_;
            this->owns_buffer_ = true;
        }

    protected:
        seq_rec* new_buffer(std::int32_t capacity) override {
            return new_rec(&detail::container_storage::temp_seq_pool(), capacity);
        }

    private:
        alignas(alignment) unsigned char inline_storage_[storage_size(InitialBufferLength)];
        seq_rec* inline_rec_ = nullptr;
    };

    // A builder whose buffers come from GTemp_Seq_Pool.
    class gtemp_seq final : public growable_seq {
    public:
        gtemp_seq() = default;
        // Its buffer is not in a region: release it when the builder goes.
        ~gtemp_seq() override { this->release_buffer(); }

        void init_buffer(std::int32_t probable_length) override {
            if (probable_length < 0) throw constraint_error();
            if (probable_length == 0) return;
            this->grow_to(std::max(probable_length, this->length_));
        }

        seq freeze() override {
            seq s = instance::to_seq(*this);
            free_seq();
            return s;
        }

        void free_seq() override {
            this->release_buffer();
            this->length_ = 0;
        }

        void reinit() override {
            this->release_buffer();
            this->length_ = 0;
        }

    protected:
        seq_rec* new_buffer(std::int32_t capacity) override {
            return new_rec(&detail::container_storage::gtemp_seq_pool(), capacity);
        }
    };

    // ------------------------------------------------ operations on builders

    static void append(growable_seq& v, const Element& e) {
        const Element copy = e;  // `e` may lie in v's own buffer
        v.append_hook();
        if (!v.owns_buffer_ || v.length_ >= v.capacity()) v.grow_method();
        elements_of(v.buffer_)[v.length_] = copy;
        ++v.length_;
    }
    static void append(growable_seq& v, const growable_seq& other) {
        const std::int32_t n = other.length_;
        for (std::int32_t i = 0; i < n; ++i) append(v, elements_of(other.buffer_)[i]);
    }
    static void append(growable_seq& v, seq s) {
        seq_rec* rec = checked(s);
        const std::int32_t n = rec->length;
        for (std::int32_t i = 0; i < n; ++i) append(v, elements_of(rec)[i]);
    }
    static void append(growable_seq& v, std::span<const Element> elements) {
        for (const Element& e : elements) append(v, e);
    }

    static std::int32_t length(const growable_seq& v) { return v.length_; }
    static bool length_is(const growable_seq& v, std::int32_t n) { return v.length_ == n; }

    static Element nth(const growable_seq& v, std::int32_t n) {
        if (n < 1 || n > v.length_) throw constraint_error();
        return elements_of(v.buffer_)[n - 1];
    }
    static Element* ptr_nth(growable_seq& v, std::int32_t n) {
        if (n < 1 || n > v.length_) throw constraint_error();
        v.make_writable();
        return elements_of(v.buffer_) + (n - 1);
    }
    static void set_nth(growable_seq& v, std::int32_t n, const Element& to) { *ptr_nth(v, n) = to; }
    static Element the_only_element(const growable_seq& v) { return nth(v, 1); }
    static Element top(const growable_seq& v) {
        if (v.length_ == 0) throw constraint_error();
        return elements_of(v.buffer_)[v.length_ - 1];
    }
    static Element* ptr_top(growable_seq& v) {
        if (v.length_ == 0) throw constraint_error();
        return ptr_nth(v, v.length_);
    }

    // Sets the length; the buffer is not reallocated.  A length past the
    // buffer's capacity is rejected.
    static void shrink(growable_seq& v, std::int32_t new_length) {
        if (new_length < 0 || new_length > v.capacity()) throw constraint_error();
        v.shrink_hook(new_length);
        v.length_ = new_length;
    }
    static void pop(growable_seq& v) {
        if (v.length_ == 0) throw constraint_error();
        shrink(v, v.length_ - 1);
    }
    static void pop(growable_seq& v, Element& former_top) {
        former_top = top(v);
        shrink(v, v.length_ - 1);
    }
    static void make_empty(growable_seq& v) { shrink(v, 0); }

    // `to` takes the contents of `from`; `from` is left unchanged.  A buffer
    // of region storage is shared, and from then on neither builder writes
    // into it or releases it; any other buffer (inline or heap storage whose
    // life is tied to `from`) is copied.
    static void move(growable_seq& from, growable_seq& to) {
        if (&from == &to) return;
        to.reinit();
        if (from.buffer_is_shareable() || from.buffer_ == empty_rec()) {
            to.release_buffer();
            to.length_ = from.length_;
            to.buffer_ = from.buffer_;
            to.owns_buffer_ = false;
            from.owns_buffer_ = false;
        } else {
            to.init_buffer(from.length_);
            append(to, from);
        }
    }

    static void freeze_length(growable_seq& v) { v.freeze_length_hook(); }
    static Element* buffer_ptr(growable_seq& v) { return elements_of(v.buffer_); }
    static const Element* buffer_ptr(const growable_seq& v) { return elements_of(v.buffer_); }
    // Elements 1 .. length for writing in place (a shared buffer is copied
    // into fresh storage first).
    static std::span<Element> writable_view(growable_seq& v) {
        if (v.length_ > 0) v.make_writable();
        return {elements_of(v.buffer_), static_cast<std::size_t>(v.length_)};
    }
    static std::span<const Element> view(const growable_seq& v) {
        return {elements_of(v.buffer_), static_cast<std::size_t>(v.length_)};
    }
    static std::vector<Element> elements(const growable_seq& v) {
        auto s = view(v);
        return {s.begin(), s.end()};
    }
    // A new frozen copy of elements 1 .. length in the current pool.
    static seq to_seq(const growable_seq& v) { return to_seq(view(v)); }

    static void init_buffer(growable_seq& v, std::int32_t probable_length) {
        v.init_buffer(probable_length);
    }
    static seq freeze(growable_seq& v) { return v.freeze(); }
    static void free_seq(growable_seq& v) { v.free_seq(); }
    static void reinit(growable_seq& v) { v.reinit(); }
    static seq freeze_and_reinit(growable_seq& v) { return v.freeze_and_reinit(); }
    static void grow_method(growable_seq& v) { v.grow_method(); }
    template <class Eq = Equal>
    static void unique(var_seq& v, Eq eq = Eq()) {
        v.unique(eq);
    }
};

// Sorts elements 1 .. length of a builder in place by `le` ("<="), with the
// system's quicksort (where equal elements land is part of the result).
template <class Seqs, class LessEqual = std::less_equal<>>
void sort_growable_seq(typename Seqs::growable_seq& v, LessEqual le = LessEqual()) {
    std::span<typename Seqs::element> elements = Seqs::writable_view(v);
    sorting::sort_elements(elements, le);
}

// The same for a frozen sequence (CONSTRAINT_ERROR for the null handle).
template <class Seqs, class LessEqual = std::less_equal<>>
void sort_seq_proc(typename Seqs::seq s, LessEqual le = LessEqual()) {
    std::span<typename Seqs::element> elements = Seqs::view(s);
    sorting::sort_elements(elements, le);
}

}  // namespace utils::sequences
