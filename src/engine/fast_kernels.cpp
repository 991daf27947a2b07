#include "engine/fast_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/fast_trig.h"
#include "engine/image_kernel.h"
#include "engine/trig_tables.h"

#if defined(__x86_64__)
// GCC 12 reports its own intrinsics' deliberately undefined vectors (avx512fintrin.h) as
// "maybe uninitialized", or at some optimisation levels "uninitialized", when they are inlined
// into target-attribute functions.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#define ZV_FAST_X86 1
#endif

namespace zv {

TSimdLevel ResolveSimd(TSimdLevel wanted) {
#if defined(ZV_FAST_X86)
    const bool fma = __builtin_cpu_supports("fma");
    const bool avx2 = fma && __builtin_cpu_supports("avx2");
    const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                        __builtin_cpu_supports("avx512vl");
    const TSimdLevel plain = fma ? TSimdLevel::ScalarFma : TSimdLevel::Scalar;
    switch (wanted) {
        case TSimdLevel::Scalar:
            return TSimdLevel::Scalar;
        case TSimdLevel::ScalarFma:
            return plain;
        case TSimdLevel::Avx2:
            return avx2 ? TSimdLevel::Avx2 : plain;
        case TSimdLevel::Avx512:
        case TSimdLevel::Auto:
            return avx512 ? TSimdLevel::Avx512 : avx2 ? TSimdLevel::Avx2 : plain;
    }
#elif defined(__FP_FAST_FMA)
    return wanted == TSimdLevel::Scalar ? TSimdLevel::Scalar : TSimdLevel::ScalarFma;
#endif
    (void)wanted;
    return TSimdLevel::Scalar;
}

namespace fast_kernel {

namespace {

// One path of the map: an image at (X, Y, Z) with strength S and delay phase Phi.
struct TAreaPath {
    double X, Y, Z, S, Phi;
};

TAreaPath PathOf(const TAreaSource& source, const TAreaEntry& entry) {
    return TAreaPath{source.X, source.Y, entry.Z, entry.S, source.Phi};
}

// |T * f| below this takes the vector loops: the truncated product then converts exactly through
// the 1.5 * 2^52 trick.
constexpr double VectorProductLimit = 0x1p51;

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

template <bool Fused>
[[gnu::always_inline]] inline void AddAreaPathScalar(const TAreaBlock& g, const TAreaPath& im, double k) {
    for (std::size_t p = 0; p < g.N; ++p) {
        const double dx = g.X[p] - im.X;
        const double dy = g.Y[p] - im.Y;
        const double dz = g.Z[p] - im.Z;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        const auto index = static_cast<std::int32_t>(k * d + im.Phi);
        const double amp = im.S / (d < 10.0 ? 10.0 : d);
        double s, c;
        fast_trig::SinCos<Fused>(static_cast<std::uint32_t>(index), s, c);
        g.SinSum[p] += amp * s;
        g.CosSum[p] += amp * c;
    }
}

#if defined(ZV_FAST_X86)
#define ZV_FMA __attribute__((target("fma")))
#else
#define ZV_FMA
#endif

ZV_FMA void AddAfcPathsFused(const TAfcPath* paths, std::size_t count, const double* freq, int n,
                             double maxFreq, double* sinSum, double* cosSum) {
    for (std::size_t q = 0; q < count; ++q) {
        AddAfcPathScalar<true>(paths[q], freq, 0, n, maxFreq, sinSum, cosSum);
    }
}

ZV_FMA void AddAreaPathFused(const TAreaBlock& g, const TAreaPath& im, double k) {
    AddAreaPathScalar<true>(g, im, k);
}

#if defined(ZV_FAST_X86)

// Adds the paths of one image row in entry order, software-pipelined two paths deep: path(e, j)
// for entry e (of loudspeaker j) is formed while add() takes the path of entry e - 2, so that the
// long dependency chains of several paths (distance, then sine and cosine) overlap within the
// processor's window. Inlined into the vector loops, whose instruction sets the lambdas carry.
template <class TPathOf, class TAdd>
[[gnu::always_inline]] inline void PipelineRow(const TAreaRow& row, TPathOf path, TAdd add) {
    if (row.Count == 0) {
        return;
    }
    auto current = path(row.First, 0);
    if (row.Count == 1) {
        add(current);
        return;
    }
    std::uint32_t j = row.Sources == 1 ? 0 : 1;
    auto next = path(row.First + 1, j);
    j = j + 1 == row.Sources ? 0 : j + 1;
    for (std::uint32_t e = row.First + 2; e != row.First + row.Count; ++e) {
        const auto ahead = path(e, j);
        add(current);
        current = next;
        next = ahead;
        j = j + 1 == row.Sources ? 0 : j + 1;
    }
    add(current);
    add(next);
}

// --- AVX2 ---------------------------------------------------------------------------------------

#define ZV_AVX2 __attribute__((target("avx2,fma")))

// Sine and cosine of the indices in the low 16 bits of each 64-bit lane.
ZV_AVX2 inline void SinCos4(__m256i bits, __m256d& sinOut, __m256d& cosOut) {
    using namespace fast_trig;
    const __m256i u =
        _mm256_and_si256(_mm256_add_epi64(bits, _mm256_set1_epi64x(8192)), _mm256_set1_epi64x(0xFFFF));
    const __m256i w = _mm256_or_si256(_mm256_and_si256(u, _mm256_set1_epi64x(0x3FFF)),
                                      _mm256_set1_epi64x(0x4330000000000000));
    const __m256d j = _mm256_sub_pd(_mm256_castsi256_pd(w), _mm256_set1_pd(0x1p52 + 8192.0));
    const __m256d t = _mm256_mul_pd(j, j);
    const __m256d t2 = _mm256_mul_pd(t, t);
    const __m256d t4 = _mm256_mul_pd(t2, t2);
    // Estrin's scheme: short dependency chains, the order of fast_trig::SinCos.
    const __m256d s01 = _mm256_fmadd_pd(t, _mm256_set1_pd(S3), _mm256_set1_pd(S1Lo));
    const __m256d s23 = _mm256_fmadd_pd(t, _mm256_set1_pd(S7), _mm256_set1_pd(S5));
    const __m256d s45 = _mm256_fmadd_pd(t, _mm256_set1_pd(S11), _mm256_set1_pd(S9));
    const __m256d s67 = _mm256_fmadd_pd(t, _mm256_set1_pd(S15), _mm256_set1_pd(S13));
    const __m256d ps = _mm256_fmadd_pd(t4, _mm256_fmadd_pd(t2, s67, s45), _mm256_fmadd_pd(t2, s23, s01));
    const __m256d s = _mm256_fmadd_pd(j, _mm256_set1_pd(S1), _mm256_mul_pd(j, ps));
    const __m256d c01 = _mm256_fmadd_pd(t, _mm256_set1_pd(C4), _mm256_set1_pd(C2));
    const __m256d c23 = _mm256_fmadd_pd(t, _mm256_set1_pd(C8), _mm256_set1_pd(C6));
    const __m256d c45 = _mm256_fmadd_pd(t, _mm256_set1_pd(C12), _mm256_set1_pd(C10));
    const __m256d c67 = _mm256_fmadd_pd(t, _mm256_set1_pd(C16), _mm256_set1_pd(C14));
    const __m256d pc = _mm256_fmadd_pd(t4, _mm256_fmadd_pd(t2, c67, c45), _mm256_fmadd_pd(t2, c23, c01));
    const __m256d c = _mm256_fmadd_pd(t, pc, _mm256_set1_pd(1.0));
    const __m256d swap = _mm256_castsi256_pd(_mm256_slli_epi64(u, 49));  // bit 14 to the sign
    const __m256d sv = _mm256_blendv_pd(s, c, swap);
    const __m256d cv = _mm256_blendv_pd(c, s, swap);
    const __m256i signBit = _mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ull));
    const __m256i sinSign = _mm256_and_si256(_mm256_slli_epi64(u, 48), signBit);
    const __m256i cosSign =
        _mm256_and_si256(_mm256_slli_epi64(_mm256_xor_si256(u, _mm256_slli_epi64(u, 1)), 48), signBit);
    sinOut = _mm256_xor_pd(sv, _mm256_castsi256_pd(sinSign));
    cosOut = _mm256_xor_pd(cv, _mm256_castsi256_pd(cosSign));
}

// Trunc(T * f) in the low bits of each lane, exactly as PhaseIndex forms it, for |T f| < 2^51.
ZV_AVX2 inline __m256i AfcIndex4(double T, __m256d vT, const double* f) {
    const __m256d x = _mm256_mul_pd(vT, _mm256_loadu_pd(f));
    const __m256d xt = _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __m256i bits = _mm256_castpd_si256(_mm256_add_pd(xt, _mm256_set1_pd(0x1.8p52)));
    const int whole = _mm256_movemask_pd(_mm256_cmp_pd(xt, x, _CMP_EQ_OQ));
    if (whole != 0) [[unlikely]] {
        // A whole-number double product: the extended product decides.
        alignas(32) std::int64_t lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), bits);
        for (int l = 0; l < 4; ++l) {
            if (whole & (1 << l)) {
                lanes[l] = PhaseIndex(T, f[l]);
            }
        }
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
    const double lo = std::fmin(path.T * grid.StepLo, path.T * grid.StepHi);
    const double hi = std::fmax(path.T * grid.StepLo, path.T * grid.StepHi);
    if (!(hi - lo < StepWindow4 - 3)) {
        return false;
    }
    const __m256i base = _mm256_set1_epi64x(static_cast<std::int64_t>(std::floor(lo)) - 1);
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
        if (!(std::fabs(path.T) * grid.MaxFreq < VectorProductLimit)) {
            AddAfcPathScalar<true>(path, freq, 0, n, grid.MaxFreq, sinSum, cosSum);
        } else if (!WalkAfcPath4(path, grid, sinSum, cosSum)) {
            AddAfcPathPolynomial4(path, freq, n, sinSum, cosSum);
        }
    }
}

