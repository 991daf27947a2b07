// The frequency responses of many source positions at one seat, from the mirror-image model of
// the frequency response (the same images, products, threshold, amplitudes p / max(d, 10 mm) and
// arrival times d / c), but summed by gridding instead of path by path at every frequency.
//
// A response at a few frequencies below f_hi of many weighted arrivals, sum_k a_k exp(-i w t_k),
// is a non-uniform Fourier transform. Every arrival is spread onto a uniform time grid of rate
// R = 16 f_hi with the Gaussian g(x) = exp(-x^2 / (4 t)) (x in samples, t = 0.68), over the 2W = 16
// samples nearest to it; the grid's discrete-time Fourier transform at each band frequency, divided
// by the Gaussian's transform sqrt(4 pi t) exp(-4 pi^2 t v^2) (v = f / R <= 1/16), is the response.
// The Gaussian's 16 values need two exponentials per path: exp(-(m - d)^2 / 4t) =
// exp(-d^2 / 4t) exp(m d / 2t) exp(-m^2 / 4t), the last a fixed table.
//
// Error bounds, relative to the sum of the path amplitudes S = sum_k |a_k| (every frequency up to
// f_hi; t balances the first two for W = 8):
//  - aliasing of the grid: the neighbouring copies of the transform, at most
//    2 exp(-4 pi^2 t (1 - 2 v)) = 2 exp(-23.5) ~ 1.3e-10;
//  - the Gaussian cut beyond W samples: at most
//    2 exp(-W^2 / 4t + 4 pi^2 t v^2) / (sqrt(4 pi t) (1 - exp(-W / 2t))) ~ 5e-11;
//  - rounding in the exponentials, the tap products and the grid sums, ~1e-14.
// A level therefore moves by at most 8.7 * 2e-10 * S / |H| dB (and a phase by 2e-10 * S / |H| rad):
// below 1e-6 dB and 1e-6 rad wherever |H| is above S / 2000, far into any null the bands show
// (the errors of many paths add with scattered phases, so the real error is smaller still: the
// tests hold 1e-6 dB and 1e-6 rad over short and long rooms and walls from 0 to 0.99, and measure
// ~1e-9 dB). The frequency-response kernel itself (ComputeAfc) rounds every path's phase down to
// a 65536th of a turn, so it differs from the exact sum by up to about that in phase and by some
// 1e-4..1e-3 dB in level (more in deep nulls): gridded responses differ from ComputeAfc by that
// much, not by rounding only.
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
    // set (ResolveSimd) of the spreading loop.
    TArrivalGridPlan(const TRoomProject& project, double speedSound, const std::vector<double>& freq,
                     const std::vector<TGridSource>& sources, TSimdLevel simd);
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
        alignas(64) double B[Block], E1[Block];
        alignas(64) long long J0[Block];
        std::size_t N = 0;
        std::vector<double> Grids;
    };
    bool Responses(const TMicrophone& seat, const TGridSource* sources, std::size_t count, TScratch& scratch,
                   double* re, double* im, const std::atomic<bool>& stop) const;

    // Scratch space for one thread.
    static std::unique_ptr<TScratch> MakeScratch();

  private:
    void SpreadBlock(const double* x, const double* y, const double* z, const double* p, std::size_t n,
                     const TGridSource& at, TScratch& s, double* grid) const;

    TRoomProject room_;
    std::vector<double> freq_;
    TImageBounds bounds_{};
    std::unique_ptr<kernel_detail::TWallPowers> powers_;
    bool decrease_ = false;
    bool avx512_ = false;
    double rate_ = 0.0;        // samples per second
    double perMm_ = 0.0;       // samples per mm of travel
    std::size_t length_ = 0;   // grid samples
    std::vector<double> tap_;  // exp(-(j - W + 1)^2 / 4t), j = 0..2W-1
    // Transform tables, [f][sample]: cos and sin of 2 pi f (sample - W) / R, divided by the
    // Gaussian's transform at f.
    std::vector<double> cos_, sin_;
};

}  // namespace zv
