// zelvaton-cli modes: the room modes up to a frequency and the reverberation estimates.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "cli/commands.h"
#include "strings/string_consts.h"
#include "tune/room_modes.h"

namespace zv {
namespace {

// The window's top of the grid when the project stores none.
constexpr double DefaultTopHz = 500;

constexpr const char* ReflectionNote =
    "the wall coefficients are pressure reflection factors R: a wall absorbs the energy fraction 1 - R^2";

QJsonValue OrNull(const std::optional<double>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

std::string OrUndefined(const std::optional<double>& v) {
    return v ? FullPrecision(*v) : "undefined";
}

int RunModes(const TCliArgs& args, TCliIo& io) {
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
    const auto file = LoadCliProject(args, io);
    if (!file) {
        return CliUnreadable;
    }
    if (const int code = CheckProjectValues(args, *file, io); code != CliDone) {
        return code;
    }
    const double top = hi ? *hi : file->FreqResp ? file->FreqResp->FreqTable.back() : DefaultTopHz;
    const TRoomProject& p = file->Project;
    if (!(p.RoomX > 0 && p.RoomY > 0 && p.RoomZ > 0 && std::isfinite(p.RoomX * p.RoomY * p.RoomZ))) {
        io.Err << str::StatusNoRoom << "\n";
        return CliRefused;
    }
    const TModeList modes = RoomModes(p, file->SpeedSound, top);
    if (modes.TooMany) {
        io.Err << "too many modes below " << FullPrecision(top) << " Hz in this room; give a lower --hi\n";
        return CliRefused;
    }
    const TReverbEstimate reverb = EstimateReverb(p, file->SpeedSound);

    if (args.Flag("json")) {
        QJsonObject root = ReverberationJson(*file);
        root["hi_hz"] = top;
        QJsonArray list;
        for (const TRoomMode& m : modes.Modes) {
            list.append(QJsonObject{{"nx", m.Nx},
                                    {"ny", m.Ny},
                                    {"nz", m.Nz},
                                    {"kind", QString::fromLatin1(ModeKindName(m.Kind))},
                                    {"freq_hz", m.FreqHz}});
        }
        root["modes"] = list;
        return WriteCliResult(nullptr, QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString(), io);
    }

    std::string csv = "nx,ny,nz,kind,freq_hz\n";
    for (const TRoomMode& m : modes.Modes) {
        csv += std::to_string(m.Nx) + ',' + std::to_string(m.Ny) + ',' + std::to_string(m.Nz) + ',' +
               std::string(ModeKindName(m.Kind)) + ',' + FullPrecision(m.FreqHz) + '\n';
    }
    std::string summary = "# " + std::string(ReflectionNote) + "\n" + "# volume_m3 " +
                          FullPrecision(reverb.VolumeM3) + ", surface_m2 " + FullPrecision(reverb.SurfaceM2) +
                          ", absorption_m2 " + FullPrecision(reverb.AbsorptionM2) + "\n" +
                          "# rt60_sabine_s " + OrUndefined(reverb.SabineS) + ", rt60_eyring_s " +
                          OrUndefined(reverb.EyringS) + ", schroeder_hz " + OrUndefined(reverb.SchroederHz) +
                          " (from Eyring's time)\n" + "# " + std::to_string(modes.Modes.size()) +
                          " modes up to " + FullPrecision(top) + " Hz\n";
    if (const std::string* path = args.Find("csv")) {
        const int written = WriteCliResult(path, csv, io);
        if (written != CliDone) {
            return written;
        }
        return WriteCliResult(nullptr, summary, io);
    }
    return WriteCliResult(nullptr, summary + csv, io);
}

}  // namespace

QJsonObject ReverberationJson(const TProjectFile& file) {
    const TReverbEstimate r = EstimateReverb(file.Project, file.SpeedSound);
    return QJsonObject{{"note", ReflectionNote},
                       {"volume_m3", r.VolumeM3},
                       {"surface_m2", r.SurfaceM2},
                       {"absorption_m2", r.AbsorptionM2},
                       {"rt60_sabine_s", OrNull(r.SabineS)},
                       {"rt60_eyring_s", OrNull(r.EyringS)},
                       {"schroeder_hz", OrNull(r.SchroederHz)}};
}

const TCliCommand& ModesCommand() {
    static const TCliCommand command{
        .Name = "modes",
        .Synopsis = "modes PROJECT [--hi HZ] [--csv FILE | --json]\n",
        .Notes =
            "modes: every mode of the room up to --hi (default: the top of the project's grid, else 500 Hz)\n"
            "  with its indices, kind (axial, tangential, oblique) and frequency, plus the reverberation\n"
            "  time by Sabine's and Eyring's formulas and the Schroeder frequency (from Eyring's time).\n"
            "  The wall coefficients are pressure reflection factors: a wall absorbs 1 - R^2 of the energy.\n"
            "  Prints '#' summary lines and the CSV nx,ny,nz,kind,freq_hz; --csv writes the CSV to FILE\n"
            "  (the summary still goes to standard output); --json prints everything as JSON.\n",
        .Options = {{"hi", "HZ"}, {"csv", "FILE"}, {"json", nullptr}},
        .Run = RunModes,
    };
    return command;
}

}  // namespace zv
