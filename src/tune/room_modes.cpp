/*
 * Turns room extents in mm into a sorted list of mode frequencies up to a limit, and wall
 * reflection factors into absorption and decay times. Both calculations work in metres and answer
 * unusable input with an empty or partly filled result instead of an error. They share no state,
 * and the project overload of the mode search only unpacks the extents.
 */
#include "tune/room_modes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

namespace zv {
namespace {

bool PositiveFinite(double v) {
    return std::isfinite(v) && v > 0.0;
}

// 24 ln(10): the decay of 60 dB in the diffuse-field energy balance, T = 24 ln(10) V / (c A).
const double DecayConstant = 24.0 * std::numbers::ln10;

}  // namespace

std::string_view ModeKindName(TModeKind kind) {
    switch (kind) {
        case TModeKind::Axial:
            return "axial";
        case TModeKind::Tangential:
            return "tangential";
        case TModeKind::Oblique:
            return "oblique";
    }
    // Reached only by a value outside the three enumerators, so that every path returns a name.
    return "oblique";
}

TModeList RoomModes(double roomXmm, double roomYmm, double roomZmm, double speed, double hiHz) {
    TModeList list;
    if (!PositiveFinite(roomXmm) || !PositiveFinite(roomYmm) || !PositiveFinite(roomZmm) ||
        !PositiveFinite(speed) || !PositiveFinite(hiHz)) {
        return list;
    }
    const double lx = roomXmm / 1000.0;
    const double ly = roomYmm / 1000.0;
    const double lz = roomZmm / 1000.0;
    // Along one axis alone index n reaches c n / (2 L) <= hi.
    const double maxX = std::floor(2.0 * hiHz * lx / speed);
    const double maxY = std::floor(2.0 * hiHz * ly / speed);
    const double maxZ = std::floor(2.0 * hiHz * lz / speed);
    // Tested in double before the casts to int below. Each factor is at least 1, so a product
    // within the limit also keeps each index small enough for an int, and an infinite count is
    // refused here too. A 5 m width at 340 m/s up to 100 Hz gives floor(2.94) = 2, that is indices
    // 0 to 2.
    if ((maxX + 1.0) * (maxY + 1.0) * (maxZ + 1.0) > static_cast<double>(MaxModeTriples)) {
        list.TooMany = true;
        return list;
    }
    const double half = speed / 2.0;
    for (int nx = 0; nx <= static_cast<int>(maxX); ++nx) {
        const double ax = nx / lx;
        for (int ny = 0; ny <= static_cast<int>(maxY); ++ny) {
            const double ay = ny / ly;
            for (int nz = 0; nz <= static_cast<int>(maxZ); ++nz) {
                // All indices zero would give 0 Hz, which is no mode.
                if (nx == 0 && ny == 0 && nz == 0) {
                    continue;
                }
                const double az = nz / lz;
                const double f = half * std::sqrt(ax * ax + ay * ay + az * az);
                if (f > hiHz) {
                    break;  // grows with nz
                }
                const int nonZero = (nx != 0) + (ny != 0) + (nz != 0);
                const TModeKind kind = nonZero == 1   ? TModeKind::Axial
                                       : nonZero == 2 ? TModeKind::Tangential
                                                      : TModeKind::Oblique;
                list.Modes.push_back({nx, ny, nz, kind, f});
            }
        }
    }
    // Equal frequencies are common: in a cube (1,0,0), (0,1,0) and (0,0,1) coincide. std::sort is
    // not stable, so the indices break the tie and keep the order repeatable.
    std::sort(list.Modes.begin(), list.Modes.end(), [](const TRoomMode& a, const TRoomMode& b) {
        return std::tie(a.FreqHz, a.Nx, a.Ny, a.Nz) < std::tie(b.FreqHz, b.Nx, b.Ny, b.Nz);
    });
    return list;
}

TModeList RoomModes(const TRoomProject& project, double speed, double hiHz) {
    return RoomModes(project.RoomX, project.RoomY, project.RoomZ, speed, hiHz);
}

TReverbEstimate EstimateReverb(const TRoomProject& p, double speed) {
    TReverbEstimate e;
    const double x = p.RoomX / 1000.0;
    const double y = p.RoomY / 1000.0;
    const double z = p.RoomZ / 1000.0;
    if (!PositiveFinite(x) || !PositiveFinite(y) || !PositiveFinite(z)) {
        return e;
    }
    double area[6]{};
    area[WallFront] = area[WallBack] = x * z;
    area[WallRight] = area[WallLeft] = y * z;
    area[WallTop] = area[WallBottom] = x * y;
    bool givesBack = false;
    for (int w = 0; w < 6; ++w) {
        const double r = p.ReflW[w];
        const double absorbed = 1.0 - r * r;
        // Only remembered here, not returned on, so that the areas and the absorption are still
        // summed over all six walls. R = 0.9 absorbs 0.19 of the energy, and the sign of R makes
        // no difference.
        givesBack = givesBack || !std::isfinite(r) || absorbed < 0.0;
        e.SurfaceM2 += area[w];
        e.AbsorptionM2 += area[w] * absorbed;
    }
    e.VolumeM3 = x * y * z;
    e.MeanAbsorption = e.AbsorptionM2 / e.SurfaceM2;
    // Volume, surface and absorption are already filled in at this point; only the times and the
    // Schroeder frequency stay unset. The negated comparison also catches a NaN sum.
    if (givesBack || !PositiveFinite(speed) || !(e.AbsorptionM2 > 0.0)) {
        return e;
    }
    // A 5 x 4 x 3 m room at 340 m/s has V = 60, S = 94 and a scale of about 9.75. With every R =
    // 0.9, A is 17.86, so Sabine gives 0.55 s, Eyring 0.49 s and the Schroeder frequency is about
    // 181 Hz.
    const double scale = DecayConstant * e.VolumeM3 / speed;
    e.SabineS = scale / e.AbsorptionM2;
    // 1 - A/S is 0 when every wall absorbs everything: no reverberation at all.
    const double remaining = 1.0 - e.MeanAbsorption;
    e.EyringS = remaining > 0.0 ? scale / (-e.SurfaceM2 * std::log(remaining)) : 0.0;
    if (*e.EyringS > 0.0) {
        e.SchroederHz = 2000.0 * std::sqrt(*e.EyringS / e.VolumeM3);
    }
    return e;
}

}  // namespace zv
