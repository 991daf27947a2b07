// The ranking of a placement search as the batch tool prints it: a CSV table (one row per layout)
// or JSON. Both depend only on the search's inputs and ranked rows, never on timings or thread
// counts, so a sharded search merged gives the same bytes as one whole run.
#pragma once

#include <string>

#include "tune/placement.h"

namespace zv {

// CSV columns: rank, layout, the current figures (objective, spread_db, unevenness_db,
// mean_level_db), refined (0 or 1), the refined figures (empty when not refined), then for each
// loudspeaker N of the group that sounds (placed ones first, then kept ones, each ascending):
// lsN_x_mm, lsN_y_mm, lsN_z_mm, lsN_amp, lsN_delay_ms (the refined settings of a refined row,
// else the current ones).
std::string PlacementCsv(const TPlacementResult& result);

// The same as JSON, with the search's facts (band, candidates, layouts, whether every layout was
// scored) around the rows; `stopped` when the search was cut short.
std::string PlacementJson(const TPlacementInput& input, const TPlacementResult& result, bool stopped);

}  // namespace zv
