// Frequency responses as they leave the program: the curves' CSV (the batch tool's columns) and
// the single-curve text that measurement programs import. Standard C++ only; '.' as the decimal
// point.
//
// The phase that leaves is the full phase of the complex response (four quadrants) in the
// measurement programs' convention: a pure delay t shows -360 f t degrees. It is not the phase
// the project file stores (see TAfcResult).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/project.h"

namespace zv {

// One frequency response: levels in dB as the program stores them, full phases in radians (NaN
// where the phase is not known, as for a result read from a project file); both as long as the
// frequency list.
struct TCurveColumns {
    std::string Name;  // heads its columns: "<Name> level_db", "<Name> phase_rad"
    std::span<const double> Level;
    std::span<const double> PhaseRad;
};

// The name of the response of group `group` at microphone `mic` (both 0-based) as the window's
// lists show them: "GrLS1 Mic_2".
std::string ResponseName(int group, int mic);

// A phase in radians as degrees in (-180, 180].
double WrappedDegrees(double radians);

// Header "freq_hz,<Name> level_db,<Name> phase_rad,..." and one row per frequency. Numbers in
// their shortest form that reads back exactly; an unknown phase is an empty cell.
std::string AfcCurvesCsv(std::span<const double> freqHz, const std::vector<TCurveColumns>& curves);

// Digits after the point in the measurement-program text.
inline constexpr int RewFreqDecimals = 4;
inline constexpr int RewLevelDecimals = 4;
inline constexpr int RewPhaseDecimals = 3;

// The comment lines of the measurement-program text for the response of `group` at `mic`
// (0-based) in `project`; `phaseKnown` says whether the phase column follows.
std::vector<std::string> RewComments(const TRoomProject& project, double speedSound, int group, int mic,
                                     bool phaseKnown);

// Whether every phase of the curve is known.
bool PhaseKnown(const TCurveColumns& curve);

// Each comment line prefixed with "* ", then "freq_hz level_db phase_deg" per line, the phase
// wrapped to (-180, 180] as printed; without the phase column when a phase is not known.
std::string RewText(std::span<const double> freqHz, const TCurveColumns& curve,
                    const std::vector<std::string>& comments);

}  // namespace zv
