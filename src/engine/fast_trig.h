// Sine and cosine of a phase index without table look-ups, for the fast kernels' inner loops.
//
// The angle of index k is 2*pi*k/65536. The index is reduced exactly in integers to an octant
// m = 0..3 and an offset j in -8192..8191 (k = 16384 m + j modulo 65536); sin and cos of j*h,
// h = 2*pi/65536, come from short polynomials in j whose coefficients carry the powers of h
// (Taylor coefficients formed in extended precision; the truncation error is below 1e-17 on
// |j*h| <= pi/4), and the octant swaps and negates them. The leading sine term is split in two
// so that both results are within about one ulp of the exact values. The vector kernels use the
// same coefficients and the same order of operations.
#pragma once

#include <cmath>
#include <cstdint>

namespace zv::fast_trig {

namespace detail {
constexpr long double H = 2.0L * 3.141592653589793238462643383279502884L / 65536.0L;
constexpr long double Pow(long double x, int n) {
    long double r = 1.0L;
    for (int i = 0; i < n; ++i) {
        r *= x;
    }
    return r;
}
constexpr long double Fact(int n) {
    long double r = 1.0L;
    for (int i = 2; i <= n; ++i) {
        r *= i;
    }
    return r;
}
// (-1)^n h^p / p!
constexpr long double Term(int p) {
    return ((p / 2) % 2 == 0 ? 1.0L : -1.0L) * Pow(H, p) / Fact(p);
}
}  // namespace detail

// sin(j h) = j * (S1 + S1Lo + S3 t + S5 t^2 + ... + S15 t^7), t = j * j.
inline constexpr double S1 = static_cast<double>(detail::H);
inline constexpr double S1Lo = static_cast<double>(detail::H - static_cast<long double>(S1));
inline constexpr double S3 = static_cast<double>(detail::Term(3));
inline constexpr double S5 = static_cast<double>(detail::Term(5));
inline constexpr double S7 = static_cast<double>(detail::Term(7));
inline constexpr double S9 = static_cast<double>(detail::Term(9));
inline constexpr double S11 = static_cast<double>(detail::Term(11));
inline constexpr double S13 = static_cast<double>(detail::Term(13));
inline constexpr double S15 = static_cast<double>(detail::Term(15));
// cos(j h) = 1 + t * (C2 + C4 t + ... + C16 t^7).
inline constexpr double C2 = static_cast<double>(detail::Term(2));
inline constexpr double C4 = static_cast<double>(detail::Term(4));
inline constexpr double C6 = static_cast<double>(detail::Term(6));
inline constexpr double C8 = static_cast<double>(detail::Term(8));
inline constexpr double C10 = static_cast<double>(detail::Term(10));
inline constexpr double C12 = static_cast<double>(detail::Term(12));
inline constexpr double C14 = static_cast<double>(detail::Term(14));
inline constexpr double C16 = static_cast<double>(detail::Term(16));

// cos(j h) to the 8th power for |j| <= 1024 (a 32nd of a turn): 1 + t * (Q2 + Q4 t + Q6 t^2 +
// Q8 t^3). The 10th-power Taylor term, which alone would leave 2.3e-17 at the ends, is folded
// into the lower ones through its Chebyshev expansion on that range, j^10 ~ J^10 (1280 u^8 -
// 1120 u^6 + 400 u^4 - 50 u^2 + 1) / 512 with u = j / J (economisation); what is left stays
// below 1e-19.
namespace detail {
constexpr long double J2 = 1024.0L * 1024.0L;
constexpr long double Fold10 = Term(10) / 512.0L;
}  // namespace detail
inline constexpr double Q2 =
    static_cast<double>(detail::Term(2) + detail::Fold10 * -50.0L * detail::Pow(detail::J2, 4));
inline constexpr double Q4 =
    static_cast<double>(detail::Term(4) + detail::Fold10 * 400.0L * detail::Pow(detail::J2, 3));
inline constexpr double Q6 =
    static_cast<double>(detail::Term(6) + detail::Fold10 * -1120.0L * detail::Pow(detail::J2, 2));
inline constexpr double Q8 = static_cast<double>(detail::Term(8) + detail::Fold10 * 1280.0L * detail::J2);

// a * b + c: fused (one rounding) in code built for processors with fused multiply-add, else as
// two operations (std::fma would be a slow emulation there). Always inlined, so that the fused
// form becomes one instruction inside functions built for such processors.
template <bool Fused>
[[gnu::always_inline]] inline double MulAdd(double a, double b, double c) {
    if constexpr (Fused) {
        return std::fma(a, b, c);
    } else {
        return a * b + c;
    }
}

// sin and cos of index k (only its low 16 bits count).
template <bool Fused = true>
[[gnu::always_inline]] inline void SinCos(std::uint32_t k, double& sinOut, double& cosOut) {
    const std::uint32_t u = (k + 8192u) & 0xFFFFu;
    const double j = static_cast<double>(static_cast<int>(u & 0x3FFFu) - 8192);
    const double t = j * j;
    const double t2 = t * t;
    const double t4 = t2 * t2;
    // Estrin's scheme (short dependency chains for the vector versions).
    auto fma = [](double a, double b, double c) __attribute__((always_inline)) {
        return MulAdd<Fused>(a, b, c);
    };
    const double ps =
        fma(t4, fma(t2, fma(t, S15, S13), fma(t, S11, S9)), fma(t2, fma(t, S7, S5), fma(t, S3, S1Lo)));
    const double s = fma(j, S1, j * ps);
    const double pc =
        fma(t4, fma(t2, fma(t, C16, C14), fma(t, C12, C10)), fma(t2, fma(t, C8, C6), fma(t, C4, C2)));
    const double c = fma(t, pc, 1.0);
    const bool swap = (u & 0x4000u) != 0;
    const double sv = swap ? c : s;
    const double cv = swap ? s : c;
    sinOut = (u & 0x8000u) != 0 ? -sv : sv;
    cosOut = (((u >> 1) ^ u) & 0x4000u) != 0 ? -cv : cv;
}

}  // namespace zv::fast_trig
