/*
 * Turns placement responses and partial rankings into framed byte vectors and back, and joins the
 * partial rankings of one search. Encoding runs inputs and payload through TWriter, then Frame
 * adds the header and checksum. Decoding goes the other way: Unframe checks the outer frame and
 * yields a view of the body, TReader takes it apart, and the decoder then tests that the values
 * agree with each other. WriteInputs and ReadInputs are shared by both kinds and must stay in step
 * field by field. Errors travel as strings, where an empty one means success.
 */
#include "tune/placement_file.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <map>

namespace zv {
namespace {

// Numbers are copied byte for byte from memory, so a big-endian build would write files that
// others read wrongly.
static_assert(std::endian::native == std::endian::little, "the files are written in the machine's order");

// Exactly eight characters with no terminating zero, so compare them with memcmp and a length, not
// with string functions.
constexpr char ResponsesMagic[8] = {'Z', 'V', 'P', 'L', 'R', 'E', 'S', 'P'};
constexpr char PartMagic[8] = {'Z', 'V', 'P', 'L', 'P', 'A', 'R', 'T'};
// Magic 8 + version 4 + reserved 4 + body length 8 = 24.
constexpr std::size_t HeaderBytes = 24;
constexpr std::size_t ChecksumBytes = 4;
// Assignments of settings to a layout's positions: at most 8! for eight movers.
constexpr int MaxAssignments = 40320;

// Feeds the bytes to zlib in chunks and carries the running value from one call to the next, so
// the result is the same as for one pass over the whole. An empty span gives zlib's start value,
// 0.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes at most uInt bytes per call.
    for (std::size_t done = 0; done < bytes.size();) {
        // A chunk is at most 1 GiB, which fits uInt: 2.5 GiB take three calls, of 1, 1 and 0.5
        // GiB.
        const std::size_t n = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        crc = ::crc32(crc, bytes.data() + done, static_cast<uInt>(n));
        done += n;
    }
    return static_cast<std::uint32_t>(crc);
}

// Appends values to a growing buffer with no padding, alignment or type marks, so the reader has
// to ask for the same widths in the same order.
class TWriter {
  public:
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void U32(std::uint32_t v) { Bytes(&v, sizeof v); }
    void U64(std::uint64_t v) { Bytes(&v, sizeof v); }
    void F64(double v) { Bytes(&v, sizeof v); }
    // List lengths are stored in 32 bits; a longer list would lose its high bits here.
    void Count(std::size_t n) { U32(static_cast<std::uint32_t>(n)); }
    // Writes the numbers without a count; the reader must know from other fields how many there
    // are.
    void Doubles(const std::vector<double>& v) { Bytes(v.data(), v.size() * sizeof(double)); }
    // Returns a reference so that Frame and the encoders can move the buffer out instead of
    // copying it.
    std::vector<std::uint8_t>& Out() { return out_; }

