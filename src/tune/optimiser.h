// The seat-to-seat optimiser: the gains, polarities and delays of one loudspeaker group that make
// the response at a set of seats as alike and as smooth as the bounds allow.
//
// It computes each sounding loudspeaker's response at each seat once (seat_responses.h) and then
// searches the settings on those responses only, with NLopt:
//  - the continuous settings (gain in dB relative to the current amplitude, delay in ms) of the
//    loudspeakers that may change are mapped onto the unit box; a controlled random search with
//    local mutation (CRS2-LM) covers the box (delays make the figures periodic and many-valleyed,
//    so a local method alone stalls in the valley it starts in), seeded for repeatability and
//    started from the current settings; BOBYQA, a bound-constrained quadratic-model method that
//    needs no derivatives and converges fast on the smooth figures, refines its best point; a
//    larger budget buys further rounds of both from fresh seeds;
//  - polarity is a discrete choice: with up to four free signs every pattern gets its own search;
//    with more, the search flips one loudspeaker at a time from the best pattern and keeps a flip
//    that helps, until a whole pass finds none;
//  - the mean level may not fall more than MaxLevelDropDb below the start: a candidate below that
//    is penalised and can never become the result.
// The current settings are the first candidate, so the result is never worse than the start.
// When every sounding loudspeaker may change, a common delay and a common gain change no figure:
// the result then has its smallest delay at 0 and its mean level as near the start as the gain
// bounds allow.
//
// Pure computation over a copy of its input; runs on any thread, with progress and stop like the
// engine. The same input and seed give the same result.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/kernel_options.h"
#include "model/app_state.h"
#include "tune/seat_responses.h"

namespace zv {

// The widest bounds an input may ask for.
inline constexpr double MinGainDb = -60.0;
inline constexpr double MaxGainDb = 40.0;
inline constexpr double MaxDelayBoundMs = 1000.0;

struct TOptimiseBounds {
    double GainLoDb = -12.0;  // gain relative to each loudspeaker's current amplitude, dB
    double GainHiDb = 6.0;
    double MaxDelayMs = 20.0;   // delays lie in 0..MaxDelayMs
    bool AllowPolarity = true;  // whether a loudspeaker's sign may flip
};

// Everything one optimisation reads, copied when it starts.
struct TOptimiseInput {
    TRoomProject Project{};
    double SpeedSound = 343.0;         // m/s
    int Group = 0;                     // loudspeaker group 0..3
    std::vector<int> Seats;            // microphones 0..31 standing for the seats; at least one, no repeats
    int Microphones = MaxMicrophones;  // entries of the microphone list: every seat lies below
    TBand Band;
    // Loudspeakers of the group that keep their amplitude and delay (they still sound).
    std::array<bool, MaxLoudspeakers> Fixed{};
    TOptimiseBounds Bounds;
    double Weight = 0.2;          // weight of the unevenness against the spread; 0 or more
    double MaxLevelDropDb = 3.0;  // how far the mean level may fall below the start, dB; 0 or more
    std::uint32_t Seed = 1;
    int MaxEvaluations = 40000;  // budget of the search, figure evaluations
    TKernelOptions Kernel{};     // how the responses are computed
};

// Which part of an input is unusable.
enum class TOptimiseInputError {
    None,
    Group,
    Seats,
    Band,
    GainBounds,
    DelayBound,
    Weight,
    LevelDrop,
    Budget
};
TOptimiseInputError CheckOptimiseInput(const TOptimiseInput& input);

enum class TOptimiseOutcome {
    Done,
    Stopped,          // the result holds the best settings found before the stop
    NoRoom,           // a room extent is 0
    NoLoudspeakers,   // no loudspeaker of the group sounds
    NothingToChange,  // every sounding loudspeaker is fixed
    BadInput,         // CheckOptimiseInput found a fault
};

// One sounding loudspeaker of the group, before and after.
struct TSpeakerSetting {
    int Index = 0;  // loudspeaker number 0..31
    bool Fixed = false;
    double AmpBefore = 0.0;
    double DelayBefore = 0.0;  // ms
    double AmpAfter = 0.0;
    double DelayAfter = 0.0;
};

struct TOptimiseResult {
    std::vector<double> Freq;  // the band's frequencies, Hz
    std::vector<TSpeakerSetting> Speakers;
    TFigures Before;
    TFigures After;
    // Levels (dB, +60 offset) seat by seat, Freq.size() per seat, in the order of input.Seats.
    std::vector<double> LevelsBefore;
    std::vector<double> LevelsAfter;
    // False when stopped before the responses were complete: then the settings after equal those
    // before and the figures and levels are empty.
    bool Searched = false;
    int Evaluations = 0;
    double ResponseSeconds = 0.0;  // time spent computing the responses and searching
    double SearchSeconds = 0.0;
};

enum class TOptimiseStage { Responses, Search };

struct TOptimiseProgress {
    TOptimiseStage Stage = TOptimiseStage::Responses;
    int Percent = 0;             // 0..100 within the stage
    double BestObjective = 0.0;  // the best objective so far (search only)
};

// Runs the whole optimisation. On Done and Stopped `result` is complete (on Stopped with the best
// settings so far); on the other outcomes it is unspecified. progress (may be empty) is called on
// the calling thread; `stop` is polled at every figure evaluation and inside the response kernel.
TOptimiseOutcome Optimise(const TOptimiseInput& input, const TTrigTables& trig, TOptimiseResult& result,
                          const std::function<void(const TOptimiseProgress&)>& progress,
                          const std::atomic<bool>& stop);

// Writes the settings after (or, with `before`, the settings before) into `group` of `project`.
void ApplySettings(const TOptimiseResult& result, int group, TRoomProject& project, bool before = false);

}  // namespace zv
