#include "engine/afc_compute.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/fast_kernels.h"
#include "engine/image_kernel.h"
#include "engine/image_slices.h"

namespace zv {

namespace {

// One sounding loudspeaker of the group, in loudspeaker order.
struct TSource {
    double X, Y, Z, Amp, Delay;
};

// Adds one path to the sums of n frequencies: amplitude amp, time factor T (table steps per Hz).
// The caller has made sure that |T * f| < 2^62 for every f, so PhaseIndex needs no range check.
inline void AddPathFast(double T, double amp, const double* freq, int n, const double* sinT,
                        const double* cosT, TAfcPoint* sums) {
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::uint16_t>(TruncExtendedProduct(T, freq[i]));
        sums[i].SinSum += sinT[k] * amp;
        sums[i].CosSum += cosT[k] * amp;
    }
}

// The same for time factors so large that some product leaves the int64 range.
void AddPathGeneral(double T, double amp, const double* freq, int n, const double* sinT, const double* cosT,
                    TAfcPoint* sums) {
    for (int i = 0; i < n; ++i) {
        const std::uint16_t k = PhaseIndex(T, freq[i]);
        sums[i].SinSum += sinT[k] * amp;
        sums[i].CosSum += cosT[k] * amp;
    }
}

// The microphone, the room and the sounding loudspeakers, with the time factor and amplitude of
// one path formed the same way for both kernels (so their phase indices agree exactly).
struct TAfcScene {
    TSource Sources[MaxLoudspeakers];
    int NumSources = 0;
    TMicrophone Mic{};
    double RoomX = 0, RoomY = 0, RoomZ = 0;
    long double Speed = 0;

    // The microphone's image (a, b, c).
    struct TImage {
        long double X, Y, Z;
    };
    TImage Image(int a, int b, int c) const {
        return TImage{MirrorCoord(a, RoomX, Mic.X), MirrorCoord(b, RoomY, Mic.Y),
                      MirrorCoord(c, RoomZ, Mic.Z)};
    }

    // Calls add(T, amp) for each loudspeaker's path to the microphone's image (a, b, c).
    template <class Add>
    void Paths(int a, int b, int c, double p, Add&& add) const {
        PathsTo(Image(a, b, c), p, add);
    }

    // The same for an image formed by Image (of this microphone in this room).
    template <class Add>
    void PathsTo(const TImage& image, double p, Add&& add) const {
        const long double xm = image.X;
        const long double ym = image.Y;
        const long double zm = image.Z;
        for (int j = 0; j < NumSources; ++j) {
            const TSource& s = Sources[j];
            const long double dx = s.X - xm;
            const long double dy = s.Y - ym;
            const long double dz = s.Z - zm;
            const double d = static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz));
            const double T = static_cast<double>((d / Speed + s.Delay) * 65.536L);
            const double dFloor = d < 10.0 ? 10.0 : d;
            add(T, static_cast<double>(static_cast<long double>(s.Amp) * p / dFloor));
        }
    }
};

// Paths gathered per thread before they go to the vector loop.
constexpr std::size_t AfcBatch = 64;

// Sums the paths of each scene into acc[s][0..n). The scenes share the microphone and the room,
// and so the image walk; each scene's sums are those it would get alone.
bool SumFast(const TAfcInput& input, const TAfcScene* scenes, std::size_t sceneCount, const double* freq,
             int n, TAfcPoint* const* acc, const std::function<void(int)>& progress,
             const std::atomic<bool>& stop) {
    const TRoomProject& project = input.Project;
    const TImageBounds bounds = FindImageBounds(project.ReflW, AfcThreshold);
    auto powers = std::make_unique<kernel_detail::TWallPowers>();
    kernel_detail::FillWallPowers(bounds, project.ReflW, *powers);
    const bool decrease = kernel_detail::WallPowersDecrease(bounds, *powers);
    const TSimdLevel level = ResolveSimd(input.Kernel.Simd);

    TSliceRunner runner(bounds, input.Kernel);
    // Batch s of thread t is entry t * sceneCount + s.
    std::vector<std::vector<fast_kernel::TAfcPath>> batches(static_cast<std::size_t>(runner.ThreadCount()) *
                                                            sceneCount);
    for (auto& batch : batches) {
        batch.reserve(AfcBatch + MaxLoudspeakers);
    }
    const fast_kernel::TAfcGrid grid = fast_kernel::MakeAfcGrid(freq, n);
    const std::size_t stride = grid.Size();
    auto work = [&](int a, int thread, double* partial) {
        std::vector<fast_kernel::TAfcPath>* batch =
            batches.data() + static_cast<std::size_t>(thread) * sceneCount;
        auto flush = [&](std::size_t s) {
            double* sinSum = partial + s * 2 * stride;
            fast_kernel::AddAfcPaths(level, batch[s].data(), batch[s].size(), grid, sinSum, sinSum + stride);
            batch[s].clear();
        };
        for (std::size_t s = 0; s < sceneCount; ++s) {
            batch[s].clear();
        }
        auto visit = [&](int va, int vb, int vc, double p) {
            const TAfcScene::TImage image = scenes[0].Image(va, vb, vc);
            for (std::size_t s = 0; s < sceneCount; ++s) {
                scenes[s].PathsTo(image, p, [&](double T, double amp) { batch[s].push_back({T, amp}); });
                if (batch[s].size() >= AfcBatch) {
                    flush(s);
                }
            }
        };
        // One scene (every ComputeAfc) takes the walk without the loop over scenes.
        auto visitOne = [&](int va, int vb, int vc, double p) {
            std::vector<fast_kernel::TAfcPath>& one = batch[0];
            scenes[0].Paths(va, vb, vc, p, [&](double T, double amp) { one.push_back({T, amp}); });
            if (one.size() >= AfcBatch) {
                flush(0);
            }
        };
        const bool walked =
            sceneCount == 1
                ? kernel_detail::EnumerateSlice(bounds, *powers, decrease, AfcThreshold, a, visitOne, stop)
                : kernel_detail::EnumerateSlice(bounds, *powers, decrease, AfcThreshold, a, visit, stop);
        if (!walked) {
            return false;
        }
        for (std::size_t s = 0; s < sceneCount; ++s) {
            flush(s);
        }
        return true;
    };
    auto merge = [&](const double* partial) {
        for (std::size_t s = 0; s < sceneCount; ++s) {
            const double* sinSum = partial + s * 2 * stride;
            for (int i = 0; i < n; ++i) {
                const std::size_t e = grid.Slot(i);
                acc[s][i].SinSum += sinSum[e];
                acc[s][i].CosSum += sinSum[stride + e];
            }
        }
    };
    return runner.Run(2 * stride * sceneCount, work, merge, progress, stop);
}

}  // namespace

