// The decay figures and the impulse response's facts as the batch tool prints them, besides the
// figures' CSV (decay_csv.h): JSON and '#' summary lines.
#pragma once

#include <cstddef>
#include <string>

#include "formats/json_text.h"
#include "tune/decay.h"
#include "tune/impulse_response.h"
#include "tune/room_modes.h"

namespace zv {

// {"rate_hz", "bands": [{"band", "edt", "t20", "t30"}]}, each figure {"s", "r"} or null where not
// defined.
TJson DecayFiguresJson(const TDecayFigures& figures);

// The decay command's JSON: the figures and the samples read.
std::string DecayJson(const TDecayFigures& figures, std::size_t samples);

// "# ir_edt_s", "# ir_t20_s" and "# ir_t30_s" lines of the whole band ("undefined" where not defined).
std::string DecaySummaryText(const TDecayFigures& figures);

// The ir command's JSON: the figures, the response's cutoff_hz, first_sample_ms, samples and
// wav_scale, and the room's reverberation estimates.
std::string IrJson(const TDecayFigures& figures, const TIrResult& ir, const TReverbEstimate& reverb);

// The ir command's lines "# rt60_sabine_s", "# rt60_eyring_s", "# cutoff_hz" and "# wav_scale".
std::string IrSummaryText(const TIrResult& ir, const TReverbEstimate& reverb);

}  // namespace zv
