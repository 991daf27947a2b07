#include "engine/area_compute.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZV_AREA_X86 1
#endif

#include "engine/fast_kernels.h"
#include "engine/fast_trig.h"
#include "engine/image_kernel.h"
#include "engine/image_slices.h"

namespace zv {

namespace {

// One sounding loudspeaker of the group, in loudspeaker order.
struct TSource {
    double X, Y, Z, Amp;
    double Phi;  // 65.536 * Delay * Freq, table steps
};

// A pair of phasor sums, and equally a pair of table entries (sine, cosine).
struct TPair {
    double Sin, Cos;
};

// The grid in structure-of-arrays form and the scratch of one computation; the arrays hold one
// entry per grid point, in grid order.
struct TPlane {
    const double* X;
    const double* Y;
    const double* Z;
    std::size_t N;
    TPair* Sums;
    std::int32_t* Index;  // scratch: phase index per point
    double* Amp;          // scratch: amplitude per point
};

// One image of one loudspeaker: strength S (Amp * product) at (Xi, Yi, Zi), delay phase Phi.
struct TImagePath {
    double Xi, Yi, Zi, S, Phi;
};

enum class TIsa { Scalar, Sse2, Avx };

TIsa ChooseIsa(TAreaSimd wanted) {
#if defined(ZV_AREA_X86)
    const bool avx = __builtin_cpu_supports("avx");
    switch (wanted) {
        case TAreaSimd::Scalar:
            return TIsa::Scalar;
        case TAreaSimd::Sse2:
            return TIsa::Sse2;
        case TAreaSimd::Avx:
        case TAreaSimd::Auto:
            return avx ? TIsa::Avx : TIsa::Sse2;
    }
#endif
    (void)wanted;
    return TIsa::Scalar;
}

inline double Distance(const TPlane& g, std::size_t p, const TImagePath& im) {
    const double dx = g.X[p] - im.Xi;
    const double dy = g.Y[p] - im.Yi;
    const double dz = g.Z[p] - im.Zi;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Phase index and amplitude of the path at points from..N - 1, for |k * d + phi| < 2^31. Every
// variant below performs the same IEEE operations per point in the same order (no fused
// multiply-add), so they agree bit for bit.
void TermsScalar(const TPlane& g, const TImagePath& im, double k, std::size_t from) {
    for (std::size_t p = from; p < g.N; ++p) {
        const double d = Distance(g, p, im);
        g.Index[p] = static_cast<std::int32_t>(k * d + im.Phi);
        g.Amp[p] = im.S / (d < 10.0 ? 10.0 : d);
    }
}

#if defined(ZV_AREA_X86)
// The same two points at a time, from `from`; returns the first point left over.
std::size_t TermsSse2(const TPlane& g, const TImagePath& im, double k, std::size_t from) {
    const __m128d xi = _mm_set1_pd(im.Xi);
    const __m128d yi = _mm_set1_pd(im.Yi);
    const __m128d zi = _mm_set1_pd(im.Zi);
    const __m128d vk = _mm_set1_pd(k);
    const __m128d phi = _mm_set1_pd(im.Phi);
    const __m128d s = _mm_set1_pd(im.S);
    const __m128d floor = _mm_set1_pd(10.0);
    std::size_t p = from;
    for (; p + 2 <= g.N; p += 2) {
        const __m128d dx = _mm_sub_pd(_mm_loadu_pd(g.X + p), xi);
        const __m128d dy = _mm_sub_pd(_mm_loadu_pd(g.Y + p), yi);
        const __m128d dz = _mm_sub_pd(_mm_loadu_pd(g.Z + p), zi);
        const __m128d d =
            _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(g.Index + p),
                         _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(vk, d), phi)));
        _mm_storeu_pd(g.Amp + p, _mm_div_pd(s, _mm_max_pd(d, floor)));
    }
    return p;
}

