// The wall fit's result as the batch tool prints it: CSV rows or JSON.
#pragma once

#include <array>
#include <string>

#include "tune/wall_fit.h"

namespace zv {

// Wall names as the files and the batch tool's options use them, in TWall order.
inline constexpr std::array<const char*, 6> FitWallNames = {"front", "back", "right",
                                                            "left",  "top",  "bottom"};

// Rows keyed by their first field: "wall,before,after,uncertainty", one row per wall (the
// uncertainty "inf" for walls of a combination left apart), rms_db, offset_db_K for each
// measurement, band_hz, then a "cannot_separate" row for each combination the measurements cannot
// separate: its walls ("right + left"), "tied" or "apart", and what would separate them.
std::string FitCsv(const TWallFitResult& r);

// The same as JSON, with the outcome ("done" or "stopped") and whether one common coefficient was
// fitted; an uncertainty that is not finite is null.
std::string FitJson(const TWallFitInput& in, const TWallFitResult& r);

}  // namespace zv
