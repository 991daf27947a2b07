#pragma once

#include "model/app_state.h"

namespace zv {

// Sine and cosine of 2*pi*i/65536 (only the low 16 bits of i count), formed in extended
// precision after an exact reduction of i to the first octant, and rounded to double.
void TrigEntry(int i, double& sinOut, double& cosOut);

// Fills one period of sine and cosine: entry i = TrigEntry(i).
void FillTrigTables(TTrigTables& tables);

}  // namespace zv
