// zelvaton-cli optimise: the gains, polarities and delays of one loudspeaker group that make a set
// of seats (microphones) sound alike.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <memory>
#include <sstream>

#include "cli/cli.h"
#include "cli/commands.h"
#include "engine/trig_tables.h"
#include "model/project_rules.h"
#include "strings/string_consts.h"
#include "tune/optimiser.h"

namespace zv {
namespace {

QJsonObject FiguresJson(const TFigures& f, const std::vector<int>& seats) {
    QJsonArray perSeat;
    for (std::size_t s = 0; s < f.Seats.size(); ++s) {
        perSeat.append(QJsonObject{{"mic", seats[s] + 1},
                                   {"mean_level_db", f.Seats[s].MeanLevelDb},
                                   {"unevenness_db", f.Seats[s].UnevennessDb},
                                   {"deviation_db", f.Seats[s].DeviationDb}});
    }
    return QJsonObject{{"spread_db", f.SpreadDb},
                       {"unevenness_db", f.UnevennessDb},
                       {"mean_level_db", f.MeanLevelDb},
                       {"objective", f.Objective},
                       {"seats", perSeat}};
}

std::string Report(const TOptimiseInput& in, const TOptimiseResult& r, bool stopped, bool json) {
    if (json) {
        QJsonArray speakers;
        for (const TSpeakerSetting& s : r.Speakers) {
            speakers.append(QJsonObject{{"number", s.Index + 1},
                                        {"fixed", s.Fixed},
                                        {"amp_before", s.AmpBefore},
                                        {"amp_after", s.AmpAfter},
                                        {"delay_ms_before", s.DelayBefore},
                                        {"delay_ms_after", s.DelayAfter}});
        }
        QJsonObject root{{"outcome", stopped ? "stopped" : "done"},
                         {"group", in.Group + 1},
                         {"band_hz", QJsonArray{r.Freq.front(), r.Freq.back()}},
                         {"points", static_cast<int>(r.Freq.size())},
                         {"weight", in.Weight},
                         {"loudspeakers", speakers},
                         {"before", FiguresJson(r.Before, in.Seats)},
                         {"after", FiguresJson(r.After, in.Seats)},
                         {"evaluations", r.Evaluations}};
        return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
    }
    std::ostringstream s;
    s << "loudspeaker,fixed,amp_before,amp_after,delay_ms_before,delay_ms_after\n";
    for (const TSpeakerSetting& ls : r.Speakers) {
        s << ls.Index + 1 << ',' << (ls.Fixed ? 1 : 0) << ',' << FullPrecision(ls.AmpBefore) << ','
          << FullPrecision(ls.AmpAfter) << ',' << FullPrecision(ls.DelayBefore) << ','
          << FullPrecision(ls.DelayAfter) << '\n';
    }
    s << "\nfigure,before,after\n";
    s << "spread_db," << FullPrecision(r.Before.SpreadDb) << ',' << FullPrecision(r.After.SpreadDb) << '\n';
    s << "unevenness_db," << FullPrecision(r.Before.UnevennessDb) << ','
      << FullPrecision(r.After.UnevennessDb) << '\n';
    s << "mean_level_db," << FullPrecision(r.Before.MeanLevelDb) << ',' << FullPrecision(r.After.MeanLevelDb)
      << '\n';
    s << "objective," << FullPrecision(r.Before.Objective) << ',' << FullPrecision(r.After.Objective) << '\n';
    s << "\nmic,mean_level_db_before,mean_level_db_after,unevenness_db_before,unevenness_db_after,"
         "deviation_db_before,deviation_db_after\n";
    for (std::size_t k = 0; k < in.Seats.size(); ++k) {
        const TSeatFigures& b = r.Before.Seats[k];
        const TSeatFigures& a = r.After.Seats[k];
        s << in.Seats[k] + 1 << ',' << FullPrecision(b.MeanLevelDb) << ',' << FullPrecision(a.MeanLevelDb)
          << ',' << FullPrecision(b.UnevennessDb) << ',' << FullPrecision(a.UnevennessDb) << ','
          << FullPrecision(b.DeviationDb) << ',' << FullPrecision(a.DeviationDb) << '\n';
    }
    return s.str();
}

// The loaded file with the new settings in the group; stored results of that group, computed
// with the old settings, are kept but marked stale.
std::vector<std::uint8_t> WithSettings(TProjectFile file, const TOptimiseResult& r, int group) {
    ApplySettings(r, group, file.Project);
    if (file.FreqResp) {
        for (TAfcSlotRecord& slot : file.FreqResp->Slots) {
            if (slot.GroupChoice - 1 == group && slot.State == TSlotResult::Current) {
                slot.State = TSlotResult::Stale;
            }
        }
    }
    return EncodeProject(file);
}

// "LO:HI" in dB.
void GainBounds(const std::string& text, TOptimiseBounds& b) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        throw TCliUsageError{"--gain-db takes LO:HI, not '" + text + "'"};
    }
    b.GainLoDb = ParseFiniteNumber(text.substr(0, colon), "--gain-db");
    b.GainHiDb = ParseFiniteNumber(text.substr(colon + 1), "--gain-db");
}

