#pragma once

#include "model/app_state.h"

namespace zv {

// Fills one period of sine and cosine: entry i = sin/cos(2*pi*i/65536), formed in extended
// precision after an exact reduction of i to the first octant, and rounded to double.
void FillTrigTables(TTrigTables& tables);

}  // namespace zv
