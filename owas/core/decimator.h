// Min/max decimation of long chart series: a chart asks for one min and max
// per pixel column of its visible range and never receives millions of points.
// Appending costs O(1) amortised; a query costs O(columns x log n).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "owas/core/reserved_table.h"

namespace owas {

template <typename T>
struct MinMax {
    T min, max;
};

// The values of a series with, for every level k >= 1, the min and max of each
// aligned block of 2^k values, filled in as blocks complete. All storage is
// reserved for the whole capacity up front.
template <typename T>
class MinMaxPyramid {
public:
    explicit MinMaxPyramid(std::size_t capacity)
        : capacity_(capacity), values_(capacity), nodes_(node_count(capacity)) {
        std::size_t offset = 0;
        for (int k = 1; k < kMaxLevels && (capacity >> k) > 0; ++k) {
            offset_[static_cast<std::size_t>(k)] = offset;
            offset += capacity >> k;
        }
    }

    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return n_; }
    T value(std::size_t i) const { return values_[i]; }

    // False when full.
    bool append(T v) {
        if (n_ >= capacity_)
            return false;
        std::size_t idx = n_;
        values_[idx] = v;
        MinMax<T> block{v, v};
        for (int k = 1; idx & 1; ++k) {
            block = combine(node(k - 1, idx - 1), block);
            idx >>= 1;
            nodes_[offset_[static_cast<std::size_t>(k)] + idx] = block;
        }
        ++n_;
        return true;
    }

    // Min and max of values [first, last); requires first < last <= size().
    MinMax<T> minmax(std::size_t first, std::size_t last) const {
        MinMax<T> r{std::numeric_limits<T>::max(), std::numeric_limits<T>::lowest()};
        // Every block taken lies inside [first, last), so it is complete.
        for (int k = 0; first < last; ++k) {
            if (first & 1)
                r = combine(r, node(k, first++));
            if (last & 1)
                r = combine(r, node(k, --last));
            first >>= 1;
            last >>= 1;
        }
        return r;
    }

    // Empty again; the pages that were written are given back.
    void clear() {
        values_.clear_prefix(n_);
        for (int k = 1; k < kMaxLevels && (n_ >> k) > 0; ++k)
            nodes_.clear_range(offset_[static_cast<std::size_t>(k)], n_ >> k);
        n_ = 0;
    }

private:
    static constexpr int kMaxLevels = 64;

    static std::size_t node_count(std::size_t capacity) {
        std::size_t total = 0;
        for (int k = 1; k < kMaxLevels && (capacity >> k) > 0; ++k)
            total += capacity >> k;
        return total;
    }

    static MinMax<T> combine(MinMax<T> a, MinMax<T> b) { return {std::min(a.min, b.min), std::max(a.max, b.max)}; }

    MinMax<T> node(int k, std::size_t i) const {
        if (k == 0)
            return {values_[i], values_[i]};
        return nodes_[offset_[static_cast<std::size_t>(k)] + i];
    }

    std::size_t capacity_;
    std::size_t n_ = 0;
    std::array<std::size_t, kMaxLevels> offset_{};
    ReservedTable<T> values_;
    ReservedTable<MinMax<T>> nodes_;
};

template <typename T>
struct Column {
    bool empty = true;
    T min{}, max{};
};

// Left edge, in seconds, of pixel column c of `width` columns over [from, to].
inline double column_edge(double from, double to, int width, int c) { return from + (to - from) * c / width; }

// One min/max per pixel column of the points whose time lies in [from, to]
// seconds. Column c holds the points from its left edge up to the next
// column's left edge; the last one also holds those at `to` exactly.
// `times_ms` is the series' time axis in milliseconds, never decreasing.
template <typename T>
std::vector<Column<T>> decimate(std::span<const std::int64_t> times_ms, const MinMaxPyramid<T>& values, double from,
                                double to, int width) {
    std::vector<Column<T>> columns;
    if (width <= 0 || !(from <= to))
        return columns;
    columns.resize(static_cast<std::size_t>(width));
    const auto all = times_ms.first(std::min(times_ms.size(), values.size()));
    auto seconds = [](std::int64_t ms) { return static_cast<double>(ms) / 1000.0; };

    const auto end = std::partition_point(all.begin(), all.end(), [&](std::int64_t t) { return seconds(t) <= to; });
    auto before = [&](double edge) { return [edge, &seconds](std::int64_t t) { return seconds(t) < edge; }; };
    auto begin = std::partition_point(all.begin(), end, before(from));
    for (int c = 0; c < width; ++c) {
        const auto next =
            c + 1 < width ? std::partition_point(begin, end, before(column_edge(from, to, width, c + 1))) : end;
        if (next != begin) {
            const MinMax<T> m = values.minmax(static_cast<std::size_t>(begin - all.begin()),
                                              static_cast<std::size_t>(next - all.begin()));
            columns[static_cast<std::size_t>(c)] = {false, m.min, m.max};
        }
        begin = next;
    }
    return columns;
}

}  // namespace owas