// The paths of one row at four points: the distance exactly as the reference forms it (the
// hardware square root and division keep pace with the polynomials here), sine and cosine by the
// octant polynomials.
ZV_AVX2 inline void AddRow4(const TAreaRow& row, const TAreaSource* sources, const TAreaEntry* entries,
                            __m256d x, __m256d y, __m256d z, __m256d vk, __m256d& sumS, __m256d& sumC) {
    __m256d rho2[MaxRowSources];
    const TAreaSource* src = sources + row.FirstSource;
    for (std::uint32_t j = 0; j < row.Sources; ++j) {
        const __m256d dx = _mm256_sub_pd(x, _mm256_set1_pd(src[j].X));
        const __m256d dy = _mm256_sub_pd(y, _mm256_set1_pd(src[j].Y));
        rho2[j] = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
    }
    const __m256d floor = _mm256_set1_pd(10.0);
    const __m256d magic = _mm256_set1_pd(0x1.8p52);
    struct TPath {
        __m256i Bits;  // phase index in the low bits of each lane
        __m256d Amp;
    };
    auto path = [&](std::uint32_t e, std::uint32_t j) ZV_AVX2 {
        const __m256d dz = _mm256_sub_pd(z, _mm256_set1_pd(entries[e].Z));
        const __m256d d = _mm256_sqrt_pd(_mm256_add_pd(rho2[j], _mm256_mul_pd(dz, dz)));
        const __m256d phase = _mm256_add_pd(_mm256_mul_pd(vk, d), _mm256_set1_pd(src[j].Phi));
        const __m256d whole = _mm256_round_pd(phase, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        return TPath{_mm256_castpd_si256(_mm256_add_pd(whole, magic)),
                     _mm256_div_pd(_mm256_set1_pd(entries[e].S), _mm256_max_pd(d, floor))};
    };
    PipelineRow(row, path, [&](const TPath& p) ZV_AVX2 {
        __m256d s, c;
        SinCos4(p.Bits, s, c);
        sumS = _mm256_add_pd(sumS, _mm256_mul_pd(p.Amp, s));
        sumC = _mm256_add_pd(sumC, _mm256_mul_pd(p.Amp, c));
    });
}

ZV_AVX2 void AddAreaRowsAvx2(const TAreaBlock& g, const TAreaRow* rows, std::size_t count,
                             const TAreaSource* sources, const TAreaEntry* entries, double k) {
    const __m256d vk = _mm256_set1_pd(k);
    for (std::size_t p = 0; p < g.N; p += 4) {
        // The last group repeats its first point in the lanes beyond the block.
        const std::size_t live = std::min<std::size_t>(4, g.N - p);
        alignas(32) double xs[4], ys[4], zs[4], ss[4] = {}, cs[4] = {};
        for (std::size_t l = 0; l < 4; ++l) {
            const std::size_t q = p + (l < live ? l : 0);
            xs[l] = g.X[q];
            ys[l] = g.Y[q];
            zs[l] = g.Z[q];
            if (l < live) {
                ss[l] = g.SinSum[q];
                cs[l] = g.CosSum[q];
            }
        }
        __m256d sumS = _mm256_load_pd(ss);
        __m256d sumC = _mm256_load_pd(cs);
        const __m256d x = _mm256_load_pd(xs);
        const __m256d y = _mm256_load_pd(ys);
        const __m256d z = _mm256_load_pd(zs);
        for (std::size_t i = 0; i < count; ++i) {
            AddRow4(rows[i], sources, entries, x, y, z, vk, sumS, sumC);
        }
        _mm256_store_pd(ss, sumS);
        _mm256_store_pd(cs, sumC);
        for (std::size_t l = 0; l < live; ++l) {
            g.SinSum[p + l] = ss[l];
            g.CosSum[p + l] = cs[l];
        }
    }
}

// --- AVX-512 ------------------------------------------------------------------------------------

#define ZV_AVX512 __attribute__((target("avx512f,avx512dq,avx512vl,avx2,fma")))

ZV_AVX512 inline void SinCos8(__m512i bits, __m512d& sinOut, __m512d& cosOut) {
    using namespace fast_trig;
    const __m512i u =
        _mm512_and_si512(_mm512_add_epi64(bits, _mm512_set1_epi64(8192)), _mm512_set1_epi64(0xFFFF));
    const __m512i w = _mm512_or_si512(_mm512_and_si512(u, _mm512_set1_epi64(0x3FFF)),
                                      _mm512_set1_epi64(0x4330000000000000));
    const __m512d j = _mm512_sub_pd(_mm512_castsi512_pd(w), _mm512_set1_pd(0x1p52 + 8192.0));
    const __m512d t = _mm512_mul_pd(j, j);
    const __m512d t2 = _mm512_mul_pd(t, t);
    const __m512d t4 = _mm512_mul_pd(t2, t2);
    // Estrin's scheme: short dependency chains, the order of fast_trig::SinCos.
    const __m512d s01 = _mm512_fmadd_pd(t, _mm512_set1_pd(S3), _mm512_set1_pd(S1Lo));
    const __m512d s23 = _mm512_fmadd_pd(t, _mm512_set1_pd(S7), _mm512_set1_pd(S5));
    const __m512d s45 = _mm512_fmadd_pd(t, _mm512_set1_pd(S11), _mm512_set1_pd(S9));
    const __m512d s67 = _mm512_fmadd_pd(t, _mm512_set1_pd(S15), _mm512_set1_pd(S13));
    const __m512d ps = _mm512_fmadd_pd(t4, _mm512_fmadd_pd(t2, s67, s45), _mm512_fmadd_pd(t2, s23, s01));
    const __m512d s = _mm512_fmadd_pd(j, _mm512_set1_pd(S1), _mm512_mul_pd(j, ps));
    const __m512d c01 = _mm512_fmadd_pd(t, _mm512_set1_pd(C4), _mm512_set1_pd(C2));
    const __m512d c23 = _mm512_fmadd_pd(t, _mm512_set1_pd(C8), _mm512_set1_pd(C6));
    const __m512d c45 = _mm512_fmadd_pd(t, _mm512_set1_pd(C12), _mm512_set1_pd(C10));
    const __m512d c67 = _mm512_fmadd_pd(t, _mm512_set1_pd(C16), _mm512_set1_pd(C14));
    const __m512d pc = _mm512_fmadd_pd(t4, _mm512_fmadd_pd(t2, c67, c45), _mm512_fmadd_pd(t2, c23, c01));
    const __m512d c = _mm512_fmadd_pd(t, pc, _mm512_set1_pd(1.0));
    const __mmask8 swap = _mm512_test_epi64_mask(u, _mm512_set1_epi64(0x4000));
    const __m512d sv = _mm512_mask_blend_pd(swap, s, c);
    const __m512d cv = _mm512_mask_blend_pd(swap, c, s);
    const __m512i signBit = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull));
    const __m512i sinSign = _mm512_and_si512(_mm512_slli_epi64(u, 48), signBit);
    const __m512i cosSign =
        _mm512_and_si512(_mm512_slli_epi64(_mm512_xor_si512(u, _mm512_slli_epi64(u, 1)), 48), signBit);
    sinOut = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(sv), sinSign));
    cosOut = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(cv), cosSign));
}

