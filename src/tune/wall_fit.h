// Fitting the walls' reflection coefficients to measured frequency responses: the coefficients
// that minimise the mean squared level difference in dB between the simulated and the measured
// curves over a band, each measurement shifted by its own best level offset (measured levels have
// an arbitrary reference). Every trial re-runs the frequency-response computation of the engine,
// so trials cost the more the higher the coefficients: the search starts from a coarse scan of one
// common coefficient and refines locally, stopping as soon as the figure no longer improves.
// Pure function over copies of its inputs; runs on whichever thread calls it.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "engine/kernel_options.h"
#include "model/app_state.h"
#include "tune/measurement.h"

namespace zv {

inline constexpr double FitDefaultUpperBound = 0.95;
inline constexpr double FitHighestUpperBound = 0.99;

// One measured curve and where it was taken: loudspeaker group 0..3, microphone 0..31.
struct TFitMeasurement {
    int Group = 0;
    int Mic = 0;
    TMeasurement Data;
};

struct TWallFitInput {
    TRoomProject Project{};  // the walls of Project.ReflW are the start and the fixed values
    double SpeedSound = 343.0;
    // The frequency grid the curves are compared on (Hz, increasing, at most FreqTableSize
    // entries); only the points within LoHz..HiHz and within a measurement's own range count.
    std::vector<double> Grid;
    double LoHz = 0.0;
    double HiHz = 0.0;
    std::vector<TFitMeasurement> Measurements;
    int Microphones = MaxMicrophones;          // entries of the microphone list: every Mic lies below
    bool Common = false;                       // one coefficient for every wall that is not fixed
    std::array<bool, 6> Fixed{};               // in TWall order: kept at Project.ReflW
    double UpperBound = FitDefaultUpperBound;  // 0 < UpperBound <= FitHighestUpperBound
    unsigned Seed = 1;                         // draws the restarts of the local search
    int MaxTrials = 400;                       // computations of the whole set of curves, at most
    TKernelOptions Kernel{};
};

enum class TWallFitOutcome {
    Done,
    Stopped,         // stopped by the caller: After holds the best walls found so far
    NoRoom,          // a room extent is 0
    NoLoudspeakers,  // a measurement's group has no sounding loudspeaker
    NoOverlap,       // a measurement has no point of the grid within the band and its range
    NothingFree,     // every wall is fixed
    BadInput,        // a group, microphone, bound or band outside its range, or no measurement
};

struct TWallFitResult {
    TWallFitOutcome Outcome = TWallFitOutcome::BadInput;
    std::array<double, 6> Before{};  // the project's walls
    std::array<double, 6> After{};   // the best walls (equal to Before unless a trial improved)
    double RmsBefore = 0.0;          // dB: root of the mean squared difference after the offsets
    double RmsAfter = 0.0;
    std::vector<double> OffsetBefore;  // per measurement: dB added to the measured levels
    std::vector<double> OffsetAfter;
    int Trials = 0;
};

// Runs the fit. `progress` (may be empty) receives 0..100 on the calling thread after each trial;
// `stop` is polled inside every computation, and a stop ends the fit with the best walls so far.
// The result depends only on the input (the seed included), not on the thread count.
TWallFitResult FitWalls(const TWallFitInput& input, const TTrigTables& trig,
                        const std::function<void(int)>& progress, const std::atomic<bool>& stop);

// The level offset that best aligns measurement `m` with a simulated curve (`level` at the grid
// `freq`, n points): the mean of (simulated - measured) in dB over the grid points within lo..hi
// and within the measurement's range; none when no point qualifies.
std::optional<double> LevelOffset(const double* freq, const double* level, int n, const TMeasurement& m,
                                  double lo, double hi);

}  // namespace zv
