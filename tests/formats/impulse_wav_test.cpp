// Impulse responses as sound files: what is written reads back with its rate, scale and comment;
// measured files of other rates and sample formats are read; files that cannot be an impulse
// response are refused with their reason.
#include "formats/impulse.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "formats/sound_memory.h"
#include "strings/decay_texts.h"

namespace zv {
namespace {

// A sound file in memory: `frames` frames of `channels` channels, sample i = values[i % size].
std::vector<std::uint8_t> SoundBytes(int format, int channels, int rate, sf_count_t frames,
                                     const std::vector<float>& values) {
    std::vector<std::uint8_t> bytes;
    // `memory` works on `bytes` itself, so `bytes` holds the finished file once the handle is
    // closed.
    TSoundMemory memory{bytes};
    SF_VIRTUAL_IO io = SoundMemoryIo();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    // An ASSERT cannot be used here because it returns void from the enclosing function, so a
    // failed open is recorded as a failure and the empty buffer is returned by hand.
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (f == nullptr) {
        return bytes;
    }
    // Samples of a frame lie side by side, so two channels and 100 frames need 200 values. With
    // zero frames the loop never runs, and `values` must be non-empty otherwise, since its size is
    // the divisor.
    std::vector<float> data(static_cast<std::size_t>(frames * channels));
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = values[i % values.size()];
    }
    // This call counts frames, not samples; passing `data.size()` would read past the end of a
    // two-channel buffer.
    sf_writef_float(f, data.data(), frames);
    // Closing lets libsndfile complete the header, so it must come before the buffer is returned.
    sf_close(f);
    return bytes;
}

TEST(ImpulseWav, WrittenFileReadsBackScaledWithItsRateAndComment) {
    const std::vector<double> p = {0.0, 0.002, -0.004, 0.001};
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ImpulseWavBytes(p, 48000, -0.5, 500, bytes, error)) << error;
    std::vector<double> back;
    double rate = 0;
    ASSERT_TRUE(ReadImpulseWav(bytes, back, rate, error)) << error;
    EXPECT_EQ(rate, 48000);
    ASSERT_EQ(back.size(), p.size());
    for (std::size_t k = 0; k < p.size(); ++k) {
        // The largest magnitude, 0.004, becomes full scale, so the four samples come back as 0,
        // 0.5, -1 and 0.25. They are compared in single precision, not to the last digit of a
        // double.
        EXPECT_FLOAT_EQ(static_cast<float>(back[k]), static_cast<float>(p[k] / 0.004)) << k;
    }
    // The whole file is searched as text. Building the string from iterators keeps the zero bytes
    // of the binary parts, which would end a C string early. The factor 250 is 1 / 0.004.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("sample = pressure * 250; first sample at -0.5 ms; impulse response, cutoff 500 Hz"),
              std::string::npos);
}

TEST(ImpulseWav, ReadsMonoFilesOfAnyRateAndSampleFormat) {
    for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                       SF_FORMAT_WAV | SF_FORMAT_DOUBLE, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT}) {
        const auto bytes = SoundBytes(format, 1, 11025, 300, {0.5f, -0.25f, 0.0f});
        std::vector<double> p;
        double rate = 0;
        std::string error;
        ASSERT_TRUE(ReadImpulseWav(bytes, p, rate, error)) << error << " format " << format;
        EXPECT_EQ(rate, 11025);
        ASSERT_EQ(p.size(), 300u);
        // One 16-bit step is 1/32768, about 3.1e-5, so the tolerance of 1e-4 covers the rounding
        // of the coarsest format in the list.
        EXPECT_NEAR(p[0], 0.5, 1e-4);
        EXPECT_NEAR(p[1], -0.25, 1e-4);
    }
}

struct TBadCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    std::string Reason;  // the start of the refusal's text
};

std::vector<TBadCase> BadCases() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string text = "time_ms,pressure\n0,1\n";
    // The non-finite cases use float samples because integer PCM cannot hold such values. The
    // pattern 0.1, 0.2, NaN repeats over ten frames, and the refusal names the first bad sample
    // counted from one: 3, not 6 or 9. The AIFF case is a proper sound file, refused only for its
    // container.
    return {
        {"not_mono", SoundBytes(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 100, {0.1f}), str::IrWavNotMono},
        {"empty", SoundBytes(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 0, {0.1f}), str::IrWavEmpty},
        {"text_file", std::vector<std::uint8_t>(text.begin(), text.end()), str::IrWavNotSound},
        {"no_bytes", {}, str::IrWavNotSound},
        {"aiff_not_wav", SoundBytes(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 48000, 100, {0.1f}),
         str::IrWavNotWav},
        {"nan_sample", SoundBytes(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 10, {0.1f, 0.2f, nan}),
         std::string(str::IrWavNotFinite) + "3"},
        {"infinite_sample",
         SoundBytes(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 10, {std::numeric_limits<float>::infinity()}),
         std::string(str::IrWavNotFinite) + "1"},
    };
}

TEST(ImpulseWav, RefusesWhatCannotBeAnImpulseResponse) {
    for (const TBadCase& c : BadCases()) {
        // Starts non-empty so that the last check proves a refusal clears the caller's old
        // samples.
        std::vector<double> p = {1.0};
        double rate = 0;
        std::string error;
        EXPECT_FALSE(ReadImpulseWav(c.Bytes, p, rate, error)) << c.Name;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test; the rest of the message is free.
        EXPECT_EQ(error.rfind(c.Reason, 0), 0u) << c.Name << ": " << error;
        EXPECT_TRUE(p.empty()) << c.Name;
    }
}

// Files go through the measurement files' reader: a FIFO nobody writes to, a folder or a device is
// refused at once (the read runs on its own thread and must end within the deadline), a missing
// file with the system's reason.
TEST(ImpulseWav, FilesAreReadOrRefusedAtOnceWithTheirReason) {
    const std::string dir = ::testing::TempDir() + "zv_impulse_paths_" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/folder");
    {
        const auto bytes = SoundBytes(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, 5, {0.5f});
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read.
        std::ofstream(dir + "/good.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_EQ(::mkfifo((dir + "/fifo.wav").c_str(), 0600), 0);
    const struct {
        std::string Path;
        std::string Reason;  // empty: read
    } cases[] = {
        {dir + "/good.wav", ""},
        {dir + "/fifo.wav", str::IrWavNotAFile},
        {dir + "/folder", str::IrWavNotAFile},
        {"/dev/zero", str::IrWavNotAFile},
        {dir + "/missing.wav", std::strerror(ENOENT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        std::vector<double> p;
        double rate = 0;
        std::string error;
        // The thread writes to `p`, `rate` and `error` by reference. They are declared before the
        // future, whose destructor waits for the thread, so they outlive the read.
        auto read =
            std::async(std::launch::async, [&] { return ReadImpulseWavFile(c.Path, p, rate, error); });
        if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Without this the `continue` below would hang, because the future's destructor waits
            // for the thread. The non-blocking open fails instead of waiting when no reader holds
            // the FIFO.
            const int fd = ::open(c.Path.c_str(), O_WRONLY | O_NONBLOCK);  // lets the waiting read end
            if (fd >= 0) {
                ::close(fd);
            }
            ADD_FAILURE() << "the read did not end within 30 s";
            continue;
        }
        // `get` comes first: only after it has the thread finished with `error` and `p`.
        EXPECT_EQ(read.get(), c.Reason.empty());
        EXPECT_EQ(error, c.Reason);
        EXPECT_EQ(p.size(), c.Reason.empty() ? 5u : 0u);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zv
