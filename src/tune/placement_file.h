// The files of a placement search split over several processes or machines: the candidates'
// responses, computed once and shared by every shard, and the partial rankings the shards write,
// merged into exactly the ranking of one whole run. Bytes in, bytes out; files reach the disk
// through the safe writer of src/service. Standard C++ and zlib (CRC-32); no Qt.
//
// Both files are little-endian and share one frame:
//
//   offset  size  field
//   0       8     magic: "ZVPLRESP" (responses) or "ZVPLPART" (partial ranking)
//   8       4     format version, u32 (PlacementFileVersion)
//   12      4     reserved, u32, 0
//   16      8     body length in bytes, u64
//   24      body  as below
//   24+len  4     CRC-32 (zlib's, the one of gzip and PNG) of every byte before it, u32
//
// Integers are u32 unless named u64 or i32, numbers are IEEE f64; a list is a u32 count and its
// items. Both bodies start with the inputs that made the responses, so that a file is refused for
// a project or options it does not belong to:
//
//   room        RoomX, RoomY, RoomZ (mm), Reflect, ReflW[6] (front, back, right, left, top,
//               bottom), speed of sound (m/s)
//   group       group number 0..3
//   movers      list of the loudspeakers to place: number 0..31, Amp, Delay (ms)
//   kept        list of the loudspeakers that stay: number 0..31, X, Y, Z (mm), Amp, Delay (ms)
//   seats       list of the seats: microphone number 0..31, X, Y, Z (mm)
//   band        LoHz, HiHz, points per octave (u32), weight of the unevenness
//   candidates  list of positions: X, Y, Z (mm), origin (i32: -1 the ring, b >= 0 box b)
//
// Responses body, after the inputs: the frequencies (list of f64, Hz); then Re and Im of every
// candidate's response (seats x candidates x frequencies f64 each, in the order of
// TCandidateResponses::At), then Re and Im of every kept loudspeaker's response (seats x kept x
// frequencies each, in the order of TCandidateResponses::KeptAt).
//
// Partial ranking body, after the inputs: the number of layouts of the whole search (u64), how
// many best layouts a part keeps (u32), the shard I and the number of shards N (u32, 1 <= I <= N),
// the first and the past-the-end layout index of the shard's slice (u64 each), the layouts scored,
// skipped as mirror duplicates and walked (u64 each); then a list of ranked layouts, best first,
// each: layout index (u64), objective, spread, unevenness, mean level (f64, dB), assignment
// (u32), and the layout's candidates (one u32 per mover, ascending; they must give the index).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tune/placement.h"

namespace zv {

inline constexpr std::uint32_t PlacementFileVersion = 1;

// Everything the responses and a layout's figures depend on.
struct TPlacementFileInputs {
    double RoomX = 0.0, RoomY = 0.0, RoomZ = 0.0;  // mm
    double Reflect = 0.0;
    std::array<double, 6> ReflW{};
    double SpeedSound = 0.0;  // m/s
    int Group = 0;            // 0..3
    std::vector<TPlacementSpeaker> Movers;
    std::vector<TLoudspeaker> KeptPlaces;  // one per entry of Kept
    std::vector<TPlacementSpeaker> Kept;
    std::vector<int> Seats;                  // microphone numbers 0..31
    std::vector<TMicrophone> SeatPositions;  // one per seat
    double LoHz = 0.0, HiHz = 0.0;
    int PointsPerOctave = 0;
    double Weight = 0.0;
    std::vector<TCandidate> Candidates;
};

// The inputs of one search: `input` checked by CheckPlacementInput, `setup` made from it.
TPlacementFileInputs PlacementInputsOf(const TPlacementInput& input, const TPlacementSetup& setup);

// Empty when `file` and `now` are the same inputs (numbers compared bit for bit), else what
// differs, to follow "made for ".
std::string PlacementInputsDifference(const TPlacementFileInputs& file, const TPlacementFileInputs& now);

struct TPlacementResponsesFile {
    TPlacementFileInputs Inputs;
    TCandidateResponses Responses;  // Seats, Candidates and Kept as in Inputs
};

// The ranking of one shard of an exhaustive search (or, merged, of all of them).
struct TPlacementPart {
    TPlacementFileInputs Inputs;
    std::uint64_t Layouts = 0;  // layouts of the whole search
    std::uint32_t Shard = 0;    // 1..Shards
    std::uint32_t Shards = 0;
    std::uint64_t Begin = 0, End = 0;  // the slice of layout indices this part scored
    TRanking Ranking;                  // Capacity: the best layouts a part keeps
};

// The slice [begin, end) of layout indices 0..layouts-1 that shard `shard` (1..shards) scores:
// contiguous slices in shard order whose sizes differ by at most one.
void ShardSlice(std::uint64_t layouts, std::uint32_t shard, std::uint32_t shards, std::uint64_t& begin,
                std::uint64_t& end);

std::vector<std::uint8_t> EncodePlacementResponses(const TPlacementResponsesFile& file);
std::vector<std::uint8_t> EncodePlacementPart(const TPlacementPart& part);

// Decoding: an empty string when `out` holds the file, else why it is refused (the file is not of
// this kind, another version, truncated, damaged). On a refusal `out` is unspecified.
std::string DecodePlacementResponses(std::span<const std::uint8_t> bytes, TPlacementResponsesFile& out);
std::string DecodePlacementPart(std::span<const std::uint8_t> bytes, TPlacementPart& out);

// Merges the parts of one search (any order) into the ranking of the whole search (MergeRankings):
// `merged` gets the common inputs, shard 1/1 over 0..Layouts and the best layouts of all parts.
// Empty string when done, else why the parts do not make one search (different inputs or split,
// a shard missing or given twice).
std::string MergePlacementParts(const std::vector<TPlacementPart>& parts, TPlacementPart& merged);

}  // namespace zv
