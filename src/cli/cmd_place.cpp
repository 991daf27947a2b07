// zelvaton-cli place: where the sounding loudspeakers of one group (the subwoofers) should stand so
// that a set of seats sound alike, and the same search split into shards that other machines run.
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>

#include "cli/cli.h"
#include "cli/commands.h"
#include "formats/placement_text.h"
#include "strings/string_consts.h"
#include "tune/placement.h"
#include "tune/placement_file.h"

namespace zv {
namespace {

// What one command line asks for: the whole search, or one step of a split one.
enum class TPlaceMode {
    Whole,          // the ranking (responses computed, or read with --responses)
    SaveResponses,  // only the candidates' responses, into a file
    Shard,          // one shard's partial ranking, from stored responses
    Merge,          // the ranking from partial rankings and stored responses
};

// The most shards a search splits into.
constexpr std::uint32_t MaxShards = 1'000'000;

// Numbers separated by `sep`, exactly `count` of them.
std::vector<double> Numbers(const std::string& text, char sep, std::size_t count, const std::string& what,
                            const char* form) {
    // With ':' as `sep`, "300:250:300" gives 300, 250 and 300. `what` names the option in the
    // error message and `form` shows the shape it expects.
    std::vector<double> v;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, sep)) {
        v.push_back(ParseFiniteNumber(item, what));
    }
    // getline yields no empty item after a final separator, so "300:250:300:" also splits into
    // three numbers and passes the count; the test on the last character is what rejects it. An
    // empty text gives no items and fails the count.
    if (v.size() != count || (!text.empty() && text.back() == sep)) {
        throw TCliUsageError{what + " takes " + form + ", not '" + text + "'"};
    }
    return v;
}

// The step is the spacing of the candidates along the walls, so 0 is refused for it, while a
// distance or a height of 0 is a real place. Whether the ring fits the room is not known yet: the
// project is loaded later, and Refusal reports that case.
TRing ParseRing(const std::string& text) {
    const std::vector<double> v = Numbers(text, ':', 3, "--ring", "DIST:STEP:HEIGHT (mm)");
    if (v[0] < 0 || v[1] <= 0 || v[2] < 0) {
        throw TCliUsageError{"--ring takes a distance and a height of 0 or more and a step above 0 (mm)"};
    }
    return {v[0], v[1], v[2]};
}

// Splits at the first colon and reads three numbers on each side. The corners are passed on as
// typed, neither sorted nor compared with the room, which is not loaded at this point.
TCandidateBox ParseBox(const std::string& text) {
    const std::size_t colon = text.find(':');
    const char* form = "X0,Y0,Z0:X1,Y1,Z1 (mm)";
    if (colon == std::string::npos) {
        throw TCliUsageError{std::string("--box takes ") + form + ", not '" + text + "'"};
    }
    const std::vector<double> a = Numbers(text.substr(0, colon), ',', 3, "--box", form);
    const std::vector<double> b = Numbers(text.substr(colon + 1), ',', 3, "--box", form);
    return {a[0], a[1], a[2], b[0], b[1], b[2]};
}

// "I/N" with 1 <= I <= N <= MaxShards.
void ParseShard(const std::string& text, std::uint32_t& shard, std::uint32_t& shards) {
    // "3/8" gives shard 3 of 8. "0/4" and "1.5/4" fail in `whole`; "5/4" passes it twice, since
    // both numbers are in range, and fails at the comparison below.
    const std::size_t slash = text.find('/');
    const auto whole = [&](const std::string& s, std::uint32_t& v) {
        // Without a slash the value becomes -1, which fails the range test below, so the user sees
        // the I/N form instead of a complaint about a number. This also covers the empty text
        // passed for the second half.
        const double d = slash == std::string::npos ? -1 : ParseFiniteNumber(s, "--shard");
        if (d < 1 || d > MaxShards || d != std::floor(d)) {  // in range before any cast
            throw TCliUsageError{"--shard takes I/N with 1 <= I <= N <= " + std::to_string(MaxShards) +
                                 ", not '" + text + "'"};
        }
        v = static_cast<std::uint32_t>(d);
    };
    whole(text.substr(0, slash), shard);
    whole(slash == std::string::npos ? "" : text.substr(slash + 1), shards);
    if (shard > shards) {
        throw TCliUsageError{"--shard takes I/N with 1 <= I <= N, not '" + text + "'"};
    }
}

