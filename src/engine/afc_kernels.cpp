// The frequency response's inner loops (fast_kernels.h): plain code, AVX2 and AVX-512.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/fast_kernels.h"
#include "engine/fast_simd.h"
#include "engine/image_kernel.h"

namespace zv::fast_kernel {

namespace {

// Whether the path takes the vector loops: |T * f| below 2^51 for every f of the grid, so that the
// truncated product converts exactly through the 1.5 * 2^52 trick.
inline bool VectorPath(const TAfcPath& path, const TAfcGrid& grid) {
    return std::fabs(path.T) * grid.MaxFreq < 0x1p51;
}

// The lanes of `whole` (bit l for lane l of Lanes) whose double product T * f[l] is a whole number
// take the index of the extended product instead: there the truncation of the rounded product may
// be one off.
template <int Lanes>
inline void TakeExtendedIndices(double T, const double* f, unsigned whole, std::int64_t* lanes) {
    for (int l = 0; l < Lanes; ++l) {
        if (whole & (1u << l)) {
            lanes[l] = PhaseIndex(T, f[l]);
        }
    }
}

// The window of `window` index steps Base + 0..window-1 (mod 65536) that holds every step of the
// path's index from one frequency of a lane to the next (Trunc of T times the grid's steps, give or
// take one; the window starts one below); false when they do not fit.
inline bool StepWindowBase(const TAfcPath& path, const TAfcGrid& grid, int window, std::int64_t& base) {
    const double lo = std::fmin(path.T * grid.StepLo, path.T * grid.StepHi);
    const double hi = std::fmax(path.T * grid.StepLo, path.T * grid.StepHi);
    if (!(hi - lo < window - 3)) {
        return false;
    }
    base = static_cast<std::int64_t>(std::floor(lo)) - 1;
    return true;
}

// --- Plain code ---------------------------------------------------------------------------------

// Fused: with fused multiply-add, for callers built for processors that have it (ZV_FMA).
template <bool Fused>
[[gnu::always_inline]] inline void AddAfcPathScalar(const TAfcPath& path, const double* freq, int from, int n,
                                                    double maxFreq, double* sinSum, double* cosSum) {
    const bool inRange = std::fabs(path.T) * maxFreq < 0x1p62;
    for (int i = from; i < n; ++i) {
        const std::uint32_t k = inRange ? static_cast<std::uint16_t>(TruncExtendedProduct(path.T, freq[i]))
                                        : PhaseIndex(path.T, freq[i]);
        double s, c;
        fast_trig::SinCos<Fused>(k, s, c);
        sinSum[i] += path.A * s;
        cosSum[i] += path.A * c;
    }
}

ZV_FMA void AddAfcPathsFused(const TAfcPath* paths, std::size_t count, const double* freq, int n,
                             double maxFreq, double* sinSum, double* cosSum) {
    for (std::size_t q = 0; q < count; ++q) {
        AddAfcPathScalar<true>(paths[q], freq, 0, n, maxFreq, sinSum, cosSum);
    }
}

#if defined(ZV_FAST_X86)

// --- AVX2 ---------------------------------------------------------------------------------------

// Trunc(T * f) in the low bits of each lane, exactly as PhaseIndex forms it, for |T f| < 2^51.
ZV_AVX2 inline __m256i AfcIndex4(double T, __m256d vT, const double* f) {
    const __m256d x = _mm256_mul_pd(vT, _mm256_loadu_pd(f));
    const __m256d xt = _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __m256i bits = _mm256_castpd_si256(_mm256_add_pd(xt, _mm256_set1_pd(0x1.8p52)));
    const int whole = _mm256_movemask_pd(_mm256_cmp_pd(xt, x, _CMP_EQ_OQ));
    if (whole != 0) [[unlikely]] {
        alignas(32) std::int64_t lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), bits);
        TakeExtendedIndices<4>(T, f, static_cast<unsigned>(whole), lanes);
        bits = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    }
    return bits;
}

