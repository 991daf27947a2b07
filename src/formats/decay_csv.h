// Decay figures as CSV text: one row per band ("whole", then the octave centres), the time and the
// fit's correlation of EDT, T20 and T30; an empty pair where a figure is not defined. '.' as the
// decimal point. Standard C++; any thread.
#pragma once

#include <string>

#include "tune/decay.h"

namespace zv {

std::string DecayCsv(const TDecayFigures& figures);

// The band's name in files and the batch tool: "whole" or the centre in Hz ("31.5").
std::string DecayBandName(double centreHz);

}  // namespace zv
