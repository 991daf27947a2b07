// What the vector loops of the fast kernels share: the instruction-set attributes their functions
// carry (each level is compiled into the same program and chosen at run time, ResolveSimd), the
// sine and cosine of phase indices four or eight at a time, and the turned-step evaluation both
// AVX-512 loops add their phasors with. Included only by the kernels' source files.
#pragma once

#include <array>
#include <cstdint>

#include "engine/fast_trig.h"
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

#if defined(ZV_FAST_X86)
#define ZV_FMA __attribute__((target("fma")))
#define ZV_AVX2 __attribute__((target("avx2,fma")))
#define ZV_AVX512 __attribute__((target("avx512f,avx512dq,avx512vl,avx2,fma")))
#else
#define ZV_FMA
#endif

namespace zv::fast_kernel {

#if defined(ZV_FAST_X86)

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

#endif  // ZV_FAST_X86

}  // namespace zv::fast_kernel
