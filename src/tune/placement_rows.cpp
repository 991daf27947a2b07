// The layouts stage of a search, and the result rows with their refined settings.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tune/placement.h"
#include "tune/placement_detail.h"
#include "tune/settings_search.h"

namespace zv {

using namespace placement_detail;

namespace {

// Which mover stands on which position of an entry: position d (ascending candidates) takes the
// lowest-numbered mover of its assigned class not yet placed.
std::vector<int> MoverOfPosition(const TPlacementSetup& setup, const TRankedLayout& e) {
    // With mover classes {0, 1, 0} and an assignment {1, 0, 0}, position 0 takes mover 1, position
    // 1 mover 0 and position 2 mover 2. The assignment must use each class as often as the movers
    // do; a position without a match would keep -1, which RowOf cannot use as an index.
    const std::size_t k = setup.Movers.size();
    const std::vector<int>& classes = setup.Assignments[static_cast<std::size_t>(e.Assignment)];
    std::vector<int> mover(k, -1);
    std::vector<bool> used(k, false);
    for (std::size_t d = 0; d < k; ++d) {
        for (std::size_t m = 0; m < k; ++m) {
            if (!used[m] && setup.Class[m] == classes[d]) {
                used[m] = true;
                mover[d] = static_cast<int>(m);
                break;
            }
        }
    }
    return mover;
}

// The row of an entry before refinement, and the responses of its sounding loudspeakers in
// loudspeaker order (as the optimiser would compute them for the applied project).
void RowOf(const TPlacementInput& in, const TPlacementSetup& setup, const TCandidateResponses& r,
           const TRankedLayout& e, TPlacementRow& row, TSeatResponses& seat) {
    // Starts from an empty row, so nothing of an earlier use remains. `seat` gets its arrays
    // assigned afresh below.
    row = TPlacementRow{};
    row.Layout = e.Index;
    const std::vector<int> mover = MoverOfPosition(setup, e);
    struct TSrc {
        int Index;
        bool Kept;
        int Slot;  // candidate or kept number
    };
    std::vector<TSrc> sources;
    for (std::size_t d = 0; d < mover.size(); ++d) {
        const TPlacementSpeaker& m = setup.Movers[static_cast<std::size_t>(mover[d])];
        const TCandidate& c = setup.Candidates[static_cast<std::size_t>(e.Positions[d])];
        row.Speakers.push_back(TPlacedSpeaker{m.Index, false, e.Positions[d], c.X, c.Y, c.Z});
        sources.push_back(TSrc{m.Index, false, e.Positions[d]});
    }
    // Sorted before the kept loudspeakers are added, so the row lists the placed ones by number
    // first and the kept ones after them.
    std::sort(row.Speakers.begin(), row.Speakers.end(),
              [](const TPlacedSpeaker& a, const TPlacedSpeaker& b) { return a.Index < b.Index; });
    for (std::size_t k = 0; k < setup.Kept.size(); ++k) {
        const int j = setup.Kept[k].Index;
        const TLoudspeaker& ls = in.Project.LS[j][in.Group];
        row.Speakers.push_back(TPlacedSpeaker{j, true, -1, ls.X, ls.Y, ls.Z});
        sources.push_back(TSrc{j, true, static_cast<int>(k)});
    }
    // Unlike row.Speakers, this order mixes placed and kept loudspeakers. The responses and
    // row.Settings both follow it, so source j of `seat` belongs to setting j.
    std::sort(sources.begin(), sources.end(), [](const TSrc& a, const TSrc& b) { return a.Index < b.Index; });
    const std::size_t points = r.Freq.size();
    seat.Freq = r.Freq;
    seat.Seats = static_cast<int>(r.Seats.size());
    seat.Sources = static_cast<int>(sources.size());
    seat.Re.assign(points * static_cast<std::size_t>(seat.Seats) * sources.size(), 0.0);
    seat.Im.assign(seat.Re.size(), 0.0);
    for (int s = 0; s < seat.Seats; ++s) {
        for (int j = 0; j < seat.Sources; ++j) {
            const TSrc& src = sources[static_cast<std::size_t>(j)];
            // The slot is a kept number or a candidate number depending on the source, and each
            // kind has its own index function and arrays.
            const std::size_t from = src.Kept ? r.KeptAt(s, src.Slot, 0) : r.At(s, src.Slot, 0);
            const std::vector<double>& re = src.Kept ? r.KeptRe : r.Re;
            const std::vector<double>& im = src.Kept ? r.KeptIm : r.Im;
            // Copies all frequencies of one seat and source in one go, which relies on frequency
            // being the innermost index in both layouts.
            std::copy_n(re.begin() + static_cast<std::ptrdiff_t>(from), points,
                        seat.Re.begin() + static_cast<std::ptrdiff_t>(seat.At(s, j, 0)));
            std::copy_n(im.begin() + static_cast<std::ptrdiff_t>(from), points,
                        seat.Im.begin() + static_cast<std::ptrdiff_t>(seat.At(s, j, 0)));
        }
    }
    for (const TSrc& src : sources) {
        const TLoudspeaker& ls = in.Project.LS[src.Index][in.Group];
        const bool fixed = in.FixedSettings[static_cast<std::size_t>(src.Index)];
        // Before and after start out equal, both from the project, so a row that is never refined
        // shows no change of settings.
        row.Settings.push_back(TSpeakerSetting{src.Index, fixed, ls.Amp, ls.Delay, ls.Amp, ls.Delay});
    }
}

// Figures of a row's current settings, exactly as the optimiser forms its "before".
TFigures CurrentFigures(const TSeatResponses& seat, const std::vector<TSpeakerSetting>& settings,
                        double weight) {
    // The settings must be in the source order of `seat`, as RowOf leaves them, because the
    // combiner gets plain arrays without loudspeaker numbers.
    std::vector<double> amp, delay;
    for (const TSpeakerSetting& s : settings) {
        amp.push_back(s.AmpBefore);
        delay.push_back(s.DelayBefore);
    }
    TLevelCombiner combiner(seat);
    return FiguresOfLevels(combiner.Levels(amp.data(), delay.data()), seat.Seats,
                           static_cast<int>(seat.Freq.size()), weight, true);
}

// Refined rows come first whatever their objective, since a refined figure and an unrefined one
// are not compared. Within a group the smaller objective wins, and RankedBefore settles ties, so
// the order does not depend on thread timing.
bool RowBefore(const TPlacementRow& a, const TPlacementRow& b, const TRankedLayout& ea,
               const TRankedLayout& eb) {
    if (a.Refined != b.Refined) {
        return a.Refined;
    }
    const double oa = a.Refined ? a.Optimised.Objective : a.Current.Objective;
    const double ob = b.Refined ? b.Optimised.Objective : b.Current.Objective;
    if (oa != ob) {
        return oa < ob;
    }
    return RankedBefore(ea, eb);
}

}  // namespace

// Builds a row for each ranking entry, refines the settings of the first input.Refine of them on
// worker threads while the calling thread reports progress, then sorts all rows. Returns false
// when a search was cut short or `stop` is set; the rows are filled in either case.
bool MakePlacementRows(const TPlacementInput& input, const TPlacementSetup& setup,
                       const TCandidateResponses& responses, const TRanking& ranking,
                       std::vector<TPlacementRow>& rows, const std::function<void(int, double)>& progress,
                       const std::atomic<bool>& stop) {
    const std::size_t n = ranking.Entries.size();
    rows.assign(n, TPlacementRow{});
    // Kept for all rows until the workers are joined, because the searches read them from several
    // threads.
    std::vector<TSeatResponses> seats(n);
    for (std::size_t i = 0; i < n; ++i) {
        RowOf(input, setup, responses, ranking.Entries[i], rows[i], seats[i]);
        rows[i].Current = CurrentFigures(seats[i], rows[i].Settings, input.Weight);
    }
    // A negative Refine counts as 0, and one above the number of entries as all of them. Entries
    // come best first, so the best layouts are the ones refined.
    const std::size_t refine = std::min(n, static_cast<std::size_t>(std::max(0, input.Refine)));
    TOptimiseInput opt;
    opt.Group = input.Group;
    opt.Seats = input.Seats;
    opt.Band = input.Band;
    opt.Bounds = input.Bounds;
    opt.Weight = input.Weight;
    opt.MaxLevelDropDb = input.MaxLevelDropDb;
    opt.Seed = input.Seed;
    opt.MaxEvaluations = input.RefineEvaluations;

    // Each refined row is an independent search (same seed for every row), so the threads only
    // decide the order in which they finish.
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> cut{false};
    std::mutex mutex;
    std::condition_variable done;
    auto work = [&] {
        for (;;) {
            // Each index is handed out once, so a worker has rows[i] and seats[i] to itself and
            // needs no lock for them.
            const std::size_t i = next.fetch_add(1);
            if (i >= refine) {
                return;
            }
            TPlacementRow& row = rows[i];
            // With every setting fixed there is nothing to search, so the row stays unrefined and
            // is ranked by its current figures.
            const bool anyFree = std::any_of(row.Settings.begin(), row.Settings.end(),
                                             [](const TSpeakerSetting& s) { return !s.Fixed; });
            if (anyFree && !stop.load()) {
                TOptimiseResult result;
                result.Speakers = row.Settings;
                TSettingsSearch search(seats[i], opt, row.Settings);
                const bool complete = search.Run({}, stop);
                search.Finish(result);
                // A search that was cut short is still finished and its result kept; the flag only
                // makes the function return false.
                if (!complete) {
                    cut = true;
                }
                row.Refined = true;
                // Replaces the figures from CurrentFigures with the search's own, so before and
                // after come from the same source.
                row.Current = result.Before;
                row.Optimised = result.After;
                row.Settings = result.Speakers;
            }
            // Counted also for rows that were skipped, otherwise the waiting loop would never
            // reach `refine`. Changing the count under the mutex keeps the notification from
            // slipping in between the waiter's check and its wait.
            std::lock_guard lock(mutex);
            finished.fetch_add(1);
            done.notify_all();
        }
    };
    std::vector<std::thread> workers;
    // No more threads than rows to refine. With nothing to refine the loop starts none, and the
    // wait below ends at once because 0 >= 0.
    const int threads =
        std::min(ThreadsFor(input.Kernel.Threads), static_cast<int>(std::max<std::size_t>(refine, 1)));
    for (int t = 0; t < threads && refine > 0; ++t) {
        workers.emplace_back(work);
    }
    {
        std::unique_lock lock(mutex);
        std::size_t reported = 0;
        for (;;) {
            const std::size_t now = finished.load();
            if (now != reported && progress) {
                reported = now;
                // The callback runs without the lock, so a slow one does not hold up workers that
                // want to count a finished row.
                lock.unlock();
                // Three of four rows give 75. The division is reached only when a row has
                // finished, so `refine` is not 0 here.
                progress(static_cast<int>(now * 100 / refine), 0.0);
                lock.lock();
            }
            // Uses the value read before the callback; rows finished meanwhile are picked up in
            // the next round, so 100 percent is reported before the loop ends.
            if (now >= refine) {
                break;
            }
            done.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    for (std::thread& t : workers) {
        t.join();
    }
    // Ranked by the refined objective first, then the rest by their current one.
    std::vector<std::size_t> order(n);
    // Indices are sorted in place of the rows because the comparison also needs the ranking entry,
    // which is found by the original index.
    for (std::size_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return RowBefore(rows[a], rows[b], ranking.Entries[a], ranking.Entries[b]);
    });
    std::vector<TPlacementRow> sorted;
    for (std::size_t i : order) {
        // `order` holds each index once, so no row is moved from twice.
        sorted.push_back(std::move(rows[i]));
    }
    rows = std::move(sorted);
    // `stop` is tested as well, because rows skipped after a stop do not set `cut`.
    return !cut && !stop.load();
}

// Runs the two stages in turn: rank the layouts, then make rows from the ranking and refine them.
// `setup` and `responses` must have been made for this same input. Bad input returns before either
// stage, with only result.Check written.
TPlacementOutcome SearchPlacement(const TPlacementInput& input, const TPlacementSetup& setup,
                                  const TCandidateResponses& responses, TPlacementResult& result,
                                  const std::function<void(const TPlacementProgress&)>& progress,
                                  const std::atomic<bool>& stop) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    result.Check = CheckPlacementInput(input);
    if (!result.Check.Ok()) {
        return TPlacementOutcome::BadInput;
    }
    result.Candidates = setup.Candidates;
    result.Freq = responses.Freq;
    const TLayoutSpace space(static_cast<int>(setup.Candidates.size()),
                             static_cast<int>(setup.Movers.size()));
    result.LayoutCount = space.Count();
    // ForceExhaustive lifts the limit but not the overflow test: a count that overflowed cannot
    // serve as the end of the range to walk.
    result.Exhaustive =
        !space.Overflows() && (input.ForceExhaustive || space.Count() <= input.ExhaustiveLimit);
    auto layouts = [&](int percent) {
        if (progress) {
            progress(TPlacementProgress{TPlacementStage::Layouts, percent, 0.0});
        }
    };
    const bool complete = result.Exhaustive
                              ? ScoreLayoutRange(setup, responses, 0, space.Count(), input.Top,
                                                 input.Kernel.Threads, result.Ranking, layouts, stop)
                              : SeededLayoutSearch(setup, responses, input.Seed, input.Restarts, input.Top,
                                                   result.Ranking, layouts, stop);
    const auto t1 = Clock::now();
    result.LayoutSeconds = std::chrono::duration<double>(t1 - t0).count();
    TPlacementInput rowsInput = input;
    // After a stop in the first stage the ranking found so far still becomes rows with their
    // current figures, but no refinement is begun.
    if (!complete) {
        rowsInput.Refine = 0;
    }
    const bool refined = MakePlacementRows(
        rowsInput, setup, responses, result.Ranking, result.Rows,
        [&](int percent, double best) {
            if (progress) {
                progress(TPlacementProgress{TPlacementStage::Refinement, percent, best});
            }
        },
        stop);
    result.RefineSeconds = std::chrono::duration<double>(Clock::now() - t1).count();
    // Done needs both stages complete; a stop during refinement gives Stopped even though the
    // layout ranking is whole.
    return complete && refined ? TPlacementOutcome::Done : TPlacementOutcome::Stopped;
}

}  // namespace zv
