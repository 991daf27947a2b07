// Speed of the frequency-response computation: a 5000 x 4000 x 3000 mm room, one loudspeaker,
// the default grid (401 frequencies, 10..500 Hz linear), all walls at the coefficient given as
// the benchmark argument in hundredths. A contribution is one image x loudspeaker x frequency.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <memory>

#include "engine/afc_compute.h"
#include "engine/freq_grid.h"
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

std::unique_ptr<TAfcInput> MakeInput(double wall) {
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
    return in;
}

// Images the computation visits, counted in a separate pass outside the timing.
double CountImages(const TRoomProject& p) {
    const std::atomic<bool> never{false};
    double images = 0;
    const TImageBounds bounds = FindImageBounds(p.ReflW, AfcThreshold);
    EnumerateImages(
        bounds, p.ReflW, AfcThreshold, [&](int, int, int, double) { images += 1; }, [](int) {}, never);
    return images;
}

void BM_ComputeAfc(benchmark::State& state) {
    const auto input = MakeInput(static_cast<double>(state.range(0)) / 100.0);
    const double contributions = CountImages(input->Project) * 1 * (input->HiFreq - input->LoFreq + 1);
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto result = std::make_unique<TAfcResult>();
    const std::atomic<bool> stop{false};
    const std::function<void(int)> progress = [](int) {};
    for (auto _ : state) {
        const TAfcOutcome outcome = ComputeAfc(*input, Trig(), *sums, *result, progress, stop);
        benchmark::DoNotOptimize(outcome);
        benchmark::DoNotOptimize(result->Level.data());
    }
    const double total = contributions * static_cast<double>(state.iterations());
    state.counters["contributions"] = contributions;
    state.counters["contrib_per_s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    // Seconds per contribution; shown with an SI prefix (n = nanoseconds).
    state.counters["s_per_contrib"] =
        benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ComputeAfc)->Arg(70)->Arg(90)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
