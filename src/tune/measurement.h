// Measured responses as the fit uses them: the reader lives with the other file formats.
#pragma once

#include "formats/measurement.h"

namespace zv {

// The measurement's level at frequency f by linear interpolation between its points, or false
// when f lies outside its first and last frequency (never extrapolated).
bool InterpolateLevel(const TMeasurement& m, double f, double& level);

}  // namespace zv
