// The bucket array shared by the chained hash containers.
//
// A bucket array holds chains 0 .. mapping_last; a node is pushed at the
// head of its chain, so a chain runs from the newest node to the oldest.
// Growth relinks the old chains in increasing index order, each from its tail
// to its head, pushing every node at the head of its new chain; iteration
// visits the chains in increasing index order, each from its tail to its head.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "utils/detail/container_storage.hpp"
#include "utils/exceptions.hpp"

namespace utils::detail {

using hash_value = std::uint32_t;

// Growth test of the chained containers: 2 x mapping_last < 3 x count, in
// 32-bit unsigned arithmetic.
inline bool should_grow(hash_value mapping_last, hash_value number_of_elements) {
    return static_cast<hash_value>(2u * mapping_last) <
           static_cast<hash_value>(3u * number_of_elements);
}

// `Link` is a stateless functor: Link{}(node) gives a reference to the node's
// chain link.
template <class Node, class Link>
struct hash_chains {
    using pool = container_storage::pool;

    struct heap_data_rec {
        pool* via;  // the pool the array was allocated through
        hash_value mapping_last;
        hash_value number_of_elements;
        Node** mapping() { return reinterpret_cast<Node**>(this + 1); }
        Node* const* mapping() const { return reinterpret_cast<Node* const*>(this + 1); }
        hash_value chains() const { return mapping_last + 1; }
    };
    static_assert(sizeof(heap_data_rec) % alignof(Node*) == 0);

    static Node*& link(Node& n) { return Link{}(n); }
    static Node* link(const Node& n) { return Link{}(const_cast<Node&>(n)); }

    static std::size_t data_size(hash_value mapping_last) {
        return sizeof(heap_data_rec) + (std::size_t{mapping_last} + 1) * sizeof(Node*);
    }

    // A bucket array of mapping_last + 1 empty chains and a count of 0.
    static heap_data_rec* new_data(pool& via, hash_value mapping_last) {
        if (mapping_last == std::numeric_limits<hash_value>::max()) throw constraint_error();
        void* where =
            container_storage::allocate(&via, data_size(mapping_last), alignof(heap_data_rec));
        auto* d = ::new (where) heap_data_rec{&via, mapping_last, 0};
        Node** m = d->mapping();
        for (std::size_t i = 0; i <= mapping_last; ++i) m[i] = nullptr;
        return d;
    }

    static void free_data(heap_data_rec*& d) {
        if (d == nullptr) return;
        container_storage::release(d->via, d, data_size(d->mapping_last), alignof(heap_data_rec));
        d = nullptr;
    }

    static hash_value chain_of(hash_value h, const heap_data_rec* d) {
        return h % (d->mapping_last + 1);
    }

    static void push(heap_data_rec* d, hash_value chain, Node* n) {
        Node** m = d->mapping();
        link(*n) = m[chain];
        m[chain] = n;
    }

    // Replaces the bucket array by one with `new_last`; the nodes are
    // relinked old chain by old chain, each from tail to head.  `hash_of`
    // gives a node's hash.  CONSTRAINT_ERROR, before anything changes, when
    // the new size does not fit.
    template <class HashOf>
    static void grow(heap_data_rec*& d, pool& via, std::uint64_t new_last, HashOf hash_of) {
        if (new_last >= std::numeric_limits<hash_value>::max()) throw constraint_error();
        heap_data_rec* fresh = new_data(via, static_cast<hash_value>(new_last));
        fresh->number_of_elements = d->number_of_elements;
        Node** old = d->mapping();
        for (std::size_t i = 0; i <= d->mapping_last; ++i) {
            prefetch_ahead(old, i, d->mapping_last);
            // Reverse the chain, then push its nodes from the old tail on.
            Node* reversed = nullptr;
            for (Node* n = old[i]; n != nullptr;) {
                Node* next = link(*n);
                link(*n) = reversed;
                reversed = n;
                n = next;
            }
            for (Node* n = reversed; n != nullptr;) {
                Node* next = link(*n);
                push(fresh, chain_of(hash_of(*n), fresh), n);
                n = next;
            }
        }
        free_data(d);
        d = fresh;
    }

    // Operations on a whole mapping `m` (a record with `data`, `my_pool` and
    // `change_count`), shared by the mapping generics.

