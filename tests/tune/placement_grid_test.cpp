// The gridded responses of the placement search against the exact sum of the mirror-image model
// (every path's amplitude p / max(d, 10 mm) and phase 2 pi f d / c, with the library's sine and
// cosine, distances in extended precision) over short and long rooms, walls from 0 to 0.99, bands up
// to the top of the grid, and sources far from, near and on the seat.
#include "tune/arrival_grid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "engine/afc_compute.h"
#include "tune/seat_responses.h"

namespace zv {
namespace {

// Checks TArrivalGridPlan against a slow reference that adds up the mirror images one by one. Each
// case gives a room, walls, a band, a code path and a precision; the first test turns it into a
// project, asks the plan for the responses of four sources at one seat, and has ExactSums walk the
// images for the same sources and frequencies. The two are compared as level and as phase, with
// bounds that depend on the precision. The second test checks that a stop flag raised beforehand
// makes the plan report failure.
struct TGridCase {
    std::string Name;
    double X, Y, Z;   // room, mm
    double Walls[6];  // front, back, right, left, top, bottom
    TBand Band;
    TSimdLevel Simd = TSimdLevel::Auto;
    TGridPrecision Precision = TGridPrecision::Fine;
};

// Mirrors the seat rather than the source, which by symmetry gives the same path lengths, and adds
// one complex term per image and frequency. Nothing is tabulated or interpolated, so the result
// can serve as the reference. It has one entry per entry of freq, in the same order.
std::vector<std::complex<double>> ExactSums(const TRoomProject& p, const TMicrophone& seat,
                                            const TGridSource& s, const std::vector<double>& freq) {
    std::vector<std::complex<double>> sums(freq.size());
    const std::atomic<bool> stop{false};
    const long double twoPi = 6.283185307179586476925286766559L;
    EnumerateImages(
        FindImageBounds(p.ReflW, AfcThreshold), p.ReflW, AfcThreshold,
        [&](int a, int b, int c, double product) {
            const long double dx = s.X - static_cast<long double>(MirrorCoord(a, p.RoomX, seat.X));
            const long double dy = s.Y - static_cast<long double>(MirrorCoord(b, p.RoomY, seat.Y));
            const long double dz = s.Z - static_cast<long double>(MirrorCoord(c, p.RoomZ, seat.Z));
            const long double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The 10 mm floor applies to the amplitude alone; the phase keeps the true distance. A
            // source 3 mm from the seat gets product / 10 with the phase of 3 mm, and one on the
            // seat gets product / 10 with phase 0 instead of a division by zero.
            const double amp = static_cast<double>(product / (d < 10.0L ? 10.0L : d));
            for (std::size_t f = 0; f < freq.size(); ++f) {
                const long double turns = freq[f] * d / 343000.0L;
                // Whole turns are dropped while the value is still in extended precision. At 300
                // Hz a path of 40000 mm is about 34.985 turns, so only 0.985 of a turn is rounded
                // to double.
                const double phase = static_cast<double>(twoPi * (turns - std::floor(turns)));
                sums[f] += std::complex<double>(amp * std::cos(phase), amp * std::sin(phase));
            }
        },
        [](int) {}, stop);
    return sums;
}

// Level within 1e-6 dB and phase within 1e-6 rad of the exact sum at every frequency, at the
// placement search's precision; within 1e-3 dB and 1e-4 rad at the map's (they measure 1.1e-4 dB
// and 1.1e-5 rad).
TEST(ArrivalGrid, ResponsesEqualTheExactSumOfTheModel) {
    // Auto and Scalar are each run at both precisions, since one can be right while the other is
    // not. Walls of 0.99 facing each other keep long chains of images alive: after 100 reflections
    // about 0.37 of the amplitude is left.
    const std::vector<TGridCase> cases = {
        {"reference room, walls 0.9", 6100, 7300, 2700, {0.9, 0.9, 0.9, 0.9, 0.9, 0.9}, {20, 80, 6}},
        {"reference room, plain code",
         6100,
         7300,
         2700,
         {0.7, 0.7, 0.7, 0.7, 0.7, 0.7},
         {20, 80, 12},
         TSimdLevel::Scalar},
        {"no reflections", 4000, 5000, 2500, {0, 0, 0, 0, 0, 0}, {20, 120, 24}},
        {"small room, mixed walls, up to 300 Hz",
         2500,
         3000,
         2200,
         {0.5, 0.8, 0.3, 0.6, 0.2, 0.7},
         {30, 300, 6}},
        {"long room, 0.99 at the ends", 30000, 4000, 2500, {0.99, 0.99, 0.2, 0.2, 0.1, 0.1}, {15, 90, 12}},
        {"tall shaft, 0.99 floor and ceiling",
         2000,
         2000,
         20000,
         {0.1, 0.1, 0.1, 0.1, 0.99, 0.99},
         {20, 60, 12}},
        {"map: reference room, walls 0.9",
         6100,
         7300,
         2700,
         {0.9, 0.9, 0.9, 0.9, 0.9, 0.9},
         {20, 80, 6},
         TSimdLevel::Auto,
         TGridPrecision::Map},
        {"map: reference room, plain code",
         6100,
         7300,
         2700,
         {0.7, 0.7, 0.7, 0.7, 0.7, 0.7},
         {20, 80, 12},
         TSimdLevel::Scalar,
         TGridPrecision::Map},
        {"map: small room, mixed walls, up to 300 Hz",
         2500,
         3000,
         2200,
         {0.5, 0.8, 0.3, 0.6, 0.2, 0.7},
         {30, 300, 6},
         TSimdLevel::Auto,
         TGridPrecision::Map},
        {"map: long room, 0.99 at the ends",
         30000,
         4000,
         2500,
         {0.99, 0.99, 0.2, 0.2, 0.1, 0.1},
         {15, 90, 12},
         TSimdLevel::Auto,
         TGridPrecision::Map},
    };
    for (const TGridCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRoomProject p{};
        p.RoomX = c.X;
        p.RoomY = c.Y;
        p.RoomZ = c.Z;
        for (int w = 0; w < 6; ++w) {
            p.ReflW[w] = c.Walls[w];
        }
        p.Mic[3] = TMicrophone{0.3 * c.X, 0.45 * c.Y, 0.4 * c.Z};
        const TMicrophone& seat = p.Mic[3];
        const std::vector<TGridSource> sources = {{0.05 * c.X, 0.05 * c.Y, 0.1 * c.Z},
                                                  {0.9 * c.X, 0.7 * c.Y, 0.12 * c.Z},
                                                  {seat.X + 3.0, seat.Y, seat.Z},  // within 10 mm
                                                  {seat.X, seat.Y, seat.Z}};       // on the seat
        const std::vector<double> freq = BandFrequencies(c.Band);
        TArrivalGridPlan plan(p, 343.0, freq, sources, c.Simd, c.Precision);
        ASSERT_TRUE(plan.Usable());
        const bool fine = c.Precision == TGridPrecision::Fine;
        const double levelDb = fine ? 1e-6 : 1e-3;
        const double phaseRad = fine ? 1e-6 : 1e-4;
        auto scratch = TArrivalGridPlan::MakeScratch();
        // Stored source by source: with 10 frequencies, source 2 starts at entry 20. im takes its
        // size from re, so re has to be declared first.
        std::vector<double> re(sources.size() * freq.size()), im(re.size());
        const std::atomic<bool> stop{false};
        ASSERT_TRUE(
            plan.Responses(seat, sources.data(), sources.size(), *scratch, re.data(), im.data(), stop));
        for (std::size_t s = 0; s < sources.size(); ++s) {
            const auto exact = ExactSums(p, seat, sources[s], freq);
            for (std::size_t f = 0; f < freq.size(); ++f) {
                const std::complex<double> want = exact[f];
                const std::complex<double> got(re[s * freq.size() + f], im[s * freq.size() + f]);
                ASSERT_NEAR(20.0 * std::log10(std::abs(got)), 20.0 * std::log10(std::abs(want)), levelDb)
                    << "source " << s << ", " << freq[f] << " Hz";
                // The argument of the quotient is the phase difference already wrapped: angles of
                // 3.1415 and -3.1415 differ by about 0.0002 here, not by 6.283.
                ASSERT_NEAR(std::arg(got / want), 0.0, phaseRad)
                    << "source " << s << ", " << freq[f] << " Hz";
            }
        }
    }
}

TEST(ArrivalGrid, StopEndsTheWalk) {
    TRoomProject p{};
    p.RoomX = 6100;
    p.RoomY = 7300;
    p.RoomZ = 2700;
    for (double& w : p.ReflW) {
        w = 0.9;
    }
    const std::vector<TGridSource> sources = {{300, 300, 300}};
    const std::vector<double> freq = BandFrequencies(TBand{20, 80, 24});
    TArrivalGridPlan plan(p, 343.0, freq, sources, TSimdLevel::Auto);
    auto scratch = TArrivalGridPlan::MakeScratch();
    std::vector<double> re(freq.size()), im(freq.size());
    // Raised before the call, so the outcome does not depend on timing. The contents of re and im
    // after a stop are not checked.
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(plan.Responses(p.Mic[0], sources.data(), 1, *scratch, re.data(), im.data(), stop));
}

}  // namespace
}  // namespace zv
