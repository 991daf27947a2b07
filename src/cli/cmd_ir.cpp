// zelvaton-cli ir: the impulse response of one group at one microphone as a WAV file, and its decay
// figures beside Sabine's and Eyring's estimates.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "formats/decay_csv.h"
#include "formats/decay_text.h"
#include "formats/impulse.h"
#include "strings/string_consts.h"
#include "tune/impulse_response.h"
#include "tune/room_modes.h"

namespace zv {
namespace {

// The window's top of the grid when the project stores none.
constexpr double DefaultCutoffHz = 500;

// Computes one impulse response and hands it out in a fixed order: the WAV file, the CSV file,
// then the text or JSON on standard output. Each failed write returns at once, so later outputs
// are missing but earlier files remain.
int RunIr(const TCliArgs& args, TCliIo& io) {
    const int group = args.Integer("group", 1, NumGroups) - 1;
    const int mic = args.Integer("mic", 1, MaxMicrophones) - 1;
    std::optional<double> rate;
    if (args.Has("rate")) {
        rate = args.Finite("rate");
        // Both limits are allowed and fractions are not: 44100 passes, 44100.5 is refused.
        if (*rate != std::floor(*rate) || *rate < IrMinRateHz || *rate > IrMaxRateHz) {
            throw TCliUsageError{"--rate is a whole number of Hz within 1000..384000"};
        }
    }
    // Only read here; its range depends on the rate and its default on the project, so
    // ComputeCliImpulse does the checking.
    std::optional<double> cutoff;
    if (args.Has("cutoff")) {
        cutoff = args.Finite("cutoff");
    }
    const auto file = LoadCliProject(args, io);
    if (!file) {
        return CliUnreadable;
    }
    TIrResult result;
    if (const int code = ComputeCliImpulse(*file, group, mic, rate, cutoff, result, io); code != CliDone) {
        return code;
    }
    if (const std::string* wavPath = args.Find("wav")) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        // The whole file is built in memory first, so a response that cannot be encoded writes
        // nothing to the path.
        if (!ImpulseWavBytes(result.Pressure, result.RateHz, result.TimeMs(0), result.CutoffHz, bytes,
                             error)) {
            io.Err << "zelvaton-cli: " << *wavPath << ": " << error << "\n";
            return CliUnreadable;
        }
        // The string serves as a byte buffer. Building it from the iterator range keeps zero
        // bytes, where a C string would end at the first one.
        if (const int code = WriteCliResult(wavPath, std::string(bytes.begin(), bytes.end()), io);
            code != CliDone) {
            return code;
        }
    }
    // Taken from the computed pressure, not from the samples scaled for the WAV file.
    const TDecayFigures figures = ComputeDecay(result.Pressure, result.RateHz);
    const TReverbEstimate reverb = EstimateReverb(file->Project, file->SpeedSound);
    const std::string* csvPath = args.Find("csv");
    if (csvPath) {
        if (const int code = WriteCliResult(csvPath, DecayCsv(figures), io); code != CliDone) {
            return code;
        }
    }
    // JSON replaces the text on standard output only; files asked for with --wav and --csv have
    // been written by now.
    if (args.Flag("json")) {
        return WriteCliResult(nullptr, IrJson(figures, result, reverb), io);
    }
    const std::string summary = IrSummaryText(result, reverb);
    // The figures appear once: in the CSV file if one is named, else below the summary.
    return WriteCliResult(nullptr, csvPath ? summary : summary + DecayCsv(figures), io);
}

}  // namespace

