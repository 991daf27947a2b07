// Frequency-response plot: level scale, grid placement, labels, curves and axes, checked on pixels of
// a rendered image.
#include "painting/afc_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include "painting_test_support.h"

namespace zv {
namespace {

using test::ExpectOpaqueLabel;
using test::Pixel;
using test::White;

constexpr TColor Silver = 0xC0C0C0;
constexpr TColor Black = 0x000000;
constexpr TColor Red = 0xFF0000;
constexpr TColor Blue = 0x0000FF;

constexpr int PlotW = 1158;
constexpr int PlotH = 534;
constexpr int FreeColumn = 600;  // no frequency line here in either axis mode

// State with the default grid (10..500 Hz, 400 linear steps) and no results.
std::unique_ptr<TAppState> MakeState() {
    auto state = std::make_unique<TAppState>();
    state->FreqLoHz = 10;
    state->FreqHiHz = 500;
    state->FreqPoints = 400;
    for (int a = 0; a <= 400; ++a) {
        state->FreqTable[static_cast<std::size_t>(a)] = 10.0 + 490.0 * a / 400;
    }
    state->AfcMax[0] = 123.0;  // left over from an earlier redraw
    state->AfcMin[0] = -123.0;
    return state;
}

// Ticks `slot` with stored extremes `max`/`min`, a flat curve at `level` and colour `color`.
void SetSlot(TAppState& state, std::array<TAfcPlotSlot, NumSlots>& slots, int slot, double max, double min,
             double level = 0.0, TColor color = Red) {
    const auto i = static_cast<std::size_t>(slot);
    slots[i] = {true, color};
    state.AfcMax[1 + i] = max;
    state.AfcMin[1 + i] = min;
    state.AfcLevel[i].fill(level);
}

QFont LabelFont(int pixelSize = 11) {
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    return font;
}

class AfcPlotTest : public ::testing::Test {
  protected:
    QImage Draw(bool logarithmic, const QFont& font = LabelFont(), int height = PlotH) {
        QImage image(PlotW, height, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);  // anything the plot leaves undrawn would show
        DrawAfcPlot(image, *State, Slots, logarithmic, font);
        return image;
    }

