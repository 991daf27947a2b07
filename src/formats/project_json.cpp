/*
 * Turns a loaded project into one JSON object: room, walls, loudspeaker groups, microphones,
 * reverberation and, when the file stores a frequency response, its grid and AFC slots. Small
 * helpers build the grid and slot parts, and the reverberation object comes from the same builder
 * as the modes output. Numbers written for slots, groups, loudspeakers and microphones are array
 * indices plus 1.
 */
#include "formats/project_json.h"

#include <cstdio>

#include "formats/decay_text.h"
#include "formats/json_text.h"
#include "formats/modes_json.h"
#include "model/project_rules.h"
#include "tune/room_modes.h"

namespace zv {
namespace {

// Whether a loudspeaker entry beyond the first is shown for this slot (the list's presence rule).
bool LoudspeakerPresent(const TLoudspeaker& s, int index) {
    // Position and delay are tested as one sum, so an entry with amplitude 0 still shows when that
    // sum is positive: X = 100 with the rest 0 is present. An all-zero entry is dropped unless it
    // is the first.
    return index == 0 || s.X + s.Y + s.Z + s.Delay > 0 || s.Amp != 0;
}

// "#rrggbb".
std::string ColorName(TColor c) {
    char text[16];
    // Zero padding keeps six digits, so 0x00CC00 gives #00cc00. The buffer also holds a full
    // eight-digit value.
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(c));
    return text;
}

// FreqTable must not be empty, since both limits are read from its ends.
TJson GridJson(const TFreqRespSection& f) {
    return TJson::Object({{"points", f.FreqPoints()},
                          {"lo_hz", f.FreqTable.front()},
                          {"hi_hz", f.FreqTable.back()},
                          {"spacing", f.SeriesKind == 0 ? "linear" : "exponential"},
                          {"logarithmic_plot", f.Logarithm}});
}

TJson SlotsJson(const TFreqRespSection& f) {
    TJson slots = TJson::Array();
    for (int i = 0; i < NumSlots; ++i) {
        const TAfcSlotRecord& s = f.Slots[i];
        const char* state = s.State == TSlotResult::Current ? "current"
                            : s.State == TSlotResult::Stale ? "stale"
                                                            : "none";
        TJson slot = TJson::Object({{"slot", i + 1},
                                    {"group", s.GroupChoice},
                                    {"mic", s.MicChoice},
                                    {"color", ColorName(s.Color)},
                                    {"shown", s.Shown},
                                    {"result", state}});
        // The extremes belong to a stored result, so a slot without one has neither key; a stale
        // result still shows them.
        if (s.State != TSlotResult::None) {
            slot["max_db"] = s.AfcMax;
            slot["min_db"] = s.AfcMin;
        }
        slots.Append(slot);
    }
    return slots;
}

}  // namespace

std::string ProjectJson(const TProjectFile& file, const std::optional<TDecayFigures>& decay) {
    const TRoomProject& p = file.Project;
    TJson root = TJson::Object();
    root["room_mm"] = TJson::Object({{"x", p.RoomX}, {"y", p.RoomY}, {"z", p.RoomZ}});
    root["reflect"] = p.Reflect;
    root["walls"] = TJson::Object({{"front", p.ReflW[WallFront]},
                                   {"back", p.ReflW[WallBack]},
                                   {"right", p.ReflW[WallRight]},
                                   {"left", p.ReflW[WallLeft]},
                                   {"top", p.ReflW[WallTop]},
                                   {"bottom", p.ReflW[WallBottom]}});
    root["speed_of_sound_m_s"] = file.SpeedSound;
    TJson groups = TJson::Array();
    for (int g = 0; g < NumGroups; ++g) {
        TJson speakers = TJson::Array();
        for (int i = 0; i < MaxLoudspeakers; ++i) {
            // The array is indexed by loudspeaker first and group second, the reverse of the loop
            // nesting.
            const TLoudspeaker& s = p.LS[i][g];
            if (LoudspeakerPresent(s, i)) {
                // The number is the slot's place in the array, so skipped entries leave gaps:
                // slots 0 and 2 give 1 and 3.
                speakers.Append(TJson::Object({{"number", i + 1},
                                               {"x", s.X},
                                               {"y", s.Y},
                                               {"z", s.Z},
                                               {"amp", s.Amp},
                                               {"delay_ms", s.Delay}}));
            }
        }
        groups.Append(TJson::Object({{"group", g + 1}, {"loudspeakers", speakers}}));
    }
    root["groups"] = groups;
    TJson mics = TJson::Array();
    // The entries the window's list shows, a microphone left at the origin among them.
    for (int i = 0; i < ListedMicrophones(p); ++i) {
        const TMicrophone& m = p.Mic[i];
        mics.Append(TJson::Object({{"number", i + 1}, {"x", m.X}, {"y", m.Y}, {"z", m.Z}}));
    }
    root["microphones"] = mics;
    // The estimates are computed afresh from the room and the file's speed of sound.
    TJson reverberation = ReverberationJson(EstimateReverb(p, file.SpeedSound));
    if (decay) {
        reverberation["decay"] = DecayFiguresJson(*decay);
    }
    root["reverberation"] = reverberation;
    if (file.FreqResp) {
        root["grid"] = GridJson(*file.FreqResp);
        root["afc_slots"] = SlotsJson(*file.FreqResp);
    }
    return JsonText(root);
}

}  // namespace zv