void CheckGroup(int group) {
    if (group < 0 || group >= NumGroups) {
        throw std::out_of_range("loudspeaker group " + std::to_string(group) + " is outside 0.." +
                                std::to_string(NumGroups - 1));
    }
}

int HighestSoundingLoudspeaker(const TRoomProject& project, int group) {
    CheckGroup(group);
    int highest = -1;
    for (int i = 0; i < MaxLoudspeakers; ++i) {
        if (project.LS[i][group].Amp != 0.0) {
            highest = i;
        }
    }
    return highest;
}

namespace {

void CheckInput(const TAfcInput& input) {
    CheckGroup(input.GrLS);
    if (input.SelMic < 0 || input.SelMic >= MaxMicrophones) {
        throw std::out_of_range("microphone " + std::to_string(input.SelMic) + " is outside 0.." +
                                std::to_string(MaxMicrophones - 1));
    }
    if (input.LoFreq < 0 || input.HiFreq < input.LoFreq || input.HiFreq >= FreqTableSize) {
        throw std::out_of_range("frequency indices " + std::to_string(input.LoFreq) + ".." +
                                std::to_string(input.HiFreq) + " are outside 0.." +
                                std::to_string(FreqTableSize - 1));
    }
}

// The microphone and the room of `input`, with no loudspeakers yet.
TAfcScene EmptyScene(const TAfcInput& input) {
    TAfcScene scene;
    scene.Mic = input.Project.Mic[input.SelMic];
    scene.RoomX = input.Project.RoomX;
    scene.RoomY = input.Project.RoomY;
    scene.RoomZ = input.Project.RoomZ;
    scene.Speed = input.SpeedSound;
    return scene;
}

}  // namespace