ZV_AVX512 inline __m512i AfcIndex8(double T, __m512d vT, const double* f) {
    const __m512d x = _mm512_mul_pd(vT, _mm512_loadu_pd(f));
    const __m512d xt = _mm512_roundscale_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __m512i bits = _mm512_castpd_si512(_mm512_add_pd(xt, _mm512_set1_pd(0x1.8p52)));
    const __mmask8 whole = _mm512_cmp_pd_mask(xt, x, _CMP_EQ_OQ);
    if (whole != 0) [[unlikely]] {
        alignas(64) std::int64_t lanes[8];
        _mm512_store_si512(lanes, bits);
        for (int l = 0; l < 8; ++l) {
            if (whole & (1 << l)) {
                lanes[l] = PhaseIndex(T, f[l]);
            }
        }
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

// Index steps that a lane may take from one frequency to the next: Steps0 + 0..7 (mod 65536).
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
    // The index steps of this path lie within Trunc of T times the grid's steps, give or take
    // one; the window starts one below.
    const double lo = std::fmin(path.T * grid.StepLo, path.T * grid.StepHi);
    const double hi = std::fmax(path.T * grid.StepLo, path.T * grid.StepHi);
    if (!(hi - lo < StepWindow - 3)) {
        return false;
    }
    w.Base = _mm512_set1_epi64(static_cast<std::int64_t>(std::floor(lo)) - 1);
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

ZV_AVX512 void AddAfcPathsShort(const TAfcPath* paths, std::size_t count, const TAfcGrid& grid,
                                double* sinSum, double* cosSum);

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
        const bool vector = std::fabs(path.T) * grid.MaxFreq < VectorProductLimit;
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

// The distance sqrt(q), bit-identical to the correctly rounded square root, and 1 / max(d, 10),
// from one reciprocal square root estimate: a second-order refinement gives 1/sqrt(q) to about
// 2^-40, one Newton step on the product gives d to well below an ulp, and d is accepted only
// where q - d*d (exact for a d within an ulp) proves it the correctly rounded root; other lanes
// (rare, and q = 0) take the hardware square root.
ZV_AVX512 inline __m512d Distance8(__m512d q, __m512d& inverse) {
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d y0 = _mm512_rsqrt14_pd(q);
    const __m512d r = _mm512_fnmadd_pd(_mm512_mul_pd(q, y0), y0, one);
    const __m512d y1 = _mm512_fmadd_pd(_mm512_mul_pd(y0, r),
                                       _mm512_fmadd_pd(r, _mm512_set1_pd(0.375), _mm512_set1_pd(0.5)), y0);
    const __m512d d0 = _mm512_mul_pd(q, y1);
    __m512d d = _mm512_fmadd_pd(_mm512_fnmadd_pd(d0, d0, q), _mm512_mul_pd(y1, _mm512_set1_pd(0.5)), d0);
    // |q - d*d| < d * ulp(d) * (1 - 2^-20) bounds |sqrt(q) - d| below half an ulp.
    const __m512d residual = _mm512_fnmadd_pd(d, d, q);
    const __m512d power =
        _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(d), _mm512_set1_epi64(0x7FF0000000000000)));
    const __m512d limit = _mm512_mul_pd(_mm512_mul_pd(d, power), _mm512_set1_pd(0x1p-52 * (1.0 - 0x1p-20)));
    const __m512d absResidual = _mm512_castsi512_pd(
        _mm512_and_si512(_mm512_castpd_si512(residual), _mm512_set1_epi64(0x7FFFFFFFFFFFFFFF)));
    const __mmask8 proven = _mm512_cmp_pd_mask(absResidual, limit, _CMP_LT_OQ);
    if (proven != 0xFF) [[unlikely]] {
        d = _mm512_mask_sqrt_pd(d, static_cast<__mmask8>(~proven), q);
    }
    // 1/d to full precision from 1/sqrt(q); the 10 mm floor below.
    const __m512d inv = _mm512_fmadd_pd(y1, _mm512_fnmadd_pd(d, y1, one), y1);
    const __mmask8 near = _mm512_cmp_pd_mask(d, _mm512_set1_pd(10.0), _CMP_LT_OQ);
    inverse = _mm512_mask_blend_pd(near, inv, _mm512_set1_pd(0.1));
    return d;
}

