// The room the tests of the batch tool's and the window's exports share: 6 x 5 x 3 m, walls 0.6,
// loudspeaker A alone in group 1, B (another place, another amplitude, inverted, a delay) alone in
// group 2, both in group 3; two microphones.
#pragma once

#include <algorithm>
#include <iterator>

#include "model/project.h"

namespace zv::testing {

inline TRoomProject TwoLoudspeakersRoom() {
    TRoomProject p{};
    p.RoomX = 6000;
    p.RoomY = 5000;
    p.RoomZ = 3000;
    p.Reflect = 0.6;
    std::fill(std::begin(p.ReflW), std::end(p.ReflW), 0.6);
    const TLoudspeaker a{500, 700, 400, 1.0, 0.0};
    const TLoudspeaker b{5200, 900, 2100, -0.7, 1.3};
    p.LS[0][0] = a;  // [loudspeaker][group]
    p.LS[0][1] = b;
    p.LS[0][2] = a;
    p.LS[1][2] = b;
    p.Mic[0] = {2500, 3100, 1200};
    p.Mic[1] = {4100, 1800, 900};
    return p;
}

}  // namespace zv::testing
