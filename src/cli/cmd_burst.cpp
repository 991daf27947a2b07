// zelvaton-cli burst: the tone burst of one group at one microphone over time, as CSV and WAV.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "engine/burst_compute.h"
#include "formats/burst.h"
#include "strings/string_consts.h"

namespace zv {
namespace {

// Checks the options that need no project first, so a bad frequency or rate is reported without
// loading anything. The project then completes the input, ComputeBurst fills one result, and both
// the WAV and the CSV are made from that same result, the WAV first.
int RunBurst(const TCliArgs& args, TCliIo& io) {
    TBurstInput input;
    input.GrLS = args.Integer("group", 1, NumGroups) - 1;
    input.SelMic = args.Integer("mic", 1, MaxMicrophones) - 1;
    input.FreqHz = args.Finite("freq");
    // Finite has already ruled out values that are not finite, so these two comparisons are
    // enough. The message spells the limits out as text and has to change together with the
    // constants.
    if (input.FreqHz < BurstMinFreqHz || input.FreqHz > BurstMaxFreqHz) {
        throw TCliUsageError{"--freq lies within 10..500 Hz"};
    }
    input.Periods = args.Integer("periods", BurstMinPeriods, BurstMaxPeriods);
    if (const std::string* wave = args.Find("wave")) {
        if (*wave != "sine" && *wave != "square") {
            throw TCliUsageError{"--wave is sine or square"};
        }
        // Set only when --wave is given; otherwise TBurstInput's own initial value stays, as it
        // does for RateHz without --rate.
        input.Wave = *wave == "square" ? TBurstWave::Square : TBurstWave::Sine;
    }
    if (args.Has("rate")) {
        // Rounded up because the rate must be whole: at 40 samples per period, 33.33 Hz needs
        // 1333.2, so the least rate allowed is 1334 Hz.
        const double least = std::ceil(BurstSamplesPerPeriod * input.FreqHz);
        input.RateHz = args.Finite("rate");
        // The comparison with floor refuses fractions such as 2000.5. The upper bound of 1e7 is
        // itself allowed.
        if (input.RateHz != std::floor(input.RateHz) || input.RateHz < least || input.RateHz > 1e7) {
            throw TCliUsageError{"--rate is a whole number of Hz from 40 samples per period (" +
                                 FullPrecision(least) + " Hz) up to 10000000"};
        }
    }
    int code = CliDone;
    const auto file = LoadComputableProject(args, io, code);
    if (!file) {
        return code;
    }
    // SelMic already counts from 0, while this check and its message count from 1.
    CheckListedMicrophones(file->Project, {input.SelMic + 1}, "--mic");
    input.Project = file->Project;
    input.SpeedSound = file->SpeedSound;
    input.Kernel = BatchKernel();

    TBurstResult result;
    const std::atomic<bool> stop{false};
    const TBurstOutcome outcome = ComputeBurst(input, result, io.Progress(), stop);
    io.EndProgress();
    // Of the outcomes listed, only Done goes on to the output; the others give their reason on Err
    // and return CliRefused with no file written.
    switch (outcome) {
        case TBurstOutcome::Done:
            break;
        case TBurstOutcome::NoRoom:
            io.Err << str::StatusNoRoom << "\n";
            return CliRefused;
        case TBurstOutcome::NoLoudspeakers:
            io.Err << str::StatusNoLoudspeakers << "\n";
            return CliRefused;
        case TBurstOutcome::TooLong:
            io.Err << str::StatusTooLong << ": the response would exceed " << MaxBurstSamples << " samples\n";
            return CliRefused;
        case TBurstOutcome::BadSignal:
        case TBurstOutcome::Stopped:
            io.Err << str::StatusBadSignal << "\n";
            return CliRefused;
    }

    const std::string* csvPath = args.Find("csv");
    const std::string* wavPath = args.Find("wav");
    if (wavPath) {
        // Made in memory, then written as every result is (whole, the file kept what it was).
        std::vector<std::uint8_t> bytes;
        std::string error;
        // On failure the reason comes back in `error`, and nothing has been written to the path
        // yet.
        if (!BurstWavBytes(result, BurstSignalText(input.Wave, input.FreqHz, input.Periods), bytes, error)) {
            io.Err << "zelvaton-cli: " << *wavPath << ": " << error << "\n";
            return CliUnreadable;
        }
        // The string is built from a pair of iterators, so zero bytes in the WAV data are kept and
        // do not end it early.
        if (const int code = WriteCliResult(wavPath, std::string(bytes.begin(), bytes.end()), io);
            code != CliDone) {
            return code;
        }
        // Comes after the write, so a WAV file that could not be written reports no scale factor.
        io.Err << BurstWavComment(result, BurstSignalText(input.Wave, input.FreqHz, input.Periods)) << "\n";
    }
    // --wav alone writes no CSV, --csv writes it to its file, and with neither option the null
    // path sends it to standard output.
    if (csvPath || !wavPath) {
        return WriteCliResult(csvPath, BurstCsv({{"pressure", &result}}), io);
    }
    return CliDone;
}

}  // namespace

const TCliCommand& BurstCommand() {
    // One object for the whole run, made on the first call. An option RunBurst reads under a name
    // must be listed under the same name here.
    static const TCliCommand command{
        .Name = "burst",
        .Synopsis =
            "burst PROJECT --group G --mic M --freq HZ --periods N [--wave sine|square]\n"
            "                   [--rate HZ] [--csv FILE] [--wav FILE]\n",
        .Notes =
            "burst: the pressure of group G at microphone M over time for a tone burst of N periods\n"
            "  (1..200) of HZ (10..500) Hz, as CSV with the columns time_ms,pressure (to standard output\n"
            "  unless --csv or --wav is given) and as a 32-bit float WAV file scaled to +-1 (the factor is\n"
            "  in the file's comment and on standard error). --rate defaults to 40 samples per period.\n",
        .Options = {{"group", "G"},
                    {"mic", "M"},
                    {"freq", "HZ"},
                    {"periods", "N"},
                    {"wave", "sine|square"},
                    {"rate", "HZ"},
                    {"csv", "FILE"},
                    {"wav", "FILE"}},
        .Run = RunBurst,
    };
    return command;
}

}  // namespace zv
