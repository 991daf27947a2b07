#include "cli/cli.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

#include "engine/afc_compute.h"
#include "engine/area_compute.h"
#include "engine/area_grid.h"
#include "engine/freq_grid.h"
#include "engine/trig_tables.h"
#include "painting/area_image.h"
#include "service/project_file.h"
#include "strings/string_consts.h"

namespace zv {
namespace {

const std::string& Usage() {
    static const std::string text =
        std::string(
            "usage:\n"
            "  zelvaton-cli info PROJECT [--accept-newer]\n"
            "  zelvaton-cli afc PROJECT --group G --mic M [--csv FILE]\n"
            "                   [--lo HZ] [--hi HZ] [--points N] [--spacing linear|exponential]\n"
            "                   [--accept-newer]\n"
            "  zelvaton-cli map PROJECT --group G --freq HZ --shift MM\n"
            "                   [--orientation horizontal|front|side] [--points N] [--csv FILE]\n"
            "                   [--png FILE] [--palette NAME] [--scale MIN:MAX] [--accept-newer]\n"
            "Groups (1-4) and microphones (1-32) are numbered as in the window.\n"
            "map: the section plane lies --shift mm from the room's origin across it (z for\n"
            "  horizontal, the default; y for front; x for side). --points is the plane's point\n"
            "  budget: 1000, 2200, 4700 (default), 10000, 22000, 47000 or 100000.\n"
            "  --palette is contrast or ") +
        str::PaletteContrast + " (the default),\n  tarnish or " + str::PaletteTarnish + ", hot-metal or " +
        str::PaletteHotMetal + ", grey or " + str::PaletteGrey +
        ".\n"
        "  --scale gives the colour scale's bottom and top in dB (default -20:20).\n"
        "  The CSV has the columns column,row,x_mm,y_mm,z_mm,level_db; without --csv and --png it\n"
        "  goes to standard output. The PNG has one pixel per grid point.\n"
        "Exit codes: 0 done, 2 bad usage, 3 computation refused, 4 unreadable or not a project\n"
        "  (or an output file that cannot be written).\n";
    return text;
}

struct Options {
    std::string command;
    std::string project;
    std::map<std::string, std::string> values;
    bool acceptNewer = false;
};

struct UsageError {
    std::string message;
};

Options ParseArgs(const std::vector<std::string>& args, std::initializer_list<const char*> allowed) {
    Options o;
    if (args.size() < 2) {
        throw UsageError{"missing command or project"};
    }
    o.command = args[0];
    o.project = args[1];
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--accept-newer") {
            o.acceptNewer = true;
            continue;
        }
        bool known = false;
        for (const char* name : allowed) {
            known = known || a == name;
        }
        if (!known) {
            throw UsageError{"unknown option " + a};
        }
        if (i + 1 >= args.size()) {
            throw UsageError{"option " + a + " needs a value"};
        }
        o.values[a] = args[++i];
    }
    return o;
}

template <class T>
std::optional<T> Value(const Options& o, const std::string& name) {
    const auto it = o.values.find(name);
    if (it == o.values.end()) {
        return std::nullopt;
    }
    T v{};
    const std::string& s = it->second;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) {
        throw UsageError{"option " + name + " takes a number, not '" + s + "'"};
    }
    return v;
}

int RangeValue(const Options& o, const std::string& name, int lo, int hi, std::optional<int> fallback = {}) {
    const auto v = Value<int>(o, name);
    if (!v && !fallback) {
        throw UsageError{"option " + name + " is required"};
    }
    const int value = v ? *v : *fallback;
    if (value < lo || value > hi) {
        throw UsageError{"option " + name + " must lie in " + std::to_string(lo) + ".." + std::to_string(hi)};
    }
    return value;
}

// Reads and decodes a project; on failure reports it and returns nothing.
std::optional<TProjectFile> LoadProject(const Options& o, std::ostream& err) {
    std::vector<std::uint8_t> bytes;
    switch (ReadProjectFile(o.project, bytes)) {
        case TReadStatus::CannotOpen:
            err << "cannot open " << o.project << "\n";
            return std::nullopt;
        case TReadStatus::TooLarge:
            err << o.project << ": " << str::NotAProject << "\n";
            return std::nullopt;
        case TReadStatus::Read:
            break;
    }
    TProjectLoadResult r = DecodeProject(bytes);
    if (r.Status == TLoadStatus::AskNewerVersion) {
        if (!o.acceptNewer) {
            err << o.project << ": written by a newer version (" << r.VersionText
                << "); pass --accept-newer to read it anyway\n";
            return std::nullopt;
        }
        r = DecodeProject(bytes, {.NewerVersionConfirmed = true});
    }
    switch (r.Status) {
        case TLoadStatus::Loaded:
            return std::move(r.Data);
        case TLoadStatus::RefusedExtend:
            err << o.project << ": " << str::ExtendNotSupported << "\n";
            return std::nullopt;
        default:
            err << o.project << ": " << str::NotAProject << "\n";
            return std::nullopt;
    }
}

