// The levels of a map as they leave the program: the batch tool's and the window's map CSV.
#pragma once

#include <string>

#include "model/area_map.h"

namespace zv {

// Header "column,row,x_mm,y_mm,z_mm,level_db", one row per grid point, columns outer. The four
// grids have one size. Numbers in their shortest form that reads back exactly.
std::string MapLevelsCsv(const TAreaGrid& x, const TAreaGrid& y, const TAreaGrid& z, const TAreaGrid& level);

}  // namespace zv
