/*
 * Computes the parts a job asks for, in order: the response with its figures, its waterfall, then
 * the measured figures and waterfall. The stop flag is looked at before each later part, so a
 * stopped run still returns what it had finished.
 */
#include "ui/decay_job.h"

#include <algorithm>

namespace zv {

TWaterfallOptions WaterfallBandFor(const TWaterfallOptions& band, double rateHz) {
    TWaterfallOptions o = band;
    // At 48000 Hz the top is held to 21600 Hz; a lower top stays as chosen.
    o.HiHz = std::min(o.HiHz, 0.45 * rateHz);
    return o;
}

TDecayJobResult RunDecayJob(const TDecayJob& job, const std::function<void(int)>& progress,
                            const std::atomic<bool>& stop) {
    TDecayJobResult out;
    std::shared_ptr<const TIrResult> ir = job.Ir;
    if (!ir) {
        auto result = std::make_shared<TIrResult>();
        out.Outcome = ComputeImpulseResponse(job.Input, *result, progress, stop);
        if (out.Outcome == TIrOutcome::Done) {
            out.Figures = ComputeDecay(result->Pressure, result->RateHz);
            // out.Ir is set only for a newly computed response, which is how the waterfall step
            // below knows to run even without ModelFall.
            ir = out.Ir = std::move(result);
        }
    }
    progress(-1);
    const auto waterfall = [&](const std::vector<double>& p, double rateHz, std::optional<TWaterfall>& fall) {
        TWaterfall w;
        if (ComputeWaterfall(p, rateHz, WaterfallStart(p, rateHz), WaterfallBandFor(job.Fall, rateHz), w,
                             stop)) {
            fall = std::move(w);
        }
    };
    if (ir && (job.ModelFall || out.Ir) && !stop.load()) {
        waterfall(ir->Pressure, ir->RateHz, out.Fall);
    }
    if (job.Measured && job.MeasuredFigures && !stop.load()) {
        out.MeasuredFigures = ComputeDecay(*job.Measured, job.MeasuredRateHz);
    }
    if (job.Measured && job.MeasuredFall && !stop.load()) {
        waterfall(*job.Measured, job.MeasuredRateHz, out.MeasuredFall);
    }
    out.Stopped = stop.load() || out.Outcome == TIrOutcome::Stopped;
    return out;
}

}  // namespace zv
