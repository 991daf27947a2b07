#include "tune/wall_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "tune/wall_fit_run.h"

namespace zv {
namespace wall_fit_detail {

TWallFitOutcome TFitRun::Prepare() {
    const int n = static_cast<int>(In.Grid.size());
    if (In.Measurements.empty() || n < 1 || n > FreqTableSize || !(In.UpperBound > 0.0) ||
        !(In.UpperBound <= FitHighestUpperBound) || !(In.LoHz <= In.HiHz) || In.MaxTrials < 1) {
        return TWallFitOutcome::BadInput;
    }
    for (int w = 0; w < 6; ++w) {
        const double r = In.Project.ReflW[w];
        if (!(r >= 0.0 && r <= FitHighestUpperBound)) {
            return TWallFitOutcome::BadInput;
        }
        if (!In.Fixed[static_cast<std::size_t>(w)]) {
            Free.push_back(w);
        }
    }
    if (Free.empty()) {
        return TWallFitOutcome::NothingFree;
    }
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(In.Grid[static_cast<std::size_t>(i)]) ||
            (i > 0 && !(In.Grid[static_cast<std::size_t>(i)] > In.Grid[static_cast<std::size_t>(i) - 1]))) {
            return TWallFitOutcome::BadInput;
        }
    }
    // The band as a range of grid indices.
    IndexLo = static_cast<int>(std::lower_bound(In.Grid.begin(), In.Grid.end(), In.LoHz) - In.Grid.begin());
    IndexHi =
        static_cast<int>(std::upper_bound(In.Grid.begin(), In.Grid.end(), In.HiHz) - In.Grid.begin()) - 1;
    for (const TFitMeasurement& m : In.Measurements) {
        if (m.Group < 0 || m.Group >= NumGroups || m.Mic < 0 ||
            m.Mic >= std::min(In.Microphones, MaxMicrophones)) {
            return TWallFitOutcome::BadInput;
        }
        const std::pair<int, int> key{m.Group, m.Mic};
        auto it = std::find(Pairs.begin(), Pairs.end(), key);
        TPrepared p;
        p.Pair = static_cast<int>(it - Pairs.begin());
        if (it == Pairs.end()) {
            Pairs.push_back(key);
        }
        for (int i = IndexLo; i <= IndexHi; ++i) {
            double level = 0.0;
            if (InterpolateLevel(m.Data, In.Grid[static_cast<std::size_t>(i)], level)) {
                p.Index.push_back(i);
                p.Measured.push_back(level);
            }
        }
        // A handful of measured points stretched over the band by interpolation is no measurement of it.
        const auto inBand = std::count_if(m.Data.Freq.begin(), m.Data.Freq.end(),
                                          [&](double f) { return f >= In.LoHz && f <= In.HiHz; });
        if (p.Index.empty() || inBand < MinFitBandPoints) {
            return TWallFitOutcome::NoOverlap;
        }
        p.MeasuredTop = *std::max_element(p.Measured.begin(), p.Measured.end());
        Points += static_cast<int>(p.Index.size());
        Prepared.push_back(std::move(p));
    }
    // Kept back for the analysis (the residuals, a Jacobian, the exchange of each two walls) and two
    // ties' local searches; at most a quarter of the budget.
    const int free = static_cast<int>(Free.size());
    const int reserve = 1 + 2 * free + free * (free - 1) / 2 + 2 * (LocalTrials(free) + 1);
    Budget = In.MaxTrials - std::min(reserve, In.MaxTrials / 4);
    Afc->Project = In.Project;
    Afc->SpeedSound = In.SpeedSound;
    Afc->LoFreq = IndexLo;
    Afc->HiFreq = IndexHi;
    std::copy(In.Grid.begin(), In.Grid.end(), Afc->Freq.begin());
    Afc->Kernel = In.Kernel;
    for (std::size_t k = 0; k < Pairs.size(); ++k) {
        Curves.push_back(std::make_unique<TAfcResult>());
    }
    return TWallFitOutcome::Done;
}

TTrial TFitRun::Evaluate(const std::array<double, 6>& walls, TFigure& figure) {
    std::copy(walls.begin(), walls.end(), Afc->Project.ReflW);
    for (std::size_t k = 0; k < Pairs.size(); ++k) {
        Afc->GrLS = Pairs[k].first;
        Afc->SelMic = Pairs[k].second;
        switch (ComputeAfc(*Afc, Trig, *Sums, *Curves[k], {}, Stop)) {
            case TAfcOutcome::Done:
                break;
            case TAfcOutcome::Stopped:
                return TTrial::Stopped;
            case TAfcOutcome::NoRoom:
                return TTrial::NoRoom;
            case TAfcOutcome::NoLoudspeakers:
                return TTrial::NoLoudspeakers;
        }
    }
    figure.Mse = Misfit(std::numeric_limits<double>::infinity(), &figure);
    figure.SearchMse = Smoothed ? Misfit(NotchDepthDb, nullptr) : figure.Mse;
    return TTrial::Done;
}

