// The seat-to-seat optimiser's result as the batch tool prints it: CSV tables or JSON.
#pragma once

#include <string>

#include "tune/optimiser.h"

namespace zv {

// Three CSV tables, a blank line between them: the loudspeakers (loudspeaker, fixed, amp_before,
// amp_after, delay_ms_before, delay_ms_after), the figures (figure, before, after: spread_db,
// unevenness_db, mean_level_db, objective) and the seats (mic, then mean_level_db, unevenness_db
// and deviation_db, each before and after). Loudspeakers and microphones are numbered from 1.
std::string OptimiseCsv(const TOptimiseInput& in, const TOptimiseResult& r);

// The same as JSON, with the outcome ("done" or "stopped" when cut short), the group, the band and
// its points, the weight and the figure evaluations.
std::string OptimiseJson(const TOptimiseInput& in, const TOptimiseResult& r, bool stopped);

}  // namespace zv
