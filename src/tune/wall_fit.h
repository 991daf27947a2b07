// Fitting the walls' reflection coefficients to measured frequency responses: the coefficients
// that minimise the mean squared level difference in dB between the simulated and the measured
// curves over a band, each measurement shifted by its own best level offset (measured levels have
// an arbitrary reference). Every trial re-runs the frequency-response computation of the engine,
// so trials cost the more the higher the coefficients.
//
// The search: a scan of one common coefficient (the figure has narrow valleys, so a coarse grid
// over the whole range finds the right one where a local search would not), refined locally; then,
// for separate walls, from that point and from the scan's next best valleys in turn, a local
// search (NLopt's BOBYQA) alternating with scans of each wall over its whole range; for two
// opposite walls that a mirrored layout makes exchangeable, a walk that moves them apart step by
// step while the other walls follow; and finally local searches from the best few of a seeded
// Latin hypercube of starts around the best point, keeping the best. After the search the curves'
// sensitivity to each wall (central differences), and the exchange of two walls' values, show
// the combinations of walls the measurements cannot separate; the walls of such a combination are
// given one common value (unless asked not to) and refined together, and each value gets an
// uncertainty from the residual and the sensitivity.
// Pure function over copies of its inputs; runs on whichever thread calls it.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/kernel_options.h"
#include "model/app_state.h"
#include "tune/measurement.h"
#include "tune/wall_fit_analysis.h"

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
    unsigned Seed = 1;                         // draws the starts of the local searches
    int MaxTrials = 2500;                      // computations of the whole set of curves, at most
    // Walls that the measurements cannot separate share one value (their mean, then refined).
    bool TieUnresolved = true;
    TKernelOptions Kernel{};
};

// Measured points a measurement must have within the band for a fit.
inline constexpr int MinFitBandPoints = 5;

enum class TWallFitOutcome {
    Done,
    Stopped,         // stopped by the caller: After holds the best walls found so far
    NoRoom,          // a room extent is 0
    NoLoudspeakers,  // a measurement's group has no sounding loudspeaker
    NoOverlap,       // a measurement has no point of the grid within the band and its range, or
                     // fewer than MinFitBandPoints measured points within the band
    NothingFree,     // every wall is fixed
    BadInput,        // a group, microphone, bound or band outside its range, or no measurement
};

// A combination of walls the measurements cannot separate: moving the walls along Direction
// changes the curves at most FitUnresolvedRatio as much as the best-determined change.
struct TWallCombination {
    std::array<double, 6> Direction{};  // unit vector over the walls in TWall order (fixed walls 0)
    std::vector<int> Walls;             // the walls with a weight of at least UnresolvedWeight
    double SensitivityDb = 0.0;         // RMS change of the curves, dB, per unit step along Direction
    bool Tied = false;                  // the walls were given one common value
};

// The room's opposite walls by axis: across the width (x), the depth (y) and the height (z).
inline constexpr std::array<std::array<int, 2>, 3> OppositeWalls{
    {{WallRight, WallLeft}, {WallFront, WallBack}, {WallTop, WallBottom}}};

// The axis whose two walls a combination joins, when it joins exactly those two: 0 for left and
// right (across the room's width, x), 1 for front and back (y), 2 for bottom and top (z); else -1.
// A seat off the plane midway between that axis's walls is what separates them.
int CombinationAxis(const TWallCombination& c);

struct TWallFitResult {
    TWallFitOutcome Outcome = TWallFitOutcome::BadInput;
    std::array<double, 6> Before{};  // the project's walls
    std::array<double, 6> After{};   // the best walls (equal to Before unless a trial improved)
    double RmsBefore = 0.0;          // dB: root of the mean squared difference after the offsets
    double RmsAfter = 0.0;
    std::vector<double> OffsetBefore;  // per measurement: dB added to the measured levels
    std::vector<double> OffsetAfter;
    int Trials = 0;
    double LoHz = 0.0;  // the band the curves were compared over
    double HiHz = 0.0;
    // Which walls share one value in After: walls with the same number are one fitted value
    // (the common coefficient, or a tied combination); -1 marks a fixed wall.
    std::array<int, 6> Shared{-1, -1, -1, -1, -1, -1};
    // One standard deviation of each fitted wall, from the residual and the curves' sensitivity;
    // 0 for a fixed wall, infinity for a wall of a combination that stayed unresolved.
    std::array<double, 6> Uncertainty{};
    // RMS change of the curves, dB, per unit change of each fitted value (a shared value moves all its
    // walls).
    std::array<double, 6> SensitivityDb{};
    std::vector<TWallCombination> Unresolved;  // found after the search with every free wall apart
};

// Runs the fit. `progress` (may be empty) receives 0..100 on the calling thread after each trial;
// `stop` is polled inside every computation, and a stop ends the fit with the best walls so far.
// The result depends only on the input (the seed included), not on the thread count.
TWallFitResult FitWalls(const TWallFitInput& input, const TTrigTables& trig,
                        const std::function<void(int)>& progress, const std::atomic<bool>& stop);

// The default band of a fit: where the measurements are trustworthy and the model is computed,
// that is the frequencies every measurement covers (never extrapolated) cut to the grid; when
// the measurements share no range, the range any of them covers, cut to the grid. None when that
// leaves no grid point.
std::optional<std::pair<double, double>> DefaultFitBand(const std::vector<double>& grid,
                                                        const std::vector<const TMeasurement*>& measurements);

// The level offset that best aligns measurement `m` with a simulated curve (`level` at the grid
// `freq`, n points): the mean of (simulated - measured) in dB over the grid points within lo..hi
// and within the measurement's range; none when no point qualifies.
std::optional<double> LevelOffset(const double* freq, const double* level, int n, const TMeasurement& m,
                                  double lo, double hi);

}  // namespace zv