// The options of the search itself; the project comes later.
TPlacementInput SearchInput(const TCliArgs& args) {
    TPlacementInput in;
    ReadSeatSearch(args, in.Group, in.Seats, in.Band, in.Weight);
    ReadLoudspeakerList(args, "keep", in.Keep);
    if (const std::string* ring = args.Find("ring")) {
        in.Candidates.Ring = ParseRing(*ring);
    }
    for (const std::string& box : args.Every("box")) {
        in.Candidates.Boxes.push_back(ParseBox(box));
    }
    // Without the option, BoxStepMm keeps the default of its type. A step of 0 or less is not
    // stopped here but by the later input check, which Refusal words as a usage error.
    if (args.Has("box-step")) {
        in.Candidates.BoxStepMm = args.Finite("box-step");
    }
    if (args.Has("ring") && args.Has("box")) {
        throw TCliUsageError{"--ring and --box cannot be used together: boxes replace the ring"};
    }
    in.Refine = args.Integer("refine", 0, 1000, 0);
    in.Top = args.Integer("top", 1, 100000, 10);
    // The upper limit is 2^31 - 1, so the cast to 32 unsigned bits keeps the value. How --refine
    // relates to --top is also left to the later input check.
    in.Seed = static_cast<std::uint32_t>(args.Integer("seed", 0, 2147483647, 1));
    in.ForceExhaustive = args.Flag("exhaustive");
    return in;
}

// Checks which options may go together, then picks the mode. It needs the command line alone, so a
// wrong combination is reported before the project is loaded or anything is computed.
TPlaceMode Mode(const TCliArgs& args) {
    const bool save = args.Has("save-responses"), shard = args.Has("shard"), merge = args.Has("merge");
    // The flags add up as 0 or 1, so a sum of 2 or 3 means that several steps were asked for at
    // once.
    if (save + shard + merge > 1) {
        throw TCliUsageError{
            "--save-responses, --shard and --merge are steps of their own: give one of them"};
    }
    if ((shard || merge) && !args.Has("responses")) {
        throw TCliUsageError{
            std::string(shard ? "--shard" : "--merge") +
            " needs the candidates' responses (--responses FILE, written by --save-responses)"};
    }
    // True when exactly one of the two options is given: a shard has nowhere to put its ranking
    // without --part, and no other mode writes a partial ranking.
    if (shard != args.Has("part")) {
        throw TCliUsageError{shard ? "--shard needs --part FILE for its partial ranking"
                                   : "--part goes with --shard"};
    }
    if (save && args.Has("responses")) {
        throw TCliUsageError{"--save-responses computes the responses: it does not read them (--responses)"};
    }
    if (args.Has("csv") && args.Flag("json")) {
        throw TCliUsageError{"--csv and --json cannot be used together"};
    }
    // These two steps end before there are any ranked rows, so options that shape or store the
    // ranking would have no effect; they are refused instead of being silently ignored.
    if (save || shard) {
        for (const char* result : {"csv", "out", "refine"}) {
            if (args.Has(result)) {
                throw TCliUsageError{std::string("--") + result +
                                     " belongs to the ranking: give it to the whole run or to --merge"};
            }
        }
        if (args.Flag("json")) {
            throw TCliUsageError{"--json belongs to the ranking: give it to the whole run or to --merge"};
        }
    }
    return save    ? TPlaceMode::SaveResponses
           : shard ? TPlaceMode::Shard
           : merge ? TPlaceMode::Merge
                   : TPlaceMode::Whole;
}

