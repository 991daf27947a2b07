// What every level of the fast kernels' loops shares: the choice of level, made at run time from
// what the processor offers, and the frequency response's walking order.
#include <cmath>

#include "engine/fast_kernels.h"
#include "engine/fast_simd.h"
#include "engine/kernel_options.h"

namespace zv {

// Gives the wanted level or the best supported one below it; Auto is treated like Avx512.
TSimdLevel ResolveSimd(TSimdLevel wanted) {
#if defined(ZV_FAST_X86)
    const bool fma = __builtin_cpu_supports("fma");
    const bool avx2 = fma && __builtin_cpu_supports("avx2");
    // Each flag includes the one before it, and together they cover the instruction sets named in
    // ZV_AVX512, so a chosen level can execute all its loops.
    const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                        __builtin_cpu_supports("avx512vl");
    const TSimdLevel plain = fma ? TSimdLevel::ScalarFma : TSimdLevel::Scalar;
    switch (wanted) {
        case TSimdLevel::Scalar:
            return TSimdLevel::Scalar;
        case TSimdLevel::ScalarFma:
            return plain;
        case TSimdLevel::Avx2:
            return avx2 ? TSimdLevel::Avx2 : plain;
        case TSimdLevel::Avx512:
        case TSimdLevel::Auto:
            return avx512 ? TSimdLevel::Avx512 : avx2 ? TSimdLevel::Avx2 : plain;
    }
#elif defined(__FP_FAST_FMA)
    return wanted == TSimdLevel::Scalar ? TSimdLevel::Scalar : TSimdLevel::ScalarFma;
#endif
    (void)wanted;
    return TSimdLevel::Scalar;
}

namespace fast_kernel {

// Needs n >= 1, as freq[n - 1] is read. With n = 10, Steps is 2 and 16 entries are filled;
// frequency 3 goes to slot (3 % 2) * 8 + 3 / 2 = 9.
TAfcGrid MakeAfcGrid(const double* freq, int n) {
    TAfcGrid g;
    g.N = n;
    g.Steps = (n + 7) / 8;
    g.Freq.resize(static_cast<std::size_t>(g.Steps) * 8);
    const double last = freq[n - 1];
    const double lastStep = n > 1 ? freq[n - 1] - freq[n - 2] : 0.0;
    for (int i = 0; i < g.Steps * 8; ++i) {
        g.Freq[g.Slot(i)] = i < n ? freq[i] : last + (i - n + 1) * lastStep;
    }
    g.MaxFreq = 0.0;
    for (double f : g.Freq) {
        const double a = std::fabs(f);
        // The negated comparison is also true for NaN, which then makes MaxFreq infinite for good.
        if (!(a <= g.MaxFreq)) {
            g.MaxFreq = std::isnan(a) ? HUGE_VAL : a;
        }
    }
    // With a single step per lane (n <= 8) the loop below does not run, and the range stays empty,
    // StepLo above StepHi.
    g.StepLo = HUGE_VAL;
    g.StepHi = -HUGE_VAL;
    for (int s = 1; s < g.Steps; ++s) {
        for (int l = 0; l < 8; ++l) {
            const double step =
                g.Freq[static_cast<std::size_t>(s) * 8 + l] - g.Freq[static_cast<std::size_t>(s - 1) * 8 + l];
            g.StepLo = std::fmin(g.StepLo, step);
            g.StepHi = std::fmax(g.StepHi, step);
        }
    }
    return g;
}

}  // namespace fast_kernel

}  // namespace zv