// The sine and cosine of the steps r pi / 16 within a quarter turn, r = 0..7 (table indices
// 2048 r; exactly 0 and 1 at r = 0), and the negated sines.
struct TQuarterSteps {
    __m512d Sin, Cos, NegSin;
};

ZV_AVX512 inline TQuarterSteps LoadQuarterSteps() {
    static const std::array<double, 24> values = [] {
        std::array<double, 24> v{};
        for (std::size_t r = 0; r < 8; ++r) {
            double s = 0;
            double c = 0;
            TrigEntry(2048 * static_cast<int>(r), s, c);
            v[r] = s;
            v[8 + r] = c;
            v[16 + r] = -s;
        }
        return v;
    }();
    return TQuarterSteps{_mm512_loadu_pd(values.data()), _mm512_loadu_pd(values.data() + 8),
                         _mm512_loadu_pd(values.data() + 16)};
}

// Adds amp * sin and amp * cos of the indices K (low 16 bits of each lane count) to the sums.
// K = 2048 m + j with |j| <= 1024: of the nearest thirty-second of a turn m, bits 0..2 pick the
// step r within the quarter from registers, bit 3 turns it by a quarter and bit 4 (a half turn)
// negates the amplitude. Sine and cosine of j come from fast_trig.h: the Taylor coefficients up
// to the 9th power (the next term stays below 3e-19 on |j h| <= pi/32) and the economised
// cosine up to the 8th, and the angle-sum formulas turn one by the other. Near the zeros of sine
// and cosine one of the two products vanishes exactly, so the result stays within three ulps of
// the exact value everywhere.
ZV_AVX512 inline void AddTurned8(__m512i K, __m512d amp, const TQuarterSteps& tab, __m512d& sumS,
                                 __m512d& sumC) {
    using namespace fast_trig;
    const __m512i centred = _mm512_add_epi64(K, _mm512_set1_epi64(1024));
    const __m512i m = _mm512_srli_epi64(centred, 11);  // permutex2var reads bits 0..3
    const __m512i w = _mm512_or_si512(_mm512_and_si512(centred, _mm512_set1_epi64(0x7FF)),
                                      _mm512_set1_epi64(0x4330000000000000));
    const __m512d j = _mm512_sub_pd(_mm512_castsi512_pd(w), _mm512_set1_pd(0x1p52 + 1024.0));
    // amp with its sign flipped in the second half turn (bit 15 of centred moved to the sign bit).
    const __m512d a = _mm512_castsi512_pd(_mm512_ternarylogic_epi64(
        _mm512_castpd_si512(amp), _mm512_slli_epi64(centred, 48), _mm512_set1_epi64(INT64_MIN), 0x78));
    const __m512d t = _mm512_mul_pd(j, j);
    __m512d ps = _mm512_fmadd_pd(t, _mm512_set1_pd(S9), _mm512_set1_pd(S7));
    ps = _mm512_fmadd_pd(t, ps, _mm512_set1_pd(S5));
    ps = _mm512_fmadd_pd(t, ps, _mm512_set1_pd(S3));
    ps = _mm512_fmadd_pd(t, ps, _mm512_set1_pd(S1));
    const __m512d s = _mm512_mul_pd(j, ps);
    __m512d pc = _mm512_fmadd_pd(t, _mm512_set1_pd(Q8), _mm512_set1_pd(Q6));
    pc = _mm512_fmadd_pd(t, pc, _mm512_set1_pd(Q4));
    pc = _mm512_fmadd_pd(t, pc, _mm512_set1_pd(Q2));
    const __m512d c = _mm512_fmadd_pd(t, pc, _mm512_set1_pd(1.0));
    // An odd quarter turns (sin r, cos r) into (cos r, -sin r).
    const __m512d p = _mm512_mul_pd(a, _mm512_permutex2var_pd(tab.Sin, m, tab.Cos));
    const __m512d q = _mm512_mul_pd(a, _mm512_permutex2var_pd(tab.Cos, m, tab.NegSin));
    // Each contribution is rounded before it is added, so that paths of opposite strength cancel
    // exactly, as in the reference.
    sumS = _mm512_add_pd(sumS, _mm512_fmadd_pd(p, c, _mm512_mul_pd(q, s)));
    sumC = _mm512_add_pd(sumC, _mm512_fmsub_pd(q, c, _mm512_mul_pd(p, s)));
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
        if (!(std::fabs(path.T) * grid.MaxFreq < VectorProductLimit)) [[unlikely]] {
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
    switch (grid.Steps) {
        case 1:
            return AddAfcPathsShortN<1>(paths, count, grid, sinSum, cosSum);
        case 2:
            return AddAfcPathsShortN<2>(paths, count, grid, sinSum, cosSum);
        case 3:
            return AddAfcPathsShortN<3>(paths, count, grid, sinSum, cosSum);
        case 4:
            return AddAfcPathsShortN<4>(paths, count, grid, sinSum, cosSum);
        case 5:
            return AddAfcPathsShortN<5>(paths, count, grid, sinSum, cosSum);
        case 6:
            return AddAfcPathsShortN<6>(paths, count, grid, sinSum, cosSum);
        case 7:
            return AddAfcPathsShortN<7>(paths, count, grid, sinSum, cosSum);
        default:
            return AddAfcPathsShortN<ShortGridSteps>(paths, count, grid, sinSum, cosSum);
    }
}

// The entries Base.. of the rows in units of phase steps (lengths times k): the strength, and
// either the height (KZ) or, when every point of the block lies at one height, the squared height
// difference (Dz2).
struct TScaledEntries {
    std::uint32_t Base = 0;
    bool Flat = false;
    std::vector<double> KZ, Dz2, Strength;
};

void ScaleEntries(const TAreaBlock& g, const TAreaRow* rows, std::size_t count, const TAreaEntry* entries,
                  double k, TScaledEntries& scaled) {
    scaled.Flat = g.N > 0 && g.Z[0] == g.Z[0];
    for (std::size_t p = 1; p < g.N && scaled.Flat; ++p) {
        scaled.Flat = g.Z[p] == g.Z[0];
    }
    if (count == 0) {
        return;
    }
    scaled.Base = rows[0].First;
    std::uint32_t end = scaled.Base;
    for (std::size_t i = 0; i < count; ++i) {
        scaled.Base = std::min(scaled.Base, rows[i].First);
        end = std::max(end, rows[i].First + rows[i].Count);
    }
    for (std::uint32_t e = scaled.Base; e < end; ++e) {
        if (scaled.Flat) {
            const double dz = k * (g.Z[0] - entries[e].Z);
            scaled.Dz2.push_back(dz * dz);
        } else {
            scaled.KZ.push_back(k * entries[e].Z);
        }
        scaled.Strength.push_back(k * entries[e].S);
    }
}

// The exact distance of the images of entry e at eight points, and 1 / max(d, 10): the squared
// distance as the reference forms it, then its correctly rounded square root.
ZV_AVX512 inline __m512d ExactDistance8(__m512d x, __m512d y, __m512d z, const TAreaSource& src,
                                        const TAreaEntry& e, __m512d& inverse) {
    const __m512d dx = _mm512_sub_pd(x, _mm512_set1_pd(src.X));
    const __m512d dy = _mm512_sub_pd(y, _mm512_set1_pd(src.Y));
    const __m512d dz = _mm512_sub_pd(z, _mm512_set1_pd(e.Z));
    const __m512d q =
        _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy)), _mm512_mul_pd(dz, dz));
    return Distance8(q, inverse);
}