const char* InputError(TOptimiseInputError e) {
    switch (e) {
        case TOptimiseInputError::Band:
            return "the band must run upwards from above 0 Hz, with at most 1001 points";
        case TOptimiseInputError::GainBounds:
            return "--gain-db must give LO <= HI within -60:40";
        case TOptimiseInputError::DelayBound:
            return "--max-delay-ms must lie in 0..1000";
        case TOptimiseInputError::Weight:
            return "--weight must be 0 or more";
        case TOptimiseInputError::LevelDrop:
            return "--max-drop-db must be 0 or more";
        case TOptimiseInputError::None:
        case TOptimiseInputError::Group:
        case TOptimiseInputError::Seats:
        case TOptimiseInputError::Budget:
            break;
    }
    return "the options cannot be used together";
}

int RunOptimise(const TCliArgs& args, TCliIo& io) {
    TOptimiseInput in;
    in.Group = args.Integer("group", 1, NumGroups) - 1;
    for (int m : NumberList(args.Required("mics"), "--mics", MaxMicrophones)) {
        in.Seats.push_back(m - 1);
    }
    if (const std::string* fixed = args.Find("fixed")) {
        for (int j : NumberList(*fixed, "--fixed", MaxLoudspeakers)) {
            in.Fixed[static_cast<std::size_t>(j - 1)] = true;
        }
    }
    if (args.Has("lo")) {
        in.Band.LoHz = args.Finite("lo");
    }
    if (args.Has("hi")) {
        in.Band.HiHz = args.Finite("hi");
    }
    in.Band.PointsPerOctave = args.Integer("points-per-octave", 1, 96, in.Band.PointsPerOctave);
    if (const std::string* gain = args.Find("gain-db")) {
        GainBounds(*gain, in.Bounds);
    }
    if (args.Has("max-delay-ms")) {
        in.Bounds.MaxDelayMs = args.Finite("max-delay-ms");
    }
    in.Bounds.AllowPolarity = !args.Flag("no-polarity");
    if (args.Has("weight")) {
        in.Weight = args.Finite("weight");
    }
    if (args.Has("max-drop-db")) {
        in.MaxLevelDropDb = args.Finite("max-drop-db");
    }
    in.Seed = static_cast<std::uint32_t>(args.Integer("seed", 0, 2147483647, 1));
    const TOptimiseInputError error = CheckOptimiseInput(in);
    if (error != TOptimiseInputError::None) {
        throw TCliUsageError{InputError(error)};
    }

    int code = CliDone;
    const auto file = LoadComputableProject(args, io, code);
    if (!file) {
        return code;
    }
    CheckListedSeats(file->Project, in.Seats, "--mics");
    in.Project = file->Project;
    in.SpeedSound = file->SpeedSound;
    in.Microphones = ListedMicrophones(file->Project);
    in.Kernel = BatchKernel();

    auto trig = std::make_unique<TTrigTables>();
    FillTrigTables(*trig);
    const std::atomic<bool> stop{false};
    const std::function<void(int)> progress = io.Progress();
    TOptimiseResult r;
    // One line for both stages: the responses fill the first half, the search the second.
    const TOptimiseOutcome outcome = Optimise(
        in, *trig, r,
        [&](const TOptimiseProgress& p) {
            if (progress) {
                progress(p.Stage == TOptimiseStage::Responses ? p.Percent / 2 : 50 + p.Percent / 2);
            }
        },
        stop);
    io.EndProgress();
    switch (outcome) {
        case TOptimiseOutcome::Done:
        case TOptimiseOutcome::Stopped:
            break;
        case TOptimiseOutcome::NoRoom:
            io.Err << str::StatusNoRoom << "\n";
            return CliRefused;
        case TOptimiseOutcome::NoLoudspeakers:
            io.Err << str::StatusNoLoudspeakers << "\n";
            return CliRefused;
        case TOptimiseOutcome::NothingToChange:
            throw TCliUsageError{"every sounding loudspeaker of the group is fixed: nothing to change"};
        case TOptimiseOutcome::BadInput:
            throw TCliUsageError{InputError(CheckOptimiseInput(in))};
    }
    if (const std::string* out = args.Find("out")) {
        const std::vector<std::uint8_t> bytes = WithSettings(*file, r, in.Group);
        if (const int code = WriteCliResult(out, std::string(bytes.begin(), bytes.end()), io);
            code != CliDone) {
            return code;
        }
    }
    return WriteCliResult(nullptr, Report(in, r, outcome == TOptimiseOutcome::Stopped, args.Flag("json")),
                          io);
}

}  // namespace

