// zelvaton-cli fit: the walls' reflection coefficients fitted to measured frequency responses.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "engine/freq_grid.h"
#include "engine/trig_tables.h"
#include "model/project_rules.h"
#include "strings/string_consts.h"
#include "tune/wall_fit.h"

namespace zv {
namespace {

// Wall names as the options and the output use them, in TWall order.
constexpr std::array<const char*, 6> WallNames = {"front", "back", "right", "left", "top", "bottom"};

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
    return "";
}

// "FILE: line N holds ...: TEXT" or "FILE holds ...".
std::string MeasurementError(const std::string& path, const TMeasurementRead& r) {
    std::string text = path;
    if (r.Line > 0) {
        text += ": line " + std::to_string(r.Line) + " " + FaultText(r.Fault) + ": " + r.LineText;
    } else {
        text += " " + FaultText(r.Fault);
        if (r.Fault == TMeasurementFault::Unreadable && r.Error != 0) {
            text += std::string(": ") + std::strerror(r.Error);
        }
    }
    return text;
}

// The k-th value of a repeated option; an option given once serves every measurement.
const std::string& Nth(const std::vector<std::string>& values, std::size_t k) {
    return values.size() == 1 ? values.front() : values[k];
}

int Number(const std::string& text, const std::string& what, int lo, int hi) {
    const double v = ParseFiniteNumber(text, what);
    if (v != static_cast<int>(v) || v < lo || v > hi) {
        throw TCliUsageError{what + " must be a whole number in " + std::to_string(lo) + ".." +
                             std::to_string(hi)};
    }
    return static_cast<int>(v);
}

QJsonObject WallsJson(const std::array<double, 6>& walls) {
    QJsonObject o;
    for (std::size_t w = 0; w < 6; ++w) {
        o[WallNames[w]] = walls[w];
    }
    return o;
}

// A combination of walls in words: the walls joined by " + ", e.g. "right + left".
std::string CombinationText(const TWallCombination& c) {
    std::string text;
    for (int w : c.Walls) {
        text += (text.empty() ? "" : " + ") + std::string(WallNames[static_cast<std::size_t>(w)]);
    }
    return text;
}

// What would separate the walls of a combination.
std::string SeparateText(const TWallCombination& c) {
    static constexpr std::array<const char*, 3> Planes = {
        "measure also at a seat off the plane midway between left and right (x not at half the width)",
        "measure also at a seat off the plane midway between front and back (y not at half the depth)",
        "measure also at a seat off the plane midway between bottom and top (z not at half the height)"};
    const int axis = CombinationAxis(c);
    return axis >= 0 ? Planes[static_cast<std::size_t>(axis)]
                     : "measure also at a seat placed differently towards these walls";
}

// An uncertainty in JSON: infinite (the walls of an unresolved combination left apart) is null.
QJsonValue Uncertainty(double u) {
    return std::isfinite(u) ? QJsonValue(u) : QJsonValue(QJsonValue::Null);
}

std::string Report(const TWallFitInput& in, const TWallFitResult& r, bool json) {
    if (json) {
        QJsonArray offsetsBefore, offsetsAfter;
        for (double v : r.OffsetBefore) {
            offsetsBefore.append(v);
        }
        for (double v : r.OffsetAfter) {
            offsetsAfter.append(v);
        }
        QJsonObject uncertainty, shared;
        for (std::size_t w = 0; w < 6; ++w) {
            uncertainty[WallNames[w]] = Uncertainty(r.Uncertainty[w]);
            shared[WallNames[w]] = r.Shared[w];
        }
        QJsonArray unresolved;
        for (const TWallCombination& c : r.Unresolved) {
            QJsonArray walls;
            for (int w : c.Walls) {
                walls.append(WallNames[static_cast<std::size_t>(w)]);
            }
            unresolved.append(QJsonObject{{"walls", walls},
                                          {"text", QString::fromStdString(CombinationText(c))},
                                          {"direction", WallsJson(c.Direction)},
                                          {"sensitivity_db", c.SensitivityDb},
                                          {"tied", c.Tied},
                                          {"to_separate", QString::fromStdString(SeparateText(c))}});
        }
        QJsonObject root{{"outcome", r.Outcome == TWallFitOutcome::Done ? "done" : "stopped"},
                         {"common", in.Common},
                         {"band_hz", QJsonArray{r.LoHz, r.HiHz}},
                         {"walls_before", WallsJson(r.Before)},
                         {"walls_after", WallsJson(r.After)},
                         {"uncertainty", uncertainty},
                         {"shared", shared},
                         {"unresolved", unresolved},
                         {"rms_before_db", r.RmsBefore},
                         {"rms_after_db", r.RmsAfter},
                         {"offsets_before_db", offsetsBefore},
                         {"offsets_after_db", offsetsAfter},
                         {"trials", r.Trials}};
        return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
    }
    // Rows keyed by their first field; the walls' rows carry the uncertainty (inf: unresolved and
    // left apart), the other rows leave that field empty.
    std::ostringstream s;
    s << "wall,before,after,uncertainty\n";
    for (std::size_t w = 0; w < 6; ++w) {
        s << WallNames[w] << ',' << FullPrecision(r.Before[w]) << ',' << FullPrecision(r.After[w]) << ','
          << (std::isfinite(r.Uncertainty[w]) ? FullPrecision(r.Uncertainty[w]) : std::string("inf")) << '\n';
    }
    s << "rms_db," << FullPrecision(r.RmsBefore) << ',' << FullPrecision(r.RmsAfter) << ",\n";
    for (std::size_t k = 0; k < r.OffsetAfter.size(); ++k) {
        s << "offset_db_" << k + 1 << ',' << FullPrecision(r.OffsetBefore[k]) << ','
          << FullPrecision(r.OffsetAfter[k]) << ",\n";
    }
    s << "band_hz," << FullPrecision(r.LoHz) << ',' << FullPrecision(r.HiHz) << ",\n";
    // Combinations the measurements cannot separate, in words: the walls, whether they were given
    // one value, and what would separate them.
    for (const TWallCombination& c : r.Unresolved) {
        s << "cannot_separate," << CombinationText(c) << ',' << (c.Tied ? "tied" : "apart") << ','
          << SeparateText(c) << '\n';
    }
    return s.str();
}

// The loaded file with the fitted walls: the common coefficient becomes their mean, as after
// typing them, and stored results computed with the old walls are kept but marked stale.
std::vector<std::uint8_t> WithWalls(TProjectFile file, const std::array<double, 6>& walls) {
    long double sum = 0;
    for (std::size_t w = 0; w < 6; ++w) {
        file.Project.ReflW[w] = walls[w];
        sum += walls[w];
    }
    file.Project.Reflect = static_cast<double>(sum / 6);
    if (file.FreqResp) {
        for (TAfcSlotRecord& slot : file.FreqResp->Slots) {
            if (slot.State == TSlotResult::Current) {
                slot.State = TSlotResult::Stale;
            }
        }
    }
    return EncodeProject(file);
}

int RunFit(const TCliArgs& args, TCliIo& io) {
    const std::vector<std::string>& measured = args.Every("measured");
    const std::vector<std::string>& groups = args.Every("group");
    const std::vector<std::string>& mics = args.Every("mic");
    if (measured.empty()) {
        throw TCliUsageError{"option --measured is required"};
    }
    for (const auto* list : {&groups, &mics}) {
        if (list->size() != 1 && list->size() != measured.size()) {
            throw TCliUsageError{"give --group and --mic once, or once for each --measured"};
        }
    }
    TWallFitInput in;
    in.Common = args.Flag("common");
    in.TieUnresolved = !args.Flag("apart");
    in.Seed = static_cast<unsigned>(args.Integer("seed", 0, 2147483647, 1));
    in.UpperBound = args.Has("bound") ? args.Finite("bound") : FitDefaultUpperBound;
    if (!(in.UpperBound > 0.0 && in.UpperBound <= FitHighestUpperBound)) {
        throw TCliUsageError{"--bound must lie above 0 and at most at 0.99"};
    }
    if (const std::string* fixed = args.Find("fixed")) {
        std::stringstream list(*fixed);
        std::string name;
        while (std::getline(list, name, ',')) {
            const auto it = std::find(WallNames.begin(), WallNames.end(), name);
            if (it == WallNames.end()) {
                throw TCliUsageError{"--fixed takes walls from front,back,right,left,top,bottom, not '" +
                                     name + "'"};
            }
            in.Fixed[static_cast<std::size_t>(it - WallNames.begin())] = true;
        }
    }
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
    std::vector<int> listed;
    for (const TFitMeasurement& m : in.Measurements) {
        listed.push_back(m.Mic + 1);
    }
    CheckListedMicrophones(file->Project, listed, "--mic");
    for (std::size_t k = 0; k < measured.size(); ++k) {
        TMeasurementRead r = ReadMeasurementFile(measured[k]);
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
        in.Grid.resize(401);
        BuildFreqGrid(10, 500, 400, false, in.Grid.data());
    }
    // The default band: where the measurements are trustworthy, cut to the grid.
    std::vector<const TMeasurement*> data;
    for (const TFitMeasurement& m : in.Measurements) {
        data.push_back(&m.Data);
    }
    const auto band = DefaultFitBand(in.Grid, data).value_or(std::pair{in.Grid.front(), in.Grid.back()});
    in.LoHz = args.Has("lo") ? args.Finite("lo") : band.first;
    in.HiHz = args.Has("hi") ? args.Finite("hi") : band.second;
    if (!(in.LoHz < in.HiHz)) {
        throw TCliUsageError{"the upper frequency must lie above the lower one"};
    }
    in.Project = file->Project;
    in.SpeedSound = file->SpeedSound;
    in.Microphones = ListedMicrophones(file->Project);
    in.Kernel = BatchKernel();

    auto trig = std::make_unique<TTrigTables>();
    FillTrigTables(*trig);
    const std::atomic<bool> stop{false};
    const TWallFitResult r = FitWalls(in, *trig, io.Progress(), stop);
    io.EndProgress();
    switch (r.Outcome) {
        case TWallFitOutcome::Done:
        case TWallFitOutcome::Stopped:
            break;
        case TWallFitOutcome::NoRoom:
            io.Err << str::StatusNoRoom << "\n";
            return CliRefused;
        case TWallFitOutcome::NoLoudspeakers:
            io.Err << str::StatusNoLoudspeakers << "\n";
            return CliRefused;
        case TWallFitOutcome::NoOverlap:
            io.Err << "a measurement has no point of the frequency grid within the band, or fewer than "
                   << MinFitBandPoints << " measured points there\n";
            return CliRefused;
        case TWallFitOutcome::NothingFree:
            throw TCliUsageError{"every wall is fixed: nothing to fit"};
        case TWallFitOutcome::BadInput:
            io.Err << "the project's walls or grid cannot be fitted (a coefficient above 0.99?)\n";
            return CliRefused;
    }
    if (const std::string* out = args.Find("out")) {
        const std::vector<std::uint8_t> bytes = WithWalls(*file, r.After);
        if (const int code = WriteCliResult(out, std::string(bytes.begin(), bytes.end()), io);
            code != CliDone) {
            return code;
        }
    }
    return WriteCliResult(nullptr, Report(in, r, args.Flag("json")), io);
}

}  // namespace

const TCliCommand& FitCommand() {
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