// The same four points at a time, from point 0; returns the first point left over.
__attribute__((target("avx"))) std::size_t TermsAvx(const TPlane& g, const TImagePath& im, double k) {
    const __m256d xi = _mm256_set1_pd(im.Xi);
    const __m256d yi = _mm256_set1_pd(im.Yi);
    const __m256d zi = _mm256_set1_pd(im.Zi);
    const __m256d vk = _mm256_set1_pd(k);
    const __m256d phi = _mm256_set1_pd(im.Phi);
    const __m256d s = _mm256_set1_pd(im.S);
    const __m256d floor = _mm256_set1_pd(10.0);
    std::size_t p = 0;
    for (; p + 4 <= g.N; p += 4) {
        const __m256d dx = _mm256_sub_pd(_mm256_loadu_pd(g.X + p), xi);
        const __m256d dy = _mm256_sub_pd(_mm256_loadu_pd(g.Y + p), yi);
        const __m256d dz = _mm256_sub_pd(_mm256_loadu_pd(g.Z + p), zi);
        const __m256d d = _mm256_sqrt_pd(_mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g.Index + p),
                         _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(vk, d), phi)));
        _mm256_storeu_pd(g.Amp + p, _mm256_div_pd(s, _mm256_max_pd(d, floor)));
    }
    return p;
}
#endif

// Adds the path to every point, for |k * d + phi| < 2^31 at every point: first the phase indices
// and amplitudes of all points, then the table look-ups.
void AddImageNear(const TPlane& g, const TImagePath& im, double k, TIsa isa, const TPair* table) {
    std::size_t p = 0;
#if defined(ZV_AREA_X86)
    if (isa == TIsa::Avx) {
        p = TermsAvx(g, im, k);
    }
    if (isa != TIsa::Scalar) {
        p = TermsSse2(g, im, k, p);
    }
#else
    (void)isa;
#endif
    TermsScalar(g, im, k, p);

    TPair* sums = g.Sums;
    const std::int32_t* index = g.Index;
    const double* amp = g.Amp;
    for (std::size_t q = 0; q < g.N; ++q) {
        const TPair& t = table[static_cast<std::uint16_t>(index[q])];
#if defined(ZV_AREA_X86)
        // Sine and cosine sum in one register: the same two products and sums as below.
        const __m128d sum = _mm_loadu_pd(&sums[q].Sin);
        _mm_storeu_pd(&sums[q].Sin, _mm_add_pd(sum, _mm_mul_pd(_mm_loadu_pd(&t.Sin), _mm_set1_pd(amp[q]))));
#else
        sums[q].Sin += t.Sin * amp[q];
        sums[q].Cos += t.Cos * amp[q];
#endif
    }
}

// The same for |k * d + phi| < 2^63 at every point.
void AddImageFar(const TPlane& g, const TImagePath& im, double k, const TPair* table) {
    for (std::size_t p = 0; p < g.N; ++p) {
        const double d = Distance(g, p, im);
        const TPair& t = table[static_cast<std::uint16_t>(static_cast<std::int64_t>(k * d + im.Phi))];
        const double amp = im.S / (d < 10.0 ? 10.0 : d);
        g.Sums[p].Sin += t.Sin * amp;
        g.Sums[p].Cos += t.Cos * amp;
    }
}

// The same for any phase, also beyond the int64 range or not finite.
void AddImageGeneral(const TPlane& g, const TImagePath& im, double k, const TPair* table) {
    for (std::size_t p = 0; p < g.N; ++p) {
        const double d = Distance(g, p, im);
        const TPair& t = table[PhaseIndex(k * d + im.Phi, 1.0)];
        const double amp = im.S / (d < 10.0 ? 10.0 : d);
        g.Sums[p].Sin += t.Sin * amp;
        g.Sums[p].Cos += t.Cos * amp;
    }
}

// The larger of |v - lo| and |v - hi|.
double Farthest(double v, double lo, double hi) {
    const double a = std::fabs(v - lo);
    const double b = std::fabs(v - hi);
    return a > b ? a : b;
}

// Grid points per block of the fast kernel: a stop request is seen after each block.
constexpr std::size_t AreaBlockPoints = 1024;
// Paths gathered per thread before they pass over the grid.
constexpr std::size_t AreaBatch = 256;

