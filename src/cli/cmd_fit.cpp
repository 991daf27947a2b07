// zelvaton-cli fit: the walls' reflection coefficients fitted to measured frequency responses.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "engine/freq_grid.h"
#include "formats/fit_text.h"
#include "strings/string_consts.h"
#include "tune/wall_fit.h"

namespace zv {
namespace {

// Fits wall reflection coefficients to measurement files, prints the result and can save a project
// that holds the fitted walls. RunFit checks most options before it loads the project; --lo and
// --hi wait, because their defaults come from the grid and the measured data. A single
// TWallFitInput gathers everything for FitWalls, and its Measurements entry k belongs to the k-th
// --measured file from start to end. Faults in a measurement file become one line of text through
// FaultText and MeasurementError, while bad options are thrown as TCliUsageError.
std::string FaultText(TMeasurementFault fault) {
    switch (fault) {
        case TMeasurementFault::None:
            return "";
        case TMeasurementFault::Unreadable:
            return "cannot be read";
        case TMeasurementFault::Missing:
            return "does not exist";
        case TMeasurementFault::NotAFile:
            return "is not a file (a folder, a device or a FIFO)";
        case TMeasurementFault::LevelOutOfRange:
            return "holds a level beyond 1000 dB either way";
        case TMeasurementFault::TooLarge:
            return "is too large for a measurement";
        case TMeasurementFault::NotANumber:
            return "holds a value that is not a number";
        case TMeasurementFault::TooFewValues:
            return "holds fewer values than a frequency and a level";
        case TMeasurementFault::BadFrequency:
            return "holds a frequency of 0 Hz or below";
        case TMeasurementFault::NotIncreasing:
            return "holds a frequency not above the one before";
        case TMeasurementFault::NoColumns:
            return "is a header without a frequency and a level column";
        case TMeasurementFault::NoData:
            return "holds no data line";
    }
    // Reached only by a value outside the enumerators above. As the switch has no default label, a
    // compiler can warn when a new fault lacks its text.
    return "";
}

// "FILE: line N holds ...: TEXT" or "FILE holds ...".
std::string MeasurementError(const std::string& path, const TMeasurementRead& r) {
    std::string text = path;
    if (r.Line > 0) {
        text += ": line " + std::to_string(r.Line) + " " + FaultText(r.Fault) + ": " + r.LineText;
    } else {
        text += " " + FaultText(r.Fault);
        // Error is an errno value; at zero there is no system reason to add, and strerror would
        // give a misleading one.
        if (r.Fault == TMeasurementFault::Unreadable && r.Error != 0) {
            text += std::string(": ") + std::strerror(r.Error);
        }
    }
    return text;
}

// The k-th value of a repeated option; an option given once serves every measurement.
const std::string& Nth(const std::vector<std::string>& values, std::size_t k) {
    // The list must hold one value or more than k, since operator[] does not check; RunFit makes
    // sure of that before the first call. The reference points into the caller's list.
    return values.size() == 1 ? values.front() : values[k];
}

// Turns one text of a repeated option into a whole number, both bounds included: for 1..8, "3"
// gives 3, while "3.5" and "9" throw an error that names the option and the range.
int Number(const std::string& text, const std::string& what, int lo, int hi) {
    const double v = ParseFiniteNumber(text, what);
    if (v != static_cast<int>(v) || v < lo || v > hi) {
        throw TCliUsageError{what + " must be a whole number in " + std::to_string(lo) + ".." +
                             std::to_string(hi)};
    }
    return static_cast<int>(v);
}

int RunFit(const TCliArgs& args, TCliIo& io) {
    const std::vector<std::string>& measured = args.Every("measured");
    const std::vector<std::string>& groups = args.Every("group");
    const std::vector<std::string>& mics = args.Every("mic");
    if (measured.empty()) {
        throw TCliUsageError{"option --measured is required"};
    }
    // With three files, one or three values pass, and none or two are refused, so leaving out
    // --group or --mic ends here too. The check needs at least one measurement: with none, two
    // empty lists would pass.
    for (const auto* list : {&groups, &mics}) {
        if (list->size() != 1 && list->size() != measured.size()) {
            throw TCliUsageError{"give --group and --mic once, or once for each --measured"};
        }
    }
    TWallFitInput in;
    in.Common = args.Flag("common");
    in.TieUnresolved = !args.Flag("apart");
    // The upper limit is the largest 32-bit int, so the cast to unsigned keeps the value. Without
    // --seed each run uses 1.
    in.Seed = static_cast<unsigned>(args.Integer("seed", 0, 2147483647, 1));
    in.UpperBound = args.Has("bound") ? args.Finite("bound") : FitDefaultUpperBound;
    // The condition is the negated valid range, so a NaN would be refused as well; "UpperBound <=
    // 0 || UpperBound > ..." would let it through.
    if (!(in.UpperBound > 0.0 && in.UpperBound <= FitHighestUpperBound)) {
        throw TCliUsageError{"--bound must lie above 0 and at most at 0.99"};
    }
    if (const std::string* fixed = args.Find("fixed")) {
        std::stringstream list(*fixed);
        std::string name;
        // Names must match exactly. "front,,top" is refused for its empty middle name, whereas an
        // empty list gives no name at all and fixes nothing.
        while (std::getline(list, name, ',')) {
            const auto it = std::find(FitWallNames.begin(), FitWallNames.end(), name);
            if (it == FitWallNames.end()) {
                throw TCliUsageError{"--fixed takes walls from front,back,right,left,top,bottom, not '" +
                                     name + "'"};
            }
            // The position in FitWallNames is also the index into Fixed, so the two must keep the
            // same wall order.
            in.Fixed[static_cast<std::size_t>(it - FitWallNames.begin())] = true;
        }
    }
    // Group and microphone are stored counting from 0, so --mic 3 becomes 2. The data of each
    // entry follows once the project has been loaded, at the same index k.
    for (std::size_t k = 0; k < measured.size(); ++k) {
        TFitMeasurement m;
        m.Group = Number(Nth(groups, k), "--group", 1, NumGroups) - 1;
        m.Mic = Number(Nth(mics, k), "--mic", 1, MaxMicrophones) - 1;
        in.Measurements.push_back(std::move(m));
    }

    int code = CliDone;
    const auto file = LoadComputableProject(args, io, code);
    if (!file) {
        return code;
    }
    // The numbers go back to counting from 1, as typed after --mic. They are checked against the
    // project before any measurement file is opened.
    std::vector<int> listed;
    for (const TFitMeasurement& m : in.Measurements) {
        listed.push_back(m.Mic + 1);
    }
    CheckListedMicrophones(file->Project, listed, "--mic");
    for (std::size_t k = 0; k < measured.size(); ++k) {
        TMeasurementRead r = ReadMeasurementFile(measured[k]);
        // The first bad file ends the command, so no fit runs on part of the measurements.
        if (!r.Ok()) {
            io.Err << MeasurementError(measured[k], r) << "\n";
            return CliUnreadable;
        }
        in.Measurements[k].Data = std::move(r.Data);
    }

    // The stored grid, else the window's defaults (10..500 Hz, 400 steps, linear).
    if (file->FreqResp) {
        in.Grid = file->FreqResp->FreqTable;
    } else {
        // 400 steps have 401 points, both ends included: (500 - 10) / 400 gives a spacing of 1.225
        // Hz. BuildFreqGrid writes through a bare pointer, so the room must be there before the
        // call.
        in.Grid.resize(401);
        BuildFreqGrid(10, 500, 400, false, in.Grid.data());
    }
    // The default band: where the measurements are trustworthy, cut to the grid.
    std::vector<const TMeasurement*> data;
    // The list holds pointers into in.Measurements, which must not grow or shrink while the list
    // is in use.
    for (const TFitMeasurement& m : in.Measurements) {
        data.push_back(&m.Data);
    }
    // Without a default band the whole grid is taken. The fallback pair is built in either case,
    // so the grid must not be empty here.
    const auto band = DefaultFitBand(in.Grid, data).value_or(std::pair{in.Grid.front(), in.Grid.back()});
    // Each edge is replaced on its own: with a default of 20..200 Hz, --lo 50 gives 50..200, and
    // --lo 250 alone fails the check below.
    in.LoHz = args.Has("lo") ? args.Finite("lo") : band.first;
    in.HiHz = args.Has("hi") ? args.Finite("hi") : band.second;
    if (!(in.LoHz < in.HiHz)) {
        throw TCliUsageError{"the upper frequency must lie above the lower one"};
    }
    TakeProject(*file, in);

    const auto trig = FilledTrigTables();
    const std::atomic<bool> stop{false};
    const TWallFitResult r = FitWalls(in, *trig, io.Progress(), stop);
    io.EndProgress();
    using O = TWallFitOutcome;
    // Stopped counts as success like Done, so the walls found so far are still printed and saved.
    // The other outcomes end here, before the project or the figures are written. This inner code
    // hides the one used for loading.
    if (const int code =
            EndOutcome(r.Outcome,
                       {{O::Done, CliDone},
                        {O::Stopped, CliDone},
                        {O::NoRoom, CliRefused, str::StatusNoRoom},
                        {O::NoLoudspeakers, CliRefused, str::StatusNoLoudspeakers},
                        {O::NoOverlap, CliRefused,
                         "a measurement has no point of the frequency grid within the band, or fewer than " +
                             std::to_string(MinFitBandPoints) + " measured points there"},
                        {O::NothingFree, CliBadUsage, "every wall is fixed: nothing to fit"},
                        {O::BadInput, CliRefused,
                         "the project's walls or grid cannot be fitted (a coefficient above 0.99?)"}},
                       io);
        code != CliDone) {
        return code;
    }
    // The fitted walls: the common coefficient becomes their mean, as after typing them.
    if (const std::string* out = args.Find("out")) {
        // Only this copy is changed; whatever else the project holds is written back as it was
        // loaded.
        TProjectFile changed = *file;
        long double sum = 0;
        for (std::size_t w = 0; w < 6; ++w) {
            changed.Project.ReflW[w] = r.After[w];
            sum += r.After[w];
        }
        // Walls of 0.9, 0.9, 0.8, 0.8, 0.7 and 0.7 sum to 4.8 and give a common coefficient of
        // 0.8. Leaving the old value would contradict the six walls beside it.
        changed.Project.Reflect = static_cast<double>(sum / 6);
        // The project is written before the figures are printed, so a failed write leaves standard
        // output without a result.
        if (const int code = WriteCliProject(*out, changed, std::nullopt, io); code != CliDone) {
            return code;
        }
    }
    return WriteCliResult(nullptr, args.Flag("json") ? FitJson(in, r) : FitCsv(r), io);
}

}  // namespace

const TCliCommand& FitCommand() {
    // The options marked true may be repeated, and RunFit reads those with Every. A null value
    // name marks a switch without a value, read with Flag. An option's entry here and the way
    // RunFit reads it have to change together.
    static const TCliCommand command{
        .Name = "fit",
        .Synopsis =
            "fit PROJECT --group G --mic M --measured FILE [--group G2 --mic M2 --measured FILE2 ...]\n"
            "                   [--lo HZ] [--hi HZ] [--common] [--fixed front,top] [--bound B] [--seed N]\n"
            "                   [--apart]\n"
            "                   [--out NEW.zvproj] [--json]\n",
        .Notes =
            "fit: the walls' reflection coefficients that best match the measured responses (text export\n"
            "  with '*' comments, or CSV with a header), each shifted by its mean level difference, over\n"
            "  the band --lo..--hi of the project's grid (default: the frequencies every measurement\n"
            "  covers, cut to the grid). The k-th --group and --mic belong to the k-th --measured; given\n"
            "  once they serve all. --common fits one coefficient for every wall not --fixed; --bound sets\n"
            "  the highest coefficient tried (0.95, at most 0.99: the computation grows steeply towards\n"
            "  it). Walls the measurements cannot separate (e.g. right + left when loudspeakers and seat\n"
            "  mirror across the width) are named and given one common value; --apart fits them apart\n"
            "  all the same (their uncertainty is then inf). --seed draws the search's starts. Prints the\n"
            "  walls before and after with their uncertainty (one standard deviation), the figure, the\n"
            "  offsets, the band and the walls that cannot be separated as CSV rows (or JSON); --out\n"
            "  writes the project with the fitted walls.\n",
        .Options = {{"group", "G", true},
                    {"mic", "M", true},
                    {"measured", "FILE", true},
                    {"lo", "HZ"},
                    {"hi", "HZ"},
                    {"common", nullptr},
                    {"fixed", "WALLS"},
                    {"bound", "B"},
                    {"seed", "N"},
                    {"apart", nullptr},
                    {"out", "FILE"},
                    {"json", nullptr}},
        .Run = RunFit,
    };
    return command;
}

}  // namespace zv
