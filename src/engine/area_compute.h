// The interference map of one loudspeaker group at one frequency over one slot's grid, as a pure
// computation over copies of its inputs. Runs on a worker thread; touches nothing shared but the
// read-only trig tables.
#pragma once

#include <atomic>
#include <functional>

#include "engine/afc_compute.h"
#include "engine/kernel_options.h"
#include "model/app_state.h"
#include "model/area_map.h"

namespace zv {

inline constexpr double AreaThreshold = 0.005;  // images weaker than this are dropped

// The instruction sets the grid-point loop may use. Every choice gives bit-identical results;
// Auto takes the widest the processor offers, the others (for tests and benchmarks) fall back to
// a narrower one the processor lacks.
enum class TAreaSimd { Auto, Scalar, Sse2, Avx };

// Everything one computation reads, copied when its worker starts.
struct TAreaInput {
    TRoomProject Project{};
    double SpeedSound = 343.0;  // m/s
    int GrLS = 0;               // loudspeaker group 0..3
    double Freq = 0.0;          // Hz
    // Room coordinates (mm) of the grid points; the three grids have the same size.
    TAreaGrid X;
    TAreaGrid Y;
    TAreaGrid Z;
    TAreaSimd Simd = TAreaSimd::Auto;  // the reference kernel's distance loop
    TKernelOptions Kernel{};           // how the sums are formed; results agree to 1e-6 dB
};

// Levels (dB, +60 offset) at every grid point, sized like the input grid, and their extremes.
struct TAreaResult {
    TAreaGrid Level;
    double Max = 0.0;
    double Min = 0.0;
};

enum class TAreaOutcome {
    Done,
    NoRoom,          // a room extent is 0 (or the grid is empty): "Размеры"
    NoLoudspeakers,  // no loudspeaker of the group has a non-zero Amp: "Нет ГГ"
    Stopped,         // `stop` was seen during the image enumeration
};

// Runs the whole computation (with the kernel input.Kernel chooses, see ComputeAfc): for every image of every
// sounding loudspeaker of the group and every grid point, a contribution of amplitude Amp * product / max(d,
// 10 mm) and table phase Trunc(k * d + phi) mod 65536, with k = 65.536 * Freq / SpeedSound (steps per mm) and
// phi = 65.536 * Delay * Freq; then the level of each point's sum. A point where every path
// cancels exactly gets SilentLevelDb.
// `progress` (may be empty) receives 0..100 after each outer image index; `stop` is polled after
// every image triple and never during the level pass. On Done, `result` holds the levels and
// their extremes; on any other outcome it is untouched. Refuses a GrLS outside 0..NumGroups-1 with
// std::out_of_range.
TAreaOutcome ComputeArea(const TAreaInput& input, const TTrigTables& trig, TAreaResult& result,
                         const std::function<void(int)>& progress, const std::atomic<bool>& stop);

}  // namespace zv
