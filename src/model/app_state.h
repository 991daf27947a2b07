// The state every part of the program shares: the project and the globals around it.
//
// One instance lives for the whole run (the window owns it). Everything here is read and written
// on the UI thread only; workers copy what they need when they start and hand results back inside
// reports that run on the UI thread.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>

#include "model/project.h"

namespace zv {

using TColor = std::uint32_t;  // 0xRRGGBB

inline constexpr std::array<TColor, NumSlots> DefaultSlotColors = {
    0xFF3333, 0x00CC00, 0x4444FF, 0xEE00EE, 0xBBCC00, 0x00CCCC, 0xFFBB00, 0xC5C5C5,
    0x990000, 0x007700, 0x000099, 0xAA00AA, 0x889900, 0x008888, 0xAA6600, 0x777777,
};

inline constexpr int TrigTableSize = 65536;  // one period; a phase is an index into these tables

// Sine and cosine of 2*pi*i/65536. Filled once at start-up, read-only afterwards (workers read
// them concurrently without locking).
struct TTrigTables {
    std::array<double, TrigTableSize> Sin;
    std::array<double, TrigTableSize> Cos;
};

// Indices of the up-to-date flags of one output slot.
enum TOutputKind : int { OutAfc = 0, OutArea = 1, OutReserved = 2 };

struct TAppState {
    static std::array<std::array<double, FreqTableSize>, NumSlots> UnknownPhases() {
        std::array<std::array<double, FreqTableSize>, NumSlots> phases;
        for (auto& slot : phases) {
            slot.fill(std::numeric_limits<double>::quiet_NaN());
        }
        return phases;
    }

    TRoomProject Project{};
    int CurrentGrLS = 0;
    double SpeedSound = 0.0;  // m/s; set from its field at start-up

    // Frequency grid: FreqPoints = N, entries 0..N of FreqTable are valid.
    std::uint16_t FreqLoHz = 0;
    std::uint16_t FreqHiHz = 0;
    int FreqPoints = 0;
    std::array<double, FreqTableSize> FreqTable{};

    // Stored AFC results per slot; levels carry the +60 dB offset.
    std::array<std::array<double, FreqTableSize>, NumSlots> AfcLevel{};
    std::array<std::array<double, FreqTableSize>, NumSlots> AfcPhase{};
    // The full phase of each slot's result as exports write it (TAfcResult::FullPhase); NaN where
    // it is not known: a result read from a project file keeps only AfcPhase, from which the
    // quadrant cannot be recovered.
    std::array<std::array<double, FreqTableSize>, NumSlots> AfcFullPhase = UnknownPhases();
    // Element 1 + n: extremes of slot n's last result; element 0: the plot's level range.
    std::array<double, NumSlots + 1> AfcMax{};
    std::array<double, NumSlots + 1> AfcMin{};

    std::array<std::array<bool, 3>, NumSlots> OutputValid{};

    bool ProjectLoading = false;
    bool MultiSelect = false;
    bool MicLineMode = false;
    TMicrophone MicLineStart{};
    TMicrophone MicLineEnd{};
    std::bitset<12> HighlightEdges;  // room-outline edges drawn highlighted

    TTrigTables Trig{};
};

}  // namespace zv
