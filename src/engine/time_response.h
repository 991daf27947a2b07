// A response sampled in time at the microphone, as the computations that work in time (tone
// bursts, impulse responses) return it.
#pragma once

#include <cstddef>
#include <vector>

namespace zv {

struct TArrivals;

// Sample k at time (FirstIndex + k) * StepMs ms.
struct TTimeResponse {
    double RateHz = 0.0;  // samples per second
    double StepMs = 0.0;  // 1000 / RateHz
    long long FirstIndex = 0;
    std::vector<double> Pressure;
    double FirstArrivalMs = 0.0;  // earliest and latest arrival of a counted path
    double LastArrivalMs = 0.0;
    double Peak = 0.0;  // largest |sample|

    double TimeMs(std::size_t k) const {
        return static_cast<double>(FirstIndex + static_cast<long long>(k)) * StepMs;
    }

    // Takes the samples from FirstIndex on at StepMs (rate RateHz) and the arrivals; Peak from the
    // samples.
    void Take(double rateHz, double stepMs, long long firstIndex, std::vector<double>&& pressure,
              const TArrivals& arrivals);
};

}  // namespace zv
