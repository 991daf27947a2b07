// The room modes and the reverberation estimates as the batch tool writes them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zv {

struct TModeRow {
    int Nx = 0;
    int Ny = 0;
    int Nz = 0;
    std::string_view Kind;  // "axial", "tangential", "oblique"
    double FreqHz = 0.0;
};

// Header "nx,ny,nz,kind,freq_hz", one row per mode, frequencies in their shortest exact form.
std::string ModesCsv(std::span<const TModeRow> modes);

struct TModesSummary {
    std::string_view Note;  // one line about what the coefficients mean
    double VolumeM3 = 0.0;
    double SurfaceM2 = 0.0;
    double AbsorptionM2 = 0.0;
    std::optional<double> SabineS;  // "undefined" when not set
    std::optional<double> EyringS;
    std::optional<double> SchroederHz;
    std::size_t Count = 0;  // modes listed
    double TopHz = 0.0;     // up to this frequency
};

// The '#' summary lines, each figure to 12 significant digits at most.
std::string ModesSummaryText(const TModesSummary& s);

}  // namespace zv
