/*
 * Converts the room's millimetre sizes to square and cubic metres in long double: 5000 by 4000
 * gives 20.
 */
#include "model/app_state.h"

namespace zv {

long double FloorAreaM2(const TRoomProject& p) {
    return static_cast<long double>(p.RoomX) * p.RoomY * 1e-6L;
}

long double VolumeM3(const TRoomProject& p) {
    return static_cast<long double>(p.RoomX) * p.RoomY * p.RoomZ * 1e-9L;
}

}  // namespace zv
