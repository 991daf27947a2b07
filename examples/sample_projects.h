// The sample projects of examples/: built here so that make_examples writes them and the tests
// can compare the committed files with a fresh build. Every function is deterministic: the same
// project, and so the same file bytes, on every call.
//
// Each sample sets up a few AFC slots (group and microphone) in the default slot colours, without
// results, on the window's default grid (10 to 500 Hz, 400 linear steps).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/freq_grid.h"
#include "model/app_state.h"
#include "model/project.h"
#include "service/project_file.h"

namespace zv::examples {

struct TSampleProject {
    std::string FileName;
    TProjectFile File;
};

namespace detail {

// An AFC slot choice: loudspeaker group 1..4 and microphone list entry 1..32, as in the window.
struct TSlotChoice {
    int Group;
    int Mic;
};

// A project of the given room (width x depth x height, mm) at 343 m/s, nothing placed yet.
inline TProjectFile EmptyRoom(double width, double depth, double height) {
    TProjectFile f;
    f.Project.RoomX = width;
    f.Project.RoomY = depth;
    f.Project.RoomZ = height;
    f.SpeedSound = 343.0;
    return f;
}

// The six wall coefficients; the general coefficient is their mean, as after editing the walls.
inline void SetWalls(TRoomProject& p, double front, double back, double right, double left, double top,
                     double bottom) {
    p.ReflW[WallFront] = front;
    p.ReflW[WallBack] = back;
    p.ReflW[WallRight] = right;
    p.ReflW[WallLeft] = left;
    p.ReflW[WallTop] = top;
    p.ReflW[WallBottom] = bottom;
    double sum = 0.0;
    for (double w : p.ReflW) {
        sum += w;
    }
    p.Reflect = sum / 6;
}

// The AFC panel on the default grid: `choices` fill slots 0, 1, ... in order, the other slots
// stay on "-"; no slot is shown or holds a result, every slot has its default colour. The plot
// range and the "Логарифм" box are the window's start values.
inline TFreqRespSection AfcPanel(const std::vector<TSlotChoice>& choices) {
    TFreqRespSection s;
    s.SeriesKind = 0;
    s.FreqTable.resize(401);
    BuildFreqGrid(10, 500, 400, false, s.FreqTable.data());
    s.AfcMax0 = 5.0;
    s.AfcMin0 = -5.0;
    s.Logarithm = true;
    for (std::size_t n = 0; n < s.Slots.size(); ++n) {
        TAfcSlotRecord& r = s.Slots[n];
        r.Color = DefaultSlotColors[n];
        if (n < choices.size()) {
            r.GroupChoice = choices[n].Group;
            r.MicChoice = choices[n].Mic;
        }
    }
    return s;
}

}  // namespace detail

// A small studio control room, 5 x 4 x 3 m with moderately absorbing walls. Group 1 is a stereo
// pair of monitors 1.6 m apart, 0.7 m from the front wall, forming an equilateral triangle with
// the listening position (microphone 1); microphones 2 to 7 run along the room's centre line,
// 1 m to 3.5 m from the front wall, at ear height.
inline TProjectFile ControlRoom() {
    TProjectFile f = detail::EmptyRoom(5000, 4000, 3000);
    TRoomProject& p = f.Project;
    detail::SetWalls(p, 0.3, 0.35, 0.45, 0.45, 0.4, 0.5);
    p.LS[0][0] = {1700, 700, 1200, 1.0, 0.0};
    p.LS[1][0] = {3300, 700, 1200, 1.0, 0.0};
    p.Mic[0] = {2500, 2086, 1200};
    for (int k = 0; k < 6; ++k) {
        p.Mic[1 + k] = {2500, 1000.0 + 500.0 * k, 1200};
    }
    f.FreqResp = detail::AfcPanel({{1, 1}, {1, 2}, {1, 4}, {1, 7}});
    return f;
}

// A living room, 6.5 x 4.5 x 2.6 m. Group 1 is the stereo pair of main loudspeakers at the front
// wall; group 2 is a subwoofer pair on the floor: one at the front wall and one at the back wall
// with inverted polarity (amplitude -1), delayed by the 4.1 m between them at 343 m/s, so that
// it cancels the front subwoofer's wave as it reaches the back wall. Both carry a 1.5 ms delay
// that aligns them with the main pair. Microphones 1 to 3 are the seats of the sofa.
inline TProjectFile LivingRoom() {
    TProjectFile f = detail::EmptyRoom(6500, 4500, 2600);
    TRoomProject& p = f.Project;
    detail::SetWalls(p, 0.6, 0.55, 0.6, 0.5, 0.7, 0.4);
    p.LS[0][0] = {2000, 500, 1000, 1.0, 0.0};
    p.LS[1][0] = {4500, 500, 1000, 1.0, 0.0};
    p.LS[0][1] = {3250, 200, 300, 1.0, 1.5};
    p.LS[1][1] = {3250, 4300, 300, -1.0, 1.5 + 11.95};
    p.Mic[0] = {2500, 3000, 1000};
    p.Mic[1] = {3250, 3000, 1000};
    p.Mic[2] = {4000, 3000, 1000};
    f.FreqResp = detail::AfcPanel({{2, 2}, {2, 1}, {2, 3}, {1, 2}});
    return f;
}

// A reflective hall, 12 x 20 x 8 m with hard walls (0.85 to 0.9). Group 1 is a stereo pair at
// the stage; group 2 adds two delay towers 10 m into the hall at half the amplitude, delayed by
// their 8.5 m distance from the stage pair. Microphones 1 to 4 run down the middle of the hall.
inline TProjectFile ReflectiveHall() {
    TProjectFile f = detail::EmptyRoom(12000, 20000, 8000);
    TRoomProject& p = f.Project;
    detail::SetWalls(p, 0.88, 0.85, 0.9, 0.9, 0.87, 0.85);
    const TLoudspeaker stage[2] = {{4000, 1500, 3000, 1.0, 0.0}, {8000, 1500, 3000, 1.0, 0.0}};
    p.LS[0][0] = stage[0];
    p.LS[1][0] = stage[1];
    p.LS[0][1] = stage[0];
    p.LS[1][1] = stage[1];
    p.LS[2][1] = {4000, 10000, 3000, 0.5, 24.78};
    p.LS[3][1] = {8000, 10000, 3000, 0.5, 24.78};
    for (int k = 0; k < 4; ++k) {
        p.Mic[k] = {6000, 4000.0 + 4000.0 * k, 1200};
    }
    f.FreqResp = detail::AfcPanel({{1, 1}, {1, 3}, {2, 3}, {2, 4}});
    return f;
}

// All samples with the names of their files in examples/.
inline std::vector<TSampleProject> SampleProjects() {
    return {{"control_room.zvproj", ControlRoom()},
            {"living_room.zvproj", LivingRoom()},
            {"reflective_hall.zvproj", ReflectiveHall()}};
}

}  // namespace zv::examples
