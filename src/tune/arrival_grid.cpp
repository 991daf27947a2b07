// Gridded frequency responses: the seat's images walked once per call, each block of images
// spread onto one time grid per source, then each grid's transform at the band frequencies.
#include "tune/arrival_grid.h"

#include <algorithm>
#include <cmath>

#include "engine/afc_compute.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define ZV_GRID_X86 1
// GCC 12 takes the undefined vectors inside the AVX-512 intrinsics for uninitialised values.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace zv {

namespace {

// Per precision: half the Gaussian's width in samples (W), its parameter t (samples^2), and the
// grid rate as a multiple r of the highest frequency. See arrival_grid.h for the error bounds.
struct TGridSetting {
    int HalfTaps;
    double GaussT;
    double RateFactor;
};
constexpr TGridSetting FineSetting{8, 0.68, 16.0};
constexpr TGridSetting MapSetting{4, 0.34, 32.0};
// The largest transform table (entries of each of cos and sin) a plan builds.
constexpr std::size_t MaxTable = std::size_t{1} << 23;

constexpr double Pi = 3.14159265358979323846;

}  // namespace

std::unique_ptr<TArrivalGridPlan::TScratch> TArrivalGridPlan::MakeScratch() {
    return std::make_unique<TScratch>();
}

TArrivalGridPlan::TArrivalGridPlan(const TRoomProject& project, double speedSound,
                                   const std::vector<double>& freq, const std::vector<TGridSource>& sources,
                                   TSimdLevel simd, TGridPrecision precision)
    : room_(project), freq_(freq), powers_(std::make_unique<kernel_detail::TWallPowers>()) {
    const TGridSetting setting = precision == TGridPrecision::Fine ? FineSetting : MapSetting;
    halfTaps_ = setting.HalfTaps;
    gaussT_ = setting.GaussT;
    const int taps = 2 * halfTaps_;
    bounds_ = FindImageBounds(project.ReflW, AfcThreshold);
    kernel_detail::FillWallPowers(bounds_, project.ReflW, *powers_);
    decrease_ = kernel_detail::WallPowersDecrease(bounds_, *powers_);
    avx512_ = ResolveSimd(simd) == TSimdLevel::Avx512;
    double fmax = 0.0;
    for (double f : freq_) {
        fmax = std::max(fmax, std::fabs(f));
    }
    rate_ = setting.RateFactor * std::max(fmax, 1.0);
    perMm_ = rate_ / (1000.0 * speedSound);
    // |image coordinate - point| <= |n| L + L + |mic| + |point| on each axis.
    double far[3] = {0.0, 0.0, 0.0};
    for (const TMicrophone& m : project.Mic) {
        far[0] = std::max(far[0], std::fabs(m.X));
        far[1] = std::max(far[1], std::fabs(m.Y));
        far[2] = std::max(far[2], std::fabs(m.Z));
    }
    double source[3] = {0.0, 0.0, 0.0};
    for (const TGridSource& s : sources) {
        source[0] = std::max(source[0], std::fabs(s.X));
        source[1] = std::max(source[1], std::fabs(s.Y));
        source[2] = std::max(source[2], std::fabs(s.Z));
    }
    const double ext[3] = {(std::max(bounds_.XNeg, bounds_.XPos) + 1.0) * project.RoomX + far[0] + source[0],
                           (std::max(bounds_.YNeg, bounds_.YPos) + 1.0) * project.RoomY + far[1] + source[1],
                           (std::max(bounds_.ZNeg, bounds_.ZPos) + 1.0) * project.RoomZ + far[2] + source[2]};
    const double reach = std::sqrt(ext[0] * ext[0] + ext[1] * ext[1] + ext[2] * ext[2]) * perMm_;
    if (!(reach < 1e9) || freq_.empty()) {
        return;
    }
    length_ = static_cast<std::size_t>(reach) + static_cast<std::size_t>(taps) + 16;
    if (length_ * freq_.size() > MaxTable) {
        length_ = 0;
        return;
    }
    for (int j = 0; j < taps; ++j) {
        const double m = j - halfTaps_ + 1;
        tap_.push_back(std::exp(-m * m / (4.0 * gaussT_)));
    }
    cos_.resize(length_ * freq_.size());
    sin_.resize(cos_.size());
    for (std::size_t f = 0; f < freq_.size(); ++f) {
        const double v = freq_[f] / rate_;
        const double gauss = std::sqrt(4.0 * Pi * gaussT_) * std::exp(-4.0 * Pi * Pi * gaussT_ * v * v);
        for (std::size_t j = 0; j < length_; ++j) {
            // Turns reduced exactly enough: f (j - W) / R in extended precision, whole turns off.
            long double turns = static_cast<long double>(freq_[f]) *
                                (static_cast<long double>(j) - halfTaps_) / static_cast<long double>(rate_);
            turns -= std::floor(turns);
            const double angle = static_cast<double>(2.0L * 3.14159265358979323846264338327950288L * turns);
            cos_[f * length_ + j] = std::cos(angle) / gauss;
            sin_[f * length_ + j] = std::sin(angle) / gauss;
        }
    }
}

