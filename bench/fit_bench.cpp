// The wall fit as a user runs it: measurements of a room made by the program itself (shifted by
// 7.3 dB, with 0.5 dB of seeded noise), fitted from walls of 0.5 over 20..200 Hz on the default
// grid (10..500 Hz, 400 steps). Reports the whole fit's wall time, its trials and the time per
// trial. Targets: one common coefficient from one measurement of a walls-0.8 room within 3 s; six
// walls from three measurements within 30 s; six walls near 0.8 from one noise-free measurement
// over the whole default band (10..500 Hz) within 30 s, and a stop answered within a second.
//
// The machine may be shared: each case also reports the process's CPU time during the fit and
// the load average when it ended, so that a slow run can be told from a busy machine.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <cstdlib>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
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

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double Load() {
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

TFitMeasurement Measure(const TRoomProject& truth, int mic, const std::vector<double>& grid,
                        double noiseDb = 0.5) {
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
    std::normal_distribution<double> noise(0.0, 1.0);
    TFitMeasurement m;
    m.Mic = mic;
    m.Data.Freq = grid;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        m.Data.Level.push_back(result->Level[i] + 7.3 + noiseDb * noise(rng));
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
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = CpuSeconds();
        r = FitWalls(in, Trig(), {}, stop);
        cpu += CpuSeconds() - before;
        benchmark::DoNotOptimize(r);
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["load"] = Load();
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

// Six walls near 0.8 from one noise-free measurement over the default band 10..500 Hz, started
// from walls of 0.5: the case the search must finish within 30 s.
TWallFitInput NearEightTenths() {
    const std::array<double, 6> truth{0.78, 0.84, 0.8, 0.74, 0.82, 0.86};
    TWallFitInput in;
    in.Project = Room({0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    in.Grid.resize(401);
    BuildFreqGrid(10, 500, 400, false, in.Grid.data());
    in.Measurements.push_back(Measure(Room(truth), 0, in.Grid, 0.0));
    const auto band = DefaultFitBand(in.Grid, {&in.Measurements[0].Data});
    in.LoHz = band->first;
    in.HiHz = band->second;
    in.Kernel = Options();
    return in;
}

void BM_FitSixWallsNearEightTenths(benchmark::State& state) {
    RunFit(state, NearEightTenths());
}

// How long a stop takes to end the fit: the flag is raised from another thread a second into the
// fit; the time from raising it to the fit's return is reported.
void BM_FitStopAnswer(benchmark::State& state) {
    const TWallFitInput in = NearEightTenths();
    double answer = 0.0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::chrono::steady_clock::time_point raised;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            raised = std::chrono::steady_clock::now();
            stop = true;
        });
        const TWallFitResult r = FitWalls(in, Trig(), {}, stop);
        const auto ended = std::chrono::steady_clock::now();
        stopper.join();
        answer = std::chrono::duration<double>(ended - raised).count();
        benchmark::DoNotOptimize(r);
    }
    state.counters["stop_answer_s"] = answer;
    state.counters["load"] = Load();
}

BENCHMARK(BM_FitSixWallsNearEightTenths)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FitStopAnswer)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FitCommonOneMeasurement)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FitSixWallsThreeMeasurements)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
