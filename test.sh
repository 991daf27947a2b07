#!/usr/bin/env bash
# Builds everything and runs every test, in four passes, each in its own build folder:
#   build-asan  every test under AddressSanitizer + UndefinedBehaviorSanitizer (findings are fatal)
#   build-tsan  the worker, report-queue, multithreaded and job-control tests under ThreadSanitizer
#   build-fuzz  the project file decoder under libFuzzer (clang) for a bounded time
#   build       the ordinary build and every test; its CTest summary closes the output
# ZV_QUICK=1 ./test.sh runs the ordinary pass only. ZV_FUZZ_SECONDS sets the fuzzing time (60).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
zv_install_missing "${zv_test_packages[@]}"

jobs="$(nproc)"
timings=()
pass_begin() {
    pass_name="$1"
    pass_start=$SECONDS
    echo "==> ${pass_name}"
}
pass_end() {
    local took=$((SECONDS - pass_start))
    timings+=("$(printf '%-28s %4d s' "${pass_name}" "${took}")")
    echo "==> ${pass_name}: ${took} s"
}

if [ "${ZV_QUICK:-0}" != 1 ]; then
    # Sanitizer reports go to the test's output; any finding fails the test.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"

    pass_begin "ASan+UBSan build"
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_SANITIZE=address -DZV_BUILD_BENCH=OFF
    cmake --build build-asan -j"${jobs}"
    pass_end
    pass_begin "ASan+UBSan tests"
    # The long-session test measures the heap in use through glibc's allocator, which
    # AddressSanitizer replaces with its own; it runs in the ordinary pass. So do the wall fit's
    # whole searches (the WallFitSearch suite and its table of cases): they run the same code as
    # the shorter WallFit tests and the fit command's and dialog's tests here, on other numbers,
    # and took over two fifths of this pass's time.
    (cd build-asan && ctest --output-on-failure -j"${jobs}" -E '^(WindowTest\.ALongSessionKeepsMemoryFlat\.|WallFitSearch[./])')
    pass_end

    pass_begin "TSan build"
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_SANITIZE=thread -DZV_BUILD_BENCH=OFF
    cmake --build build-tsan -j"${jobs}" --target test_platform test_engine test_tune test_ui
    pass_end
    pass_begin "TSan tests"
    # Only our threads' tests: the worker base and its report queue, the engine workers, the fast
    # kernels and the bursts on several threads, the optimiser's and the fit's stops, and the
    # window's job control of the AFC, map and burst slots and the optimiser's dialog (including
    # the stress test), the dialogs' shared worker and the placement's per-seat source batches. Left out: a layout test that shows the window, whose painting Qt Gui spreads
    # over Qt's own pooled threads, invisible to ThreadSanitizer; it runs no thread of ours. Likewise
    # the optimiser dialog's small-screen layout test and its history test, which show the window.
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/tsan.supp" \
        ctest --test-dir build-tsan --output-on-failure -j"${jobs}" \
        -E 'ScaleFieldsAreSmallAndOutOfTheTabOrder|OptimiseDialog\.(ApplyAndItsTakingBackAreStepsOfTheHistory|FitsASmallScreenAndShowsEveryRow)' -R '^((WorkerThreadTest|AfcThreadTest|AreaThreadTest|FastAfcTest|FastAreaTest|Burst|OptimiserStop|OptimiserRepeat|AfcPanel|AreaPanel|SlotJobs/[01]|BurstWindow|OptimiseDialog|WorkerStress|DialogWorker|ComputeAfcSourcesTest)\.|WallFit\.StopKeepsTheBestSoFar$)'
    pass_end

    pass_begin "Project file fuzzing"
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DZV_BUILD_FUZZ=ON -DZV_BUILD_GUI=OFF -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF
    cmake --build build-fuzz -j"${jobs}" --target project_file_fuzz
    rm -rf build-fuzz/corpus && mkdir -p build-fuzz/corpus
    # Seeds: the sample projects and the small files in tests/fuzz/seeds.
    build-fuzz/project_file_fuzz -max_total_time="${ZV_FUZZ_SECONDS:-60}" -max_len=20000 -print_final_stats=1 \
        -artifact_prefix=build-fuzz/ build-fuzz/corpus examples tests/fuzz/seeds
    pass_end
fi

pass_begin "Build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"${jobs}"
pass_end
if [ ${#timings[@]} -gt 1 ]; then
    echo "==> Pass times:"
    printf '    %s\n' "${timings[@]}"
fi
cd build
ctest --output-on-failure -j"${jobs}"
