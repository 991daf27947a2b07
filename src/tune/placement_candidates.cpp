// Candidate positions: the ring along the walls and the grids of user boxes.
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "tune/placement.h"
#include "tune/placement_detail.h"

namespace zv {

namespace {

using TKey = std::tuple<long long, long long, long long>;

TKey KeyOf(double x, double y, double z) {
    return {std::llround(x), std::llround(y), std::llround(z)};
}

// Adds a point unless one rounding to the same millimetre is already there; false when the
// list would grow beyond MaxCandidates (the caller then gives up).
bool Add(std::vector<TCandidate>& out, std::set<TKey>& seen, double x, double y, double z, int origin) {
    if (!seen.insert(KeyOf(x, y, z)).second) {
        return true;
    }
    if (static_cast<int>(out.size()) >= MaxCandidates) {
        return false;
    }
    out.push_back(TCandidate{x, y, z, origin});
    return true;
}

// Offsets along one side of length `len` from its start: the start, then points symmetric about
// the midpoint (the midpoint itself and every step either side of it), then the end; ascending.
std::vector<double> SideOffsets(double len, double step) {
    std::vector<double> at{0.0};
    const double half = len / 2.0;
    std::vector<double> upper;
    for (int j = 1; j * step < half - 0.5; ++j) {
        upper.push_back(j * step);
    }
    for (auto it = upper.rbegin(); it != upper.rend(); ++it) {
        at.push_back(half - *it);
    }
    if (len > 0.0) {
        at.push_back(half);
    }
    for (double u : upper) {
        at.push_back(half + u);
    }
    if (len > 0.0) {
        at.push_back(len);
    }
    return at;
}

// Grid coordinates of one box axis: both ends, spacing at most `step`.
std::vector<double> AxisPoints(double a, double b, double step) {
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    const double extent = hi - lo;
    if (!(extent > 0.0)) {
        return {lo};
    }
    const int n = std::max(1, static_cast<int>(std::ceil(extent / step - 1e-9)));
    std::vector<double> at;
    for (int i = 0; i <= n; ++i) {
        at.push_back(i == n ? hi : lo + extent * i / n);
    }
    return at;
}

}  // namespace

bool placement_detail::RingUsable(const TRoomProject& p, const TRing& ring) {
    return std::isfinite(ring.DistanceMm) && std::isfinite(ring.StepMm) && std::isfinite(ring.HeightMm) &&
           ring.DistanceMm >= 0.0 && ring.StepMm > 0.0 && 2.0 * ring.DistanceMm <= p.RoomX &&
           2.0 * ring.DistanceMm <= p.RoomY && ring.HeightMm >= 0.0 && ring.HeightMm <= p.RoomZ;
}

bool placement_detail::BoxInside(const TRoomProject& p, const TCandidateBox& b) {
    const double v[6] = {b.X0, b.Y0, b.Z0, b.X1, b.Y1, b.Z1};
    const double room[3] = {p.RoomX, p.RoomY, p.RoomZ};
    for (int i = 0; i < 6; ++i) {
        if (!std::isfinite(v[i]) || v[i] < 0.0 || v[i] > room[i % 3]) {
            return false;
        }
    }
    return true;
}

std::vector<TCandidate> MakeCandidates(const TRoomProject& project, const TCandidateSource& where) {
    std::vector<TCandidate> out;
    std::set<TKey> seen;
    if (where.Boxes.empty()) {
        const TRing& ring = where.Ring;
        if (!placement_detail::RingUsable(project, ring)) {
            return {};
        }
        const double d = ring.DistanceMm;
        const double x0 = d, x1 = project.RoomX - d, y0 = d, y1 = project.RoomY - d;
        const std::vector<double> alongX = SideOffsets(x1 - x0, ring.StepMm);
        const std::vector<double> alongY = SideOffsets(y1 - y0, ring.StepMm);
        const double z = ring.HeightMm;
        // Front wall left to right, right wall front to back, back wall right to left, left wall
        // back to front.
        bool ok = true;
        for (double u : alongX) {
            ok = ok && Add(out, seen, x0 + u, y0, z, -1);
        }
        for (double u : alongY) {
            ok = ok && Add(out, seen, x1, y0 + u, z, -1);
        }
        for (auto it = alongX.rbegin(); it != alongX.rend(); ++it) {
            ok = ok && Add(out, seen, x0 + *it, y1, z, -1);
        }
        for (auto it = alongY.rbegin(); it != alongY.rend(); ++it) {
            ok = ok && Add(out, seen, x0, y0 + *it, z, -1);
        }
        return ok ? out : std::vector<TCandidate>{};
    }
    if (!(std::isfinite(where.BoxStepMm) && where.BoxStepMm > 0.0)) {
        return {};
    }
    for (std::size_t b = 0; b < where.Boxes.size(); ++b) {
        const TCandidateBox& box = where.Boxes[b];
        if (!placement_detail::BoxInside(project, box)) {
            return {};
        }
        const std::vector<double> xs = AxisPoints(box.X0, box.X1, where.BoxStepMm);
        const std::vector<double> ys = AxisPoints(box.Y0, box.Y1, where.BoxStepMm);
        const std::vector<double> zs = AxisPoints(box.Z0, box.Z1, where.BoxStepMm);
        // Refuse early a box whose grid alone is far too large.
        if (static_cast<double>(xs.size()) * static_cast<double>(ys.size()) * static_cast<double>(zs.size()) >
            4.0 * MaxCandidates) {
            return {};
        }
        for (double z : zs) {
            for (double y : ys) {
                for (double x : xs) {
                    if (!Add(out, seen, x, y, z, static_cast<int>(b))) {
                        return {};
                    }
                }
            }
        }
    }
    return out;
}

}  // namespace zv
