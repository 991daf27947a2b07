/*
 * Formats frequency responses as CSV with several curves side by side, or as the text of a single
 * curve for measurement programs. The CSV keeps phases in radians as given, whereas the text wraps
 * them to degrees and rounds to fixed decimals. A missing phase empties one cell in the CSV but
 * removes the whole column from the text.
 */
#include "formats/curves.h"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "formats/number_text.h"
#include "platform/numbers.h"
#include "strings/string_consts.h"

namespace zv {

std::string ResponseName(int group, int mic) {
    return std::string(str::GrLSPrefix) + std::to_string(group + 1) + ' ' + str::MicPrefix +
           std::to_string(mic + 1);
}

// The remainder lies in -pi..pi, so 3 pi / 2 becomes -90 degrees. An input of -pi gives -180,
// which moves to 180; the other correction catches a product that rounds to just above 180.
double WrappedDegrees(double radians) {
    const double degrees = std::remainder(radians, 2 * std::numbers::pi) * (180.0 / std::numbers::pi);
    return degrees <= -180.0 ? degrees + 360.0 : degrees > 180.0 ? degrees - 360.0 : degrees;
}

// One NaN makes the whole curve count as unknown; an empty curve counts as known.
bool PhaseKnown(const TCurveColumns& curve) {
    for (const double p : curve.PhaseRad) {
        if (std::isnan(p)) {
            return false;
        }
    }
    return true;
}

std::string AfcCurvesCsv(std::span<const double> freqHz, const std::vector<TCurveColumns>& curves) {
    std::string out = "freq_hz";
    for (const TCurveColumns& c : curves) {
        out += ',' + c.Name + " level_db," + c.Name + " phase_rad";
    }
    out += '\n';
    for (std::size_t j = 0; j < freqHz.size(); ++j) {
        AppendShortest(out, freqHz[j]);
        for (const TCurveColumns& c : curves) {
            out += ',';
            AppendShortest(out, c.Level[j]);
            out += ',';
            // The comma is already written, so skipping the number leaves an empty cell and later
            // columns stay in place.
            if (!std::isnan(c.PhaseRad[j])) {
                AppendShortest(out, c.PhaseRad[j]);
            }
        }
        out += '\n';
    }
    return out;
}

// `phaseKnown` must agree with PhaseKnown for the curve passed to RewText, which decides on the
// phase column by itself; otherwise the column heading would not match the rows.
std::vector<std::string> RewComments(const TRoomProject& p, double speedSound, int group, int mic,
                                     bool phaseKnown) {
    std::vector<std::string> lines = {
        std::string(str::AppCaption) + " frequency response: " + ResponseName(group, mic),
        "Room " + FormatGeneral(p.RoomX, '.') + " x " + FormatGeneral(p.RoomY, '.') + " x " +
            FormatGeneral(p.RoomZ, '.') + " mm, speed of sound " + FormatGeneral(speedSound, '.') + " m/s",
    };
    if (phaseKnown) {
        lines.push_back(
            "Level in dB (a path of amplitude 1 at 1 m gives 0 dB), phase in degrees (a delay t gives -360 f "
            "t)");
        lines.push_back("Freq(Hz) SPL(dB) Phase(degrees)");
    } else {
        lines.push_back(
            "Level in dB (a path of amplitude 1 at 1 m gives 0 dB); no phase: the result was read "
            "from a project file, which keeps no full phase; compute it again for the phase");
        lines.push_back("Freq(Hz) SPL(dB)");
    }
    return lines;
}

std::string RewText(std::span<const double> freqHz, const TCurveColumns& curve,
                    const std::vector<std::string>& comments) {
    // Decided once for the curve, so all rows have the same number of columns.
    const bool phase = PhaseKnown(curve);
    const double unit = std::pow(10.0, -RewPhaseDecimals);
    std::string out;
    for (const std::string& line : comments) {
        out += "* " + line + '\n';
    }
    for (std::size_t j = 0; j < freqHz.size(); ++j) {
        AppendFixed(out, freqHz[j], RewFreqDecimals);
        out += ' ';
        AppendFixed(out, curve.Level[j], RewLevelDecimals);
        if (phase) {
            double degrees = WrappedDegrees(curve.PhaseRad[j]);
            // Tests the value as it will be printed: -179.9996 rounds to -180.000 at three
            // decimals, so it becomes 180.0004 and prints as 180.000.
            if (std::nearbyint(degrees / unit) * unit <= -180.0) {
                degrees += 360.0;  // would print as -180.000
            }
            out += ' ';
            AppendFixed(out, degrees, RewPhaseDecimals);
        }
        out += '\n';
    }
    return out;
}

}  // namespace zv
