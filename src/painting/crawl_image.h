// The simulated sub crawl: the placement figure of a subwoofer at every position of a floor grid,
// drawn over the room plan in one of the map's palettes, with the seats, the loudspeakers that stay
// and the found positions marked, and a colour scale in dB. Drawn from scratch onto an image; any
// thread that owns the image (the window draws it on the UI thread, the batch tool on its own).
//
// The plan shows x to the right and y downwards, so the front wall (y = 0) lies at the top, as in
// the room view. The lowest figure (the best position) takes the palette's bottom colour.
#pragma once

#include <vector>

#include <QFont>
#include <QImage>
#include <QRect>
#include <QRectF>

#include "painting/area_image.h"

namespace zv {

// A point of the plan, mm.
struct TPlanPoint {
    double X = 0.0;
    double Y = 0.0;
};

// One grid position: its centre (mm) and its figure (dB); a figure that is not a number leaves
// the cell blank (a position not computed, for example when the crawl was stopped).
struct TCrawlCell {
    double X = 0.0;
    double Y = 0.0;
    double FigureDb = 0.0;
};

struct TCrawlPicture {
    double RoomX = 0.0;  // room extents, mm
    double RoomY = 0.0;
    double StepMm = 200.0;  // grid step: each cell is StepMm x StepMm around its centre
    std::vector<TCrawlCell> Cells;
    std::vector<TPlanPoint> Seats;  // the seats (microphones)
    std::vector<TPlanPoint> Kept;   // loudspeakers that keep their places
    std::vector<TPlanPoint> Found;  // the found positions, best first
    TAreaPaletteKind Palette = TAreaPaletteKind::Contrast;
};

// Where the parts of the picture lie in an image of a given size.
struct TCrawlLayout {
    QRectF Plan;              // the room's floor, pixels; empty when the room has no area
    double PxPerMm = 0.0;     // 0 when the room has no area
    QRect Bar;                // the colour scale bar
    double BottomDb = 0.0;    // figure at the bar's bottom (the lowest figure)
    double TopDb = 1.0;       // figure at the bar's top (the highest figure)
    bool HasFigures = false;  // at least one cell has a figure
};

// The layout of `picture` in an image of `width` x `height` pixels: the plan fills the space left
// of the scale with equal scale on both axes, and the scale stands 16 px right of the plan; the scale runs
// from the lowest to the highest figure (a range of 1 dB around a single value when all figures agree).
TCrawlLayout FitCrawlPicture(const TCrawlPicture& picture, int width, int height, const QFont& font);

// The pixel of the plan point (x, y) mm, rounded to the nearest pixel (halves to even).
QPoint CrawlPixel(const TCrawlLayout& layout, double x, double y);

// Redraws the whole picture onto `image` (its size is kept; a null image is left alone) and
// returns the layout it used. Labels use `decimalSeparator`.
TCrawlLayout DrawCrawlPicture(QImage& image, const TCrawlPicture& picture, const QFont& font,
                              char decimalSeparator);

}  // namespace zv
