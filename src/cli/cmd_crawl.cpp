// zelvaton-cli crawl: the simulated sub crawl, the seat figures of one subwoofer at every point of
// a floor grid, as CSV and/or PNG.
#include <QGuiApplication>
#include <QImage>

#include <atomic>
#include <memory>

#include "cli/cli.h"
#include "cli/commands.h"
#include "formats/crawl_csv.h"
#include "painting/crawl_image.h"
#include "strings/string_consts.h"
#include "tune/crawl.h"

namespace zv {
namespace {

// The picture's size in pixels.
constexpr int PictureWidth = 800;
constexpr int PictureHeight = 600;

// Converts the computed map into what DrawCrawlPicture takes: one cell per grid point, then the
// seats, the loudspeakers that stay and the best point. Grid positions are rebuilt from the origin
// X0, Y0 and the step.
TCrawlPicture Picture(const TRoomProject& p, const TCrawlMap& map, TAreaPaletteKind palette) {
    TCrawlPicture picture;
    picture.RoomX = p.RoomX;
    picture.RoomY = p.RoomY;
    picture.StepMm = map.StepMm;
    picture.Palette = palette;
    // Objective is stored row by row, with i running along x. With Nx = 5, the point i = 3, j = 2
    // reads entry 2 * 5 + 3 = 13, so the array must hold Nx * Ny values.
    for (int j = 0; j < map.Ny; ++j) {
        for (int i = 0; i < map.Nx; ++i) {
            picture.Cells.push_back({map.X0 + i * map.StepMm, map.Y0 + j * map.StepMm,
                                     map.Objective[static_cast<std::size_t>(j * map.Nx + i)]});
        }
    }
    for (const TMicrophone& m : map.Seats) {
        picture.Seats.push_back({m.X, m.Y});
    }
    for (const TLoudspeaker& l : map.Others) {
        picture.Kept.push_back({l.X, l.Y});
    }
    // A negative BestPoint means there is no best point; Found then stays empty.
    if (map.BestPoint >= 0) {
        // Undoes the row-by-row index: with Nx = 5, BestPoint 13 gives column 13 % 5 = 3 and row
        // 13 / 5 = 2.
        picture.Found.push_back(
            {map.X0 + (map.BestPoint % map.Nx) * map.StepMm, map.Y0 + (map.BestPoint / map.Nx) * map.StepMm});
    }
    return picture;
}

// Draws the picture; the scale's texts need Qt's font machinery, so a batch run without an
// application object gets one on the offscreen platform for the drawing.
QImage Render(const TCrawlPicture& picture) {
    // The application takes the platform arguments out of argv; they are filled afresh for each
    // application and outlive it.
    char name[] = "zelvaton-cli";
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    // QGuiApplication takes modifiable text, hence the char arrays instead of literals. argc
    // counts the three texts but not the closing null pointer.
    char* argv[] = {name, platform, offscreen, nullptr};
    int argc = 3;
    // Declared after argc and argv, so it is destroyed before them; QGuiApplication keeps
    // referring to both for as long as it exists.
    std::unique_ptr<QGuiApplication> app;
    // Qt allows one application object at a time, so an existing one is used and `app` stays
    // empty.
    if (!QCoreApplication::instance()) {
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
    DrawCrawlPicture(image, picture, QGuiApplication::font(), '.');
    return image;
}

// Gathers the options into `in`, adds the project, checks the whole input and only then computes.
// The map goes out as CSV, as PNG or as both, and the first step that fails ends the command, so a
// failed CSV write also means no PNG.
int RunCrawl(const TCliArgs& args, TCliIo& io) {
    TCrawlInput in;
    ReadSeatSearch(args, in.Group, in.Seats, in.Band, in.Weight);
    // Here and for the options below, a value is stored only when given, so the initial values of
    // TCrawlInput act as the defaults.
    if (args.Has("step")) {
        in.StepMm = args.Finite("step");
    }
    if (args.Has("height")) {
        in.HeightMm = args.Finite("height");
    }
    // An option without a value is kept in Flags, so it has to be asked for with Flag; Has looks
    // only at options with values.
    in.WithOthers = args.Flag("with-others");
    if (args.Has("amp")) {
        in.Amp = args.Finite("amp");
    }
    if (args.Has("delay-ms")) {
        in.Delay = args.Finite("delay-ms");
    }
    // Read before the project is loaded and also without --png, although only the picture uses it.
    const TAreaPaletteKind palette = PaletteOption(args);

    int code = CliDone;
    // Has to follow ReadSeatSearch, because it checks in.Seats against the project's microphones,
    // and come before CheckCrawlInput, which needs the project's room.
    const auto file = LoadSeatSearchProject(args, io, code, in);
    if (!file) {
        return code;
    }
    using E = TCrawlInputError;
    // Rows with CliRefused write their message and return the code; rows with CliBadUsage throw,
    // so they never reach the return below. An error missing from this table would be reported as
    // clashing options, so a new TCrawlInputError needs a row of its own.
    if (const int code = EndOutcome(CheckCrawlInput(in),
                                    {{E::None, CliDone},
                                     {E::NoRoom, CliRefused, str::StatusNoRoom},
                                     {E::NoSounding, CliRefused, str::StatusNoLoudspeakers},
                                     {E::Band, CliBadUsage, CliBandRule},
                                     {E::Weight, CliBadUsage, CliWeightRule},
                                     {E::Step, CliBadUsage,
                                      "--step must be above 0 mm and give at most " +
                                          std::to_string(MaxCrawlPoints) + " grid points"},
                                     {E::Height, CliBadUsage, "--height must lie within the room's height"},
                                     {E::Amp, CliBadUsage, "--amp must be a number other than 0"},
                                     {E::Seats, CliBadUsage, "--mics must name each microphone once"}},
                                    io);
        code != CliDone) {
        return code;
    }

    const auto trig = FilledTrigTables();
    const std::atomic<bool> stop{false};
    TCrawlMap map;
    const TCrawlOutcome outcome = ComputeCrawl(in, *trig, map, io.Progress(), stop);
    io.EndProgress();
    // Both failures share one text, because the input errors a user can act on were already told
    // apart by the check above. Past this point the outcome was Done.
    if (const int code = EndOutcome(outcome,
                                    {{TCrawlOutcome::Done, CliDone},
                                     {TCrawlOutcome::Stopped, CliRefused, "the crawl map was not computed"},
                                     {TCrawlOutcome::BadInput, CliRefused, "the crawl map was not computed"}},
                                    io);
        code != CliDone) {
        return code;
    }

    const std::string* pngPath = args.Find("png");
    // The CSV is skipped only when --png is given without --csv. With neither, csvPath is null and
    // the CSV goes to standard output.
    if (const std::string* csvPath = args.Find("csv"); csvPath || !pngPath) {
        if (const int code = WriteCliResult(csvPath, CrawlCsv(map), io); code != CliDone) {
            return code;
        }
    }
    if (pngPath) {
        // Render is called only here, so a run that writes just the CSV creates no application
        // object for drawing. The room's size comes from the project copy in `in`.
        return WriteCliPng(*pngPath, Render(Picture(in.Project, map, palette)), io);
    }
    return CliDone;
}

}  // namespace

const TCliCommand& CrawlCommand() {
    // Made once and returned by reference. with-others has a null value name, which makes it a
    // flag, matching the Flag call in RunCrawl.
    static const TCliCommand command{
        .Name = "crawl",
        .Synopsis =
            "crawl PROJECT --group G --mics LIST [--step MM] [--height MM] [--lo HZ] [--hi HZ]\n"
            "                   [--points-per-octave N] [--weight W] [--with-others] [--amp A]\n"
            "                   [--delay-ms MS] [--csv FILE] [--png FILE] [--palette NAME]\n",
        .Notes =
            "crawl: the simulated sub crawl. One subwoofer stands at every point of a floor grid\n"
            "  (--step mm apart, default 200, centred in the room, --height mm above the floor, default\n"
            "  300) and each point gets the seat figures of the seats --mics over --lo..--hi (default\n"
            "  20..120 Hz, 24 points per octave), as the optimiser defines them: figure = spread +\n"
            "  --weight (default 0.2) x unevenness, in dB; lower is better. The subwoofer sounds alone\n"
            "  (amplitude --amp, default 1, delay --delay-ms, default 0), or with --with-others in\n"
            "  addition to group G's sounding loudspeakers where they stand. The CSV has the columns\n"
            "  column,row,x_mm,y_mm,z_mm,figure_db,spread_db,unevenness_db,mean_level_db; without --csv\n"
            "  and --png it goes to standard output. The PNG (800 x 600 px) shows the figure over the\n"
            "  room plan (front wall at the top) in the --palette of map, the seats as white discs, the\n"
            "  loudspeakers that stay as black squares, the best point as a ring, and a scale in dB.\n",
        .Options = {{"group", "G"},
                    {"mics", "LIST"},
                    {"step", "MM"},
                    {"height", "MM"},
                    {"lo", "HZ"},
                    {"hi", "HZ"},
                    {"points-per-octave", "N"},
                    {"weight", "W"},
                    {"with-others", nullptr},
                    {"amp", "A"},
                    {"delay-ms", "MS"},
                    {"csv", "FILE"},
                    {"png", "FILE"},
                    {"palette", "NAME"}},
        .Run = RunCrawl,
    };
    return command;
}

}  // namespace zv