// Adds the path by sine and cosine of the index at every entry.
ZV_AVX2 void AddAfcPathPolynomial4(const TAfcPath& path, const double* freq, int n, double* sinSum,
                                   double* cosSum) {
    const __m256d vT = _mm256_set1_pd(path.T);
    const __m256d vA = _mm256_set1_pd(path.A);
    for (int i = 0; i < n; i += 4) {
        __m256d s, c;
        SinCos4(AfcIndex4(path.T, vT, freq + i), s, c);
        _mm256_storeu_pd(sinSum + i, _mm256_add_pd(_mm256_loadu_pd(sinSum + i), _mm256_mul_pd(vA, s)));
        _mm256_storeu_pd(cosSum + i, _mm256_add_pd(_mm256_loadu_pd(cosSum + i), _mm256_mul_pd(vA, c)));
    }
}

// Index steps that a lane of the AVX2 walk may take: Base + 0..3 (mod 65536), so that one
// register holds the rotations.
constexpr int StepWindow4 = 4;

// Half of a path's phasor walk (lanes 0..3 or 4..7 of the grid's eight): the phasor and the index
// at the current entries.
struct THalfWalk {
    __m256d Zs, Zc;
    __m256i Prev;
};

// Moves the half walk on to the entries at `freq`: the rotation of each lane's index step, or sine
// and cosine afresh where a step falls outside the window.
ZV_AVX2 inline void StepHalfWalk(THalfWalk& h, double T, __m256d vT, __m256d vA, __m256i base, __m256d rotSin,
                                 __m256d rotCos, const double* freq) {
    const __m256i bits = AfcIndex4(T, vT, freq);
    const __m256i step =
        _mm256_and_si256(_mm256_sub_epi64(_mm256_sub_epi64(bits, h.Prev), base), _mm256_set1_epi64x(0xFFFF));
    h.Prev = bits;
    const __m256i inWindow = _mm256_cmpgt_epi64(_mm256_set1_epi64x(StepWindow4), step);
    if (_mm256_movemask_pd(_mm256_castsi256_pd(inWindow)) == 0xF) [[likely]] {
        // Single-precision lanes 2 s and 2 s + 1 hold rotation s.
        const __m256i twice = _mm256_slli_epi64(step, 1);
        const __m256i pair = _mm256_add_epi64(_mm256_or_si256(twice, _mm256_slli_epi64(twice, 32)),
                                              _mm256_set1_epi64x(1LL << 32));
        const __m256d rs = _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(rotSin), pair));
        const __m256d rc = _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(rotCos), pair));
        const __m256d ns = _mm256_fmadd_pd(h.Zc, rs, _mm256_mul_pd(h.Zs, rc));
        h.Zc = _mm256_fmsub_pd(h.Zc, rc, _mm256_mul_pd(h.Zs, rs));
        h.Zs = ns;
    } else {
        SinCos4(bits, h.Zs, h.Zc);
        h.Zs = _mm256_mul_pd(vA, h.Zs);
        h.Zc = _mm256_mul_pd(vA, h.Zc);
    }
}

// Adds the path by walking its phasor from each lane's first frequency, as the AVX-512 loop does
// with four rotations instead of eight; false (nothing added) when its index steps do not fit.
ZV_AVX2 bool WalkAfcPath4(const TAfcPath& path, const TAfcGrid& grid, double* sinSum, double* cosSum) {
    std::int64_t first = 0;
    if (!StepWindowBase(path, grid, StepWindow4, first)) {
        return false;
    }
    const __m256i base = _mm256_set1_epi64x(first);
    __m256d rotSin, rotCos;
    SinCos4(_mm256_add_epi64(base, _mm256_set_epi64x(3, 2, 1, 0)), rotSin, rotCos);
    const double* freq = grid.Freq.data();
    const int n = static_cast<int>(grid.Size());
    const __m256d vT = _mm256_set1_pd(path.T);
    const __m256d vA = _mm256_set1_pd(path.A);
    THalfWalk half[2];
    for (int h = 0; h < 2; ++h) {
        half[h].Prev = AfcIndex4(path.T, vT, freq + 4 * h);
        SinCos4(half[h].Prev, half[h].Zs, half[h].Zc);
        half[h].Zs = _mm256_mul_pd(vA, half[h].Zs);
        half[h].Zc = _mm256_mul_pd(vA, half[h].Zc);
    }
    for (int i = 0; i < n; i += 8) {
        for (int h = 0; h < 2; ++h) {
            const int e = i + 4 * h;
            if (i > 0) {
                StepHalfWalk(half[h], path.T, vT, vA, base, rotSin, rotCos, freq + e);
            }
            _mm256_storeu_pd(sinSum + e, _mm256_add_pd(_mm256_loadu_pd(sinSum + e), half[h].Zs));
            _mm256_storeu_pd(cosSum + e, _mm256_add_pd(_mm256_loadu_pd(cosSum + e), half[h].Zc));
        }
    }
    return true;
}