// Whether a list entry beyond the first is shown for this slot (the lists' presence rule).
bool LoudspeakerPresent(const TLoudspeaker& s, int index) {
    return index == 0 || s.X + s.Y + s.Z + s.Delay > 0 || s.Amp != 0;
}
bool MicrophonePresent(const TMicrophone& m, int index) {
    return index == 0 || m.X + m.Y + m.Z > 0;
}

QString ColorName(TColor c) {
    return QStringLiteral("#%1").arg(c, 6, 16, QLatin1Char('0'));
}

int Info(const Options& o, std::ostream& out, std::ostream& err) {
    const auto file = LoadProject(o, err);
    if (!file) {
        return CliUnreadable;
    }
    const TRoomProject& p = file->Project;
    QJsonObject root;
    root["room_mm"] = QJsonObject{{"x", p.RoomX}, {"y", p.RoomY}, {"z", p.RoomZ}};
    root["reflect"] = p.Reflect;
    root["walls"] = QJsonObject{{"front", p.ReflW[WallFront]}, {"back", p.ReflW[WallBack]},
                                {"right", p.ReflW[WallRight]}, {"left", p.ReflW[WallLeft]},
                                {"top", p.ReflW[WallTop]},     {"bottom", p.ReflW[WallBottom]}};
    root["speed_of_sound_m_s"] = file->SpeedSound;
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
    for (int i = 0; i < MaxMicrophones; ++i) {
        const TMicrophone& m = p.Mic[i];
        if (MicrophonePresent(m, i)) {
            mics.append(QJsonObject{{"number", i + 1}, {"x", m.X}, {"y", m.Y}, {"z", m.Z}});
        }
    }
    root["microphones"] = mics;
    if (file->FreqResp) {
        const TFreqRespSection& f = *file->FreqResp;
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
    out << QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
    return CliDone;
}

std::string Full(double v) {
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest form that reads back exactly
    return std::string(buf, r.ptr);
}

int Afc(const Options& o, std::ostream& out, std::ostream& err) {
    const int group = RangeValue(o, "--group", 1, NumGroups);
    const int mic = RangeValue(o, "--mic", 1, MaxMicrophones);
    const auto file = LoadProject(o, err);
    if (!file) {
        return CliUnreadable;
    }

    // The stored grid, else the window's defaults; any of the four options rebuilds it.
    TAfcInput input;
    int points = 400;
    int lo = 10;
    int hi = 500;
    bool exponential = false;
    bool stored = false;
    if (file->FreqResp) {
        const TFreqRespSection& f = *file->FreqResp;
        points = f.FreqPoints();
        lo = GridLimitHz(f.FreqTable.front());
        hi = GridLimitHz(f.FreqTable.back());
        exponential = f.SeriesKind != 0;
        std::copy(f.FreqTable.begin(), f.FreqTable.end(), input.Freq.begin());
        stored = true;
    }
    const bool rebuild = !stored || o.values.count("--lo") || o.values.count("--hi") ||
                         o.values.count("--points") || o.values.count("--spacing");
    if (rebuild) {
        lo = RangeValue(o, "--lo", 1, 65535, lo);
        hi = RangeValue(o, "--hi", 1, 65535, hi);
        points = RangeValue(o, "--points", 1, MaxFreqPoints, points);
        if (const auto it = o.values.find("--spacing"); it != o.values.end()) {
            if (it->second != "linear" && it->second != "exponential") {
                throw UsageError{"--spacing is linear or exponential"};
            }
            exponential = it->second == "exponential";
        }
        if (hi <= lo) {
            throw UsageError{"the upper frequency must lie above the lower one"};
        }
        BuildFreqGrid(static_cast<std::uint16_t>(lo), static_cast<std::uint16_t>(hi), points, exponential,
                      input.Freq.data());
    }

    input.Project = file->Project;
    input.SpeedSound = file->SpeedSound;
    input.GrLS = group - 1;
    input.SelMic = mic - 1;
    input.LoFreq = 0;
    input.HiFreq = points;

    auto trig = std::make_unique<TTrigTables>();
    FillTrigTables(*trig);
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto result = std::make_unique<TAfcResult>();
    const std::atomic<bool> stop{false};
    const TAfcOutcome outcome = ComputeAfc(
        input, *trig, *sums, *result, [&](int w) { err << "\r" << w << "%" << std::flush; }, stop);
    err << "\n";
    if (outcome == TAfcOutcome::NoRoom || outcome == TAfcOutcome::NoLoudspeakers) {
        err << (outcome == TAfcOutcome::NoRoom ? str::StatusNoRoom : str::StatusNoLoudspeakers) << "\n";
        return CliRefused;
    }

    std::ofstream csvFile;
    std::ostream* csv = &out;
    if (const auto it = o.values.find("--csv"); it != o.values.end()) {
        csvFile.open(it->second, std::ios::binary | std::ios::trunc);
        if (!csvFile) {
            err << "cannot write " << it->second << "\n";
            return CliUnreadable;
        }
        csv = &csvFile;
    }
    *csv << "index,freq_hz,level_db,phase_rad\n";
    for (int i = 0; i <= points; ++i) {
        *csv << i << ',' << Full(input.Freq[i]) << ',' << Full(result->Level[i]) << ','
             << Full(result->Phase[i]) << '\n';
    }
    csv->flush();
    if (!*csv) {
        err << "writing the results failed\n";
        return CliUnreadable;
    }
    return CliDone;
}

// A finite number, the whole text; `what` names it in the message.
double ParseFinite(const std::string& s, const std::string& what) {
    double v = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
        throw UsageError{what + " takes a number, not '" + s + "'"};
    }
    return v;
}

