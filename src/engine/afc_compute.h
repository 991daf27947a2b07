// The frequency response of one loudspeaker group at one microphone, as a pure computation over
// copies of its inputs. Runs on a worker thread; touches nothing shared but the read-only trig
// tables.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <vector>

#include "engine/kernel_options.h"
#include "model/app_state.h"

namespace zv {

inline constexpr double AfcThreshold = 0.001;  // images weaker than this are dropped

// Everything one computation reads, copied when its worker starts.
struct TAfcInput {
    TRoomProject Project{};
    double SpeedSound = 343.0;  // m/s
    int GrLS = 0;               // loudspeaker group 0..3
    int SelMic = 0;             // microphone 0..31
    int LoFreq = 0;             // first and last frequency index to compute
    int HiFreq = 0;
    std::array<double, FreqTableSize> Freq{};  // Hz; entries LoFreq..HiFreq are used
    TKernelOptions Kernel{};                   // how the sums are formed; results agree to 1e-6 dB
};

struct TAfcPoint {
    double SinSum = 0.0;
    double CosSum = 0.0;
};

// Levels (dB, +60 offset) and phases (rad) for indices LoFreq..HiFreq, with their extremes.
// Phase is the phase the project file stores (PhaseOf: no quadrant, growing with the travel time);
// FullPhase is the true phase that leaves the program in exports (FullPhaseOf).
struct TAfcResult {
    std::array<double, FreqTableSize> Level{};
    std::array<double, FreqTableSize> Phase{};
    std::array<double, FreqTableSize> FullPhase{};
    double Max = 0.0;
    double Min = 0.0;
};

enum class TAfcOutcome { Done, NoRoom, NoLoudspeakers, Stopped };

// Level stored for a frequency at which every path cancels exactly (amplitude 1e-10).
inline constexpr double SilentLevelDb = -140.0;

// Throws std::out_of_range, naming the group, unless 0 <= group < NumGroups.
void CheckGroup(int group);

// Highest loudspeaker number whose Amp in `group` is not 0, or -1. Checks `group` (CheckGroup).
int HighestSoundingLoudspeaker(const TRoomProject& project, int group);

// Runs the whole computation with the kernel input.Kernel chooses. The reference kernel adds the
// contributions one by one on the calling thread, reading the trig tables; the fast kernel forms
// the same phase indices, computes sine and cosine from them, and sums the outer image index in
// slices over several threads (image_slices.h), so its levels agree with the reference to about
// 1e-12 dB away from deep nulls and do not depend on the thread count. `sums` is the caller's scratch space
// (the worker owns it, so no allocation happens here); its entries LoFreq..HiFreq are reset here and hold the
// phasor sums afterwards. `progress` (may be empty) receives 0..100 after each outer image index; `stop` is
// polled after every image triple. On Done, `result` holds indices LoFreq..HiFreq (a frequency at
// which every path cancels exactly gets SilentLevelDb and phase pi/2) and the extremes of those
// levels; its other entries, and all of it on any other outcome, are untouched.
// Refuses, with std::out_of_range naming the value, a GrLS outside 0..NumGroups-1, a SelMic outside
// 0..MaxMicrophones-1 or LoFreq..HiFreq not within 0..FreqTableSize-1.
TAfcOutcome ComputeAfc(const TAfcInput& input, const TTrigTables& trig,
                       std::array<TAfcPoint, FreqTableSize>& sums, TAfcResult& result,
                       const std::function<void(int)>& progress, const std::atomic<bool>& stop);

// The phasor sums at microphone SelMic of each of `sources` sounding alone in input's room: for
// source s, the sums ComputeAfc leaves in entries LoFreq..HiFreq with that loudspeaker as the
// group's only one, bit for bit on either kernel and any thread count. The fast kernel walks the
// microphone's images once for all sources (the paths from a source to the microphone are the
// paths from the microphone to the source), so many source positions at one seat cost far less
// than one ComputeAfc each. The group's loudspeakers in input.Project are not read; a source
// with Amp 0 gets zero sums. On Done, `sums` holds sources.size() * (HiFreq - LoFreq + 1)
// entries, source after source; on any other outcome it is untouched. NoRoom as ComputeAfc;
// `stop` is polled after every image triple. Refuses what ComputeAfc refuses.
TAfcOutcome ComputeAfcSources(const TAfcInput& input, const std::vector<TLoudspeaker>& sources,
                              const TTrigTables& trig, std::vector<TAfcPoint>& sums,
                              const std::atomic<bool>& stop);

}  // namespace zv
