#include "tune/settings_search.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <nlopt.hpp>

namespace zv {

namespace {

// Penalty per dB by which a candidate's mean level falls below the floor: steep enough that the
// search turns back at once, finite so that it still sees which way is up.
constexpr double LevelPenaltyPerDb = 10.0;
// With up to this many free signs every pattern gets its own search; with more they are flipped
// one at a time.
constexpr std::size_t MaxEnumeratedSigns = 4;
// Share of a pattern's budget that the global run gets; the local refinement gets the rest.
constexpr double GlobalShare = 0.6;
// Evaluations of one round of a sign pattern's search, per dimension of the box (plus one).
constexpr int RoundEvaluations = 250;
// First trust-region radius of the local refinement on the unit box: 2 % of each range.
constexpr double LocalStep = 0.02;

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// One NLopt run from u. A stop request goes on to the caller; round-off or an internal failure ends
// the run, and u holds its best point.
void RunFrom(nlopt::opt& opt, std::vector<double>& u) {
    double f = 0.0;
    try {
        opt.optimize(u, f);
    } catch (const nlopt::forced_stop&) {
        throw;
    } catch (const std::exception&) {
        // The run ends here; u is its best point.
    }
}

}  // namespace

TSettingsSearch::TSettingsSearch(const TSeatResponses& responses, const TOptimiseInput& input,
                                 const std::vector<TSpeakerSetting>& speakers)
    : responses_(responses),
      combiner_(responses),
      points_(static_cast<int>(responses.Freq.size())),
      weight_(input.Weight),
      gainLo_(input.Bounds.GainLoDb),
      gainHi_(input.Bounds.GainHiDb),
      maxDelay_(input.Bounds.MaxDelayMs),
      seed_(input.Seed),
      budget_(input.MaxEvaluations),
      maxDrop_(input.MaxLevelDropDb) {
    const int n = static_cast<int>(speakers.size());
    for (int j = 0; j < n; ++j) {
        const TSpeakerSetting& s = speakers[static_cast<std::size_t>(j)];
        amp0_.push_back(s.AmpBefore);
        delay0_.push_back(s.DelayBefore);
        fixed_.push_back(s.Fixed);
        anyFixed_ = anyFixed_ || s.Fixed;
    }
    int firstFree = -1;
    for (int j = 0; j < n; ++j) {
        if (fixed_[static_cast<std::size_t>(j)]) {
            continue;
        }
        if (gainHi_ > gainLo_) {
            dims_.push_back(TDim{j, false});
        }
        if (maxDelay_ > 0.0) {
            dims_.push_back(TDim{j, true});
        }
        // Flipping every sign at once changes no level, so without a fixed loudspeaker the first
        // free one keeps its sign.
        if (firstFree < 0) {
            firstFree = j;
            if (!anyFixed_) {
                continue;
            }
        }
        if (input.Bounds.AllowPolarity) {
            flippable_.push_back(j);
        }
    }
}

void TSettingsSearch::Settings(const std::vector<bool>& flip, const double* u, TSettings& out) const {
    const std::size_t n = amp0_.size();
    out.Amp.resize(n);
    out.Delay.resize(n);
    out.GainDb.assign(n, gainLo_);
    out.Flip = flip;
    out.U.assign(u, u + dims_.size());
    for (std::size_t j = 0; j < n; ++j) {
        out.Delay[j] = fixed_[j] ? delay0_[j] : 0.0;
        if (fixed_[j]) {
            out.GainDb[j] = 0.0;
        }
    }
    for (std::size_t d = 0; d < dims_.size(); ++d) {
        const auto j = static_cast<std::size_t>(dims_[d].Source);
        if (dims_[d].Delay) {
            out.Delay[j] = u[d] * maxDelay_;
        } else {
            out.GainDb[j] = gainLo_ + u[d] * (gainHi_ - gainLo_);
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        const double sign = flip[j] ? -1.0 : 1.0;
        out.Amp[j] = fixed_[j] ? amp0_[j] : sign * amp0_[j] * std::pow(10.0, out.GainDb[j] / 20.0);
    }
}

double TSettingsSearch::Evaluate(const TSettings& s) {
    const std::vector<double>& levels = combiner_.Levels(s.Amp.data(), s.Delay.data());
    const TFigures fig = FiguresOfLevels(levels, responses_.Seats, points_, weight_, false);
    ++evaluations_;
    const double shortfall = levelFloor_ - fig.MeanLevelDb;
    if (shortfall <= 0.0 && fig.Objective < bestObjective_) {
        best_ = s;
        bestIsStart_ = false;
        bestObjective_ = fig.Objective;
        bestMean_ = fig.MeanLevelDb;
    }
    const int percent = static_cast<int>(static_cast<long long>(evaluations_) * 100 / budget_);
    if (percent != lastPercent_ && progress_ && *progress_) {
        lastPercent_ = percent;
        (*progress_)(std::min(percent, 100), bestObjective_);
    }
    return fig.Objective + LevelPenaltyPerDb * std::max(shortfall, 0.0);
}

double TSettingsSearch::Objective(unsigned, const double* x, double*, void* data) {
    auto* self = static_cast<TSettingsSearch*>(data);
    if (self->stop_->load(std::memory_order_relaxed)) {
        throw nlopt::forced_stop();
    }
    self->Settings(self->runFlip_, x, self->scratch_);
    return self->Evaluate(self->scratch_);
}

void TSettingsSearch::Global(const std::vector<bool>& flip, std::vector<double>& u, int budget) {
    const auto n = static_cast<unsigned>(u.size());
    if (n == 0 || budget <= 0) {
        return;
    }
    nlopt::opt opt(nlopt::GN_CRS2_LM, n);
    opt.set_lower_bounds(0.0);
    opt.set_upper_bounds(1.0);
    opt.set_min_objective(&TSettingsSearch::Objective, this);
    opt.set_maxeval(budget);
    // The default population is 10 (n + 1); a small budget gets a smaller one so that the search
    // still takes steps after drawing it.
    const int wanted = 10 * (static_cast<int>(n) + 1);
    opt.set_population(
        static_cast<unsigned>(std::min(wanted, std::max(static_cast<int>(n) + 2, budget / 4))));
    // NLopt's generator is per thread; each run gets its own seed so that runs do not repeat one
    // another and the whole search repeats for one input seed.
    nlopt::srand(static_cast<unsigned long>(seed_) * 1000003UL + runs_++);
    runFlip_ = flip;
    RunFrom(opt, u);
}

void TSettingsSearch::Local(const std::vector<bool>& flip, std::vector<double>& u, int budget) {
    const auto n = static_cast<unsigned>(u.size());
    if (n == 0 || budget <= 0) {
        return;
    }
    // BOBYQA's quadratic model needs two dimensions at least; one is left to the subplex method.
    nlopt::opt opt(n >= 2 ? nlopt::LN_BOBYQA : nlopt::LN_SBPLX, n);
    opt.set_lower_bounds(0.0);
    opt.set_upper_bounds(1.0);
    opt.set_min_objective(&TSettingsSearch::Objective, this);
    opt.set_maxeval(budget);
    opt.set_xtol_abs(1e-10);
    opt.set_ftol_abs(1e-12);
    opt.set_initial_step(LocalStep);
    runFlip_ = flip;
    RunFrom(opt, u);
}

void TSettingsSearch::SearchPattern(const std::vector<bool>& flip, std::vector<double> u, int budget) {
    budget = std::min(budget, Remaining());
    if (dims_.empty()) {
        if (budget > 0) {
            if (stop_->load(std::memory_order_relaxed)) {
                throw nlopt::forced_stop();
            }
            Settings(flip, u.data(), scratch_);
            Evaluate(scratch_);
        }
        return;
    }
    // Rounds of a global run and its refinement, each from a fresh seed: once a run's population
    // has gathered in one valley further draws of it add little, while a new round may find
    // another valley. Every round starts from the given point.
    const int round = RoundEvaluations * (static_cast<int>(dims_.size()) + 1);
    const int end = evaluations_ + budget;
    while (end - evaluations_ > 0) {
        const int start = evaluations_;
        const int share = std::min(round, end - start);
        std::vector<double> x = u;
        Global(flip, x, static_cast<int>(share * GlobalShare));
        Local(flip, x, std::min(share - (evaluations_ - start), end - evaluations_));
        if (evaluations_ == start) {
            break;  // nothing left to try (a method refused the budget)
        }
    }
}

bool TSettingsSearch::Run(const std::function<void(int, double)>& progress, const std::atomic<bool>& stop) {
    stop_ = &stop;
    progress_ = &progress;
    const std::size_t n = amp0_.size();

    // The start: the current settings exactly, and the matching point of the box (clamped).
    std::vector<double> startU(dims_.size());
    for (std::size_t d = 0; d < dims_.size(); ++d) {
        const auto j = static_cast<std::size_t>(dims_[d].Source);
        startU[d] =
            dims_[d].Delay ? Clamp01(delay0_[j] / maxDelay_) : Clamp01(-gainLo_ / (gainHi_ - gainLo_));
    }
    best_ = TSettings{amp0_, delay0_, std::vector<double>(n, 0.0), std::vector<bool>(n, false), startU};
    bestIsStart_ = true;
    const std::vector<double>& levels = combiner_.Levels(amp0_.data(), delay0_.data());
    const TFigures start = FiguresOfLevels(levels, responses_.Seats, points_, weight_, false);
    evaluations_ = 1;
    startMean_ = start.MeanLevelDb;
    bestMean_ = start.MeanLevelDb;
    levelFloor_ = start.MeanLevelDb - maxDrop_;
    bestObjective_ = start.Objective;

    try {
        if (flippable_.size() <= MaxEnumeratedSigns) {
            const std::size_t patterns = std::size_t{1} << flippable_.size();
            for (std::size_t p = 0; p < patterns && Remaining() > 0; ++p) {
                std::vector<bool> flip(n, false);
                for (std::size_t k = 0; k < flippable_.size(); ++k) {
                    flip[static_cast<std::size_t>(flippable_[k])] = ((p >> k) & 1U) != 0;
                }
                SearchPattern(flip, startU, Remaining() / static_cast<int>(patterns - p));
            }
        } else {
            SearchPattern(std::vector<bool>(n, false), startU, Remaining() / 2);
            const int perTrial = std::max(Remaining() / static_cast<int>(2 * flippable_.size()), 1);
            bool improved = true;
            while (improved && Remaining() > 0) {
                improved = false;
                for (int k : flippable_) {
                    std::vector<bool> flip = best_.Flip;
                    flip[static_cast<std::size_t>(k)] = !flip[static_cast<std::size_t>(k)];
                    std::vector<double> u = best_.U;
                    const double before = bestObjective_;
                    Local(flip, u, std::min(perTrial, Remaining()));
                    improved = improved || bestObjective_ < before;
                }
            }
        }
    } catch (const nlopt::forced_stop&) {
        return false;
    }
    return !stop.load(std::memory_order_relaxed);
}

void TSettingsSearch::Finish(TOptimiseResult& result) {
    const std::size_t n = amp0_.size();
    TSettings s = best_;
    if (!bestIsStart_ && !anyFixed_) {
        // A common delay and a common gain change no figure when every loudspeaker moves: the
        // smallest delay goes to 0, and the mean level as near the start as the bounds allow.
        const double shift = *std::min_element(s.Delay.begin(), s.Delay.end());
        double lo = -std::numeric_limits<double>::infinity();
        double hi = std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < n; ++j) {
            s.Delay[j] -= shift;
            lo = std::max(lo, gainLo_ - s.GainDb[j]);
            hi = std::min(hi, gainHi_ - s.GainDb[j]);
        }
        const double gain = std::clamp(startMean_ - bestMean_, std::min(lo, 0.0), std::max(hi, 0.0));
        for (std::size_t j = 0; j < n; ++j) {
            s.Amp[j] *= std::pow(10.0, gain / 20.0);
        }
    }
    // A delay within a picosecond of 0 is the bound itself, not a setting worth typing.
    for (std::size_t j = 0; j < n; ++j) {
        if (!fixed_[j] && s.Delay[j] < 1e-9) {
            s.Delay[j] = 0.0;
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        result.Speakers[j].AmpAfter = s.Amp[j];
        result.Speakers[j].DelayAfter = s.Delay[j];
    }
    const int seats = responses_.Seats;
    result.LevelsBefore = combiner_.Levels(amp0_.data(), delay0_.data());
    result.Before = FiguresOfLevels(result.LevelsBefore, seats, points_, weight_);
    result.LevelsAfter = combiner_.Levels(s.Amp.data(), s.Delay.data());
    result.After = FiguresOfLevels(result.LevelsAfter, seats, points_, weight_);
    result.Evaluations = evaluations_;
}

}  // namespace zv
