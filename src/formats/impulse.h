// Impulse responses as sound files: written as mono 32-bit float WAV (through the burst files'
// writer: scale factor and first sample's time in the comment), and measured ones read from a WAV
// file of any rate. Standard C++ and libsndfile; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

// Samples p at rateHz (a whole number of Hz), the first at firstMs, as WAV bytes scaled so that the
// largest |sample| is 1; the comment names the scale factor, the first sample's time and the cutoff.
// False with `error` when it cannot be made.
bool ImpulseWavBytes(const std::vector<double>& p, double rateHz, double firstMs, double cutoffHz,
                     std::vector<std::uint8_t>& bytes, std::string& error);

// A measured impulse response: mono WAV of any rate and sample format. Refuses, with `error` saying
// why, bytes that are not a sound file, a sound file that is not WAV, more than one channel, no
// samples, a sample that is NaN or infinite, or more than 2^23 samples.
bool ReadImpulseWav(const std::vector<std::uint8_t>& bytes, std::vector<double>& samples, double& rateHz,
                    std::string& error);

}  // namespace zv

namespace zv {

// Reads the file at `path` as ReadImpulseWav does, through ReadRegularFile (never waits): a folder,
// device or FIFO is refused without being opened, a missing file with the system's reason.
bool ReadImpulseWavFile(const std::string& path, std::vector<double>& samples, double& rateHz,
                        std::string& error);

}  // namespace zv
