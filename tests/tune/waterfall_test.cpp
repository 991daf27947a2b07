// The waterfall: a decaying tone shows at its frequency in every slice and falls at its decay rate
// from slice to slice; levels are dB with 0 at the largest; a stop ends it without a result.
#include "tune/waterfall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace zv {
namespace {

constexpr double Pi = 3.141592653589793;

struct TToneCase {
    double ToneHz;
    double T60;
    double Rate;
};

class WaterfallTone : public ::testing::TestWithParam<TToneCase> {};

// A tone decaying 60 dB in T60 seconds: each slice peaks at the tone's frequency, the first at 0 dB,
// and slice i lies 60 dB * t_i / T60 lower (the window sees the same shape, only smaller).
TEST_P(WaterfallTone, FallsAtTheDecayRateAtTheTonesFrequency) {
    const TToneCase& c = GetParam();
    std::vector<double> p(static_cast<std::size_t>(2.0 * c.Rate));
    for (std::size_t k = 0; k < p.size(); ++k) {
        const double t = static_cast<double>(k) / c.Rate;
        p[k] = std::sin(2 * Pi * c.ToneHz * t) * std::pow(10.0, -3.0 * t / c.T60);
    }
    TWaterfall w;
    const std::atomic<bool> stop{false};
    TWaterfallOptions o;
    ASSERT_TRUE(ComputeWaterfall(p, c.Rate, 0, o, w, stop));
    ASSERT_EQ(w.TimeMs.size(), 40u);
    ASSERT_EQ(w.FreqHz.front(), 20.0);
    ASSERT_EQ(w.FreqHz.back(), 300.0);
    const auto tone = static_cast<std::size_t>(c.ToneHz - 20.0);
    ASSERT_EQ(w.FreqHz[tone], c.ToneHz);
    for (std::size_t s = 0; s < w.TimeMs.size(); ++s) {
        std::size_t best = 0;
        for (std::size_t j = 0; j < w.FreqHz.size(); ++j) {
            if (w.At(s, j) > w.At(s, best)) {
                best = j;
            }
        }
        EXPECT_NEAR(w.FreqHz[best], c.ToneHz, 1.0) << "slice " << s;
        EXPECT_NEAR(w.At(s, tone), -60.0 * w.TimeMs[s] / 1000.0 / c.T60, 0.3) << "slice " << s;
    }
    // Far from the tone the level lies well below it (the window's sharp start spreads some of the
    // tone over every frequency).
    const std::size_t far = c.ToneHz - 20.0 > 300.0 - c.ToneHz ? 0 : w.FreqHz.size() - 1;
    EXPECT_LT(w.At(0, far), -30.0);
}

INSTANTIATE_TEST_SUITE_P(Tones, WaterfallTone,
                         ::testing::Values(TToneCase{100, 1.0, 48000}, TToneCase{57, 0.5, 8000},
                                           TToneCase{250, 2.0, 44100}));

TEST(Waterfall, RefusesNonsenseAndStops) {
    const std::vector<double> p(48000, 1.0);
    TWaterfall w;
    const std::atomic<bool> go{false};
    TWaterfallOptions o;
    o.HiHz = 30000;  // above half the rate
    EXPECT_FALSE(ComputeWaterfall(p, 48000, 0, o, w, go));
    o = TWaterfallOptions{};
    o.Slices = 0;
    EXPECT_FALSE(ComputeWaterfall(p, 48000, 0, o, w, go));
    const std::atomic<bool> stopped{true};
    EXPECT_FALSE(ComputeWaterfall(p, 48000, 0, TWaterfallOptions{}, w, stopped));
    EXPECT_TRUE(w.LevelDb.empty());
}

}  // namespace
}  // namespace zv
