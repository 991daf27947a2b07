// Speed of the subwoofer placement search on its reference case: all walls 0.9 in a 6.1 x 7.3 x
// 2.7 m room, sixteen seats (four rows of four at ear height), 20..80 Hz at 24 points per octave,
// the default ring (300 mm from the walls, every 250 mm, 300 mm high: about 100 candidates).
//
//  - Responses: every candidate's response at every seat (the seat's images walked once per chunk
//    of candidates, every path spread onto a time grid, arrival_grid.h; over every core). About
//    375 000 paths per seat and candidate, so 6e8 paths in all; the crawl at 200 mm has 1080
//    points, 7e9 paths;
//  - TwoRefined: two subwoofers, every layout scored, the best 10 refined with the settings
//    optimiser, on the stored responses;
//  - FourExhaustive: four subwoofers, every layout (about 4 million) scored, no refinement;
//  - FourSeeded: the same by the seeded search (its best against the exhaustive best);
//  - Crawl: the crawl map at 200 mm, and at 600 mm for a quick look (its responses and figures), at
//    the map's gridding precision and, at 200 mm, also at the placement search's.
// Counters: "wall_s" the wall time, "cpu_s" the processor time of every thread of the process,
// "load" the load average over the last minute when the case started (other work on the machine
// stretches the wall time, much less the processor time), and the case's own split of the time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/trig_tables.h"
#include "tune/crawl.h"
#include "tune/placement.h"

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

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double Load() {
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

TPlacementInput ReferenceCase(int subwoofers) {
    TPlacementInput in;
    TRoomProject& p = in.Project;
    p.RoomX = 6100.0;
    p.RoomY = 7300.0;
    p.RoomZ = 2700.0;
    for (double& w : p.ReflW) {
        w = 0.9;
    }
    for (int j = 0; j < subwoofers; ++j) {
        p.LS[j][0] = TLoudspeaker{300.0 + 500.0 * j, 300.0, 300.0, 1.0, 0.0};
    }
    for (int m = 0; m < 16; ++m) {
        p.Mic[m] = TMicrophone{1850.0 + 800.0 * (m % 4), 2900.0 + 700.0 * (m / 4), 1100.0};
        in.Seats.push_back(m);
    }
    in.Band = TBand{20.0, 80.0, 24};
    in.Kernel.IdleHelpers = false;
    return in;
}

// The reference responses, computed once for the cases that score layouts.
struct TStored {
    TPlacementSetup Setup;
    TCandidateResponses Responses;
    double Seconds = 0.0;
};

const TStored& Stored() {
    static const std::unique_ptr<TStored> stored = [] {
        auto s = std::make_unique<TStored>();
        const TPlacementInput in = ReferenceCase(1);
        s->Setup = MakePlacementSetup(in, MakeCandidates(in.Project, in.Candidates));
        const std::atomic<bool> stop{false};
        const auto t0 = std::chrono::steady_clock::now();
        ComputeCandidateResponses(in, s->Setup, Trig(), s->Responses, {}, stop);
        s->Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return s;
    }();
    return *stored;
}

struct TTimer {
    double Load0 = Load();
    double Cpu0 = ProcessCpuSeconds();
    std::chrono::steady_clock::time_point Wall0 = std::chrono::steady_clock::now();
    void Report(benchmark::State& state) const {
        state.counters["wall_s"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Wall0).count();
        state.counters["cpu_s"] = ProcessCpuSeconds() - Cpu0;
        state.counters["load"] = Load0;
    }
};

void BM_Responses(benchmark::State& state) {
    const TPlacementInput in = ReferenceCase(1);
    const TPlacementSetup setup = MakePlacementSetup(in, MakeCandidates(in.Project, in.Candidates));
    const std::atomic<bool> stop{false};
    TCandidateResponses responses;
    TTimer timer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeCandidateResponses(in, setup, Trig(), responses, {}, stop));
    }
    timer.Report(state);
    state.counters["candidates"] = static_cast<double>(setup.Candidates.size());
    state.counters["pairs"] = static_cast<double>(setup.Candidates.size() * in.Seats.size());
}

// Layouts and refinement on stored responses; `subwoofers` loudspeakers to place.
void Search(benchmark::State& state, int subwoofers, int refine, bool seeded = false) {
    const TStored& stored = Stored();
    TPlacementInput in = ReferenceCase(subwoofers);
    in.Refine = refine;
    in.ExhaustiveLimit = seeded ? 0 : DefaultExhaustiveLimit;
    in.Top = 10;
    TPlacementSetup setup = MakePlacementSetup(in, stored.Setup.Candidates);
    const std::atomic<bool> stop{false};
    TPlacementResult result;
    TTimer timer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SearchPlacement(in, setup, stored.Responses, result, {}, stop));
    }
    timer.Report(state);
    state.counters["layouts"] = static_cast<double>(result.LayoutCount);
    state.counters["scored"] = static_cast<double>(result.Ranking.Scored);
    state.counters["layouts_s"] = result.LayoutSeconds;
    state.counters["refine_s"] = result.RefineSeconds;
    state.counters["responses_s"] = stored.Seconds;  // once, before the case (see Responses)
    state.counters["best_db"] = result.Rows.empty() ? 0.0 : result.Rows[0].Current.Objective;
    state.counters["refined_db"] = result.Rows.empty() ? 0.0 : result.Rows[0].Optimised.Objective;
}

void BM_TwoRefined(benchmark::State& state) {
    Search(state, 2, 10);
}

void BM_FourExhaustive(benchmark::State& state) {
    Search(state, 4, 0);
}

// The seeded search on the same four-subwoofer case, to compare its best with the exhaustive one.
void BM_FourSeeded(benchmark::State& state) {
    Search(state, 4, 0, true);
}

void BM_Crawl(benchmark::State& state) {
    const TPlacementInput in = ReferenceCase(0);
    TCrawlInput c;
    c.Project = in.Project;
    c.Seats = in.Seats;
    c.Band = in.Band;
    c.StepMm = static_cast<double>(state.range(0));
    c.Precision = state.range(1) != 0 ? TGridPrecision::Fine : TGridPrecision::Map;
    c.Kernel.IdleHelpers = false;
    const std::atomic<bool> stop{false};
    TCrawlMap map;
    TTimer timer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeCrawl(c, Trig(), map, {}, stop));
    }
    timer.Report(state);
    state.counters["points"] = static_cast<double>(map.Nx * map.Ny);
}

}  // namespace

BENCHMARK(BM_Responses)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TwoRefined)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FourExhaustive)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FourSeeded)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
// The crawl at 200 mm (about 1100 points) and, for a quick look, at 600 mm (about 120 points), at
// the map's gridding (second argument 0) and, to compare, at the placement search's (1).
BENCHMARK(BM_Crawl)
    ->Args({200, 0})
    ->Args({200, 1})
    ->Args({600, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_MAIN();
