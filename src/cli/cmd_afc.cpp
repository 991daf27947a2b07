// zelvaton-cli afc: one frequency response as CSV and as the text measurement programs import.
#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <span>

#include "cli/cli.h"
#include "cli/commands.h"
#include "engine/afc_compute.h"
#include "engine/freq_grid.h"
#include "engine/trig_tables.h"
#include "formats/curves.h"
#include "formats/number_text.h"
#include "strings/string_consts.h"

namespace zv {
namespace {

// Reads the required numbers first, then loads the project, settles the frequency grid, lets
// ComputeAfc fill the result and writes the text and the CSV last. Bad options leave by throwing
// TCliUsageError; a project that cannot be used, a refused computation or a failed write leaves by
// an exit code after its reason went to Err. No output is written before ComputeAfc has returned.
int RunAfc(const TCliArgs& args, TCliIo& io) {
    const int group = args.Integer("group", 1, NumGroups);
    const int mic = args.Integer("mic", 1, MaxMicrophones);
    int code = CliDone;
    const auto file = LoadComputableProject(args, io, code);
    if (!file) {
        return code;
    }
    // Integer only bounds the number by MaxMicrophones; whether the project lists that microphone
    // can be told once it is loaded. This check counts from 1 like the option, so `mic` goes in
    // unshifted, unlike input.SelMic below.
    CheckListedMicrophones(file->Project, {mic}, "--mic");

    // The stored grid, else the window's defaults; any of the four options rebuilds it.
    TAfcInput input;
    // `points` is the index of the last frequency, not the number of values: 400 gives 401 output
    // rows.
    int points = 400;
    int lo = 10;
    int hi = 500;
    bool exponential = false;
    bool stored = false;
    if (file->FreqResp) {
        const TFreqRespSection& f = *file->FreqResp;
        points = f.FreqPoints();
        lo = GridLimitHz(f.FreqTable.front());
        hi = GridLimitHz(f.FreqTable.back());
        exponential = f.SeriesKind != 0;
        // The stored frequencies are taken over value by value, so without grid options nothing is
        // recomputed from the limits. The values read above then serve only as fallbacks for a
        // rebuild.
        std::copy(f.FreqTable.begin(), f.FreqTable.end(), input.Freq.begin());
        stored = true;
    }
    // One grid option is enough for a new grid, and the others keep their stored values: with
    // stored limits of 20 and 200, --points 100 alone builds a 20..200 grid in the stored spacing.
    const bool rebuild =
        !stored || args.Has("lo") || args.Has("hi") || args.Has("points") || args.Has("spacing");
    if (rebuild) {
        // A limit not given comes from the stored grid, which may lie outside what the options take.
        auto storedLimitFits = [&](const char* option, int value) {
            // 1..65535 is what the options accept and what fits BuildFreqGrid's 16-bit limits. A
            // stored lower limit of 0 is refused here unless --lo replaces it.
            if (stored && !args.Has(option) && (value < 1 || value > 65535)) {
                throw TCliUsageError{"the project's stored grid runs from " +
                                     FullPrecision(file->FreqResp->FreqTable.front()) + " to " +
                                     FullPrecision(file->FreqResp->FreqTable.back()) +
                                     " Hz; give --lo and --hi (1..65535 Hz) for a new grid"};
            }
        };
        // Both checks must run while lo and hi still hold the stored limits; the Integer calls
        // below overwrite them.
        storedLimitFits("lo", lo);
        storedLimitFits("hi", hi);
        lo = args.Integer("lo", 1, 65535, lo);
        hi = args.Integer("hi", 1, 65535, hi);
        points = args.Integer("points", 1, MaxFreqPoints, points);
        if (const std::string* spacing = args.Find("spacing")) {
            if (*spacing != "linear" && *spacing != "exponential") {
                throw TCliUsageError{"--spacing is linear or exponential"};
            }
            exponential = *spacing == "exponential";
        }
        // Equal limits are refused too. With a stored lower limit of 100 and only --hi 80 given,
        // the message names 100 Hz, a number the user did not type.
        if (hi <= lo) {
            throw TCliUsageError{stored && !(args.Has("lo") && args.Has("hi"))
                                     ? "the upper frequency must lie above the lower one (" +
                                           std::to_string(lo) +
                                           " Hz); limits not given come from the project's stored grid"
                                     : "the upper frequency must lie above the lower one"};
        }
        // The casts lose nothing, since both limits lie in 1..65535 by now, whether given, stored
        // or default.
        BuildFreqGrid(static_cast<std::uint16_t>(lo), static_cast<std::uint16_t>(hi), points, exponential,
                      input.Freq.data());
    }

    input.Project = file->Project;
    input.SpeedSound = file->SpeedSound;
    input.GrLS = group - 1;
    input.SelMic = mic - 1;
    input.LoFreq = 0;
    input.Kernel = BatchKernel();
    // LoFreq and HiFreq are indices into Freq, not frequencies in Hz; the last index equals
    // `points`.
    input.HiFreq = points;

    auto trig = std::make_unique<TTrigTables>();
    FillTrigTables(*trig);
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto result = std::make_unique<TAfcResult>();
    // The flag is const and false, so nothing here can cancel the computation.
    const std::atomic<bool> stop{false};
    const TAfcOutcome outcome = ComputeAfc(input, *trig, *sums, *result, io.Progress(), stop);
    // Ends the progress line before any message, so that the text on Err does not run on behind
    // it.
    io.EndProgress();
    if (outcome == TAfcOutcome::NoRoom || outcome == TAfcOutcome::NoLoudspeakers) {
        io.Err << (outcome == TAfcOutcome::NoRoom ? str::StatusNoRoom : str::StatusNoLoudspeakers) << "\n";
        return CliRefused;
    }

    // Indices 0..points make points + 1 values. The spans and the CSV loop are cut to this count,
    // which keeps array entries beyond the grid out of the output.
    const auto count = static_cast<std::size_t>(points) + 1;
    const std::string* csvPath = args.Find("csv");
    const std::string* txtPath = args.Find("txt");
    if (txtPath) {
        // The same bytes as the window's export of this response.
        const TCurveColumns curve{ResponseName(group - 1, mic - 1), std::span(result->Level).first(count),
                                  std::span(result->FullPhase).first(count)};
        const std::string text =
            RewText(std::span(input.Freq).first(count), curve,
                    RewComments(file->Project, file->SpeedSound, group - 1, mic - 1, true));
        // With both files asked for, a failed text write ends the command before the CSV is made.
        if (const int code = WriteCliResult(txtPath, text, io); code != CliDone) {
            return code;
        }
        if (!csvPath) {
            return CliDone;
        }
    }
    std::string csv = "index,freq_hz,level_db,phase_rad\n";
    for (std::size_t i = 0; i < count; ++i) {
        csv += std::to_string(i) + ',' + ShortestNumber(input.Freq[i]) + ',' +
               ShortestNumber(result->Level[i]) + ',' + ShortestNumber(result->FullPhase[i]) + '\n';
    }
    // csvPath is null here only when neither file option was given, and WriteCliResult then writes
    // to standard output.
    return WriteCliResult(csvPath, csv, io);
}

}  // namespace

const TCliCommand& AfcCommand() {
    // Built on the first call and shared by later ones, so the returned reference stays valid. The
    // option names must match the strings RunAfc looks up.
    static const TCliCommand command{
        .Name = "afc",
        .Synopsis =
            "afc PROJECT --group G --mic M [--csv FILE] [--txt FILE]\n"
            "                   [--lo HZ] [--hi HZ] [--points N] [--spacing linear|exponential]\n",
        .Notes =
            "afc: the frequency response of group G at microphone M as CSV with the columns\n"
            "  index,freq_hz,level_db,phase_rad, on the project's stored grid unless --lo, --hi,\n"
            "  --points or --spacing is given (then on a new grid, by default 10..500 Hz, 400 points).\n"
            "  The phase is the full phase of the response, as measurement programs show it (a delay t\n"
            "  gives -2 pi f t). --txt writes the text measurement programs import ('*' comments, then\n"
            "  frequency, level in dB and phase in degrees per line), byte for byte the window's export;\n"
            "  the CSV goes to standard output unless --csv or --txt is given.\n",
        .Options = {{"group", "G"},
                    {"mic", "M"},
                    {"csv", "FILE"},
                    {"txt", "FILE"},
                    {"lo", "HZ"},
                    {"hi", "HZ"},
                    {"points", "N"},
                    {"spacing", "linear|exponential"}},
        .Run = RunAfc,
    };
    return command;
}

}  // namespace zv
