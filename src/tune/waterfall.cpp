/*
 * Turns a response into decaying spectra in dB. WaterfallStart finds a sample index suited to be
 * the start argument of ComputeWaterfall, which checks the options and then sends one windowed
 * slice after another through a single FFTW plan and its two buffers. Raw magnitudes gather in a
 * local result, because the dB conversion needs the largest of all slices. Calls share just the
 * planner mutex, held while a plan is made or destroyed, and the caller's result is assigned last.
 */
#include "tune/waterfall.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <mutex>

namespace zv {

namespace {

constexpr double Pi = 3.141592653589793;

// FFTW's planner is not thread-safe; executing a finished plan is.
std::mutex& PlannerMutex() {
    static std::mutex m;
    return m;
}

struct TFftwFree {
    void operator()(void* p) const { fftw_free(p); }
};

}  // namespace

// The first of equally large samples wins. At 48000 Hz the step back is 96 samples, so a peak at
// 500 gives 404; the comparison keeps the unsigned subtraction from wrapping when the peak lies
// nearer the beginning.
std::size_t WaterfallStart(const std::vector<double>& p, double rateHz) {
    std::size_t peak = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (std::fabs(p[i]) > std::fabs(p[peak])) {
            peak = i;
        }
    }
    const auto back = static_cast<std::size_t>(std::lround(0.002 * rateHz));
    return peak > back ? peak - back : 0;
}

bool ComputeWaterfall(const std::vector<double>& p, double rateHz, std::size_t start,
                      const TWaterfallOptions& o, TWaterfall& out, const std::atomic<bool>& stop) {
    // The negated comparisons also refuse NaN, which a plain "less than" test would let through.
    if (!(rateHz > 0) || !(o.LoHz >= 0) || !(o.HiHz > o.LoHz) || !(o.HiHz < rateHz / 2) ||
        !(o.FreqStepHz > 0) || !(o.WindowMs > 0) || !(o.StepMs > 0) || o.Slices < 1 ||
        (o.HiHz - o.LoHz) / o.FreqStepHz > 1e5) {
        return false;
    }
    const auto window = static_cast<std::size_t>(std::max(2.0, std::round(o.WindowMs * rateHz / 1000.0)));
    // At most 2^24 samples here means n is at most 2^26, which still fits the int that FFTW takes.
    if (window > (std::size_t{1} << 24)) {
        return false;
    }
    // Padded to a power of two at least four times the window, so that the bins lie close together
    // and the levels between them are read off by linear interpolation of the magnitude.
    std::size_t n = 1;
    while (n < 4 * window) {
        n *= 2;
    }
    std::unique_ptr<double, TFftwFree> in(static_cast<double*>(fftw_malloc(sizeof(double) * n)));
    std::unique_ptr<fftw_complex, TFftwFree> spectrum(
        static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1))));
    fftw_plan plan;
    {
        const std::lock_guard<std::mutex> lock(PlannerMutex());
        plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in.get(), spectrum.get(), FFTW_ESTIMATE);
    }
    if (plan == nullptr) {
        return false;
    }
    std::vector<double> taper(window);
    for (std::size_t k = 0; k < window; ++k) {
        taper[k] = 0.5 * (1.0 + std::cos(Pi * static_cast<double>(k) / static_cast<double>(window)));
    }

    TWaterfall w;
    // Each frequency comes from its index, not from repeated adding, so rounding errors do not
    // pile up; the small margin keeps HiHz itself when it lands a hair too high.
    for (double f = o.LoHz; f <= o.HiHz + 1e-9 * o.HiHz;
         f = o.LoHz + o.FreqStepHz * static_cast<double>(w.FreqHz.size())) {
        w.FreqHz.push_back(f);
    }
    const double binHz = rateHz / static_cast<double>(n);
    std::vector<double> magnitude(n / 2 + 1);
    double top = 0;
    for (int s = 0; s < o.Slices && !stop.load(std::memory_order_relaxed); ++s) {
        const auto offset = start + static_cast<std::size_t>(std::lround(s * o.StepMs * rateHz / 1000.0));
        w.TimeMs.push_back(static_cast<double>(offset - start) * 1000.0 / rateHz);
        double* x = in.get();
        std::fill(x, x + n, 0.0);
        // Samples past the response's end stay zero.
        for (std::size_t k = 0; k < window && offset + k < p.size(); ++k) {
            x[k] = p[offset + k] * taper[k];
        }
        fftw_execute(plan);
        for (std::size_t b = 0; b < magnitude.size(); ++b) {
            magnitude[b] = std::hypot(spectrum.get()[b][0], spectrum.get()[b][1]);
        }
        for (double f : w.FreqHz) {
            const double pos = f / binHz;
            // With 48000 Hz and n 65536, 100 Hz lies at position 136.53, between bins 136 and 137;
            // the limit keeps b + 1 inside the array.
            const auto b = std::min(static_cast<std::size_t>(pos), magnitude.size() - 2);
            const double frac = pos - static_cast<double>(b);
            const double m = magnitude[b] * (1 - frac) + magnitude[b + 1] * frac;
            top = std::max(top, m);
            w.LevelDb.push_back(m);
        }
    }
    {
        const std::lock_guard<std::mutex> lock(PlannerMutex());
        fftw_destroy_plan(plan);
    }
    if (stop.load()) {
        return false;
    }
    for (double& v : w.LevelDb) {
        v = top > 0 && v > 0 ? std::max(o.FloorDb, 20 * std::log10(v / top)) : o.FloorDb;
    }
    out = std::move(w);
    return true;
}

}  // namespace zv
