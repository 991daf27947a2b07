// The wall fit's searches (the scan of one common coefficient, the local runs and the multi-start)
// and the analysis of the curves' sensitivity after them.
#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <utility>

#include "tune/wall_fit_analysis.h"
#include "tune/wall_fit_run.h"

namespace zv::wall_fit_detail {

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
    std::vector<double> scanned;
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
        scanned.push_back(mse);
        if (mse < bestScan) {
            bestScan = mse;
            bestR = r;
        }
    }
    // The scan's valleys, best first: the starts of the search with the walls apart.
    Valleys.clear();
    for (std::size_t k = 0; k < scan.size(); ++k) {
        const bool below =
            (k == 0 || scanned[k] <= scanned[k - 1]) && (k + 1 == scan.size() || scanned[k] < scanned[k + 1]);
        if (below) {
            Valleys.emplace_back(scanned[k], scan[k]);
        }
    }
    std::sort(Valleys.begin(), Valleys.end());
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

// Each fitted value in turn scanned over the whole range in steps of 0.05 (the last step to the
// bound), the others held at the track's best walls, which move to a better value as soon as one
// is found. Along one wall the figure's valleys are narrow but few, so a scan finds the right one where a
// local search (or a start drawn at random) stays in the valley it started in: a wall stuck at a
// bound, or far from the rest (0.2 beside 0.9), is moved to its valley here.
void TFitRun::ScanEach() {
    const double ub = In.UpperBound;
    std::vector<double> scan;
    for (int k = 0; k * 0.05 < ub - 1e-9; ++k) {
        scan.push_back(k * 0.05);
    }
    scan.push_back(ub);
    for (std::size_t g = 0; g < Groups.size() && Going() && BestMse >= MatchedMse; ++g) {
        const std::vector<double> centre = Values(TrackBest);
        std::vector<double> x = centre;
        for (double r : scan) {
            if (std::abs(r - centre[g]) < 0.01) {
                continue;
            }
            x[g] = r;
            double mse = 0.0;
            if (!Trial(Walls(x.data()), mse)) {
                return;
            }
        }
    }
}

// One track of the search with the walls apart, from `start`: a local search, then up to three
// rounds of a scan of each wall over its range followed by a local search, while a round improves
// the track's figure by more than a tenth and the track is not yet within CloseMse.
void TFitRun::Track(const std::array<double, 6>& start) {
    TrackMse = std::numeric_limits<double>::infinity();
    double mse = 0.0;
    if (!Trial(start, mse)) {
        return;
    }
    Local(Values(TrackBest), 0.05, 1e-4);
    constexpr int Rounds = 3;
    for (int round = 0; round < Rounds && Going() && TrackMse >= CloseMse; ++round) {
        const double before = TrackMse;
        ScanEach();
        Local(Values(TrackBest), 0.05, 1e-4);
        if (!(TrackMse < 0.9 * before)) {
            break;
        }
    }
}

// Local searches from the best three of a seeded Latin hypercube of six starts per wall within
// 0.3 of `centre`.
void TFitRun::Latin(const std::array<double, 6>& centre) {
    const std::size_t n = Groups.size();
    constexpr int StartsPerValue = 6;
    constexpr std::size_t Refined = 3;
    constexpr double Reach = 0.3;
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
    for (std::size_t k = 0; k < std::min(Refined, ranked.size()) && Going() && BestMse >= CloseMse; ++k) {
        Local(starts[static_cast<std::size_t>(ranked[k].second)], 0.05, 1e-4);
    }
}

// Every free wall apart: a track from the best common coefficient; unless the curves are then
// within CloseMse, tracks from the common scan's next two valleys (a measurement sampled coarsely
// can make a wrong common coefficient look best, and no single wall moved from there leads to the
// right valley), then a local search from the best point on the figure with the notches
// filled, then a walk apart of each pair of opposite walls the layout makes exchangeable,
// then local searches from a Latin hypercube around the common coefficient and one around the
// best point; and once more a local search from the best point, with a fresh model (a restart
// from where a run stopped often gets further than the run itself). The figure's valleys are
// narrow (notches move with the walls): one local search from the common coefficient misses walls
// that lie far from it (0.2 beside 0.9), while starts spread over the whole box rarely land in the
// right one. Any stage that matches the curves to MatchedMse ends the search.
void TFitRun::SearchApart() {
    Groups.clear();
    for (int w : Free) {
        Groups.push_back({w});
    }
    const std::array<double, 6> common = Best;
    Track(common);
    constexpr std::size_t Tracks = 3;
    for (std::size_t t = 1; t < std::min(Tracks, Valleys.size()) && Going() && BestMse >= CloseMse; ++t) {
        std::array<double, 6> start = common;
        for (int w : Free) {
            start[static_cast<std::size_t>(w)] = Valleys[t].second;
        }
        Track(start);
    }
    if (Going() && BestMse >= CloseMse) {
        SearchSmoothed();
    }
    // Opposite walls that the layout's mirror symmetry makes exchangeable: walked apart.
    for (const auto& [p, q] : OppositeWalls) {
        if (Going() && BestMse >= CloseMse && Exchangeable(p, q)) {
            WalkApart(p, q);
        }
    }
    if (Going() && BestMse >= CloseMse) {
        Latin(common);
    }
    if (Going() && BestMse >= CloseMse && Best != common) {
        Latin(Best);
    }
    if (Going() && BestMse >= MatchedMse) {
        Local(Values(Best), 0.02, 1e-4);
    }
}