  private:
    std::vector<std::uint8_t> out_;
};

// Reads a body; every read checks what is left, so a short or lying body fails instead of reading
// past its end.
class TReader {
  public:
    // Keeps only a view, so the bytes must outlive the reader.
    explicit TReader(std::span<const std::uint8_t> body) : body_(body) {}
    // Failure is sticky: after one short read every later read fails too and leaves its target
    // untouched. Callers can therefore read a run of fields and ask Ok() once at the end.
    bool Bytes(void* p, std::size_t n) {
        // pos_ never passes the size, so the subtraction cannot wrap; pos_ + n > size could, for a
        // huge n.
        if (!ok_ || body_.size() - pos_ < n) {
            ok_ = false;
            return false;
        }
        if (n == 0) {
            return true;  // an empty vector's data() may be null, which memcpy must not get
        }
        std::memcpy(p, body_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    // Gives 0 after a failure, as do U64 and F64, so a value means something only while Ok()
    // holds.
    std::uint32_t U32() {
        std::uint32_t v = 0;
        Bytes(&v, sizeof v);
        return v;
    }
    std::uint64_t U64() {
        std::uint64_t v = 0;
        Bytes(&v, sizeof v);
        return v;
    }
    double F64() {
        double v = 0.0;
        Bytes(&v, sizeof v);
        return v;
    }
    // `n` numbers, when the body holds them.
    void Doubles(std::vector<double>& v, std::size_t n) {
        // Dividing what is left avoids the overflow that n * 8 could have, and checking before the
        // resize keeps a false count from causing a huge allocation.
        if (!ok_ || n > Left() / sizeof(double)) {
            ok_ = false;
            return;
        }
        v.resize(n);
        Bytes(v.data(), n * sizeof(double));
    }
    // A count of items of `itemBytes` each that the rest of the body can hold, at most `limit`.
    std::size_t Count(std::size_t itemBytes, std::size_t limit) {
        // A failed read gives n = 0, which passes the test below and returns 0, so loops over the
        // list simply do not run.
        const std::uint32_t n = U32();
        if (n > limit || (itemBytes > 0 && n > Left() / itemBytes)) {
            ok_ = false;
            return 0;
        }
        return n;
    }
    // Lets callers reject a value that was read in full but is out of range.
    void Fail() { ok_ = false; }
    bool Ok() const { return ok_; }
    std::size_t Left() const { return body_.size() - pos_; }

  private:
    std::span<const std::uint8_t> body_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Builds the complete file around a body. The order of the writes is the file layout, and the
// checksum has to come last because it covers everything before it.
std::vector<std::uint8_t> Frame(const char* magic, std::vector<std::uint8_t> body) {
    TWriter w;
    w.Bytes(magic, 8);
    w.U32(PlacementFileVersion);
    w.U32(0);
    w.U64(body.size());
    w.Bytes(body.data(), body.size());
    // The argument is computed before U32 appends, so the checksum does not include itself.
    w.U32(Crc32(w.Out()));
    // Out() returns an lvalue reference; without the move the whole file would be copied.
    return std::move(w.Out());
}

// Checks the frame and hands out the body; empty string when it is sound.
// `responses` tells which of the two kinds is expected.
std::string Unframe(std::span<const std::uint8_t> bytes, bool responses,
                    std::span<const std::uint8_t>& body) {
    // The checks run from the outside in, and each relies on the ones before: magic, minimum size,
    // version, length, checksum. `body` is set only when all of them pass.
    const char* magic = responses ? ResponsesMagic : PartMagic;
    const char* other = responses ? PartMagic : ResponsesMagic;
    const std::string kind = responses ? "placement responses file" : "partial placement ranking";
    // The size test comes first so that memcmp has eight bytes to look at.
    if (bytes.size() < 8 || std::memcmp(bytes.data(), magic, 8) != 0) {
        if (bytes.size() >= 8 && std::memcmp(bytes.data(), other, 8) == 0) {
            return "not a " + kind + " but a " +
                   (responses ? "partial placement ranking" : "placement responses file");
        }
        return "not a " + kind;
    }
    // 28 bytes is the size of a frame with an empty body; from here on the header fields can be
    // read and the subtraction below cannot wrap.
    if (bytes.size() < HeaderBytes + ChecksumBytes) {
        return "truncated";
    }
    // Tested before length and checksum, so a file of another version is reported as that and not
    // as damaged.
    std::uint32_t version = 0;
    std::memcpy(&version, bytes.data() + 8, 4);
    if (version != PlacementFileVersion) {
        return "format version " + std::to_string(version) + "; this program reads version " +
               std::to_string(PlacementFileVersion);
    }
    std::uint64_t length = 0;
    std::memcpy(&length, bytes.data() + 16, 8);
    // The body size the file really has: 128 bytes in all leave 100. The stored length must match
    // it exactly; a larger one means missing bytes, a smaller one means extra bytes.
    const std::size_t available = bytes.size() - HeaderBytes - ChecksumBytes;
    if (length > available) {
        return "truncated";
    }
    if (length < available) {
        return "damaged (bytes after its end)";
    }
    // The length equals `available` by now, so the four checksum bytes lie inside the span. They
    // are copied with memcpy because their offset need not be aligned.
    std::uint32_t stored = 0;
    std::memcpy(&stored, bytes.data() + HeaderBytes + length, 4);
    if (stored != Crc32(bytes.first(HeaderBytes + length))) {
        return "damaged (checksum mismatch)";
    }
    // A view into the caller's bytes, not a copy.
    body = bytes.subspan(HeaderBytes, length);
    return {};
}

// Writes the part both file kinds begin with. A change of order or width here needs the same
// change in ReadInputs, in the item sizes it gives to Count, and in PlacementFileVersion.
void WriteInputs(TWriter& w, const TPlacementFileInputs& in) {
    for (double v : {in.RoomX, in.RoomY, in.RoomZ, in.Reflect}) {
        w.F64(v);
    }
    // No count is written, because the array has a fixed length.
    for (double v : in.ReflW) {
        w.F64(v);
    }
    w.F64(in.SpeedSound);
    w.U32(static_cast<std::uint32_t>(in.Group));
    w.Count(in.Movers.size());
    for (const TPlacementSpeaker& m : in.Movers) {
        w.U32(static_cast<std::uint32_t>(m.Index));
        w.F64(m.Amp);
        w.F64(m.Delay);
    }
    w.Count(in.Kept.size());
    // Kept and KeptPlaces run in parallel: the place comes from one, the settings from the other.
    // KeptPlaces must have an entry for each entry of Kept.
    for (std::size_t k = 0; k < in.Kept.size(); ++k) {
        const TLoudspeaker& ls = in.KeptPlaces[k];
        w.U32(static_cast<std::uint32_t>(in.Kept[k].Index));
        for (double v : {ls.X, ls.Y, ls.Z, in.Kept[k].Amp, in.Kept[k].Delay}) {
            w.F64(v);
        }
    }
    w.Count(in.Seats.size());
    for (std::size_t s = 0; s < in.Seats.size(); ++s) {
        w.U32(static_cast<std::uint32_t>(in.Seats[s]));
        for (double v : {in.SeatPositions[s].X, in.SeatPositions[s].Y, in.SeatPositions[s].Z}) {
            w.F64(v);
        }
    }
    w.F64(in.LoHz);
    w.F64(in.HiHz);
    w.U32(static_cast<std::uint32_t>(in.PointsPerOctave));
    w.F64(in.Weight);
    w.Count(in.Candidates.size());
    for (const TCandidate& c : in.Candidates) {
        w.F64(c.X);
        w.F64(c.Y);
        w.F64(c.Z);
        // An origin of -1 is stored as 0xFFFFFFFF, and ReadInputs casts it back.
        w.U32(static_cast<std::uint32_t>(c.Origin));
    }
}

// A number 0..hi-1 not seen before in its list.
int ReadIndex(TReader& r, int hi, std::vector<bool>& seen) {
    const std::uint32_t v = r.U32();
    // The range test comes first and guards the lookup, so `seen` needs at least `hi` entries.
    if (v >= static_cast<std::uint32_t>(hi) || seen[v]) {
        r.Fail();
        return 0;
    }
    seen[v] = true;
    return static_cast<int>(v);
}

// Reads on after a failure, which is harmless: values come back as 0 and lists as empty. Only the
// returned Ok() tells whether `in` may be used.
bool ReadInputs(TReader& r, TPlacementFileInputs& in) {
    for (double* v : {&in.RoomX, &in.RoomY, &in.RoomZ, &in.Reflect}) {
        *v = r.F64();
    }
    for (double& v : in.ReflW) {
        v = r.F64();
    }
    in.SpeedSound = r.F64();
    const std::uint32_t group = r.U32();
    // Compared as unsigned, so a large stored value cannot turn into a negative group.
    if (group >= static_cast<std::uint32_t>(NumGroups)) {
        r.Fail();
    }
    in.Group = static_cast<int>(group);
    // One list for movers and kept loudspeakers, so a number may appear only once across both.
    std::vector<bool> speakers(MaxLoudspeakers);
    // 20 bytes a mover: index 4, Amp 8, Delay 8.
    in.Movers.resize(r.Count(20, MaxPlacedSpeakers));
    for (TPlacementSpeaker& m : in.Movers) {
        m.Index = ReadIndex(r, MaxLoudspeakers, speakers);
        m.Amp = r.F64();
        m.Delay = r.F64();
    }
    // 44 bytes an item: index 4 and five numbers of 8.
    in.Kept.resize(r.Count(44, MaxLoudspeakers));
    in.KeptPlaces.assign(in.Kept.size(), TLoudspeaker{});
    for (std::size_t k = 0; k < in.Kept.size(); ++k) {
        TLoudspeaker& ls = in.KeptPlaces[k];
        in.Kept[k].Index = ReadIndex(r, MaxLoudspeakers, speakers);
        ls.X = r.F64();
        ls.Y = r.F64();
        ls.Z = r.F64();
        // The settings go into both lists, so KeptPlaces holds the same Amp and Delay as Kept.
        ls.Amp = in.Kept[k].Amp = r.F64();
        ls.Delay = in.Kept[k].Delay = r.F64();
    }
    std::vector<bool> mics(MaxMicrophones);
    // 28 bytes a seat: number 4 and three coordinates of 8; a candidate below has the same size.
    in.Seats.resize(r.Count(28, MaxMicrophones));
    in.SeatPositions.resize(in.Seats.size());
    for (std::size_t s = 0; s < in.Seats.size(); ++s) {
        in.Seats[s] = ReadIndex(r, MaxMicrophones, mics);
        in.SeatPositions[s].X = r.F64();
        in.SeatPositions[s].Y = r.F64();
        in.SeatPositions[s].Z = r.F64();
    }
    in.LoHz = r.F64();
    in.HiHz = r.F64();
    const std::uint32_t ppo = r.U32();
    // The bound also makes the cast to int below keep the value.
    if (ppo > static_cast<std::uint32_t>(FreqTableSize)) {
        r.Fail();
    }
    in.PointsPerOctave = static_cast<int>(ppo);
    in.Weight = r.F64();
    in.Candidates.resize(r.Count(28, MaxCandidates));
    for (TCandidate& c : in.Candidates) {
        c.X = r.F64();
        c.Y = r.F64();
        c.Z = r.F64();
        c.Origin = static_cast<std::int32_t>(r.U32());
        if (c.Origin < -1) {
            r.Fail();
        }
    }
    return r.Ok();
}

// Stricter than == in one way and looser in another: 0.0 and -0.0 differ, while a NaN equals a
// copy of itself. Equal inputs thus mean equal bytes in the file.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameSettings(const TPlacementSpeaker& a, const TPlacementSpeaker& b) {
    return a.Index == b.Index && SameBits(a.Amp, b.Amp) && SameBits(a.Delay, b.Delay);
}

bool SamePlace(double ax, double ay, double az, double bx, double by, double bz) {
    return SameBits(ax, bx) && SameBits(ay, by) && SameBits(az, bz);
}

const std::string Damaged = "damaged (its contents do not hold together)";

}  // namespace

TPlacementFileInputs PlacementInputsOf(const TPlacementInput& input, const TPlacementSetup& setup) {
    const TRoomProject& p = input.Project;
    TPlacementFileInputs in;
    in.RoomX = p.RoomX;
    in.RoomY = p.RoomY;
    in.RoomZ = p.RoomZ;
    in.Reflect = p.Reflect;
    std::copy(std::begin(p.ReflW), std::end(p.ReflW), in.ReflW.begin());
    in.SpeedSound = input.SpeedSound;
    in.Group = input.Group;
    in.Movers = setup.Movers;
    in.Kept = setup.Kept;
    // Pushed in the order of setup.Kept, which keeps the two lists parallel.
    for (const TPlacementSpeaker& k : setup.Kept) {
        in.KeptPlaces.push_back(p.LS[k.Index][input.Group]);
    }
    in.Seats = input.Seats;
    // Seats are microphone numbers; their positions are looked up in the project in the same
    // order.
    for (int m : input.Seats) {
        in.SeatPositions.push_back(p.Mic[m]);
    }
    in.LoHz = input.Band.LoHz;
    in.HiHz = input.Band.HiHz;
    in.PointsPerOctave = input.Band.PointsPerOctave;
    in.Weight = input.Weight;
    in.Candidates = setup.Candidates;
    return in;
}

// Reports only the first difference found. Lists are compared in order and with their lengths, so
// the same loudspeakers or seats in another order count as different.
std::string PlacementInputsDifference(const TPlacementFileInputs& a, const TPlacementFileInputs& b) {
    if (!SamePlace(a.RoomX, a.RoomY, a.RoomZ, b.RoomX, b.RoomY, b.RoomZ)) {
        return "another room size";
    }
    if (!SameBits(a.Reflect, b.Reflect) ||
        !std::equal(a.ReflW.begin(), a.ReflW.end(), b.ReflW.begin(), SameBits)) {
        return "other wall coefficients";
    }
    if (!SameBits(a.SpeedSound, b.SpeedSound)) {
        return "another speed of sound";
    }
    if (a.Group != b.Group) {
        return "another loudspeaker group";
    }
    if (!std::equal(a.Movers.begin(), a.Movers.end(), b.Movers.begin(), b.Movers.end(), SameSettings)) {
        return "other loudspeakers to place or other settings of them";
    }
    // The places are compared by X, Y and Z alone, because Amp and Delay are already covered by
    // Kept.
    if (!std::equal(a.Kept.begin(), a.Kept.end(), b.Kept.begin(), b.Kept.end(), SameSettings) ||
        !std::equal(a.KeptPlaces.begin(), a.KeptPlaces.end(), b.KeptPlaces.begin(), b.KeptPlaces.end(),
                    [](const TLoudspeaker& p, const TLoudspeaker& q) {
                        return SamePlace(p.X, p.Y, p.Z, q.X, q.Y, q.Z);
                    })) {
        return "other loudspeakers that keep their places (--keep), or other places or settings of them";
    }
    if (a.Seats != b.Seats) {
        return "other seats (--mics)";
    }
    if (!std::equal(a.SeatPositions.begin(), a.SeatPositions.end(), b.SeatPositions.begin(),
                    b.SeatPositions.end(), [](const TMicrophone& p, const TMicrophone& q) {
                        return SamePlace(p.X, p.Y, p.Z, q.X, q.Y, q.Z);
                    })) {
        return "other seat positions";
    }
    if (!SameBits(a.LoHz, b.LoHz) || !SameBits(a.HiHz, b.HiHz) || a.PointsPerOctave != b.PointsPerOctave) {
        return "another band (--lo, --hi)";
    }
    if (!SameBits(a.Weight, b.Weight)) {
        return "another weight";
    }
    if (!std::equal(a.Candidates.begin(), a.Candidates.end(), b.Candidates.begin(), b.Candidates.end(),
                    [](const TCandidate& p, const TCandidate& q) {
                        return SamePlace(p.X, p.Y, p.Z, q.X, q.Y, q.Z) && p.Origin == q.Origin;
                    })) {
        return "other candidate positions (--ring, --box)";
    }
    return {};
}

// Needs shards >= 1 and 1 <= shard <= shards: zero shards would divide by zero, and shard - 1
// would wrap for shard 0.
void ShardSlice(std::uint64_t layouts, std::uint32_t shard, std::uint32_t shards, std::uint64_t& begin,
                std::uint64_t& end) {
    const std::uint64_t q = layouts / shards;
    const std::uint64_t rem = layouts % shards;
    // The first `rem` shards take one layout more. With 10 layouts and 3 shards, q = 3 and rem =
    // 1, so the starts are 0, 4, 7 and 10 and the slices [0,4), [4,7), [7,10).
    auto start = [&](std::uint64_t k) { return k * q + std::min(k, rem); };
    begin = start(shard - 1);
    end = start(shard);
}

// Only the frequencies carry a count. The other arrays must have exactly the sizes that seats,
// candidates, kept loudspeakers and frequencies give, since the decoder derives them.
std::vector<std::uint8_t> EncodePlacementResponses(const TPlacementResponsesFile& file) {
    TWriter w;
    WriteInputs(w, file.Inputs);
    const TCandidateResponses& r = file.Responses;
    w.Count(r.Freq.size());
    w.Doubles(r.Freq);
    w.Doubles(r.Re);
    w.Doubles(r.Im);
    w.Doubles(r.KeptRe);
    w.Doubles(r.KeptIm);
    return Frame(ResponsesMagic, std::move(w.Out()));
}

std::string DecodePlacementResponses(std::span<const std::uint8_t> bytes, TPlacementResponsesFile& out) {
    std::span<const std::uint8_t> body;
    if (std::string why = Unframe(bytes, true, body); !why.empty()) {
        return why;
    }
    TReader r(body);
    TCandidateResponses& resp = out.Responses;
    if (!ReadInputs(r, out.Inputs)) {
        return Damaged;
    }
    const std::size_t points = r.Count(8, FreqTableSize);
    r.Doubles(resp.Freq, points);
    const std::size_t seats = out.Inputs.Seats.size();
    // With 2 seats, 10 candidates, 1 kept loudspeaker and 50 frequencies, n is 1000 and nKept is
    // 100, so 2 * 1100 * 8 = 17600 bytes must be left.
    const std::size_t n = seats * out.Inputs.Candidates.size() * points;
    const std::size_t nKept = seats * out.Inputs.Kept.size() * points;
    // An exact match rules out both missing and surplus numbers, so the four reads below use up
    // the body and need no check afterwards.
    if (!r.Ok() || points == 0 || r.Left() != 2 * (n + nKept) * sizeof(double)) {
        return Damaged;
    }
    r.Doubles(resp.Re, n);
    r.Doubles(resp.Im, n);
    r.Doubles(resp.KeptRe, nKept);
    r.Doubles(resp.KeptIm, nKept);
    // These lists are not stored a second time; they are filled from the inputs so that the
    // responses can be used on their own.
    resp.Seats = out.Inputs.Seats;
    resp.Candidates = out.Inputs.Candidates;
    resp.Kept.clear();
    for (const TPlacementSpeaker& k : out.Inputs.Kept) {
        resp.Kept.push_back(k.Index);
    }
    return {};
}

std::vector<std::uint8_t> EncodePlacementPart(const TPlacementPart& part) {
    TWriter w;
    WriteInputs(w, part.Inputs);
    w.U64(part.Layouts);
    w.U32(static_cast<std::uint32_t>(part.Ranking.Capacity));
    w.U32(part.Shard);
    w.U32(part.Shards);
    w.U64(part.Begin);
    w.U64(part.End);
    w.U64(part.Ranking.Scored);
    w.U64(part.Ranking.Skipped);
    w.U64(part.Ranking.Covered);
    w.Count(part.Ranking.Entries.size());
    for (const TRankedLayout& l : part.Ranking.Entries) {
        w.U64(l.Index);
        w.F64(l.Objective);
        w.F64(l.SpreadDb);
        w.F64(l.UnevennessDb);
        w.F64(l.MeanLevelDb);
        w.U32(static_cast<std::uint32_t>(l.Assignment));
        // Only the first Movers.size() positions are written; the decoder fills the other slots
        // with -1.
        for (std::size_t m = 0; m < part.Inputs.Movers.size(); ++m) {
            w.U32(static_cast<std::uint32_t>(l.Positions[m]));
        }
    }
    return Frame(PartMagic, std::move(w.Out()));
}

// Beyond the frame, checks that the numbers agree: the slice against the shard, the counters
// against each other, the layout count against movers and candidates, and each entry against its
// index and its rank.
std::string DecodePlacementPart(std::span<const std::uint8_t> bytes, TPlacementPart& out) {
    std::span<const std::uint8_t> body;
    if (std::string why = Unframe(bytes, false, body); !why.empty()) {
        return why;
    }
    TReader r(body);
    if (!ReadInputs(r, out.Inputs)) {
        return Damaged;
    }
    out.Layouts = r.U64();
    const std::uint32_t capacity = r.U32();
    out.Shard = r.U32();
    out.Shards = r.U32();
    out.Begin = r.U64();
    out.End = r.U64();
    TRanking& ranking = out.Ranking;
    ranking.Scored = r.U64();
    ranking.Skipped = r.U64();
    ranking.Covered = r.U64();
    std::uint64_t begin = 0, end = 0;
    // ShardSlice needs a valid shard, so it is skipped for a bad one; the test below then refuses
    // the file.
    if (r.Ok() && out.Shards >= 1 && out.Shard >= 1 && out.Shard <= out.Shards) {
        ShardSlice(out.Layouts, out.Shard, out.Shards, begin, end);
    }
    // Begin and End are stored but also follow from the shard, and they have to match what
    // ShardSlice gives.
    if (!r.Ok() || capacity < 1 || capacity > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
        out.Shards == 0 || out.Shard == 0 || out.Shard > out.Shards || out.Begin != begin || out.End != end ||
        ranking.Scored + ranking.Skipped != ranking.Covered || ranking.Covered > end - begin) {
        return Damaged;
    }
    // The layouts of the movers on the candidates; every entry's positions must give its index.
    const int movers = static_cast<int>(out.Inputs.Movers.size());
    const int candidates = static_cast<int>(out.Inputs.Candidates.size());
    const TLayoutSpace space(candidates, movers);
    if (movers < 1 || movers > candidates || space.Overflows() || space.Count() != out.Layouts) {
        return Damaged;
    }
    ranking.Capacity = static_cast<int>(capacity);
    // An entry has 44 fixed bytes (index 8, four numbers 32, assignment 4) and 4 per mover, so 56
    // with three movers.
    ranking.Entries.resize(r.Count(44 + 4 * static_cast<std::size_t>(movers), capacity));
    for (std::size_t i = 0; i < ranking.Entries.size() && r.Ok(); ++i) {
        TRankedLayout& l = ranking.Entries[i];
        l.Index = r.U64();
        l.Objective = r.F64();
        l.SpreadDb = r.F64();
        l.UnevennessDb = r.F64();
        l.MeanLevelDb = r.F64();
        l.Assignment = static_cast<int>(r.U32());
        l.Positions.fill(-1);
        for (int m = 0; m < movers; ++m) {
            const std::uint32_t c = r.U32();
            // Out-of-range candidates become -1 and fail the next test, which also demands
            // strictly ascending positions and so excludes two movers on one candidate.
            l.Positions[static_cast<std::size_t>(m)] =
                c < static_cast<std::uint32_t>(candidates) ? static_cast<int>(c) : -1;
            if (l.Positions[static_cast<std::size_t>(m)] < 0 ||
                (m > 0 &&
                 l.Positions[static_cast<std::size_t>(m)] <= l.Positions[static_cast<std::size_t>(m - 1)])) {
                r.Fail();
            }
        }
        // Leaves before space.Index is asked about positions that are not a valid layout.
        if (!r.Ok()) {
            break;
        }
        // RankedBefore must hold between neighbours, so entries out of order are refused. A stored
        // assignment too large for int shows up as negative.
        if (space.Index(l.Positions.data()) != l.Index || l.Index < begin || l.Index >= end ||
            l.Assignment < 0 || l.Assignment >= MaxAssignments ||
            (i > 0 && !RankedBefore(ranking.Entries[i - 1], l))) {
            r.Fail();
        }
    }
    // Bytes left over mean that the body does not have the shape its counts claim.
    if (!r.Ok() || r.Left() != 0) {
        return Damaged;
    }
    return {};
}

// Checks every part against the first one, then that the shards are complete, and only then writes
// `merged`, so a refusal leaves it as it was.
std::string MergePlacementParts(const std::vector<TPlacementPart>& parts, TPlacementPart& merged) {
    if (parts.empty()) {
        return "no partial rankings to merge";
    }
    const TPlacementPart& first = parts.front();
    // Points into `parts`, and being ordered by shard number it makes the merge independent of the
    // order in which the parts were given.
    std::map<std::uint32_t, const TPlacementPart*> byShard;
    for (const TPlacementPart& p : parts) {
        if (const std::string d = PlacementInputsDifference(p.Inputs, first.Inputs); !d.empty()) {
            return "shard " + std::to_string(p.Shard) + " was made for " + d + " than shard " +
                   std::to_string(first.Shard);
        }
        if (p.Layouts != first.Layouts || p.Ranking.Capacity != first.Ranking.Capacity ||
            p.Shards != first.Shards) {
            return "shard " + std::to_string(p.Shard) + "/" + std::to_string(p.Shards) +
                   " belongs to another split or another --top than shard " + std::to_string(first.Shard) +
                   "/" + std::to_string(first.Shards);
        }
        if (!byShard.emplace(p.Shard, &p).second) {
            return "shard " + std::to_string(p.Shard) + "/" + std::to_string(p.Shards) + " is given twice";
        }
    }
    // Stops at the first gap, so even a very large Shards costs at most one step more than there
    // are parts.
    for (std::uint32_t s = 1; s <= first.Shards; ++s) {
        if (!byShard.count(s)) {
            return "shard " + std::to_string(s) + "/" + std::to_string(first.Shards) + " is missing";
        }
    }
    std::vector<TRanking> rankings;
    for (const auto& [shard, p] : byShard) {
        rankings.push_back(p->Ranking);
    }
    // The result is described as shard 1 of 1 over the full range, which is the slice ShardSlice
    // gives for it, so it can be encoded and decoded like any other part.
    merged = TPlacementPart{};
    merged.Inputs = first.Inputs;
    merged.Layouts = first.Layouts;
    merged.Shard = 1;
    merged.Shards = 1;
    merged.Begin = 0;
    merged.End = first.Layouts;
    merged.Ranking = MergeRankings(rankings, first.Ranking.Capacity);
    return {};
}

}  // namespace zv