double RequiredFinite(const Options& o, const std::string& name) {
    const auto it = o.values.find(name);
    if (it == o.values.end()) {
        throw UsageError{"option " + name + " is required"};
    }
    return ParseFinite(it->second, "option " + name);
}

TAreaOrientation OrientationOption(const Options& o) {
    const auto it = o.values.find("--orientation");
    if (it == o.values.end() || it->second == "horizontal") {
        return TAreaOrientation::Horizontal;
    }
    if (it->second == "front") {
        return TAreaOrientation::Front;
    }
    if (it->second == "side") {
        return TAreaOrientation::Side;
    }
    throw UsageError{"--orientation is horizontal, front or side"};
}

TAreaPaletteKind PaletteOption(const Options& o) {
    const auto it = o.values.find("--palette");
    if (it == o.values.end()) {
        return TAreaPaletteKind::Contrast;
    }
    const struct {
        const char* name;
        const char* alias;
        TAreaPaletteKind kind;
    } palettes[] = {{str::PaletteContrast, "contrast", TAreaPaletteKind::Contrast},
                    {str::PaletteTarnish, "tarnish", TAreaPaletteKind::Tarnish},
                    {str::PaletteHotMetal, "hot-metal", TAreaPaletteKind::HotMetal},
                    {str::PaletteGrey, "grey", TAreaPaletteKind::Grey}};
    for (const auto& p : palettes) {
        if (it->second == p.name || it->second == p.alias) {
            return p.kind;
        }
    }
    throw UsageError{"unknown palette '" + it->second + "'"};
}

struct TScale {
    double Bottom = DefaultAreaScaleBottom;
    double Top = DefaultAreaScaleTop;
};

TScale ScaleOption(const Options& o) {
    TScale scale;
    const auto it = o.values.find("--scale");
    if (it == o.values.end()) {
        return scale;
    }
    const std::string& s = it->second;
    const std::size_t colon = s.find(':');
    if (colon == std::string::npos) {
        throw UsageError{"--scale takes MIN:MAX, not '" + s + "'"};
    }
    scale.Bottom = ParseFinite(s.substr(0, colon), "--scale");
    scale.Top = ParseFinite(s.substr(colon + 1), "--scale");
    if (scale.Bottom >= scale.Top) {
        throw UsageError{"--scale: the bottom must lie below the top"};
    }
    return scale;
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
    return p.RoomZ;
}

