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
#include "engine/path_walk.h"

namespace zv {

namespace {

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

// Calls add(T, amp) for each loudspeaker's path to `image`: the time factor T (table steps per Hz)
// and the amplitude, formed the same way for both kernels (so their phase indices agree exactly).
template <class Add>
void AfcPaths(const TPathScene& scene, const TPathScene::TImage& image, double p, Add&& add) {
    scene.PathsTo(image, p,
                  [&](long double time, double amp) { add(static_cast<double>(time * 65.536L), amp); });
}

// Paths gathered per thread before they go to the vector loop.
constexpr std::size_t AfcBatch = 64;

// Sums the paths of each scene into acc[s][0..n). The scenes share the microphone and the room,
// and so the image walk; each scene's sums are those it would get alone.
bool SumFast(const TAfcInput& input, const TPathScene* scenes, std::size_t sceneCount, const double* freq,
             int n, TAfcPoint* const* acc, const std::function<void(int)>& progress,
             const std::atomic<bool>& stop) {
    const TImageBounds bounds = FindImageBounds(input.Project.ReflW, AfcThreshold);
    const TFastPathWalk walk(bounds, input.Project.ReflW, AfcThreshold);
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
            const TPathScene::TImage image = scenes[0].Image(va, vb, vc);
            for (std::size_t s = 0; s < sceneCount; ++s) {
                AfcPaths(scenes[s], image, p, [&](double T, double amp) { batch[s].push_back({T, amp}); });
                if (batch[s].size() >= AfcBatch) {
                    flush(s);
                }
            }
        };
        // One scene (every ComputeAfc) takes the walk without the loop over scenes.
        auto visitOne = [&](int va, int vb, int vc, double p) {
            std::vector<fast_kernel::TAfcPath>& one = batch[0];
            AfcPaths(scenes[0], scenes[0].Image(va, vb, vc), p, [&](double T, double amp) {
                one.push_back({T, amp});
            });
            if (one.size() >= AfcBatch) {
                flush(0);
            }
        };
        if (!(sceneCount == 1 ? walk.Slice(a, visitOne, stop) : walk.Slice(a, visit, stop))) {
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
TPathScene EmptyScene(const TAfcInput& input) {
    return MakePathScene(input.Project, input.GrLS, -1, input.SelMic, input.SpeedSound);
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
    const TPathScene scene = MakePathScene(project, input.GrLS, numLS, input.SelMic, input.SpeedSound);
    if (input.Kernel.Kernel == TKernel::Fast) {
        TAfcPoint* const accs[] = {acc};
        if (!SumFast(input, &scene, 1, freq, n, accs, progress, stop)) {
            return TAfcOutcome::Stopped;
        }
    } else {
        const double* sinT = trig.Sin.data();
        const double* cosT = trig.Cos.data();
        auto visit = [&](int a, int b, int c, double p) {
            AfcPaths(scene, scene.Image(a, b, c), p, [&](double T, double amp) {
                if (std::fabs(T) * maxFreq < 0x1p62) {
                    AddPathFast(T, amp, freq, n, sinT, cosT, acc);
                } else {
                    AddPathGeneral(T, amp, freq, n, sinT, cosT, acc);
                }
            });
        };
        const TImageBounds bounds = FindImageBounds(project.ReflW, AfcThreshold);
        if (!WalkPathsReference(bounds, project.ReflW, AfcThreshold, input.Kernel, visit, progress, stop)) {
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
        std::vector<TPathScene> scenes(sources.size(), EmptyScene(input));
        std::vector<TAfcPoint*> accs(sources.size());
        for (std::size_t s = 0; s < sources.size(); ++s) {
            const TLoudspeaker& ls = sources[s];
            if (ls.Amp != 0.0) {
                scenes[s].Sources[scenes[s].NumSources++] = TPathSource{ls.X, ls.Y, ls.Z, ls.Amp, ls.Delay};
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
