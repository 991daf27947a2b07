// How the frequency response and the map compute their sums: which kernel, which instruction set
// and how many threads. The program uses the defaults; tests and benchmarks choose explicitly.
#pragma once

namespace zv {

enum class TKernel {
    Fast,       // table-free sine and cosine, vector code, the outer image index spread over threads
    Reference,  // the straightforward kernel with table look-ups, on the calling thread only
};

// Instruction set of the fast kernel's inner loops. Auto takes the widest the processor offers;
// a level the processor lacks falls back to the next narrower one. Scalar is plain code with
// separate multiplications and additions, ScalarFma plain code with fused multiply-add.
enum class TSimdLevel { Auto, Scalar, ScalarFma, Avx2, Avx512 };

struct TKernelOptions {
    TKernel Kernel = TKernel::Fast;
    TSimdLevel Simd = TSimdLevel::Auto;
    // Threads of the fast kernel, the calling thread included: 0 lets the computation take the
    // cores that other computations leave free; n > 0 uses exactly n threads. The result does
    // not depend on this number.
    int Threads = 0;
    // Helper threads run at SCHED_IDLE (the program's choice); benchmarks may keep them at the
    // calling thread's policy so that a busy machine does not distort the comparison.
    bool IdleHelpers = true;
    // Benchmarks only: when >= 0, only the images with |a| <= OuterLimit are summed (a central
    // slice of a computation too long to run whole). Progress is then not reported.
    int OuterLimit = -1;
};

struct TImageBounds;
// The bounds whose outer index range the computation walks: `bounds` itself, or its central
// slice when options.OuterLimit >= 0 (the other axes and MaxOrder unchanged).
TImageBounds OuterRange(const TImageBounds& bounds, const TKernelOptions& options);

// The level the fast kernel actually runs at for `wanted` on this processor (never Auto).
TSimdLevel ResolveSimd(TSimdLevel wanted);

}  // namespace zv