// Shared by RunIr and SeatDecay, so both use the same defaults and refusals. Group and microphone
// count from 0 here. An empty rate keeps the default of TIrInput, and the result is meant for use
// only when CliDone comes back.
int ComputeCliImpulse(const TProjectFile& file, int group, int mic, std::optional<double> rate,
                      std::optional<double> cutoff, TIrResult& result, TCliIo& io) {
    TIrInput input;
    input.GrLS = group;
    input.SelMic = mic;
    if (rate) {
        input.RateHz = *rate;
    }
    // The order is the option, then the last frequency of the stored grid, then the constant: a
    // grid that ends at 300 Hz gives 300. A stored table must not be empty, as back() needs an
    // element.
    input.CutoffHz = cutoff ? *cutoff : file.FreqResp ? file.FreqResp->FreqTable.back() : DefaultCutoffHz;
    // The rate must be set before this check, because the limit scales with it: 48000 Hz allows up
    // to 19200 Hz, while 1000 Hz allows only 400 Hz, so there even the default of 500 is refused.
    if (!IrSignalValid(input.RateHz, input.CutoffHz)) {
        throw TCliUsageError{"--cutoff lies within 10 Hz and 0.4 of the rate (" +
                             FullPrecision(IrMaxCutoffShare * input.RateHz) + " Hz)"};
    }
    input.Project = file.Project;
    input.SpeedSound = file.SpeedSound;
    input.Kernel = BatchKernel();
    const std::atomic<bool> stop{false};
    const TIrOutcome outcome = ComputeImpulseResponse(input, result, io.Progress(), stop);
    // Ends the progress display before EndOutcome can write a message.
    io.EndProgress();
    using O = TIrOutcome;
    return EndOutcome(outcome,
                      {{O::Done, CliDone},
                       {O::NoRoom, CliRefused, str::StatusNoRoom},
                       {O::NoLoudspeakers, CliRefused, str::StatusNoLoudspeakers},
                       {O::TooLong, CliRefused,
                        std::string(str::StatusTooLong) + ": the response would exceed " +
                            std::to_string(MaxIrSamples) + " samples"},
                       {O::BadSignal, CliRefused, str::StatusBadSignal},
                       {O::Stopped, CliRefused, str::StatusBadSignal}},
                      io);
}

// Serves the info and modes commands. With neither option it succeeds and leaves decay untouched;
// with at least one it goes on to read both, counting from 1 on the command line and from 0 in the
// call.
int SeatDecay(const TCliArgs& args, const TProjectFile& file, std::optional<TDecayFigures>& decay,
              TCliIo& io) {
    if (!args.Has("group") && !args.Has("mic")) {
        return CliDone;
    }
    TIrResult ir;
    // The two empty arguments select the default rate and cutoff, the same as running ir without
    // --rate and --cutoff, so the figures agree with that command's.
    const int code = ComputeCliImpulse(file, args.Integer("group", 1, NumGroups) - 1,
                                       args.Integer("mic", 1, MaxMicrophones) - 1, {}, {}, ir, io);
    // Decay is filled only after success, so a failed computation never passes for a seat's
    // figures.
    if (code == CliDone) {
        decay = ComputeDecay(ir.Pressure, ir.RateHz);
    }
    return code;
}

const TCliCommand& IrCommand() {
    // The defaults named in the help are plain text; a change to DefaultCutoffHz has to be
    // repeated there.
    static const TCliCommand command{
        .Name = "ir",
        .Synopsis =
            "ir PROJECT --group G --mic M [--rate HZ] [--cutoff HZ] [--wav FILE] [--csv FILE] [--json]\n",
        .Notes =
            "ir: the impulse response of group G at microphone M, band-limited at --cutoff (default: the\n"
            "  top of the project's grid, else 500 Hz) and sampled at --rate (default 48000 Hz); --wav "
            "writes\n"
            "  it as a 32-bit float WAV file scaled to +-1 (the factor is in the file's comment). Prints "
            "the\n"
            "  '#' lines rt60_sabine_s, rt60_eyring_s, cutoff_hz and wav_scale, then the decay figures as "
            "the\n"
            "  decay command does; --csv writes the figures' CSV to FILE; --json prints everything as "
            "JSON.\n",
        .Options = {{"group", "G"},
                    {"mic", "M"},
                    {"rate", "HZ"},
                    {"cutoff", "HZ"},
                    {"wav", "FILE"},
                    {"csv", "FILE"},
                    {"json", nullptr}},
        .Run = RunIr,
    };
    return command;
}

}  // namespace zv
