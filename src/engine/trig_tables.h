#pragma once

#include "model/app_state.h"

namespace zv {

// Fills one period of sine and cosine: entry i = sin/cos(2*pi*i/65536), the angle formed in
// extended precision and the result rounded to double.
void FillTrigTables(TTrigTables& tables);

}  // namespace zv
