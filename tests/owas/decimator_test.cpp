/*
 * Checks a min/max pyramid, and the reduction of a time series to columns built on it, against
 * slow reference code. Values go into a MinMaxPyramid in step with a vector of times in
 * milliseconds, and decimate turns a range in seconds into one min/max column per slot. The random
 * tests compare the results with a plain scan of the same data, using fixed seeds so that a
 * failure repeats. The others pin the range ends, degenerate queries and reuse after clear.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "owas/core/decimator.h"

using namespace owas;

namespace {

// Column of a point by the definition: the last column whose left edge is at
// or before it.
std::vector<Column<std::uint8_t>> brute_force(const std::vector<std::int64_t>& times,
                                              const std::vector<std::uint8_t>& values, double from, double to,
                                              int width) {
    // Relies on a default Column being empty; slots that get no point stay that way.
    std::vector<Column<std::uint8_t>> columns(static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double x = static_cast<double>(times[i]) / 1000.0;
        // Both ends are inclusive, so a point exactly at `to` counts.
        if (x < from || x > to)
            continue;
        int c = 0;
        // The bound on c keeps a point at `to` in the last column. With from 1, to 3 and width 2,
        // a point at 2.0 s moves on to column 1 and one at 3.0 s stops there too.
        while (c + 1 < width && column_edge(from, to, width, c + 1) <= x)
            ++c;
        auto& col = columns[static_cast<std::size_t>(c)];
        if (col.empty)
            col = {false, values[i], values[i]};
        col.min = std::min(col.min, values[i]);
        col.max = std::max(col.max, values[i]);
    }
    return columns;
}

void expect_same(const std::vector<Column<std::uint8_t>>& got, const std::vector<Column<std::uint8_t>>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t c = 0; c < got.size(); ++c) {
        ASSERT_EQ(got[c].empty, want[c].empty) << "column " << c;
        // Min and max carry no meaning in an empty column, so they are compared only where a point
        // fell.
        if (!want[c].empty) {
            ASSERT_EQ(got[c].min, want[c].min) << "column " << c;
            ASSERT_EQ(got[c].max, want[c].max) << "column " << c;
        }
    }
}

TEST(Pyramid, MinMaxOfEveryRangeMatchesAScan) {
    MinMaxPyramid<std::uint8_t> p(300);
    std::vector<std::uint8_t> v;
    std::mt19937 rng(3);
    for (int i = 0; i < 300; ++i) {
        v.push_back(static_cast<std::uint8_t>(rng() % 7 + 1));
        ASSERT_TRUE(p.append(v.back()));
    }
    // The 300 appends above used up the capacity, so one more must be refused.
    EXPECT_FALSE(p.append(1));
    // Takes each non-empty half-open range [first, last), 300 * 301 / 2 = 45150 in all, so every
    // alignment to the pyramid's levels occurs.
    for (std::size_t first = 0; first < v.size(); ++first)
        for (std::size_t last = first + 1; last <= v.size(); ++last) {
            const auto m = p.minmax(first, last);
            ASSERT_EQ(m.min,
                      *std::min_element(v.begin() + static_cast<long>(first), v.begin() + static_cast<long>(last)));
            ASSERT_EQ(m.max,
                      *std::max_element(v.begin() + static_cast<long>(first), v.begin() + static_cast<long>(last)));
        }
}

TEST(Decimate, MatchesBruteForceOnRandomSeries) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        // n may be 0, which covers the empty series as well.
        const std::size_t n = rng() % 3000;
        MinMaxPyramid<std::uint8_t> p(n + 5);
        std::vector<std::int64_t> times;
        std::vector<std::uint8_t> values;
        std::int64_t t = static_cast<std::int64_t>(rng() % 1000);
        for (std::size_t i = 0; i < n; ++i) {
            // A step is 0 to 399 ms, so times never decrease.
            t += static_cast<std::int64_t>(rng() % 4 == 0 ? 0 : rng() % 400);  // repeated times too
            times.push_back(t);
            values.push_back(static_cast<std::uint8_t>(rng() % 7 + 1));
            p.append(values.back());
        }
        const double span = static_cast<double>(t) / 1000.0 + 1.0;
        for (int q = 0; q < 10; ++q) {
            // Ends may fall up to a second before zero or two seconds after the last point.
            std::uniform_real_distribution<double> at(-1.0, span + 1.0);
            double from = at(rng), to = at(rng);
            if (from > to)
                std::swap(from, to);
            // The first query of each round takes in the whole series.
            if (q == 0) {
                from = 0;
                to = span;
            }
            const int width = 1 + static_cast<int>(rng() % 700);
            expect_same(decimate<std::uint8_t>(times, p, from, to, width), brute_force(times, values, from, to, width));
        }
    }
}

TEST(Decimate, PointsOnTheRangeEndsAreIncluded) {
    MinMaxPyramid<std::uint8_t> p(4);
    const std::vector<std::int64_t> times = {1000, 1500, 2000, 3000};
    for (std::uint8_t v : {1, 5, 3, 7})
        p.append(v);
    // The inner edge is at 2.0 s: 1.0 and 1.5 s give column 0 the values 1 and 5, while 2.0 and
    // 3.0 s give column 1 the values 3 and 7.
    const auto c = decimate<std::uint8_t>(times, p, 1.0, 3.0, 2);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].min, 1);
    EXPECT_EQ(c[0].max, 5);
    EXPECT_EQ(c[1].min, 3);
    EXPECT_EQ(c[1].max, 7);
}

TEST(Decimate, DegenerateQueries) {
    MinMaxPyramid<std::uint8_t> p(4);
    const std::vector<std::int64_t> times = {1000};
    p.append(2);
    EXPECT_TRUE(decimate<std::uint8_t>(times, p, 0.0, 5.0, 0).empty());
    EXPECT_TRUE(decimate<std::uint8_t>(times, p, 5.0, 0.0, 10).empty());
    // The only point is at 1.0 s, before the range, so the columns exist but are all empty.
    const auto empty_range = decimate<std::uint8_t>(times, p, 2.0, 3.0, 3);
    ASSERT_EQ(empty_range.size(), 3u);
    for (const auto& c : empty_range)
        EXPECT_TRUE(c.empty);
}

TEST(Pyramid, ClearedPyramidHoldsOnlyNewValues) {
    MinMaxPyramid<std::uint8_t> p(64);
    for (int i = 0; i < 64; ++i)
        p.append(7);
    p.clear();
    EXPECT_EQ(p.size(), 0u);
    // The new values alternate 1 and 2, so a 7 left in any entry that minmax reads would show up
    // as the maximum.
    for (int i = 0; i < 33; ++i)
        p.append(static_cast<std::uint8_t>(i % 2 + 1));
    const auto m = p.minmax(0, 33);
    EXPECT_EQ(m.min, 1);
    EXPECT_EQ(m.max, 2);
}

}  // namespace
