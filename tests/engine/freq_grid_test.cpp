// The frequency grid: linear and exponential spacing, end points, and which entries it writes.
#include "engine/freq_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/project.h"

namespace zv {
namespace {

// A table one entry longer than any grid, pre-filled with a marker, so that writes beyond the
// grid show.
constexpr double Marker = -12345.0;

std::vector<double> Grid(int lo, int hi, int n, bool exponential) {
    std::vector<double> table(FreqTableSize + 1, Marker);
    BuildFreqGrid(static_cast<std::uint16_t>(lo), static_cast<std::uint16_t>(hi), n, exponential,
                  table.data());
    return table;
}

TEST(FreqGridTest, WorkedEntries) {
    struct Case {
        int lo, hi, n;
        bool exponential;
        int index;
        double expected, tolerance;
    };
    const Case cases[] = {
        // Defaults, linear: steps of 490/400 = 1.225 Hz; the end points are exact.
        {10, 500, 400, false, 0, 10.0, 0.0},
        {10, 500, 400, false, 1, 11.225, 0.0},
        {10, 500, 400, false, 200, 255.0, 0.0},
        {10, 500, 400, false, 400, 500.0, 0.0},
        // Exponential: each step multiplies by 50^(1/400).
        {10, 500, 400, true, 0, 10.0, 0.0},
        {10, 500, 400, true, 1, 10.098280385676455, 1e-13},
        {10, 500, 400, true, 200, 10.0 * std::sqrt(50.0), 1e-12},
        {10, 500, 400, true, 400, 500.0, 1e-12},
        // The largest grid.
        {20, 300, 1000, false, 1000, 300.0, 0.0},
        {20, 300, 1000, false, 1, 20.28, 0.0},
        {30, 200, 1000, true, 1000, 200.0, 1e-12},
    };
    for (const Case& c : cases) {
        const std::vector<double> t = Grid(c.lo, c.hi, c.n, c.exponential);
        EXPECT_NEAR(t[c.index], c.expected, c.tolerance)
            << c.lo << ".." << c.hi << " n=" << c.n << (c.exponential ? " exp" : " lin") << " [" << c.index
            << "]";
    }
}

TEST(FreqGridTest, LinearEntriesAreEvenlySpaced) {
    // Entry a is the rational (480 a + 20 n) / n; the double division of its exact numerator is
    // that value correctly rounded. The grid rounds twice (extended, then double), which can
    // move it by at most one ulp.
    for (int n : {100, 200, 400, 600, 1000}) {
        const std::vector<double> t = Grid(20, 500, n, false);
        for (int a = 0; a <= n; ++a) {
            const double nearest = static_cast<double>(480 * a + 20 * n) / n;
            const double ulp = std::nextafter(nearest, 1e9) - nearest;
            ASSERT_NEAR(t[a], nearest, ulp) << "n=" << n << " a=" << a;
        }
    }
}

TEST(FreqGridTest, ExponentialStepsHaveAConstantRatio) {
    for (int n : {100, 400, 1000}) {
        const std::vector<double> t = Grid(10, 200, n, true);
        const double ratio = std::pow(20.0, 1.0 / n);
        for (int a = 1; a <= n; ++a) {
            // Each entry is rounded once from an extended value: relative error ~1e-16 per entry.
            ASSERT_NEAR(t[a] / t[a - 1], ratio, 1e-14) << "n=" << n << " a=" << a;
        }
    }
}

TEST(FreqGridTest, WritesExactlyEntriesZeroToN) {
    struct Case {
        int n;
        bool exponential;
    };
    const Case cases[] = {{100, false}, {400, true}, {1000, false}, {1000, true}};
    for (const Case& c : cases) {
        const std::vector<double> t = Grid(10, 500, c.n, c.exponential);
        for (int a = 0; a <= c.n; ++a) {
            ASSERT_NE(t[a], Marker) << "n=" << c.n << " a=" << a;
        }
        for (size_t a = c.n + 1; a < t.size(); ++a) {
            ASSERT_EQ(t[a], Marker) << "n=" << c.n << " a=" << a;
        }
    }
}

}  // namespace
}  // namespace zv