// The paths of one row at eight points (coordinates x, y, z; kz = k z), in units of phase steps:
// the approximate distance times k is the phase less Phi. Near: a point may lie within 10 mm of
// an image. Flat: the points share one height, whose differences `scaled` holds squared.
template <bool Near, bool Flat>
ZV_AVX512 inline void AddRow8(const TAreaRow& row, const TAreaSource* sources, const TAreaEntry* entries,
                              const TScaledEntries& scaled, __m512d x, __m512d y, __m512d z, __m512d kz,
                              __m512d vk, const TQuarterSteps& tab, __m512d& sumS, __m512d& sumC) {
    // The horizontal parts (k dx)^2 + (k dy)^2 of each loudspeaker's images; the index from the
    // approximate distance is Trunc(k d + Phi) unless the approximate phase lies within `margin`
    // of a whole number (its error is below Reach * 2^-40).
    __m512d rho2[MaxRowSources];
    double margin[MaxRowSources];
    const TAreaSource* src = sources + row.FirstSource;
    for (std::uint32_t j = 0; j < row.Sources; ++j) {
        const __m512d dx = _mm512_mul_pd(_mm512_sub_pd(x, _mm512_set1_pd(src[j].X)), vk);
        const __m512d dy = _mm512_mul_pd(_mm512_sub_pd(y, _mm512_set1_pd(src[j].Y)), vk);
        rho2[j] = _mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy));
        margin[j] = src[j].Reach * 0x1p-38;
    }
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d absMask = _mm512_castsi512_pd(_mm512_set1_epi64(0x7FFFFFFFFFFFFFFF));
    // Within 10 mm: (k d)^2 < 100 k^2, with a margin for the rounding of the products.
    const __m512d nearLimit = _mm512_mul_pd(_mm512_set1_pd(101.0), _mm512_mul_pd(vk, vk));
    struct TPath {
        __m512i Index;
        __m512d Amp;
    };
    // Phase index and amplitude of the paths of entry e (images of loudspeaker j).
    auto path = [&](std::uint32_t e, std::uint32_t j) ZV_AVX512 {
        const __m512d phi = _mm512_set1_pd(src[j].Phi);
        __m512d q;
        if constexpr (Flat) {
            q = _mm512_add_pd(rho2[j], _mm512_set1_pd(scaled.Dz2[e - scaled.Base]));
        } else {
            const __m512d dz = _mm512_sub_pd(kz, _mm512_set1_pd(scaled.KZ[e - scaled.Base]));
            q = _mm512_add_pd(rho2[j], _mm512_mul_pd(dz, dz));
        }
        // 1 / sqrt(q) to about 2^-40: a 14-bit estimate and a second-order refinement.
        const __m512d y0 = _mm512_rsqrt14_pd(q);
        const __m512d r = _mm512_fnmadd_pd(_mm512_mul_pd(q, y0), y0, one);
        const __m512d y1 = _mm512_fmadd_pd(
            _mm512_mul_pd(y0, r), _mm512_fmadd_pd(r, _mm512_set1_pd(0.375), _mm512_set1_pd(0.5)), y0);
        const __m512d phase = _mm512_fmadd_pd(q, y1, phi);
        const __m512d frac =
            _mm512_and_pd(_mm512_reduce_pd(phase, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC), absMask);
        __mmask8 exact = _mm512_cmp_pd_mask(frac, _mm512_set1_pd(margin[j]), _CMP_NGE_UQ);
        if constexpr (Near) {
            exact |= _mm512_cmp_pd_mask(q, nearLimit, _CMP_LT_OQ);
        }
        if (exact == 0) [[likely]] {
            return TPath{_mm512_cvttpd_epi64(phase),
                         _mm512_mul_pd(_mm512_set1_pd(scaled.Strength[e - scaled.Base]), y1)};
        }
        __m512d inverse;
        const __m512d d = ExactDistance8(x, y, z, src[j], entries[e], inverse);
        return TPath{_mm512_cvttpd_epi64(_mm512_add_pd(_mm512_mul_pd(vk, d), phi)),
                     _mm512_mul_pd(_mm512_set1_pd(entries[e].S), inverse)};
    };
    PipelineRow(row, path, [&](const TPath& p) ZV_AVX512 { AddTurned8(p.Index, p.Amp, tab, sumS, sumC); });
}

