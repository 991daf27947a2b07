#include "tune/wall_fit.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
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
};

class TFitRun {
  public:
    TFitRun(const TWallFitInput& input, const TTrigTables& trig, const std::function<void(int)>& progress,
            const std::atomic<bool>& stop)
        : In(input), Trig(trig), Progress(progress), Stop(stop) {}

    // Checks the input and prepares the measurements; an outcome other than Done refuses the fit.
    TWallFitOutcome Prepare();

    // Computes every curve for `walls`; on Done fills `figure`.
    TTrial Evaluate(const std::array<double, 6>& walls, TFigure& figure);

    // Evaluates `walls` as one trial of the budget and keeps the best; false when the fit must end
    // (stopped, refused, or the budget is spent).
    bool Trial(const std::array<double, 6>& walls, double& mse);

    std::array<double, 6> Walls(const double* x) const;
    TWallFitResult Run();

  private:
    void Local(std::vector<double> x0, const std::vector<double>& lo, const std::vector<double>& hi,
               double step, double xtol, double ftol);
    static double Objective(unsigned n, const double* x, double* grad, void* data);

    const TWallFitInput& In;
    const TTrigTables& Trig;
    const std::function<void(int)>& Progress;
    const std::atomic<bool>& Stop;

    std::vector<std::pair<int, int>> Pairs;
    std::vector<TPrepared> Prepared;
    int IndexLo = 0, IndexHi = -1;
    std::vector<int> Free;  // walls the search moves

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
    bool OneParameter = true;  // x[0] is one coefficient for every free wall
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
        if (p.Index.empty()) {
            return TWallFitOutcome::NoOverlap;
        }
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
    std::size_t count = 0;
    figure.Offsets.clear();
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
        }
        count += p.Index.size();
        figure.Offsets.push_back(mean);
    }
    figure.Mse = sum / static_cast<double>(count);
    return TTrial::Done;
}

bool TFitRun::Trial(const std::array<double, 6>& walls, double& mse) {
    mse = std::numeric_limits<double>::infinity();
    if (Ended != TTrial::Done || OutOfBudget) {
        return false;
    }
    if (Trials >= In.MaxTrials) {
        OutOfBudget = true;
        return false;
    }
    TFigure figure;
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
    if (OneParameter) {
        for (int w : Free) {
            walls[static_cast<std::size_t>(w)] = x[0];
        }
    } else {
        for (std::size_t k = 0; k < Free.size(); ++k) {
            walls[static_cast<std::size_t>(Free[k])] = x[k];
        }
    }
    return walls;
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

// A local derivative-free search from x0 within lo..hi: BOBYQA from two parameters on, Subplex
// for one. It ends when a step changes no coefficient by more than xtol or the figure by less
// than a thousandth of itself.
void TFitRun::Local(std::vector<double> x0, const std::vector<double>& lo, const std::vector<double>& hi,
                    double step, double xtol, double ftol) {
    const unsigned n = static_cast<unsigned>(x0.size());
    nlopt_opt opt = nlopt_create(n >= 2 ? NLOPT_LN_BOBYQA : NLOPT_LN_SBPLX, n);
    if (opt == nullptr) {
        return;
    }
    Current = opt;
    nlopt_set_min_objective(opt, &TFitRun::Objective, this);
    nlopt_set_lower_bounds(opt, lo.data());
    nlopt_set_upper_bounds(opt, hi.data());
    nlopt_set_xtol_abs1(opt, xtol);
    nlopt_set_ftol_rel(opt, ftol);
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

TWallFitResult TFitRun::Run() {
    TWallFitResult result;
    std::copy(std::begin(In.Project.ReflW), std::end(In.Project.ReflW), result.Before.begin());
    result.After = result.Before;
    result.Outcome = Prepare();
    if (result.Outcome != TWallFitOutcome::Done) {
        return result;
    }
    double mse = 0.0;
    Trial(result.Before, mse);
    if (Ended == TTrial::Done) {
        result.RmsBefore = std::sqrt(BestMse);
        result.OffsetBefore = BestOffsets;
        // The walls may start above the bounds of the search; the figure before is theirs all the same.
        const double ub = In.UpperBound;
        // A scan of one common coefficient in steps of 0.05: the figure has a narrow valley
        // around the truth (notches move in and out as the walls change), and trials below 0.9
        // are cheap. Trials above 0.95 cost too much for a scan.
        const double top = std::min(ub, 0.95);
        std::vector<double> scan;
        for (int k = 0; k * 0.05 < top - 1e-9; ++k) {
            scan.push_back(k * 0.05);
        }
        scan.push_back(top);
        double bestR = scan.front();
        double bestScan = std::numeric_limits<double>::infinity();
        for (double r : scan) {
            std::array<double, 6> walls = result.Before;
            for (int w : Free) {
                walls[static_cast<std::size_t>(w)] = r;
            }
            if (!Trial(walls, mse)) {
                break;
            }
            if (mse < bestScan) {
                bestScan = mse;
                bestR = r;
            }
        }
        // Refine the common coefficient between the scan's neighbours of the best point.
        const auto at = std::find(scan.begin(), scan.end(), bestR) - scan.begin();
        const double lo = at > 0 ? scan[static_cast<std::size_t>(at - 1)] : 0.0;
        const double hi =
            at + 1 < static_cast<long>(scan.size()) ? scan[static_cast<std::size_t>(at + 1)] : ub;
        OneParameter = true;
        Local({bestR}, {lo}, {hi}, (hi - lo) / 4.0, 5e-4, 1e-6);
        OneParameter = In.Common;
        if (!OneParameter && Free.size() > 1) {
            // Each free wall on its own, from the best common coefficient, with seeded restarts.
            const std::size_t n = Free.size();
            std::vector<double> lower(n, 0.0), upper(n, ub);
            std::mt19937_64 rng(In.Seed);
            std::uniform_real_distribution<double> jitter(-0.15, 0.15);
            for (int round = 0; round < 2 && Ended == TTrial::Done && !OutOfBudget; ++round) {
                std::vector<double> x0(n);
                for (std::size_t k = 0; k < n; ++k) {
                    x0[k] = Best[static_cast<std::size_t>(Free[k])] + (round > 0 ? jitter(rng) : 0.0);
                }
                const double before = BestMse;
                Local(x0, lower, upper, 0.08, 2e-3, 1e-3);
                if (round > 0 && !(BestMse < before * 0.98)) {
                    break;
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
