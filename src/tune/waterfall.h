// The cumulative spectral decay of an impulse response: the spectrum of the response from a start
// time on, for start times one step apart, each through the same window (full at its start, falling
// to zero over its length as the right half of a Hann window). Levels in dB, 0 at the largest.
// FFTW does the transforms. Pure computation; any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace zv {

struct TWaterfallOptions {
    double LoHz = 20.0;  // the frequencies shown
    double HiHz = 300.0;
    double FreqStepHz = 1.0;
    double WindowMs = 300.0;  // how much of the response each spectrum sees
    double StepMs = 10.0;     // between the spectra's start times
    int Slices = 40;
    double FloorDb = -120.0;  // levels below this are shown at it
};

struct TWaterfall {
    std::vector<double> FreqHz;  // LoHz, LoHz + FreqStepHz, ... up to HiHz
    std::vector<double> TimeMs;  // each spectrum's start, from the response's `start` sample
    // Slice i's level at FreqHz[j] is LevelDb[i * FreqHz.size() + j].
    std::vector<double> LevelDb;

    double At(std::size_t slice, std::size_t freq) const { return LevelDb[slice * FreqHz.size() + freq]; }
};

// Where the spectra start: 2 ms before the response's largest |sample| (its direct sound), or 0.
std::size_t WaterfallStart(const std::vector<double>& p, double rateHz);

// False (and `out` untouched) when stopped, or when the options or the rate make no sense.
bool ComputeWaterfall(const std::vector<double>& p, double rateHz, std::size_t start,
                      const TWaterfallOptions& options, TWaterfall& out, const std::atomic<bool>& stop);

}  // namespace zv
