// The wall fit's searches: the scan of one common coefficient, the local runs, the walk apart of a
// mirrored pair and the multi-start.
#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <utility>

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
    nlopt_set_maxeval(opt, LocalTrials(static_cast<int>(n)));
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
// the track's figure by more than a tenth and the track is not yet within CloseMse; then, unless it
// is, Gauss-Newton steps from the track's best.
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
    if (Going() && TrackMse >= CloseMse) {
        Polish(TrackBest);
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
// from where a run stopped often gets further than the run itself), and Gauss-Newton steps from
// there. The figure's valleys are narrow (notches move with the walls): one local search from the
// common coefficient misses walls that lie far from it (0.2 beside 0.9), while starts spread over
// the whole box rarely land in the right one. Any stage that matches the curves to MatchedMse ends the
// search.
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
    if (Going() && BestMse >= CloseMse) {
        SearchExchanged();
    }
    if (Going() && BestMse >= MatchedMse) {
        Local(Values(Best), 0.02, 1e-4);
    }
    if (Going() && BestMse >= MatchedMse) {
        Polish(Best);
    }
}

// The best walls with the values of one, two or all three pairs of opposite walls exchanged, and a
// local search with Gauss-Newton steps from the best two of them. A layout close to a mirror image
// of itself (or, by reciprocity, of the layout with loudspeaker and seat exchanged) has a second
// valley there, a fraction of a dB above the right one, which the searches around the best walls
// do not leave.
void TFitRun::SearchExchanged() {
    const std::array<double, 6> from = Best;
    std::vector<std::pair<double, std::array<double, 6>>> tried;
    for (unsigned mask = 1; mask < (1u << OppositeWalls.size()); ++mask) {
        std::array<double, 6> walls = from;
        for (std::size_t a = 0; a < OppositeWalls.size(); ++a) {
            const auto [p, q] = OppositeWalls[a];
            if ((mask & (1u << a)) != 0 && Fitted(p) && Fitted(q)) {
                std::swap(walls[static_cast<std::size_t>(p)], walls[static_cast<std::size_t>(q)]);
            }
        }
        double mse = 0.0;
        if (walls != from) {
            if (!Trial(walls, mse)) {
                return;
            }
            tried.emplace_back(mse, walls);
        }
    }
    std::sort(tried.begin(), tried.end());
    constexpr std::size_t Refined = 2;
    for (std::size_t k = 0; k < std::min(Refined, tried.size()) && Going() && BestMse >= CloseMse; ++k) {
        TrackMse = std::numeric_limits<double>::infinity();
        Local(Values(tried[k].second), 0.05, 1e-4);
        if (Going() && TrackMse >= CloseMse) {
            Polish(TrackBest);
        }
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
    if (!Fitted(p) || !Fitted(q)) {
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

}  // namespace zv::wall_fit_detail
