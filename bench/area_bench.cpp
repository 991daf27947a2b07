// Speed of the interference-map computation, reference kernel against fast kernel in the same
// run: a 5000 x 4000 x 3000 mm room, two loudspeakers, a horizontal plane at 1500 mm, 250 Hz, all
// walls at the coefficient given in hundredths, 4700 or 100000 grid points. A contribution is
// one image x loudspeaker x grid point. Cases whose runs would take more than a few seconds are
// measured on the central slice |a| <= `slice` of the outer image index and scaled to the whole
// computation ("whole_s"); the fast kernel's slices are wider, so that its threads share them
// out about as evenly as in the whole computation. The fast kernel runs on every core; its
// helpers keep the benchmark's priority. The last arguments pick the fast kernel's instruction set
// (0 widest, 1 plain, 2 plain with fused multiply-add, 3 AVX2, 4 AVX-512).
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "bench_common.h"
#include "engine/area_compute.h"
#include "engine/area_grid.h"
#include "engine/trig_tables.h"

namespace {

using namespace zv;

std::unique_ptr<TAreaInput> MakeInput(double wall, int points, TKernel kernel, int outerLimit,
                                      TSimdLevel simd) {
    auto in = std::make_unique<TAreaInput>();
    TRoomProject& p = in->Project;
    p.RoomX = 5000.0;
    p.RoomY = 4000.0;
    p.RoomZ = 3000.0;
    for (double& w : p.ReflW) {
        w = wall;
    }
    p.LS[0][0] = TLoudspeaker{1200.0, 900.0, 1700.0, 1.0, 0.0};
    p.LS[1][0] = TLoudspeaker{3900.0, 800.0, 1700.0, 0.8, 1.5};
    in->SpeedSound = 343.0;
    in->GrLS = 0;
    in->Freq = 250.0;
    auto map = std::make_unique<TAreaMap>();
    BuildAreaGrid(p.RoomX, p.RoomY, p.RoomZ, TAreaOrientation::Horizontal, points, *map, 0);
    FillAreaShift(*map, 0, TAreaOrientation::Horizontal, 1500.0);
    in->X = map->X[0];
    in->Y = map->Y[0];
    in->Z = map->Z[0];
    in->Kernel = bench::Options(kernel, outerLimit, simd);
    return in;
}

// Arguments: kernel (0 fast, 1 reference), walls in hundredths, point budget, outer limit
// (-1 = whole), instruction set of the fast kernel.
void BM_ComputeArea(benchmark::State& state) {
    const auto kernel = state.range(0) == 0 ? TKernel::Fast : TKernel::Reference;
    const auto walls = static_cast<int>(state.range(1));
    const auto points = static_cast<int>(state.range(2));
    const auto simd = static_cast<TSimdLevel>(state.range(4));
    const auto input = MakeInput(walls / 100.0, points, kernel, static_cast<int>(state.range(3)), simd);
    const bench::TImageCount images = bench::CountImages(input->Project.ReflW, AreaThreshold, input->Kernel);
    TAreaResult result;
    const std::atomic<bool> stop{false};
    const std::function<void(int)> progress = [](int) {};
    const std::string name = bench::CaseName(
        "map walls 0." + std::to_string(walls) + " " + std::to_string(input->X.Size()) + " points", simd);
    bench::Measure(state, name, kernel, images, 2.0 * static_cast<double>(input->X.Size()), [&] {
        const TAreaOutcome outcome = ComputeArea(*input, bench::Trig(), result, progress, stop);
        benchmark::DoNotOptimize(outcome);
        benchmark::DoNotOptimize(result.Level.Data());
    });
}

BENCHMARK(BM_ComputeArea)
    ->ArgNames({"ref", "walls", "points", "slice", "simd"})
    ->Args({1, 50, 4700, -1, 0})
    ->Args({0, 50, 4700, -1, 0})
    ->Args({1, 70, 4700, -1, 0})
    ->Args({0, 70, 4700, -1, 0})
    ->Args({1, 90, 4700, -1, 0})
    ->Args({0, 90, 4700, -1, 0})
    ->Args({1, 90, 100000, 2, 0})
    ->Args({0, 90, 100000, 8, 0})
    ->Args({1, 95, 4700, 8, 0})
    ->Args({0, 95, 4700, -1, 0})
    ->Args({1, 95, 100000, 1, 0})
    ->Args({0, 95, 100000, 6, 0})
    ->Args({1, 70, 4700, -1, 1})
    ->Args({0, 70, 4700, -1, 1})
    ->Args({1, 70, 4700, -1, 2})
    ->Args({0, 70, 4700, -1, 2})
    ->Args({1, 70, 4700, -1, 3})
    ->Args({0, 70, 4700, -1, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return zv::bench::Main(argc, argv);
}