ZV_AVX2 void AddAfcPathsAvx2(const TAfcPath* paths, std::size_t count, const TAfcGrid& grid, double* sinSum,
                             double* cosSum) {
    const double* freq = grid.Freq.data();
    const int n = static_cast<int>(grid.Size());
    for (std::size_t q = 0; q < count; ++q) {
        const TAfcPath& path = paths[q];
        if (!VectorPath(path, grid)) {
            AddAfcPathScalar<true>(path, freq, 0, n, grid.MaxFreq, sinSum, cosSum);
        } else if (!WalkAfcPath4(path, grid, sinSum, cosSum)) {
            AddAfcPathPolynomial4(path, freq, n, sinSum, cosSum);
        }
    }
}

// --- AVX-512 ------------------------------------------------------------------------------------

ZV_AVX512 inline __m512i AfcIndex8(double T, __m512d vT, const double* f) {
    const __m512d x = _mm512_mul_pd(vT, _mm512_loadu_pd(f));
    const __m512d xt = _mm512_roundscale_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __m512i bits = _mm512_castpd_si512(_mm512_add_pd(xt, _mm512_set1_pd(0x1.8p52)));
    const __mmask8 whole = _mm512_cmp_pd_mask(xt, x, _CMP_EQ_OQ);
    if (whole != 0) [[unlikely]] {
        alignas(64) std::int64_t lanes[8];
        _mm512_store_si512(lanes, bits);
        TakeExtendedIndices<8>(T, f, whole, lanes);
        bits = _mm512_load_si512(lanes);
    }
    return bits;
}

// Adds the path at every entry by sine and cosine of the index (every step of every lane).
ZV_AVX512 void AddAfcPathPolynomial8(const TAfcPath& path, const double* freq, int n, double* sinSum,
                                     double* cosSum) {
    const __m512d vT = _mm512_set1_pd(path.T);
    const __m512d vA = _mm512_set1_pd(path.A);
    for (int i = 0; i < n; i += 8) {
        __m512d s, c;
        SinCos8(AfcIndex8(path.T, vT, freq + i), s, c);
        _mm512_storeu_pd(sinSum + i, _mm512_add_pd(_mm512_loadu_pd(sinSum + i), _mm512_mul_pd(vA, s)));
        _mm512_storeu_pd(cosSum + i, _mm512_add_pd(_mm512_loadu_pd(cosSum + i), _mm512_mul_pd(vA, c)));
    }
}

// Grids of at most this many entries per lane keep their sums in registers while the paths pass
// (AddAfcPathsShort).
constexpr int ShortGridSteps = 8;

// Index steps that a lane may take from one frequency to the next: Base + 0..7 (mod 65536).
constexpr int StepWindow = 8;

// One path's phasor walking a lane's frequencies by the rotations of its index steps.
struct TPhasorWalk {
    double T;
    __m512d VT, VA, RotSin, RotCos, Zs, Zc;
    __m512i Base, Prev;
};

// Prepares the walk of `path` at the grid's first entries; false when its index steps do not fit
// the window of prepared rotations.
ZV_AVX512 inline bool StartWalk(const TAfcPath& path, const TAfcGrid& grid, TPhasorWalk& w) {
    std::int64_t first = 0;
    if (!StepWindowBase(path, grid, StepWindow, first)) {
        return false;
    }
    w.Base = _mm512_set1_epi64(first);
    SinCos8(_mm512_add_epi64(w.Base, _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0)), w.RotSin, w.RotCos);
    w.T = path.T;
    w.VT = _mm512_set1_pd(path.T);
    w.VA = _mm512_set1_pd(path.A);
    w.Prev = AfcIndex8(w.T, w.VT, grid.Freq.data());
    SinCos8(w.Prev, w.Zs, w.Zc);
    w.Zs = _mm512_mul_pd(w.VA, w.Zs);
    w.Zc = _mm512_mul_pd(w.VA, w.Zc);
    return true;
}