// A local search from the best walls on the figure with the notches filled, then one on the figure
// itself from where it ended: for curves whose deep notches, sampled coarsely, leave the right walls
// in a valley too narrow for the tracks to enter. Filled, the figure leads there from anywhere
// near; where it does not (noisy measurements, whose misfit is everywhere) the stage costs one
// local search.
void TFitRun::SearchSmoothed() {
    Smoothed = true;
    TrackMse = std::numeric_limits<double>::infinity();
    Local(Values(Best), 0.02, 1e-4);
    Smoothed = false;
    const std::array<double, 6> found = TrackBest;
    TrackMse = std::numeric_limits<double>::infinity();
    Local(Values(found), 0.01, 1e-5);
}

// Whether the curves stay the same when walls p and q (both fitted) exchange their values, tried
// with the two a fifth apart (less under a low bound) around their mean at the best walls: a
// layout mirrored across the plane midway between them (loudspeakers in mirrored pairs, seats on
// the plane).
bool TFitRun::Exchangeable(int p, int q) {
    const auto fitted = [this](int w) { return std::find(Free.begin(), Free.end(), w) != Free.end(); };
    if (!fitted(p) || !fitted(q)) {
        return false;
    }
    const double apart = std::min(0.1, In.UpperBound / 4.0);
    const auto sp = static_cast<std::size_t>(p), sq = static_cast<std::size_t>(q);
    const double mean = std::clamp(0.5 * (Best[sp] + Best[sq]), apart, In.UpperBound - apart);
    std::array<double, 6> a = Best, b = Best;
    a[sp] = b[sq] = mean + apart;
    a[sq] = b[sp] = mean - apart;
    TFigure fa, fb;
    double mse = 0.0;
    if (!Trial(a, mse, &fa) || !Trial(b, mse, &fb)) {
        return false;
    }
    double sum = 0.0;
    for (std::size_t r = 0; r < fa.Residuals.size(); ++r) {
        const double d = fa.Residuals[r] - fb.Residuals[r];
        sum += d * d;
    }
    // Rounding alone separates the two sums of images.
    constexpr double SameDb = 1e-6;
    return std::sqrt(sum / static_cast<double>(fa.Residuals.size())) < SameDb;
}

