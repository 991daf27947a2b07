// The wall fit's run, shared by its source files: wall_fit.cpp prepares the measurements,
// evaluates trials and runs the whole fit; wall_fit_search.cpp holds the searches;
// wall_fit_sensitivity.cpp what the curves' sensitivity serves: the last steps of the search, the
// analysis of what the measurements can tell and the ties. Internal to the tune layer.
#pragma once

#include <nlopt.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/afc_compute.h"
#include "tune/wall_fit.h"

namespace zv::wall_fit_detail {

// One measurement prepared for the trials: the grid indices it is compared at (within the band
// and its own range) and its interpolated levels there.
struct TPrepared {
    int Pair = 0;  // index into the (group, microphone) pairs that are computed
    std::vector<int> Index;
    std::vector<double> Measured;
    double MeasuredTop = 0.0;  // the highest of the measured levels
};

enum class TTrial { Done, Stopped, NoRoom, NoLoudspeakers };

// A figure below this (curves matched to a thousandth of a dB RMS) is as good as any search can
// give: the search ends there.
inline constexpr double MatchedMse = 1e-6;
// A search that brings the curves within 0.01 dB RMS has found the right valley: what is left is
// refinement.
inline constexpr double CloseMse = 1e-4;
// Trials one local search of `values` fitted values may take: a run that still creeps along a flat
// valley after this many has found its basin.
inline constexpr int LocalTrials(int values) {
    return 25 * values + 10;
}
// The smoothed figure compares both curves only down to this far below their highest level.
inline constexpr double NotchDepthDb = 20.0;

// The figure of one set of walls: mean squared difference after the offsets, and the offsets.
struct TFigure {
    double Mse = std::numeric_limits<double>::infinity();
    std::vector<double> Offsets;
    std::vector<double> Residuals;  // per compared point, measurement by measurement, after the offset
    // The figure the searches follow: Mse, or with the run's Smoothed set, the same figure of the
    // two curves each raised to NotchDepthDb below its highest level.
    double SearchMse = std::numeric_limits<double>::infinity();
};

class TFitRun {
  public:
    TFitRun(const TWallFitInput& input, const TTrigTables& trig, const std::function<void(int)>& progress,
            const std::atomic<bool>& stop)
        : In(input), Trig(trig), Progress(progress), Stop(stop) {}

    TWallFitResult Run();

  private:
    // Checks the input and prepares the measurements; an outcome other than Done refuses the fit.
    TWallFitOutcome Prepare();
    // Computes every curve for `walls`; on Done fills `figure`.
    TTrial Evaluate(const std::array<double, 6>& walls, TFigure& figure);
    // The figure of the curves just computed, with notches filled below `depth` (dB).
    double Misfit(double depth, TFigure* figure) const;
    // Evaluates `walls` as one trial of the budget and keeps the best; false when the fit must end
    // (stopped, refused, or the budget is spent).
    bool Trial(const std::array<double, 6>& walls, double& mse, TFigure* figure = nullptr);
    bool Going() const { return Ended == TTrial::Done && !OutOfBudget; }
    // Whether the search moves wall w.
    bool Fitted(int w) const { return std::find(Free.begin(), Free.end(), w) != Free.end(); }

    std::array<double, 6> Walls(const double* x) const;
    std::vector<double> Values(const std::array<double, 6>& walls) const;
    void Local(std::vector<double> x0, double step, double xtol);
    static double Objective(unsigned n, const double* x, double* grad, void* data);
    void ScanCommon(const std::array<double, 6>& before);
    void ScanEach();
    void Track(const std::array<double, 6>& start);
    void Latin(const std::array<double, 6>& centre);
    void SearchApart();
    // Whether walls p and q can exchange their values without changing the curves.
    bool Exchangeable(int p, int q);
    void WalkApart(int p, int q);
    void SearchSmoothed();
    void SearchExchanged();
    // Levenberg-Marquardt steps on the residuals from `from`.
    void Polish(std::array<double, 6> from);
    // Central differences of the residuals around the walls `at`, one column per fitted value;
    // false when the fit ended meanwhile.
    bool Jacobian(const std::array<double, 6>& at, std::vector<double>& j, int& rows);
    // Analyses the sensitivity at the best walls into `result`; false when the fit ended meanwhile.
    bool Analyse(TWallFitResult& result, bool findCombinations);
    void TieAndRefine(TWallFitResult& result, std::array<double, 6>& untied, double& untiedMse,
                      std::vector<double>& untiedOffsets);

    const TWallFitInput& In;
    const TTrigTables& Trig;
    const std::function<void(int)>& Progress;
    const std::atomic<bool>& Stop;

    std::vector<std::pair<int, int>> Pairs;
    std::vector<TPrepared> Prepared;
    int Points = 0;  // compared points of all measurements
    int IndexLo = 0, IndexHi = -1;
    std::vector<int> Free;                 // walls the search moves
    std::vector<std::vector<int>> Groups;  // per fitted value: the walls that take it
    std::array<double, 6> Shift{};         // added to each wall's fitted value: a pair walked apart
    bool Smoothed = false;                 // the searches follow the figure with the notches filled

    std::unique_ptr<TAfcInput> Afc = std::make_unique<TAfcInput>();
    std::unique_ptr<std::array<TAfcPoint, FreqTableSize>> Sums =
        std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    std::vector<std::unique_ptr<TAfcResult>> Curves;

    TTrial Ended = TTrial::Done;  // why the search ended early, if it did
    bool OutOfBudget = false;
    int Trials = 0;
    // Trials the searches may use: the whole budget but what the analysis and the ties after them
    // need, so that a search that spends its share still ends with the measurements' analysis.
    int Budget = 0;
    double BestMse = std::numeric_limits<double>::infinity();
    std::array<double, 6> Best{};
    std::vector<double> BestOffsets;
    // The best walls of the current track of the search with the walls apart, by the search's figure.
    double TrackMse = std::numeric_limits<double>::infinity();
    std::array<double, 6> TrackBest{};
    // The common scan's local minima as (figure, coefficient), best first.
    std::vector<std::pair<double, double>> Valleys;
    nlopt_opt Current = nullptr;
};

}  // namespace zv::wall_fit_detail
