/*
 * Separates the costly acoustics from the cheap search arithmetic. A band becomes a frequency
 * grid, the kernel runs once per seat and loudspeaker on that grid, and the stored complex
 * responses can then be combined again and again under new amplitudes and delays without the
 * kernel. The resulting levels are reduced to a few figures of merit. Responses and levels both
 * keep frequency as the fastest index, and the combiner reads the response table in place, so the
 * table must be complete before a combiner is built on it.
 */
#include "tune/seat_responses.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/afc_compute.h"

namespace zv {

std::vector<double> BandFrequencies(const TBand& band) {
    const bool usable = std::isfinite(band.LoHz) && std::isfinite(band.HiHz) && band.LoHz > 0.0 &&
                        band.HiHz > band.LoHz && band.PointsPerOctave >= 1;
    if (!usable) {
        return {};
    }
    const long double ratio = static_cast<long double>(band.HiHz) / band.LoHz;
    // Rounding up keeps at least the requested density: 20 to 120 Hz at 24 per octave is 62.04, so
    // 63 steps and 64 points. The small subtraction stops round-off from turning an exact count,
    // such as 48 for two octaves, into 49.
    const long double steps = std::ceil(band.PointsPerOctave * std::log2(ratio) - 1e-9L);
    // A grid has one point more than it has steps. Written negated so that NaN fails as well, and
    // done before the cast to int.
    if (!(steps + 1 <= FreqTableSize)) {
        return {};
    }
    // A band so narrow that the tolerance swallows it still gets one step, which also keeps the
    // division by n valid.
    const int n = std::max(1, static_cast<int>(steps));
    std::vector<double> freq(static_cast<std::size_t>(n) + 1);
    const long double logRatio = std::log(ratio);
    for (int k = 0; k < n; ++k) {
        freq[static_cast<std::size_t>(k)] = static_cast<double>(band.LoHz * std::exp(logRatio * k / n));
    }
    // Assigned directly so that round-off in the exponential cannot move the upper edge.
    freq[static_cast<std::size_t>(n)] = band.HiHz;
    return freq;
}

TResponsesOutcome ComputeSeatResponses(const TRoomProject& project, double speedSound, int group,
                                       const std::vector<int>& sources, const std::vector<int>& seats,
                                       const std::vector<double>& freq, const TKernelOptions& kernel,
                                       const TTrigTables& trig, TSeatResponses& out,
                                       const std::function<void(int)>& progress,
                                       const std::atomic<bool>& stop) {
    const std::size_t points = freq.size();
    // Freq and Sources must be set before the first call of At, which computes its offsets from
    // them.
    out.Freq = freq;
    out.Seats = static_cast<int>(seats.size());
    out.Sources = static_cast<int>(sources.size());
    out.Re.assign(points * seats.size() * sources.size(), 0.0);
    out.Im.assign(out.Re.size(), 0.0);

    auto input = std::make_unique<TAfcInput>();
    input->SpeedSound = speedSound;
    input->GrLS = group;
    input->LoFreq = 0;
    input->HiFreq = static_cast<int>(points) - 1;
    input->Kernel = kernel;
    // The copy does not check the length, so the caller must keep freq within FreqTableSize
    // entries.
    std::copy(freq.begin(), freq.end(), input->Freq.begin());
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto result = std::make_unique<TAfcResult>();

    const int pairs = out.Seats * out.Sources;
    int lastPercent = -1;
    auto report = [&](int pair, int pairPercent) {
        // Joins finished pairs and the progress inside the current one: with 6 pairs, pair 2 at 50
        // % gives 250 / 6 = 41. Repeated values are not passed on.
        const int percent = (pair * 100 + pairPercent) / std::max(pairs, 1);
        if (progress && percent != lastPercent) {
            lastPercent = percent;
            progress(percent);
        }
    };
    for (int s = 0; s < out.Seats; ++s) {
        for (int j = 0; j < out.Sources; ++j) {
            const int pair = s * out.Sources + j;
            // The loudspeaker alone, amplitude 1 and no delay; every other one of the group silent.
            input->Project = project;
            for (int k = 0; k < MaxLoudspeakers; ++k) {
                input->Project.LS[k][group].Amp = 0.0;
            }
            // Has to follow the muting loop, which silences this loudspeaker too. The fresh
            // project copy made for each pair undoes the previous pair's amplitudes and delay.
            TLoudspeaker& ls = input->Project.LS[sources[static_cast<std::size_t>(j)]][group];
            ls.Amp = 1.0;
            ls.Delay = 0.0;
            input->SelMic = seats[static_cast<std::size_t>(s)];
            const TAfcOutcome outcome = ComputeAfc(
                *input, trig, *sums, *result, [&](int p) { report(pair, p); }, stop);
            if (outcome == TAfcOutcome::NoRoom) {
                return TResponsesOutcome::NoRoom;
            }
            // Any outcome other than Done or NoRoom counts as a stop, and the pairs stored so far
            // remain in out.
            if (outcome != TAfcOutcome::Done) {
                return TResponsesOutcome::Stopped;
            }
            // The sums buffer is reused by the next kernel call, so its values are moved into the
            // table now.
            for (std::size_t f = 0; f < points; ++f) {
                out.Re[out.At(s, j, f)] = (*sums)[f].CosSum;
                out.Im[out.At(s, j, f)] = (*sums)[f].SinSum;
            }
            // Counts the pair as finished, so the last one reports exactly 100.
            report(pair + 1, 0);
        }
    }
    return TResponsesOutcome::Done;
}

// Sizes every buffer once from the responses, so Levels never allocates. The responses must
// therefore keep their dimensions while the combiner is in use.
TLevelCombiner::TLevelCombiner(const TSeatResponses& responses) : responses_(responses) {
    const std::size_t points = responses.Freq.size();
    rotRe_.resize(points * static_cast<std::size_t>(responses.Sources));
    rotIm_.resize(rotRe_.size());
    sumRe_.resize(points);
    sumIm_.resize(points);
    levels_.resize(points * static_cast<std::size_t>(responses.Seats));
}

// Works out each loudspeaker's complex factor per frequency first, since it is the same for every
// seat; the seat loops then need only multiplications and additions. amp and delayMs must hold one
// entry per source.
const std::vector<double>& TLevelCombiner::Levels(const double* amp, const double* delayMs) {
    const TSeatResponses& r = responses_;
    const std::size_t points = r.Freq.size();
    constexpr double TwoPi = 6.283185307179586476925;
    for (int j = 0; j < r.Sources; ++j) {
        // The kernel's phase grows with (travel time + delay) * f; delays are in ms.
        const double turn = TwoPi * delayMs[j] * 1e-3;
        double* re = rotRe_.data() + static_cast<std::size_t>(j) * points;
        double* im = rotIm_.data() + static_cast<std::size_t>(j) * points;
        for (std::size_t f = 0; f < points; ++f) {
            const double angle = turn * r.Freq[f];
            re[f] = amp[j] * std::cos(angle);
            im[f] = amp[j] * std::sin(angle);
        }
    }
    // |H| below 1e-10 is the AFC output's silent floor: |H|^2 below 1e-20.
    constexpr double SilentPower = 1e-20;
    constexpr double TenOverLn10 = 4.342944819032518276511;
    for (int s = 0; s < r.Seats; ++s) {
        std::fill(sumRe_.begin(), sumRe_.end(), 0.0);
        std::fill(sumIm_.begin(), sumIm_.end(), 0.0);
        for (int j = 0; j < r.Sources; ++j) {
            const double* hr = r.Re.data() + r.At(s, j, 0);
            const double* hi = r.Im.data() + r.At(s, j, 0);
            const double* re = rotRe_.data() + static_cast<std::size_t>(j) * points;
            const double* im = rotIm_.data() + static_cast<std::size_t>(j) * points;
            for (std::size_t f = 0; f < points; ++f) {
                // Complex product of factor and response, summed before the magnitude is taken so
                // that loudspeakers can cancel each other.
                sumRe_[f] += re[f] * hr[f] - im[f] * hi[f];
                sumIm_[f] += re[f] * hi[f] + im[f] * hr[f];
            }
        }
        double* level = levels_.data() + static_cast<std::size_t>(s) * points;
        for (std::size_t f = 0; f < points; ++f) {
            const double power = sumRe_[f] * sumRe_[f] + sumIm_[f] * sumIm_[f];
            // Working from power avoids a square root: 10 log10(P) equals 4.34 ln(P). |H| = 0.1
            // gives P = 0.01 and 40 dB. The silent test also keeps zero away from the logarithm.
            level[f] = power < SilentPower ? SilentLevelDb : TenOverLn10 * std::log(power) + 60.0;
        }
    }
    return levels_;
}

// Leaves fig.Seats untouched. The first pass stores each frequency's seat mean in mean, which the
// second pass needs for the unevenness and the vector overload reads afterwards.
void FiguresOfLevels(const double* levels, int seats, int points, double weight, double* mean,
                     TFigures& fig) {
    const auto level = [&](int s, int f) {
        return levels[static_cast<std::size_t>(s) * static_cast<std::size_t>(points) +
                      static_cast<std::size_t>(f)];
    };
    // The seats' mean level at each frequency, and the spread around it.
    double spread = 0.0;
    for (int f = 0; f < points; ++f) {
        double sum = 0.0;
        for (int s = 0; s < seats; ++s) {
            sum += level(s, f);
        }
        const double m = sum / seats;
        double var = 0.0;
        for (int s = 0; s < seats; ++s) {
            const double d = level(s, f) - m;
            var += d * d;
        }
        mean[f] = m;
        // Seats at 60 and 64 dB have a mean of 62 and add a spread of 2 for this frequency.
        spread += std::sqrt(var / seats);
    }
    double total = 0.0;
    for (int f = 0; f < points; ++f) {
        total += mean[f];
    }
    const double overall = total / points;
    double var = 0.0;
    for (int f = 0; f < points; ++f) {
        var += (mean[f] - overall) * (mean[f] - overall);
    }
    fig.SpreadDb = spread / points;
    fig.UnevennessDb = std::sqrt(var / points);
    fig.MeanLevelDb = overall;
    fig.Objective = fig.SpreadDb + weight * fig.UnevennessDb;
}

TFigures FiguresOfLevels(const std::vector<double>& levels, int seats, int points, double weight,
                         bool perSeat) {
    TFigures fig;
    const auto level = [&](int s, int f) {
        return levels[static_cast<std::size_t>(s) * static_cast<std::size_t>(points) +
                      static_cast<std::size_t>(f)];
    };
    std::vector<double> mean(static_cast<std::size_t>(points));
    // Delegating keeps the shared figures identical in both forms and fills mean for the per-seat
    // deviations below.
    FiguresOfLevels(levels.data(), seats, points, weight, mean.data(), fig);
    if (!perSeat) {
        return fig;
    }
    fig.Seats.resize(static_cast<std::size_t>(seats));
    for (int s = 0; s < seats; ++s) {
        double sum = 0.0;
        for (int f = 0; f < points; ++f) {
            sum += level(s, f);
        }
        const double seatMean = sum / points;
        double seatVar = 0.0;
        double dev = 0.0;
        for (int f = 0; f < points; ++f) {
            // Two different references: the seat's own mean for unevenness, the mean of all seats
            // at this frequency for deviation. A flat seat 5 dB above a flat mean has unevenness 0
            // and deviation 5.
            seatVar += (level(s, f) - seatMean) * (level(s, f) - seatMean);
            const double d = level(s, f) - mean[static_cast<std::size_t>(f)];
            dev += d * d;
        }
        fig.Seats[static_cast<std::size_t>(s)] =
            TSeatFigures{seatMean, std::sqrt(seatVar / points), std::sqrt(dev / points)};
    }
    return fig;
}

}  // namespace zv
