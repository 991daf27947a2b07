#include "painting/room_view.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QString>

#include "painting/qt_text.h"
#include "strings/string_consts.h"

namespace zv {

namespace {

// The picture keeps this margin at the left and at the top, and the binding room dimension fills
// the image less twice the margin.
constexpr int Margin = 50;
constexpr int AxisOverhang = 75;  // the x axis reaches this far past the room's right end
constexpr int AxisInset = 30;     // axis ends keep this distance from the image borders

// Pixel offsets are held within this bound; beyond it a point is far outside any image anyway.
constexpr double PixelLimit = 1 << 22;

// Diameters of an element's glyph, in pixels.
constexpr int ElementDot = 9;
constexpr int RingOutside = 15;
constexpr int RingInside = 14;

const QColor AxisColor(0, 0, 0);
const QColor EdgeColor(192, 192, 192);
const QColor HighlightedEdgeColor(128, 128, 128);
const QColor LeaderColor(160, 160, 160);
const QColor SelectedLeaderColor(0, 0, 0);
const QColor PositiveAmpColor(255, 0, 0);
const QColor NegativeAmpColor(0, 0, 255);
const QColor SilentColor(128, 128, 128);
const QColor MicrophoneColor(0, 170, 0);
const QColor RingRimColor(0, 0, 0);
const QColor RingColor(255, 255, 0);
const QColor MicLineColor(0, 0, 0);

// Edge numbers of the room outline (the members of TAppState::HighlightEdges).
enum TEdge : std::size_t {
    EdgeTopLeft = 0,
    EdgeTopFront = 1,
    EdgeTopRight = 2,
    EdgeTopBack = 3,
    EdgeFrontLeft = 4,
    EdgeFrontRight = 5,
    EdgeBackRight = 6,
    EdgeBackLeft = 7,
    EdgeBottomLeft = 8,
    EdgeBottomFront = 9,
    EdgeBottomRight = 10,
    EdgeBottomBack = 11,
};

// Nearest integer, halves to even, saturated to +-PixelLimit; undefined values give 0.
int Nint(double v) {
    const double r = std::nearbyint(v);
    if (std::isnan(r)) {
        return 0;
    }
    return static_cast<int>(std::clamp(r, -PixelLimit, PixelLimit));
}

bool HasVolume(const TRoomProject& room) {
    return room.RoomX * room.RoomY * room.RoomZ > 0;
}

// The projection of one redraw with the ends of its three axes.
struct TRoomFit {
    TRoomProjection View;
    bool Fitted = false;  // the room has a volume and the image room for it
    QPoint XAxisEnd;
    QPoint YAxisEnd;
    QPoint ZAxisEnd;
};

TRoomFit Fit(const TRoomProject& room, int width, int height) {
    TRoomFit fit;
    const double x = room.RoomX;
    const double y = room.RoomY;
    const double z = room.RoomZ;
    const int fitWidth = width - 2 * Margin;
    const int fitHeight = height - 2 * Margin;
    fit.Fitted = HasVolume(room) && fitWidth > 0 && fitHeight > 0;
    TRoomProjection& view = fit.View;
    if (fit.Fitted) {
        const double aspect = static_cast<double>(fitWidth) / fitHeight;
        view.ViewScale =
            (x + 0.5 * y) / (z + 0.5 * y) > aspect ? fitWidth / (x + 0.5 * y) : fitHeight / (z + 0.5 * y);
        view.ViewOrigin = QPoint(Nint(view.ViewScale * 0.5 * y) + Margin, Nint(view.ViewScale * z) + Margin);
        fit.XAxisEnd = QPoint(Nint((x + 0.5 * y) * view.ViewScale) + AxisOverhang, view.ViewOrigin.y());
    } else {
        view.ViewScale = 0.0;
        view.ViewOrigin = QPoint(width / 3, height / 2);
        fit.XAxisEnd = QPoint(width - AxisInset, view.ViewOrigin.y());
    }
    const int ox = view.ViewOrigin.x();
    const int oy = view.ViewOrigin.y();
    fit.ZAxisEnd = QPoint(ox, AxisInset);
    // The y axis runs at 45 degrees down to the left until it comes within the inset of the left or
    // the bottom border.
    fit.YAxisEnd = ox < height - oy ? QPoint(AxisInset, oy + ox - AxisInset)
                                    : QPoint(ox + AxisInset - (height - oy), height - AxisInset);
    return fit;
}

QPen Pen(const QColor& color, int width, Qt::PenStyle style = Qt::SolidLine) {
    return QPen(color, width, style, Qt::RoundCap, Qt::RoundJoin);
}

// A room dimension as the view writes it: general form with up to 15 significant digits, then "мм".
QString DimensionText(double value, char decimalSeparator) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", value);
    // printf's decimal point follows the C locale, which the toolkit may have switched; the output
    // has no grouping, so any '.' or ',' in it is the decimal point.
    for (char& c : buf) {
        if (c == '.' || c == ',') {
            c = decimalSeparator;
        }
    }
    return QString::fromLatin1(buf) + Q(str::Millimetres);
}

// Pen moves and lines between room points on one painter.
class TRoomCanvas {
  public:
    TRoomCanvas(QPainter& painter, const TRoomProjection& view) : Painter_(painter), View_(view) {}