// Refuses an output that would replace the project or a file this run reads.
void CheckOutputs(const TCliArgs& args) {
    // Each input is paired with the words that name it in the error message. --merge may be given
    // several times, so every partial ranking gets an entry of its own.
    std::vector<std::pair<std::string, std::string>> inputs{{"the project", args.Project}};
    if (const std::string* r = args.Find("responses")) {
        inputs.emplace_back("--responses", *r);
    }
    for (const std::string& part : args.Every("merge")) {
        inputs.emplace_back("--merge", part);
    }
    for (const char* output : {"out", "csv", "part", "save-responses"}) {
        const std::string* path = args.Find(output);
        for (const auto& [what, input] : inputs) {
            std::error_code ec;
            // Compares the files themselves, not their spelling, so a relative path or a link to
            // an input is caught as well. An output that does not exist yet yields false through
            // the error_code overload, without throwing, and is allowed.
            if (path && std::filesystem::equivalent(*path, input, ec)) {
                throw TCliUsageError{std::string("--") + output + " names " + what +
                                     ", which this run reads: write to another file"};
            }
        }
    }
}

// Why the input cannot be searched, with the exit code (bad usage or refused).
int Refusal(const TPlacementCheck& check, const TPlacementInput& in, TCliIo& io) {
    // Groups are counted from 0 inside and from 1 in messages. The same holds for the box number
    // below, where Detail is an index; in the loudspeaker and candidate messages Detail is a count
    // and is printed as it is.
    const std::string group = std::to_string(in.Group + 1);
    const std::string detail = std::to_string(check.Detail);
    using E = TPlacementInputError;
    // E::None maps to CliDone, so a caller can pass any check result and go on when CliDone comes
    // back. An error added to the enumeration needs a row here to get its own exit code and text.
    return EndOutcome(
        check.Error,
        {{E::None, CliDone},
         {E::NoRoom, CliRefused, str::StatusNoRoom},
         {E::NoSounding, CliRefused,
          std::string(str::StatusNoLoudspeakers) + "\nno loudspeaker of group " + group +
              " sounds: nothing to place"},
         {E::TooManySpeakers, CliRefused,
          "group " + group + " has " + detail + " sounding loudspeakers to place; at most " +
              std::to_string(MaxPlacedSpeakers) + " can be placed at once (--keep names the ones that stay)"},
         {E::Ring, CliRefused,
          "the ring of candidates (" + FullPrecision(in.Candidates.Ring.DistanceMm) + " mm from the walls, " +
              FullPrecision(in.Candidates.Ring.HeightMm) + " mm high) does not fit the room"},
         {E::BoxOutsideRoom, CliRefused,
          "--box " + std::to_string(check.Detail + 1) + " reaches outside the room (" +
              FullPrecision(in.Project.RoomX) + " x " + FullPrecision(in.Project.RoomY) + " x " +
              FullPrecision(in.Project.RoomZ) + " mm)"},
         {E::NoCandidates, CliRefused,
          "the candidates give no position, or fewer positions than loudspeakers to place"},
         {E::TooManyCandidates, CliRefused,
          "the candidates give " + detail + " positions; at most " + std::to_string(MaxCandidates) +
              " (use a coarser step)"},
         {E::TooManyLayouts, CliRefused,
          "more layouts than " + std::to_string(in.ExhaustiveLimit) +
              " for an exhaustive run: leave out --exhaustive for the seeded search, or split the search "
              "into "
              "shards (--save-responses, --shard, --merge)"},
         {E::Seats, CliBadUsage, "--mics must name each seat once"},
         {E::Band, CliBadUsage, CliBandRule},
         {E::Weight, CliBadUsage, CliWeightRule},
         {E::NothingToPlace, CliBadUsage,
          "every sounding loudspeaker of the group keeps its place (--keep): nothing to place"},
         {E::BoxStep, CliBadUsage, "--box-step must be above 0"},
         {E::Top, CliBadUsage, "--top must be 1 or more and at least --refine"},
         {E::Refine, CliBadUsage, "--top must be 1 or more and at least --refine"}},
        io);
}

