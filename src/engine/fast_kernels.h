// The inner loops of the fast kernels: one image path added to the phasor sums of every frequency
// (frequency response) or of every grid point (map), with sine and cosine computed from the
// phase index (fast_trig.h) instead of read from tables. Each loop exists as plain code, AVX2 and
// AVX-512; the caller picks the level (ResolveSimd). Pure functions; any thread. The frequency
// response's loops live in afc_kernels.cpp, the map's in area_kernels.cpp, what their vector code
// shares in fast_simd.h, and the level choice and the grid in fast_kernels.cpp.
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
// of it. The plain loops evaluate sine and cosine at every entry; the AVX2 and AVX-512 loops
// evaluate them at a lane's first frequency and then turn the path's phasor from one frequency
// to the next by the rotation of the index step (four or eight possible steps per path, each
// rotation computed once), which keeps the exact index sequence and drifts by ~1e-14 of the
// amplitude over a lane; where an index step falls outside the prepared ones, they start afresh
// from the index. The AVX-512 loop walks two paths at once and adds them in order.
void AddAfcPaths(TSimdLevel level, const TAfcPath* paths, std::size_t count, const TAfcGrid& grid,
                 double* sinSum, double* cosSum);

// A block of grid points in structure-of-arrays form with their sums.
struct TAreaBlock {
    const double* X;
    const double* Y;
    const double* Z;
    std::size_t N;
    double* SinSum;
    double* CosSum;
};

// One row (a, b) of the image enumeration for every sounding loudspeaker: its images differ only
// in z. Entry i * Sources + j of a row is image i of loudspeaker j: the path from (source j's X,
// Y, the entry's Z) with the entry's strength S and source j's delay phase Phi (steps). Paths are
// added in entry order, so each image's loudspeakers follow one another as in the reference.
inline constexpr int MaxRowSources = 32;
struct TAreaSource {
    double X, Y, Phi;
    double Reach;  // bound of |k * d + Phi| over the block for every image of the row
};
struct TAreaEntry {
    double Z, S;
};
struct TAreaRow {
    std::uint32_t FirstSource, Sources;  // in the source list; Sources <= MaxRowSources
    std::uint32_t First, Count;          // in the entry list; a multiple of Sources
    bool Near;                           // whether a point may lie within 10 mm of an image
};

// Rows whose sources all have Reach below this may go to AddAreaRows at `level`.
double AreaRowReachLimit(TSimdLevel level);

// Adds the paths of every row, in order, to every point of the block: d = sqrt((dx*dx + dy*dy) +
// dz*dz) as the reference forms it, phase index Trunc(k * d + Phi) (low 16 bits), amplitude
// S / max(d, 10). Requires Reach < AreaRowReachLimit(level) for every source. The vector loops
// keep four or eight points in registers while the rows pass. The AVX-512 loop forms k d to about
// 2^-40 from one reciprocal square root, takes the index from it wherever that provably gives the
// truncation of the correctly rounded d (else, and within 10 mm, it forms d exactly), and turns
// the sine and cosine of the nearest 32nd of a turn by the rest of the angle.
void AddAreaRows(TSimdLevel level, const TAreaBlock& block, const TAreaRow* rows, std::size_t count,
                 const TAreaSource* sources, const TAreaEntry* entries, double k);

}  // namespace zv::fast_kernel
