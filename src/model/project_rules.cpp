/*
 * Checks a project's numbers against the ranges its fields accept, by running small predicates
 * over the record in a fixed order and stopping at the first refusal.
 */
#include "model/project_rules.h"

#include <cmath>

#include "strings/string_consts.h"

namespace zv {

bool RoomSizeAllowed(double mm) {
    return std::isfinite(mm) && mm >= 0.0;
}

bool ReflectAllowed(double r) {
    // NaN fails the first comparison and infinity the second, so no separate finiteness test is
    // needed.
    return r >= 0.0 && r <= 0.99;
}

bool SpeedSoundAllowed(double metresPerS) {
    return std::isfinite(metresPerS) && metresPerS > 0.0;
}

TProjectValueFault FindProjectValueFault(const TRoomProject& p, double speedSound) {
    const struct {
        const char* what;
        double value;
    } sizes[] = {{"room width (x)", p.RoomX}, {"room depth (y)", p.RoomY}, {"room height (z)", p.RoomZ}};
    for (const auto& s : sizes) {
        if (!RoomSizeAllowed(s.value)) {
            return {s.what, s.value, str::RoomSizeRule};
        }
    }
    if (!ReflectAllowed(p.Reflect)) {
        return {"reflection coefficient", p.Reflect, str::ReflectRule};
    }
    // Names stand in TWall order, because w picks both the name and the coefficient.
    constexpr const char* wallNames[6] = {"front wall", "back wall", "right wall",
                                          "left wall",  "top wall",  "bottom wall"};
    for (int w = 0; w < 6; ++w) {
        if (!ReflectAllowed(p.ReflW[w])) {
            return {wallNames[w], p.ReflW[w], str::ReflectRule};
        }
    }
    if (!SpeedSoundAllowed(speedSound)) {
        return {"speed of sound", speedSound, str::SpeedSoundRule};
    }
    return {};
}

int ListedMicrophones(const TRoomProject& p) {
    int count = 1;
    for (int m = 1; m < MaxMicrophones; ++m) {
        const TMicrophone& mic = p.Mic[m];
        if (mic.X + mic.Y + mic.Z > 0) {
            // Takes the last hit instead of adding up, so gaps count: positions in slots 0 and 4
            // alone give 5.
            count = m + 1;
        }
    }
    return count;
}

}  // namespace zv
