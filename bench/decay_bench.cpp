// Speed of the impulse response and its decay figures: a 6000 x 5000 x 3000 mm room with every wall
// at 0.9, one loudspeaker, 48 kHz, cutoff 500 Hz. The aims are under a second for the response and
// under half a second for the waterfall on a two-core machine. The fast kernel runs on every core; its
// helpers keep the benchmark's priority.
#include <benchmark/benchmark.h>

#include <atomic>

#include "bench_common.h"
#include "tune/decay.h"
#include "tune/impulse_response.h"
#include "tune/waterfall.h"

namespace {

using namespace zv;

TIrInput MakeInput(double wall, TSimdLevel simd) {
    TIrInput in;
    TRoomProject& p = in.Project;
    p.RoomX = 6000.0;
    p.RoomY = 5000.0;
    p.RoomZ = 3000.0;
    for (double& w : p.ReflW) {
        w = wall;
    }
    p.LS[0][0] = TLoudspeaker{1200.0, 900.0, 1500.0, 1.0, 0.0};
    p.Mic[0] = TMicrophone{4300.0, 3600.0, 1200.0};
    in.RateHz = 48000;
    in.CutoffHz = 500;
    in.Kernel = bench::Options(TKernel::Fast, -1, simd);
    return in;
}

// Arguments: walls in hundredths, the instruction set (0 widest, 1 plain, 3 AVX2, 4 AVX-512).
void BM_ImpulseResponse(benchmark::State& state) {
    const TIrInput input =
        MakeInput(static_cast<double>(state.range(0)) / 100.0, static_cast<TSimdLevel>(state.range(1)));
    TIrResult result;
    const std::atomic<bool> stop{false};
    for (auto _ : state) {
        const TIrOutcome outcome = ComputeImpulseResponse(input, result, nullptr, stop);
        benchmark::DoNotOptimize(outcome);
        benchmark::DoNotOptimize(result.Pressure.data());
    }
    state.counters["samples"] = static_cast<double>(result.Pressure.size());
}

BENCHMARK(BM_ImpulseResponse)
    ->ArgNames({"walls", "simd"})
    ->Args({90, 0})
    ->Args({90, 1})
    ->Args({70, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The decay figures of the walls-0.9 response (five bands: filters, Schroeder's integrals, fits).
void BM_DecayFigures(benchmark::State& state) {
    TIrResult result;
    const std::atomic<bool> stop{false};
    ComputeImpulseResponse(MakeInput(0.9, TSimdLevel::Auto), result, nullptr, stop);
    for (auto _ : state) {
        const TDecayFigures f = ComputeDecay(result.Pressure, result.RateHz);
        benchmark::DoNotOptimize(f.Bands.data());
    }
}

BENCHMARK(BM_DecayFigures)->Unit(benchmark::kMillisecond)->UseRealTime();

// The waterfall of the walls-0.9 response with the default view (20..300 Hz every 1 Hz, 40 spectra
// 10 ms apart through a 300 ms window). The aim is under half a second.
void BM_Waterfall(benchmark::State& state) {
    TIrResult result;
    const std::atomic<bool> stop{false};
    ComputeImpulseResponse(MakeInput(0.9, TSimdLevel::Auto), result, nullptr, stop);
    const std::size_t start = WaterfallStart(result.Pressure, result.RateHz);
    for (auto _ : state) {
        TWaterfall w;
        const bool done =
            ComputeWaterfall(result.Pressure, result.RateHz, start, TWaterfallOptions{}, w, stop);
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(w.LevelDb.data());
    }
}

BENCHMARK(BM_Waterfall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return zv::bench::Main(argc, argv);
}
