// Speed of the frequency-response computation, reference kernel against fast kernel in the same
// run: a 5000 x 4000 x 3000 mm room, one loudspeaker, the default grid (401 frequencies,
// 10..500 Hz linear), all walls at the coefficient given in hundredths. A contribution is one
// image x loudspeaker x frequency. Walls 0.99 (1.7e11 contributions) are measured on a central
// slice of the outer image index (|a| <= 4 for the reference, |a| <= 12 for the fast kernel, so
// that its threads share out the slices about as evenly as in the whole computation) and scaled
// to the whole computation ("whole_s").
// The fast kernel runs on every core; its helpers keep the benchmark's priority.
// The short-grid case is one response of the subwoofer placement search: a 6100 x 7300 x 2700 mm
// room, walls 0.9, 20..80 Hz at 24 points per octave (49 frequencies), on one thread.
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "bench_common.h"
#include "engine/afc_compute.h"
#include "engine/freq_grid.h"
#include "engine/trig_tables.h"

namespace {

using namespace zv;

std::unique_ptr<TAfcInput> MakeInput(double wall, TKernel kernel, int outerLimit, TSimdLevel simd) {
    auto in = std::make_unique<TAfcInput>();
    TRoomProject& p = in->Project;
    p.RoomX = 5000.0;
    p.RoomY = 4000.0;
    p.RoomZ = 3000.0;
    for (double& w : p.ReflW) {
        w = wall;
    }
    p.LS[0][0] = TLoudspeaker{1200.0, 900.0, 1500.0, 1.0, 0.0};
    p.Mic[0] = TMicrophone{3700.0, 2600.0, 1200.0};
    in->SpeedSound = 343.0;
    in->LoFreq = 0;
    in->HiFreq = 400;
    BuildFreqGrid(10, 500, 400, false, in->Freq.data());
    in->Kernel = bench::Options(kernel, outerLimit, simd);
    return in;
}

// Arguments: kernel (0 fast, 1 reference), walls in hundredths, outer limit (-1 = whole), the fast
// kernel's instruction set (0 widest, 1 plain, 2 plain with fused multiply-add, 3 AVX2,
// 4 AVX-512).
void BM_ComputeAfc(benchmark::State& state) {
    const auto kernel = state.range(0) == 0 ? TKernel::Fast : TKernel::Reference;
    const auto walls = static_cast<int>(state.range(1));
    const auto simd = static_cast<TSimdLevel>(state.range(3));
    const auto input = MakeInput(walls / 100.0, kernel, static_cast<int>(state.range(2)), simd);
    const bench::TImageCount images = bench::CountImages(input->Project.ReflW, AfcThreshold, input->Kernel);
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto result = std::make_unique<TAfcResult>();
    const std::atomic<bool> stop{false};
    const std::function<void(int)> progress = [](int) {};
    const std::string name = bench::CaseName("afc walls 0." + std::to_string(walls), simd);
    bench::Measure(state, name, kernel, images, 401.0, [&] {
        const TAfcOutcome outcome = ComputeAfc(*input, bench::Trig(), *sums, *result, progress, stop);
        benchmark::DoNotOptimize(outcome);
        benchmark::DoNotOptimize(result->Level.data());
    });
}

BENCHMARK(BM_ComputeAfc)
    ->ArgNames({"ref", "walls", "slice", "simd"})
    ->Args({1, 70, -1, 0})
    ->Args({0, 70, -1, 0})
    ->Args({1, 90, -1, 0})
    ->Args({0, 90, -1, 0})
    ->Args({1, 95, -1, 0})
    ->Args({0, 95, -1, 0})
    ->Args({1, 99, 4, 0})
    ->Args({0, 99, 12, 0})
    ->Args({1, 90, -1, 1})
    ->Args({0, 90, -1, 1})
    ->Args({1, 90, -1, 2})
    ->Args({0, 90, -1, 2})
    ->Args({1, 90, -1, 3})
    ->Args({0, 90, -1, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::unique_ptr<TAfcInput> MakeShortInput(TKernel kernel, TSimdLevel simd) {
    auto in = std::make_unique<TAfcInput>();
    TRoomProject& p = in->Project;
    p.RoomX = 6100.0;
    p.RoomY = 7300.0;
    p.RoomZ = 2700.0;
    for (double& w : p.ReflW) {
        w = 0.9;
    }
    p.LS[0][0] = TLoudspeaker{300.0, 450.0, 250.0, 1.0, 0.0};
    p.Mic[0] = TMicrophone{3050.0, 4400.0, 1100.0};
    in->SpeedSound = 343.0;
    constexpr int Steps = 48;  // two octaves at 24 points per octave
    in->LoFreq = 0;
    in->HiFreq = Steps;
    for (int k = 0; k < Steps; ++k) {
        in->Freq[static_cast<std::size_t>(k)] = 20.0 * std::exp2(2.0 * k / Steps);
    }
    in->Freq[Steps] = 80.0;
    in->Kernel = bench::Options(kernel, -1, simd);
    in->Kernel.Threads = 1;
    return in;
}

// Arguments: kernel (0 fast, 1 reference), the fast kernel's instruction set as above.
void BM_ComputeAfcShort(benchmark::State& state) {
    const auto kernel = state.range(0) == 0 ? TKernel::Fast : TKernel::Reference;
    const auto simd = static_cast<TSimdLevel>(state.range(1));
    const auto input = MakeShortInput(kernel, simd);
    const bench::TImageCount images = bench::CountImages(input->Project.ReflW, AfcThreshold, input->Kernel);
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto result = std::make_unique<TAfcResult>();
    const std::atomic<bool> stop{false};
    const std::function<void(int)> progress = [](int) {};
    const std::string name = bench::CaseName("afc short grid 49", simd);
    bench::Measure(state, name, kernel, images, 49.0, [&] {
        const TAfcOutcome outcome = ComputeAfc(*input, bench::Trig(), *sums, *result, progress, stop);
        benchmark::DoNotOptimize(outcome);
        benchmark::DoNotOptimize(result->Level.data());
    });
}

BENCHMARK(BM_ComputeAfcShort)
    ->ArgNames({"ref", "simd"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 3})
    ->Args({0, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return zv::bench::Main(argc, argv);
}
