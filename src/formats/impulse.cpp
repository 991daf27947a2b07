/*
 * Converts impulse responses to and from WAV bytes held in memory. Writing fills a TBurstResult
 * and hands it to BurstWavBytes, which makes the file. Reading can start from bytes or from a
 * path, and both ways lead to ReadImpulseWavBuffer, where libsndfile decodes the buffer through
 * callbacks and the content is checked. When reading fails, the samples come back empty and the
 * error text says why.
 */
#include "formats/impulse.h"

#include <cmath>
#include <cstring>

#include "formats/burst.h"
#include "formats/file_read.h"
#include "formats/number_text.h"
#include "formats/sound_memory.h"
#include "strings/decay_texts.h"

namespace zv {

bool ImpulseWavBytes(const std::vector<double>& p, double rateHz, double firstMs, double cutoffHz,
                     std::vector<std::uint8_t>& bytes, std::string& error) {
    TBurstResult r;
    r.RateHz = rateHz;
    // The step also turns firstMs into a sample index below: at 48000 Hz, 2.5 ms becomes index
    // 120. A time between two samples goes to the nearest one.
    r.StepMs = 1000.0 / rateHz;
    r.Pressure = p;
    // The first sample's index, so that TimeMs(0) gives firstMs back.
    r.FirstIndex = static_cast<long long>(std::llround(firstMs / r.StepMs));
    // The absolute value is taken so that a negative swing counts as much as a positive one.
    for (double v : p) {
        r.Peak = std::max(r.Peak, std::fabs(v));
    }
    const std::string signal = str::IrSignalPrefix + ShortestNumber(cutoffHz) + str::IrSignalHz;
    return BurstWavBytes(r, signal, bytes, error);
}

namespace {

// Reads `bytes` (the sound reader takes a writable buffer; they are left as they were).
bool ReadImpulseWavBuffer(std::vector<std::uint8_t>& bytes, std::vector<double>& samples, double& rateHz,
                          std::string& error) {
    samples.clear();
    TSoundMemory memory{bytes};
    SF_VIRTUAL_IO io = SoundMemoryIo();
    // libsndfile wants the format field to be zero when a file is opened for reading, which the
    // empty braces ensure.
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (file == nullptr) {
        error = str::IrWavNotSound;
        return false;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    bool ok = false;
    // The tests run in this order so that the frame count is judged only for a mono WAV, where one
    // frame is one sample.
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64) {
        error = str::IrWavNotWav;
    } else if (info.channels != 1) {
        error = str::IrWavNotMono + std::to_string(info.channels);
    } else if (info.frames <= 0) {
        error = str::IrWavEmpty;
    } else if (info.frames > (sf_count_t{1} << 23)) {
        // The limit of 2^23 = 8388608 frames is tested before samples grows, so the count in a
        // header cannot ask for more than 64 MiB of doubles.
        error = str::IrWavTooLong;
    } else {
        // Floats as they are (no scaling to -1..1 is asked for either way).
        samples.resize(static_cast<std::size_t>(info.frames));
        const sf_count_t got = sf_readf_double(file, samples.data(), info.frames);
        // The decoder may deliver fewer frames than the header names, so the vector is cut to what
        // was read; a negative count is taken as 0.
        samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)));
        ok = true;
        if (samples.empty()) {
            error = str::IrWavEmpty;
            ok = false;
        }
        for (std::size_t k = 0; ok && k < samples.size(); ++k) {
            if (!std::isfinite(samples[k])) {
                // Positions in the message count from 1. Clearing ok below also ends the loop, so
                // the first such sample is the one named.
                error = str::IrWavNotFinite + std::to_string(k + 1);
                ok = false;
            }
        }
    }
    // Set even when a check above failed; only a failed open leaves rateHz as it was.
    rateHz = info.samplerate;
    sf_close(file);
    if (!ok) {
        samples.clear();
    }
    return ok;
}

}  // namespace

bool ReadImpulseWav(const std::vector<std::uint8_t>& bytes, std::vector<double>& samples, double& rateHz,
                    std::string& error) {
    std::vector<std::uint8_t> copy = bytes;
    return ReadImpulseWavBuffer(copy, samples, rateHz, error);
}

bool ReadImpulseWavFile(const std::string& path, std::vector<double>& samples, double& rateHz,
                        std::string& error) {
    // Cleared here too, since the faults below return without reaching the buffer reader.
    samples.clear();
    // Room for 2^23 samples of 64 bits and the file's other chunks.
    TFileRead file = ReadRegularFile(path, (std::size_t{1} << 26) + (std::size_t{1} << 20));
    switch (file.Fault) {
        case TFileReadFault::None:
            return ReadImpulseWavBuffer(file.Bytes, samples, rateHz, error);
        case TFileReadFault::NotAFile:
            error = str::IrWavNotAFile;
            return false;
        case TFileReadFault::TooLarge:
            error = str::IrWavTooLong;
            return false;
        // These two leave the switch to report the system's own reason, from the error number kept
        // in the read result.
        case TFileReadFault::Missing:
        case TFileReadFault::Unreadable:
            break;
    }
    error = std::strerror(file.Error);
    return false;
}

}  // namespace zv