int Map(const Options& o, std::ostream& out, std::ostream& err) {
    const int group = RangeValue(o, "--group", 1, NumGroups);
    const double freq = RequiredFinite(o, "--freq");
    if (freq <= 0) {
        throw UsageError{"--freq must be above 0"};
    }
    const double shift = RequiredFinite(o, "--shift");
    if (shift < 0) {
        throw UsageError{"--shift must not be negative"};
    }
    const TAreaOrientation orientation = OrientationOption(o);
    const int points = Value<int>(o, "--points").value_or(DefaultAreaPointBudget);
    if (std::find(AreaPointBudgets.begin(), AreaPointBudgets.end(), points) == AreaPointBudgets.end()) {
        throw UsageError{"--points is one of 1000, 2200, 4700, 10000, 22000, 47000, 100000"};
    }
    const TAreaPaletteKind palette = PaletteOption(o);
    const TScale scale = ScaleOption(o);
    const auto file = LoadProject(o, err);
    if (!file) {
        return CliUnreadable;
    }
    const TRoomProject& p = file->Project;
    // A room without volume is the computation's refusal, whatever the shift.
    const bool hasVolume = p.RoomX * p.RoomY * p.RoomZ != 0.0;
    if (hasVolume && shift > AcrossExtent(p, orientation)) {
        throw UsageError{"--shift must lie within the room (0.." + Full(AcrossExtent(p, orientation)) +
                         " mm)"};
    }

    // The window's grid of one slot; the computation reads a copy of it.
    TAreaMap map;
    TAreaInput input;
    if (BuildAreaGrid(p.RoomX, p.RoomY, p.RoomZ, orientation, points, map, 0)) {
        FillAreaShift(map, 0, orientation, shift);
        input.X = map.X[0];
        input.Y = map.Y[0];
        input.Z = map.Z[0];
    }
    input.Project = p;
    input.SpeedSound = file->SpeedSound;
    input.GrLS = group - 1;
    input.Freq = freq;

    auto trig = std::make_unique<TTrigTables>();
    FillTrigTables(*trig);
    TAreaResult result;
    const std::atomic<bool> stop{false};
    const TAreaOutcome outcome = ComputeArea(
        input, *trig, result, [&](int w) { err << "\r" << w << "%" << std::flush; }, stop);
    err << "\n";
    if (outcome != TAreaOutcome::Done) {
        err << (outcome == TAreaOutcome::NoRoom ? str::StatusBadSize : str::StatusNoLoudspeakers) << "\n";
        return CliRefused;
    }

    const auto csvPath = o.values.find("--csv");
    const auto pngPath = o.values.find("--png");
    if (csvPath != o.values.end() || pngPath == o.values.end()) {
        std::ofstream csvFile;
        std::ostream* csv = &out;
        if (csvPath != o.values.end()) {
            csvFile.open(csvPath->second, std::ios::binary | std::ios::trunc);
            if (!csvFile) {
                err << "cannot write " << csvPath->second << "\n";
                return CliUnreadable;
            }
            csv = &csvFile;
        }
        *csv << "column,row,x_mm,y_mm,z_mm,level_db\n";
        const TAreaGrid& level = result.Level;
        for (int i = 0; i < level.Columns; ++i) {
            for (int j = 0; j < level.Rows; ++j) {
                *csv << i << ',' << j << ',' << Full(input.X(i, j)) << ',' << Full(input.Y(i, j)) << ','
                     << Full(input.Z(i, j)) << ',' << Full(level(i, j)) << '\n';
            }
        }
        csv->flush();
        if (!*csv) {
            err << "writing the results failed\n";
            return CliUnreadable;
        }
    }
    if (pngPath != o.values.end()) {
        map.Amp[0] = std::move(result.Level);
        map.MaxAmp[0] = scale.Top;
        map.MinAmp[0] = scale.Bottom;
        QImage image;
        RenderAreaSlot(p.RoomX, p.RoomY, p.RoomZ, map, 0, BuildAreaPalette(palette), image);
        if (!image.save(QString::fromStdString(pngPath->second), "PNG")) {
            err << "cannot write " << pngPath->second << "\n";
            return CliUnreadable;
        }
    }
    return CliDone;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        if (args.empty() || args[0] == "--help" || args[0] == "-h") {
            (args.empty() ? err : out) << Usage();
            return args.empty() ? CliBadUsage : CliDone;
        }
        if (args[0] == "info") {
            return Info(ParseArgs(args, {}), out, err);
        }
        if (args[0] == "afc") {
            return Afc(
                ParseArgs(args, {"--group", "--mic", "--csv", "--lo", "--hi", "--points", "--spacing"}), out,
                err);
        }
        if (args[0] == "map") {
            return Map(ParseArgs(args, {"--group", "--freq", "--shift", "--orientation", "--points", "--csv",
                                        "--png", "--palette", "--scale"}),
                       out, err);
        }
        throw UsageError{"unknown command " + args[0]};
    } catch (const UsageError& e) {
        err << "zelvaton-cli: " << e.message << "\n" << Usage();
        return CliBadUsage;
    }
}

}  // namespace zv
