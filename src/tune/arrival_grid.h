// The frequency responses of many source positions at one seat, from the mirror-image model of
// the frequency response (the same images, products, threshold, amplitudes p / max(d, 10 mm) and
// arrival times d / c), but summed by gridding instead of path by path at every frequency.
//
// A response at a few frequencies below f_hi of many weighted arrivals, sum_k a_k exp(-i w t_k),
// is a non-uniform Fourier transform. Every arrival is spread onto a uniform time grid of rate
// R = r f_hi with the Gaussian g(x) = exp(-x^2 / (4 t)) (x in samples), over the 2W samples
// nearest to it; the grid's discrete-time Fourier transform at each band frequency, divided by the
// Gaussian's transform sqrt(4 pi t) exp(-4 pi^2 t v^2) (v = f / R <= 1 / r), is the response.
// The Gaussian's 2W values need two exponentials per path: exp(-(m - d)^2 / 4t) =
// exp(-d^2 / 4t) exp(m d / 2t) exp(-m^2 / 4t), the last a fixed table.
//
// Error bounds, relative to the sum of the path amplitudes S = sum_k |a_k| (every frequency up to
// f_hi; t balances the first two for the given W and r):
//  - aliasing of the grid: the neighbouring copies of the transform, at most
//    A = 2 exp(-4 pi^2 t (1 - 2 / r));
//  - the Gaussian cut beyond W samples: at most
//    T = 2 exp(-W^2 / 4t + 4 pi^2 t / r^2) / (sqrt(4 pi t) (1 - exp(-W / 2t)));
//  - rounding in the exponentials, the tap products and the grid sums, ~1e-14 (~1e-8 with the
//    shorter exponential the Map setting takes).
// Two settings (TGridPrecision):
//  - Fine: W = 8 (16 taps), r = 16, t = 0.68: A ~ 1.3e-10, T ~ 5e-11, about 2e-10 in all. A level
//    moves by at most 8.7 * 2e-10 * S / |H| dB (and a phase by 2e-10 * S / |H| rad): below 1e-6 dB
//    and 1e-6 rad wherever |H| is above S / 2000, far into any null the bands show (the errors of
//    many paths add with scattered phases, so the real error is smaller still: the tests hold
//    1e-6 dB and 1e-6 rad over short and long rooms and walls from 0 to 0.99, and measure ~1e-9 dB).
//  - Map: W = 4 (8 taps, one vector), r = 32, t = 0.34: A ~ 6.9e-6, T ~ 7.6e-6, about 1.5e-5 in
//    all, so at most 1.3e-4 * S / |H| dB (the tests hold 1e-3 dB and 1e-4 rad over the same cases);
//    t has a broad optimum, and no t brings 8 taps below 1e-5 at any rate. For pictures with a dB
//    scale (the crawl map): the crawl at 200 mm takes three quarters of its time at Fine.
// The frequency-response kernel itself (ComputeAfc) rounds every path's phase down to a 65536th of
// a turn, so it differs from the exact sum by up to about that in phase and by some 1e-4..1e-3 dB
// in level (more in deep nulls): gridded responses differ from ComputeAfc by that much, not by
// rounding only.
//
// Pure computation; any thread; the result of one call depends on nothing but its input (so a
// caller that splits the work by seat and source chunk is deterministic whatever its thread count).
// No Qt.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/image_kernel.h"
#include "engine/kernel_options.h"
#include "model/app_state.h"

namespace zv {

// The gridding's width and rate (see above for their error bounds).
enum class TGridPrecision { Fine, Map };

// One source position (mm).
struct TGridSource {
    double X = 0.0, Y = 0.0, Z = 0.0;
};

// What every call for one room and band shares: the images' reach, the grid, the Gaussian table
// and the transform tables. Built once; read-only afterwards; any threads.
class TArrivalGridPlan {
  public:
    // `project`'s room and walls, speed of sound in m/s, the band's frequencies (Hz, positive),
    // the sources that calls will ask about (they bound the grid's length), and the instruction
    // set (ResolveSimd) of the spreading loop, and the precision.
    TArrivalGridPlan(const TRoomProject& project, double speedSound, const std::vector<double>& freq,
                     const std::vector<TGridSource>& sources, TSimdLevel simd,
                     TGridPrecision precision = TGridPrecision::Fine);
    ~TArrivalGridPlan();
    TArrivalGridPlan(const TArrivalGridPlan&) = delete;
    TArrivalGridPlan& operator=(const TArrivalGridPlan&) = delete;

    // False when the grid would be too large for the band and the room (the caller then sums
    // path by path).
    bool Usable() const { return length_ > 0; }
    std::size_t Points() const { return freq_.size(); }
    std::size_t Length() const { return length_; }

    // The phasor sums (CosSum = Re, SinSum = Im, as ComputeAfc forms them: each path adds
    // a cos(w t) and a sin(w t)) at microphone `seat` of each of `sources` sounding alone with
    // amplitude 1 and no delay. re and im get count * Points() entries, source after source.
    // `scratch` is the caller's (one per thread). False when `stop` was seen.
    struct TScratch {
        static constexpr std::size_t Block = 128;  // images gathered before they are spread
        alignas(64) double X[Block], Y[Block], Z[Block], P[Block];
        alignas(64) double B[Block], E1[Block], E2[Block], E4[Block];
        alignas(64) long long J0[Block];
        std::size_t N = 0;
        std::vector<double> Grids;  // per source two grids (the spreading alternates), summed at the end
    };
    bool Responses(const TMicrophone& seat, const TGridSource* sources, std::size_t count, TScratch& scratch,
                   double* re, double* im, const std::atomic<bool>& stop) const;

    // Scratch space for one thread.
    static std::unique_ptr<TScratch> MakeScratch();

  private:
    // grid + twin is the source's second grid.
    void SpreadBlock(const double* x, const double* y, const double* z, const double* p, std::size_t n,
                     const TGridSource& at, TScratch& s, double* grid, std::size_t twin) const;

    TRoomProject room_;
    std::vector<double> freq_;
    TImageBounds bounds_{};
    std::unique_ptr<kernel_detail::TWallPowers> powers_;
    bool decrease_ = false;
    bool avx512_ = false;
    int halfTaps_ = 0;         // W
    double gaussT_ = 0.0;      // t, samples^2
    double rate_ = 0.0;        // samples per second
    double perMm_ = 0.0;       // samples per mm of travel
    std::size_t length_ = 0;   // grid samples
    std::vector<double> tap_;  // exp(-(j - W + 1)^2 / 4t), j = 0..2W-1
    // Transform tables, [f][sample]: cos and sin of 2 pi f (sample - W) / R, divided by the
    // Gaussian's transform at f.
    std::vector<double> cos_, sin_;
};

}  // namespace zv
