// Speed of the tone-burst computation, reference kernel against fast kernel in the same run: a
// 6000 x 5000 x 3000 mm room, one loudspeaker, 10 periods of 50 Hz at 40 samples per period, all
// walls at the coefficient given in hundredths. A contribution is one image path at one sample
// time of its burst (400 per image). The aim for walls 0.9 is well under half a second.
// The fast kernel runs on every core; its helpers keep the benchmark's priority.
#include <atomic>
#include <string>

#include "bench_common.h"
#include "engine/burst_compute.h"

namespace {

using namespace zv;

TBurstInput MakeInput(double wall, TKernel kernel, TBurstWave wave, TSimdLevel simd) {
    TBurstInput in;
    TRoomProject& p = in.Project;
    p.RoomX = 6000.0;
    p.RoomY = 5000.0;
    p.RoomZ = 3000.0;
    for (double& w : p.ReflW) {
        w = wall;
    }
    p.LS[0][0] = TLoudspeaker{1200.0, 900.0, 1500.0, 1.0, 0.0};
    p.Mic[0] = TMicrophone{4300.0, 3600.0, 1200.0};
    in.SpeedSound = 343.0;
    in.FreqHz = 50.0;
    in.Periods = 10;
    in.Wave = wave;
    in.Kernel = bench::Options(kernel, -1, simd);
    return in;
}

// Arguments: kernel (0 fast, 1 reference), walls in hundredths, waveform (0 sine, 1 square), the
// fast kernel's instruction set (0 widest, 1 plain, 3 AVX2, 4 AVX-512).
void BM_ComputeBurst(benchmark::State& state) {
    const auto kernel = state.range(0) == 0 ? TKernel::Fast : TKernel::Reference;
    const auto walls = static_cast<int>(state.range(1));
    const auto wave = state.range(2) == 0 ? TBurstWave::Sine : TBurstWave::Square;
    const auto simd = static_cast<TSimdLevel>(state.range(3));
    const TBurstInput input = MakeInput(walls / 100.0, kernel, wave, simd);
    const bench::TImageCount images = bench::CountImages(input.Project.ReflW, BurstThreshold, input.Kernel);
    TBurstResult result;
    const std::atomic<bool> stop{false};
    const std::string name =
        bench::CaseName(std::string("burst ") + (wave == TBurstWave::Sine ? "sine" : "square") + " walls 0." +
                            std::to_string(walls),
                        simd);
    bench::Measure(state, name, kernel, images, 400.0, [&] {
        const TBurstOutcome outcome = ComputeBurst(input, result, nullptr, stop);
        benchmark::DoNotOptimize(outcome);
        benchmark::DoNotOptimize(result.Pressure.data());
    });
}

BENCHMARK(BM_ComputeBurst)
    ->ArgNames({"ref", "walls", "square", "simd"})
    ->Args({1, 90, 0, 0})
    ->Args({0, 90, 0, 0})
    ->Args({1, 90, 1, 0})
    ->Args({0, 90, 1, 0})
    ->Args({0, 90, 0, 1})
    ->Args({0, 90, 0, 3})
    ->Args({0, 90, 1, 1})
    ->Args({0, 90, 1, 3})
    ->Args({1, 70, 0, 0})
    ->Args({0, 70, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return zv::bench::Main(argc, argv);
}
