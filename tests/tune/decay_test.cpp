// Decay figures: a synthetic exponential decay of known T60 comes back from every band and every
// fit; the fit's range rules; the octave filter passes its band and stops the others; and the
// image model's own decay falls faster with lower walls.
#include "tune/decay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tune/impulse_response.h"
#include "tune/room_modes.h"

namespace zv {
namespace {

constexpr double Pi = 3.141592653589793;

// One tone at each band's centre, all under an exponential envelope falling 60 dB in t60 seconds,
// `seconds` long. (Band-limited noise would do as well only on average: over a few tenths of a
// second its energy in the lowest band wanders by more than the 2 % asked of the figures.)
std::vector<double> DecayingTones(double t60, double rate, double seconds) {
    std::vector<double> p(static_cast<std::size_t>(seconds * rate));
    const double perSample = std::log(1000.0) / (t60 * rate);  // amplitude falls 60 dB over t60
    for (std::size_t k = 0; k < p.size(); ++k) {
        const double t = static_cast<double>(k) / rate;
        double sum = 0;
        for (double f : DecayBandsHz) {
            sum += std::sin(2 * Pi * f * t + f / 7);
        }
        p[k] = sum * std::exp(-perSample * static_cast<double>(k));
    }
    return p;
}

struct TSyntheticCase {
    const char* Name;
    double T60;
    double Rate;
};

class SyntheticDecay : public ::testing::TestWithParam<TSyntheticCase> {};

// Every band's EDT, T20 and T30 come back within 2 % of the decay's T60, with correlations near -1.
TEST_P(SyntheticDecay, GivesItsReverberationTimeInEveryBand) {
    const TSyntheticCase& c = GetParam();
    const TDecayFigures f = ComputeDecay(DecayingTones(c.T60, c.Rate, 1.5 * c.T60), c.Rate);
    ASSERT_EQ(f.Bands.size(), DecayBandsHz.size());
    for (const TBandDecay& b : f.Bands) {
        ASSERT_TRUE(b.Filtered) << b.CentreHz;
        for (const TDecayFit* fit : {&b.Edt, &b.T20, &b.T30}) {
            ASSERT_TRUE(fit->Valid) << b.CentreHz;
            EXPECT_NEAR(fit->Seconds, c.T60, 0.02 * c.T60) << b.CentreHz << " Hz band";
            EXPECT_LT(fit->Correlation, -0.99) << b.CentreHz;
        }
        ASSERT_FALSE(b.CurveDb.empty());
        EXPECT_NEAR(b.CurveDb.front(), 0.0, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Decays, SyntheticDecay,
                         ::testing::Values(TSyntheticCase{"t60_08_at_48k", 0.8, 48000},
                                           TSyntheticCase{"t60_2_at_8k", 2.0, 8000},
                                           TSyntheticCase{"t60_15_at_44k1", 1.5, 44100}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A straight line of known slope: the fit's time and a correlation of exactly -1; a curve that
// stops short of the range's end, or rises, gives no figure.
TEST(FitDecay, FollowsTheRangeRules) {
    std::vector<double> line(1000);
    for (std::size_t i = 0; i < line.size(); ++i) {
        line[i] = -0.1 * static_cast<double>(i);  // -100 dB/s at 1 ms per point
    }
    const TDecayFit t30 = FitDecay(line, 0.001, -5, -35);
    ASSERT_TRUE(t30.Valid);
    EXPECT_NEAR(t30.Seconds, 0.6, 1e-9);
    EXPECT_NEAR(t30.Correlation, -1.0, 1e-12);

    line.resize(300);  // reaches only -29.9 dB
    EXPECT_FALSE(FitDecay(line, 0.001, -5, -35).Valid);
    EXPECT_TRUE(FitDecay(line, 0.001, -5, -25).Valid);
    const std::vector<double> flat(1000, 0.0);
    EXPECT_FALSE(FitDecay(flat, 0.001, 0, -10).Valid);
}

struct TBandCase {
    double CentreHz;
    double ToneHz;
    double MinDb, MaxDb;  // the tone's level after the filter
};

class OctaveBand : public ::testing::TestWithParam<TBandCase> {};

// A steady tone keeps its level at the band's centre, loses 3 dB at its edges and is stopped an
// octave and more outside.
TEST_P(OctaveBand, PassesItsBandAndStopsTheOthers) {
    const TBandCase& c = GetParam();
    const double rate = 8000;
    std::vector<double> p(static_cast<std::size_t>(4 * rate));
    for (std::size_t k = 0; k < p.size(); ++k) {
        p[k] = std::sin(2 * Pi * c.ToneHz * static_cast<double>(k) / rate);
    }
    ASSERT_TRUE(OctaveFilter(p, rate, c.CentreHz));
    double energy = 0;  // over the middle two seconds, away from the ends
    for (std::size_t k = p.size() / 4; k < 3 * p.size() / 4; ++k) {
        energy += p[k] * p[k];
    }
    const double db = 10 * std::log10(energy / (p.size() / 2) * 2);
    EXPECT_GE(db, c.MinDb) << c.ToneHz;
    EXPECT_LE(db, c.MaxDb) << c.ToneHz;
}

INSTANTIATE_TEST_SUITE_P(Tones, OctaveBand,
                         ::testing::Values(TBandCase{63, 63, -0.2, 0.1},
                                           TBandCase{125, 125 / std::sqrt(2.0), -3.3, -2.7},
                                           TBandCase{125, 125 * std::sqrt(2.0), -3.3, -2.7},
                                           TBandCase{250, 62.5, -80, -30}, TBandCase{31.5, 126, -80, -30}));

TEST(OctaveBand, RefusesABandTooCloseToHalfTheRate) {
    std::vector<double> p(100, 1.0);
    EXPECT_FALSE(OctaveFilter(p, 700, 250));
    EXPECT_EQ(p, std::vector<double>(100, 1.0));
}

// The room's own decay: a 6 x 5 x 3 m room with equal walls. Lower walls ring shorter, and the whole
// band's T30 lies within a factor of two of Eyring's estimate (the image model's decay bends: paths
// along an axis reflect less often than the diffuse field assumes).
TEST(RoomDecay, LowerWallsRingShorter) {
    double previous = 0;
    for (double wall : {0.6, 0.75, 0.85}) {
        TIrInput in;
        in.Project.RoomX = 6000;
        in.Project.RoomY = 5000;
        in.Project.RoomZ = 3000;
        for (double& w : in.Project.ReflW) {
            w = wall;
        }
        in.Project.Mic[0] = TMicrophone{2300, 1900, 1200};
        in.Project.LS[0][0] = TLoudspeaker{400, 300, 250, 1.0, 0.0};
        in.RateHz = 4000;
        in.CutoffHz = 500;
        TIrResult r;
        const std::atomic<bool> stop{false};
        ASSERT_EQ(ComputeImpulseResponse(in, r, nullptr, stop), TIrOutcome::Done);
        const TDecayFigures f = ComputeDecay(r.Pressure, r.RateHz);
        const TDecayFit& t30 = f.Bands[0].T30;
        ASSERT_TRUE(t30.Valid) << wall;
        const TReverbEstimate eyring = EstimateReverb(in.Project, in.SpeedSound);
        ASSERT_TRUE(eyring.EyringS.has_value());
        std::printf("walls %.2f: T30 %.3f s (r %.4f), Eyring %.3f s, Sabine %.3f s\n", wall, t30.Seconds,
                    t30.Correlation, *eyring.EyringS, *eyring.SabineS);
        EXPECT_GT(t30.Seconds, previous) << wall;
        EXPECT_GT(t30.Seconds, 0.5 * *eyring.EyringS) << wall;
        EXPECT_LT(t30.Seconds, 2.0 * *eyring.EyringS) << wall;
        previous = t30.Seconds;
    }
}

}  // namespace
}  // namespace zv
