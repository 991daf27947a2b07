// Room modes of the rectangular room and its reverberation estimates.
//
// Pure functions over copies of their inputs; standard C++ only, callable from any thread.
// Lengths come in mm as the project holds them and are worked in metres; frequencies in Hz,
// the speed of sound in m/s, times in s.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "model/project.h"

namespace zv {

// A mode with one non-zero index is axial, with two tangential, with three oblique.
enum class TModeKind { Axial, Tangential, Oblique };

struct TRoomMode {
    int Nx = 0;  // half-wavelengths along the width (x), depth (y) and height (z)
    int Ny = 0;
    int Nz = 0;
    TModeKind Kind = TModeKind::Axial;
    double FreqHz = 0.0;  // c/2 * sqrt((nx/X)^2 + (ny/Y)^2 + (nz/Z)^2)
};

// English name of a kind for the batch tool's output: "axial", "tangential", "oblique".
std::string_view ModeKindName(TModeKind kind);

// The list asked for would hold more index triples than this; the caller asks for a lower
// frequency instead of waiting for millions of lines.
inline constexpr long long MaxModeTriples = 20'000'000;

struct TModeList {
    std::vector<TRoomMode> Modes;  // ascending frequency, then ascending (nx, ny, nz)
    bool TooMany = false;          // refused: more than MaxModeTriples index triples to try
};

// Every mode with 0 < frequency <= hiHz of a room with the given extents (mm) at speed `speed`
// (m/s). A room with an extent that is not positive and finite, a speed that is not positive and
// finite, or hiHz not positive gives no modes.
TModeList RoomModes(double roomXmm, double roomYmm, double roomZmm, double speed, double hiHz);
TModeList RoomModes(const TRoomProject& project, double speed, double hiHz);

// Reverberation estimates from the six wall coefficients. The coefficients are pressure
// reflection factors R, so a wall absorbs the energy fraction 1 - R^2. Both formulas use
// 24 ln(10) V / (c A') with A' = sum of S_i (1 - R_i^2) (Sabine) or -S ln(1 - A/S) (Eyring).
struct TReverbEstimate {
    double VolumeM3 = 0.0;
    double SurfaceM2 = 0.0;
    double AbsorptionM2 = 0.0;    // A = sum over the walls of area times (1 - R^2)
    double MeanAbsorption = 0.0;  // A / S
    // Not set when the figure is not defined: no volume, no absorption at all (every |R| = 1),
    // a wall that would give energy back (|R| > 1) or a speed that is not positive.
    std::optional<double> SabineS;
    std::optional<double> EyringS;  // 0 when every wall absorbs everything
    // 2000 sqrt(T / V) with Eyring's T (it holds also at high absorption, where Sabine's
    // overestimates); not set when Eyring's T is not set or zero.
    std::optional<double> SchroederHz;
};

TReverbEstimate EstimateReverb(const TRoomProject& project, double speed);

}  // namespace zv