    QPainter& Painter() { return Painter_; }

    QPoint Project(double x, double y, double z) const {
        return QPoint(ScreenX(View_, x, y, z), ScreenY(View_, x, y, z));
    }

    void MoveTo3D(double x, double y, double z) { Pos_ = Project(x, y, z); }

    void LineTo3D(double x, double y, double z) {
        const QPoint to = Project(x, y, z);
        Painter_.drawLine(Pos_, to);
        Pos_ = to;
    }

    // A filled round dot of `diameter` pixels centred on the pixel of (x, y, z): the pixels whose
    // centres lie closer than diameter / 2 to the centre of that pixel.
    void Dot(const QColor& color, int diameter, double x, double y, double z) {
        const QPoint c = Project(x, y, z);
        const int r = diameter / 2;
        if (!QRect(c.x() - r, c.y() - r, 2 * r + 1, 2 * r + 1)
                 .intersects(QRect(0, 0, Painter_.device()->width(), Painter_.device()->height()))) {
            return;
        }
        const int d2 = diameter * diameter;
        for (int j = -r; j <= r; ++j) {
            int half = -1;
            while (4 * ((half + 1) * (half + 1) + j * j) < d2) {
                ++half;
            }
            if (half >= 0) {
                Painter_.fillRect(QRect(c.x() - half, c.y() + j, 2 * half + 1, 1), color);
            }
        }
    }

  private:
    QPainter& Painter_;
    const TRoomProjection& View_;
    QPoint Pos_;
};

void DrawElement(TRoomCanvas& canvas, const QColor& color, bool selected, double x, double y, double z) {
    // Leader lines on the floor show the element's x and y; the vertical one its height.
    canvas.Painter().setPen(Pen(selected ? SelectedLeaderColor : LeaderColor, 1));
    canvas.MoveTo3D(x, 0, 0);
    canvas.LineTo3D(x, y, 0);
    canvas.LineTo3D(0, y, 0);
    canvas.MoveTo3D(x, y, 0);
    canvas.LineTo3D(x, y, z);
    if (selected) {
        canvas.Dot(RingRimColor, RingOutside, x, y, z);
        canvas.Dot(RingColor, RingInside, x, y, z);
    }
    canvas.Dot(color, ElementDot, x, y, z);
}

QColor AmpColor(double amp) {
    return amp > 0 ? PositiveAmpColor : amp < 0 ? NegativeAmpColor : SilentColor;
}

void DrawElements(TRoomCanvas& canvas, const TAppState& state, const TRoomViewInput& input) {
    const TRoomProject& p = state.Project;
    const auto group = static_cast<std::size_t>(std::clamp(state.CurrentGrLS, 0, NumGroups - 1));
    const auto lsCount = static_cast<std::size_t>(std::clamp(input.LoudspeakerCount, 0, MaxLoudspeakers));
    const auto micCount = static_cast<std::size_t>(std::clamp(input.MicrophoneCount, 0, MaxMicrophones));

    const auto drawLoudspeaker = [&](std::size_t i, bool selected) {
        const TLoudspeaker& ls = p.LS[i][group];
        DrawElement(canvas, AmpColor(ls.Amp), selected, ls.X, ls.Y, ls.Z);
    };
    const auto drawMicrophone = [&](const TMicrophone& m, bool selected) {
        DrawElement(canvas, MicrophoneColor, selected, m.X, m.Y, m.Z);
    };

    for (std::size_t i = 0; i < lsCount; ++i) {
        drawLoudspeaker(i, false);
    }
    for (std::size_t i = 0; i < micCount; ++i) {
        drawMicrophone(p.Mic[i], false);
    }
    if (input.Tab == 1) {
        for (std::size_t i = 0; i < lsCount; ++i) {
            if (input.LoudspeakerSelected[i]) {
                drawLoudspeaker(i, true);
            }
        }
    }
    if ((input.Tab == 2 && !state.MicLineMode) || state.MultiSelect) {
        for (std::size_t i = 0; i < micCount; ++i) {
            if (input.MicrophoneSelected[i]) {
                drawMicrophone(p.Mic[i], true);
            }
        }
    }
    if (state.MicLineMode) {
        const TMicrophone& a = state.MicLineStart;
        const TMicrophone& b = state.MicLineEnd;
        canvas.Painter().setPen(Pen(MicLineColor, 1, Qt::DotLine));
        canvas.MoveTo3D(a.X, a.Y, a.Z);
        canvas.LineTo3D(b.X, b.Y, b.Z);
        drawMicrophone(a, true);
        drawMicrophone(b, true);
    }
}

// Writes `text` with its cell's top-left corner at (x, y), in black on a white cell.
void OpaqueTextOut(QPainter& painter, QPoint at, const QString& text) {
    const QFontMetrics metrics = painter.fontMetrics();
    painter.fillRect(QRect(at, QSize(metrics.horizontalAdvance(text), metrics.height())), Qt::white);
    painter.setPen(AxisColor);
    painter.drawText(at + QPoint(0, metrics.ascent()), text);
}

// Writes `text` in black without a background, turned `degrees` counter-clockwise about the
// top-left corner (x, y) of its cell.
void RotatedTextOut(QPainter& painter, QPoint at, double degrees, const QString& text) {
    const QFontMetrics metrics = painter.fontMetrics();
    painter.save();
    painter.translate(at);
    painter.rotate(-degrees);
    painter.setPen(AxisColor);
    painter.drawText(QPoint(0, metrics.ascent()), text);
    painter.restore();
}

}  // namespace

