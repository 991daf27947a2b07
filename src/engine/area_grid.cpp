/*
 * Lays a grid of room points over a plane in one of three orientations. BuildAreaGrid sizes the
 * slot's grids from a point budget and fills the two coordinates that vary in the plane;
 * FillAreaShift sets the remaining one to a constant. Both must get the same orientation, or a
 * varying coordinate is overwritten.
 */
#include "engine/area_grid.h"

#include <cmath>
#include <cstddef>

namespace zv {

namespace {

// round-half-even(v) kept within lo..hi; a value that is not a number gives lo.
int SideLength(double v, int lo, int hi) {
    const double r = std::nearbyint(v);
    // Negated so that NaN, which fails every comparison, also ends here and never reaches the cast
    // to int.
    if (!(r >= lo)) {
        return lo;
    }
    return r > hi ? hi : static_cast<int>(r);
}

// Coordinate of grid line `k` of `high` (k = 0..high) along an extent: k * extent / high, formed
// in extended precision so that k = high gives the extent itself.
double Along(int k, double extent, int high) {
    return static_cast<double>(static_cast<long double>(k) * extent / high);
}

}  // namespace

bool BuildAreaGrid(double roomX, double roomY, double roomZ, TAreaOrientation orientation, int budget,
                   TAreaMap& map, int slot) {
    // A zero extent is refused before the map is touched, so the slot keeps its previous grids.
    if (roomX * roomY * roomZ == 0.0) {
        return false;
    }
    const auto s = static_cast<std::size_t>(slot);
    const double n = budget;
    const double d = AreaPlaneAspect(roomX, roomY, roomZ, orientation);
    const int maxSide = budget > 2 ? budget : 2;
    // columns * rows comes to about n and rows / columns to about d: a budget of 10000 with d =
    // 0.25 gives 200 by 50. The minimum of 2 keeps xHigh and yHigh at least 1, so Along never
    // divides by zero.
    const int columns = SideLength(std::sqrt(n / d), 2, maxSide);
    const int rows = SideLength(std::sqrt(n * d), 2, maxSide);

    TAreaGrid& gx = map.X[s];
    TAreaGrid& gy = map.Y[s];
    TAreaGrid& gz = map.Z[s];
    gx.Resize(columns, rows);
    gy.Resize(columns, rows);
    gz.Resize(columns, rows);
    map.Amp[s].Resize(columns, rows);
    const int xHigh = columns - 1;
    const int yHigh = rows - 1;
    map.XHigh[s] = xHigh;
    map.YHigh[s] = yHigh;

    for (int i = 0; i <= xHigh; ++i) {
        for (int j = 0; j <= yHigh; ++j) {
            switch (orientation) {
                case TAreaOrientation::Horizontal:
                    gx(i, j) = Along(i, roomX, xHigh);
                    gy(i, j) = Along(j, roomY, yHigh);
                    break;
                case TAreaOrientation::Front:
                    gx(i, j) = Along(i, roomX, xHigh);
                    // Row 0 lies at height roomZ and the last row at 0, so z falls as j grows.
                    gz(i, j) = Along(yHigh - j, roomZ, yHigh);
                    break;
                case TAreaOrientation::Side:
                    // Columns run backwards here: column 0 is at y = roomY, the last at y = 0.
                    gy(i, j) = Along(xHigh - i, roomY, xHigh);
                    gz(i, j) = Along(yHigh - j, roomZ, yHigh);
                    break;
            }
        }
    }
    return true;
}

void FillAreaShift(TAreaMap& map, int slot, TAreaOrientation orientation, double shift) {
    const auto s = static_cast<std::size_t>(slot);
    TAreaGrid& across = orientation == TAreaOrientation::Horizontal ? map.Z[s]
                        : orientation == TAreaOrientation::Front    ? map.Y[s]
                                                                    : map.X[s];
    across.Fill(shift);
}

}  // namespace zv
