// The inner loops of the fast kernels: one image path added to the phasor sums of every frequency
// (frequency response) or of every grid point (map), with sine and cosine computed from the
// phase index (fast_trig.h) instead of read from tables. Each loop exists as plain code, AVX2 and
// AVX-512; the caller picks the level (ResolveSimd). Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/kernel_options.h"

namespace zv::fast_kernel {

// One path of the frequency response: time factor T (phase steps per Hz) and amplitude A.
struct TAfcPath {
    double T, A;
};

// The frequencies of one computation in the order the loops walk them: lane l of 8 takes the
// run of frequencies l * Steps .. l * Steps + Steps - 1, and the frequency of lane l at step s is
// entry s * 8 + l (Slot). Entries beyond the grid continue its last step; their sums are
// ignored. Built once per computation; read-only afterwards.
struct TAfcGrid {
    int N = 0;                 // frequencies of the grid
    int Steps = 0;             // frequencies per lane
    std::vector<double> Freq;  // Steps * 8 entries, in walking order
    double MaxFreq = 0;        // largest |f| of Freq (infinite when one is not a number)
    double StepLo = 0;         // smallest and largest difference between a lane's neighbours
    double StepHi = 0;

    std::size_t Size() const { return Freq.size(); }
    std::size_t Slot(int i) const {
        return static_cast<std::size_t>(i % Steps) * 8 + static_cast<std::size_t>(i / Steps);
    }
};
TAfcGrid MakeAfcGrid(const double* freq, int n);

// Adds each path, one after the other, to sinSum[e], cosSum[e] for every entry e of the grid
// (grid.Size() entries): phase index PhaseIndex(T, f) exactly, contribution A * sin and A * cos
// of it. The plain and AVX2 loops evaluate sine and cosine at every entry; the AVX-512 loop
// evaluates them at a lane's first frequency and then turns the path's phasor from one frequency
// to the next by the rotation of the index step (a few possible steps per path, each rotation
// computed once), which keeps the exact index sequence and drifts by ~1e-14 of the amplitude
// over a lane; where an index step falls outside the prepared ones, it starts afresh from the
// index.
void AddAfcPaths(TSimdLevel level, const TAfcPath* paths, std::size_t count, const TAfcGrid& grid,
                 double* sinSum, double* cosSum);

// One path of the map: an image of a loudspeaker at (X, Y, Z) with strength S and delay phase
// Phi (steps).
struct TAreaPath {
    double X, Y, Z, S, Phi;
};

// A block of grid points in structure-of-arrays form with their sums.
struct TAreaBlock {
    const double* X;
    const double* Y;
    const double* Z;
    std::size_t N;
    double* SinSum;
    double* CosSum;
};

// Adds the path to every point of the block: d = sqrt((dx*dx + dy*dy) + dz*dz) exactly as the
// reference forms it, phase index Trunc(k * d + Phi) (low 16 bits), amplitude S / max(d, 10).
// Requires |k * d + Phi| < 2^30 at every point of the block.
void AddAreaPath(TSimdLevel level, const TAreaBlock& block, const TAreaPath& path, double k);

}  // namespace zv::fast_kernel
