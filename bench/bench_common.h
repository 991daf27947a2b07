// Shared pieces of the kernel benchmarks: timing of whole computations, contributions counted
// outside the timing, and a closing table that compares the kernels of each case as ratios
// within the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "engine/image_kernel.h"
#include "engine/image_slices.h"
#include "engine/kernel_options.h"
#include "engine/trig_tables.h"

namespace zv::bench {

inline const TTrigTables& Trig() {
    static const std::unique_ptr<TTrigTables> tables = [] {
        auto t = std::make_unique<TTrigTables>();
        FillTrigTables(*t);
        return t;
    }();
    return *tables;
}

// The kernel options of a case. The fast kernel's helpers keep the benchmark's priority, so that a
// busy machine does not distort the comparison.
inline TKernelOptions Options(TKernel kernel, int outerLimit, TSimdLevel simd) {
    TKernelOptions options;
    options.Kernel = kernel;
    options.Simd = simd;
    options.IdleHelpers = false;
    options.OuterLimit = outerLimit;
    return options;
}

// The name of a case in the closing table: `base`, and the instruction set when one is forced.
inline std::string CaseName(std::string base, TSimdLevel simd) {
    if (simd != TSimdLevel::Auto) {
        base += " simd " + std::to_string(static_cast<int>(simd));
    }
    return base;
}

// Images visited within options' outer range (all of them unless OuterLimit is set), and in
// the whole enumeration.
struct TImageCount {
    double Range = 0;
    double Whole = 0;
};

inline TImageCount CountImages(const double reflW[6], double mis, const TKernelOptions& options) {
    const std::atomic<bool> never{false};
    const TImageBounds bounds = FindImageBounds(reflW, mis);
    const TImageBounds range = OuterRange(bounds, options);
    TImageCount count;
    EnumerateImages(
        bounds, reflW, mis,
        [&](int a, int, int, double) {
            count.Whole += 1;
            if (a >= -range.XNeg && a <= range.XPos) {
                count.Range += 1;
            }
        },
        [](int) {}, never);
    return count;
}

struct TCaseTimes {
    double Reference = 0;  // seconds for the whole computation (scaled up from a slice)
    double Fast = 0;
    double NsReference = 0;
    double NsFast = 0;
};

inline std::map<std::string, TCaseTimes>& Cases() {
    static std::map<std::string, TCaseTimes> cases;
    return cases;
}

// Times `run` per iteration and reports seconds and ns per contribution; `perImage` is the
// contributions per visited image.
template <class Run>
void Measure(benchmark::State& state, const std::string& name, TKernel kernel, const TImageCount& images,
             double perImage, Run&& run) {
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double iterations = static_cast<double>(state.iterations());
    const double perRun = seconds / iterations;
    const double ns = perRun / (images.Range * perImage) * 1e9;
    const double whole = ns * 1e-9 * images.Whole * perImage;
    state.counters["contributions"] = images.Whole * perImage;
    state.counters["ns_per_contrib"] = ns;
    state.counters["contrib_per_s"] = 1e9 / ns;
    state.counters["whole_s"] = whole;
    TCaseTimes& c = Cases()[name];
    (kernel == TKernel::Reference ? c.Reference : c.Fast) = whole;
    (kernel == TKernel::Reference ? c.NsReference : c.NsFast) = ns;
}

inline int Main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-40s %12s %12s %10s %10s %8s\n", "case", "reference s", "fast s", "ref ns/c", "fast ns/c",
                "ratio");
    for (const auto& [name, c] : Cases()) {
        std::printf("%-40s %12.4f %12.4f %10.3f %10.3f %8.2f\n", name.c_str(), c.Reference, c.Fast,
                    c.NsReference, c.NsFast, c.Fast > 0 ? c.Reference / c.Fast : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace zv::bench
