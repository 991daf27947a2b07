/*
 * Turns image indices into wall reflection counts, and those into amplitude factors, mirrored
 * coordinates and search bounds. FindImageBounds looks along each axis alone for the first index
 * whose factor falls below the threshold. The enumeration in the header then runs within these
 * bounds: FillWallPowers tabulates the factors it multiplies, and WallPowersDecrease decides
 * whether it may bisect. Sums of sines and cosines become level and phase through separate
 * functions.
 */
#include "engine/image_kernel.h"

#include <cmath>

#include "model/project.h"

namespace zv {

namespace {

// The factor of the near and of the far wall of image n on the axis whose walls carry the given
// coefficients, multiplied in extended precision and rounded like ImageProduct.
double AxisProduct(int n, double nearCoef, double farCoef) {
    const long double nearF = ReflPower(kernel_detail::NearCount(n), nearCoef);
    const long double farF = ReflPower(kernel_detail::FarCount(n), farCoef);
    return static_cast<double>(nearF * farF);
}

constexpr int BoundCap = 1001;  // the bound when the product is still >= mis at n = 1000

// Index -1 meets the near wall first and +1 the far wall, so the two directions can give different
// bounds: with near 0, far 1 and mis 0.1 this returns 1 and PositiveBound 2.
int NegativeBound(double nearCoef, double farCoef, double mis) {
    for (int n = 1; n < BoundCap; ++n) {
        if (AxisProduct(-n, nearCoef, farCoef) < mis) {
            return n;
        }
    }
    return BoundCap;
}

// With both coefficients 0.5 and mis 0.1, indices 1 to 4 give 0.5, 0.25, 0.125 and 0.0625, so the
// bound is 4.
int PositiveBound(double nearCoef, double farCoef, double mis) {
    for (int n = 1; n < BoundCap; ++n) {
        if (AxisProduct(n, nearCoef, farCoef) < mis) {
            return n;
        }
    }
    return BoundCap;
}

}  // namespace

double ReflPower(int n, double x) {
    if (n == 0) {
        return 1.0;
    }
    if (x > 0.0) {
        return static_cast<double>(
            std::exp(static_cast<long double>(n) * std::log(static_cast<long double>(x))));
    }
    return 0.0;
}

double ImageProduct(int a, int b, int c, const double reflW[6]) {
    using kernel_detail::FarCount;
    using kernel_detail::NearCount;
    long double p = ReflPower(NearCount(a), reflW[WallLeft]);
    p *= ReflPower(FarCount(a), reflW[WallRight]);
    p *= ReflPower(NearCount(b), reflW[WallFront]);
    p *= ReflPower(FarCount(b), reflW[WallBack]);
    // On z the far wall comes first, unlike on x and y; swapping the two could change the last
    // bits and break the match with SliceProduct.
    p *= ReflPower(FarCount(c), reflW[WallTop]);
    p *= ReflPower(NearCount(c), reflW[WallBottom]);
    return static_cast<double>(p);
}

double MirrorCoord(int n, double L, double p) {
    // The remainder of a negative odd n is -1, hence the test against 0. With L = 5000 and p =
    // 1000, images -1, 1 and 2 lie at -1000, 9000 and 11000.
    if (n % 2 != 0) {
        return (n + 1) * L - p;
    }
    return n * L + p;
}

TImageBounds FindImageBounds(const double reflW[6], double mis) {
    TImageBounds b;
    b.XNeg = NegativeBound(reflW[WallLeft], reflW[WallRight], mis);
    b.XPos = PositiveBound(reflW[WallLeft], reflW[WallRight], mis);
    b.YNeg = NegativeBound(reflW[WallFront], reflW[WallBack], mis);
    b.YPos = PositiveBound(reflW[WallFront], reflW[WallBack], mis);
    b.ZPos = PositiveBound(reflW[WallBottom], reflW[WallTop], mis);
    b.ZNeg = NegativeBound(reflW[WallBottom], reflW[WallTop], mis);
    b.MaxOrder = 0;
    for (int bound : {b.XNeg, b.XPos, b.YNeg, b.YPos, b.ZNeg, b.ZPos}) {
        if (bound > b.MaxOrder) {
            b.MaxOrder = bound;
        }
    }
    return b;
}

double LevelDb(double sinSum, double cosSum) {
    const long double s = sinSum;
    const long double c = cosSum;
    return static_cast<double>(20.0L * std::log(std::sqrt(s * s + c * c)) / std::log(10.0L) + 60.0L);
}

double PhaseOf(double sinSum, double cosSum) {
    if (cosSum == 0.0) {
        return 1.5707963267948966;  // pi/2
    }
    // The quotient loses the quadrant: sums (1, 1) and (-1, -1) both give pi/4.
    return static_cast<double>(std::atan(static_cast<long double>(sinSum) / cosSum));
}

double FullPhaseOf(double sinSum, double cosSum) {
    return std::atan2(-sinSum, cosSum) + 0.0;  // + 0.0: no negative zero
}

namespace kernel_detail {

namespace {
int MaxCountOf(const TImageBounds& bounds) {
    int maxIndex = 1;
    for (int bound : {bounds.XNeg, bounds.XPos, bounds.YNeg, bounds.YPos, bounds.ZNeg, bounds.ZPos}) {
        if (bound > maxIndex) {
            maxIndex = bound;
        }
    }
    // Index n meets one wall at most (|n| + 1) / 2 times, so 5 needs count 3. FillWallPowers
    // writes nothing above this count, so its tables serve only bounds that reach no further.
    const int maxCount = (maxIndex + 1) / 2;
    return maxCount < MaxCount ? maxCount : MaxCount;
}
}  // namespace

void FillWallPowers(const TImageBounds& bounds, const double reflW[6], TWallPowers& powers) {
    const int maxCount = MaxCountOf(bounds);
    for (int n = 0; n <= maxCount; ++n) {
        powers.Left[n] = ReflPower(n, reflW[WallLeft]);
        powers.Right[n] = ReflPower(n, reflW[WallRight]);
        powers.Front[n] = ReflPower(n, reflW[WallFront]);
        powers.Back[n] = ReflPower(n, reflW[WallBack]);
        powers.Top[n] = ReflPower(n, reflW[WallTop]);
        powers.Bottom[n] = ReflPower(n, reflW[WallBottom]);
    }
}

bool WallPowersDecrease(const TImageBounds& bounds, const TWallPowers& powers) {
    const int maxCount = MaxCountOf(bounds);
    for (const double* table :
         {powers.Left, powers.Right, powers.Front, powers.Back, powers.Top, powers.Bottom}) {
        for (int n = 0; n < maxCount; ++n) {
            // Negated so that a NaN also returns false, which makes the enumeration test every c
            // instead of bisecting.
            if (!(table[n + 1] <= table[n])) {
                return false;
            }
        }
    }
    return true;
}

int ProgressPercent(const TImageBounds& bounds, int a) {
    const int span = bounds.XPos + bounds.XNeg;
    // P = 0.25 reports 16, 0.5 reports 50 and 1 reports 100; a range of a single slice counts as
    // finished.
    const double P = span > 0 ? static_cast<double>(a + bounds.XNeg) / span : 1.0;
    return static_cast<int>(std::nearbyint(P * P * (1.5 - P) * 200));
}

std::int64_t TruncLongProduct(double T, double f) {
    // 0.7 * 10 rounds to 7 as a double, but a wider product stays just below 7 and truncates to 6.
    return static_cast<std::int64_t>(static_cast<long double>(T) * f);
}

std::uint16_t PhaseIndexOutOfRange(double T, double f) {
    const long double x = static_cast<long double>(T) * f;
    if (!std::isfinite(x)) {
        return 0;
    }
    long double r = std::fmod(x, 65536.0L);  // exact; an integer with the sign of x
    // A remainder of -2048 becomes 63488, its low 16 bits in two's complement.
    if (r < 0.0L) {
        r += 65536.0L;
    }
    return static_cast<std::uint16_t>(r);
}

}  // namespace kernel_detail

}  // namespace zv
