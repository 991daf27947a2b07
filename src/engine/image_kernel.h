// The mirror-image method shared by the frequency response and the interference map.
//
// Pure functions over plain values; safe to call from any thread. Image indices a, b, c run along
// x, y, z; on each axis the near wall is at coordinate 0 and the far wall at the room's extent.
#pragma once

#include <atomic>
#include <cstdint>

namespace zv {

// 1 when n == 0 (also for x == 0); exp(n ln x) rounded to double when x > 0; otherwise 0.
double ReflPower(int n, double x);

// Product of the six wall factors of image (a, b, c), multiplied in the order left, right,
// front, back, top, bottom in extended precision and rounded to double. reflW in wall order
// (front, back, right, left, top, bottom).
double ImageProduct(int a, int b, int c, const double reflW[6]);

// Coordinate of image n of a point at p on an axis of extent L.
double MirrorCoord(int n, double L, double p);

struct TImageBounds {
    int XNeg = 0;
    int XPos = 0;
    int YNeg = 0;
    int YPos = 0;
    int ZNeg = 0;
    int ZPos = 0;
    int MaxOrder = 0;
};

// How far the enumeration must reach on each axis for images whose product stays >= mis.
TImageBounds FindImageBounds(const double reflW[6], double mis);

// Phase as a table index: Trunc(T * f) with the product formed in extended precision, low 16
// bits (two's complement for negative products). Every kernel that forms phase indices must use
// exactly this definition so that their sums agree bit for bit. Defined inline below.
std::uint16_t PhaseIndex(double T, double f);

// 20 log10 |sum| + 60, in extended precision.
double LevelDb(double sinSum, double cosSum);
// pi/2 when cosSum is exactly 0, else atan(sinSum / cosSum): the phase the project file stores.
double PhaseOf(double sinSum, double cosSum);
// The full phase of the response whose sums these are, in (-pi, pi]: each path adds
// amp (cos wt - i sin wt), so a pure delay t gives -2 pi f t (the convention of measurement
// programs). 0 when both sums are 0.
double FullPhaseOf(double sinSum, double cosSum);

// Enumerates the images inside `bounds`, in the order a (outermost), b, c (innermost), all
// ascending; skips |a|+|b|+|c| > MaxOrder and images whose product does not exceed `mis`.
//   visit(a, b, c, product) for each counted image;
//   progress(percent) after each value of a (when MaxOrder > 0);
//   `stop` is read after every counted triple and every row; when set, enumeration ends at once.
// Returns false when stopped. Triples outside the counted set cost nothing, so a stop takes effect
// within one image row however the counted images are spread. Each bound must lie in 0..2003 (FindImageBounds
// gives 1..1001). Every product passed to visit is bit-identical to ImageProduct(a, b, c, reflW). Visit and
// Progress are templates so the hot path has no indirection. (Defined below in this header.)
template <class Visit, class Progress>
bool EnumerateImages(const TImageBounds& bounds, const double reflW[6], double mis, Visit&& visit,
                     Progress&& progress, const std::atomic<bool>& stop);

// ---------------------------------------------------------------------------------------------
// Inline definitions.

namespace kernel_detail {

// Reflections of image index n in the near wall (coordinate 0) and in the far wall of its axis;
// they add up to |n|.
constexpr int NearCount(int n) {
    return n >= 0 ? n / 2 : (1 - n) / 2;
}
constexpr int FarCount(int n) {
    return n >= 0 ? (n + 1) / 2 : -n / 2;
}

// ReflPower(count, coefficient) for every wall and count 0..MaxCount, so that a product in the
// enumeration is six table reads. Covers image indices up to +-(2 * MaxCount - 1), far beyond the
// largest bound FindImageBounds returns (1001).
inline constexpr int MaxCount = 1002;
struct TWallPowers {
    double Left[MaxCount + 1];
    double Right[MaxCount + 1];
    double Front[MaxCount + 1];
    double Back[MaxCount + 1];
    double Top[MaxCount + 1];
    double Bottom[MaxCount + 1];
};

// Fills the counts that `bounds` can reach (at least 0..1) with ReflPower of each wall. The
// bounds must lie in 0..2003.
void FillWallPowers(const TImageBounds& bounds, const double reflW[6], TWallPowers& powers);
// Whether no table of `powers` increases over the counts that `bounds` reach (true for every
// coefficient in 0..1).
bool WallPowersDecrease(const TImageBounds& bounds, const TWallPowers& powers);

// Progress percentage after outer index a: P = (a + XNeg) / (XPos + XNeg), rounded
// P*P*(1.5-P)*200 with halves to even.
int ProgressPercent(const TImageBounds& bounds, int a);

// Trunc of the extended-precision product; out of line, as the hot loops rarely need it.
std::int64_t TruncLongProduct(double T, double f);
// PhaseIndex of a product beyond the int64 range (there every value is an integer already);
// 0 for inf and NaN.
std::uint16_t PhaseIndexOutOfRange(double T, double f);

}  // namespace kernel_detail

// Trunc(T * f) with the product formed in extended precision, for |T * f| < 2^63.
//
// Hot loops call this per contribution, so the extended product is only formed where it can
// differ from the double one: a product rounded to double that is not a whole number has the
// same integer part as the exact product (an integer nearer than it would be a nearer double),
// so only a whole-number double product needs the closer look.
inline std::int64_t TruncExtendedProduct(double T, double f) {
    const double x = T * f;
    const auto k = static_cast<std::int64_t>(x);
    if (static_cast<double>(k) != x) [[likely]] {
        return k;
    }
    return kernel_detail::TruncLongProduct(T, f);
}

inline std::uint16_t PhaseIndex(double T, double f) {
    const double x = T * f;
    if (x > -0x1p63 && x < 0x1p63) {
        // Conversion to an unsigned type keeps the low bits of the two's complement value.
        return static_cast<std::uint16_t>(TruncExtendedProduct(T, f));
    }
    return kernel_detail::PhaseIndexOutOfRange(T, f);
}

namespace kernel_detail {

// The product of image (a, b, c) from its x-y part fxy (extended precision), bit-identical to
// ImageProduct.
inline double SliceProduct(const TWallPowers& pw, long double fxy, int c) {
    return static_cast<double>(fxy * pw.Top[FarCount(c)] * pw.Bottom[NearCount(c)]);
}

// One value a of the enumeration: every counted image (a, b, c) in order, `visit` for each.
// Returns false when `stop` was seen (read after every visited image and after every b).
//
// When the wall powers do not increase with the count (WallPowersDecrease), the product falls
// as |c| grows on either side of c = 0, so the counted images of a row (a, b) are one run of c
// found by bisection, and only those are formed; otherwise every c within MaxOrder is tested.
template <class Visit>
bool EnumerateSlice(const TImageBounds& bounds, const TWallPowers& pw, bool powersDecrease, double mis, int a,
                    Visit&& visit, const std::atomic<bool>& stop) {
    const int zLo = -bounds.ZNeg;
    const int zHi = bounds.ZPos;
    // Partial products keep extended precision and the factor order left, right, front, back,
    // top, bottom, so every product is bit-identical to ImageProduct(a, b, c).
    const long double fx = static_cast<long double>(pw.Left[NearCount(a)]) * pw.Right[FarCount(a)];
    const int restA = bounds.MaxOrder - (a < 0 ? -a : a);
    for (int b = -bounds.YNeg; b <= bounds.YPos; ++b) {
        if (stop.load(std::memory_order_relaxed)) {
            return false;
        }
        const long double fxy = fx * pw.Front[NearCount(b)] * pw.Back[FarCount(b)];
        const int restB = restA - (b < 0 ? -b : b);  // the largest |c| within MaxOrder
        const int cLo = zLo > -restB ? zLo : -restB;
        const int cHi = zHi < restB ? zHi : restB;
        if (cLo > cHi) {
            continue;
        }
        int first = cLo;
        int last = cHi;
        if (powersDecrease) {
            // The largest c >= max(cLo, 0) and the smallest c <= min(cHi, -1) whose product
            // exceeds mis bound the run.
            const int posLo = cLo > 0 ? cLo : 0;
            int posLast = posLo - 1;
            if (posLo <= cHi && SliceProduct(pw, fxy, posLo) > mis) {
                int lo = posLo;    // product > mis at lo
                int hi = cHi + 1;  // product <= mis at hi, or beyond the range
                while (hi - lo > 1) {
                    const int mid = lo + (hi - lo) / 2;
                    (SliceProduct(pw, fxy, mid) > mis ? lo : hi) = mid;
                }
                posLast = lo;
            }
            const int negHi = cHi < -1 ? cHi : -1;
            int negFirst = negHi + 1;
            if (cLo <= negHi && SliceProduct(pw, fxy, negHi) > mis) {
                int hi = negHi;    // product > mis at hi
                int lo = cLo - 1;  // product <= mis at lo, or beyond the range
                while (hi - lo > 1) {
                    const int mid = lo + (hi - lo) / 2;
                    (SliceProduct(pw, fxy, mid) > mis ? hi : lo) = mid;
                }
                negFirst = hi;
            }
            // Both runs touch c = 0 when both exist, so together they are one run.
            first = negFirst <= negHi ? negFirst : posLo;
            last = posLast >= posLo ? posLast : negHi;
        }
        for (int c = first; c <= last; ++c) {
            const double p = SliceProduct(pw, fxy, c);
            if (p > mis) {
                visit(a, b, c, p);
            }
            if (stop.load(std::memory_order_relaxed)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace kernel_detail

template <class Visit, class Progress>
bool EnumerateImages(const TImageBounds& bounds, const double reflW[6], double mis, Visit&& visit,
                     Progress&& progress, const std::atomic<bool>& stop) {
    kernel_detail::TWallPowers pw;  // filled for the counts the bounds reach
    kernel_detail::FillWallPowers(bounds, reflW, pw);
    const bool decrease = kernel_detail::WallPowersDecrease(bounds, pw);
    for (int a = -bounds.XNeg; a <= bounds.XPos; ++a) {
        if (!kernel_detail::EnumerateSlice(bounds, pw, decrease, mis, a, visit, stop)) {
            return false;
        }
        if (bounds.MaxOrder > 0) {
            progress(kernel_detail::ProgressPercent(bounds, a));
        }
    }
    return true;
}

}  // namespace zv
