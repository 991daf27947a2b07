// What a project may hold: the values the window's fields accept and the microphones its list
// shows. The window judges typed values with these rules; the batch tool judges a loaded project
// with the same rules before it computes anything.
#pragma once

#include "model/project.h"

namespace zv {

bool RoomSizeAllowed(double mm);            // a room extent: finite and not negative
bool ReflectAllowed(double r);              // a reflection coefficient: 0..0.99
bool SpeedSoundAllowed(double metresPerS);  // the speed of sound: finite and above 0

// The first value of the project that a field would refuse, or none.
struct TProjectValueFault {
    const char* What = nullptr;  // the value in English ("room width (x)", "front wall"); null when none
    double Value = 0.0;
    const char* Rule = nullptr;  // the field's rule as the window shows it
};
TProjectValueFault FindProjectValueFault(const TRoomProject& p, double speedSound);

// How many entries the microphone list shows for a project read from a file: every slot up to
// the last microphone with a position (x + y + z above 0), and at least the first.
int ListedMicrophones(const TRoomProject& p);

}  // namespace zv
