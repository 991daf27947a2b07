/*
 * Validates an optimisation request, runs it and writes its settings back into a project. Optimise
 * collects the sounding loudspeakers of the group, has their responses at the seats computed once,
 * and hands those to a settings search that needs no further room computation. The result is
 * filled as the run goes: the speaker list first, then the frequencies, timings and search
 * findings. One stop flag reaches both stages, and progress is reported separately for each.
 * ApplySettings works from the finished result and can put back either side of the change.
 */
#include "tune/optimiser.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "tune/settings_search.h"

namespace zv {

// Returns the first fault in a fixed order, so later ones stay unreported until it is mended.
TOptimiseInputError CheckOptimiseInput(const TOptimiseInput& in) {
    if (in.Group < 0 || in.Group >= NumGroups) {
        return TOptimiseInputError::Group;
    }
    // A set smaller than the list reveals a repeated seat.
    const std::set<int> unique(in.Seats.begin(), in.Seats.end());
    const bool seatsInRange = std::all_of(in.Seats.begin(), in.Seats.end(), [&in](int m) {
        return m >= 0 && m < std::min(in.Microphones, MaxMicrophones);
    });
    if (in.Seats.empty() || unique.size() != in.Seats.size() || !seatsInRange) {
        return TOptimiseInputError::Seats;
    }
    if (BandFrequencies(in.Band).empty()) {
        return TOptimiseInputError::Band;
    }
    const TOptimiseBounds& b = in.Bounds;
    // Written as a negated conjunction so that a NaN bound fails too; equal low and high bounds
    // pass and pin the gain.
    if (!(b.GainLoDb >= MinGainDb && b.GainLoDb <= b.GainHiDb && b.GainHiDb <= MaxGainDb)) {
        return TOptimiseInputError::GainBounds;
    }
    if (!(b.MaxDelayMs >= 0.0 && b.MaxDelayMs <= MaxDelayBoundMs)) {
        return TOptimiseInputError::DelayBound;
    }
    if (!(std::isfinite(in.Weight) && in.Weight >= 0.0)) {
        return TOptimiseInputError::Weight;
    }
    if (!(std::isfinite(in.MaxLevelDropDb) && in.MaxLevelDropDb >= 0.0)) {
        return TOptimiseInputError::LevelDrop;
    }
    if (in.MaxEvaluations < 1) {
        return TOptimiseInputError::Budget;
    }
    return TOptimiseInputError::None;
}

TOptimiseOutcome Optimise(const TOptimiseInput& input, const TTrigTables& trig, TOptimiseResult& result,
                          const std::function<void(const TOptimiseProgress&)>& progress,
                          const std::atomic<bool>& stop) {
    if (CheckOptimiseInput(input) != TOptimiseInputError::None) {
        return TOptimiseOutcome::BadInput;
    }
    const TRoomProject& project = input.Project;
    if (project.RoomZ * project.RoomX * project.RoomY == 0.0) {
        return TOptimiseOutcome::NoRoom;
    }
    // Reset only after the checks above, so BadInput and this NoRoom leave the caller's result
    // untouched.
    result = TOptimiseResult{};
    std::vector<int> sources;
    for (int j = 0; j < MaxLoudspeakers; ++j) {
        const TLoudspeaker& ls = project.LS[j][input.Group];
        if (ls.Amp != 0.0) {
            // sources and Speakers grow together, so the same position in both means the same
            // loudspeaker. The settings after start as copies of those before, which keeps the
            // result applicable if the run stops early.
            sources.push_back(j);
            result.Speakers.push_back(TSpeakerSetting{j, input.Fixed[static_cast<std::size_t>(j)], ls.Amp,
                                                      ls.Delay, ls.Amp, ls.Delay});
        }
    }
    if (sources.empty()) {
        return TOptimiseOutcome::NoLoudspeakers;
    }
    // Comes after the empty check because all_of is true for an empty list and would hide
    // NoLoudspeakers.
    if (std::all_of(result.Speakers.begin(), result.Speakers.end(),
                    [](const TSpeakerSetting& s) { return s.Fixed; })) {
        return TOptimiseOutcome::NothingToChange;
    }

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    result.Freq = BandFrequencies(input.Band);
    TSeatResponses responses;
    const TResponsesOutcome computed = ComputeSeatResponses(
        project, input.SpeedSound, input.Group, sources, input.Seats, result.Freq, input.Kernel, trig,
        responses,
        [&](int percent) {
            if (progress) {
                progress(TOptimiseProgress{TOptimiseStage::Responses, percent, 0.0});
            }
        },
        stop);
    const auto t1 = Clock::now();
    result.ResponseSeconds = std::chrono::duration<double>(t1 - t0).count();
    if (computed == TResponsesOutcome::NoRoom) {
        return TOptimiseOutcome::NoRoom;
    }
    // Searched is still false here, which tells the caller that there are no figures or levels.
    if (computed == TResponsesOutcome::Stopped) {
        return TOptimiseOutcome::Stopped;
    }

    TSettingsSearch search(responses, input, result.Speakers);
    const bool finished = search.Run(
        [&](int percent, double best) {
            if (progress) {
                progress(TOptimiseProgress{TOptimiseStage::Search, percent, best});
            }
        },
        stop);
    // Runs for a stopped search as well, so the best settings found so far reach the result.
    search.Finish(result);
    result.Searched = true;
    result.SearchSeconds = std::chrono::duration<double>(Clock::now() - t1).count();
    return finished ? TOptimiseOutcome::Done : TOptimiseOutcome::Stopped;
}

// `group` has to be the group that was optimised, since the result doesn't record it. Loudspeakers
// that were silent are not listed and stay as they are.
void ApplySettings(const TOptimiseResult& result, int group, TRoomProject& project, bool before) {
    for (const TSpeakerSetting& s : result.Speakers) {
        TLoudspeaker& ls = project.LS[s.Index][group];
        ls.Amp = before ? s.AmpBefore : s.AmpAfter;
        ls.Delay = before ? s.DelayBefore : s.DelayAfter;
    }
}

}  // namespace zv
