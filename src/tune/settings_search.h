// The search half of the optimiser (optimiser.h describes the method): settings of the free
// loudspeakers on the unit box, NLopt runs over it, the best feasible candidate, and the tidying
// of the result. Used by Optimise only; one object serves one optimisation on one thread.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "tune/optimiser.h"

namespace zv {

class TSettingsSearch {
  public:
    // `speakers` lists the group's sounding loudspeakers in the order of the responses' sources.
    TSettingsSearch(const TSeatResponses& responses, const TOptimiseInput& input,
                    const std::vector<TSpeakerSetting>& speakers);

    // Searches until the budget is spent or nothing more is to be tried; false when `stop` cut it
    // short. progress(percent of the budget, best objective) after evaluations that move the percentage.
    bool Run(const std::function<void(int, double)>& progress, const std::atomic<bool>& stop);

    // Writes the best settings found (tidied), the levels and the figures before and after, and
    // the number of evaluations into `result`.
    void Finish(TOptimiseResult& result);

  private:
    // One dimension of the unit box: the gain or the delay of a source.
    struct TDim {
        int Source;
        bool Delay;
    };
    // A candidate's settings per source.
    struct TSettings {
        std::vector<double> Amp, Delay, GainDb;
        std::vector<bool> Flip;
        std::vector<double> U;  // its point of the unit box
    };

    void Settings(const std::vector<bool>& flip, const double* u, TSettings& out) const;
    // Figures of a candidate; the penalised objective the search sees. Keeps the best feasible one.
    double Evaluate(const TSettings& s);
    static double Objective(unsigned n, const double* x, double* grad, void* data);

    // One pattern of signs: a global run over the box from u0, then a local refinement.
    void SearchPattern(const std::vector<bool>& flip, std::vector<double> u0, int budget);
    void Local(const std::vector<bool>& flip, std::vector<double>& u, int budget);
    void Global(const std::vector<bool>& flip, std::vector<double>& u, int budget);
    int Remaining() const { return budget_ - evaluations_; }

    const TSeatResponses& responses_;
    TLevelCombiner combiner_;
    int points_;
    double weight_;
    double gainLo_, gainHi_, maxDelay_;
    unsigned seed_;
    int budget_;
    double maxDrop_;

    std::vector<double> amp0_, delay0_;
    std::vector<bool> fixed_;
    bool anyFixed_ = false;
    std::vector<TDim> dims_;
    std::vector<int> flippable_;  // sources whose sign the search may flip

    // State of the run.
    const std::atomic<bool>* stop_ = nullptr;
    const std::function<void(int, double)>* progress_ = nullptr;
    std::vector<bool> runFlip_;  // the sign pattern the running NLopt pass works on
    TSettings scratch_;
    TSettings best_;
    bool bestIsStart_ = true;
    double bestObjective_ = 0.0;
    double bestMean_ = 0.0;
    double startMean_ = 0.0;
    double levelFloor_ = 0.0;
    int evaluations_ = 0;
    int lastPercent_ = -1;
    unsigned runs_ = 0;
};

}  // namespace zv
