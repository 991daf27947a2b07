#include "tune/wall_fit.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <utility>

#include "engine/afc_compute.h"

namespace zv {
namespace {

// One measurement prepared for the trials: the grid indices it is compared at (within the band
// and its own range) and its interpolated levels there.
struct TPrepared {
    int Pair = 0;  // index into the (group, microphone) pairs that are computed
    std::vector<int> Index;
    std::vector<double> Measured;
};

enum class TTrial { Done, Stopped, NoRoom, NoLoudspeakers };

// The figure of one set of walls: mean squared difference after the offsets, and the offsets.
struct TFigure {
    double Mse = std::numeric_limits<double>::infinity();
    std::vector<double> Offsets;
    std::vector<double> Residuals;  // per compared point, measurement by measurement, after the offset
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
    // Evaluates `walls` as one trial of the budget and keeps the best; false when the fit must end
    // (stopped, refused, or the budget is spent).
    bool Trial(const std::array<double, 6>& walls, double& mse, TFigure* figure = nullptr);
    bool Going() const { return Ended == TTrial::Done && !OutOfBudget; }

    std::array<double, 6> Walls(const double* x) const;
    std::vector<double> Values(const std::array<double, 6>& walls) const;
    void Local(std::vector<double> x0, double step, double xtol);
    static double Objective(unsigned n, const double* x, double* grad, void* data);
    void ScanCommon(const std::array<double, 6>& before);
    void SearchApart();
    // Central differences of the residuals around the best walls, one column per fitted value;
    // false when the fit ended meanwhile.
    bool Jacobian(std::vector<double>& j, int& rows);
    // Analyses the sensitivity at the best walls into `result`; false when the fit ended meanwhile.
    bool Analyse(TWallFitResult& result, bool findCombinations);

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

    std::unique_ptr<TAfcInput> Afc = std::make_unique<TAfcInput>();
    std::unique_ptr<std::array<TAfcPoint, FreqTableSize>> Sums =
        std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    std::vector<std::unique_ptr<TAfcResult>> Curves;

