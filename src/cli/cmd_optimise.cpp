// zelvaton-cli optimise: the gains, polarities and delays of one loudspeaker group that make a set
// of seats (microphones) sound alike.
#include <atomic>

#include "cli/cli.h"
#include "cli/commands.h"
#include "formats/optimise_text.h"
#include "strings/string_consts.h"
#include "tune/optimiser.h"

namespace zv {
namespace {

// "LO:HI" in dB.
void GainBounds(const std::string& text, TOptimiseBounds& b) {
    // "-12:6" gives -12 as the lower and 6 as the upper gain. Only the form is checked here:
    // "6:-12" is read without complaint, and its order is a matter for CheckOptimiseInput, whose
    // GainBounds fault has the message below.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        throw TCliUsageError{"--gain-db takes LO:HI, not '" + text + "'"};
    }
    b.GainLoDb = ParseFiniteNumber(text.substr(0, colon), "--gain-db");
    b.GainHiDb = ParseFiniteNumber(text.substr(colon + 1), "--gain-db");
}

// Ends on a fault of the optimiser's input, a bad command line; CliDone when there is none.
int EndInput(TOptimiseInputError e, TCliIo& io) {
    using E = TOptimiseInputError;
    // Each fault is tied to the option the user has to change, so a new enumerator needs a row
    // here.
    return EndOutcome(e,
                      {{E::None, CliDone},
                       {E::Band, CliBadUsage, CliBandRule},
                       {E::GainBounds, CliBadUsage, "--gain-db must give LO <= HI within -60:40"},
                       {E::DelayBound, CliBadUsage, "--max-delay-ms must lie in 0..1000"},
                       {E::Weight, CliBadUsage, CliWeightRule},
                       {E::LevelDrop, CliBadUsage, "--max-drop-db must be 0 or more"}},
                      io);
}

// Collects the options in one TOptimiseInput, loads the project, runs the search, and then saves
// the new settings if asked and prints the figures. Options that are not given leave the defaults
// of TOptimiseInput in place, which is why most are read only after a test for their presence.
int RunOptimise(const TCliArgs& args, TCliIo& io) {
    TOptimiseInput in;
    ReadSeatSearch(args, in.Group, in.Seats, in.Band, in.Weight);
    ReadLoudspeakerList(args, "fixed", in.Fixed);
    if (const std::string* gain = args.Find("gain-db")) {
        GainBounds(*gain, in.Bounds);
    }
    if (args.Has("max-delay-ms")) {
        in.Bounds.MaxDelayMs = args.Finite("max-delay-ms");
    }
    // The option switches something off, so the flag is inverted: polarity changes are allowed
    // unless --no-polarity is given.
    in.Bounds.AllowPolarity = !args.Flag("no-polarity");
    if (args.Has("max-drop-db")) {
        in.MaxLevelDropDb = args.Finite("max-drop-db");
    }
    // The range ends at the largest 32-bit int, so the cast changes no value. The default of 1
    // makes runs without --seed repeatable; the help text states it too.
    in.Seed = static_cast<std::uint32_t>(args.Integer("seed", 0, 2147483647, 1));
    EndInput(CheckOptimiseInput(in), io);

    int code = CliDone;
    const auto file = LoadSeatSearchProject(args, io, code, in);
    if (!file) {
        return code;
    }

    const auto trig = FilledTrigTables();
    const std::atomic<bool> stop{false};
    // Kept in a local variable because the callback below captures it by reference and uses it for
    // as long as Optimise runs.
    const std::function<void(int)> progress = io.Progress();
    TOptimiseResult r;
    // One line for both stages: the responses fill the first half, the search the second.
    const TOptimiseOutcome outcome = Optimise(
        in, *trig, r,
        [&](const TOptimiseProgress& p) {
            // The function may be empty, and calling an empty std::function throws.
            if (progress) {
                // At 60 percent the first stage shows 30 and the second 80. The first ends at 50
                // and the second starts there, so the display does not jump back between the
                // stages.
                progress(p.Stage == TOptimiseStage::Responses ? p.Percent / 2 : 50 + p.Percent / 2);
            }
        },
        stop);
    // Closes the progress line before any message or result is written.
    io.EndProgress();
    using O = TOptimiseOutcome;
    if (outcome == O::BadInput) {  // says which fault; the table below ends on any other
        EndInput(CheckOptimiseInput(in), io);
    }
    // A stopped search still counts as done, so its settings are saved and printed. Having nothing
    // to change is a usage error rather than a refusal, because the --fixed list caused it.
    if (const int code = EndOutcome(outcome,
                                    {{O::Done, CliDone},
                                     {O::Stopped, CliDone},
                                     {O::NoRoom, CliRefused, str::StatusNoRoom},
                                     {O::NoLoudspeakers, CliRefused, str::StatusNoLoudspeakers},
                                     {O::NothingToChange, CliBadUsage,
                                      "every sounding loudspeaker of the group is fixed: nothing to change"}},
                                    io);
        code != CliDone) {
        return code;
    }
    if (const std::string* out = args.Find("out")) {
        // The settings go into a copy, so the loaded project stays as it was and the rest of its
        // contents reaches the new file unchanged.
        TProjectFile changed = *file;
        ApplySettings(r, in.Group, changed.Project);
        // A failed write returns here, so settings are not printed as if they had been saved.
        if (const int code = WriteCliProject(*out, changed, in.Group, io); code != CliDone) {
            return code;
        }
    }
    // Only the JSON is told that the search was stopped; the CSV is built from the input and the
    // result alone.
    const bool stopped = outcome == TOptimiseOutcome::Stopped;
    return WriteCliResult(nullptr, args.Flag("json") ? OptimiseJson(in, r, stopped) : OptimiseCsv(in, r), io);
}

}  // namespace

const TCliCommand& OptimiseCommand() {
    // The entry is created once and shared by all callers. Options with a null value name are
    // switches, which RunOptimise reads with Flag; the others carry a value. Defaults quoted in
    // the help are plain text and must be kept in step with the code that sets them.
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
