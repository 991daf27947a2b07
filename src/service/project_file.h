// The project file (*.zvproj): what it stores, its bytes, and how a load reads them.
//
// Plain data and pure functions over byte buffers; no file system access except in the two file
// helpers at the end. The window builds a TProjectFile from its state and controls, encodes it and
// writes the bytes; on load it decodes the file's bytes and applies the result to its controls.
// Nothing here touches shared state, so every function may be called from any thread.
//
// Layout (all numbers little-endian; a double is IEEE 754 binary64, an integer 32-bit signed):
//   header "ZVProjectSimple01.00" | TRoomProject, field for field (5968 bytes) | SpeedSound |
//   "FreqRESP" | series kind | N | FreqTable[0..N] | AfcMax[0] | AfcMin[0] | "Логарифм" byte |
//   16 slot records: shown byte, group choice, mic choice, colour 0x00BBGGRR, result state and,
//   when the state is not 0, AfcLevel[0..N], AfcPhase[0..N], AfcMax[1+n], AfcMin[1+n].
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/app_state.h"
#include "model/project.h"
#include "service/safe_write.h"

namespace zv {

inline constexpr std::string_view ProjectHeader = "ZVProjectSimple01.00";
inline constexpr std::string_view ProjectKindSimple = "ZVProjectSimple";  // shoebox room: loaded
inline constexpr std::string_view ProjectKindExtend = "ZVProjectExtend";  // complex room: refused
inline constexpr std::string_view FreqRespTag = "FreqRESP";
inline constexpr std::size_t ProjectRecordBytes = sizeof(TRoomProject);                 // 5968
inline constexpr std::size_t ProjectRecordBytesWithoutWalls = ProjectRecordBytes - 48;  // 5920

// Result state of one AFC output slot as stored in the file.
enum class TSlotResult : std::int32_t {
    None = 0,     // no result; the status field is emptied on load
    Stale = 1,    // "Готово" in red: curves present, OutputValid[n][0] cleared
    Current = 2,  // "Готово" in black: curves present, OutputValid[n][0] set
};

// The state a save derives from a slot's status field: "Готово" in black is Current, "Готово" in
// any other colour Stale, any other text (empty, "Расчет", a percentage) None.
TSlotResult SlotResultFromStatus(std::string_view statusText, TColor fontColor);

// One AFC output slot as the file holds it.
struct TAfcSlotRecord {
    bool Shown = false;            // OutAFCCheckBox ticked
    std::int32_t GroupChoice = 0;  // item index of GrLSAFCComboBox: 0 "-", 1..4 the groups
    std::int32_t MicChoice = 0;    // item index of MicAFCComboBox: 0 "-", k the k-th microphone entry
    TColor Color = 0;              // 0xRRGGBB, as the colour box holds it (the file stores 0x00BBGGRR)
    TSlotResult State = TSlotResult::None;
    // Present only when State is not None: FreqPoints() + 1 entries each.
    std::vector<double> AfcLevel;  // dB + 60
    std::vector<double> AfcPhase;  // radians
    double AfcMax = 0.0;           // highest level of the result, AfcMax[1 + n]
    double AfcMin = 0.0;           // lowest level of the result, AfcMin[1 + n]
};

// The "FreqRESP" section: the frequency grid and the AFC panel with its results.
struct TFreqRespSection {
    std::int32_t SeriesKind = 0;  // item index of ComboBox13: 0 "Линейный", 1 "Экспоненциальный"
    std::vector<double> FreqTable;  // FreqTable[0..N], Hz; 1 to 1001 entries
    double AfcMax0 = 0.0;           // top of the AFC plot's level range, AfcMax[0]
    double AfcMin0 = 0.0;           // bottom of the AFC plot's level range, AfcMin[0]
    bool Logarithm = false;         // CheckBox2 "Логарифм" ticked
    std::array<TAfcSlotRecord, NumSlots> Slots{};

