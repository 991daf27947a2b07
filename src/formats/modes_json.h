// The room modes and the reverberation estimates as JSON (the batch tool's modes, info and ir).
#pragma once

#include <optional>
#include <string>

#include "formats/json_text.h"
#include "tune/decay.h"
#include "tune/room_modes.h"

namespace zv {

// What the wall coefficients mean, in the summary lines and the JSON's "note".
inline constexpr const char* ReflectionNote =
    "the wall coefficients are pressure reflection factors R: a wall absorbs the energy fraction 1 - R^2";

// The note, volume_m3, surface_m2, absorption_m2, rt60_sabine_s, rt60_eyring_s and schroeder_hz
// (null where not defined).
TJson ReverberationJson(const TReverbEstimate& r);

// The reverberation object with hi_hz, the image model's own decay at a seat when given ("decay")
// and the modes (nx, ny, nz, kind, freq_hz).
std::string ModesJson(const TReverbEstimate& reverb, double topHz, const std::optional<TDecayFigures>& decay,
                      const TModeList& modes);

}  // namespace zv