// Walks two exchangeable walls apart from the best walls: their difference grows in steps of
// 0.02 (0.01 each way) while a local search refits their mean and every other wall, each step
// starting where the last ended, until three steps in a row bring nothing better than the
// walk's best (or 0.6 of difference, or a bound); then a track from the walk's best. With one
// seat on the symmetry plane the figure has a valley along which the pair's difference moves at
// a nearly constant sum, narrow across and curved; the other walls follow it. A search with the
// walls apart tends to end near the middle of that valley (the two walls nearly equal, where the
// mirrored answers meet), and no step of one wall alone leads along it.
void TFitRun::WalkApart(int p, int q) {
    const auto sp = static_cast<std::size_t>(p), sq = static_cast<std::size_t>(q);
    const std::vector<std::vector<int>> apart = Groups;
    Groups.clear();
    for (int w : Free) {
        if (w != q) {
            Groups.push_back(w == p ? std::vector<int>{p, q} : std::vector<int>{w});
        }
    }
    // The pair is exchangeable: walk with p the higher of the two.
    std::array<double, 6> at = Best;
    if (at[sp] < at[sq]) {
        std::swap(at[sp], at[sq]);
    }
    const double mean = 0.5 * (at[sp] + at[sq]);
    double half = 0.5 * (at[sp] - at[sq]);
    std::vector<double> x = Values(at);
    constexpr double HalfStep = 0.01;
    constexpr int Steps = 30;
    constexpr int Patience = 3;
    double walkMse = std::numeric_limits<double>::infinity();
    std::array<double, 6> walkBest = at;
    int worse = 0;
    for (int k = 0; k < Steps && worse < Patience && Going() && BestMse >= MatchedMse; ++k) {
        half += HalfStep;
        if (half > mean || mean + half > In.UpperBound) {
            break;
        }
        Shift[sp] = half;
        Shift[sq] = -half;
        TrackMse = std::numeric_limits<double>::infinity();
        Local(x, 0.02, 1e-4);
        if (!std::isfinite(TrackMse)) {
            break;
        }
        x = Values(TrackBest);
        if (TrackMse < walkMse) {
            walkMse = TrackMse;
            walkBest = TrackBest;
            worse = 0;
        } else {
            ++worse;
        }
    }
    Shift = {};
    Groups = apart;
    if (Going() && BestMse >= MatchedMse && std::isfinite(walkMse)) {
        Track(walkBest);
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
    const std::vector<double> bestOffsets = BestOffsets;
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
    BestOffsets = bestOffsets;
    return true;
}

// Walls joined by an unresolved combination share one value, refined from the mean of each group.
// The combinations are tried one at a time, the smallest first (a pair such as right + left before
// a wider direction that holds it), each on top of the ties already kept: a tie is kept only when
// the fit with it is as good as the walls apart, within TieToleranceDb and a tenth of their figure
// (all ties kept together, not each on top of the last). A tie
// that makes the curves worse shows that the measurements do tell those walls apart, so they stay
// apart; the fit never reports a tied answer worse than the one it had found. The walls apart are
// kept in `untied` for a stop that comes before a tie has a figure.
void TFitRun::TieAndRefine(TWallFitResult& result, std::array<double, 6>& untied, double& untiedMse,
                           std::vector<double>& untiedOffsets) {
    constexpr double TieToleranceDb = 0.02;
    untied = Best;
    untiedMse = BestMse;
    untiedOffsets = BestOffsets;
    std::array<double, 6> base = Best;
    double baseMse = BestMse;
    std::vector<double> baseOffsets = BestOffsets;
    std::vector<std::vector<int>> baseGroups = Groups;
    // Measured from the walls apart, not from the ties kept so far, so that ties kept one after
    // another cannot add up their allowances.
    const double untiedRms = std::sqrt(untiedMse);
    const double allowedRms = untiedRms + std::max(TieToleranceDb, 0.1 * untiedRms);

    std::vector<std::size_t> order(result.Unresolved.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
        result.Unresolved[i].Tied = false;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return result.Unresolved[a].Walls.size() < result.Unresolved[b].Walls.size();
    });
    std::vector<std::size_t> kept;
    for (std::size_t i : order) {
        if (result.Unresolved[i].Walls.size() < 2 || !Going()) {
            continue;
        }
        std::array<int, 6> root{0, 1, 2, 3, 4, 5};
        const auto find = [&root](int w) {
            while (root[static_cast<std::size_t>(w)] != w) {
                w = root[static_cast<std::size_t>(w)];
            }
            return w;
        };
        std::vector<std::size_t> trying = kept;
        trying.push_back(i);
        for (std::size_t k : trying) {
            const std::vector<int>& walls = result.Unresolved[k].Walls;
            for (std::size_t m = 1; m < walls.size(); ++m) {
                root[static_cast<std::size_t>(find(walls[m]))] = find(walls[0]);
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
        if (tied.size() == baseGroups.size()) {
            kept.push_back(i);  // already tied by the ties kept so far
            continue;
        }
        Groups = tied;
        const std::vector<double> x0 = Values(base);
        BestMse = std::numeric_limits<double>::infinity();
        double mse = 0.0;
        if (Trial(Walls(x0.data()), mse)) {
            Local(x0, 0.02, 1e-4);
        }
        if (std::isfinite(BestMse) && std::sqrt(BestMse) <= allowedRms) {
            kept.push_back(i);
            base = Best;
            baseMse = BestMse;
            baseOffsets = BestOffsets;
            baseGroups = Groups;
        }
    }
    Best = base;
    BestMse = baseMse;
    BestOffsets = baseOffsets;
    Groups = baseGroups;
    for (std::size_t i : kept) {
        result.Unresolved[i].Tied = true;
    }
    if (!kept.empty() && Going()) {
        Analyse(result, false);
    }
}

}  // namespace zv::wall_fit_detail
