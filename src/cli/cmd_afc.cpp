// zelvaton-cli afc: one frequency response as CSV.
#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

#include "cli/cli.h"
#include "cli/commands.h"
#include "engine/afc_compute.h"
#include "engine/freq_grid.h"
#include "engine/trig_tables.h"
#include "strings/string_consts.h"

namespace zv {
namespace {

int RunAfc(const TCliArgs& args, TCliIo& io) {
    const int group = args.Integer("group", 1, NumGroups);
    const int mic = args.Integer("mic", 1, MaxMicrophones);
    const auto file = LoadCliProject(args, io);
    if (!file) {
        return CliUnreadable;
    }
    if (const int code = CheckProjectValues(args, *file, io); code != CliDone) {
        return code;
    }
    CheckListedMicrophones(file->Project, {mic}, "--mic");

    // The stored grid, else the window's defaults; any of the four options rebuilds it.
    TAfcInput input;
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
        std::copy(f.FreqTable.begin(), f.FreqTable.end(), input.Freq.begin());
        stored = true;
    }
    const bool rebuild =
        !stored || args.Has("lo") || args.Has("hi") || args.Has("points") || args.Has("spacing");
    if (rebuild) {
        // A limit not given comes from the stored grid, which may lie outside what the options take.
        auto storedLimitFits = [&](const char* option, int value) {
            if (stored && !args.Has(option) && (value < 1 || value > 65535)) {
                throw TCliUsageError{"the project's stored grid runs from " +
                                     FullPrecision(file->FreqResp->FreqTable.front()) + " to " +
                                     FullPrecision(file->FreqResp->FreqTable.back()) +
                                     " Hz; give --lo and --hi (1..65535 Hz) for a new grid"};
            }
        };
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
        if (hi <= lo) {
            throw TCliUsageError{stored && !(args.Has("lo") && args.Has("hi"))
                                     ? "the upper frequency must lie above the lower one (" +
                                           std::to_string(lo) +
                                           " Hz); limits not given come from the project's stored grid"
                                     : "the upper frequency must lie above the lower one"};
        }
        BuildFreqGrid(static_cast<std::uint16_t>(lo), static_cast<std::uint16_t>(hi), points, exponential,
                      input.Freq.data());
    }

    input.Project = file->Project;
    input.SpeedSound = file->SpeedSound;
    input.GrLS = group - 1;
    input.SelMic = mic - 1;
    input.LoFreq = 0;
    input.Kernel = BatchKernel();
    input.HiFreq = points;

    auto trig = std::make_unique<TTrigTables>();
    FillTrigTables(*trig);
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto result = std::make_unique<TAfcResult>();
    const std::atomic<bool> stop{false};
    const TAfcOutcome outcome = ComputeAfc(input, *trig, *sums, *result, io.Progress(), stop);
    io.EndProgress();
    if (outcome == TAfcOutcome::NoRoom || outcome == TAfcOutcome::NoLoudspeakers) {
        io.Err << (outcome == TAfcOutcome::NoRoom ? str::StatusNoRoom : str::StatusNoLoudspeakers) << "\n";
        return CliRefused;
    }

    std::string csv = "index,freq_hz,level_db,phase_rad\n";
    for (int i = 0; i <= points; ++i) {
        csv += std::to_string(i) + ',' + FullPrecision(input.Freq[i]) + ',' +
               FullPrecision(result->Level[i]) + ',' + FullPrecision(result->Phase[i]) + '\n';
    }
    return WriteCliResult(args.Find("csv"), csv, io);
}

}  // namespace

const TCliCommand& AfcCommand() {
    static const TCliCommand command{
        .Name = "afc",
        .Synopsis =
            "afc PROJECT --group G --mic M [--csv FILE]\n"
            "                   [--lo HZ] [--hi HZ] [--points N] [--spacing linear|exponential]\n",
        .Notes =
            "afc: the frequency response of group G at microphone M as CSV with the columns\n"
            "  index,freq_hz,level_db,phase_rad, on the project's stored grid unless --lo, --hi,\n"
            "  --points or --spacing is given (then on a new grid, by default 10..500 Hz, 400 points).\n",
        .Options = {{"group", "G"},
                    {"mic", "M"},
                    {"csv", "FILE"},
                    {"lo", "HZ"},
                    {"hi", "HZ"},
                    {"points", "N"},
                    {"spacing", "linear|exponential"}},
        .Run = RunAfc,
    };
    return command;
}

}  // namespace zv
