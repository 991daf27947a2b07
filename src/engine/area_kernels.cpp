// The map's inner loops (fast_kernels.h): plain code, AVX2 and AVX-512.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/fast_kernels.h"
#include "engine/fast_simd.h"

namespace zv::fast_kernel {

namespace {

// One path of the map: an image at (X, Y, Z) with strength S and delay phase Phi.
struct TAreaPath {
    double X, Y, Z, S, Phi;
};

TAreaPath PathOf(const TAreaSource& source, const TAreaEntry& entry) {
    return TAreaPath{source.X, source.Y, entry.Z, entry.S, source.Phi};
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

}  // namespace zv::fast_kernel
