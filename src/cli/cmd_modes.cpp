// zelvaton-cli modes: the room modes up to a frequency and the reverberation estimates.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "formats/decay_text.h"
#include "formats/modes_json.h"
#include "formats/modes_text.h"
#include "strings/string_consts.h"
#include "tune/room_modes.h"

namespace zv {
namespace {

// The window's top of the grid when the project stores none.
constexpr double DefaultTopHz = 500;

// Lists the room's modes and the reverberation estimates in one of three layouts: all as JSON,
// summary and CSV together, or the summary alone with the CSV in a file. Refusals for the room or
// the number of modes come before the seat's impulse response is computed.
int RunModes(const TCliArgs& args, TCliIo& io) {
    // The JSON branch returns before --csv is looked at, so without this check the named file
    // would silently not appear.
    if (args.Has("csv") && args.Flag("json")) {
        throw TCliUsageError{"--csv and --json exclude each other"};
    }
    std::optional<double> hi;
    if (args.Has("hi")) {
        hi = args.Finite("hi");
        if (!(*hi > 0)) {
            throw TCliUsageError{"--hi must be above 0 Hz"};
        }
    }
    int code = CliDone;
    const auto file = LoadComputableProject(args, io, code);
    if (!file) {
        return code;
    }
    // --hi 200 wins over a grid that ends at 300 Hz; without the option that grid gives 300, and
    // without a grid the constant applies.
    const double top = hi ? *hi : file->FreqResp ? file->FreqResp->FreqTable.back() : DefaultTopHz;
    const TRoomProject& p = file->Project;
    // The sides are tested one by one because two negative ones give a positive product: -2 * -3 *
    // 4 is 24. The finite test catches sides so large that their product overflows.
    if (!(p.RoomX > 0 && p.RoomY > 0 && p.RoomZ > 0 && std::isfinite(p.RoomX * p.RoomY * p.RoomZ))) {
        io.Err << str::StatusNoRoom << "\n";
        return CliRefused;
    }
    const TModeList modes = RoomModes(p, file->SpeedSound, top);
    // Checked before the list is used, so a list that hit the limit is never printed as if it were
    // complete.
    if (modes.TooMany) {
        io.Err << "too many modes below " << FullPrecision(top) << " Hz in this room; give a lower --hi\n";
        return CliRefused;
    }
    const TReverbEstimate reverb = EstimateReverb(p, file->SpeedSound);
    // The image model's own decay at a seat, beside the formulas' estimates.
    std::optional<TDecayFigures> decay;
    // Without --group and --mic this succeeds and decay stays empty, which both the JSON and the
    // summary below allow for.
    if (const int code = SeatDecay(args, *file, decay, io); code != CliDone) {
        return code;
    }

    if (args.Flag("json")) {
        return WriteCliResult(nullptr, ModesJson(reverb, top, decay, modes), io);
    }

    // Copies each mode into the row type of the CSV writer, with the kind as a word; the order of
    // the list is kept.
    std::vector<TModeRow> rows;
    rows.reserve(modes.Modes.size());
    for (const TRoomMode& m : modes.Modes) {
        rows.push_back({m.Nx, m.Ny, m.Nz, ModeKindName(m.Kind), m.FreqHz});
    }
    const std::string csv = ModesCsv(rows);
    // The brackets around the conditional at the end are needed: + binds more tightly than ?:, so
    // without them the sum would become the condition.
    const std::string summary = ModesSummaryText({.Note = ReflectionNote,
                                                  .VolumeM3 = reverb.VolumeM3,
                                                  .SurfaceM2 = reverb.SurfaceM2,
                                                  .AbsorptionM2 = reverb.AbsorptionM2,
                                                  .SabineS = reverb.SabineS,
                                                  .EyringS = reverb.EyringS,
                                                  .SchroederHz = reverb.SchroederHz,
                                                  .Count = modes.Modes.size(),
                                                  .TopHz = top}) +
                                (decay ? DecaySummaryText(*decay) : std::string());
    // The file comes first, so the summary is printed only once the CSV has been written.
    if (const std::string* path = args.Find("csv")) {
        const int written = WriteCliResult(path, csv, io);
        if (written != CliDone) {
            return written;
        }
        return WriteCliResult(nullptr, summary, io);
    }
    // Joined into one text, so the summary lines stand directly above the CSV header in a single
    // write.
    return WriteCliResult(nullptr, summary + csv, io);
}

}  // namespace

const TCliCommand& ModesCommand() {
    // The help repeats the default of 500 Hz as text, so it has to follow DefaultTopHz.
    static const TCliCommand command{
        .Name = "modes",
        .Synopsis = "modes PROJECT [--hi HZ] [--group G --mic M] [--csv FILE | --json]\n",
        .Notes =
            "modes: every mode of the room up to --hi (default: the top of the project's grid, else 500 Hz)\n"
            "  with its indices, kind (axial, tangential, oblique) and frequency, plus the reverberation\n"
            "  time by Sabine's and Eyring's formulas and the Schroeder frequency (from Eyring's time).\n"
            "  The wall coefficients are pressure reflection factors: a wall absorbs 1 - R^2 of the energy.\n"
            "  Prints '#' summary lines and the CSV nx,ny,nz,kind,freq_hz; --csv writes the CSV to FILE\n"
            "  (the summary still goes to standard output); --json prints everything as JSON.\n"
            "  With --group and --mic the summary adds the image model's own decay at that seat (the\n"
            "  whole band's EDT, T20 and T30 of the impulse response the ir command computes).\n",
        .Options = {{"hi", "HZ"}, {"group", "G"}, {"mic", "M"}, {"csv", "FILE"}, {"json", nullptr}},
        .Run = RunModes,
    };
    return command;
}

}  // namespace zv
