// How long a response rings: Schroeder's backward integral of an impulse response, whole and in the
// octave bands 31.5, 63, 125 and 250 Hz, and the reverberation figures from line fits to it (EDT
// over 0..-10 dB, T20 over -5..-25 dB, T30 over -5..-35 dB, each extrapolated to 60 dB, with the
// fit's correlation). Pure functions; standard C++ only; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace zv {

// Octave band centres; 0 stands for the whole band (the response unfiltered).
inline constexpr std::array<double, 5> DecayBandsHz = {0.0, 31.5, 63.0, 125.0, 250.0};

struct TDecayFit {
    bool Valid = false;        // the curve reaches the range's lower end and the fit falls
    double Seconds = 0.0;      // time for 60 dB at the fitted slope
    double Correlation = 0.0;  // Pearson's r of level against time over the range (near -1)
};

struct TBandDecay {
    double CentreHz = 0.0;  // 0: whole band
    bool Filtered = false;  // false when the band lies too close to half the sample rate
    TDecayFit Edt, T20, T30;
    // Schroeder's curve, dB relative to the band's whole energy, one value per CurveStep samples of
    // the response from its first sample on (-inf where no energy is left).
    std::vector<double> CurveDb;
};

struct TDecayFigures {
    double RateHz = 0.0;
    std::size_t CurveStep = 1;
    std::vector<TBandDecay> Bands;  // in DecayBandsHz order
};

// Fills r with the fit of `curveDb` (one value per `stepS` seconds) over the levels from `topDb` down
// to `bottomDb`: the points from the first at or below topDb to the last before the curve first drops
// below bottomDb. Invalid when the curve never gets that low or the fit does not fall.
TDecayFit FitDecay(const std::vector<double>& curveDb, double stepS, double topDb, double bottomDb);

// Schroeder's backward integral of p, in dB relative to its whole energy, every sample.
std::vector<double> SchroederCurveDb(const std::vector<double>& p);

// Filters p by the octave band around centreHz: a sixth-order Butterworth high pass at
// centre / sqrt 2 and low pass at centre * sqrt 2, run backwards in time (so that the filter's own
// ringing falls before the response, not into its decay). p unchanged when the band's upper edge
// reaches 0.45 of the rate (returns false then).
bool OctaveFilter(std::vector<double>& p, double rateHz, double centreHz);

// The figures of an impulse response sampled at rateHz; CurveDb keeps about `curvePoints` values
// (every sample when the response is shorter).
TDecayFigures ComputeDecay(const std::vector<double>& p, double rateHz, std::size_t curvePoints = 2000);

}  // namespace zv