// Adds a path whose phase may exceed the vector loop's range: the index as the reference forms it
// (PhaseIndex beyond the int64 range), sine and cosine computed from it with separate
// multiplications and additions (this file is built for processors without fused multiply-add).
void AddFarPath(const fast_kernel::TAreaBlock& g, const fast_kernel::TAreaSource& src,
                const fast_kernel::TAreaEntry& entry, double k) {
    for (std::size_t p = 0; p < g.N; ++p) {
        const double dx = g.X[p] - src.X;
        const double dy = g.Y[p] - src.Y;
        const double dz = g.Z[p] - entry.Z;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double x = k * d + src.Phi;
        const std::uint16_t index = src.Reach < 0x1p62
                                        ? static_cast<std::uint16_t>(static_cast<std::int64_t>(x))
                                        : PhaseIndex(x, 1.0);
        double s, c;
        fast_trig::SinCos<false>(index, s, c);
        const double amp = entry.S / (d < 10.0 ? 10.0 : d);
        g.SinSum[p] += amp * s;
        g.CosSum[p] += amp * c;
    }
}

// One thread's images for the fast kernel: the row (a, b) being visited, as its c values and
// products, and the finished rows with their loudspeakers and entries.
struct TRowBatch {
    int A = 0;
    int B = 0;
    std::vector<std::pair<int, double>> Row;
    std::vector<fast_kernel::TAreaRow> Rows;
    std::vector<fast_kernel::TAreaSource> Sources;
    std::vector<fast_kernel::TAreaEntry> Entries;
    std::vector<bool> Far;  // per row: a phase may leave the vector loop's range

    void Clear() {
        Rows.clear();
        Sources.clear();
        Entries.clear();
        Far.clear();
    }
};

}  // namespace

