// The candidates' responses of the placement search at a chosen gridding precision (the crawl map
// takes TGridPrecision::Map; ComputeCandidateResponses, placement.h, is this at Fine).
#pragma once

#include <atomic>
#include <functional>

#include "tune/arrival_grid.h"
#include "tune/placement.h"

namespace zv {

TResponsesOutcome ComputeCandidateResponsesAt(const TPlacementInput& input, const TPlacementSetup& setup,
                                              const TTrigTables& trig, TGridPrecision precision,
                                              TCandidateResponses& out,
                                              const std::function<void(int)>& progress,
                                              const std::atomic<bool>& stop);

}  // namespace zv