// Reads one of the search's own files; on failure says why and gives the exit code.
template <class T>
int ReadPlacementFile(const std::string& path, const TPlacementFileInputs& inputs, T& out,
                      std::string (*decode)(std::span<const std::uint8_t>, T&), TCliIo& io) {
    // T is the file's decoded type, either the responses or a partial ranking; it must have an
    // `Inputs` member for the comparison below. The steps run from reading to decoding to
    // comparing, because `Inputs` is filled by the decoder.
    std::vector<std::uint8_t> bytes;
    int error = 0;
    switch (ReadProjectFile(path, bytes, std::numeric_limits<std::uintmax_t>::max(), &error)) {
        case TReadStatus::Read:
            break;
        case TReadStatus::NotAFile:
            io.Err << "cannot open " << path << ": not a regular file\n";
            return CliUnreadable;
        default:
            io.Err << "cannot open " << path << ": " << std::strerror(error) << "\n";
            return CliUnreadable;
    }
    // An empty string from `decode` means success; any other text is the reason it failed.
    if (const std::string why = decode(bytes, out); !why.empty()) {
        io.Err << path << ": " << why << "\n";
        return CliUnreadable;
    }
    // A readable file may still come from another project or other options, and its numbers would
    // then belong to different candidates or seats. That is a refusal, with another exit code than
    // an unreadable file.
    if (const std::string d = PlacementInputsDifference(out.Inputs, inputs); !d.empty()) {
        io.Err << path << " was made for " << d
               << " than this project and these options; make it again from them\n";
        return CliRefused;
    }
    return CliDone;
}

// The string serves as a byte container: it is built from the iterator range, so zero bytes inside
// the encoded file are kept.
int WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, TCliIo& io) {
    return WriteCliResult(&path, std::string(bytes.begin(), bytes.end()), io);
}

