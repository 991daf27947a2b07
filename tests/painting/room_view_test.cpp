// Room view: the projection and its fit, the axes and their letters, the room outline, the dimension
// texts, the elements with their selection rings and the microphone-line preview, checked on pixels
// of a rendered image.
#include "painting/room_view.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>

#include "painting_test_support.h"

namespace zv {
namespace {

using test::ExpectOpaqueLabel;
using test::Pixel;
using test::White;

constexpr TColor Black = 0x000000;
constexpr TColor Silver = 0xC0C0C0;
constexpr TColor Grey = 0x808080;
constexpr TColor LightGrey = 0xA0A0A0;
constexpr TColor Red = 0xFF0000;
constexpr TColor Blue = 0x0000FF;
constexpr TColor Green = 0x00AA00;
constexpr TColor Yellow = 0xFFFF00;

// The worked case: a 5000 x 4000 x 3000 mm room in 1150 x 534 px. The height binds, so the scale is
// 434 / 5000 px/mm and the origin (nint(173.6) + 50, nint(260.4) + 50) = (224, 310).
constexpr int ViewW = 1150;
constexpr int ViewH = 534;
constexpr double WorkedScale = 434.0 / 5000.0;

std::unique_ptr<TAppState> MakeState(double x = 5000, double y = 4000, double z = 3000) {
    auto state = std::make_unique<TAppState>();
    state->Project.RoomX = x;
    state->Project.RoomY = y;
    state->Project.RoomZ = z;
    return state;
}

QFont ViewFont(int pixelSize = 11) {
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    return font;
}

QFont BoldFont(int pixelSize = 11) {
    QFont font = ViewFont(pixelSize);
    font.setBold(true);
    return font;
}

TColor Pixel(const QImage& image, QPoint p) {
    return Pixel(image, p.x(), p.y());
}

struct TView {
    QImage Image;
    TRoomProjection Projection;

