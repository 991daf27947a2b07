// The batch tool's commands, one file each (cmd_NAME.cpp); cli.cpp lists them in its dispatcher.
#pragma once

#include <QJsonObject>

#include "cli/cli_common.h"
#include "tune/decay.h"

namespace zv {

const TCliCommand& InfoCommand();  // cmd_info.cpp
const TCliCommand& AfcCommand();   // cmd_afc.cpp
const TCliCommand& MapCommand();   // cmd_map.cpp
const TCliCommand& FitCommand();   // cmd_fit.cpp
// Room modes and reverberation; info reports the same reverberation figures.
const TCliCommand& ModesCommand();  // cmd_modes.cpp
QJsonObject ReverberationJson(const TProjectFile& file);
// The seat-to-seat optimiser.
const TCliCommand& OptimiseCommand();  // cmd_optimise.cpp
// Tone bursts.
const TCliCommand& BurstCommand();  // cmd_burst.cpp
// Impulse responses and decay.
const TCliCommand& IrCommand();     // cmd_ir.cpp
const TCliCommand& DecayCommand();  // cmd_decay.cpp
QJsonObject DecayFiguresJson(const TDecayFigures& figures);

}  // namespace zv
