// Intrusive circular doubly linked lists.
//
// An element class T joins a list kind by deriving from linkable<T, Tag>; the
// Tag lets one object sit on several lists at once (a subpool is on its
// statistics family's list and on the list of all subpools).  The list head
// is a sentinel node without a container; an empty list points to itself
// both ways.  Everything is constant time except length() and remove_all().
#pragma once

#include <cstddef>

#include "utils/exceptions.hpp"

namespace utils::doubly_linked_lists {

template <class T, class Tag = void>
class list;

template <class T, class Tag = void>
struct node {
    node* prev = nullptr;
    node* next = nullptr;
    T* container = nullptr;  // the element itself; null for a list head
};

template <class T, class Tag = void>
class linkable {
public:
    linkable() = default;
    linkable(const linkable&) = delete;
    linkable& operator=(const linkable&) = delete;

    list<T, Tag>* on_list = nullptr;  // the list the element is on, or null
    node<T, Tag> links;
};

template <class T, class Tag>
class list {
public:
    using element = T;
    using link_type = linkable<T, Tag>;

    list() { head_.prev = head_.next = &head_; }
    list(const list&) = delete;
    list& operator=(const list&) = delete;

    bool is_empty() const { return head_.next == &head_; }

    T& first() const { return container_of(head_.next); }
    T& last() const { return container_of(head_.prev); }
    // The element after `e`; there is none after the last one.
    T& next(T& e) const { return container_of(links(e).next); }
    bool is_last(T& e) const { return head_.prev == &links(e); }

    // Links `e` at the tail.
    void append(T& e) { link_between(e, head_.prev, &head_); }
    void append(T* e) { append(*e); }
    // Links `e` at the front.
    void prepend(T& e) { link_between(e, &head_, head_.next); }
    void prepend(T* e) { prepend(*e); }

    // Unlinks `e`; its own node pointers are left as they were.
    void remove(T& e) {
        link_type& l = e;
        l.on_list = nullptr;
        l.links.prev->next = l.links.next;
        l.links.next->prev = l.links.prev;
    }
    void remove(T* e) { remove(*e); }
    void remove_first() { remove(first()); }
    void remove_last() { remove(last()); }
    void remove_all() {
        while (!is_empty()) remove_first();
    }

    bool is_on_list(const T& e) const { return static_cast<const link_type&>(e).on_list == this; }
    bool is_on_list(const T* e) const { return is_on_list(*e); }

    std::size_t length() const {
        std::size_t n = 0;
        for (const node<T, Tag>* p = head_.next; p != &head_; p = p->next) ++n;
        return n;
    }

    // Visits the elements from first to last; `f` must not unlink the
    // element it is given.
    template <class F>
    void for_each(F&& f) const {
        for (node<T, Tag>* p = head_.next; p != &head_; p = p->next) f(*p->container);
    }

private:
    static node<T, Tag>& links(T& e) { return static_cast<link_type&>(e).links; }

    static T& container_of(node<T, Tag>* n) {
        if (n->container == nullptr) {
            exceptions::raise_exception<constraint_error>("no such list element");
        }
        return *n->container;
    }

    void link_between(T& e, node<T, Tag>* before, node<T, Tag>* after) {
        link_type& l = e;
        l.on_list = this;
        l.links.container = &e;
        l.links.prev = before;
        l.links.next = after;
        before->next = &l.links;
        after->prev = &l.links;
    }

    mutable node<T, Tag> head_;
};

// Whether `e` is on any list of its kind.
template <class Tag = void, class T>
bool is_on_some_list(const T& e) {
    return static_cast<const linkable<T, Tag>&>(e).on_list != nullptr;
}

// Removes `e` from its list and appends it to `target`.
template <class T, class Tag>
void move(T& e, list<T, Tag>& target) {
    linkable<T, Tag>& l = e;
    if (l.on_list != nullptr) l.on_list->remove(e);
    target.append(e);
}

}  // namespace utils::doubly_linked_lists