template <bool Flat>
ZV_AVX512 void AddRowsAvx512(const TAreaBlock& g, const TAreaRow* rows, std::size_t count,
                             const TAreaSource* sources, const TAreaEntry* entries,
                             const TScaledEntries& scaled, double k) {
    const TQuarterSteps tab = LoadQuarterSteps();
    const __m512d vk = _mm512_set1_pd(k);
    for (std::size_t p = 0; p < g.N; p += 8) {
        // The last group repeats its first point in the lanes beyond the block.
        const __mmask8 lanes = g.N - p >= 8 ? 0xFF : static_cast<__mmask8>((1u << (g.N - p)) - 1);
        const __m512d x = _mm512_mask_loadu_pd(_mm512_set1_pd(g.X[p]), lanes, g.X + p);
        const __m512d y = _mm512_mask_loadu_pd(_mm512_set1_pd(g.Y[p]), lanes, g.Y + p);
        const __m512d z = _mm512_mask_loadu_pd(_mm512_set1_pd(g.Z[p]), lanes, g.Z + p);
        const __m512d kz = _mm512_mul_pd(z, vk);
        __m512d sumS = _mm512_maskz_loadu_pd(lanes, g.SinSum + p);
        __m512d sumC = _mm512_maskz_loadu_pd(lanes, g.CosSum + p);
        for (std::size_t i = 0; i < count; ++i) {
            if (rows[i].Near) {
                AddRow8<true, Flat>(rows[i], sources, entries, scaled, x, y, z, kz, vk, tab, sumS, sumC);
            } else {
                AddRow8<false, Flat>(rows[i], sources, entries, scaled, x, y, z, kz, vk, tab, sumS, sumC);
            }
        }
        _mm512_mask_storeu_pd(g.SinSum + p, lanes, sumS);
        _mm512_mask_storeu_pd(g.CosSum + p, lanes, sumC);
    }
}