    // N, the last frequency index.
    int FreqPoints() const { return static_cast<int>(FreqTable.size()) - 1; }
};

// Everything a project file stores.
struct TProjectFile {
    TRoomProject Project{};
    double SpeedSound = 0.0;  // m/s
    // Absent when the file has no "FreqRESP" section; the AFC panel then stays as it was.
    std::optional<TFreqRespSection> FreqResp;
};

// The file's bytes: header "ZVProjectSimple01.00", the record with its six wall coefficients, the
// speed of sound and, when present, the "FreqRESP" section.
// Throws std::invalid_argument when the section is inconsistent: FreqTable must hold 1 to 1001
// entries, and every slot with a result must hold exactly as many levels and phases.
std::vector<std::uint8_t> EncodeProject(const TProjectFile& file);

enum class TLoadStatus {
    Loaded,           // Data holds the file's contents; Layout tells which form it had
    AskNewerVersion,  // version above 1.00: ask the user; on Yes decode again with NewerVersionConfirmed
    RefusedExtend,    // "ZVProjectExtend": a complex room, not supported; nothing changes
    NotAProject,      // neither header form; nothing changes
    Damaged,          // a project header, but the data is cut short or invalid (see Damage); nothing changes
};

enum class TFileLayout {
    Simple,              // header at offset 0, version 1.00 or later: the six wall coefficients are stored
    SimpleWithoutWalls,  // header at offset 0, version below 1.00: ReflW was filled from Reflect
    LegacyWithoutWalls,  // one leading byte before the header: ReflW was filled from Reflect
};

// What was wrong with a file. RecordCut, SpeedSoundCut and NotFinite in the record make the file
// Damaged; the others concern only the "FreqRESP" section, which is then left out of a load that
// still succeeds (the AFC panel stays as it was).
enum class TDamage {
    None,
    RecordCut,           // the file ends inside the project record
    SpeedSoundCut,       // the file ends inside the speed of sound
    NotFinite,           // inf or NaN in the record, the speed of sound or the grid
    NegativeFreqPoints,  // the section gives N < 0
    FreqGridCut,         // the file ends inside the grid, the plot range or the "Логарифм" byte
    SlotRecordCut,       // the file ends inside the record of slot DamagedSlot
};

struct TDecodeOptions {
    bool NewerVersionConfirmed = false;  // the user agreed to load a file of a newer version
};

struct TProjectLoadResult {
    TLoadStatus Status = TLoadStatus::NotAProject;
    TFileLayout Layout = TFileLayout::Simple;  // meaningful unless NotAProject
    int Version = 0;          // 100 * major + minor; the minor digits alone in the legacy form
    std::string VersionText;  // major "." minor as plain integers ("1.5"), for the newer-version question
    TDamage Damage = TDamage::None;
    int DamagedSlot = -1;                // for TDamage::SlotRecordCut
    std::int64_t StoredFreqPoints = -1;  // N as the file gives it (may exceed 1000); -1 without a section
    std::optional<TProjectFile> Data;    // set exactly when Status is Loaded

    bool WallsStored() const { return Layout == TFileLayout::Simple; }
};

// Reads a whole project file's bytes. A grid or curve longer than 1001 entries keeps entries 0..999
// and the file's last entry as entry 1000 (FreqPoints() is then 1000). Reads nothing outside `bytes`.
TProjectLoadResult DecodeProject(std::span<const std::uint8_t> bytes, const TDecodeOptions& options = {});

// Searches `bytes` forward from `pos` for `tag`. On success returns true with `pos` just after the
// tag; otherwise returns false with `pos` at the end of the buffer. An empty tag is never found.
bool FindSectionTag(std::span<const std::uint8_t> bytes, std::size_t& pos, std::string_view tag);

// The newer-version question: "Файл создан в старшей версии Zelvaton <version>" LF CR
// "Совместимость не гарантируется. Все равно загрузить?".
std::string NewerVersionMessage(std::string_view versionText);

// A grid end point as the 16-bit frequency limit (FreqLoHz, FreqHiHz): rounded to the nearest
// integer, halves to even, saturated to 0..65535; a value that is not a number gives 0.
std::uint16_t GridLimitHz(double hz);

// --- File helpers ------------------------------------------------------------------------------

// Writes `bytes` to `path` as WriteFileSafely does (service/safe_write.h).
TWriteStatus WriteProjectFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

inline constexpr std::uintmax_t MaxProjectFileBytes = 64u << 20;  // far above any file a save writes

enum class TReadStatus {
    Read,
    CannotOpen,  // missing, not permitted, unreadable
    NotAFile,    // a folder, FIFO, device or socket: refused without reading or waiting
    TooLarge,    // larger than the limit: not a project this program can have written
};

// Reads the whole file into `bytes` (emptied first, and left empty on failure). `error`, when
// given, receives the errno of a failure (EISDIR for a folder), 0 otherwise.
TReadStatus ReadProjectFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                            std::uintmax_t maxBytes = MaxProjectFileBytes, int* error = nullptr);

}  // namespace zv
