#include "engine/trig_tables.h"

#include <cmath>

namespace zv {

void TrigEntry(int i, double& sinOut, double& cosOut) {
    // The index is first reduced exactly to an octant offset j (|angle| <= pi/4) and a quarter
    // turn, so the extended-precision sine and cosine are only taken where they are accurate to
    // about an extended ulp: the entries are the exact values rounded to double (except where
    // one lies within ~1e-19 of a rounding boundary), and the quarter points are exactly 0, 1, -1.
    constexpr long double Pi = 3.141592653589793238462643383279502884L;
    const int u = (i + 8192) & 0xFFFF;
    const long double x = 2.0L * Pi * ((u & 0x3FFF) - 8192) / TrigTableSize;
    const long double s = std::sin(x);
    const long double c = std::cos(x);
    long double sinValue = s;
    long double cosValue = c;
    switch (u >> 14) {  // quarter turns: (s, c) -> (c, -s)
        case 1:
            sinValue = c;
            cosValue = -s;
            break;
        case 2:
            sinValue = -s;
            cosValue = -c;
            break;
        case 3:
            sinValue = -c;
            cosValue = s;
            break;
        default:
            break;
    }
    sinOut = static_cast<double>(sinValue) + 0.0;  // + 0.0: no negative zeros
    cosOut = static_cast<double>(cosValue) + 0.0;
}

void FillTrigTables(TTrigTables& tables) {
    for (int i = 0; i < TrigTableSize; ++i) {
        TrigEntry(i, tables.Sin[i], tables.Cos[i]);
    }
}

}  // namespace zv
