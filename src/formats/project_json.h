// A project as the batch tool's info command prints it: JSON.
#pragma once

#include <optional>
#include <string>

#include "service/project_file.h"
#include "tune/decay.h"

namespace zv {

// The room (mm), the walls, the speed of sound, each group's loudspeakers as the window's list
// shows them, the listed microphones, the reverberation estimates (with the decay figures of a
// seat's impulse response when given, as "decay"), and the grid and AFC slots when the file stores
// them.
std::string ProjectJson(const TProjectFile& file, const std::optional<TDecayFigures>& decay);

}  // namespace zv
