// Burst responses leaving the program: CSV text and 32-bit float WAV files. Standard C++ and
// libsndfile; any thread. A failed write leaves no file behind.
#pragma once

#include <string>
#include <vector>

#include "engine/burst_compute.h"

namespace zv {

struct TBurstColumn {
    std::string Name;  // the column's header
    const TBurstResult* Result = nullptr;
};

// "time_ms" then one column per response, '.' as the decimal point, full double precision. One row
// per sample time of any response, in time order; a response gives its sample there, 0 where the
// time lies before its first or after its last sample (it is silent there), and an empty cell
// where it has no sample at that time (its samples fall between, at another rate).
std::string BurstCsv(const std::vector<TBurstColumn>& columns);

// The factor that maps the response's pressure onto -1..1 (1 / its peak; 1 when it is silent).
double BurstWavScale(const TBurstResult& result);
// The comment stored in the sound file: the scale factor, the time of its first sample, the signal.
std::string BurstWavComment(const TBurstResult& result, const std::string& signal);

// The signal in words for a file comment: "sine 100 Hz, 10 periods".
std::string BurstSignalText(TBurstWave wave, double freqHz, int periods);

// Writes `text` to `path`; on failure removes what was written and returns false with `error`.
bool WriteBurstText(const std::string& path, const std::string& text, std::string& error);
// Writes the response, times BurstWavScale, as a mono 32-bit float WAV file at its sample rate
// (a whole number of Hz), with BurstWavComment. On failure as above.
bool WriteBurstWav(const std::string& path, const TBurstResult& result, const std::string& signal,
                   std::string& error);

}  // namespace zv
