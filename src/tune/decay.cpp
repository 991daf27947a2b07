/*
 * Turns an impulse response into decay times and a plottable energy curve for each band.
 * ComputeDecay drives the rest: for each band it filters a copy of the response, finds its peak,
 * integrates the energy backwards from the end to that peak, and fits straight lines to three
 * level ranges of the result. The plotted curve comes from a second integral over the whole
 * filtered response, so its time axis starts at the first sample, not at the peak. The functions
 * share no state, but the order matters, since the peak and both integrals must be taken after
 * filtering.
 */
#include "tune/decay.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zv {

namespace {

constexpr double Pi = 3.141592653589793;

// One biquad section (RBJ's high and low pass forms), direct form I.
struct TBiquad {
    // Already divided by a0, so the recursion needs no further scaling. The defaults pass a signal
    // through unchanged.
    double B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;

    // Needs freqHz below half of rateHz, which OctaveFilter makes sure of. At zero frequency the
    // high pass coefficients B0 + B1 + B2 cancel to 0, while the low pass has gain 1.
    static TBiquad Make(bool highPass, double freqHz, double q, double rateHz) {
        const double w = 2 * Pi * freqHz / rateHz;
        const double alpha = std::sin(w) / (2 * q);
        const double cw = std::cos(w);
        const double a0 = 1 + alpha;
        TBiquad s;
        if (highPass) {
            s.B0 = (1 + cw) / 2 / a0;
            s.B1 = -(1 + cw) / a0;
        } else {
            s.B0 = (1 - cw) / 2 / a0;
            s.B1 = (1 - cw) / a0;
        }
        s.B2 = s.B0;
        s.A1 = -2 * cw / a0;
        s.A2 = (1 - alpha) / a0;
        return s;
    }

    // Filters p backwards in time, in place.
    void RunBackwards(std::vector<double>& p) const {
        // Zero history means silence is assumed after the last sample. Going backwards, x1 and y1
        // belong to sample i + 1, and x must be read before p[i] is overwritten.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t i = p.size(); i-- > 0;) {
            const double x = p[i];
            const double y = B0 * x + B1 * x1 + B2 * x2 - A1 * y1 - A2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            p[i] = y;
        }
    }
};

// The quality factors of a sixth-order Butterworth filter's three pole pairs: 1 / (2 sin((2k-1) pi / 12)).
constexpr double ButterworthQ[3] = {1.9318516525781366, 0.7071067811865476, 0.5176380902050415};

}  // namespace

// Each entry first holds the energy from its sample to the end, so curve[0] is the total. For p =
// {3, 1} the sums are 10 and 1, giving 0 and -10 dB.
std::vector<double> SchroederCurveDb(const std::vector<double>& p) {
    std::vector<double> curve(p.size());
    long double sum = 0;
    for (std::size_t i = p.size(); i-- > 0;) {
        sum += static_cast<long double>(p[i]) * p[i];
        curve[i] = static_cast<double>(sum);
    }
    const double total = curve.empty() ? 0.0 : curve[0];
    for (double& v : curve) {
        // Testing total keeps a silent response from dividing 0 by 0; it yields -inf throughout.
        v = total > 0 && v > 0 ? 10 * std::log10(v / total) : -std::numeric_limits<double>::infinity();
    }
    return curve;
}