    std::unique_ptr<TAppState> State = MakeState();
    std::array<TAfcPlotSlot, NumSlots> Slots{};
};

// ---------------------------------------------------------------------------------------------------
// Level scale

struct TRange {
    int Slot;
    double Max;
    double Min;
};

struct TScaleCase {
    const char* Name;
    std::vector<TRange> Ticked;
    int Height;
    double Max, Min;  // range used, after widening
    int Step, Low, High;
    double K;
    int Base;
};

void PrintTo(const TScaleCase& c, std::ostream* os) {
    *os << c.Name;
}

class AfcPlotScaleTest : public ::testing::TestWithParam<TScaleCase> {};

TEST_P(AfcPlotScaleTest, ChoosesRangeGridAndScale) {
    const TScaleCase& c = GetParam();
    auto state = MakeState();
    std::array<TAfcPlotSlot, NumSlots> slots{};
    // An unticked slot with extreme values must not widen the range.
    state->AfcMax[1 + 15] = 1000.0;
    state->AfcMin[1 + 15] = -1000.0;
    for (const TRange& r : c.Ticked) {
        SetSlot(*state, slots, r.Slot, r.Max, r.Min);
    }

    const TAfcPlotScale s = ComputeAfcPlotScale(*state, slots, c.Height);
    EXPECT_DOUBLE_EQ(s.Max, c.Max);
    EXPECT_DOUBLE_EQ(s.Min, c.Min);
    EXPECT_EQ(s.Step, c.Step);
    EXPECT_EQ(s.Low, c.Low);
    EXPECT_EQ(s.High, c.High);
    EXPECT_DOUBLE_EQ(s.K, c.K);
    EXPECT_EQ(s.Base, c.Base);

    QImage image(PlotW, c.Height, QImage::Format_RGB32);
    DrawAfcPlot(image, *state, slots, true, LabelFont());
    EXPECT_DOUBLE_EQ(state->AfcMax[0], c.Max);
    EXPECT_DOUBLE_EQ(state->AfcMin[0], c.Min);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AfcPlotScaleTest,
    ::testing::Values(
        TScaleCase{"NoneTicked", {}, 534, 5, -5, 1, -6, 6, 474.0 / 12, 267},
        TScaleCase{"OneCurve", {{0, 73.2, 41.7}}, 534, 73.2, 41.7, 5, 35, 75, 474.0 / 40, 919},
        // The first ticked slot seeds the range (not +-5); later ones widen it.
        TScaleCase{"SeveralCurves", {{2, 70, 50}, {5, 65, 40}}, 534, 70, 40, 5, 35, 75, 474.0 / 40, 919},
        // div truncates toward zero: -7 div 5 = -1.
        TScaleCase{"NegativeMin", {{4, 20, -7.3}}, 534, 20, -7.3, 5, -10, 25, 474.0 / 35, 369},
        TScaleCase{"NegativeMinOnGridLine", {{4, 20, -10}}, 534, 20, -10, 5, -15, 25, 474.0 / 40, 326},
        TScaleCase{"FlatCurve", {{1, 60, 60}}, 534, 60.5, 59.5, 1, 59, 61, 474.0 / 2, 14487},
        // Halves round to even: nint(2.5) = 2, nint(12.5) = 12, nint(543.5) = 544.
        TScaleCase{"HalvesToEven", {{0, 12.5, 2.5}}, 534, 12.5, 2.5, 1, 1, 13, 474.0 / 12, 544},
        // Step thresholds are strict: k0 exactly 40, 20, 8 and 4 take the next coarser step.
        TScaleCase{"K0Is40", {{0, 10, 0}}, 460, 10, 0, 2, -2, 12, 400.0 / 14, 373},
        TScaleCase{"K0Is20", {{0, 10, 0}}, 260, 10, 0, 5, -5, 15, 200.0 / 20, 180},
        TScaleCase{"K0Is8", {{0, 10, 0}}, 140, 10, 0, 10, -10, 20, 80.0 / 30, 83},
        TScaleCase{"K0Is4", {{0, 10, 0}}, 100, 10, 0, 20, -20, 20, 40.0 / 40, 50}),
    [](const ::testing::TestParamInfo<TScaleCase>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------------------
// Grid

TEST_F(AfcPlotTest, LevelLinesSitOnTheirRowsAcrossThePlot) {
    // No slot ticked at H = 534: base 267, 39.5 px per dB, y(L) = 267 - nint(39.5 L).
    struct TRow {
        int Level;
        int Row;
    };
    const TRow rows[] = {{6, 30},   {5, 69},   {4, 109},  {3, 149},  {2, 188},  {1, 227}, {0, 267},
                         {-1, 307}, {-2, 346}, {-3, 385}, {-4, 425}, {-5, 465}, {-6, 504}};
    const QImage image = Draw(true);
    const QFont font = LabelFont();
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Level);
        if (r.Level == -6) {
            EXPECT_EQ(Pixel(image, FreeColumn, r.Row), Black);  // the lowest line lies under the level axis
        } else {
            for (int x : {62, FreeColumn, PlotW - 31}) {
                EXPECT_EQ(Pixel(image, x, r.Row), Silver) << "x " << x;
            }
            EXPECT_EQ(Pixel(image, FreeColumn, r.Row - 1), White);
            EXPECT_EQ(Pixel(image, FreeColumn, r.Row + 1), White);
            EXPECT_EQ(Pixel(image, 57, r.Row), White);  // starts at the frame
            EXPECT_EQ(Pixel(image, PlotW - 25, r.Row), White);
        }
        ExpectOpaqueLabel(image, font, {30, r.Row - 7}, QString::number(r.Level));
    }
}

struct TFreqLine {
    bool Logarithmic;
    int Hz;
    int Column;  // nint(t(f) * 1068) + 60
    bool Present;
};

void PrintTo(const TFreqLine& c, std::ostream* os) {
    *os << (c.Logarithmic ? "log " : "linear ") << c.Hz << " Hz";
}

class AfcPlotFreqLineTest : public AfcPlotTest, public ::testing::WithParamInterface<TFreqLine> {};

TEST_P(AfcPlotFreqLineTest, FrequencyLineFollowsAxisMode) {
    const TFreqLine& c = GetParam();
    const QImage image = Draw(c.Logarithmic);
    if (!c.Present) {
        EXPECT_EQ(Pixel(image, c.Column, 300), White);
        return;
    }
    for (int y : {31, 300, 500}) {
        EXPECT_EQ(Pixel(image, c.Column, y), Silver) << "y " << y;
    }
    EXPECT_EQ(Pixel(image, c.Column, 300), Silver);
    EXPECT_EQ(Pixel(image, c.Column - 1, 300), White);
    EXPECT_EQ(Pixel(image, c.Column + 1, 300), White);
    EXPECT_EQ(Pixel(image, c.Column, 25), White);  // the line ends at the frame
    EXPECT_EQ(Pixel(image, c.Column, PlotH - 27), White);
    ExpectOpaqueLabel(image, LabelFont(), {c.Column - 7, PlotH - 24}, QString::number(c.Hz));
}

INSTANTIATE_TEST_SUITE_P(Cases, AfcPlotFreqLineTest,
                         ::testing::Values(
                             // 100 Hz: log nint(ln 10 / ln 50 * 1068) + 60, linear nint(90 / 490 * 1068) + 60
                             TFreqLine{true, 100, 689, true}, TFreqLine{false, 100, 256, true},
                             TFreqLine{true, 20, 249, true}, TFreqLine{false, 20, 82, true},
                             // Above 100 Hz the lines step by 50 Hz (log) or 20 Hz (linear).
                             TFreqLine{true, 150, 799, true}, TFreqLine{false, 150, 365, false},
                             TFreqLine{false, 120, 300, true}, TFreqLine{true, 120, 738, false},
                             TFreqLine{true, 500, 1128, true}, TFreqLine{false, 500, 1128, true}),
                         [](const ::testing::TestParamInfo<TFreqLine>& info) {
                             return std::string(info.param.Logarithmic ? "Log" : "Linear") +
                                    std::to_string(info.param.Hz) + "Hz";
                         });

TEST_F(AfcPlotTest, AxisModeLeavesLevelRowsAlone) {
    SetSlot(*State, Slots, 0, 73.2, 41.7, 200.0);  // curve far above the image
    const QImage logImage = Draw(true);
    const QImage linImage = Draw(false);
    for (int y = 0; y < PlotH - 40; ++y) {  // down to the frequency labels
        ASSERT_EQ(Pixel(logImage, FreeColumn, y), Pixel(linImage, FreeColumn, y)) << "y " << y;
    }
}

TEST_F(AfcPlotTest, LabelsBlankTheirOwnBackground) {
    // With a large font the 450 Hz label reaches into the cell of the 500 Hz label drawn after it.
    const QFont font = LabelFont(40);
    const QImage image = Draw(true, font);
    const int x450 = 1099;
    const int x500 = 1128;
    ASSERT_GT(QFontMetrics(font).horizontalAdvance("450"), x500 - x450);
    ExpectOpaqueLabel(image, font, {x500 - 7, PlotH - 24}, "500");
}

// ---------------------------------------------------------------------------------------------------
// Curves and axes. With stored extremes 73.2 / 41.7 at H = 534: base 919, 11.85 px per dB.

TEST_F(AfcPlotTest, CurveStartsAtFrameLeftAndIsNotClipped) {
    // Level 77 lies at row 919 - nint(912.45) = 7, above the frame.
    for (bool logarithmic : {true, false}) {
        SCOPED_TRACE(logarithmic);
        SetSlot(*State, Slots, 0, 73.2, 41.7, 77.0, Red);
        const QImage image = Draw(logarithmic);
        EXPECT_EQ(Pixel(image, 60, 7), Red);
        EXPECT_EQ(Pixel(image, FreeColumn, 7), Red);
        EXPECT_EQ(Pixel(image, 57, 7), White);
        EXPECT_EQ(Pixel(image, FreeColumn, 10), White);
    }
}

TEST_F(AfcPlotTest, CurvePointsFollowFrequencyGrid) {
    // Flat at 50 dB (row 919 - nint(592.5) = 327) with one peak of 70 dB (row 919 - nint(829.5) = 89)
    // at grid point 200 = 255 Hz.
    struct TCase {
        bool Logarithmic;
        int PeakColumn;  // log nint(ln 25.5 / ln 50 * 1068) + 60, linear nint(245 / 490 * 1068) + 60
    };
    for (const TCase& c : {TCase{true, 944}, TCase{false, 594}}) {
        SCOPED_TRACE(c.Logarithmic);
        SetSlot(*State, Slots, 6, 73.2, 41.7, 50.0, Blue);
        State->AfcLevel[6][200] = 70.0;
        const QImage image = Draw(c.Logarithmic);
        EXPECT_EQ(Pixel(image, c.PeakColumn, 89), Blue);
        EXPECT_EQ(Pixel(image, c.PeakColumn, 85), White);
        EXPECT_EQ(Pixel(image, c.PeakColumn - 30, 89), Silver) << "level line 70 beside the peak";
        EXPECT_EQ(Pixel(image, 300 + 944 - c.PeakColumn, 327), Blue) << "flat part away from the peak";
    }
}

TEST_F(AfcPlotTest, LaterSlotCoversEarlierOne) {
    struct TCase {
        TColor Slot3;
        TColor Slot9;
    };
    for (const TCase& c : {TCase{Red, Blue}, TCase{Blue, Red}}) {
        Slots = {};
        SetSlot(*State, Slots, 3, 73.2, 41.7, 60.0, c.Slot3);
        SetSlot(*State, Slots, 9, 73.2, 41.7, 60.0, c.Slot9);
        // Unticked slot with a curve of its own at 52 dB (row 919 - nint(616.2) = 303).
        State->AfcLevel[5].fill(52.0);
        Slots[5].Color = Red;
        const QImage image = Draw(true);
        EXPECT_EQ(Pixel(image, FreeColumn, 919 - 711), c.Slot9);
        EXPECT_EQ(Pixel(image, FreeColumn, 303), White);
    }
}

TEST_F(AfcPlotTest, AxesAreBlackAndOnTop) {
    SetSlot(*State, Slots, 0, 73.2, 41.7, 60.0, Red);   // crosses the level axis at row 208
    SetSlot(*State, Slots, 1, 73.2, 41.7, 35.0, Blue);  // runs along the frequency axis (row 504)
    const QImage image = Draw(false);
    for (int y : {30, 208, 300, 504}) {
        EXPECT_EQ(Pixel(image, 60, y), Black) << "y " << y;
    }
    for (int x : {60, FreeColumn, PlotW - 31}) {
        EXPECT_EQ(Pixel(image, x, 504), Black) << "x " << x;
    }
    EXPECT_EQ(Pixel(image, 60, 25), White);
    EXPECT_EQ(Pixel(image, PlotW - 25, 504), White);
    EXPECT_EQ(Pixel(image, 63, 208), Red);
}

TEST_F(AfcPlotTest, UnboundedStoredLevelsStillGiveAWholePlot) {
    // A computed result is finite (where every path cancels it stores the silent floor), but a
    // project file may carry any double as a stored level or extreme. The level range is then held
    // finite, and the axes and the finite part of the curve are drawn as before.
    constexpr double Inf = std::numeric_limits<double>::infinity();
    struct TCase {
        const char* name;
        double max, min;
    };
    for (const TCase& c : {TCase{"minimum -inf", 70.0, -Inf}, TCase{"maximum +inf", Inf, 41.7},
                           TCase{"minimum NaN", 70.0, std::numeric_limits<double>::quiet_NaN()}}) {
        SCOPED_TRACE(c.name);
        Slots = {};
        SetSlot(*State, Slots, 0, c.max, c.min, 60.0, Red);
        State->AfcLevel[0][100] = -Inf;
        State->AfcLevel[0][101] = std::numeric_limits<double>::quiet_NaN();
        State->AfcLevel[0][102] = Inf;
        const QImage image = Draw(true);
        EXPECT_TRUE(std::isfinite(State->AfcMax[0]) && std::isfinite(State->AfcMin[0]))
            << State->AfcMax[0] << " " << State->AfcMin[0];
        EXPECT_EQ(Pixel(image, 60, 300), Black);
        EXPECT_EQ(Pixel(image, FreeColumn, 504), Black);
        // The flat part of the curve, at its row in the held range.
        const TAfcPlotScale scale = ComputeAfcPlotScale(*State, Slots, PlotH);
        const int row = scale.Base - static_cast<int>(std::nearbyint(60.0 * scale.K));
        ASSERT_TRUE(row > 0 && row < PlotH) << row;
        EXPECT_EQ(Pixel(image, FreeColumn, row), Red) << "row " << row;
    }
}

// Shown measurements widen the level range so that they stay in the frame: alone they set it,
// with ticked curves they extend it; gaps (NaN) and values past the grid's last point count for
// nothing.
TEST(AfcPlotScaleOverlays, ShownMeasurementsCountInTheRange) {
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* Name;
        bool Ticked;  // slot 0 ticked with range -3..3
        std::vector<double> Overlay;
        double Max, Min;
    } cases[] = {
        {"no curve, no overlay", false, {}, 5.0, -5.0},
        {"overlay alone sets the range", false, {NaN, -20.0, 12.0, NaN}, 12.0, -20.0},
        {"overlay widens a ticked curve downwards", true, {-20.0, 1.0}, 3.0, -20.0},
        {"overlay inside a ticked curve changes nothing", true, {-1.0, 1.0}, 3.0, -3.0},
        {"only gaps count for nothing", true, {NaN, NaN}, 3.0, -3.0},
        {"one flat overlay alone is widened by half a dB", false, {7.0, 7.0}, 7.5, 6.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto state = MakeState();
        std::array<TAfcPlotSlot, NumSlots> slots{};
        if (c.Ticked) {
            SetSlot(*state, slots, 0, 3.0, -3.0);
        }
        std::vector<TAfcPlotOverlay> overlays;
        if (!c.Overlay.empty()) {
            TAfcPlotOverlay o;
            o.Level = c.Overlay;
            overlays.push_back(o);
        }
        const TAfcPlotScale s = ComputeAfcPlotScale(*state, slots, PlotH, overlays);
        EXPECT_DOUBLE_EQ(s.Max, c.Max);
        EXPECT_DOUBLE_EQ(s.Min, c.Min);
        // The drawing uses the same range.
        QImage image(PlotW, PlotH, QImage::Format_RGB32);
        DrawAfcPlot(image, *state, slots, true, LabelFont(), overlays);
        EXPECT_DOUBLE_EQ(state->AfcMax[0], c.Max);
        EXPECT_DOUBLE_EQ(state->AfcMin[0], c.Min);
    }
    // A value beyond the grid's last point is not on the plot and does not count.
    auto state = MakeState();
    state->FreqPoints = 1;
    std::array<TAfcPlotSlot, NumSlots> slots{};
    TAfcPlotOverlay o;
    o.Level = {1.0, 2.0, 90.0};
    const TAfcPlotScale s = ComputeAfcPlotScale(*state, slots, PlotH, {o});
    EXPECT_DOUBLE_EQ(s.Max, 2.0);
    EXPECT_DOUBLE_EQ(s.Min, 1.0);
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
