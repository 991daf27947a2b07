// The inner loops of the fast kernels: one image path added to the phasor sums of every frequency
// (frequency response) or of every grid point (map), with sine and cosine computed from the
// phase index (fast_trig.h) instead of read from tables. Each loop exists as plain code, AVX2 and
// AVX-512; the caller picks the level (ResolveSimd). Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/kernel_options.h"

namespace zv::fast_kernel {

// One path of the frequency response: time factor T (phase steps per Hz) and amplitude A.
struct TAfcPath {
    double T, A;
};

// Adds each path to sinSum[i], cosSum[i] for the n frequencies freq[0..n-1], path after path:
// phase index PhaseIndex(T, freq[i]) (exactly), contribution A * sin and A * cos. maxFreq is
// the largest |freq[i]| (infinite when one is not a number).
void AddAfcPaths(TSimdLevel level, const TAfcPath* paths, std::size_t count, const double* freq, int n,
                 double maxFreq, double* sinSum, double* cosSum);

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