// The mean squared difference of the curves just computed from the measurements, each measurement
// after its own offset (the mean difference), with every level more than `depth` dB below its
// curve's highest raised to that depth, in the measurements and the model alike (an infinite depth
// compares the levels as they are). Fills the offsets and residuals of `figure` when given one.
// Filled notches smooth the search: a notch's depth in dB hangs on walls, positions and frequency
// so steeply that a coarse grid turns the figure near it into a field of narrow valleys; filled,
// the valley of the right walls is wide, and it holds the same walls when the model can reproduce
// the measurements.
double TFitRun::Misfit(double depth, TFigure* figure) const {
    if (figure) {
        figure->Offsets.clear();
        figure->Residuals.clear();
    }
    double sum = 0.0;
    for (const TPrepared& p : Prepared) {
        const auto& level = Curves[static_cast<std::size_t>(p.Pair)]->Level;
        double top = -std::numeric_limits<double>::infinity();
        for (int i : p.Index) {
            top = std::max(top, level[static_cast<std::size_t>(i)]);
        }
        const auto difference = [&](std::size_t j) {
            return std::max(level[static_cast<std::size_t>(p.Index[j])], top - depth) -
                   std::max(p.Measured[j], p.MeasuredTop - depth);
        };
        double mean = 0.0;
        for (std::size_t j = 0; j < p.Index.size(); ++j) {
            mean += difference(j);
        }
        mean /= static_cast<double>(p.Index.size());
        for (std::size_t j = 0; j < p.Index.size(); ++j) {
            const double d = difference(j) - mean;
            sum += d * d;
            if (figure) {
                figure->Residuals.push_back(d);
            }
        }
        if (figure) {
            figure->Offsets.push_back(mean);
        }
    }
    return sum / static_cast<double>(Points);
}

bool TFitRun::Trial(const std::array<double, 6>& walls, double& mse, TFigure* out) {
    mse = std::numeric_limits<double>::infinity();
    if (!Going()) {
        return false;
    }
    if (Trials >= Budget) {
        OutOfBudget = true;
        return false;
    }
    TFigure local;
    TFigure& figure = out ? *out : local;
    const TTrial t = Evaluate(walls, figure);
    if (t != TTrial::Done) {
        Ended = t;
        return false;
    }
    ++Trials;
    mse = figure.SearchMse;
    // Ties keep the earlier walls, so the result does not hang on the order of equal figures.
    if (figure.SearchMse < TrackMse) {
        TrackMse = figure.SearchMse;
        TrackBest = walls;
    }
    if (figure.Mse < BestMse) {
        BestMse = figure.Mse;
        Best = walls;
        BestOffsets = figure.Offsets;
    }
    if (Progress) {
        Progress(std::min(99, Trials * 100 / In.MaxTrials));
    }
    return true;
}

// Expands the fitted values, one per entry of Groups, to six walls. A wall in no group keeps the
// project's value; the others get their group's value plus their own Shift, so 0.90 with a shift
// of 0.10 is cut to an upper bound of 0.95.
std::array<double, 6> TFitRun::Walls(const double* x) const {
    std::array<double, 6> walls;
    std::copy(std::begin(In.Project.ReflW), std::end(In.Project.ReflW), walls.begin());
    for (std::size_t g = 0; g < Groups.size(); ++g) {
        for (int w : Groups[g]) {
            walls[static_cast<std::size_t>(w)] =
                std::clamp(x[g] + Shift[static_cast<std::size_t>(w)], 0.0, In.UpperBound);
        }
    }
    return walls;
}

// Each fitted value taken as the mean of its walls.
std::vector<double> TFitRun::Values(const std::array<double, 6>& walls) const {
    std::vector<double> x;
    for (const std::vector<int>& g : Groups) {
        double sum = 0.0;
        for (int w : g) {
            sum += walls[static_cast<std::size_t>(w)];
        }
        // Walls of 0.2 and 0.4 give 0.3. The clamp matters because starting walls may lie above
        // In.UpperBound.
        x.push_back(std::clamp(sum / static_cast<double>(g.size()), 0.0, In.UpperBound));
    }
    return x;
}

