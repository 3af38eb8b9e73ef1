// The one in-place sort of the system: a quicksort over an index range with a
// caller-supplied "less or equal" order.
//
// Where ties land is visible in later output (reports, listings, message
// order), so every sort whose result can be seen goes through this template
// rather than std::sort: the partition scheme below fixes where equal
// elements end up.  The sort is not stable.
//
// `a` is anything indexable with a[i] (a vector, an array, a span, or a small
// accessor object); `le` is a total preorder, le(x, y) meaning "x <= y".
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>

namespace utils::sorting {

using index_type = std::ptrdiff_t;

// Puts the elements at low, mid and high in order with at most three
// comparisons: y <= z, x <= y and, where needed, x <= z.
template <class Array, class LessEqual>
void sort_three(Array& a, index_type low, index_type mid, index_type high, LessEqual&& le) {
    auto x = a[low];
    auto y = a[mid];
    auto z = a[high];
    const bool y_le_z = le(y, z);
    const bool x_le_y = le(x, y);
    if (x_le_y) {
        if (y_le_z) return;  // x, y, z
        if (le(x, z)) {      // x, z, y
            a[mid] = std::move(z);
            a[high] = std::move(y);
        } else {  // z, x, y
            a[low] = std::move(z);
            a[mid] = std::move(x);
            a[high] = std::move(y);
        }
    } else if (y_le_z) {
        if (le(x, z)) {  // y, x, z
            a[low] = std::move(y);
            a[mid] = std::move(x);
        } else {  // y, z, x
            a[low] = std::move(y);
            a[mid] = std::move(z);
            a[high] = std::move(x);
        }
    } else {  // z, y, x
        a[low] = std::move(z);
        a[high] = std::move(x);
    }
}

// Sorts a[low .. high] in place.
template <class Array, class LessEqual>
void qsort_r(Array& a, index_type low, index_type high, LessEqual&& le) {
    for (;;) {
        const index_type extent = high - low;
        if (extent < 1) return;
        if (extent == 1) {
            if (!le(a[low], a[high])) std::swap(a[low], a[high]);
            return;
        }
        if (extent == 2) {
            sort_three(a, low, low + 1, high, le);
            return;
        }

        // Median of three; the pivot's slot becomes the moving hole.
        const index_type mid = low + extent / 2;
        sort_three(a, low, mid, high, le);
        auto pivot = a[mid];
        index_type i = low - 1;
        index_type j = high + 1;
        index_type hole = mid;
        for (;;) {
            // From the right: the first element not above the pivot fills the hole.
            for (;;) {
                --j;
                if (j == i) goto partitioned;
                if (le(a[j], pivot)) break;
            }
            a[hole] = a[j];
            hole = j;
            // From the left: the first element above the pivot fills the hole.
            for (;;) {
                ++i;
                if (i == j) goto partitioned;
                if (!le(a[i], pivot)) break;
            }
            a[hole] = a[i];
            hole = i;
        }
    partitioned:
        const index_type p = j;
        a[p] = pivot;

        if (p - 1 <= low) {
            low = p + 1;
            continue;
        }
        // Skip the run of elements equal to the pivot just left of it.
        index_type k = p - 1;
        while (le(pivot, a[k]) && k > low + 1) --k;
        if (k == low + 1 && le(pivot, a[k])) {
            low = p + 1;
            continue;
        }
        // Recurse into the smaller part, loop on the larger one.
        if (k - low < high - (p + 1)) {
            qsort_r(a, low, k, le);
            low = p + 1;
        } else {
            qsort_r(a, p + 1, high, le);
            high = k;
        }
    }
}

// Sorts the whole of `a`.
template <class Array, class LessEqual>
void sort_elements(Array& a, LessEqual&& le) {
    const auto n = static_cast<index_type>(std::size(a));
    if (n > 1) qsort_r(a, 0, n - 1, le);
}

// True when every element is <= its successor.
template <class Array, class LessEqual>
bool is_sorted(const Array& a, LessEqual&& le) {
    const auto n = static_cast<index_type>(std::size(a));
    for (index_type i = 0; i + 1 < n; ++i) {
        if (!le(a[i], a[i + 1])) return false;
    }
    return true;
}

}  // namespace utils::sorting
