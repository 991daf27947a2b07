// What the seat-to-seat optimiser works on: the band, each loudspeaker's complex response at each
// seat (computed once with the frequency-response kernel), their combination under a set of
// amplitudes and delays, and the figures that describe how alike and how smooth the seats are.
//
// Pure functions and plain values; any thread. No Qt.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "engine/kernel_options.h"
#include "model/app_state.h"

namespace zv {

// A band of the optimiser: a geometric grid from LoHz to HiHz (both included) with at least
// PointsPerOctave points per octave.
struct TBand {
    double LoHz = 20.0;
    double HiHz = 120.0;
    int PointsPerOctave = 24;
};

// The frequencies of `band` in Hz, ascending; empty when the band is not usable (LoHz not
// positive, HiHz not above LoHz, PointsPerOctave below 1, a value not finite, or more than
// FreqTableSize points).
std::vector<double> BandFrequencies(const TBand& band);

// Each source's response at each seat alone, with amplitude 1 and no delay: the phasor sums of
// the frequency-response computation (real part CosSum, imaginary part SinSum), so that a level
// is 20 log10 |H| + 60 as in the AFC output.
struct TSeatResponses {
    std::vector<double> Freq;  // Hz
    int Seats = 0;
    int Sources = 0;
    std::vector<double> Re;  // entry (seat * Sources + source) * Freq.size() + frequency
    std::vector<double> Im;

    std::size_t At(int seat, int source, std::size_t f) const {
        return (static_cast<std::size_t>(seat) * static_cast<std::size_t>(Sources) +
                static_cast<std::size_t>(source)) *
                   Freq.size() +
               f;
    }
};

enum class TResponsesOutcome { Done, Stopped, NoRoom };

// Computes the responses of loudspeakers `sources` of `group` at microphones `seats` over `freq`
// (at most FreqTableSize entries) with ComputeAfc, one seat and one loudspeaker at a time, so each
// response is exactly what the AFC worker would sum for that loudspeaker alone. progress(percent)
// (may be empty) follows the whole job; `stop` is polled as often as the kernel polls it. On any
// outcome but Done, `out` is unspecified.
TResponsesOutcome ComputeSeatResponses(const TRoomProject& project, double speedSound, int group,
                                       const std::vector<int>& sources, const std::vector<int>& seats,
                                       const std::vector<double>& freq, const TKernelOptions& kernel,
                                       const TTrigTables& trig, TSeatResponses& out,
                                       const std::function<void(int)>& progress,
                                       const std::atomic<bool>& stop);

// Levels in dB (+60 offset, like the AFC output) of each seat when source j plays with amplitude
// amp[j] (a plain factor, its sign the polarity) and delay delayMs[j]: H = sum_j amp_j e^(i 2 pi f
// delay_j) H_j, the same phase convention as the kernel's time factor. A frequency where |H| is
// below 1e-10 gets SilentLevelDb, as in the AFC output. Holds its scratch space, so one combiner
// serves one thread; `responses` must outlive it.
class TLevelCombiner {
  public:
    explicit TLevelCombiner(const TSeatResponses& responses);
    // Seats * Freq.size() levels, seat by seat; valid until the next call.
    const std::vector<double>& Levels(const double* amp, const double* delayMs);

  private:
    const TSeatResponses& responses_;
    std::vector<double> rotRe_, rotIm_;  // per source and frequency: amp e^(i 2 pi f delay)
    std::vector<double> sumRe_, sumIm_;  // per frequency of one seat
    std::vector<double> levels_;
};

// One seat's figures over the band, dB.
struct TSeatFigures {
    double MeanLevelDb = 0.0;   // mean of its levels
    double UnevennessDb = 0.0;  // standard deviation of its levels over frequency
    double DeviationDb = 0.0;   // root mean square over frequency of its level minus the seats' mean level
};

// The figures the optimiser minimises, dB:
//   SpreadDb      the seat-to-seat spread: at each frequency the standard deviation (over the seats,
//                 divided by their number) of the seats' levels, averaged over the band;
//   UnevennessDb  the unevenness of the mean response: the standard deviation over the band of the
//                 seats' mean level (mean of the levels in dB at each frequency);
//   MeanLevelDb   the mean of all levels over band and seats (kept from falling too far);
//   Objective     SpreadDb + weight * UnevennessDb.
struct TFigures {
    double SpreadDb = 0.0;
    double UnevennessDb = 0.0;
    double MeanLevelDb = 0.0;
    double Objective = 0.0;
    std::vector<TSeatFigures> Seats;
};

// The figures of `levels` (seats * points entries, seat by seat; seats >= 1, points >= 1).
// Per-seat figures are filled only when `perSeat`.
TFigures FiguresOfLevels(const std::vector<double>& levels, int seats, int points, double weight,
                         bool perSeat = true);
// The same figures without the per-seat ones and without allocating: `levels` holds seats *
// points entries, `mean` has room for `points` entries (scratch). Equal bit for bit to the
// vector form's SpreadDb, UnevennessDb, MeanLevelDb and Objective.
void FiguresOfLevels(const double* levels, int seats, int points, double weight, double* mean, TFigures& out);

}  // namespace zv
