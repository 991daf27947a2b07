// What one run of the decay window's worker computes: only the parts the window's shown results
// lack (the response at a new rate or cutoff with its figures, a waterfall over a new band, a newly
// loaded measurement's figures and waterfall). No Qt; runs on the worker thread over its own copies.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tune/decay.h"
#include "tune/impulse_response.h"
#include "tune/waterfall.h"

namespace zv {

struct TDecayJob {
    TIrInput Input;                       // the slot, with the rate and cutoff chosen
    std::shared_ptr<const TIrResult> Ir;  // the response already computed at them, or null: compute it
    bool ModelFall = false;               // compute the response's waterfall (always with a new response)
    TWaterfallOptions Fall;               // the band chosen
    // A measured response (null: none wanted) and which of its parts to compute.
    std::shared_ptr<const std::vector<double>> Measured;
    double MeasuredRateHz = 0.0;
    bool MeasuredFigures = false;
    bool MeasuredFall = false;
};

// The parts computed; a part that was not asked for, was stopped or could not be computed is empty.
struct TDecayJobResult {
    TIrOutcome Outcome = TIrOutcome::Done;  // of the response, when it was computed
    std::shared_ptr<const TIrResult> Ir;    // set with its figures
    std::optional<TDecayFigures> Figures;
    std::optional<TWaterfall> Fall;
    std::optional<TDecayFigures> MeasuredFigures;
    std::optional<TWaterfall> MeasuredFall;
    bool Stopped = false;
};

// The waterfall band a response at rateHz can show: `band` with its top held below 0.45 of the rate.
TWaterfallOptions WaterfallBandFor(const TWaterfallOptions& band, double rateHz);

// `progress` receives 0..100 while the response is computed, then -1 while the rest is.
TDecayJobResult RunDecayJob(const TDecayJob& job, const std::function<void(int)>& progress,
                            const std::atomic<bool>& stop);

}  // namespace zv
