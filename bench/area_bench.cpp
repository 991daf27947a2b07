// Speed of the interference-map computation: a 6000 x 4000 x 3000 mm room, one loudspeaker, a
// horizontal plane of 4700 points (84 x 56) at 1500 mm, 250 Hz, all walls at the coefficient given
// as the first benchmark argument in hundredths; the second argument is the instruction set of the
// grid-point loop (0 the widest available, 1 plain, 2 SSE2, 3 AVX). A contribution is one image x
// loudspeaker x grid point.
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>

#include "engine/area_compute.h"
#include "engine/area_grid.h"
#include "engine/image_kernel.h"
#include "engine/trig_tables.h"

namespace {

using namespace zv;

const TTrigTables& Trig() {
    static const std::unique_ptr<TTrigTables> tables = [] {
        auto t = std::make_unique<TTrigTables>();
        FillTrigTables(*t);
        return t;
    }();
    return *tables;
}

std::unique_ptr<TAreaInput> MakeInput(double wall, TAreaSimd simd) {
    auto in = std::make_unique<TAreaInput>();
    in->Simd = simd;
    TRoomProject& p = in->Project;
    p.RoomX = 6000.0;
    p.RoomY = 4000.0;
    p.RoomZ = 3000.0;
    for (double& w : p.ReflW) {
        w = wall;
    }
    p.LS[0][0] = TLoudspeaker{1200.0, 900.0, 1700.0, 1.0, 0.0};
    in->SpeedSound = 343.0;
    in->GrLS = 0;
    in->Freq = 250.0;
    auto map = std::make_unique<TAreaMap>();
    BuildAreaGrid(p.RoomX, p.RoomY, p.RoomZ, TAreaOrientation::Horizontal, 4700, *map, 0);
    FillAreaShift(*map, 0, TAreaOrientation::Horizontal, 1500.0);
    in->X = map->X[0];
    in->Y = map->Y[0];
    in->Z = map->Z[0];
    return in;
}

// Images the computation visits, counted in a separate pass outside the timing.
double CountImages(const TRoomProject& p) {
    const std::atomic<bool> never{false};
    double images = 0;
    const TImageBounds bounds = FindImageBounds(p.ReflW, AreaThreshold);
    EnumerateImages(
        bounds, p.ReflW, AreaThreshold, [&](int, int, int, double) { images += 1; }, [](int) {}, never);
    return images;
}

void BM_ComputeArea(benchmark::State& state) {
    const auto input =
        MakeInput(static_cast<double>(state.range(0)) / 100.0, static_cast<TAreaSimd>(state.range(1)));
    const double contributions = CountImages(input->Project) * 1 * static_cast<double>(input->X.Size());
    TAreaResult result;
    const std::atomic<bool> stop{false};
    const std::function<void(int)> progress = [](int) {};
    for (auto _ : state) {
        const TAreaOutcome outcome = ComputeArea(*input, Trig(), result, progress, stop);
        benchmark::DoNotOptimize(outcome);
        benchmark::DoNotOptimize(result.Level.Data());
    }
    const double total = contributions * static_cast<double>(state.iterations());
    state.counters["points"] = static_cast<double>(input->X.Size());
    state.counters["contributions"] = contributions;
    state.counters["contrib_per_s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    // Seconds per contribution; shown with an SI prefix (n = nanoseconds).
    state.counters["s_per_contrib"] =
        benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ComputeArea)
    ->ArgNames({"walls", "simd"})
    ->Args({90, 0})
    ->Args({95, 0})
    ->Args({90, 1})
    ->Args({90, 2})
    ->Args({90, 3})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
