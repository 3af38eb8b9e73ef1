/*
 * Checks lists that link the elements themselves rather than copies, by way of the element's
 * linkable bases. The tag picks which base a list uses, which lets one element sit on a red and a
 * blue list at once. Elements are declared before the lists in each test and so outlive them.
 */
#include "utils/doubly_linked_lists.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace dll = utils::doubly_linked_lists;

// Declared but not defined, since they serve only as template arguments that tell the two bases
// apart.
struct red_tag;
struct blue_tag;

// An element that can be on one red and one blue list at the same time.
struct element : dll::linkable<element, red_tag>, dll::linkable<element, blue_tag> {
    explicit element(char n) : name(n) {}
    char name;
};

using red_list = dll::list<element, red_tag>;
using blue_list = dll::list<element, blue_tag>;

template <class List>
std::string names(const List& l) {
    std::string s;
    l.for_each([&](element& e) { s += e.name; });
    return s;
}

TEST(DoublyLinkedLists, AppendPrependAndRemoveKeepTheOrder) {
    element a('a'), b('b'), c('c'), d('d');
    red_list l;
    EXPECT_TRUE(l.is_empty());
    l.append(b);
    l.append(&c);
    l.prepend(a);
    l.append(d);
    EXPECT_EQ(names(l), "abcd");
    EXPECT_EQ(l.length(), 4u);
    // Comparing addresses proves that the list holds a itself.
    EXPECT_EQ(&l.first(), &a);
    EXPECT_EQ(&l.last(), &d);
    EXPECT_EQ(&l.next(b), &c);
    EXPECT_TRUE(l.is_last(d));
    EXPECT_FALSE(l.is_last(c));

    l.remove(c);
    EXPECT_EQ(names(l), "abd");
    EXPECT_FALSE(l.is_on_list(c));
    EXPECT_FALSE(dll::is_on_some_list<red_tag>(c));
    l.remove_first();
    l.remove_last();
    EXPECT_EQ(names(l), "b");
    l.remove_all();
    EXPECT_TRUE(l.is_empty());
    EXPECT_EQ(l.length(), 0u);
}

TEST(DoublyLinkedLists, NoElementBeforeTheFirstOrAfterTheLast) {
    element a('a');
    red_list l;
    EXPECT_THROW(l.first(), utils::constraint_error);
    EXPECT_THROW(l.last(), utils::constraint_error);
    l.append(a);
    // Here a is both first and last, so it has no successor.
    EXPECT_THROW(l.next(a), utils::constraint_error);
}

TEST(DoublyLinkedLists, OneElementOnTwoKindsOfListAndMovedBetweenLists) {
    element a('a'), b('b');
    red_list red1, red2;
    blue_list blue;
    red1.append(a);
    red1.append(b);
    blue.append(b);
    blue.append(a);
    EXPECT_EQ(names(red1), "ab");
    EXPECT_EQ(names(blue), "ba");

    // Only the target is named; a leaves red1 because it can be on one red list at a time.
    dll::move(a, red2);
    EXPECT_EQ(names(red1), "b");
    EXPECT_EQ(names(red2), "a");
    EXPECT_TRUE(red2.is_on_list(a));
    EXPECT_FALSE(red1.is_on_list(a));
    // The blue list is untouched by moves between red lists.
    EXPECT_EQ(names(blue), "ba");
    EXPECT_TRUE(dll::is_on_some_list<blue_tag>(a));
}

}  // namespace
