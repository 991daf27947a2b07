// Text forms of the results that leave the window: the curves' CSV, the single-curve text that
// measurement programs import, and the map's CSV. Standard C++ only; numbers always use '.'.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/area_map.h"

namespace zv {

// One frequency response: levels in dB as the program stores them, phases in radians; both
// as long as the frequency list.
struct TCurveColumns {
    std::string Name;  // heads the two columns: "<Name> level_db", "<Name> phase_deg"
    std::span<const double> Level;
    std::span<const double> PhaseRad;
};

// Header "freq_hz,<Name> level_db,<Name> phase_deg,..." and one row per frequency. Numbers in
// their shortest form that reads back exactly.
std::string AfcCurvesCsv(std::span<const double> freqHz, const std::vector<TCurveColumns>& curves);

// Digits after the point in the measurement-program text.
inline constexpr int RewFreqDecimals = 4;
inline constexpr int RewLevelDecimals = 4;
inline constexpr int RewPhaseDecimals = 3;

// Each comment line prefixed with "* ", then "freq_hz level_db phase_deg" per line.
std::string RewText(std::span<const double> freqHz, const TCurveColumns& curve,
                    const std::vector<std::string>& comments);

// The batch tool's map columns "column,row,x_mm,y_mm,z_mm,level_db", one row per grid point,
// columns outer. The four grids have one size.
std::string MapLevelsCsv(const TAreaGrid& x, const TAreaGrid& y, const TAreaGrid& z, const TAreaGrid& level);

}  // namespace zv
