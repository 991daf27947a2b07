#include "engine/trig_tables.h"

#include <cmath>

namespace zv {

void FillTrigTables(TTrigTables& tables) {
    constexpr long double Pi = 3.141592653589793238462643383279502884L;
    for (int i = 0; i < TrigTableSize; ++i) {
        const long double angle = 2.0L * Pi * i / TrigTableSize;
        tables.Sin[i] = static_cast<double>(std::sin(angle));
        tables.Cos[i] = static_cast<double>(std::cos(angle));
    }
}

}  // namespace zv