const TCliCommand& OptimiseCommand() {
    static const TCliCommand command{
        .Name = "optimise",
        .Synopsis =
            "optimise PROJECT --group G --mics 1,2,5-8 [--lo HZ] [--hi HZ] [--points-per-octave N]\n"
            "                   [--gain-db LO:HI] [--max-delay-ms MS] [--no-polarity] [--fixed 1,3]\n"
            "                   [--weight W] [--max-drop-db DB] [--seed N] [--out NEW.zvproj] [--json]\n",
        .Notes =
            "optimise: the gains (dB relative to each loudspeaker's amplitude, default -12:6), polarities\n"
            "  and delays (0..--max-delay-ms, default 20) of group G's sounding loudspeakers that make the\n"
            "  seats --mics sound alike over --lo..--hi (default 20..120 Hz, 24 points per octave). It\n"
            "  minimises the seat-to-seat spread (the standard deviation of the seats' levels, averaged\n"
            "  over the band) plus --weight (default 0.2) times the unevenness of the seats' mean level,\n"
            "  keeping the mean level at most --max-drop-db (default 3) below the start. --fixed names\n"
            "  loudspeakers that keep their values; --no-polarity keeps every sign. The same --seed\n"
            "  (default 1) gives the same result. Prints the settings and the figures before and after\n"
            "  as CSV tables (or JSON); --out writes the project with the new settings.\n",
        .Options = {{"group", "G"},
                    {"mics", "LIST"},
                    {"lo", "HZ"},
                    {"hi", "HZ"},
                    {"points-per-octave", "N"},
                    {"gain-db", "LO:HI"},
                    {"max-delay-ms", "MS"},
                    {"no-polarity", nullptr},
                    {"fixed", "LIST"},
                    {"weight", "W"},
                    {"max-drop-db", "DB"},
                    {"seed", "N"},
                    {"out", "FILE"},
                    {"json", nullptr}},
        .Run = RunOptimise,
    };
    return command;
}

}  // namespace zv