// Moves the walk on to entries i..i+7 (i > 0): the rotation of each lane's index step, or sine
// and cosine afresh where a step falls outside the window.
ZV_AVX512 inline void StepWalk(TPhasorWalk& w, const double* freq) {
    const __m512i bits = AfcIndex8(w.T, w.VT, freq);
    const __m512i step =
        _mm512_and_si512(_mm512_sub_epi64(_mm512_sub_epi64(bits, w.Prev), w.Base), _mm512_set1_epi64(0xFFFF));
    w.Prev = bits;
    if (_mm512_cmplt_epu64_mask(step, _mm512_set1_epi64(StepWindow)) == 0xFF) [[likely]] {
        const __m512d rs = _mm512_permutexvar_pd(step, w.RotSin);
        const __m512d rc = _mm512_permutexvar_pd(step, w.RotCos);
        const __m512d ns = _mm512_fmadd_pd(w.Zc, rs, _mm512_mul_pd(w.Zs, rc));
        w.Zc = _mm512_fmsub_pd(w.Zc, rc, _mm512_mul_pd(w.Zs, rs));
        w.Zs = ns;
    } else {
        SinCos8(bits, w.Zs, w.Zc);
        w.Zs = _mm512_mul_pd(w.VA, w.Zs);
        w.Zc = _mm512_mul_pd(w.VA, w.Zc);
    }
}

// Adds the walks' phasors to the sums, walk after walk at each entry, so the sums are those of
// the paths added one after the other; several walks at once keep several rotation chains in
// flight.
ZV_AVX512 void RunWalk(TPhasorWalk w, const TAfcGrid& grid, double* sinSum, double* cosSum) {
    const double* freq = grid.Freq.data();
    const int n = static_cast<int>(grid.Size());
    for (int i = 0; i < n; i += 8) {
        if (i > 0) {
            StepWalk(w, freq + i);
        }
        _mm512_storeu_pd(sinSum + i, _mm512_add_pd(_mm512_loadu_pd(sinSum + i), w.Zs));
        _mm512_storeu_pd(cosSum + i, _mm512_add_pd(_mm512_loadu_pd(cosSum + i), w.Zc));
    }
}

ZV_AVX512 void RunWalkPair(TPhasorWalk a, TPhasorWalk b, const TAfcGrid& grid, double* sinSum,
                           double* cosSum) {
    const double* freq = grid.Freq.data();
    const int n = static_cast<int>(grid.Size());
    for (int i = 0; i < n; i += 8) {
        if (i > 0) {
            StepWalk(a, freq + i);
            StepWalk(b, freq + i);
        }
        _mm512_storeu_pd(sinSum + i, _mm512_add_pd(_mm512_add_pd(_mm512_loadu_pd(sinSum + i), a.Zs), b.Zs));
        _mm512_storeu_pd(cosSum + i, _mm512_add_pd(_mm512_add_pd(_mm512_loadu_pd(cosSum + i), a.Zc), b.Zc));
    }
}

// Short grids (at most ShortGridSteps entries per lane): the sums stay in registers while the
// paths pass, and each entry takes the sine and cosine of its index from AddTurned8, with no
// rotation set-up per path (on geometric grids a path's index steps never fit the rotations, and
// on short linear ones their set-up costs about as much as it saves). The paths are added one
// after the other at every entry, as in the longer loops.
template <int Steps>
ZV_AVX512 void AddAfcPathsShortN(const TAfcPath* paths, std::size_t count, const TAfcGrid& grid,
                                 double* sinSum, double* cosSum) {
    const TQuarterSteps tab = LoadQuarterSteps();
    const double* freq = grid.Freq.data();
    __m512d sumS[Steps], sumC[Steps];
    auto load = [&]() ZV_AVX512 {
        for (int s = 0; s < Steps; ++s) {
            sumS[s] = _mm512_loadu_pd(sinSum + s * 8);
            sumC[s] = _mm512_loadu_pd(cosSum + s * 8);
        }
    };
    auto store = [&]() ZV_AVX512 {
        for (int s = 0; s < Steps; ++s) {
            _mm512_storeu_pd(sinSum + s * 8, sumS[s]);
            _mm512_storeu_pd(cosSum + s * 8, sumC[s]);
        }
    };
    load();
    for (std::size_t q = 0; q < count; ++q) {
        const TAfcPath& path = paths[q];
        if (!VectorPath(path, grid)) [[unlikely]] {
            store();
            AddAfcPathScalar<true>(path, freq, 0, Steps * 8, grid.MaxFreq, sinSum, cosSum);
            load();
            continue;
        }
        const __m512d vT = _mm512_set1_pd(path.T);
        const __m512d vA = _mm512_set1_pd(path.A);
        for (int s = 0; s < Steps; ++s) {
            AddTurned8(AfcIndex8(path.T, vT, freq + s * 8), vA, tab, sumS[s], sumC[s]);
        }
    }
    store();
}

