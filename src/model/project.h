// The project record: the room, its walls, the loudspeaker and microphone tables.
//
// The field order and the absence of padding are part of the project file format: the record is
// written and read field for field in declaration order. Owned and written by the UI thread only;
// workers take a private copy when they start.
#pragma once

#include <cstddef>

namespace zv {

inline constexpr int MaxLoudspeakers = 32;  // per group
inline constexpr int NumGroups = 4;
inline constexpr int MaxMicrophones = 32;
inline constexpr int NumSlots = 16;
inline constexpr int MaxFreqPoints = 1000;  // N; the grid holds N + 1 frequencies
inline constexpr int FreqTableSize = MaxFreqPoints + 1;

// One loudspeaker in one group. Lengths in mm, delay in ms; Amp is a plain factor, 0 = silent.
struct TLoudspeaker {
    double X;
    double Y;
    double Z;
    double Amp;
    double Delay;
};

struct TMicrophone {
    double X;
    double Y;
    double Z;
};

// Indices into TRoomProject::ReflW.
enum TWall : int {
    WallFront = 0,   // y = 0
    WallBack = 1,    // y = RoomY
    WallRight = 2,   // x = RoomX
    WallLeft = 3,    // x = 0
    WallTop = 4,     // z = RoomZ
    WallBottom = 5,  // z = 0
};

struct TRoomProject {
    double RoomZ;                                 // height (extent along z), mm -- note: height first
    double RoomX;                                 // width (extent along x), mm
    double RoomY;                                 // depth (extent along y), mm
    double Reflect;                               // general coefficient: the typed value or the mean of ReflW
    TLoudspeaker LS[MaxLoudspeakers][NumGroups];  // [loudspeaker][group]
    TMicrophone Mic[MaxMicrophones];
    double ReflW[6];  // in TWall order
};

static_assert(sizeof(TLoudspeaker) == 40);
static_assert(sizeof(TMicrophone) == 24);
static_assert(sizeof(TRoomProject) == 5968, "the project file stores this record byte for byte");
static_assert(offsetof(TRoomProject, RoomZ) == 0);
static_assert(offsetof(TRoomProject, RoomX) == 8);
static_assert(offsetof(TRoomProject, RoomY) == 16);
static_assert(offsetof(TRoomProject, Reflect) == 24);
static_assert(offsetof(TRoomProject, LS) == 32);
static_assert(offsetof(TRoomProject, Mic) == 32 + 128 * 40);
static_assert(offsetof(TRoomProject, ReflW) == 32 + 128 * 40 + 32 * 24);

// Floor area in m² and volume in m³, formed in extended precision in the order written.
long double FloorAreaM2(const TRoomProject& p);
long double VolumeM3(const TRoomProject& p);

}  // namespace zv
