// Speed of the seat-to-seat optimiser on its reference case: four loudspeakers, eight seats, all
// walls 0.9 in a 6 x 5 x 3 m room, 20..120 Hz at 24 points per octave, the default bounds and
// budget. "responses_s" is the time of the 32 frequency-response computations (every core, helpers
// at the benchmark's priority), "search_s" the time of the search on them, "evaluations" the
// figure evaluations it made; "process_cpu_s" the processor time of every thread of the process
// (on a busy machine the wall times grow, the processor times much less). Two more cases time the
// responses alone and one figure evaluation alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/trig_tables.h"
#include "tune/optimiser.h"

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

// Processor time of the whole process, seconds.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

TOptimiseInput ReferenceCase() {
    TOptimiseInput in;
    TRoomProject& p = in.Project;
    p.RoomX = 6000.0;
    p.RoomY = 5000.0;
    p.RoomZ = 3000.0;
    for (double& w : p.ReflW) {
        w = 0.9;
    }
    // Four subwoofers on the floor: two front corners, the middle of the left wall, the back wall.
    p.LS[0][0] = TLoudspeaker{300.0, 300.0, 300.0, 1.0, 0.0};
    p.LS[1][0] = TLoudspeaker{5700.0, 300.0, 300.0, 1.0, 0.0};
    p.LS[2][0] = TLoudspeaker{300.0, 2500.0, 300.0, 1.0, 0.0};
    p.LS[3][0] = TLoudspeaker{3000.0, 4700.0, 300.0, 1.0, 0.0};
    // Eight seats: two rows of four at ear height.
    for (int m = 0; m < 8; ++m) {
        p.Mic[m] = TMicrophone{1800.0 + 800.0 * (m % 4), 2600.0 + 900.0 * (m / 4), 1100.0};
        in.Seats.push_back(m);
    }
    in.SpeedSound = 343.0;
    in.Band = TBand{20.0, 120.0, 24};
    in.Kernel.IdleHelpers = false;
    return in;
}

void BM_OptimiseReferenceCase(benchmark::State& state) {
    const TOptimiseInput in = ReferenceCase();
    const std::atomic<bool> stop{false};
    TOptimiseResult result;
    double responses = 0;
    double search = 0;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) {
        const TOptimiseOutcome outcome = Optimise(in, Trig(), result, {}, stop);
        benchmark::DoNotOptimize(outcome);
        responses += result.ResponseSeconds;
        search += result.SearchSeconds;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["responses_s"] = responses / n;
    state.counters["search_s"] = search / n;
    state.counters["process_cpu_s"] = (ProcessCpuSeconds() - cpu0) / n;
    state.counters["evaluations"] = result.Evaluations;
    state.counters["spread_before_db"] = result.Before.SpreadDb;
    state.counters["spread_after_db"] = result.After.SpreadDb;
    state.counters["uneven_before_db"] = result.Before.UnevennessDb;
    state.counters["uneven_after_db"] = result.After.UnevennessDb;
}
BENCHMARK(BM_OptimiseReferenceCase)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The 32 responses alone.
void BM_Responses(benchmark::State& state) {
    const TOptimiseInput in = ReferenceCase();
    const std::vector<double> freq = BandFrequencies(in.Band);
    const std::vector<int> sources = {0, 1, 2, 3};
    const std::atomic<bool> stop{false};
    TSeatResponses responses;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) {
        const TResponsesOutcome outcome = ComputeSeatResponses(
            in.Project, in.SpeedSound, 0, sources, in.Seats, freq, in.Kernel, Trig(), responses, {}, stop);
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["process_cpu_s"] = (ProcessCpuSeconds() - cpu0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Responses)->Unit(benchmark::kMillisecond)->UseRealTime();

// One evaluation of the levels and the figures on the reference case's responses.
void BM_FigureEvaluation(benchmark::State& state) {
    const TOptimiseInput in = ReferenceCase();
    const std::vector<double> freq = BandFrequencies(in.Band);
    const std::vector<int> sources = {0, 1, 2, 3};
    const std::atomic<bool> stop{false};
    TSeatResponses responses;
    ComputeSeatResponses(in.Project, in.SpeedSound, 0, sources, in.Seats, freq, in.Kernel, Trig(), responses,
                         {}, stop);
    TLevelCombiner combiner(responses);
    std::vector<double> amp = {1.0, -0.7, 0.9, 1.2};
    std::vector<double> delay = {0.0, 3.1, 7.2, 1.4};
    for (auto _ : state) {
        delay[0] += 1e-9;
        const std::vector<double>& levels = combiner.Levels(amp.data(), delay.data());
        const TFigures fig =
            FiguresOfLevels(levels, responses.Seats, static_cast<int>(freq.size()), in.Weight, false);
        benchmark::DoNotOptimize(fig.Objective);
    }
}
BENCHMARK(BM_FigureEvaluation)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
