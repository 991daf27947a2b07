// What the curves' sensitivity to the walls serves after the searches: Gauss-Newton steps to the
// floor of a long valley, the combinations of walls the measurements cannot separate, the walls'
// uncertainties, and the ties of such walls to one value.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "tune/wall_fit_analysis.h"
#include "tune/wall_fit_run.h"

namespace zv::wall_fit_detail {

bool TFitRun::Jacobian(const std::array<double, 6>& at, std::vector<double>& j, int& rows) {
    constexpr double H = 0.01;
    const std::size_t cols = Groups.size();
    rows = Points;
    j.assign(static_cast<std::size_t>(rows) * cols, 0.0);
    const std::vector<double> x = Values(at);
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

// Levenberg-Marquardt steps on the residuals from `from`, each from a fresh Jacobian, while a step
// brings the figure down by more than a hundredth. The derivative-free searches crawl along a long,
// nearly straight valley (a combination of walls the curves barely determine, on a coarse grid
// with one seat: 0.05-0.08 dB RMS with walls 0.07 off after 1800 trials, or a mirrored layout
// whose tracks spent the whole budget at 0.04 dB); there the residuals change almost linearly with
// the walls, and a few steps along the valley reach its floor. A step that makes the figure worse
// is tried again with a larger damping.
void TFitRun::Polish(std::array<double, 6> from) {
    constexpr int Iterations = 40;
    constexpr int Attempts = 8;
    double damping = 1e-3;
    TFigure at;
    double mse = 0.0;
    if (!Trial(from, mse, &at)) {
        return;
    }
    for (int it = 0; it < Iterations && Going() && at.Mse >= MatchedMse; ++it) {
        std::vector<double> j;
        int rows = 0;
        if (!Jacobian(from, j, rows)) {
            return;
        }
        const std::vector<double> x = Values(from);
        const double before = at.Mse;
        bool better = false;
        for (int attempt = 0; attempt < Attempts && !better; ++attempt) {
            const std::vector<double> step =
                DampedStep(j, rows, static_cast<int>(x.size()), at.Residuals, damping);
            std::vector<double> y(x.size());
            for (std::size_t k = 0; k < x.size(); ++k) {
                y[k] = std::clamp(x[k] + step[k], 0.0, In.UpperBound);
            }
            const std::array<double, 6> walls = Walls(y.data());
            TFigure figure;
            if (!Trial(walls, mse, &figure)) {
                return;
            }
            better = figure.Mse < before;
            if (better) {
                from = walls;
                at = std::move(figure);
            }
            damping = better ? std::max(damping / 3.0, 1e-7) : damping * 4.0;
        }
        if (!(at.Mse < 0.99 * before)) {
            return;
        }
    }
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
    if (!Jacobian(best, j, rows)) {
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
