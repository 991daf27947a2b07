// zelvaton-cli info: the project as JSON.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "cli/cli.h"
#include "cli/commands.h"
#include "model/project_rules.h"

namespace zv {
namespace {

// Whether a loudspeaker entry beyond the first is shown for this slot (the list's presence rule).
bool LoudspeakerPresent(const TLoudspeaker& s, int index) {
    return index == 0 || s.X + s.Y + s.Z + s.Delay > 0 || s.Amp != 0;
}

QString ColorName(TColor c) {
    return QStringLiteral("#%1").arg(c, 6, 16, QLatin1Char('0'));
}

QJsonObject ProjectJson(const TProjectFile& file) {
    const TRoomProject& p = file.Project;
    QJsonObject root;
    root["room_mm"] = QJsonObject{{"x", p.RoomX}, {"y", p.RoomY}, {"z", p.RoomZ}};
    root["reflect"] = p.Reflect;
    root["walls"] = QJsonObject{{"front", p.ReflW[WallFront]}, {"back", p.ReflW[WallBack]},
                                {"right", p.ReflW[WallRight]}, {"left", p.ReflW[WallLeft]},
                                {"top", p.ReflW[WallTop]},     {"bottom", p.ReflW[WallBottom]}};
    root["speed_of_sound_m_s"] = file.SpeedSound;
    QJsonArray groups;
    for (int g = 0; g < NumGroups; ++g) {
        QJsonArray speakers;
        for (int i = 0; i < MaxLoudspeakers; ++i) {
            const TLoudspeaker& s = p.LS[i][g];
            if (LoudspeakerPresent(s, i)) {
                speakers.append(QJsonObject{{"number", i + 1},
                                            {"x", s.X},
                                            {"y", s.Y},
                                            {"z", s.Z},
                                            {"amp", s.Amp},
                                            {"delay_ms", s.Delay}});
            }
        }
        groups.append(QJsonObject{{"group", g + 1}, {"loudspeakers", speakers}});
    }
    root["groups"] = groups;
    QJsonArray mics;
    // The entries the window's list shows, a microphone left at the origin among them.
    for (int i = 0; i < ListedMicrophones(p); ++i) {
        const TMicrophone& m = p.Mic[i];
        mics.append(QJsonObject{{"number", i + 1}, {"x", m.X}, {"y", m.Y}, {"z", m.Z}});
    }
    root["microphones"] = mics;
    root["reverberation"] = ReverberationJson(file);
    if (file.FreqResp) {
        const TFreqRespSection& f = *file.FreqResp;
        root["grid"] = QJsonObject{{"points", f.FreqPoints()},
                                   {"lo_hz", f.FreqTable.front()},
                                   {"hi_hz", f.FreqTable.back()},
                                   {"spacing", f.SeriesKind == 0 ? "linear" : "exponential"},
                                   {"logarithmic_plot", f.Logarithm}};
        QJsonArray slots;
        for (int i = 0; i < NumSlots; ++i) {
            const TAfcSlotRecord& s = f.Slots[i];
            const char* state = s.State == TSlotResult::Current ? "current"
                                : s.State == TSlotResult::Stale ? "stale"
                                                                : "none";
            QJsonObject slot{{"slot", i + 1},      {"group", s.GroupChoice},
                             {"mic", s.MicChoice}, {"color", ColorName(s.Color)},
                             {"shown", s.Shown},   {"result", state}};
            if (s.State != TSlotResult::None) {
                slot["max_db"] = s.AfcMax;
                slot["min_db"] = s.AfcMin;
            }
            slots.append(slot);
        }
        root["afc_slots"] = slots;
    }
    return root;
}

int RunInfo(const TCliArgs& args, TCliIo& io) {
    const auto file = LoadCliProject(args, io);
    if (!file) {
        return CliUnreadable;
    }
    QJsonObject root = ProjectJson(*file);
    // The image model's own decay at a seat, beside the formulas' estimates.
    if (args.Has("group") || args.Has("mic")) {
        TIrResult ir;
        const int code = ComputeCliImpulse(*file, args.Integer("group", 1, NumGroups) - 1,
                                           args.Integer("mic", 1, MaxMicrophones) - 1, {}, {}, ir, io);
        if (code != CliDone) {
            return code;
        }
        QJsonObject reverberation = root["reverberation"].toObject();
        reverberation["decay"] = DecayFiguresJson(ComputeDecay(ir.Pressure, ir.RateHz));
        root["reverberation"] = reverberation;
    }
    return WriteCliResult(nullptr, QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString(), io);
}

}  // namespace

const TCliCommand& InfoCommand() {
    static const TCliCommand command{
        .Name = "info",
        .Synopsis = "info PROJECT [--group G --mic M]\n",
        .Notes =
            "info: the project as JSON (room, walls, speed of sound, groups, microphones, grid, slots) and\n"
            "  its reverberation estimates (as modes gives them); with --group and --mic also the decay\n"
            "  figures of that seat's impulse response (reverberation.decay, as the decay command's JSON).\n",
        .Options = {{"group", "G"}, {"mic", "M"}},
        .Run = RunInfo,
    };
    return command;
}

}  // namespace zv
