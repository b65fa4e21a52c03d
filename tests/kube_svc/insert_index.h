#pragma once
// The ordered insertion rule of the line store: a new line goes after every
// stored line whose key is less than or equal to its own and before every
// line with a greater key.
//
//   auto pos = find_insert_index(lines, x, cmp);      // two end checks, bisection
//   pos = skip_equal_keys(lines, pos, x, cmp);        // behind the equal keys
//   lines.insert(lines.begin() + pos, x);
//
// `cmp(a, b)` gives a std::partial_ordering; `equivalent` means equal keys.
// The line store keeps the same order with its own layout.

#include <compare>
#include <cstddef>

namespace merovan {

// The position for `x` in `v` (ascending under `cmp`): 0 for an empty `v` or
// x <= v[0], v.size() for x >= v[n-1], else the bisection's answer, which may
// point into a run of keys equal to x's.
template <class V, class T, class Cmp>
std::size_t find_insert_index(const V& v, const T& x, Cmp cmp) {
    const std::size_t n = v.size();
    if (n == 0 || cmp(x, v[0]) <= 0) {
        return 0;
    }
    if (cmp(x, v[n - 1]) >= 0) {
        return n;
    }
    std::size_t lo = 0;
    std::size_t hi = n;
    std::size_t r = 0;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        r = mid;
        const auto c = cmp(x, v[mid]);
        if (c == 0) {
            return mid;
        }
        if (c < 0) {
            hi = mid;
            if (mid >= 1 && cmp(x, v[mid - 1]) > 0) {
                return mid;
            }
        } else {
            lo = mid + 1;
            if (mid < n - 1 && cmp(x, v[mid + 1]) < 0) {
                return mid + 1;
            }
        }
    }
    return r;
}

// Moves `pos` up past the lines whose key equals x's.
template <class V, class T, class Cmp>
std::size_t skip_equal_keys(const V& v, std::size_t pos, const T& x, Cmp cmp) {
    while (pos < v.size() && cmp(v[pos], x) == 0) {
        ++pos;
    }
    return pos;
}

} // namespace merovan
