// zelvaton-cli map: the level over one section plane as CSV and/or PNG.
#include <QImage>

#include <algorithm>
#include <atomic>
#include <memory>

#include "cli/cli.h"
#include "cli/commands.h"
#include "engine/area_compute.h"
#include "engine/area_grid.h"
#include "engine/trig_tables.h"
#include "formats/map_csv.h"
#include "painting/area_image.h"
#include "strings/string_consts.h"

namespace zv {
namespace {

// Computes the level over one section plane and delivers it as CSV, as a PNG or as both. Small
// helpers turn the option texts into orientation, point budget and colour scale before the project
// is loaded, so mistakes there are refused first. RunMap then builds the grid in slot 0 of a
// TAreaMap, computes on a copy of its coordinates and, for the picture, moves the levels back into
// that slot. Palette and scale affect only the PNG.
TAreaOrientation OrientationOption(const TCliArgs& args) {
    const std::string* o = args.Find("orientation");
    if (!o || *o == "horizontal") {
        return TAreaOrientation::Horizontal;
    }
    if (*o == "front") {
        return TAreaOrientation::Front;
    }
    if (*o == "side") {
        return TAreaOrientation::Side;
    }
    throw TCliUsageError{"--orientation is horizontal, front or side"};
}

// The colour range in dB. ScaleOption returns it with Bottom below Top when the user gives one,
// and otherwise with these defaults.
struct TScale {
    double Bottom = DefaultAreaScaleBottom;
    double Top = DefaultAreaScaleTop;
};

TScale ScaleOption(const TCliArgs& args) {
    TScale scale;
    const std::string* s = args.Find("scale");
    if (!s) {
        return scale;
    }
    // The first colon separates the two numbers: "-30:10" gives a bottom of -30 and a top of 10.
    const std::size_t colon = s->find(':');
    if (colon == std::string::npos) {
        throw TCliUsageError{"--scale takes MIN:MAX, not '" + *s + "'"};
    }
    scale.Bottom = ParseFiniteNumber(s->substr(0, colon), "--scale");
    scale.Top = ParseFiniteNumber(s->substr(colon + 1), "--scale");
    // Equal ends are refused too, since a range of zero width leaves no span to spread the colours
    // over.
    if (scale.Bottom >= scale.Top) {
        throw TCliUsageError{"--scale: the bottom must lie below the top"};
    }
    return scale;
}

int PointsOption(const TCliArgs& args) {
    // The range check takes the last budget as the highest, so the list must stay in rising order.
    // It is not enough alone: 5000 lies within the range but is no entry of the list, and the
    // search below refuses it.
    const int points = args.Integer("points", 1, AreaPointBudgets.back(), DefaultAreaPointBudget);
    if (std::find(AreaPointBudgets.begin(), AreaPointBudgets.end(), points) == AreaPointBudgets.end()) {
        throw TCliUsageError{"--points is one of 1000, 2200, 4700, 10000, 22000, 47000, 100000"};
    }
    return points;
}

// The room extent across the section plane: the range of its shift.
double AcrossExtent(const TRoomProject& p, TAreaOrientation orientation) {
    switch (orientation) {
        case TAreaOrientation::Front:
            return p.RoomY;
        case TAreaOrientation::Side:
            return p.RoomX;
        case TAreaOrientation::Horizontal:
            break;
    }
    // Horizontal leaves the switch to end here, so the function returns a value on every path.
    return p.RoomZ;
}

// Bad options throw TCliUsageError, a room or group that cannot be computed returns CliRefused,
// and a failed write returns the code of the writer.
int RunMap(const TCliArgs& args, TCliIo& io) {
    const int group = args.Integer("group", 1, NumGroups);
    const double freq = args.Finite("freq");
    if (freq <= 0) {
        throw TCliUsageError{"--freq must be above 0"};
    }
    const double shift = args.Finite("shift");
    if (shift < 0) {
        throw TCliUsageError{"--shift must not be negative"};
    }
    const TAreaOrientation orientation = OrientationOption(args);
    const int points = PointsOption(args);
    const TAreaPaletteKind palette = PaletteOption(args);
    const TScale scale = ScaleOption(args);
    int code = CliDone;
    const auto file = LoadComputableProject(args, io, code);
    if (!file) {
        return code;
    }
    const TRoomProject& p = file->Project;
    // A room without volume is the computation's refusal, whatever the shift.
    const bool hasVolume = p.RoomX * p.RoomY * p.RoomZ != 0.0;
    // The far wall itself is allowed: across 4000 mm, a shift of 4000 passes and 4001 does not.
    // Without the volume test, a room with no height would be reported as a bad --shift instead of
    // a bad size.
    if (hasVolume && shift > AcrossExtent(p, orientation)) {
        throw TCliUsageError{"--shift must lie within the room (0.." +
                             FullPrecision(AcrossExtent(p, orientation)) + " mm)"};
    }

    // The window's grid of one slot; the computation reads a copy of it.
    TAreaMap map;
    TAreaInput input;
    // The shift is filled into the slot that the grid call has just prepared, so the order
    // matters. If no grid can be built, the coordinates stay empty and ComputeArea still runs, so
    // that its outcome picks the message.
    if (BuildAreaGrid(p.RoomX, p.RoomY, p.RoomZ, orientation, points, map, 0)) {
        FillAreaShift(map, 0, orientation, shift);
        input.X = map.X[0];
        input.Y = map.Y[0];
        input.Z = map.Z[0];
    }
    input.Project = p;
    input.SpeedSound = file->SpeedSound;
    // Groups count from 1 on the command line and from 0 in the computation.
    input.GrLS = group - 1;
    input.Freq = freq;
    input.Kernel = BatchKernel();

    auto trig = std::make_unique<TTrigTables>();
    FillTrigTables(*trig);
    TAreaResult result;
    const std::atomic<bool> stop{false};
    const TAreaOutcome outcome = ComputeArea(input, *trig, result, io.Progress(), stop);
    io.EndProgress();
    if (outcome != TAreaOutcome::Done) {
        io.Err << (outcome == TAreaOutcome::NoRoom ? str::StatusBadSize : str::StatusNoLoudspeakers) << "\n";
        return CliRefused;
    }

    const std::string* pngPath = args.Find("png");
    // With no file named the CSV goes to standard output, as csvPath is then null. With --png
    // alone no CSV is written, and with both options both files are.
    if (const std::string* csvPath = args.Find("csv"); csvPath || !pngPath) {
        if (const int code =
                WriteCliResult(csvPath, MapLevelsCsv(input.X, input.Y, input.Z, result.Level), io);
            code != CliDone) {
            return code;
        }
    }
    if (pngPath) {
        // The move empties result.Level, so the CSV above has to be written first.
        map.Amp[0] = std::move(result.Level);
        // The limits come from the scale and not from the levels found, so a given level has the
        // same colour in every map drawn with the same scale and palette.
        map.MaxAmp[0] = scale.Top;
        map.MinAmp[0] = scale.Bottom;
        QImage image;
        RenderAreaSlot(p.RoomX, p.RoomY, p.RoomZ, map, 0, BuildAreaPalette(palette), image);
        return WriteCliPng(*pngPath, image, io);
    }
    return CliDone;
}

}  // namespace

const TCliCommand& MapCommand() {
    // The palette names are joined in from the string constants, so the help follows them when
    // they change. The std::string conversion is needed because two character pointers cannot be
    // added.
    static const TCliCommand command{
        .Name = "map",
        .Synopsis =
            "map PROJECT --group G --freq HZ --shift MM\n"
            "                   [--orientation horizontal|front|side] [--points N] [--csv FILE]\n"
            "                   [--png FILE] [--palette NAME] [--scale MIN:MAX]\n",
        .Notes =
            "map: the section plane lies --shift mm from the room's origin across it (z for\n"
            "  horizontal, the default; y for front; x for side). --points is the plane's point\n"
            "  budget: 1000, 2200, 4700 (default), 10000, 22000, 47000 or 100000.\n"
            "  --palette is contrast or " +
            std::string(str::PaletteContrast) + " (the default), tarnish or " + str::PaletteTarnish +
            ",\n  hot-metal or " + str::PaletteHotMetal + ", grey or " + str::PaletteGrey +
            ".\n"
            "  --scale gives the colour scale's bottom and top in dB (default -20:20).\n"
            "  The CSV has the columns column,row,x_mm,y_mm,z_mm,level_db; without --csv and --png it\n"
            "  goes to standard output. The PNG has one pixel per grid point.\n",
        .Options = {{"group", "G"},
                    {"freq", "HZ"},
                    {"shift", "MM"},
                    {"orientation", "horizontal|front|side"},
                    {"points", "N"},
                    {"csv", "FILE"},
                    {"png", "FILE"},
                    {"palette", "NAME"},
                    {"scale", "MIN:MAX"}},
        .Run = RunMap,
    };
    return command;
}

}  // namespace zv
