/*
 * Turns computed curves and map grids into text: CSV for level and phase curves and for map
 * points, and a space-separated text with comment lines for a single curve. The functions build
 * the whole text in a string and leave writing it to the caller. Phases come in as radians and go
 * out as degrees.
 */
#include "ui/export_formats.h"

#include <charconv>
#include <cstddef>
#include <numbers>

namespace zv {
namespace {

// Gives the shortest digits that read back as the same double, with a decimal point whatever the
// locale.
void Shortest(std::string& out, double v) {
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void Fixed(std::string& out, double v, int decimals) {
    // With sign and point, the widest value leaves room for 89 decimals.
    char buf[400];  // the widest finite double in fixed form has 309 digits before the point
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

double Degrees(double radians) {
    return radians * 180.0 / std::numbers::pi;
}

}  // namespace

std::string AfcCurvesCsv(std::span<const double> freqHz, const std::vector<TCurveColumns>& curves) {
    std::string out = "freq_hz";
    for (const TCurveColumns& c : curves) {
        out += ',' + c.Name + " level_db," + c.Name + " phase_deg";
    }
    out += '\n';
    // The frequencies alone set the number of rows, so each curve needs at least as many levels
    // and phases.
    for (std::size_t j = 0; j < freqHz.size(); ++j) {
        Shortest(out, freqHz[j]);
        for (const TCurveColumns& c : curves) {
            out += ',';
            Shortest(out, c.Level[j]);
            out += ',';
            Shortest(out, Degrees(c.PhaseRad[j]));
        }
        out += '\n';
    }
    return out;
}

std::string RewText(std::span<const double> freqHz, const TCurveColumns& curve,
                    const std::vector<std::string>& comments) {
    std::string out;
    for (const std::string& line : comments) {
        out += "* " + line + '\n';
    }
    for (std::size_t j = 0; j < freqHz.size(); ++j) {
        Fixed(out, freqHz[j], RewFreqDecimals);
        out += ' ';
        Fixed(out, curve.Level[j], RewLevelDecimals);
        out += ' ';
        Fixed(out, Degrees(curve.PhaseRad[j]), RewPhaseDecimals);
        out += '\n';
    }
    return out;
}

std::string MapLevelsCsv(const TAreaGrid& x, const TAreaGrid& y, const TAreaGrid& z, const TAreaGrid& level) {
    std::string out = "column,row,x_mm,y_mm,z_mm,level_db\n";
    // Writes column by column: 0,0 then 0,1 and so on. The level grid sets the range, so the
    // coordinate grids must cover it.
    for (int i = 0; i < level.Columns; ++i) {
        for (int j = 0; j < level.Rows; ++j) {
            out += std::to_string(i) + ',' + std::to_string(j) + ',';
            Shortest(out, x(i, j));
            out += ',';
            Shortest(out, y(i, j));
            out += ',';
            Shortest(out, z(i, j));
            out += ',';
            Shortest(out, level(i, j));
            out += '\n';
        }
    }
    return out;
}

}  // namespace zv