ZV_AVX512 void AddAfcPathsShort(const TAfcPath* paths, std::size_t count, const TAfcGrid& grid,
                                double* sinSum, double* cosSum) {
    using TLoop = void (*)(const TAfcPath*, std::size_t, const TAfcGrid&, double*, double*);
    static constexpr TLoop loops[ShortGridSteps] = {
        AddAfcPathsShortN<1>, AddAfcPathsShortN<2>, AddAfcPathsShortN<3>, AddAfcPathsShortN<4>,
        AddAfcPathsShortN<5>, AddAfcPathsShortN<6>, AddAfcPathsShortN<7>, AddAfcPathsShortN<8>};
    loops[grid.Steps - 1](paths, count, grid, sinSum, cosSum);
}

ZV_AVX512 void AddAfcPathsAvx512(const TAfcPath* paths, std::size_t count, const TAfcGrid& grid,
                                 double* sinSum, double* cosSum) {
    if (grid.Steps <= ShortGridSteps) {
        AddAfcPathsShort(paths, count, grid, sinSum, cosSum);
        return;
    }
    const double* freq = grid.Freq.data();
    const int n = static_cast<int>(grid.Size());
    TPhasorWalk walks[2];
    int pending = 0;  // walks prepared and not yet run
    for (std::size_t q = 0; q < count; ++q) {
        const TAfcPath& path = paths[q];
        const bool vector = VectorPath(path, grid);
        if (vector && StartWalk(path, grid, walks[pending])) {
            if (++pending == 2) {
                RunWalkPair(walks[0], walks[1], grid, sinSum, cosSum);
                pending = 0;
            }
            continue;
        }
        if (pending == 1) {  // keeps the order of the paths
            RunWalk(walks[0], grid, sinSum, cosSum);
            pending = 0;
        }
        if (vector) {
            AddAfcPathPolynomial8(path, freq, n, sinSum, cosSum);
        } else {
            AddAfcPathScalar<true>(path, freq, 0, n, grid.MaxFreq, sinSum, cosSum);
        }
    }
    if (pending == 1) {
        RunWalk(walks[0], grid, sinSum, cosSum);
    }
}

#endif  // ZV_FAST_X86

}  // namespace

void AddAfcPaths(TSimdLevel level, const TAfcPath* paths, std::size_t count, const TAfcGrid& grid,
                 double* sinSum, double* cosSum) {
    const double* freq = grid.Freq.data();
    const int n = static_cast<int>(grid.Size());
#if defined(ZV_FAST_X86)
    if (level == TSimdLevel::Avx512) {
        AddAfcPathsAvx512(paths, count, grid, sinSum, cosSum);
        return;
    }
    if (level == TSimdLevel::Avx2) {
        AddAfcPathsAvx2(paths, count, grid, sinSum, cosSum);
        return;
    }
#endif
    if (level == TSimdLevel::ScalarFma) {
        AddAfcPathsFused(paths, count, freq, n, grid.MaxFreq, sinSum, cosSum);
        return;
    }
    for (std::size_t q = 0; q < count; ++q) {
        AddAfcPathScalar<false>(paths[q], freq, 0, n, grid.MaxFreq, sinSum, cosSum);
    }
}

}  // namespace zv::fast_kernel