ZV_AVX512 void AddAreaRowsAvx512(const TAreaBlock& g, const TAreaRow* rows, std::size_t count,
                                 const TAreaSource* sources, const TAreaEntry* entries, double k) {
    TScaledEntries scaled;
    ScaleEntries(g, rows, count, entries, k, scaled);
    if (scaled.Flat) {
        AddRowsAvx512<true>(g, rows, count, sources, entries, scaled, k);
    } else {
        AddRowsAvx512<false>(g, rows, count, sources, entries, scaled, k);
    }
}

#endif  // ZV_FAST_X86

}  // namespace

TAfcGrid MakeAfcGrid(const double* freq, int n) {
    TAfcGrid g;
    g.N = n;
    g.Steps = (n + 7) / 8;
    g.Freq.resize(static_cast<std::size_t>(g.Steps) * 8);
    const double last = freq[n - 1];
    const double lastStep = n > 1 ? freq[n - 1] - freq[n - 2] : 0.0;
    for (int i = 0; i < g.Steps * 8; ++i) {
        g.Freq[g.Slot(i)] = i < n ? freq[i] : last + (i - n + 1) * lastStep;
    }
    g.MaxFreq = 0.0;
    for (double f : g.Freq) {
        const double a = std::fabs(f);
        if (!(a <= g.MaxFreq)) {
            g.MaxFreq = std::isnan(a) ? HUGE_VAL : a;
        }
    }
    g.StepLo = HUGE_VAL;
    g.StepHi = -HUGE_VAL;
    for (int s = 1; s < g.Steps; ++s) {
        for (int l = 0; l < 8; ++l) {
            const double step =
                g.Freq[static_cast<std::size_t>(s) * 8 + l] - g.Freq[static_cast<std::size_t>(s - 1) * 8 + l];
            g.StepLo = std::fmin(g.StepLo, step);
            g.StepHi = std::fmax(g.StepHi, step);
        }
    }
    return g;
}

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