TAfcOutcome ComputeAfc(const TAfcInput& input, const TTrigTables& trig,
                       std::array<TAfcPoint, FreqTableSize>& sums, TAfcResult& result,
                       const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    CheckInput(input);
    const TRoomProject& project = input.Project;
    const int numLS = HighestSoundingLoudspeaker(project, input.GrLS);
    if (project.RoomZ * project.RoomX * project.RoomY == 0.0) {
        return TAfcOutcome::NoRoom;
    }
    if (numLS == -1) {
        return TAfcOutcome::NoLoudspeakers;
    }

    const int lo = input.LoFreq;
    const int n = input.HiFreq - input.LoFreq + 1;
    const double* freq = input.Freq.data() + lo;
    TAfcPoint* acc = sums.data() + lo;
    for (int i = 0; i < n; ++i) {
        acc[i] = TAfcPoint{};
    }
    // The largest |f| (infinite if some f is not a number): a path whose |T| * maxFreq stays
    // below 2^62 takes the fast loop.
    double maxFreq = 0.0;
    for (int i = 0; i < n; ++i) {
        const double f = std::fabs(freq[i]);
        if (!(f <= maxFreq)) {
            maxFreq = std::isnan(f) ? HUGE_VAL : f;
        }
    }

    // Loudspeakers with Amp 0 add nothing and are left out.
    TAfcScene scene = EmptyScene(input);
    for (int j = 0; j <= numLS; ++j) {
        const TLoudspeaker& s = project.LS[j][input.GrLS];
        if (s.Amp != 0.0) {
            scene.Sources[scene.NumSources++] = TSource{s.X, s.Y, s.Z, s.Amp, s.Delay};
        }
    }

    auto report = [&](int percent) {
        if (progress) {
            progress(percent);
        }
    };
    if (input.Kernel.Kernel == TKernel::Fast) {
        TAfcPoint* const accs[] = {acc};
        if (!SumFast(input, &scene, 1, freq, n, accs, progress, stop)) {
            return TAfcOutcome::Stopped;
        }
    } else {
        const double* sinT = trig.Sin.data();
        const double* cosT = trig.Cos.data();
        auto visit = [&](int a, int b, int c, double p) {
            scene.Paths(a, b, c, p, [&](double T, double amp) {
                if (std::fabs(T) * maxFreq < 0x1p62) {
                    AddPathFast(T, amp, freq, n, sinT, cosT, acc);
                } else {
                    AddPathGeneral(T, amp, freq, n, sinT, cosT, acc);
                }
            });
        };
        const TImageBounds bounds = FindImageBounds(project.ReflW, AfcThreshold);
        if (input.Kernel.OuterLimit >= 0) {
            if (!EnumerateCentralSlices(bounds, project.ReflW, AfcThreshold, input.Kernel, visit, stop)) {
                return TAfcOutcome::Stopped;
            }
        } else if (!EnumerateImages(bounds, project.ReflW, AfcThreshold, visit, report, stop)) {
            return TAfcOutcome::Stopped;
        }
    }

    for (int i = lo; i <= input.HiFreq; ++i) {
        const TAfcPoint& sum = sums[i];
        // Where every path cancels exactly the level would be -inf; such a frequency gets the
        // finite floor instead so that the result stays usable.
        const bool silent = sum.SinSum == 0.0 && sum.CosSum == 0.0;
        result.Level[i] = silent ? SilentLevelDb : LevelDb(sum.SinSum, sum.CosSum);
        result.Phase[i] = PhaseOf(sum.SinSum, sum.CosSum);
        result.FullPhase[i] = FullPhaseOf(sum.SinSum, sum.CosSum);
    }
    double max = result.Level[lo];
    double min = result.Level[lo];
    for (int i = lo; i <= input.HiFreq; ++i) {
        if (max < result.Level[i]) {
            max = result.Level[i];
        }
        if (min > result.Level[i]) {
            min = result.Level[i];
        }
    }
    result.Max = max;
    result.Min = min;
    return TAfcOutcome::Done;
}

TAfcOutcome ComputeAfcSources(const TAfcInput& input, const std::vector<TLoudspeaker>& sources,
                              const TTrigTables& trig, std::vector<TAfcPoint>& sums,
                              const std::atomic<bool>& stop) {
    CheckInput(input);
    const TRoomProject& project = input.Project;
    if (project.RoomZ * project.RoomX * project.RoomY == 0.0) {
        return TAfcOutcome::NoRoom;
    }
    const int n = input.HiFreq - input.LoFreq + 1;
    const auto points = static_cast<std::size_t>(n);
    std::vector<TAfcPoint> out(sources.size() * points);
    if (input.Kernel.Kernel == TKernel::Reference) {
        // One whole computation per source, the source as the group's only loudspeaker.
        auto one = std::make_unique<TAfcInput>(input);
        for (auto& ls : one->Project.LS) {
            ls[input.GrLS] = TLoudspeaker{};
        }
        auto scratch = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
        auto result = std::make_unique<TAfcResult>();
        for (std::size_t s = 0; s < sources.size(); ++s) {
            if (sources[s].Amp == 0.0) {
                continue;
            }
            one->Project.LS[0][input.GrLS] = sources[s];
            const TAfcOutcome outcome = ComputeAfc(*one, trig, *scratch, *result, {}, stop);
            if (outcome != TAfcOutcome::Done) {
                return outcome;
            }
            std::copy_n(scratch->begin() + input.LoFreq, n,
                        out.begin() + static_cast<std::ptrdiff_t>(s * points));
        }
    } else if (!sources.empty()) {
        std::vector<TAfcScene> scenes(sources.size(), EmptyScene(input));
        std::vector<TAfcPoint*> accs(sources.size());
        for (std::size_t s = 0; s < sources.size(); ++s) {
            const TLoudspeaker& ls = sources[s];
            if (ls.Amp != 0.0) {
                scenes[s].Sources[scenes[s].NumSources++] = TSource{ls.X, ls.Y, ls.Z, ls.Amp, ls.Delay};
            }
            accs[s] = out.data() + s * points;
        }
        if (!SumFast(input, scenes.data(), scenes.size(), input.Freq.data() + input.LoFreq, n, accs.data(),
                     {}, stop)) {
            return TAfcOutcome::Stopped;
        }
    }
    sums = std::move(out);
    return TAfcOutcome::Done;
}

}  // namespace zv
