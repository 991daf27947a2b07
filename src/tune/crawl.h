// The simulated subwoofer crawl: the seat figures of one subwoofer standing at each point of a
// floor grid, as a map a painter draws over the room plan.
//
// Either the subwoofer sounds alone (the group's other loudspeakers silent), or it is one more
// subwoofer and every sounding loudspeaker of the group stays where it is with its settings. The
// figures are the optimiser's (FiguresOfLevels), the responses those of the frequency-response
// kernel (the same computation as the candidates' responses of the placement search, gridded at
// the map's precision unless Precision says Fine).
//
// Lengths in mm, figures in dB. Pure computation; any thread; deterministic whatever the thread
// count. No Qt.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "tune/arrival_grid.h"
#include "tune/placement.h"

namespace zv {

struct TCrawlInput {
    TRoomProject Project{};
    double SpeedSound = 343.0;  // m/s
    int Group = 0;              // loudspeaker group 0..3
    std::vector<int> Seats;     // microphones standing for the seats; at least one, no repeats
    TBand Band;
    double Weight = 0.2;
    double StepMm = 200.0;    // grid spacing in x and y
    double HeightMm = 300.0;  // height of the grid plane
    // False: the crawling subwoofer sounds alone. True: the group's sounding loudspeakers stay
    // and sound, and the crawling one is added.
    bool WithOthers = false;
    double Amp = 1.0;  // the crawling subwoofer's amplitude (not 0) and delay, ms
    double Delay = 0.0;
    TKernelOptions Kernel{};
    // The gridding of the responses: Map (within ~1.5e-5 of the sum of the path amplitudes, about
    // 1e-4 dB where the response is not far below that sum) is plenty for a map's dB scale.
    TGridPrecision Precision = TGridPrecision::Map;
};

enum class TCrawlInputError {
    None,
    Group,
    NoRoom,
    Seats,
    Band,
    Weight,
    Step,        // step not positive or not finite, or more than MaxCrawlPoints points
    Height,      // height outside 0..room height
    Amp,         // amplitude 0 or not finite, delay not finite
    NoSounding,  // WithOthers and no loudspeaker of the group sounds
};
TCrawlInputError CheckCrawlInput(const TCrawlInput& input);

// The most grid points one crawl computes.
inline constexpr int MaxCrawlPoints = 10000;

// The grid: Nx * Ny points; point (i, j) at X0 + i * StepMm, Y0 + j * StepMm, HeightMm. The grid
// is centred in the room (equal margins on opposite walls, each margin at least StepMm / 2 unless
// the room is narrower than a step, when one point stands in the middle), so a symmetric room has
// a symmetric map. A painter may draw each point as a StepMm square centred on it.
struct TCrawlMap {
    int Nx = 0, Ny = 0;
    double X0 = 0.0, Y0 = 0.0, StepMm = 0.0, HeightMm = 0.0;
    // Per point, index j * Nx + i (rows along x, y growing).
    std::vector<double> Objective, SpreadDb, UnevennessDb, MeanLevelDb;
    double MinObjective = 0.0, MaxObjective = 0.0;
    int BestPoint = -1;  // index of the smallest objective (the first when tied)
    // What a painter marks: the seats and the loudspeakers that stay (WithOthers only), in mm.
    std::vector<TMicrophone> Seats;
    std::vector<TLoudspeaker> Others;
    double ResponseSeconds = 0.0;
};

enum class TCrawlOutcome { Done, Stopped, BadInput };

// Computes the map. progress(percent); on Stopped the map is unspecified.
TCrawlOutcome ComputeCrawl(const TCrawlInput& input, const TTrigTables& trig, TCrawlMap& map,
                           const std::function<void(int)>& progress, const std::atomic<bool>& stop);

}  // namespace zv