int ScreenX(const TRoomProjection& view, double x, double y, double /*z*/) {
    return Nint((x - 0.5 * y) * view.ViewScale) + view.ViewOrigin.x();
}

int ScreenY(const TRoomProjection& view, double /*x*/, double y, double z) {
    return Nint((0.5 * y - z) * view.ViewScale) + view.ViewOrigin.y();
}

TRoomProjection FitRoomView(const TRoomProject& room, int width, int height) {
    return Fit(room, width, height).View;
}

void DrawRoomView(QImage& image, const TAppState& state, const TRoomViewInput& input, const QFont& font,
                  TRoomProjection& view) {
    if (image.isNull()) {
        return;
    }
    const int width = image.width();
    const int height = image.height();

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(image.rect(), Qt::white);
    if (input.Tab < 0 || input.Tab > 2) {
        return;
    }

    const TRoomProject& p = state.Project;
    const TRoomFit fit = Fit(p, width, height);
    view = fit.View;
    const QPoint origin = view.ViewOrigin;

    painter.setPen(Pen(AxisColor, 1));
    painter.drawLine(origin, fit.XAxisEnd);
    painter.drawLine(origin, fit.YAxisEnd);
    painter.drawLine(origin, fit.ZAxisEnd);

    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    OpaqueTextOut(painter, origin + QPoint(-11, -11), QStringLiteral("O"));
    OpaqueTextOut(painter, fit.XAxisEnd + QPoint(5, -6), QStringLiteral("X"));
    OpaqueTextOut(painter, fit.YAxisEnd + QPoint(-10, 0), QStringLiteral("Y"));
    OpaqueTextOut(painter, fit.ZAxisEnd + QPoint(-4, -15), QStringLiteral("Z"));

    const double x = p.RoomX;
    const double y = p.RoomY;
    const double z = p.RoomZ;
    TRoomCanvas canvas(painter, view);
    const auto edgePen = [&](TEdge edge) {
        painter.setPen(Pen(state.HighlightEdges[edge] ? HighlightedEdgeColor : EdgeColor, 2));
    };

    // Rear edges, under the elements.
    canvas.MoveTo3D(0, y, 0);
    edgePen(EdgeBottomLeft);
    canvas.LineTo3D(0, 0, 0);
    edgePen(EdgeFrontLeft);
    canvas.LineTo3D(0, 0, z);
    edgePen(EdgeTopFront);
    canvas.LineTo3D(x, 0, z);
    edgePen(EdgeFrontRight);
    canvas.LineTo3D(x, 0, 0);
    edgePen(EdgeBottomFront);
    canvas.LineTo3D(0, 0, 0);
    canvas.MoveTo3D(0, y, z);
    edgePen(EdgeTopLeft);
    canvas.LineTo3D(0, 0, z);
    canvas.MoveTo3D(x, y, 0);
    edgePen(EdgeBottomRight);
    canvas.LineTo3D(x, 0, 0);

    if (fit.Fitted) {
        const double s = view.ViewScale;
        const int ox = origin.x();
        const int oy = origin.y();
        const int h = Nint(s * 0.5 * y);
        RotatedTextOut(painter, QPoint(ox - h - 16, oy + h - 4), 90.0,
                       DimensionText(z, input.DecimalSeparator));
        RotatedTextOut(painter, QPoint(ox - h - 10, Nint(oy - s * z + s * 0.5 * y) - 13), 45.0,
                       DimensionText(y, input.DecimalSeparator));
        RotatedTextOut(painter, QPoint(ox + 5, Nint(oy - s * z) - 15), 0.0,
                       DimensionText(x, input.DecimalSeparator));
    }

    if (view.ViewScale > 0) {
        DrawElements(canvas, state, input);
    }

    // Front edges, over the elements.
    canvas.MoveTo3D(x, 0, z);
    edgePen(EdgeTopRight);
    canvas.LineTo3D(x, y, z);
    edgePen(EdgeBackRight);
    canvas.LineTo3D(x, y, 0);
    edgePen(EdgeBottomBack);
    canvas.LineTo3D(0, y, 0);
    edgePen(EdgeBackLeft);
    canvas.LineTo3D(0, y, z);
    edgePen(EdgeTopBack);
    canvas.LineTo3D(x, y, z);
}

}  // namespace zv
