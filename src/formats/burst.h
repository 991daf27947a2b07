// Burst responses leaving the program: CSV text and 32-bit float WAV files, made in memory (the
// safe writer puts them on disk). Standard C++ and libsndfile; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/burst_compute.h"

namespace zv {

struct TBurstColumn {
    std::string Name;  // the column's header: what it holds and "pressure" ("slot1 GrLS1 Mic_2 pressure")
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

// The response, times BurstWavScale, as the bytes of a mono 32-bit float WAV file at its sample
// rate (a whole number of Hz), with BurstWavComment. False with `error` (why) when it cannot be made.
bool BurstWavBytes(const TBurstResult& result, const std::string& signal, std::vector<std::uint8_t>& bytes,
                   std::string& error);

}  // namespace zv
