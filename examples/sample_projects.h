// The sample projects of examples/: built here so that make_examples writes them and the tests
// can compare the committed files with a fresh build. Every function is deterministic: the same
// project, and so the same file bytes, on every call.
//
// Each sample sets up a few AFC slots (group and microphone) in the default slot colours on the
// window's default grid (10 to 500 Hz, 400 linear steps) and stores their computed curves, so a
// sample opens with its responses drawn. The curves come from the reference kernel on one thread,
// which gives the same bits on every run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <atomic>
#include <memory>

#include "engine/afc_compute.h"
#include "engine/freq_grid.h"
#include "engine/trig_tables.h"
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

// The microphone slot of microphone list entry `entry` (1..32): every slot up to the last present
// one is listed, so the entry is the slot.
inline int MicSlotOfEntry(int entry) {
    return entry - 1;
}

// Computes the curve of every configured slot and stores it as a current result, shown.
inline void ComputeResults(TProjectFile& f) {
    auto trig = std::make_unique<TTrigTables>();
    FillTrigTables(*trig);
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto result = std::make_unique<TAfcResult>();
    const std::atomic<bool> stop{false};
    TFreqRespSection& s = *f.FreqResp;
    for (TAfcSlotRecord& r : s.Slots) {
        if (r.GroupChoice < 1 || r.MicChoice < 1) {
            continue;
        }
        TAfcInput in;
        in.Project = f.Project;
        in.SpeedSound = f.SpeedSound;
        in.GrLS = r.GroupChoice - 1;
        in.SelMic = MicSlotOfEntry(r.MicChoice);
        in.LoFreq = 0;
        in.HiFreq = s.FreqPoints();
        std::copy(s.FreqTable.begin(), s.FreqTable.end(), in.Freq.begin());
        in.Kernel.Kernel = TKernel::Reference;
        if (ComputeAfc(in, *trig, *sums, *result, nullptr, stop) != TAfcOutcome::Done) {
            continue;
        }
        r.State = TSlotResult::Current;
        r.Shown = true;
        r.AfcLevel.assign(result->Level.begin(), result->Level.begin() + s.FreqPoints() + 1);
        r.AfcPhase.assign(result->Phase.begin(), result->Phase.begin() + s.FreqPoints() + 1);
        r.AfcMax = result->Max;
        r.AfcMin = result->Min;
    }
}

}  // namespace detail

// A listening room, 6.5 x 4.5 x 2.6 m. Group 1 is a stereo pair 2.5 m apart, 0.6 m from the front
// wall; microphone 1 is the listening position on the centre line 3 m into the room, and
// microphones 2 to 8 a line across the room through it, 500 mm apart, as the line generator
// places them. Group 2 is a subwoofer pair on the floor at the front and back walls, the back one
// inverted and delayed by the 4.1 m between them so that it cancels the front one's wave there.
inline TProjectFile ListeningRoom() {
    TProjectFile f = detail::EmptyRoom(6500, 4500, 2600);
    TRoomProject& p = f.Project;
    detail::SetWalls(p, 0.6, 0.55, 0.6, 0.5, 0.7, 0.4);
    p.LS[0][0] = {2000, 600, 1100, 1.0, 0.0};
    p.LS[1][0] = {4500, 600, 1100, 1.0, 0.0};
    p.LS[0][1] = {3250, 200, 300, 1.0, 0.0};
    p.LS[1][1] = {3250, 4300, 300, -1.0, 4100 / 343.0};
    p.Mic[0] = {3250, 3000, 1100};
    for (int k = 0; k < 7; ++k) {
        p.Mic[1 + k] = {1750.0 + 500.0 * k, 3000, 1100};
    }
    f.FreqResp = detail::AfcPanel({{1, 1}, {1, 2}, {1, 8}, {2, 1}});
    detail::ComputeResults(f);
    return f;
}

// A small studio, 4 x 3.5 x 2.7 m, every wall at 0.7: a live room. Group 1 is a stereo pair of
// monitors forming an equilateral triangle with the listening position (microphone 1); microphones
// 2 to 5 step back from it along the centre line.
inline TProjectFile SmallStudio() {
    TProjectFile f = detail::EmptyRoom(4000, 3500, 2700);
    TRoomProject& p = f.Project;
    detail::SetWalls(p, 0.7, 0.7, 0.7, 0.7, 0.7, 0.7);
    p.LS[0][0] = {1300, 600, 1200, 1.0, 0.0};
    p.LS[1][0] = {2700, 600, 1200, 1.0, 0.0};
    p.Mic[0] = {2000, 1812, 1200};
    for (int k = 0; k < 4; ++k) {
        p.Mic[1 + k] = {2000, 2100.0 + 300.0 * k, 1200};
    }
    f.FreqResp = detail::AfcPanel({{1, 1}, {1, 3}, {1, 5}});
    detail::ComputeResults(f);
    return f;
}

