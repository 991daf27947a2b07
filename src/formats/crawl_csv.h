// The simulated sub crawl's map as the batch tool writes it.
#pragma once

#include <string>

#include "tune/crawl.h"

namespace zv {

// Header "column,row,x_mm,y_mm,z_mm,figure_db,spread_db,unevenness_db,mean_level_db", one row per
// grid point, columns outer; numbers in their shortest exact form.
std::string CrawlCsv(const TCrawlMap& map);

}  // namespace zv