TAreaOutcome ComputeArea(const TAreaInput& input, const TTrigTables& trig, TAreaResult& result,
                         const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    const TRoomProject& project = input.Project;
    const int numLS = HighestSoundingLoudspeaker(project, input.GrLS);
    const std::size_t n = input.X.Size();
    if (project.RoomX * project.RoomY * project.RoomZ == 0.0 || n == 0) {
        return TAreaOutcome::NoRoom;
    }
    if (numLS == -1) {
        return TAreaOutcome::NoLoudspeakers;
    }

    const double freq = input.Freq;
    const double k = 65.536 * freq / input.SpeedSound;  // table steps per mm of path

    // Loudspeakers with Amp 0 add nothing and are left out.
    TSource sources[MaxLoudspeakers];
    int numSources = 0;
    for (int j = 0; j <= numLS; ++j) {
        const TLoudspeaker& ls = project.LS[j][input.GrLS];
        if (ls.Amp != 0.0) {
            sources[numSources++] = TSource{ls.X, ls.Y, ls.Z, ls.Amp, 65.536 * ls.Delay * freq};
        }
    }

    // The pairs of sums and the reference kernel's scratch, in grid order; the extremes of the
    // grid's coordinates.
    const bool fast = input.Kernel.Kernel == TKernel::Fast;
    std::vector<TPair> sums(n, TPair{0.0, 0.0});
    std::vector<std::int32_t> index(fast ? 0 : n);
    std::vector<double> amp(fast ? 0 : n);
    const TPlane plane{input.X.Data(), input.Y.Data(), input.Z.Data(), n,
                       sums.data(),    index.data(),   amp.data()};
    double lo[3] = {plane.X[0], plane.Y[0], plane.Z[0]};
    double hi[3] = {lo[0], lo[1], lo[2]};
    for (std::size_t p = 0; p < n; ++p) {
        const double v[3] = {plane.X[p], plane.Y[p], plane.Z[p]};
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = std::fmin(lo[axis], v[axis]);
            hi[axis] = std::fmax(hi[axis], v[axis]);
        }
    }

    auto report = [&](int percent) {
        if (progress) {
            progress(percent);
        }
    };
    const TImageBounds bounds = FindImageBounds(project.ReflW, AreaThreshold);
    const double roomX = project.RoomX;
    const double roomY = project.RoomY;
    const double roomZ = project.RoomZ;
    // No point of the grid is farther from an image than the far corner of the grid's box, and
    // none nearer than the box itself; the limits keep a margin for rounding, and a bound that is
    // not a number takes the general loops.
    auto reachOf = [&](double fx, double fy, double fz, double phi) {
        return std::fabs(k) * std::sqrt(fx * fx + fy * fy + fz * fz) + std::fabs(phi);
    };
    if (fast) {
        auto powers = std::make_unique<kernel_detail::TWallPowers>();
        kernel_detail::FillWallPowers(bounds, project.ReflW, *powers);
        const bool decrease = kernel_detail::WallPowersDecrease(bounds, *powers);
        const TSimdLevel level = ResolveSimd(input.Kernel.Simd);
        const double reachLimit = fast_kernel::AreaRowReachLimit(level);
        TSliceRunner runner(bounds, input.Kernel);
        static_assert(MaxLoudspeakers <= fast_kernel::MaxRowSources);
        std::vector<TRowBatch> batches(static_cast<std::size_t>(runner.ThreadCount()));
        for (TRowBatch& batch : batches) {
            batch.Row.reserve(AreaBatch);
            batch.Entries.reserve(2 * AreaBatch + MaxLoudspeakers);
        }
        // Turns the images of the row being visited into a row of the batch.
        auto closeRow = [&](TRowBatch& batch) {
            if (batch.Row.empty()) {
                return;
            }
            fast_kernel::TAreaRow row{};
            row.FirstSource = static_cast<std::uint32_t>(batch.Sources.size());
            row.Sources = static_cast<std::uint32_t>(numSources);
            row.First = static_cast<std::uint32_t>(batch.Entries.size());
            row.Count = static_cast<std::uint32_t>(batch.Row.size()) * row.Sources;
            double fz[MaxLoudspeakers] = {};
            for (const auto& [c, product] : batch.Row) {
                for (int j = 0; j < numSources; ++j) {
                    const double z = MirrorCoord(c, roomZ, sources[j].Z);
                    batch.Entries.push_back(fast_kernel::TAreaEntry{z, sources[j].Amp * product});
                    fz[j] = std::fmax(fz[j], Farthest(z, lo[2], hi[2]));
                }
            }
            bool far = false;
            for (int j = 0; j < numSources; ++j) {
                fast_kernel::TAreaSource src{};
                src.X = MirrorCoord(batch.A, roomX, sources[j].X);
                src.Y = MirrorCoord(batch.B, roomY, sources[j].Y);
                src.Phi = sources[j].Phi;
                src.Reach =
                    reachOf(Farthest(src.X, lo[0], hi[0]), Farthest(src.Y, lo[1], hi[1]), fz[j], src.Phi);
                far = far || !(src.Reach < reachLimit);
                const double nx = std::fmax(std::fmax(lo[0] - src.X, src.X - hi[0]), 0.0);
                const double ny = std::fmax(std::fmax(lo[1] - src.Y, src.Y - hi[1]), 0.0);
                row.Near = row.Near || !(nx * nx + ny * ny >= 101.0);
                batch.Sources.push_back(src);
            }
            batch.Rows.push_back(row);
            batch.Far.push_back(far);
            batch.Row.clear();
        };
        // Passes the gathered rows over the grid, block by block, in order; false when stopped.
        auto flush = [&](TRowBatch& batch, double* partial) {
            const std::vector<fast_kernel::TAreaRow>& rows = batch.Rows;
            for (std::size_t from = 0; from < n; from += AreaBlockPoints) {
                if (stop.load(std::memory_order_relaxed)) {
                    return false;
                }
                const std::size_t count = std::min(AreaBlockPoints, n - from);
                const fast_kernel::TAreaBlock block{plane.X + from, plane.Y + from, plane.Z + from,
                                                    count,          partial + from, partial + n + from};
                for (std::size_t i = 0; i < rows.size();) {
                    std::size_t vector = i;  // the rows from i on that the vector loops take
                    while (vector < rows.size() && !batch.Far[vector]) {
                        ++vector;
                    }
                    fast_kernel::AddAreaRows(level, block, rows.data() + i, vector - i, batch.Sources.data(),
                                             batch.Entries.data(), k);
                    if (vector < rows.size()) {
                        const fast_kernel::TAreaRow& row = rows[vector];
                        for (std::uint32_t e = 0; e < row.Count; ++e) {
                            AddFarPath(block, batch.Sources[row.FirstSource + e % row.Sources],
                                       batch.Entries[row.First + e], k);
                        }
                        ++vector;
                    }
                    i = vector;
                }
            }
            batch.Clear();
            return true;
        };
        auto work = [&](int a, int thread, double* partial) {
            TRowBatch& batch = batches[static_cast<std::size_t>(thread)];
            batch.Row.clear();
            batch.Clear();
            bool stopped = false;
            auto visit = [&](int va, int vb, int vc, double product) {
                if (stopped) {
                    return;
                }
                if (va != batch.A || vb != batch.B) {
                    closeRow(batch);
                    batch.A = va;
                    batch.B = vb;
                }
                batch.Row.emplace_back(vc, product);
                if (batch.Entries.size() + batch.Row.size() * static_cast<std::size_t>(numSources) >=
                    AreaBatch) {
                    closeRow(batch);
                    stopped = !flush(batch, partial);
                }
            };
            if (!kernel_detail::EnumerateSlice(bounds, *powers, decrease, AreaThreshold, a, visit, stop) ||
                stopped) {
                return false;
            }
            closeRow(batch);
            return flush(batch, partial);
        };
        auto merge = [&](const double* partial) {
            for (std::size_t p = 0; p < n; ++p) {
                sums[p].Sin += partial[p];
                sums[p].Cos += partial[n + p];
            }
        };
        if (!runner.Run(2 * n, work, merge, report, stop)) {
            return TAreaOutcome::Stopped;
        }
    } else {
        const TIsa isa = ChooseIsa(input.Simd);
        // Sine and cosine side by side, so that a look-up touches one cache line.
        std::vector<TPair> table(TrigTableSize);
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i] = TPair{trig.Sin[i], trig.Cos[i]};
        }
        const TPair* pairs = table.data();
        auto visit = [&](int a, int b, int c, double product) {
            for (int j = 0; j < numSources; ++j) {
                const TSource& src = sources[j];
                const TImagePath im{MirrorCoord(a, roomX, src.X), MirrorCoord(b, roomY, src.Y),
                                    MirrorCoord(c, roomZ, src.Z), src.Amp * product, src.Phi};
                const double reach = reachOf(Farthest(im.Xi, lo[0], hi[0]), Farthest(im.Yi, lo[1], hi[1]),
                                             Farthest(im.Zi, lo[2], hi[2]), src.Phi);
                if (reach < 0x1p30) {
                    AddImageNear(plane, im, k, isa, pairs);
                } else if (reach < 0x1p62) {
                    AddImageFar(plane, im, k, pairs);
                } else {
                    AddImageGeneral(plane, im, k, pairs);
                }
            }
        };
        if (input.Kernel.OuterLimit >= 0) {
            if (!EnumerateCentralSlices(bounds, project.ReflW, AreaThreshold, input.Kernel, visit, stop)) {
                return TAreaOutcome::Stopped;
            }
        } else if (!EnumerateImages(bounds, project.ReflW, AreaThreshold, visit, report, stop)) {
            return TAreaOutcome::Stopped;
        }
    }

    result.Level.Resize(input.X.Columns, input.X.Rows);
    double* level = result.Level.Data();
    for (std::size_t p = 0; p < n; ++p) {
        // Where every path cancels exactly the level would be -inf; such a point gets the finite
        // floor instead so that the extremes and the image stay usable.
        const TPair& sum = sums[p];
        const bool silent = sum.Sin == 0.0 && sum.Cos == 0.0;
        level[p] = silent ? SilentLevelDb : LevelDb(sum.Sin, sum.Cos);
    }
    double max = level[0];
    double min = level[0];
    for (std::size_t p = 0; p < n; ++p) {
        if (level[p] > max) {
            max = level[p];
        }
        if (level[p] < min) {
            min = level[p];
        }
    }
    result.Max = max;
    result.Min = min;
    return TAreaOutcome::Done;
}

}  // namespace zv
