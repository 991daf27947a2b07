// The wall fit as a user runs it: measurements of a room made by the program itself (shifted by
// 7.3 dB, with 0.5 dB of seeded noise), fitted from walls of 0.5 over 20..200 Hz on the default
// grid (10..500 Hz, 400 steps). Reports the whole fit's wall time, its trials and the time per
// trial. Targets: one common coefficient from one measurement of a walls-0.8 room within 3 s; six
// walls from three measurements within 30 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/afc_compute.h"
#include "engine/freq_grid.h"
#include "engine/trig_tables.h"
#include "tune/wall_fit.h"

namespace zv {
namespace {

const TTrigTables& Trig() {
    static const std::unique_ptr<TTrigTables> tables = [] {
        auto t = std::make_unique<TTrigTables>();
        FillTrigTables(*t);
        return t;
    }();
    return *tables;
}

TKernelOptions Options() {
    TKernelOptions options;
    options.IdleHelpers = false;  // a busy machine would otherwise starve the helpers
    return options;
}

TRoomProject Room(const std::array<double, 6>& walls) {
    TRoomProject p{};
    p.RoomX = 5000.0;
    p.RoomY = 4000.0;
    p.RoomZ = 3000.0;
    p.LS[0][0] = TLoudspeaker{600.0, 500.0, 400.0, 1.0, 0.0};
    p.Mic[0] = TMicrophone{3100.0, 2600.0, 1200.0};
    p.Mic[1] = TMicrophone{4300.0, 900.0, 1700.0};
    p.Mic[2] = TMicrophone{1800.0, 3500.0, 2500.0};
    std::copy(walls.begin(), walls.end(), p.ReflW);
    return p;
}

TFitMeasurement Measure(const TRoomProject& truth, int mic, const std::vector<double>& grid) {
    auto in = std::make_unique<TAfcInput>();
    in->Project = truth;
    in->SelMic = mic;
    in->HiFreq = static_cast<int>(grid.size()) - 1;
    in->Kernel = Options();
    std::copy(grid.begin(), grid.end(), in->Freq.begin());
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto result = std::make_unique<TAfcResult>();
    const std::atomic<bool> stop{false};
    ComputeAfc(*in, Trig(), *sums, *result, {}, stop);
    std::mt19937 rng(40u + static_cast<unsigned>(mic));
    std::normal_distribution<double> noise(0.0, 0.5);
    TFitMeasurement m;
    m.Mic = mic;
    m.Data.Freq = grid;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        m.Data.Level.push_back(result->Level[i] + 7.3 + noise(rng));
    }
    return m;
}

TWallFitInput Case(bool common, const std::array<double, 6>& truth, int mics) {
    TWallFitInput in;
    in.Project = Room({0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    in.Grid.resize(401);
    BuildFreqGrid(10, 500, 400, false, in.Grid.data());
    in.LoHz = 20.0;
    in.HiHz = 200.0;
    in.Common = common;
    in.Kernel = Options();
    for (int mic = 0; mic < mics; ++mic) {
        in.Measurements.push_back(Measure(Room(truth), mic, in.Grid));
    }
    return in;
}

void RunFit(benchmark::State& state, const TWallFitInput& in) {
    const std::atomic<bool> stop{false};
    TWallFitResult r;
    for (auto _ : state) {
        r = FitWalls(in, Trig(), {}, stop);
        benchmark::DoNotOptimize(r);
    }
    state.counters["trials"] = r.Trials;
    state.counters["rms_before_db"] = r.RmsBefore;
    state.counters["rms_after_db"] = r.RmsAfter;
    state.counters["s_per_trial"] =
        benchmark::Counter(static_cast<double>(r.Trials) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (int w = 0; w < 6; ++w) {
        state.counters["wall" + std::to_string(w)] = r.After[static_cast<std::size_t>(w)];
    }
}

void BM_FitCommonOneMeasurement(benchmark::State& state) {
    RunFit(state, Case(true, {0.8, 0.8, 0.8, 0.8, 0.8, 0.8}, 1));
}

void BM_FitSixWallsThreeMeasurements(benchmark::State& state) {
    RunFit(state, Case(false, {0.75, 0.85, 0.8, 0.7, 0.8, 0.85}, 3));
}

BENCHMARK(BM_FitCommonOneMeasurement)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FitSixWallsThreeMeasurements)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