TArrivalGridPlan::~TArrivalGridPlan() = default;

#if defined(ZV_GRID_X86)

namespace {

#define ZV_GRID_AVX512 __attribute__((target("avx512f,avx512dq,avx2,fma")))

// 1 / i!, i = 0..13.
constexpr double InverseFactorial[14] = {1.0,
                                         1.0,
                                         1.0 / 2,
                                         1.0 / 6,
                                         1.0 / 24,
                                         1.0 / 120,
                                         1.0 / 720,
                                         1.0 / 5040,
                                         1.0 / 40320,
                                         1.0 / 362880,
                                         1.0 / 3628800,
                                         1.0 / 39916800,
                                         1.0 / 479001600,
                                         1.0 / 6227020800.0};

// exp(x) for |x| < 700: 2^k exp(r), |r| <= ln2 / 2, exp(r) by its Taylor polynomial of degree
// Degree: 11 leaves a remainder below 7e-15 of the value, 7 below 8e-9 (far below the map's
// gridding error).
template <int Degree>
ZV_GRID_AVX512 inline __m512d Exp8(__m512d x) {
    const __m512d k = _mm512_roundscale_pd(_mm512_mul_pd(x, _mm512_set1_pd(1.4426950408889634)),
                                           _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m512d r = _mm512_fnmadd_pd(k, _mm512_set1_pd(6.93147180369123816490e-01), x);
    r = _mm512_fnmadd_pd(k, _mm512_set1_pd(1.90821492927058770002e-10), r);
    __m512d p = _mm512_set1_pd(InverseFactorial[Degree]);
    for (int i = Degree - 1; i >= 0; --i) {
        p = _mm512_fmadd_pd(p, r, _mm512_set1_pd(InverseFactorial[i]));
    }
    return _mm512_scalef_pd(p, k);
}

// Spreads n (a multiple of 8) images seen from `at` onto `grid` with 2 HalfTaps taps (8 or 16)
// of parameter gaussT.
template <int HalfTaps>
ZV_GRID_AVX512 void SpreadAvx512(const double* xs, const double* ys, const double* zs, const double* ps,
                                 std::size_t n, const TGridSource& at, double perMm, double gaussT,
                                 const double* tap, double* bs, double* e1s, double* e2s, double* e4s,
                                 long long* j0s, double* grid, double* grid2) {
    static_assert(HalfTaps == 4 || HalfTaps == 8, "the loop spreads one or two vectors of taps");
    constexpr int Degree = HalfTaps == 8 ? 11 : 7;
    const __m512d tx = _mm512_set1_pd(at.X), ty = _mm512_set1_pd(at.Y), tz = _mm512_set1_pd(at.Z);
    const __m512d vPerMm = _mm512_set1_pd(perMm);
    const __m512d off = _mm512_set1_pd(HalfTaps);
    const __m512d floor10 = _mm512_set1_pd(10.0);
    for (std::size_t i = 0; i < n; i += 8) {
        const __m512d dx = _mm512_sub_pd(tx, _mm512_load_pd(xs + i));
        const __m512d dy = _mm512_sub_pd(ty, _mm512_load_pd(ys + i));
        const __m512d dz = _mm512_sub_pd(tz, _mm512_load_pd(zs + i));
        const __m512d d2 = _mm512_fmadd_pd(dx, dx, _mm512_fmadd_pd(dy, dy, _mm512_mul_pd(dz, dz)));
        // 1 / sqrt(d2) from the 14-bit estimate by two Newton steps (to the last bits); d = d2 / sqrt(d2),
        // 0 where d2 is 0.
        __m512d y = _mm512_rsqrt14_pd(d2);
        const __m512d half = _mm512_mul_pd(d2, _mm512_set1_pd(0.5));
        y = _mm512_mul_pd(y, _mm512_fnmadd_pd(half, _mm512_mul_pd(y, y), _mm512_set1_pd(1.5)));
        y = _mm512_mul_pd(y, _mm512_fnmadd_pd(half, _mm512_mul_pd(y, y), _mm512_set1_pd(1.5)));
        const __mmask8 some = _mm512_cmp_pd_mask(d2, _mm512_setzero_pd(), _CMP_GT_OQ);
        const __m512d d = _mm512_maskz_mul_pd(some, d2, y);
        const __mmask8 near = _mm512_cmp_pd_mask(d, floor10, _CMP_LT_OQ);
        const __m512d p = _mm512_load_pd(ps + i);
        const __m512d amp =
            _mm512_mask_blend_pd(near, _mm512_mul_pd(p, y), _mm512_mul_pd(p, _mm512_set1_pd(0.1)));
        const __m512d u = _mm512_fmadd_pd(d, vPerMm, off);
        const __m512d j0 = _mm512_roundscale_pd(u, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512d delta = _mm512_sub_pd(u, j0);
        // -(delta^2 / 4t + (W - 1) delta / 2t)
        const __m512d a0 =
            _mm512_mul_pd(delta, _mm512_fmadd_pd(delta, _mm512_set1_pd(-0.25 / gaussT),
                                                 _mm512_set1_pd(-(HalfTaps - 1) * 0.5 / gaussT)));
        _mm512_store_pd(bs + i, _mm512_mul_pd(amp, Exp8<Degree>(a0)));
        const __m512d e1 = Exp8<Degree>(_mm512_mul_pd(delta, _mm512_set1_pd(0.5 / gaussT)));
        const __m512d e2 = _mm512_mul_pd(e1, e1);
        _mm512_store_pd(e1s + i, e1);
        _mm512_store_pd(e2s + i, e2);
        _mm512_store_pd(e4s + i, _mm512_mul_pd(e2, e2));
        _mm512_store_si512(reinterpret_cast<__m512i*>(j0s + i), _mm512_cvttpd_epi64(j0));
    }
    const __m512d t0 = _mm512_loadu_pd(tap);
    const __m512d t1 = HalfTaps == 8 ? _mm512_loadu_pd(tap + 8) : t0;
    // Neighbouring images arrive a few samples apart, so their taps overlap; taking every eighth
    // keeps a path's loads clear of the previous path's stores (which would stall the loads), and
    // alternate rows go to the source's two grids (summed before the transform), which keeps them
    // clearer still. The powers of e1 come from memory (broadcast loads, no shuffles).
    const std::size_t rows = n / 8;
    for (std::size_t lane = 0; lane < 8; ++lane) {
        for (std::size_t row = 0; row < rows; ++row) {
            const std::size_t i = row * 8 + lane;
            const __m512d e1 = _mm512_set1_pd(e1s[i]);
            const __m512d e2 = _mm512_set1_pd(e2s[i]);
            const __m512d e4 = _mm512_set1_pd(e4s[i]);
            __m512d v = _mm512_set1_pd(bs[i]);
            v = _mm512_mask_mul_pd(v, 0xAA, v, e1);
            v = _mm512_mask_mul_pd(v, 0xCC, v, e2);
            v = _mm512_mask_mul_pd(v, 0xF0, v, e4);
            double* g = ((row & 1) != 0 ? grid2 : grid) + j0s[i] - (HalfTaps - 1);
            _mm512_storeu_pd(g, _mm512_fmadd_pd(v, t0, _mm512_loadu_pd(g)));
            if constexpr (HalfTaps == 8) {
                v = _mm512_mul_pd(v, _mm512_mul_pd(e4, e4));
                _mm512_storeu_pd(g + 8, _mm512_fmadd_pd(v, t1, _mm512_loadu_pd(g + 8)));
            }
        }
    }
}

}  // namespace

#endif  // ZV_GRID_X86

void TArrivalGridPlan::SpreadBlock(const double* xs, const double* ys, const double* zs, const double* ps,
                                   std::size_t n, const TGridSource& at, TScratch& s, double* grid,
                                   std::size_t twin) const {
#if defined(ZV_GRID_X86)
    if (avx512_) {
        if (halfTaps_ == 8) {
            SpreadAvx512<8>(xs, ys, zs, ps, n, at, perMm_, gaussT_, tap_.data(), s.B, s.E1, s.E2, s.E4, s.J0,
                            grid, grid + twin);
        } else {
            SpreadAvx512<4>(xs, ys, zs, ps, n, at, perMm_, gaussT_, tap_.data(), s.B, s.E1, s.E2, s.E4, s.J0,
                            grid, grid + twin);
        }
        return;
    }
#endif
    (void)s;
    (void)twin;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = at.X - xs[i], dy = at.Y - ys[i], dz = at.Z - zs[i];
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double amp = ps[i] / std::max(d, 10.0);
        const double u = d * perMm_ + halfTaps_;
        const double j0 = std::floor(u);
        const double delta = u - j0;
        double v = amp * std::exp(-delta * (delta * 0.25 + (halfTaps_ - 1) * 0.5) / gaussT_);
        const double e1 = std::exp(delta * 0.5 / gaussT_);
        double* g = grid + static_cast<std::ptrdiff_t>(j0) - (halfTaps_ - 1);
        for (int j = 0; j < 2 * halfTaps_; ++j) {
            g[j] += v * tap_[static_cast<std::size_t>(j)];
            v *= e1;
        }
    }
}

bool TArrivalGridPlan::Responses(const TMicrophone& seat, const TGridSource* sources, std::size_t count,
                                 TScratch& s, double* re, double* im, const std::atomic<bool>& stop) const {
    const std::size_t points = freq_.size();
    s.Grids.assign(2 * count * length_, 0.0);
    s.N = 0;
    auto flush = [&] {
        if (s.N == 0) {
            return;
        }
        // Pad to a multiple of 8 with silent copies of the first image.
        while (s.N % 8 != 0) {
            s.X[s.N] = s.X[0];
            s.Y[s.N] = s.Y[0];
            s.Z[s.N] = s.Z[0];
            s.P[s.N] = 0.0;
            ++s.N;
        }
        for (std::size_t k = 0; k < count; ++k) {
            SpreadBlock(s.X, s.Y, s.Z, s.P, s.N, sources[k], s, s.Grids.data() + k * length_,
                        count * length_);
        }
        s.N = 0;
    };
    auto visit = [&](int a, int b, int c, double p) {
        s.X[s.N] = MirrorCoord(a, room_.RoomX, seat.X);
        s.Y[s.N] = MirrorCoord(b, room_.RoomY, seat.Y);
        s.Z[s.N] = MirrorCoord(c, room_.RoomZ, seat.Z);
        s.P[s.N] = p;
        if (++s.N == TScratch::Block) {
            flush();
        }
    };
    for (int a = -bounds_.XNeg; a <= bounds_.XPos; ++a) {
        if (!kernel_detail::EnumerateSlice(bounds_, *powers_, decrease_, AfcThreshold, a, visit, stop)) {
            return false;
        }
    }
    flush();
    for (std::size_t k = 0; k < count; ++k) {
        double* grid = s.Grids.data() + k * length_;
        const double* twin = grid + count * length_;
        for (std::size_t j = 0; j < length_; ++j) {
            grid[j] += twin[j];
        }
        for (std::size_t f = 0; f < points; ++f) {
            const double* c = cos_.data() + f * length_;
            const double* sn = sin_.data() + f * length_;
            // Eight partial sums each: independent chains of additions instead of one.
            double sumC[8] = {}, sumS[8] = {};
            std::size_t j = 0;
            for (; j + 8 <= length_; j += 8) {
                for (std::size_t l = 0; l < 8; ++l) {
                    sumC[l] += grid[j + l] * c[j + l];
                    sumS[l] += grid[j + l] * sn[j + l];
                }
            }
            for (std::size_t l = 0; j < length_; ++j, ++l) {
                sumC[l] += grid[j] * c[j];
                sumS[l] += grid[j] * sn[j];
            }
            re[k * points + f] =
                ((sumC[0] + sumC[1]) + (sumC[2] + sumC[3])) + ((sumC[4] + sumC[5]) + (sumC[6] + sumC[7]));
            im[k * points + f] =
                ((sumS[0] + sumS[1]) + (sumS[2] + sumS[3])) + ((sumS[4] + sumS[5]) + (sumS[6] + sumS[7]));
        }
    }
    return true;
}

}  // namespace zv