// A hall, 12 x 20 x 8 m with hard walls (0.85 to 0.9) and four loudspeaker groups: 1 a stereo
// pair on the stage; 2 the pair with two delay towers 10 m into the hall at half the amplitude,
// delayed by their 8.5 m from the stage; 3 a centre cluster flown above the stage; 4 a pair of
// subwoofers on the stage floor, the right one inverted. Microphones 1 to 4 run down the middle.
inline TProjectFile Hall() {
    TProjectFile f = detail::EmptyRoom(12000, 20000, 8000);
    TRoomProject& p = f.Project;
    detail::SetWalls(p, 0.88, 0.85, 0.9, 0.9, 0.87, 0.85);
    const TLoudspeaker stage[2] = {{4000, 1500, 3000, 1.0, 0.0}, {8000, 1500, 3000, 1.0, 0.0}};
    p.LS[0][0] = stage[0];
    p.LS[1][0] = stage[1];
    p.LS[0][1] = stage[0];
    p.LS[1][1] = stage[1];
    p.LS[2][1] = {4000, 10000, 3000, 0.5, 8500 / 343.0};
    p.LS[3][1] = {8000, 10000, 3000, 0.5, 8500 / 343.0};
    p.LS[0][2] = {6000, 1000, 6000, 1.5, 0.0};
    p.LS[0][3] = {4500, 800, 300, 1.0, 0.0};
    p.LS[1][3] = {7500, 800, 300, -1.0, 0.0};
    for (int k = 0; k < 4; ++k) {
        p.Mic[k] = {6000, 4000.0 + 4000.0 * k, 1200};
    }
    f.FreqResp = detail::AfcPanel({{1, 1}, {2, 3}, {3, 2}, {4, 1}});
    detail::ComputeResults(f);
    return f;
}

// A home cinema, 6 x 5 x 2.8 m, for the seat-to-seat optimiser: group 1 is four subwoofers on the
// floor where a room often has space for them (the two front corners, the middle of the left wall,
// the middle of the back wall), all at amplitude 1 and no delay; microphones 1 to 6 are a row of
// seats 3 m into the room, 600 mm apart, at ear height. The AFC slots show the first, third and
// last seat.
inline TProjectFile HomeCinemaSubwoofers() {
    TProjectFile f = detail::EmptyRoom(6000, 5000, 2800);
    TRoomProject& p = f.Project;
    detail::SetWalls(p, 0.8, 0.75, 0.8, 0.8, 0.7, 0.85);
    p.LS[0][0] = {300, 300, 300, 1.0, 0.0};
    p.LS[1][0] = {5700, 300, 300, 1.0, 0.0};
    p.LS[2][0] = {300, 2500, 300, 1.0, 0.0};
    p.LS[3][0] = {3000, 4700, 300, 1.0, 0.0};
    for (int k = 0; k < 6; ++k) {
        p.Mic[k] = {1500.0 + 600.0 * k, 3000, 1100};
    }
    f.FreqResp = detail::AfcPanel({{1, 1}, {1, 3}, {1, 6}});
    detail::ComputeResults(f);
    return f;
}

// All samples with the names of their files in examples/.
// A home cinema of 6.1 x 7.3 x 2.7 m with every wall at 0.9 for the placement search: group 1 is
// two subwoofers in the front corners, group 2 four along the front wall; microphones 1 to 16 are
// four rows of four seats.
inline TProjectFile SubwooferPlacement() {
    TProjectFile f = detail::EmptyRoom(6100, 7300, 2700);
    TRoomProject& p = f.Project;
    detail::SetWalls(p, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9);
    p.LS[0][0] = {300, 300, 300, 1.0, 0.0};
    p.LS[1][0] = {5800, 300, 300, 1.0, 0.0};
    for (int k = 0; k < 4; ++k) {
        p.LS[k][1] = {300.0 + 1833.0 * k, 300, 300, 1.0, 0.0};
    }
    for (int row = 0; row < 4; ++row) {
        for (int seat = 0; seat < 4; ++seat) {
            p.Mic[4 * row + seat] = {1850.0 + 800.0 * seat, 3200.0 + 900.0 * row, 1100};
        }
    }
    f.FreqResp = detail::AfcPanel({{1, 6}, {2, 6}});
    detail::ComputeResults(f);
    return f;
}

inline std::vector<TSampleProject> SampleProjects() {
    return {{"listening_room.zvproj", ListeningRoom()},
            {"small_studio.zvproj", SmallStudio()},
            {"hall.zvproj", Hall()},
            {"home_cinema_subwoofers.zvproj", HomeCinemaSubwoofers()},
            {"subwoofer_placement.zvproj", SubwooferPlacement()}};
}

}  // namespace zv::examples