double AreaRowReachLimit(TSimdLevel level) {
    // The vector loops take the low bits of phases below 2^51 exactly; the plain loop converts
    // them to 32-bit integers.
    return level == TSimdLevel::Avx512 || level == TSimdLevel::Avx2 ? 0x1p51 : 0x1p30;
}

void AddAreaRows(TSimdLevel level, const TAreaBlock& block, const TAreaRow* rows, std::size_t count,
                 const TAreaSource* sources, const TAreaEntry* entries, double k) {
#if defined(ZV_FAST_X86)
    if (level == TSimdLevel::Avx512) {
        AddAreaRowsAvx512(block, rows, count, sources, entries, k);
        return;
    }
    if (level == TSimdLevel::Avx2) {
        AddAreaRowsAvx2(block, rows, count, sources, entries, k);
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i) {
        const TAreaRow& row = rows[i];
        for (std::uint32_t e = 0; e < row.Count; ++e) {
            const TAreaPath path = PathOf(sources[row.FirstSource + e % row.Sources], entries[row.First + e]);
            if (level == TSimdLevel::ScalarFma) {
                AddAreaPathFused(block, path, k);
            } else {
                AddAreaPathScalar<false>(block, path, k);
            }
        }
    }
}

}  // namespace fast_kernel

}  // namespace zv