    QPoint At(double x, double y, double z) const {
        return {ScreenX(Projection, x, y, z), ScreenY(Projection, x, y, z)};
    }
};

TView Draw(const TAppState& state, const TRoomViewInput& input, const QFont& font = ViewFont(),
           int width = ViewW, int height = ViewH) {
    TView view;
    view.Image = QImage(width, height, QImage::Format_RGB32);
    view.Image.fill(Qt::darkGreen);  // anything the view leaves undrawn would show
    DrawRoomView(view.Image, state, input, font, view.Projection);
    return view;
}

// `text` turned `degrees` counter-clockwise about the top-left corner `anchor` of its cell must
// appear in the view, ink for ink, without a background of its own.
void ExpectTurnedLabel(const QImage& view, const QFont& font, QPoint anchor, int degrees,
                       const QString& text) {
    SCOPED_TRACE(text.toStdString() + " at " + std::to_string(degrees) + " degrees");
    QImage alone(view.size(), QImage::Format_RGB32);
    alone.fill(Qt::white);
    const QFontMetrics metrics(font, &alone);
    {
        QPainter painter(&alone);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.translate(anchor);
        painter.rotate(-degrees);
        painter.drawText(QPoint(0, metrics.ascent()), text);
    }
    QRect ink;
    for (int y = 0; y < alone.height(); ++y) {
        for (int x = 0; x < alone.width(); ++x) {
            if (Pixel(alone, x, y) != White) {
                ink |= QRect(x, y, 1, 1);
                ASSERT_EQ(Pixel(view, x, y), Pixel(alone, x, y)) << "at " << x << "," << y;
            }
        }
    }
    ASSERT_FALSE(ink.isEmpty()) << "the text left no mark";
    // Where the turned text must lie relative to its anchor, independently of how it was drawn.
    const int advance = metrics.horizontalAdvance(text);
    switch (degrees) {
        case 0:  // to the right of and below the anchor
            EXPECT_GE(ink.left(), anchor.x());
            EXPECT_GE(ink.top(), anchor.y());
            EXPECT_GT(ink.width(), ink.height());
            break;
        case 90:  // reading upwards from the anchor
            EXPECT_GE(ink.left(), anchor.x());
            EXPECT_LE(ink.bottom(), anchor.y());
            EXPECT_GT(ink.height(), advance / 2);
            EXPECT_GT(ink.height(), ink.width());
            break;
        case 45:  // reading up and to the right from the anchor
            EXPECT_GE(ink.left(), anchor.x() - 1);
            EXPECT_LT(ink.top(), anchor.y() - advance / 2);
            EXPECT_GT(ink.right(), anchor.x() + advance / 2);
            break;
        default:
            FAIL() << "no expectation for this angle";
    }
}

// ---------------------------------------------------------------------------------------------------
// Projection

struct TScreenCase {
    const char* Name;
    double Scale;
    QPoint Origin;
    double X, Y, Z;
    int Sx, Sy;
};

void PrintTo(const TScreenCase& c, std::ostream* os) {
    *os << c.Name;
}

class RoomProjectionScreenTest : public ::testing::TestWithParam<TScreenCase> {};

TEST_P(RoomProjectionScreenTest, RoundsScaledOffsetHalfToEven) {
    const TScreenCase& c = GetParam();
    const TRoomProjection view{c.Scale, c.Origin};
    EXPECT_EQ(ScreenX(view, c.X, c.Y, c.Z), c.Sx);
    EXPECT_EQ(ScreenY(view, c.X, c.Y, c.Z), c.Sy);
}

INSTANTIATE_TEST_SUITE_P(
    Room, RoomProjectionScreenTest,
    ::testing::Values(
        // x - y/2 and y/2 - z at half a pixel: 0.5 -> 0, 1.5 -> 2, -0.5 -> 0, 2.5 -> 2, -1.5 -> -2.
        TScreenCase{"HalfGoesDown", 1.0, {0, 0}, 0.5, 0, -0.5, 0, 0},
        TScreenCase{"OneAndAHalfGoesUp", 1.0, {0, 0}, 1.5, 0, -1.5, 2, 2},
        TScreenCase{"MinusHalfGoesToZero", 1.0, {0, 0}, -0.5, 0, 0.5, 0, 0},
        TScreenCase{"TwoAndAHalfGoesDown", 1.0, {0, 0}, 2.5, 0, -2.5, 2, 2},
        TScreenCase{"DepthAtHalfScale", 1.0, {0, 0}, 0, 3, 0, -2, 2},
        // The offset is rounded before the origin is added: 101 + nint(0.5), not nint(101.5).
        TScreenCase{"OriginAddedAfterRounding", 1.0, {101, 7}, 0.5, 0, -0.5, 101, 7},
        TScreenCase{"ScaledOffset", 0.25, {10, 20}, 6, 0, -2, 12, 20},
        // The worked case: the far left floor point and the front ceiling.
        TScreenCase{"WorkedFarLeft", WorkedScale, {224, 310}, 0, 4000, 0, 50, 484},
        TScreenCase{"WorkedFrontCeiling", WorkedScale, {224, 310}, 0, 0, 3000, 224, 50},
        TScreenCase{"WorkedBackTopRight", WorkedScale, {224, 310}, 5000, 4000, 3000, 484, 223}),
    [](const ::testing::TestParamInfo<TScreenCase>& info) { return std::string(info.param.Name); });

TEST(RoomProjectionTest, FarPointsStayFarWithoutOverflow) {
    const TRoomProjection view{1.0, {100, 200}};
    const double huge = 1e300;
    EXPECT_GT(ScreenX(view, huge, 0, 0), 1'000'000);
    EXPECT_LT(ScreenX(view, -huge, 0, 0), -1'000'000);
    EXPECT_LT(ScreenY(view, 0, 0, huge), -1'000'000);
    EXPECT_GT(ScreenY(view, 0, 0, -huge), 1'000'000);
}

struct TFitCase {
    const char* Name;
    double X, Y, Z;
    int W, H;
    double Scale;
    QPoint Origin;
};

void PrintTo(const TFitCase& c, std::ostream* os) {
    *os << c.Name;
}

class RoomProjectionFitTest : public ::testing::TestWithParam<TFitCase> {};

TEST_P(RoomProjectionFitTest, FitsRoomIntoImage) {
    const TFitCase& c = GetParam();
    const auto state = MakeState(c.X, c.Y, c.Z);
    const TRoomProjection fit = FitRoomView(state->Project, c.W, c.H);
    EXPECT_DOUBLE_EQ(fit.ViewScale, c.Scale);
    EXPECT_EQ(fit.ViewOrigin, c.Origin);

    // The redraw leaves behind the projection that pointer hit-testing uses.
    for (int tab : {0, 1, 2}) {
        SCOPED_TRACE(tab);
        TRoomViewInput input;
        input.Tab = tab;
        const TView view = Draw(*state, input, ViewFont(), c.W, c.H);
        EXPECT_DOUBLE_EQ(view.Projection.ViewScale, c.Scale);
        EXPECT_EQ(view.Projection.ViewOrigin, c.Origin);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Room, RoomProjectionFitTest,
    ::testing::Values(
        // 7000 / 5000 = 1.4 is below 1050 / 434: the height binds.
        TFitCase{"WorkedCase", 5000, 4000, 3000, ViewW, ViewH, WorkedScale, {224, 310}},
        // 12000 / 5000 = 2.4 is just below 1050 / 434 = 2.419: still the height.
        TFitCase{"NearlyWidthBound", 10000, 4000, 3000, ViewW, ViewH, WorkedScale, {224, 310}},
        // 21000 / 2000 = 10.5 is above 1050 / 434: the width binds, 1050 / 21000 = 0.05 px/mm.
        TFitCase{"WidthBinds", 20000, 2000, 1000, ViewW, ViewH, 0.05, {100, 100}},
        // Scale 500 / 1000 = 0.5: nint(2.5) = 2 and nint(497.5) = 498.
        TFitCase{"OriginHalvesToEven", 1000, 10, 995, ViewW, 600, 0.5, {52, 548}},
        // No volume: the origin sits at (W div 3, H div 2).
        TFitCase{"ZeroRoom", 0, 0, 0, ViewW, ViewH, 0.0, {383, 267}},
        TFitCase{"ZeroDepth", 5000, 0, 3000, ViewW, ViewH, 0.0, {383, 267}},
        TFitCase{"ZeroRoomOddSize", 0, 0, 0, 1151, 535, 0.0, {383, 267}},
        // No room for the margins: fitting would divide by zero or mirror the room.
        TFitCase{"ImageWithoutMarginRoom", 5000, 4000, 3000, 90, 100, 0.0, {30, 50}},
        TFitCase{"ImageJustTooLow", 5000, 4000, 3000, ViewW, 100, 0.0, {383, 50}}),
    [](const ::testing::TestParamInfo<TFitCase>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------------------
// Axes, letters and dimensions

TEST(RoomViewAxesTest, WorkedCaseAxesAndLetters) {
    const auto state = MakeState();
    const TView view = Draw(*state, {});
    const QImage& image = view.Image;
    // Axis ends: x at (nint(7000 * S) + 75, 310) = (683, 310), z at (224, 30), y at (30, 504).
    for (QPoint p : {QPoint(670, 310), QPoint(683, 310), QPoint(224, 30), QPoint(224, 45), QPoint(30, 504),
                     QPoint(40, 494)}) {
        EXPECT_EQ(Pixel(image, p), Black) << p.x() << "," << p.y();
    }
    EXPECT_EQ(Pixel(image, 686, 310), White);
    EXPECT_EQ(Pixel(image, 224, 310), Silver) << "the outline covers the origin";

    // The cell of "O" at (213, 299) is crossed by the outline; the zero room shows it whole.
    const QFont bold = BoldFont();
    ExpectOpaqueLabel(image, bold, {688, 304}, "X");
    ExpectOpaqueLabel(image, bold, {20, 504}, "Y");
    ExpectOpaqueLabel(image, bold, {220, 15}, "Z");
}

TEST(RoomViewAxesTest, WorkedCaseDimensionTexts) {
    const auto state = MakeState();
    const TView view = Draw(*state, {});
    // h = nint(173.6) = 174: height beside the back-left edge, depth at the top-back-left corner
    // (nint(310 - 260.4 + 173.6) - 13 = 210), width above the top-front edge (nint(49.6) - 15 = 35).
    ExpectTurnedLabel(view.Image, BoldFont(), {34, 480}, 90, QString::fromUtf8("3000мм"));
    ExpectTurnedLabel(view.Image, BoldFont(), {40, 210}, 45, QString::fromUtf8("4000мм"));
    ExpectTurnedLabel(view.Image, BoldFont(), {229, 35}, 0, QString::fromUtf8("5000мм"));
}

struct TNumberCase {
    const char* Name;
    double Width;
    char Separator;
    const char* Text;
};

void PrintTo(const TNumberCase& c, std::ostream* os) {
    *os << c.Name;
}

class RoomViewNumberTest : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(RoomViewNumberTest, WritesDimensionInGeneralForm) {
    const TNumberCase& c = GetParam();
    // Narrower than the worked room, so the height still binds and the width text stays at (229, 35).
    const auto state = MakeState(c.Width, 4000, 3000);
    TRoomViewInput input;
    input.DecimalSeparator = c.Separator;
    const TView view = Draw(*state, input);
    ASSERT_EQ(view.Projection.ViewOrigin, QPoint(224, 310));
    ExpectTurnedLabel(view.Image, BoldFont(), {229, 35}, 0, QString::fromUtf8(c.Text));
}

INSTANTIATE_TEST_SUITE_P(
    Room, RoomViewNumberTest,
    ::testing::Values(TNumberCase{"Comma", 2500.25, ',', "2500,25мм"},
                      TNumberCase{"Dot", 2500.25, '.', "2500.25мм"},
                      TNumberCase{"FifteenSignificantDigits", 1234.56789012345678, ',', "1234,56789012346мм"},
                      TNumberCase{"Whole", 4999, ',', "4999мм"}),
    [](const ::testing::TestParamInfo<TNumberCase>& info) { return std::string(info.param.Name); });

TEST(RoomViewAxesTest, AxisLettersBlankTheirCells) {
    // With a large font the cell of "O" reaches over the x axis right of the origin.
    const auto state = MakeState(0, 0, 0);
    const QFont font = ViewFont(40);
    const TView view = Draw(*state, {}, font);
    const QFont bold = BoldFont(40);
    ASSERT_GT(QFontMetrics(bold).horizontalAdvance("O"), 11 + 3);
    ExpectOpaqueLabel(view.Image, bold, {383 - 11, 267 - 11}, "O");
}

// ---------------------------------------------------------------------------------------------------
// Zero room and other tabs

TEST(RoomViewZeroRoomTest, ShowsAxesAroundFixedOriginOnly) {
    // Right after start-up: one listed loudspeaker and microphone, both at the origin.
    auto state = MakeState(0, 0, 0);
    state->Project.LS[0][0].Amp = 1.0;
    state->MultiSelect = true;
    TRoomViewInput input;
    input.Tab = 1;
    input.LoudspeakerCount = 1;
    input.LoudspeakerSelected.set(0);
    input.MicrophoneCount = 1;
    input.MicrophoneSelected.set(0);
    const TView view = Draw(*state, input);
    const QImage& image = view.Image;

    // Origin (1150 div 3, 534 div 2) = (383, 267); x axis to (1120, 267), z axis to (383, 30) and the
    // y axis cut at the bottom: (383 + 30 - 267, 504) = (146, 504).
    for (QPoint p : {QPoint(384, 267), QPoint(700, 267), QPoint(1120, 267), QPoint(383, 266), QPoint(383, 30),
                     QPoint(250, 400), QPoint(146, 504)}) {
        EXPECT_EQ(Pixel(image, p), Black) << p.x() << "," << p.y();
    }
    EXPECT_EQ(Pixel(image, 1123, 267), White);
    EXPECT_EQ(Pixel(image, 383, 270), White) << "no element at the origin";
    ExpectOpaqueLabel(image, BoldFont(), {372, 256}, "O");
    ExpectOpaqueLabel(image, BoldFont(), {1125, 261}, "X");
    ExpectOpaqueLabel(image, BoldFont(), {136, 504}, "Y");
    ExpectOpaqueLabel(image, BoldFont(), {379, 15}, "Z");

    // Neither dimension texts nor elements: another zero room without elements looks the same.
    const auto other = MakeState(0, 4000, 3000);
    const TView empty = Draw(*other, {});
    EXPECT_TRUE(image == empty.Image);
}

class RoomViewOtherTabTest : public ::testing::TestWithParam<int> {};

TEST_P(RoomViewOtherTabTest, ClearsImageAndKeepsProjection) {
    auto state = MakeState();
    state->Project.LS[0][0] = {1000, 1000, 1000, 1.0, 0.0};
    state->MultiSelect = true;
    state->MicLineMode = true;
    TRoomViewInput input;
    input.Tab = GetParam();
    input.LoudspeakerCount = 1;
    input.MicrophoneCount = 1;
    QImage image(ViewW, ViewH, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    TRoomProjection view{1.25, {7, 9}};  // from an earlier redraw on a room tab
    DrawRoomView(image, *state, input, ViewFont(), view);

    QImage white(ViewW, ViewH, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_TRUE(image == white);
    EXPECT_EQ(view.ViewScale, 1.25);
    EXPECT_EQ(view.ViewOrigin, QPoint(7, 9));
}

INSTANTIATE_TEST_SUITE_P(Room, RoomViewOtherTabTest, ::testing::Values(3, 4, 5, 6, 7));

// ---------------------------------------------------------------------------------------------------
// Room outline

struct TEdgeCase {
    const char* Name;
    std::vector<int> Highlighted;
};

void PrintTo(const TEdgeCase& c, std::ostream* os) {
    *os << c.Name;
}

class RoomViewEdgeTest : public ::testing::TestWithParam<TEdgeCase> {};

TEST_P(RoomViewEdgeTest, HighlightedEdgesAreGrey) {
    auto state = MakeState();
    for (int e : GetParam().Highlighted) {
        state->HighlightEdges.set(static_cast<std::size_t>(e));
    }
    const TView view = Draw(*state, {});
    // A point well inside each of the edges 0 to 11 in the worked case. The floor corners are
    // (224, 310), (658, 310), (50, 484), (484, 484); the ceiling corners (224, 50), (658, 50) at the
    // front and (50, 223), (484, 223) at the back, where nint(-86.8) = -87.
    const QPoint onEdge[12] = {{181, 93},  {441, 50}, {615, 93},  {267, 223}, {224, 180}, {658, 180},
                               {484, 354}, {50, 354}, {137, 397}, {441, 310}, {571, 397}, {267, 484}};
    for (std::size_t e = 0; e < 12; ++e) {
        const TColor expected = state->HighlightEdges[e] ? Grey : Silver;
        EXPECT_EQ(Pixel(view.Image, onEdge[e]), expected) << "edge " << e;
    }
}

INSTANTIATE_TEST_SUITE_P(Room, RoomViewEdgeTest,
                         ::testing::Values(TEdgeCase{"NoWall", {}}, TEdgeCase{"Bottom", {8, 9, 10, 11}},
                                           TEdgeCase{"Front", {1, 4, 5, 9}}, TEdgeCase{"Back", {3, 6, 7, 11}},
                                           TEdgeCase{"Top", {0, 1, 2, 3}}, TEdgeCase{"Left", {0, 4, 7, 8}},
                                           TEdgeCase{"Right", {2, 5, 6, 10}}),
                         [](const ::testing::TestParamInfo<TEdgeCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(RoomViewOutlineTest, FrontEdgesPassOverElementsAndRearEdgesUnder) {
    auto state = MakeState();
    state->Project.LS[0][0] = {2500, 0, 0, 1.0, 0.0};     // on rear edge 9 (bottom, front wall)
    state->Project.LS[1][0] = {1000, 4000, 0, 1.0, 0.0};  // on front edge 11 (bottom, back wall)
    TRoomViewInput input;
    input.LoudspeakerCount = 2;
    const TView view = Draw(*state, input);
    const QImage& image = view.Image;

    const QPoint rear = view.At(2500, 0, 0);
    ASSERT_EQ(rear, QPoint(441, 310));
    EXPECT_EQ(Pixel(image, rear), Red);
    EXPECT_EQ(Pixel(image, 300, 310), LightGrey) << "its leader line runs over the rear edge";

    const QPoint front = view.At(1000, 4000, 0);
    ASSERT_EQ(front, QPoint(137, 484));
    EXPECT_EQ(Pixel(image, front), Silver);
    EXPECT_EQ(Pixel(image, front.x(), front.y() - 3), Red) << "the dot shows beside the edge";
    EXPECT_EQ(Pixel(image, 100, 484), Silver) << "the front edge covers the leader line";
}

// ---------------------------------------------------------------------------------------------------
// Elements

struct TAmpCase {
    const char* Name;
    double Amp;
    TColor Color;
};

void PrintTo(const TAmpCase& c, std::ostream* os) {
    *os << c.Name;
}

class RoomViewLoudspeakerTest : public ::testing::TestWithParam<TAmpCase> {};

TEST_P(RoomViewLoudspeakerTest, ColourFollowsAmplitudeSignInCurrentGroup) {
    const TAmpCase& c = GetParam();
    auto state = MakeState();
    state->CurrentGrLS = 2;
    state->Project.LS[0][2] = {1500, 2000, 1200, c.Amp, 0.0};
    state->Project.LS[0][0] = {3500, 2000, 1200, 1.0, 0.0};  // the same loudspeaker in another group
    TRoomViewInput input;
    input.LoudspeakerCount = 1;
    const TView view = Draw(*state, input);

    const QPoint p = view.At(1500, 2000, 1200);
    EXPECT_EQ(Pixel(view.Image, p), c.Color);
    EXPECT_EQ(Pixel(view.Image, p.x() + 4, p.y()), c.Color) << "a dot of diameter 9";
    EXPECT_EQ(Pixel(view.Image, p.x() + 5, p.y()), White);
    EXPECT_EQ(Pixel(view.Image, view.At(3500, 2000, 1200)), White) << "other groups are never drawn";
}

INSTANTIATE_TEST_SUITE_P(Room, RoomViewLoudspeakerTest,
                         ::testing::Values(TAmpCase{"Positive", 1.0, Red},
                                           TAmpCase{"TinyPositive", 1e-300, Red},
                                           TAmpCase{"Negative", -0.5, Blue}, TAmpCase{"Zero", 0.0, Grey},
                                           TAmpCase{"NegativeZero", -0.0, Grey}),
                         [](const ::testing::TestParamInfo<TAmpCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(RoomViewElementTest, DrawsListedElementsOnly) {
    auto state = MakeState();
    state->Project.LS[0][0] = {1500, 2000, 1200, 1.0, 0.0};
    state->Project.LS[1][0] = {2500, 2000, 1200, 1.0, 0.0};  // not listed
    state->Project.Mic[0] = {3500, 2000, 1200};
    state->Project.Mic[1] = {3000, 1000, 1200};  // not listed
    TRoomViewInput input;
    input.Tab = 1;
    input.LoudspeakerCount = 1;
    input.LoudspeakerSelected.set(1);  // a selection beyond the list has no element to show
    input.MicrophoneCount = 1;
    const TView view = Draw(*state, input);

    EXPECT_EQ(Pixel(view.Image, view.At(1500, 2000, 1200)), Red);
    EXPECT_EQ(Pixel(view.Image, view.At(3500, 2000, 1200)), Green);
    const QPoint ls1 = view.At(2500, 2000, 1200);
    EXPECT_EQ(Pixel(view.Image, ls1), White);
    EXPECT_EQ(Pixel(view.Image, ls1.x() + 6, ls1.y()), White);
    EXPECT_EQ(Pixel(view.Image, view.At(3000, 1000, 1200)), White);
}

TEST(RoomViewElementTest, ElementsOutsideTheRoomAreDrawnWhereProjected) {
    auto state = MakeState();
    state->Project.LS[0][0] = {6000, 0, 1000, 1.0, 0.0};         // right of the box
    state->Project.LS[1][0] = {-3000, 0, 1000, 1.0, 0.0};        // left of the image
    state->Project.LS[2][0] = {1e300, -1e300, 1e300, 1.0, 0.0};  // nowhere near
    TRoomViewInput input;
    input.LoudspeakerCount = 3;
    const TView view = Draw(*state, input);

    const QPoint outside = view.At(6000, 0, 1000);
    ASSERT_EQ(outside, QPoint(745, 223));
    EXPECT_EQ(Pixel(view.Image, outside), Red);
    ASSERT_LT(view.At(-3000, 0, 1000).x(), 0);
}

// Which selected elements a tab highlights. The loudspeaker and the microphone are both selected; a
// second loudspeaker is not and never shows a ring.
struct TTabCase {
    const char* Name;
    int Tab;
    bool MultiSelect;
    bool MicLineMode;
    bool LoudspeakerRing;
    bool MicrophoneRing;
};

void PrintTo(const TTabCase& c, std::ostream* os) {
    *os << c.Name;
}

class RoomViewSelectionTest : public ::testing::TestWithParam<TTabCase> {};

TEST_P(RoomViewSelectionTest, RingsOnTheTabsSelection) {
    const TTabCase& c = GetParam();
    auto state = MakeState();
    state->Project.LS[0][0] = {1000, 1000, 2000, 1.0, 0.0};
    state->Project.LS[1][0] = {3000, 1000, 2000, -1.0, 0.0};
    state->Project.Mic[0] = {2500, 2000, 2500};
    state->MultiSelect = c.MultiSelect;
    state->MicLineMode = c.MicLineMode;
    state->MicLineStart = {4500, 500, 300};
    state->MicLineEnd = {4500, 3500, 300};
    TRoomViewInput input;
    input.Tab = c.Tab;
    input.LoudspeakerCount = 2;
    input.LoudspeakerSelected.set(0);
    input.MicrophoneCount = 1;
    input.MicrophoneSelected.set(0);
    const TView view = Draw(*state, input);

    struct TElement {
        const char* Name;
        QPoint At;
        TColor Color;
        bool Ring;
    };
    const TElement elements[] = {{"selected loudspeaker", view.At(1000, 1000, 2000), Red, c.LoudspeakerRing},
                                 {"unselected loudspeaker", view.At(3000, 1000, 2000), Blue, false},
                                 {"selected microphone", view.At(2500, 2000, 2500), Green, c.MicrophoneRing}};
    for (const TElement& e : elements) {
        SCOPED_TRACE(e.Name);
        const int x = e.At.x();
        const int y = e.At.y();
        EXPECT_EQ(Pixel(view.Image, x, y), e.Color);
        // A selected element sits in a yellow ring of diameter 14 with a black rim out to 15 px, and
        // its leader lines turn black.
        EXPECT_EQ(Pixel(view.Image, x + 6, y), e.Ring ? Yellow : White);
        EXPECT_EQ(Pixel(view.Image, x - 6, y), e.Ring ? Yellow : White);
        EXPECT_EQ(Pixel(view.Image, x + 7, y), e.Ring ? Black : White);
        EXPECT_EQ(Pixel(view.Image, x, y - 7), e.Ring ? Black : White);
        EXPECT_EQ(Pixel(view.Image, x + 8, y), White);
        EXPECT_EQ(Pixel(view.Image, x, y + 12), e.Ring ? Black : LightGrey) << "vertical leader line";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Room, RoomViewSelectionTest,
    ::testing::Values(TTabCase{"RoomTab", 0, false, false, false, false},
                      TTabCase{"LoudspeakerTab", 1, false, false, true, false},
                      TTabCase{"MicrophoneTab", 2, false, false, false, true},
                      TTabCase{"MicrophoneTabWhileEditingLine", 2, false, true, false, false},
                      TTabCase{"LoudspeakerTabWhileEditingLine", 1, false, true, true, false},
                      TTabCase{"RoomTabMultiSelect", 0, true, false, false, true},
                      TTabCase{"LoudspeakerTabMultiSelect", 1, true, false, true, true},
                      TTabCase{"MicrophoneTabMultiSelectWhileEditingLine", 2, true, true, false, true}),
    [](const ::testing::TestParamInfo<TTabCase>& info) { return std::string(info.param.Name); });

class RoomViewMicLineTest : public ::testing::TestWithParam<bool> {};

TEST_P(RoomViewMicLineTest, PreviewOnlyWhileEditingLine) {
    const bool editing = GetParam();
    auto state = MakeState();
    state->MicLineMode = editing;
    state->MicLineStart = {1500, 2000, 2500};
    state->MicLineEnd = {4000, 2000, 2500};
    TRoomViewInput input;
    input.Tab = 2;
    input.MicrophoneCount = 0;  // the end points are not microphones of the list
    const TView view = Draw(*state, input);
    const QImage& image = view.Image;

    const QPoint start = view.At(1500, 2000, 2500);
    const QPoint end = view.At(4000, 2000, 2500);
    ASSERT_EQ(start, QPoint(267, 180));
    ASSERT_EQ(end, QPoint(484, 180));
    for (QPoint p : {start, end}) {
        EXPECT_EQ(Pixel(image, p), editing ? Green : White);
        EXPECT_EQ(Pixel(image, p.x() + 6, p.y()), editing ? Yellow : White);
        EXPECT_EQ(Pixel(image, p.x(), p.y() + 12), editing ? Black : White) << "vertical leader line";
    }

    // Between the rings: a dotted black line while editing, nothing otherwise.
    bool gap = false;
    for (int x = start.x() + 9; x <= end.x() - 9; ++x) {
        const TColor c = Pixel(image, x, 180);
        if (!editing) {
            ASSERT_EQ(c, White) << "x " << x;
            continue;
        }
        ASSERT_TRUE(c == Black || c == White) << "x " << x;
        gap = gap || c == White;
        const bool inked =
            c == Black || Pixel(image, x + 1, 180) == Black || Pixel(image, x + 2, 180) == Black;
        ASSERT_TRUE(inked) << "the dotted line breaks off near x " << x;
    }
    EXPECT_EQ(gap, editing) << "the line is dotted, not solid";
}

INSTANTIATE_TEST_SUITE_P(Room, RoomViewMicLineTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Editing" : "NotEditing");
                         });

}  // namespace
}  // namespace zv
