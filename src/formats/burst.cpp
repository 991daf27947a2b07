/*
 * Sampled burst responses become either CSV text or the bytes of a WAV file. The CSV merges the
 * sample times of the columns into one sorted list and walks every response along it. The WAV path
 * checks the rate, lets libsndfile write into a memory buffer, and stores the texts before the
 * scaled samples. The factor applied to the samples also goes into the file's comment, so dividing
 * by it gives the pressure back.
 */
#include "formats/burst.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "formats/number_text.h"
#include "formats/sound_memory.h"
#include "strings/string_consts.h"

namespace zv {

std::string BurstCsv(const std::vector<TBurstColumn>& columns) {
    std::vector<double> times;
    for (const TBurstColumn& c : columns) {
        for (std::size_t k = 0; k < c.Result->Pressure.size(); ++k) {
            times.push_back(c.Result->TimeMs(k));
        }
    }
    // Equal times collapse into one row only when the doubles match exactly. Steps of 1 ms and 0.5
    // ms from 0 give rows 0, 0.5, 1 and so on.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());

    std::string out = "time_ms";
    for (const TBurstColumn& c : columns) {
        out += ',';
        out += c.Name;
    }
    out += '\n';
    // One position per response; the times ascend, so a cursor moves forward only and each
    // response is walked once.
    std::vector<std::size_t> cursor(columns.size(), 0);
    for (double t : times) {
        out += ShortestNumber(t);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const TBurstResult& r = *columns[i].Result;
            std::size_t& k = cursor[i];
            while (k < r.Pressure.size() && r.TimeMs(k) < t) {
                ++k;
            }
            out += ',';
            // Exact comparison works because t came from the same TimeMs calls. With A at 0, 1, 2
            // ms and B at 0, 0.75, 1.5 ms, row 0.75 leaves A's cell empty (its cursor waits at 1),
            // and row 2 gives B a 0 since its cursor has reached the end.
            if (k < r.Pressure.size() && r.TimeMs(k) == t) {
                out += ShortestNumber(r.Pressure[k]);
            } else if (r.Pressure.empty() || t < r.TimeMs(0) || k == r.Pressure.size()) {
                out += '0';
            }
        }
        out += '\n';
    }
    return out;
}

double BurstWavScale(const TBurstResult& result) {
    // A peak of zero, NaN or infinity gives 1, so the samples are not divided by it; a peak of 4
    // gives 0.25.
    return result.Peak > 0 && std::isfinite(result.Peak) ? 1.0 / result.Peak : 1.0;
}

std::string BurstWavComment(const TBurstResult& result, const std::string& signal) {
    std::string text =
        str::BurstWavScalePrefix + ShortestNumber(BurstWavScale(result)) + str::BurstWavFirstSample;
    text += ShortestNumber(result.Pressure.empty() ? 0.0 : result.TimeMs(0));
    text += str::BurstWavMs;
    if (!signal.empty()) {
        text += "; " + signal;
    }
    return text;
}

std::string BurstSignalText(TBurstWave wave, double freqHz, int periods) {
    return std::string(wave == TBurstWave::Sine ? str::BurstSignalSine : str::BurstSignalSquare) +
           ShortestNumber(freqHz) + str::BurstSignalHz + std::to_string(periods) + str::BurstSignalPeriods;
}

bool BurstWavBytes(const TBurstResult& result, const std::string& signal, std::vector<std::uint8_t>& bytes,
                   std::string& error) {
    bytes.clear();
    const double rate = result.RateHz;
    // Written as a negated condition so that a NaN rate is refused too; 44100.5 fails the
    // whole-number test, and the upper bound keeps the cast to int valid.
    if (!(rate >= 1 && rate <= std::numeric_limits<int>::max() && rate == std::floor(rate))) {
        error = str::BurstWavRate;
        return false;
    }
    // libsndfile keeps the pointer to this object until sf_close, so it must outlive the handle.
    TSoundMemory memory{bytes};
    SF_VIRTUAL_IO io = SoundMemoryIo();
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (file == nullptr) {
        // There is no handle to ask after a failed open; null asks for the library's last open
        // error.
        error = sf_strerror(nullptr);
        return false;
    }
    const std::string comment = BurstWavComment(result, signal);
    // The texts are set before the first sample is written, so they can go ahead of the audio
    // data.
    sf_set_string(file, SF_STR_SOFTWARE, str::AppCaption);
    sf_set_string(file, SF_STR_COMMENT, comment.c_str());
    const double scale = BurstWavScale(result);
    std::vector<float> samples(result.Pressure.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        samples[k] = static_cast<float>(result.Pressure[k] * scale);
    }
    const auto count = static_cast<sf_count_t>(samples.size());
    const bool written = sf_writef_float(file, samples.data(), count) == count;
    // Copied before sf_close, since the handle cannot be asked afterwards.
    const std::string reason = written ? std::string() : sf_strerror(file);
    // Closing completes the file, so a failed close counts as a failed write, and the partial
    // bytes are dropped below.
    const bool closed = sf_close(file) == 0;
    if (!written || !closed) {
        error = written ? str::BurstWriteFailed : reason;
        bytes.clear();
        return false;
    }
    return true;
}

}  // namespace zv
