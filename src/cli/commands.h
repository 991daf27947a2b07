// The batch tool's commands, one file each (cmd_NAME.cpp); cli.cpp lists them in its dispatcher.
#pragma once

#include "cli/cli_common.h"
#include "tune/decay.h"
#include "tune/impulse_response.h"

namespace zv {

const TCliCommand& InfoCommand();  // cmd_info.cpp
const TCliCommand& AfcCommand();   // cmd_afc.cpp
const TCliCommand& MapCommand();   // cmd_map.cpp
const TCliCommand& FitCommand();   // cmd_fit.cpp
// Room modes and reverberation; info reports the same reverberation figures.
const TCliCommand& ModesCommand();  // cmd_modes.cpp
// The seat-to-seat optimiser.
const TCliCommand& OptimiseCommand();  // cmd_optimise.cpp
// The simulated sub crawl.
const TCliCommand& CrawlCommand();  // cmd_crawl.cpp
// Tone bursts.
const TCliCommand& BurstCommand();  // cmd_burst.cpp
// Where the subwoofers should stand.
const TCliCommand& PlaceCommand();  // cmd_place.cpp
// Impulse responses and decay.
const TCliCommand& IrCommand();     // cmd_ir.cpp
const TCliCommand& DecayCommand();  // cmd_decay.cpp
// The impulse response of group and microphone (0-based) of the batch tool's project, at `rate`
// (default 48 kHz) and `cutoff` (default the top of the project's grid, else 500 Hz); CliDone, or the
// refusal reported and its exit code. Throws TCliUsageError for a cutoff outside its limits.
int ComputeCliImpulse(const TProjectFile& file, int group, int mic, std::optional<double> rate,
                      std::optional<double> cutoff, TIrResult& result, TCliIo& io);
// With --group and --mic (both or neither): the decay figures of that seat's impulse response into
// `decay`; CliDone, or the refusal reported and its exit code.
int SeatDecay(const TCliArgs& args, const TProjectFile& file, std::optional<TDecayFigures>& decay,
              TCliIo& io);

}  // namespace zv