    TTrial Ended = TTrial::Done;  // why the search ended early, if it did
    bool OutOfBudget = false;
    int Trials = 0;
    double BestMse = std::numeric_limits<double>::infinity();
    std::array<double, 6> Best{};
    std::vector<double> BestOffsets;
    nlopt_opt Current = nullptr;
};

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
        if (m.Group < 0 || m.Group >= NumGroups || m.Mic < 0 || m.Mic >= MaxMicrophones) {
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
        if (p.Index.empty()) {
            return TWallFitOutcome::NoOverlap;
        }
        Points += static_cast<int>(p.Index.size());
        Prepared.push_back(std::move(p));
    }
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
    double sum = 0.0;
    figure.Offsets.clear();
    figure.Residuals.clear();
    for (const TPrepared& p : Prepared) {
        const auto& level = Curves[static_cast<std::size_t>(p.Pair)]->Level;
        double mean = 0.0;
        for (std::size_t j = 0; j < p.Index.size(); ++j) {
            mean += level[static_cast<std::size_t>(p.Index[j])] - p.Measured[j];
        }
        mean /= static_cast<double>(p.Index.size());
        for (std::size_t j = 0; j < p.Index.size(); ++j) {
            const double d = level[static_cast<std::size_t>(p.Index[j])] - p.Measured[j] - mean;
            sum += d * d;
            figure.Residuals.push_back(d);
        }
        figure.Offsets.push_back(mean);
    }
    figure.Mse = sum / static_cast<double>(Points);
    return TTrial::Done;
}

bool TFitRun::Trial(const std::array<double, 6>& walls, double& mse, TFigure* out) {
    mse = std::numeric_limits<double>::infinity();
    if (!Going()) {
        return false;
    }
    if (Trials >= In.MaxTrials) {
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
    mse = figure.Mse;
    // Ties keep the earlier walls, so the result does not hang on the order of equal figures.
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

std::array<double, 6> TFitRun::Walls(const double* x) const {
    std::array<double, 6> walls;
    std::copy(std::begin(In.Project.ReflW), std::end(In.Project.ReflW), walls.begin());
    for (std::size_t g = 0; g < Groups.size(); ++g) {
        for (int w : Groups[g]) {
            walls[static_cast<std::size_t>(w)] = x[g];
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
        x.push_back(std::clamp(sum / static_cast<double>(g.size()), 0.0, In.UpperBound));
    }
    return x;
}

double TFitRun::Objective(unsigned /*n*/, const double* x, double* /*grad*/, void* data) {
    auto* run = static_cast<TFitRun*>(data);
    double mse = 0.0;
    if (!run->Trial(run->Walls(x), mse)) {
        nlopt_force_stop(run->Current);
        return std::numeric_limits<double>::max();
    }
    return mse;
}

// A local derivative-free search of the fitted values from x0 within 0..UpperBound: BOBYQA from
// two values on, Subplex for one. It ends when a step changes no value by more than xtol, or the
// figure by less than a millionth of itself or 1e-12 dB².
void TFitRun::Local(std::vector<double> x0, double step, double xtol) {
    const unsigned n = static_cast<unsigned>(x0.size());
    if (!Going() || n == 0) {
        return;
    }
    nlopt_opt opt = nlopt_create(n >= 2 ? NLOPT_LN_BOBYQA : NLOPT_LN_SBPLX, n);
    if (opt == nullptr) {
        return;
    }
    Current = opt;
    const std::vector<double> lo(n, 0.0), hi(n, In.UpperBound);
    nlopt_set_min_objective(opt, &TFitRun::Objective, this);
    nlopt_set_lower_bounds(opt, lo.data());
    nlopt_set_upper_bounds(opt, hi.data());
    nlopt_set_xtol_abs1(opt, xtol);
    nlopt_set_ftol_rel(opt, 1e-6);
    nlopt_set_ftol_abs(opt, 1e-12);
    // A run that still creeps along a flat valley after this many trials has found its basin.
    nlopt_set_maxeval(opt, 25 * static_cast<int>(n) + 10);
    std::vector<double> dx(n);
    for (unsigned k = 0; k < n; ++k) {
        x0[k] = std::clamp(x0[k], lo[k], hi[k]);
        // The first step points into the box.
        dx[k] = std::max(std::min(step, std::max(hi[k] - x0[k], x0[k] - lo[k])), xtol);
    }
    nlopt_set_initial_step(opt, dx.data());
    double f = 0.0;
    nlopt_optimize(opt, x0.data(), &f);
    nlopt_destroy(opt);
    Current = nullptr;
}

// One coefficient for every free wall, scanned over the whole range in steps of 0.05 (trials
// below 0.9 are cheap; above 0.95 they cost too much for a scan), then refined between the scan's
// neighbours of the best point. The walls' start values play no part.
void TFitRun::ScanCommon(const std::array<double, 6>& before) {
    const double ub = In.UpperBound;
    const double top = std::min(ub, 0.95);
    std::vector<double> scan;
    for (int k = 0; k * 0.05 < top - 1e-9; ++k) {
        scan.push_back(k * 0.05);
    }
    scan.push_back(top);
    double bestR = scan.front();
    double bestScan = std::numeric_limits<double>::infinity();
    double mse = 0.0;
    for (double r : scan) {
        std::array<double, 6> walls = before;
        for (int w : Free) {
            walls[static_cast<std::size_t>(w)] = r;
        }
        if (!Trial(walls, mse)) {
            return;
        }
        if (mse < bestScan) {
            bestScan = mse;
            bestR = r;
        }
    }
    const auto at = std::find(scan.begin(), scan.end(), bestR) - scan.begin();
    const double lo = at > 0 ? scan[static_cast<std::size_t>(at - 1)] : 0.0;
    const double hi = at + 1 < static_cast<long>(scan.size()) ? scan[static_cast<std::size_t>(at + 1)] : ub;
    Groups = {Free};
    // Subplex within the neighbours: a one-value box of its own.
    nlopt_opt opt = nlopt_create(NLOPT_LN_SBPLX, 1);
    if (opt == nullptr) {
        return;
    }
    Current = opt;
    nlopt_set_min_objective(opt, &TFitRun::Objective, this);
    nlopt_set_lower_bounds1(opt, lo);
    nlopt_set_upper_bounds1(opt, hi);
    nlopt_set_xtol_abs1(opt, 2e-4);
    nlopt_set_ftol_rel(opt, 1e-6);
    const double step = (hi - lo) / 4.0;
    nlopt_set_initial_step(opt, &step);
    double x = bestR, f = 0.0;
    nlopt_optimize(opt, &x, &f);
    nlopt_destroy(opt);
    Current = nullptr;
}

// Every free wall apart: a local search from the best common coefficient, then from the best
// few of a seeded Latin hypercube of starts within 0.2 of it. The figure's valleys are narrow
// (notches move with the walls), so starts far from the common coefficient rarely lead anywhere
// a nearer start does not.
void TFitRun::SearchApart() {
    Groups.clear();
    for (int w : Free) {
        Groups.push_back({w});
    }
    const std::size_t n = Groups.size();
    const std::array<double, 6> centre = Best;
    Local(Values(centre), 0.05, 1e-4);
    // A curve matched to a thousandth of a dB is as good as any start can give.
    if (!Going() || BestMse < 1e-6) {
        return;
    }
    constexpr int StartsPerValue = 4;
    constexpr std::size_t Refined = 1;
    constexpr double Reach = 0.2;
    const int count = StartsPerValue * static_cast<int>(n);
    std::mt19937_64 rng(In.Seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<double>> starts(static_cast<std::size_t>(count), std::vector<double>(n));
    const std::vector<double> c = Values(centre);
    for (std::size_t k = 0; k < n; ++k) {
        std::vector<int> slot(static_cast<std::size_t>(count));
        std::iota(slot.begin(), slot.end(), 0);
        std::shuffle(slot.begin(), slot.end(), rng);
        const double lo = std::max(0.0, c[k] - Reach), hi = std::min(In.UpperBound, c[k] + Reach);
        for (int s = 0; s < count; ++s) {
            const double u = (slot[static_cast<std::size_t>(s)] + unit(rng)) / count;
            starts[static_cast<std::size_t>(s)][k] = lo + u * (hi - lo);
        }
    }
    std::vector<std::pair<double, int>> ranked;
    for (int s = 0; s < count; ++s) {
        double mse = 0.0;
        if (!Trial(Walls(starts[static_cast<std::size_t>(s)].data()), mse)) {
            return;
        }
        ranked.emplace_back(mse, s);
    }
    std::sort(ranked.begin(), ranked.end());
    for (std::size_t k = 0; k < std::min(Refined, ranked.size()) && Going() && BestMse >= 1e-6; ++k) {
        Local(starts[static_cast<std::size_t>(ranked[k].second)], 0.05, 1e-4);
    }
    // The best so far once more, with a fresh model: a restart from where a run stopped often
    // gets further than the run itself.
    if (Going() && BestMse >= 1e-6) {
        Local(Values(Best), 0.02, 1e-4);
    }
}

bool TFitRun::Jacobian(std::vector<double>& j, int& rows) {
    constexpr double H = 0.01;
    const std::size_t cols = Groups.size();
    rows = Points;
    j.assign(static_cast<std::size_t>(rows) * cols, 0.0);
    const std::vector<double> x = Values(Best);
    TFigure plus, minus;
    for (std::size_t g = 0; g < cols; ++g) {
        std::vector<double> a = x, b = x;
        a[g] = std::min(In.UpperBound, x[g] + H);
        b[g] = std::max(0.0, x[g] - H);
        double mse = 0.0;
        if (!Trial(Walls(a.data()), mse, &plus) || !Trial(Walls(b.data()), mse, &minus)) {
            return false;
        }
        const double span = a[g] - b[g];
        for (int r = 0; r < rows; ++r) {
            j[static_cast<std::size_t>(r) * cols + g] =
                (plus.Residuals[static_cast<std::size_t>(r)] - minus.Residuals[static_cast<std::size_t>(r)]) /
                span;
        }
    }
    return true;
}

bool TFitRun::Analyse(TWallFitResult& result, bool findCombinations) {
    std::vector<double> j;
    int rows = 0;
    const double bestMse = BestMse;
    const std::array<double, 6> best = Best;
    TFigure atBest;
    if (findCombinations) {
        // The residuals at the best walls themselves (one more trial: the figure keeps no curves).
        double mse = 0.0;
        if (!Trial(best, mse, &atBest)) {
            return false;
        }
    }
    const std::vector<double>& bestResiduals = atBest.Residuals;
    if (!Jacobian(j, rows)) {
        return false;
    }
    const int cols = static_cast<int>(Groups.size());
    const int dof = rows - cols - static_cast<int>(Prepared.size());
    const TJacobianAnalysis a = AnalyseJacobian(j, rows, cols, bestMse * rows, dof);
    result.Shared.fill(-1);
    result.Uncertainty.fill(0.0);
    result.SensitivityDb.fill(0.0);
    for (std::size_t g = 0; g < Groups.size(); ++g) {
        double sum = 0.0;
        for (int r = 0; r < rows; ++r) {
            const double d = j[static_cast<std::size_t>(r) * Groups.size() + g];
            sum += d * d;
        }
        for (int w : Groups[g]) {
            result.Shared[static_cast<std::size_t>(w)] = static_cast<int>(g);
            result.Uncertainty[static_cast<std::size_t>(w)] = a.Uncertainty[g];
            result.SensitivityDb[static_cast<std::size_t>(w)] = std::sqrt(sum / rows);
        }
    }
    if (findCombinations) {
        result.Unresolved.clear();
        for (std::size_t k = 0; k < a.Singular.size(); ++k) {
            if (!a.Unresolved[k]) {
                continue;
            }
            TWallCombination c;
            double norm = 0.0;
            for (std::size_t g = 0; g < Groups.size(); ++g) {
                for (int w : Groups[g]) {
                    c.Direction[static_cast<std::size_t>(w)] = a.Directions[k][g];
                    norm += a.Directions[k][g] * a.Directions[k][g];
                }
            }
            norm = std::sqrt(norm);
            for (std::size_t w = 0; w < 6; ++w) {
                c.Direction[w] /= norm;
                if (std::abs(c.Direction[w]) >= UnresolvedWeight) {
                    c.Walls.push_back(static_cast<int>(w));
                }
            }
            c.SensitivityDb = a.Singular[k] / norm / std::sqrt(static_cast<double>(rows));
            result.Unresolved.push_back(std::move(c));
        }
        // Two walls whose values can be exchanged without changing the curves (a layout mirrored
        // across the room, or a square floor plan): the sensitivity sees nothing near such a pair's
        // two answers when they lie apart, so the exchange itself is tried. It counts as unresolved
        // when, per unit of coefficient moved, it changes the curves less than FitUnresolvedRatio
        // times as much as a step in the best-determined direction. Pairs closer than SwapApart are
        // left to the sensitivity.
        constexpr double SwapApart = 0.02;
        const double largest =
            a.Singular.empty() ? 0.0 : a.Singular.front() / std::sqrt(static_cast<double>(rows));
        TFigure swapped;
        for (std::size_t p = 0; p < Free.size(); ++p) {
            for (std::size_t q = p + 1; q < Free.size(); ++q) {
                const auto wp = static_cast<std::size_t>(Free[p]), wq = static_cast<std::size_t>(Free[q]);
                const double apart = std::abs(best[wp] - best[wq]);
                if (apart < SwapApart) {
                    continue;
                }
                std::array<double, 6> walls = best;
                std::swap(walls[wp], walls[wq]);
                double mse = 0.0;
                if (!Trial(walls, mse, &swapped)) {
                    return false;
                }
                // The curves' change: residuals differ by the change of the offset-corrected curves.
                double sum = 0.0;
                for (int r = 0; r < rows; ++r) {
                    const double d = swapped.Residuals[static_cast<std::size_t>(r)] -
                                     bestResiduals[static_cast<std::size_t>(r)];
                    sum += d * d;
                }
                const double perUnit = std::sqrt(sum / rows) / (apart * std::sqrt(2.0));
                const bool known = std::any_of(result.Unresolved.begin(), result.Unresolved.end(),
                                               [&](const TWallCombination& c) {
                                                   return c.Walls == std::vector<int>{Free[p], Free[q]};
                                               });
                if (!known && perUnit < FitUnresolvedRatio * largest) {
                    TWallCombination c;
                    c.Direction[wp] = std::sqrt(0.5);
                    c.Direction[wq] = -std::sqrt(0.5);
                    c.Walls = {Free[p], Free[q]};
                    c.SensitivityDb = perUnit;
                    result.Unresolved.push_back(std::move(c));
                }
            }
        }
    }
    // The probes around the best walls may have found slightly better ones; the analysis holds for
    // the walls it was made at.
    BestMse = bestMse;
    Best = best;
    return true;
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
        if (Going() && Analyse(result, !In.Common)) {
            // Walls joined by an unresolved combination share one value: the groups of walls
            // that appear together in one, merged.
            if (In.TieUnresolved && !result.Unresolved.empty()) {
                std::array<int, 6> root{0, 1, 2, 3, 4, 5};
                const auto find = [&root](int w) {
                    while (root[static_cast<std::size_t>(w)] != w) {
                        w = root[static_cast<std::size_t>(w)];
                    }
                    return w;
                };
                for (TWallCombination& c : result.Unresolved) {
                    c.Tied = c.Walls.size() >= 2;
                    for (std::size_t k = 1; c.Tied && k < c.Walls.size(); ++k) {
                        root[static_cast<std::size_t>(find(c.Walls[k]))] = find(c.Walls[0]);
                    }
                }
                std::vector<std::vector<int>> tied;
                std::vector<int> rootOf;
                for (int w : Free) {
                    const int r = find(w);
                    const auto at = std::find(rootOf.begin(), rootOf.end(), r);
                    if (at == rootOf.end()) {
                        rootOf.push_back(r);
                        tied.push_back({w});
                    } else {
                        tied[static_cast<std::size_t>(at - rootOf.begin())].push_back(w);
                    }
                }
                if (tied.size() < Groups.size()) {
                    untied = Best;
                    untiedMse = BestMse;
                    untiedOffsets = BestOffsets;
                    const std::vector<std::vector<int>> apart = Groups;
                    Groups = tied;
                    const std::vector<double> x0 = Values(untied);
                    BestMse = std::numeric_limits<double>::infinity();
                    if (Trial(Walls(x0.data()), mse)) {
                        Local(x0, 0.02, 1e-4);
                    }
                    if (Going()) {
                        Analyse(result, false);
                    }
                }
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

}  // namespace

TWallFitResult FitWalls(const TWallFitInput& input, const TTrigTables& trig,
                        const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    TFitRun run(input, trig, progress, stop);
    return run.Run();
}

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

}  // namespace zv

namespace zv {

int CombinationAxis(const TWallCombination& c) {
    if (c.Walls.size() != 2) {
        return -1;
    }
    const std::array<std::array<int, 2>, 3> axes{
        {{WallRight, WallLeft}, {WallFront, WallBack}, {WallTop, WallBottom}}};
    for (std::size_t a = 0; a < axes.size(); ++a) {
        const auto [p, q] = axes[a];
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
