#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tune/room_modes.h"

namespace zv {
namespace {

// Frequencies below are worked by hand from c/2 sqrt((nx/X)^2 + ...) and rounded to 1e-4 Hz;
// the bound 1e-3 Hz covers that rounding only.
constexpr double HzTolerance = 1e-3;

struct ExpectedMode {
    int Nx, Ny, Nz;
    TModeKind Kind;
    double FreqHz;
};

TEST(RoomModes, ListUpTo70HzOfA5x4x3Room) {
    // 5 x 4 x 3 m, c = 343 m/s: c/2 = 171.5.
    const std::vector<ExpectedMode> expected = {
        {1, 0, 0, TModeKind::Axial, 34.3},          // 171.5 / 5
        {0, 1, 0, TModeKind::Axial, 42.875},        // 171.5 / 4
        {1, 1, 0, TModeKind::Tangential, 54.9068},  // 171.5 sqrt(1/25 + 1/16)
        {0, 0, 1, TModeKind::Axial, 57.1667},       // 171.5 / 3
        {1, 0, 1, TModeKind::Tangential, 66.6672},  // 171.5 sqrt(1/25 + 1/9)
        {2, 0, 0, TModeKind::Axial, 68.6},          // 2 * 34.3
    };
    const TModeList list = RoomModes(5000, 4000, 3000, 343, 70);
    ASSERT_FALSE(list.TooMany);
    ASSERT_EQ(list.Modes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const TRoomMode& m = list.Modes[i];
        EXPECT_EQ(m.Nx, expected[i].Nx);
        EXPECT_EQ(m.Ny, expected[i].Ny);
        EXPECT_EQ(m.Nz, expected[i].Nz);
        EXPECT_EQ(m.Kind, expected[i].Kind);
        EXPECT_NEAR(m.FreqHz, expected[i].FreqHz, HzTolerance);
    }
}

TEST(RoomModes, ObliqueModeAndSpeedScaling) {
    // (1,1,1) of the 5 x 4 x 3 room: 171.5 sqrt(1/25 + 1/16 + 1/9) = 79.2640 Hz; the first
    // oblique mode. At c = 686 every frequency doubles.
    for (const double speed : {343.0, 686.0}) {
        SCOPED_TRACE(speed);
        const TModeList list = RoomModes(5000, 4000, 3000, speed, 80 * speed / 343);
        std::vector<TRoomMode> oblique;
        for (const TRoomMode& m : list.Modes) {
            if (m.Kind == TModeKind::Oblique) {
                oblique.push_back(m);
            }
        }
        ASSERT_EQ(oblique.size(), 1u);
        EXPECT_EQ(oblique[0].Nx + oblique[0].Ny + oblique[0].Nz, 3);
        EXPECT_NEAR(oblique[0].FreqHz, 79.2640 * speed / 343, HzTolerance * speed / 343);
    }
}

TEST(RoomModes, UpperLimitIsInclusive) {
    // 4.25 m at c = 340: the first axial mode lies at exactly 340 / 8.5 = 40 Hz (all exact in
    // binary), so the limit decides on the mode itself.
    EXPECT_EQ(RoomModes(4250, 1000, 1000, 340, 40).Modes.size(), 1u);
    EXPECT_TRUE(RoomModes(4250, 1000, 1000, 340, 39.999).Modes.empty());
}

TEST(RoomModes, ModesAreSortedAndEachTripleAppearsOnce) {
    const TModeList list = RoomModes(7300, 5100, 2900, 343, 300);
    ASSERT_FALSE(list.Modes.empty());
    for (std::size_t i = 1; i < list.Modes.size(); ++i) {
        const TRoomMode& a = list.Modes[i - 1];
        const TRoomMode& b = list.Modes[i];
        EXPECT_LE(a.FreqHz, b.FreqHz);
        EXPECT_FALSE(a.Nx == b.Nx && a.Ny == b.Ny && a.Nz == b.Nz);
    }
    for (const TRoomMode& m : list.Modes) {
        const double f = 171.5 * std::hypot(m.Nx / 7.3, m.Ny / 5.1, m.Nz / 2.9);
        EXPECT_NEAR(m.FreqHz, f, 1e-9);
        EXPECT_LE(m.FreqHz, 300.0);
    }
}

TEST(RoomModes, UnusableInputGivesNoModes) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double X, Y, Z, Speed, Hi;
    };
    for (const Case& c : std::vector<Case>{{0, 4000, 3000, 343, 100},
                                           {5000, -4000, 3000, 343, 100},
                                           {5000, 4000, nan, 343, 100},
                                           {inf, 4000, 3000, 343, 100},
                                           {5000, 4000, 3000, 0, 100},
                                           {5000, 4000, 3000, 343, 0},
                                           {5000, 4000, 3000, 343, nan}}) {
        const TModeList list = RoomModes(c.X, c.Y, c.Z, c.Speed, c.Hi);
        EXPECT_TRUE(list.Modes.empty()) << c.X << ' ' << c.Y << ' ' << c.Z << ' ' << c.Speed << ' ' << c.Hi;
        EXPECT_FALSE(list.TooMany);
    }
}

