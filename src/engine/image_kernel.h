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

// Phase as a table index: Trunc(T * f), low 16 bits.
std::uint16_t PhaseIndex(double T, double f);

// 20 log10 |sum| + 60, in extended precision.
double LevelDb(double sinSum, double cosSum);
// pi/2 when cosSum is exactly 0, else atan(sinSum / cosSum).
double PhaseOf(double sinSum, double cosSum);

// Enumerates the images inside `bounds`, in the order a (outermost), b, c (innermost), all
// ascending; skips |a|+|b|+|c| > MaxOrder and images whose product does not exceed `mis`.
//   visit(a, b, c, product) for each counted image;
//   progress(percent) after each value of a (when MaxOrder > 0);
//   `stop` is read after every triple; when set, enumeration ends at once.
// Returns false when stopped. Visit and Progress are templates so the hot path has no indirection.
// (Defined below in this header.)
template <class Visit, class Progress>
bool EnumerateImages(const TImageBounds& bounds, const double reflW[6], double mis, Visit&& visit,
                     Progress&& progress, const std::atomic<bool>& stop);

}  // namespace zv