// Least squares of level against time, centred on the means. A curve falling 120 dB per second has
// slope -120 and gives 60 / 120 = 0.5 s whichever range is fitted.
TDecayFit FitDecay(const std::vector<double>& curveDb, double stepS, double topDb, double bottomDb) {
    TDecayFit fit;
    std::size_t first = 0;
    while (first < curveDb.size() && !(curveDb[first] <= topDb)) {
        ++first;
    }
    std::size_t end = first;
    // Stops at the first -inf as well, so no infinite level enters the sums.
    while (end < curveDb.size() && curveDb[end] >= bottomDb) {
        ++end;
    }
    if (end >= curveDb.size() || end - first < 3) {
        return fit;  // never gets below bottomDb, or too few points to fit
    }
    const double n = static_cast<double>(end - first);
    long double st = 0, sl = 0;
    for (std::size_t i = first; i < end; ++i) {
        st += static_cast<long double>(i) * stepS;
        sl += curveDb[i];
    }
    const long double mt = st / n, ml = sl / n;
    long double stt = 0, sll = 0, stl = 0;
    for (std::size_t i = first; i < end; ++i) {
        const long double dt = static_cast<long double>(i) * stepS - mt;
        const long double dl = curveDb[i] - ml;
        stt += dt * dt;
        sll += dl * dl;
        stl += dt * dl;
    }
    // A flat stretch has sll = 0, which would make the correlation divide by zero.
    if (!(stt > 0) || !(sll > 0)) {
        return fit;
    }
    const double slope = static_cast<double>(stl / stt);  // dB per second
    if (!(slope < 0)) {
        return fit;
    }
    fit.Valid = true;
    fit.Seconds = -60.0 / slope;
    fit.Correlation = static_cast<double>(stl / std::sqrt(stt * sll));
    return fit;
}

bool OctaveFilter(std::vector<double>& p, double rateHz, double centreHz) {
    const double lo = centreHz / std::sqrt(2.0);
    const double hi = centreHz * std::sqrt(2.0);
    // Tested before any filtering, so p is still untouched on false. The 250 Hz band has its upper
    // edge at about 353.6 Hz and so needs a rate above roughly 786 Hz.
    if (!(hi < 0.45 * rateHz)) {
        return false;
    }
    // Three second-order sections in series make each sixth-order slope; every pass works on the
    // previous one's output.
    for (double q : ButterworthQ) {
        TBiquad::Make(true, lo, q, rateHz).RunBackwards(p);
        TBiquad::Make(false, hi, q, rateHz).RunBackwards(p);
    }
    return true;
}

TDecayFigures ComputeDecay(const std::vector<double>& p, double rateHz, std::size_t curvePoints) {
    TDecayFigures out;
    out.RateHz = rateHz;
    // The inner max guards against division by zero, the outer one against a zero step that would
    // never end the curve loop. Integer division rounds the step down, so 5000 samples at 2000
    // points give step 2 and 2500 values.
    out.CurveStep = std::max<std::size_t>(1, p.size() / std::max<std::size_t>(curvePoints, 1));
    const double stepS = 1.0 / rateHz;
    for (double centre : DecayBandsHz) {
        TBandDecay band;
        band.CentreHz = centre;
        std::vector<double> x = p;
        band.Filtered = centre == 0.0 || OctaveFilter(x, rateHz, centre);
        if (band.Filtered) {
            // The curve starts where the band's response peaks: the direct sound, as measurement
            // programs start it.
            std::size_t peak = 0;
            // The first of equal peaks wins. An empty response skips the loop and leaves all three
            // fits invalid.
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (std::fabs(x[i]) > std::fabs(x[peak])) {
                    peak = i;
                }
            }
            const std::vector<double> tail(x.begin() + static_cast<std::ptrdiff_t>(peak), x.end());
            const std::vector<double> curve = SchroederCurveDb(tail);
            // The tail's curve begins at exactly 0 dB, so this fit starts at the peak itself,
            // while the other two skip the first 5 dB.
            band.Edt = FitDecay(curve, stepS, 0.0, -10.0);
            band.T20 = FitDecay(curve, stepS, -5.0, -25.0);
            band.T30 = FitDecay(curve, stepS, -5.0, -35.0);
            const std::vector<double> whole = SchroederCurveDb(x);
            for (std::size_t i = 0; i < whole.size(); i += out.CurveStep) {
                band.CurveDb.push_back(whole[i]);
            }
        }
        // Added even when the filter refused the band, which keeps Bands aligned with
        // DecayBandsHz.
        out.Bands.push_back(std::move(band));
    }
    return out;
}

}  // namespace zv