TEST(RoomModes, HugeRequestIsRefusedNotEnumerated) {
    // A 100 m cube to 20 kHz would try about 2e12 triples.
    const TModeList list = RoomModes(100000, 100000, 100000, 343, 20000);
    EXPECT_TRUE(list.TooMany);
    EXPECT_TRUE(list.Modes.empty());
}

TRoomProject Room5x4x3(const double (&walls)[6]) {
    TRoomProject p{};
    p.RoomX = 5000;
    p.RoomY = 4000;
    p.RoomZ = 3000;
    for (int w = 0; w < 6; ++w) {
        p.ReflW[w] = walls[w];
    }
    return p;
}

// Hand-worked for the 5 x 4 x 3 m room (V = 60 m^3; S = 94 m^2: front and back 5 x 3, right and
// left 4 x 3, top and bottom 5 x 4) at c = 343, with 24 ln 10 = 55.26204:
// - every wall R = 0.5: alpha = 0.75, A = 70.5; Sabine 55.26204 * 60 / (343 * 70.5) = 0.137118 s;
//   Eyring 3315.722 / (343 * 94 ln 4) = 0.074182 s; Schroeder 2000 sqrt(0.074182 / 60) = 70.324 Hz.
// - walls in file order front 0.9, back 0.8, right 0.7, left 0.6, top 0, bottom 0.95 (a sign
//   does not matter: bottom -0.95 absorbs as 0.95): A = 15*0.19 + 15*0.36 + 12*0.51 + 12*0.64 +
//   20*1 + 20*0.0975 = 44.0 m^2; Sabine 0.219701 s; Eyring 3315.722 / (343 * -94 ln(50/94))
//   = 0.162907 s; Schroeder 104.214 Hz. Swapping any two wall areas changes A.
TEST(Reverb, SabineEyringAndSchroederMatchHandWorkedValues) {
    struct Case {
        double Walls[6];
        double Absorption, Sabine, Eyring, Schroeder;
    };
    const Case cases[] = {
        {{0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 70.5, 0.137118, 0.074182, 70.324},
        {{0.9, 0.8, 0.7, 0.6, 0.0, -0.95}, 44.0, 0.219701, 0.162907, 104.214},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Absorption);
        const TReverbEstimate e = EstimateReverb(Room5x4x3(c.Walls), 343);
        EXPECT_NEAR(e.VolumeM3, 60.0, 1e-12);
        EXPECT_NEAR(e.SurfaceM2, 94.0, 1e-12);
        EXPECT_NEAR(e.AbsorptionM2, c.Absorption, 1e-9);
        ASSERT_TRUE(e.SabineS && e.EyringS && e.SchroederHz);
        // The expected values carry six significant digits.
        EXPECT_NEAR(*e.SabineS, c.Sabine, 1e-6);
        EXPECT_NEAR(*e.EyringS, c.Eyring, 1e-6);
        EXPECT_NEAR(*e.SchroederHz, c.Schroeder, 1e-3);
    }
}

TEST(Reverb, SabineConstantFollowsTheSpeedOfSound) {
    // T A / V = 24 ln 10 / c: 0.16111 s/m at 343 m/s, the textbook 0.161.
    const double walls[6] = {0.3, 0.3, 0.3, 0.3, 0.3, 0.3};
    const TReverbEstimate e = EstimateReverb(Room5x4x3(walls), 343);
    ASSERT_TRUE(e.SabineS);
    EXPECT_NEAR(*e.SabineS * e.AbsorptionM2 / e.VolumeM3, 0.161114, 1e-6);
}

TEST(Reverb, EdgeCasesLeaveFiguresUnset) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* Name;
        double Walls[6];
        double RoomX;
        double Speed;
        bool Sabine, Eyring, Schroeder;
    };
    const Case cases[] = {
        // Every wall absorbs everything: Eyring gives no reverberation at all, Sabine a finite time.
        {"all absorbing", {0, 0, 0, 0, 0, 0}, 5000, 343, true, true, false},
        {"all reflecting", {1, 1, 1, 1, 1, -1}, 5000, 343, false, false, false},
        {"gain at a wall", {0.5, 0.5, 1.2, 0.5, 0.5, 0.5}, 5000, 343, false, false, false},
        {"undefined wall", {0.5, nan, 0.5, 0.5, 0.5, 0.5}, 5000, 343, false, false, false},
        {"no room", {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 0, 343, false, false, false},
        {"no speed", {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 5000, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRoomProject p = Room5x4x3(c.Walls);
        p.RoomX = c.RoomX;
        const TReverbEstimate e = EstimateReverb(p, c.Speed);
        EXPECT_EQ(e.SabineS.has_value(), c.Sabine);
        EXPECT_EQ(e.EyringS.has_value(), c.Eyring);
        EXPECT_EQ(e.SchroederHz.has_value(), c.Schroeder);
        if (e.EyringS) {
            EXPECT_EQ(*e.EyringS, 0.0);
        }
    }
}

}  // namespace
}  // namespace zv