// All modes share one path: options, project, input check, candidates, responses. SaveResponses
// and Shard then write their file and return, while Whole and Merge both fill `result` and share
// the output code at the end. Usage errors leave as TCliUsageError; other failures return an exit
// code.
int RunPlace(const TCliArgs& args, TCliIo& io) {
    TPlacementInput in = SearchInput(args);
    const TPlaceMode mode = Mode(args);
    std::uint32_t shard = 0, shards = 0;
    if (mode == TPlaceMode::Shard) {
        ParseShard(args.Required("shard"), shard, shards);
    }
    // Must come before any work, since the outputs are written at the very end and could otherwise
    // replace the project or a file read on the way.
    CheckOutputs(args);
    // The steps of a split search score every layout, however many there are.
    const bool split = mode != TPlaceMode::Whole;
    // --exhaustive turns too many layouts into a refusal, which would stop the very searches that
    // splitting is meant for. It has to be cleared before CheckPlacementInput sees the input.
    if (split) {
        in.ForceExhaustive = false;
    }

    int code = CliDone;
    const auto file = LoadSeatSearchProject(args, io, code, in);
    if (!file) {
        return code;
    }
    // This check goes before MakeCandidates and the setup, so that those work on input already
    // accepted. The inner `code` hides the outer one, which served only the loading of the
    // project.
    if (const int code = Refusal(CheckPlacementInput(in), in, io); code != CliDone) {
        return code;
    }
    const std::vector<TCandidate> candidates = MakeCandidates(in.Project, in.Candidates);
    const TPlacementSetup setup = MakePlacementSetup(in, candidates);
    // Describes the project and options this run works from. It is stored in each file a split
    // search writes and compared with each one it reads, which ties the steps together.
    const TPlacementFileInputs inputs = PlacementInputsOf(in, setup);
    const TLayoutSpace space(static_cast<int>(setup.Candidates.size()),
                             static_cast<int>(setup.Movers.size()));
    // Shards are cut from 64-bit layout numbers, so a split search needs a count that fits. A
    // whole run may go on, because its local search does not number every layout.
    if (split && space.Overflows()) {
        io.Err << "more layouts than 2^64: place fewer loudspeakers or use fewer candidates\n";
        return CliRefused;
    }

    // The search functions take a stop flag. This one is const and false, so nothing raises it
    // during a run of the command.
    const std::atomic<bool> stop{false};
    const std::function<void(int)> progress = io.Progress();
    // One progress line for every stage: responses, layouts, refinement, a third each.
    const auto staged = [&](int stage) {
        // Stage 1 at 50 percent shows 33 + 16 = 49, and stage 2 at 100 percent shows 66 + 33 = 99.
        // `stage` is captured by value because the returned function outlives the call that made
        // it; `progress` is a reference to the local above, which outlives both.
        return [&progress, stage](int percent) {
            if (progress) {
                progress(stage * 33 + percent / 3);
            }
        };
    };

    // Holds the responses whether they are read or computed, so everything after this block works
    // the same in both cases.
    TPlacementResponsesFile stored;
    if (const std::string* path = args.Find("responses")) {
        if (const int code = ReadPlacementFile(*path, inputs, stored, DecodePlacementResponses, io);
            code != CliDone) {
            return code;
        }
    } else {
        const auto trig = FilledTrigTables();
        // Stamped here because --save-responses encodes `stored` as a whole, and later steps
        // compare these inputs with their own.
        stored.Inputs = inputs;
        const TResponsesOutcome outcome =
            ComputeCandidateResponses(in, setup, *trig, stored.Responses, staged(0), stop);
        if (outcome == TResponsesOutcome::NoRoom) {
            io.EndProgress();
            io.Err << str::StatusNoRoom << "\n";
            return CliRefused;
        }
    }
    const TCandidateResponses& responses = stored.Responses;

    if (mode == TPlaceMode::SaveResponses) {
        io.EndProgress();
        return WriteBytes(args.Required("save-responses"), EncodePlacementResponses(stored), io);
    }
    if (mode == TPlaceMode::Shard) {
        TPlacementPart part;
        part.Inputs = inputs;
        part.Layouts = space.Count();
        part.Shard = shard;
        part.Shards = shards;
        // Sets Begin and End from the layout count and the shard number. End is exclusive: the
        // next call takes End - Begin as the number of layouts to score.
        ShardSlice(part.Layouts, shard, shards, part.Begin, part.End);
        // Each shard keeps in.Top layouts and not a fraction of them, because the best ones may
        // all lie in one slice: with --top 10, all ten could come from shard 3 of 8.
        ScoreLayoutRange(setup, responses, part.Begin, part.End - part.Begin, in.Top, in.Kernel.Threads,
                         part.Ranking, staged(1), stop);
        io.EndProgress();
        return WriteBytes(args.Required("part"), EncodePlacementPart(part), io);
    }

    TPlacementResult result;
    bool stopped = false;
    if (mode == TPlaceMode::Merge) {
        // Each file is decoded straight into a new last element, and the first bad one ends the
        // run before any merging.
        std::vector<TPlacementPart> parts;
        for (const std::string& path : args.Every("merge")) {
            parts.emplace_back();
            if (const int code = ReadPlacementFile(path, inputs, parts.back(), DecodePlacementPart, io);
                code != CliDone) {
                return code;
            }
        }
        TPlacementPart merged;
        if (const std::string why = MergePlacementParts(parts, merged); !why.empty()) {
            io.Err << "the partial rankings do not make one search: " << why << "\n";
            return CliRefused;
        }
        // With shards that kept 5 layouts each, a --top of 10 could miss layouts that a shard had
        // already dropped, so the two must be equal.
        if (merged.Ranking.Capacity != in.Top) {
            io.Err << "the partial rankings keep " << merged.Ranking.Capacity
                   << " layouts each: give the same --top as to the shards\n";
            return CliRefused;
        }
        // Fills by hand what SearchPlacement fills in a whole run, so that the reports can treat
        // both alike. Exhaustive is true because the shards score every layout in their slices,
        // with no local search.
        result.Check = {};
        result.Candidates = setup.Candidates;
        result.Freq = responses.Freq;
        result.LayoutCount = space.Count();
        result.Exhaustive = true;
        result.Ranking = merged.Ranking;
        // Partial rankings hold no finished rows, so they are made here from the merged ranking
        // and the responses. A false return means it was stopped.
        stopped = !MakePlacementRows(
            in, setup, responses, result.Ranking, result.Rows,
            [&](int percent, double) { staged(2)(percent); }, stop);
    } else {
        // The stage number of the search's own progress goes straight into `staged`, so its values
        // must follow the same scale of thirds.
        const TPlacementOutcome outcome = SearchPlacement(
            in, setup, responses, result,
            [&](const TPlacementProgress& p) { staged(static_cast<int>(p.Stage))(p.Percent); }, stop);
        // The search can still refuse the input; its reason is in result.Check and goes through
        // the same table as the first check.
        if (outcome == TPlacementOutcome::BadInput) {
            io.EndProgress();
            return Refusal(result.Check, in, io);
        }
        stopped = outcome == TPlacementOutcome::Stopped;
    }
    io.EndProgress();

    if (const std::string* out = args.Find("out")) {
        // front() below needs at least one row. This refusal also comes before the report, so a
        // failed --out prints no ranking.
        if (result.Rows.empty()) {
            io.Err << "no layout to write to " << *out << "\n";
            return CliRefused;
        }
        // A copy, since the loaded project is const. It takes the places and settings of the first
        // row, the best one, and leaves the rest as loaded.
        TProjectFile changed = *file;
        ApplyPlacementRow(result.Rows.front(), in.Group, changed.Project);
        if (const int code = WriteCliProject(*out, changed, in.Group, io); code != CliDone) {
            return code;
        }
    }
    // Mode has already refused --json together with --csv, so JSON comes here with a null path.
    // Only the JSON report records whether the run was stopped.
    const std::string report = args.Flag("json") ? PlacementJson(in, result, stopped) : PlacementCsv(result);
    return WriteCliResult(args.Find("csv"), report, io);
}

}  // namespace

