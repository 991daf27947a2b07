// The interference map's shared record: per output slot the sampling grid of the section plane,
// the levels of the last accepted result and the level ranges, plus the colour scale shared by
// all slots. The slot images are not kept here; the window owns them.
//
// One instance lives for the whole run. It is read and written on the UI thread only: a slot's
// grid is rebuilt only while no worker of that slot exists, and a worker copies the grid when it
// starts and hands its levels back inside its completion report.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "model/project.h"

namespace zv {

// The section plane, in the order of the orientation list ("Горизонталь", "Фронт", "Профиль").
enum class TAreaOrientation : int {
    Horizontal = 0,  // z = shift; columns along x, rows along y
    Front = 1,       // y = shift; columns along x, rows down z
    Side = 2,        // x = shift; columns from the back wall to the front, rows down z
};

// The point budgets offered for a plane, in list order; 4700 is the default.
inline constexpr std::array<int, 7> AreaPointBudgets = {1000, 2200, 4700, 10000, 22000, 47000, 100000};
inline constexpr int DefaultAreaPointBudget = 4700;

// Height over width of the plane in room units (depth/width, height/width or height/depth).
// Requires the extents the orientation uses to be non-zero.
inline double AreaPlaneAspect(double roomX, double roomY, double roomZ, TAreaOrientation orientation) {
    switch (orientation) {
        case TAreaOrientation::Front:
            return roomZ / roomX;
        case TAreaOrientation::Side:
            return roomZ / roomY;
        case TAreaOrientation::Horizontal:
            break;
    }
    return roomY / roomX;
}

// A grid of doubles indexed [column][row], stored contiguously column after column: cell (i, j)
// is Cells[i * Rows + j], so walking columns outer and rows inner walks memory in order.
struct TAreaGrid {
    int Columns = 0;
    int Rows = 0;
    std::vector<double> Cells;

    bool Empty() const { return Cells.empty(); }
    std::size_t Size() const { return Cells.size(); }
    double& operator()(int i, int j) { return Cells[Index(i, j)]; }
    double operator()(int i, int j) const { return Cells[Index(i, j)]; }
    double* Data() { return Cells.data(); }
    const double* Data() const { return Cells.data(); }

    // Resizes to columns x rows (each >= 0). Cells that exist before and after keep their values;
    // new cells are 0.
    void Resize(int columns, int rows) {
        if (columns == Columns && rows == Rows) {
            return;
        }
        std::vector<double> cells(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0.0);
        const int keepColumns = std::min(columns, Columns);
        const int keepRows = std::min(rows, Rows);
        for (int i = 0; i < keepColumns; ++i) {
            const auto from = Cells.begin() + static_cast<std::ptrdiff_t>(Index(i, 0));
            std::copy(from, from + keepRows,
                      cells.begin() + static_cast<std::ptrdiff_t>(i) * static_cast<std::ptrdiff_t>(rows));
        }
        Cells = std::move(cells);
        Columns = columns;
        Rows = rows;
    }

    void Fill(double v) { std::fill(Cells.begin(), Cells.end(), v); }

  private:
    std::size_t Index(int i, int j) const {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(Rows) + static_cast<std::size_t>(j);
    }
};

inline constexpr double DefaultAreaScaleTop = 20.0;  // dB
inline constexpr double DefaultAreaScaleBottom = -20.0;

struct TAreaMap {
    // Per slot: highest column and row index of the grid. Both are 0 while the slot has no grid
    // yet (its arrays are empty); afterwards XHigh + 1 and YHigh + 1 are the grids' sizes.
    std::array<int, NumSlots> XHigh{};
    std::array<int, NumSlots> YHigh{};
    // Per slot: room coordinates (mm) of every grid point, and the level (dB, +60 offset) of the
    // last accepted result. All four grids of a slot have the same size.
    std::array<TAreaGrid, NumSlots> X;
    std::array<TAreaGrid, NumSlots> Y;
    std::array<TAreaGrid, NumSlots> Z;
    std::array<TAreaGrid, NumSlots> Amp;
    // Index 0: the colour scale shared by all slots (top and bottom, dB; MinAmp[0] < MaxAmp[0]),
    // changed only by the scale fields. Index 1 + s: the highest and lowest level of slot s's last
    // accepted result (0 until then).
    std::array<double, NumSlots + 1> MaxAmp{DefaultAreaScaleTop};
    std::array<double, NumSlots + 1> MinAmp{DefaultAreaScaleBottom};
    // Per slot: the frequency (Hz) of the run whose result Amp holds (0 until the first one).
    std::array<double, NumSlots> ResultFreq{};

    bool HasGrid(int slot) const { return !X[static_cast<std::size_t>(slot)].Empty(); }
};

}  // namespace zv