    // Hands every node to `free_node`, chain by chain, then returns the
    // bucket array.
    template <class Mapping, class FreeNode>
    static void remove_all(Mapping& m, FreeNode free_node) {
        if (m.data == nullptr) return;
        Node** heads = m.data->mapping();
        for (std::size_t i = 0; i <= m.data->mapping_last; ++i) {
            prefetch_ahead(heads, i, m.data->mapping_last);
            for (Node* e = heads[i]; e != nullptr;) {
                Node* next = link(*e);
                free_node(e);
                e = next;
            }
        }
        free_data(m.data);
        ++m.change_count;
    }
    // Returns the bucket array (not the nodes, which go with their region).
    template <class Mapping>
    static void free_mapping(Mapping& m) {
        free_data(m.data);
        m.my_pool = nullptr;
    }
    template <class Mapping>
    static void move(Mapping& from, Mapping& to) {
        if (&from == &to) return;
        to.data = from.data;
        to.my_pool = from.my_pool;
        from.data = nullptr;
    }

    // Chains are walked in index order while their nodes lie anywhere:
    // start fetching the heads of the chains a little ahead.
    static void prefetch_ahead(Node* const* m, std::size_t i, std::size_t last) {
        constexpr std::size_t distance = 16;
        if (i + distance <= last && m[i + distance] != nullptr) __builtin_prefetch(m[i + distance]);
    }

    // Visits one chain from its tail to its head.
    template <class Visit>
    static void visit_chain(Node* head, Visit& visit) {
        Node* small[32];
        std::size_t n = 0;
        Node* p = head;
        for (; p != nullptr && n < 32; p = link(*p)) small[n++] = p;
        if (p != nullptr) {
            std::vector<Node*> all(small, small + n);
            for (; p != nullptr; p = link(*p)) all.push_back(p);
            for (std::size_t i = all.size(); i-- > 0;) visit(*all[i]);
            return;
        }
        while (n-- > 0) visit(*small[n]);
    }

    // Visits every node: chains in increasing index order, each from tail to
    // head.
    template <class Visit>
    static void visit_all(const heap_data_rec* d, Visit&& visit) {
        if (d == nullptr) return;
        Node* const* m = d->mapping();
        for (std::size_t i = 0; i <= d->mapping_last; ++i) {
            prefetch_ahead(m, i, d->mapping_last);
            visit_chain(m[i], visit);
        }
    }

    // Unlinks `target` from chain `chain`; false when it is not there.
    static bool unlink(heap_data_rec* d, hash_value chain, const Node* target) {
        Node** at = &d->mapping()[chain];
        while (*at != nullptr) {
            if (*at == target) {
                *at = link(**at);
                return true;
            }
            at = &link(**at);
        }
        return false;
    }

    // The head of the lowest-numbered non-empty chain, or null.
    static Node* first_head(const heap_data_rec* d) {
        Node* const* m = d->mapping();
        for (std::size_t i = 0; i <= d->mapping_last; ++i)
            if (m[i] != nullptr) return m[i];
        return nullptr;
    }

    static hash_value chain_length(const heap_data_rec* d, hash_value chain) {
        hash_value n = 0;
        for (Node* p = d->mapping()[chain]; p != nullptr; p = link(*p)) ++n;
        return n;
    }

    // The text of a chain-length histogram: a heading with `message` and the
    // instance name, the item and chain counts, and one line per non-empty
    // class of chain length 0 .. 100 (the last "or more").
    static std::string statistics_text(std::string_view message, std::string_view instance,
                                       const heap_data_rec* d) {
        std::string out;
        out += std::string(message) + " -- " + std::string(instance) + " hash statistics\n";
        const hash_value items = d ? d->number_of_elements : 0;
        const hash_value chains = d ? d->chains() : 0;
        out += "  Items = " + std::to_string(items) + "\n";
        out += "  Chains = " + std::to_string(chains) + "\n";
        if (d == nullptr) return out;
        std::vector<hash_value> histogram(101, 0);
        for (hash_value c = 0; c < chains; ++c) {
            const hash_value len = chain_length(d, c);
            ++histogram[len > 100 ? 100 : len];
        }
        for (std::size_t len = 0; len <= 100; ++len) {
            if (histogram[len] == 0) continue;
            out += "    length " + std::to_string(len) + (len == 100 ? " or more" : "") + ": " +
                   std::to_string(histogram[len]) + " chains\n";
        }
        return out;
    }
};

}  // namespace utils::detail