// Built once, on the first call, and kept until the program ends, so the returned reference stays
// valid. In the option list a null value name marks a flag, and `true` marks an option that may be
// repeated, which SearchInput, CheckOutputs and RunPlace read with Every.
const TCliCommand& PlaceCommand() {
    static const TCliCommand command{
        .Name = "place",
        .Synopsis =
            "place PROJECT --group G --mics LIST [--lo HZ] [--hi HZ] [--points-per-octave N]\n"
            "                   [--weight W] [--ring DIST:STEP:HEIGHT | --box X0,Y0,Z0:X1,Y1,Z1 ...\n"
            "                   [--box-step MM]]\n"
            "                   [--keep LIST] [--refine K] [--top M] [--seed N] [--exhaustive]\n"
            "                   [--csv FILE | --json] [--out NEW.zvproj]\n"
            "                   [--save-responses FILE | --responses FILE [--shard I/N --part FILE |\n"
            "                    --merge PART ...]]\n",
        .Notes =
            "place: where group G's sounding loudspeakers (the subwoofers; --keep names those that stay)\n"
            "  should stand so that the seats --mics sound alike over --lo..--hi (default 20..120 Hz, 24\n"
            "  points per octave). Candidates: a ring along the walls (--ring, default 300:250:300 mm:\n"
            "  distance from the walls, step, height; corners and wall midpoints always included) or\n"
            "  boxes (--box, two opposite corners in mm; --box-step, default 250). Every layout is\n"
            "  scored with the optimiser's figure (spread + --weight, default 0.2, times unevenness) at\n"
            "  the current settings: all of them up to 5000000 layouts (--exhaustive refuses more),\n"
            "  else a local search seeded by --seed. Prints the best --top (default 10) layouts as CSV\n"
            "  (or JSON); --refine K also optimises the settings of the best K and ranks them by the\n"
            "  optimised figure; --out writes the project with the first row's places and settings.\n"
            "  Split search: --save-responses FILE writes the candidates' responses; --responses FILE\n"
            "  --shard I/N --part FILE scores the I-th of N slices of the layouts into a partial\n"
            "  ranking; --responses FILE --merge PART (once per part) prints exactly the ranking of a\n"
            "  whole run. Give every step the same search options.\n",
        .Options = {{"group", "G"},
                    {"mics", "LIST"},
                    {"lo", "HZ"},
                    {"hi", "HZ"},
                    {"points-per-octave", "N"},
                    {"weight", "W"},
                    {"ring", "DIST:STEP:HEIGHT"},
                    {"box", "X0,Y0,Z0:X1,Y1,Z1", true},
                    {"box-step", "MM"},
                    {"keep", "LIST"},
                    {"refine", "K"},
                    {"top", "M"},
                    {"seed", "N"},
                    {"exhaustive", nullptr},
                    {"csv", "FILE"},
                    {"json", nullptr},
                    {"out", "FILE"},
                    {"save-responses", "FILE"},
                    {"responses", "FILE"},
                    {"shard", "I/N"},
                    {"part", "FILE"},
                    {"merge", "PART", true}},
        .Run = RunPlace,
    };
    return command;
}

}  // namespace zv