TWallFitResult TFitRun::Run() {
    TWallFitResult result;
    std::copy(std::begin(In.Project.ReflW), std::end(In.Project.ReflW), result.Before.begin());
    result.After = result.Before;
    result.LoHz = In.LoHz;
    result.HiHz = In.HiHz;
    result.Outcome = Prepare();
    if (result.Outcome != TWallFitOutcome::Done) {
        return result;
    }
    double mse = 0.0;
    Trial(result.Before, mse);
    std::array<double, 6> untied{};
    double untiedMse = std::numeric_limits<double>::infinity();
    std::vector<double> untiedOffsets;
    if (Ended == TTrial::Done) {
        result.RmsBefore = std::sqrt(BestMse);
        result.OffsetBefore = BestOffsets;
        // The walls may start above the bounds of the search; the figure before is theirs all the same,
        // and the search starts afresh.
        BestMse = std::numeric_limits<double>::infinity();
        ScanCommon(result.Before);
        if (!In.Common && Free.size() > 1 && Going()) {
            SearchApart();
        }
        // The analysis and the ties may use the trials kept back from the searches.
        Budget = In.MaxTrials;
        OutOfBudget = false;
        if (Going() && Analyse(result, !In.Common)) {
            if (In.TieUnresolved && !result.Unresolved.empty()) {
                TieAndRefine(result, untied, untiedMse, untiedOffsets);
            }
        }
    }
    result.Trials = Trials;
    switch (Ended) {
        case TTrial::Done:
            result.Outcome = TWallFitOutcome::Done;
            break;
        case TTrial::Stopped:
            result.Outcome = TWallFitOutcome::Stopped;
            break;
        case TTrial::NoRoom:
            result.Outcome = TWallFitOutcome::NoRoom;
            return result;
        case TTrial::NoLoudspeakers:
            result.Outcome = TWallFitOutcome::NoLoudspeakers;
            return result;
    }
    if (!std::isfinite(BestMse) && std::isfinite(untiedMse)) {
        // Stopped before the tied walls had a figure: the walls apart are the best so far.
        BestMse = untiedMse;
        Best = untied;
        BestOffsets = untiedOffsets;
    }
    if (std::isfinite(BestMse)) {
        result.After = Best;
        result.RmsAfter = std::sqrt(BestMse);
        result.OffsetAfter = BestOffsets;
    }
    if (Progress && result.Outcome == TWallFitOutcome::Done) {
        Progress(100);
    }
    return result;
}

}  // namespace wall_fit_detail

TWallFitResult FitWalls(const TWallFitInput& input, const TTrigTables& trig,
                        const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    wall_fit_detail::TFitRun run(input, trig, progress, stop);
    return run.Run();
}

// Uses the same sign as the offsets in Evaluate: simulated 80 and 84 dB against measured 77 and 79
// dB give 4, the amount to add to the measured levels. Each point is tested by itself, so freq
// need not be sorted.
std::optional<double> LevelOffset(const double* freq, const double* level, int n, const TMeasurement& m,
                                  double lo, double hi) {
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        double measured = 0.0;
        if (freq[i] >= lo && freq[i] <= hi && InterpolateLevel(m, freq[i], measured)) {
            sum += level[i] - measured;
            ++count;
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    return sum / count;
}

int CombinationAxis(const TWallCombination& c) {
    if (c.Walls.size() != 2) {
        return -1;
    }
    for (std::size_t a = 0; a < OppositeWalls.size(); ++a) {
        const auto [p, q] = OppositeWalls[a];
        if ((c.Walls[0] == p && c.Walls[1] == q) || (c.Walls[0] == q && c.Walls[1] == p)) {
            return static_cast<int>(a);
        }
    }
    return -1;
}

std::optional<std::pair<double, double>> DefaultFitBand(
    const std::vector<double>& grid, const std::vector<const TMeasurement*>& measurements) {
    if (grid.empty()) {
        return std::nullopt;
    }
    double lo = grid.front(), hi = grid.back();
    // Started inside out so that the first usable measurement replaces both. Without one, lo..hi
    // remains the whole grid.
    double anyLo = std::numeric_limits<double>::infinity(), anyHi = -anyLo;
    for (const TMeasurement* m : measurements) {
        if (m == nullptr || m->Freq.empty()) {
            continue;
        }
        lo = std::max(lo, m->Freq.front());
        hi = std::min(hi, m->Freq.back());
        anyLo = std::min(anyLo, m->Freq.front());
        anyHi = std::max(anyHi, m->Freq.back());
    }
    // Reached when there is no common range: on a grid of 20..200, measurements over 30..80 and
    // 100..150 give lo 100 and hi 80, and the band becomes 30..150. Measurements wholly outside
    // the grid leave lo above hi here too, which the next check rejects.
    if (!(lo <= hi)) {
        lo = std::max(grid.front(), anyLo);
        hi = std::min(grid.back(), anyHi);
    }
    // At least one grid point inside.
    const auto first = std::lower_bound(grid.begin(), grid.end(), lo);
    if (!(lo <= hi) || first == grid.end() || *first > hi) {
        return std::nullopt;
    }
    return std::make_pair(lo, hi);
}

}  // namespace zv
