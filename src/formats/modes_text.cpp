/*
 * Writes the mode list as CSV and the reverberation figures as '#' lines, both from plain structs.
 * The CSV keeps exact frequencies, while the summary rounds its figures for reading.
 */
#include "formats/modes_text.h"

#include "formats/number_text.h"

namespace zv {
namespace {

// An unset optional becomes a word, so a missing figure can't be read as zero.
std::string OrUndefined(const std::optional<double>& v) {
    return v ? SummaryNumber(*v) : "undefined";
}

}  // namespace

std::string ModesCsv(std::span<const TModeRow> modes) {
    std::string csv = "nx,ny,nz,kind,freq_hz\n";
    for (const TModeRow& m : modes) {
        // Kind is written without quotes, so it must hold no comma or line break.
        csv += std::to_string(m.Nx) + ',' + std::to_string(m.Ny) + ',' + std::to_string(m.Nz) + ',' +
               std::string(m.Kind) + ',' + ShortestNumber(m.FreqHz) + '\n';
    }
    return csv;
}

std::string ModesSummaryText(const TModesSummary& s) {
    return "# " + std::string(s.Note) + "\n" + "# volume_m3 " + SummaryNumber(s.VolumeM3) + ", surface_m2 " +
           SummaryNumber(s.SurfaceM2) + ", absorption_m2 " + SummaryNumber(s.AbsorptionM2) + "\n" +
           "# rt60_sabine_s " + OrUndefined(s.SabineS) + ", rt60_eyring_s " + OrUndefined(s.EyringS) +
           ", schroeder_hz " + OrUndefined(s.SchroederHz) + " (from Eyring's time)\n" + "# " +
           std::to_string(s.Count) + " modes up to " + SummaryNumber(s.TopHz) + " Hz\n";
}

}  // namespace zv
