// The placement search's shared files: what is written reads back bit for bit, and a file that is
// damaged (any byte flipped), truncated (at any length), of another version or kind, lying about
// its contents or made for other inputs is refused with its reason. Shard slices cover the layouts
// once, and parts that do not make one search are not merged.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <limits>

#include "tune/placement_file.h"

namespace zv {
namespace {

// Two seats, three candidates, one kept loudspeaker, four frequencies; every number distinct.
TPlacementResponsesFile SmallResponses() {
    TPlacementResponsesFile f;
    TPlacementFileInputs& in = f.Inputs;
    in.RoomX = 6100;
    in.RoomY = 7300;
    in.RoomZ = 2700;
    in.Reflect = 0.9;
    in.ReflW = {0.9, 0.9, 0.85, 0.85, 0.8, 0.95};
    in.SpeedSound = 343;
    // Groups count from 0 here, so 1 is the second group.
    in.Group = 1;
    // Each entry is the loudspeaker's index, gain and delay. The indexes 0 and 2 leave a gap, so
    // code that took the position in the list for the loudspeaker would be found out.
    in.Movers = {{0, 1.0, 0.0}, {2, -0.5, 1.25}};
    in.Kept = {{4, 0.8, 2.5}};
    // The gain 0.8 and delay 2.5 must match those in Kept. The body counts 44 bytes for a kept
    // loudspeaker, an index and five doubles, which has room for the settings once only.
    in.KeptPlaces = {{100, 200, 300, 0.8, 2.5}};
    // The seats are deliberately not in ascending order: the order belongs to the inputs and has
    // to survive the file. SeatPositions follows the same order.
    in.Seats = {3, 0};
    in.SeatPositions = {{3000, 4000, 1100}, {2500, 4000, 1100}};
    in.LoHz = 20;
    in.HiHz = 80;
    in.PointsPerOctave = 24;
    in.Weight = 0.2;
    // The last number is the candidate's origin; the third has 0 and the others -1 so that a lost
    // or constant origin would show.
    in.Candidates = {{300, 300, 300, -1}, {3050, 300, 300, -1}, {5800, 300, 300, 0}};
    TCandidateResponses& r = f.Responses;
    r.Freq = {20, 30, 50, 80};
    // Seats and candidates are copied from the inputs, so the two halves of the file agree. A case
    // that changes only one half makes the decoder refuse the file.
    r.Seats = in.Seats;
    r.Candidates = in.Candidates;
    r.Kept = {4};
    // Two seats, three candidates and four frequencies make 24 values, from 0.5 to 23.5 and from
    // -0.25 to -23.25. All are exact in binary and none repeats, so swapped or shifted values are
    // noticed.
    for (int i = 0; i < 2 * 3 * 4; ++i) {
        r.Re.push_back(0.5 + i);
        r.Im.push_back(-0.25 - i);
    }
    // One kept loudspeaker gives 2 x 1 x 4 = 8 values. They start near 100 to stay apart from the
    // candidates' values.
    for (int i = 0; i < 2 * 1 * 4; ++i) {
        r.KeptRe.push_back(100.125 + i);
        r.KeptIm.push_back(-100.375 - i);
    }
    return f;
}

// Builds a part whose slice, entries and counters agree, as the decoder demands. A slice of more
// than two layouts gives more entries than the capacity of 2, which the decoder turns down, so a
// part meant to decode needs at least two shards.
TPlacementPart SmallPart(std::uint32_t shard, std::uint32_t shards) {
    TPlacementPart p;
    p.Inputs = SmallResponses().Inputs;
    p.Layouts = 3;  // two movers on three candidates
    p.Shard = shard;
    p.Shards = shards;
    // Sets Begin and End through references. Of three layouts, shard 1/2 gets 0 and 1, and shard
    // 2/2 gets 2; End is one past the last.
    ShardSlice(p.Layouts, shard, shards, p.Begin, p.End);
    p.Ranking.Capacity = 2;
    const TLayoutSpace space(3, 2);
    for (std::uint64_t i = p.Begin; i < p.End; ++i) {
        TRankedLayout l;
        l.Index = i;
        // Fills the first two positions for layout i: 0 is {0, 1}, 1 is {0, 2} and 2 is {1, 2}.
        // The unused places keep their default of -1.
        space.Layout(i, l.Positions.data());
        // The objective grows with the index (1.0, 1.5, 2.0), so the entries are in ranking order
        // without sorting.
        l.Objective = 1.0 + 0.5 * static_cast<double>(i);
        l.SpreadDb = 0.75;
        l.UnevennessDb = 1.5;
        l.MeanLevelDb = 60.25;
        p.Ranking.Entries.push_back(l);
    }
    // Every layout in the slice counts as scored and none as skipped, which makes the counters add
    // up to the number covered.
    p.Ranking.Scored = p.End - p.Begin;
    p.Ranking.Covered = p.End - p.Begin;
    return p;
}

// Frames `body` as a file of this format would (for files that lie with a sound checksum).
std::vector<std::uint8_t> Reframe(std::vector<std::uint8_t> file, std::uint32_t version,
                                  const std::vector<std::uint8_t>& body) {
    // Keeps the 24 header bytes and drops the old body and checksum. The version goes to offset 8
    // and the body length to offset 16; the other header bytes, the file's kind among them, stay
    // as they were.
    file.resize(24);
    std::memcpy(file.data() + 8, &version, 4);
    const std::uint64_t length = body.size();
    std::memcpy(file.data() + 16, &length, 8);
    file.insert(file.end(), body.begin(), body.end());
    // The checksum covers header and body, so it has to be computed after both are final and
    // before the four bytes that hold it are added.
    const auto crc = static_cast<std::uint32_t>(::crc32(0, file.data(), static_cast<uInt>(file.size())));
    file.resize(file.size() + 4);
    std::memcpy(file.data() + file.size() - 4, &crc, 4);
    return file;
}

// The bytes between the 24 of the header and the 4 of the checksum. The file must have at least 28
// bytes, or the range would run backwards.
std::vector<std::uint8_t> Body(const std::vector<std::uint8_t>& file) {
    return {file.begin() + 24, file.end() - 4};
}

TEST(PlacementFile, ResponsesReadBackBitForBit) {
    const TPlacementResponsesFile f = SmallResponses();
    const std::vector<std::uint8_t> bytes = EncodePlacementResponses(f);
    TPlacementResponsesFile back;
    // The decoder returns its reason for refusing as text, so an empty string means success.
    ASSERT_EQ(DecodePlacementResponses(bytes, back), "");
    EXPECT_EQ(PlacementInputsDifference(back.Inputs, f.Inputs), "");
    EXPECT_EQ(back.Responses.Freq, f.Responses.Freq);
    EXPECT_EQ(back.Responses.Re, f.Responses.Re);
    EXPECT_EQ(back.Responses.Im, f.Responses.Im);
    EXPECT_EQ(back.Responses.KeptRe, f.Responses.KeptRe);
    EXPECT_EQ(back.Responses.KeptIm, f.Responses.KeptIm);
    EXPECT_EQ(back.Responses.Seats, f.Responses.Seats);
    EXPECT_EQ(back.Responses.Kept, f.Responses.Kept);
    // Checked with an assertion because single candidates are indexed next.
    ASSERT_EQ(back.Responses.Candidates.size(), 3u);
    EXPECT_EQ(back.Responses.Candidates[2].X, 5800);
    EXPECT_EQ(back.Responses.Candidates[2].Origin, 0);
    EXPECT_EQ(back.Responses.Candidates[0].Origin, -1);
    // The same value gives the same bytes.
    EXPECT_EQ(EncodePlacementResponses(back), bytes);
}

TEST(PlacementFile, PartReadsBackBitForBit) {
    // The second of two shards holds layout 2 alone, so Begin is not 0 and the index within the
    // slice differs from the index in the search. Its objective is 1.0 + 0.5 x 2 = 2.0.
    const TPlacementPart p = SmallPart(2, 2);
    const std::vector<std::uint8_t> bytes = EncodePlacementPart(p);
    TPlacementPart back;
    ASSERT_EQ(DecodePlacementPart(bytes, back), "");
    EXPECT_EQ(back.Layouts, 3u);
    EXPECT_EQ(back.Shard, 2u);
    EXPECT_EQ(back.Shards, 2u);
    EXPECT_EQ(back.Begin, 2u);
    EXPECT_EQ(back.End, 3u);
    EXPECT_EQ(back.Ranking.Capacity, 2);
    ASSERT_EQ(back.Ranking.Entries.size(), 1u);
    EXPECT_EQ(back.Ranking.Entries[0].Index, 2u);
    EXPECT_EQ(back.Ranking.Entries[0].Objective, 2.0);
    EXPECT_EQ(back.Ranking.Entries[0].MeanLevelDb, 60.25);
    EXPECT_EQ(back.Ranking.Entries[0].Positions,
              (std::array<int, MaxPlacedSpeakers>{1, 2, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(EncodePlacementPart(back), bytes);
}

// Every byte of either file, flipped in one bit, in all bits, or in the top bit, makes the file
// refused: the magic, the version, the length, the body and the checksum all count.
TEST(PlacementFile, AnyFlippedByteIsRefused) {
    const std::vector<std::uint8_t> responses = EncodePlacementResponses(SmallResponses());
    const std::vector<std::uint8_t> part = EncodePlacementPart(SmallPart(1, 2));
    for (const std::uint8_t mask : {0x01, 0x80, 0xFF}) {
        for (std::size_t i = 0; i < responses.size(); ++i) {
            std::vector<std::uint8_t> bad = responses;
            // A change within one byte is an error burst of at most 8 bits, and CRC-32 detects
            // every burst up to 32 bits. In the data it covers such a change cannot slip through
            // by chance, whatever the byte held.
            bad[i] ^= mask;
            TPlacementResponsesFile out;
            EXPECT_NE(DecodePlacementResponses(bad, out), "") << "byte " << i << " mask " << int(mask);
        }
        for (std::size_t i = 0; i < part.size(); ++i) {
            std::vector<std::uint8_t> bad = part;
            bad[i] ^= mask;
            TPlacementPart out;
            EXPECT_NE(DecodePlacementPart(bad, out), "") << "byte " << i << " mask " << int(mask);
        }
    }
}

TEST(PlacementFile, EveryTruncationIsRefused) {
    const std::vector<std::uint8_t> responses = EncodePlacementResponses(SmallResponses());
    for (std::size_t n = 0; n < responses.size(); ++n) {
        TPlacementResponsesFile out;
        // The span ends at n while the vector behind it goes on, so the decoder learns of the cut
        // from the span's size alone.
        const std::string why =
            DecodePlacementResponses(std::span<const std::uint8_t>(responses.data(), n), out);
        EXPECT_NE(why, "") << n;
        // From 28 bytes on there is room for a whole header and a checksum, so the stated length
        // can be compared with what is there and the reason must be exact. Shorter pieces need
        // only be refused, with whatever reason fits.
        if (n >= 28) {
            EXPECT_EQ(why, "truncated") << n;
        }
    }
    const std::vector<std::uint8_t> part = EncodePlacementPart(SmallPart(1, 1));
    for (std::size_t n = 0; n < part.size(); ++n) {
        TPlacementPart out;
        EXPECT_NE(DecodePlacementPart(std::span<const std::uint8_t>(part.data(), n), out), "") << n;
    }
    // And a byte too many.
    std::vector<std::uint8_t> longer = responses;
    // The other side of the length check: the stated length is right and its checksum still
    // matches, yet a single zero byte behind the end is enough for refusal.
    longer.push_back(0);
    TPlacementResponsesFile out;
    EXPECT_EQ(DecodePlacementResponses(longer, out), "damaged (bytes after its end)");
}

// Sound frames (right checksum) whose header or contents are not this program's.
TEST(PlacementFile, ForeignOrLyingFilesAreRefusedWithTheirReason) {
    const std::vector<std::uint8_t> responses = EncodePlacementResponses(SmallResponses());
    const std::vector<std::uint8_t> part = EncodePlacementPart(SmallPart(1, 1));
    std::vector<std::uint8_t> body = Body(responses);
    // Offset of the candidate count in the responses body: room 11 numbers, group, movers (count,
    // 2 x 20), kept (count, 44), seats (count, 2 x 28), band 2 numbers, ppo, weight.
    const std::size_t candidateCount = 11 * 8 + 4 + 4 + 40 + 4 + 44 + 4 + 56 + 16 + 4 + 8;
    // The sum above is 272. Reading the known count of 3 at that offset stops the test if the
    // layout has changed, before the cases overwrite some other field there.
    std::uint32_t candidates = 0;
    std::memcpy(&candidates, body.data() + candidateCount, 4);
    ASSERT_EQ(candidates, 3u) << "the layout of the inputs changed";
    // Changes the count but not the candidates behind it, then frames the body anew. The checksum
    // is right, so the decoder can find the lie only by comparing the contents with each other.
    const auto withCount = [&](std::uint32_t n) {
        std::vector<std::uint8_t> b = body;
        std::memcpy(b.data() + candidateCount, &n, 4);
        return Reframe(responses, 1, b);
    };
    std::vector<std::uint8_t> extraNumber = body;
    // Eight zero bytes are one more double at the end. Frame length and checksum include them, so
    // only a decoder that insists on using up the body notices.
    extraNumber.insert(extraNumber.end(), 8, 0);
    std::vector<std::uint8_t> badGroup = body;
    // The group follows the 11 room numbers, at offset 88, with its low byte first. Index 7 is an
    // eighth group.
    badGroup[11 * 8] = 7;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // Selects the decoder, so that each kind of file can also be offered to the reader of the
        // other kind.
        bool asPart;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"text",
         {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'},
         false,
         "not a placement responses file"},
        {"empty", {}, true, "not a partial placement ranking"},
        {"a part read as responses", part, false,
         "not a placement responses file but a partial placement ranking"},
        {"responses read as a part", responses, true,
         "not a partial placement ranking but a placement responses file"},
        {"a newer version", Reframe(responses, 2, body), false,
         "format version 2; this program reads version 1"},
        {"version 0", Reframe(part, 0, Body(part)), true, "format version 0; this program reads version 1"},
        {"more candidates than the body holds", withCount(4), false,
         "damaged (its contents do not hold together)"},
        {"a count of four thousand million", withCount(0xFFFFFFFFu), false,
         "damaged (its contents do not hold together)"},
        {"fewer candidates than responses", withCount(2), false,
         "damaged (its contents do not hold together)"},
        {"a number too many", Reframe(responses, 1, extraNumber), false,
         "damaged (its contents do not hold together)"},
        {"group 8", Reframe(responses, 1, badGroup), false, "damaged (its contents do not hold together)"},
    };
    for (const Case& c : cases) {
        if (c.asPart) {
            // A fresh result for each case keeps what one decode may have left behind out of the
            // next.
            TPlacementPart out;
            EXPECT_EQ(DecodePlacementPart(c.bytes, out), c.why) << c.what;
        } else {
            TPlacementResponsesFile out;
            EXPECT_EQ(DecodePlacementResponses(c.bytes, out), c.why) << c.what;
        }
    }
}

TEST(PlacementFile, PartsThatLieAboutTheirSliceAreRefused) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*spoil)(TPlacementPart&);
    };
    // Shard 1/2 of three layouts: layouts 0 ({0, 1}) and 1 ({0, 2}).
    const Case cases[] = {
        {"another slice", [](TPlacementPart& p) { p.Begin = 1; }},
        {"shard 0", [](TPlacementPart& p) { p.Shard = 0; }},
        {"shard beyond the split", [](TPlacementPart& p) { p.Shard = 3; }},
        {"more layouts than the candidates give", [](TPlacementPart& p) { p.Layouts = 4; }},
        {"an entry outside the slice",
         [](TPlacementPart& p) {
             // The positions are changed along with the index: entry 1 was {0, 2} and becomes {1,
             // 2}, which is the right pair for layout 2. Only the slice, which ends before 2, is
             // then violated.
             p.Ranking.Entries[1].Index = 2;
             p.Ranking.Entries[1].Positions[0] = 1;
         }},
        {"positions that are not the index",
         [](TPlacementPart& p) { p.Ranking.Entries[0].Positions[1] = 2; }},
        {"positions not ascending",
         [](TPlacementPart& p) {
             // The pair {0, 1} becomes {1, 0}: the same two candidates, but each layout has only
             // its ascending form.
             std::swap(p.Ranking.Entries[0].Positions[0], p.Ranking.Entries[0].Positions[1]);
         }},
        {"a position beyond the candidates",
         [](TPlacementPart& p) { p.Ranking.Entries[1].Positions[1] = 3; }},
        {"more entries than kept", [](TPlacementPart& p) { p.Ranking.Capacity = 1; }},
        {"entries out of order",
         [](TPlacementPart& p) { std::swap(p.Ranking.Entries[0], p.Ranking.Entries[1]); }},
        {"counters that do not add up", [](TPlacementPart& p) { p.Ranking.Skipped = 1; }},
    };
    {
        // The unspoiled part must decode first, or the refusals below could come from something
        // other than the one change each case makes.
        TPlacementPart out;
        ASSERT_EQ(DecodePlacementPart(EncodePlacementPart(SmallPart(1, 2)), out), "");
    }
    for (const Case& c : cases) {
        TPlacementPart p = SmallPart(1, 2);
        c.spoil(p);
        TPlacementPart out;
        // The part is encoded after it was spoiled, so its checksum is right and the refusal must
        // come from comparing its fields.
        EXPECT_EQ(DecodePlacementPart(EncodePlacementPart(p), out),
                  "damaged (its contents do not hold together)")
            << c.what;
    }
}

TEST(PlacementFile, InputsThatDifferAreNamed) {
    struct Case {
        const char* what;
        void (*change)(TPlacementFileInputs&);
        const char* difference;
    };
    const Case cases[] = {
        {"room", [](TPlacementFileInputs& in) { in.RoomY += 1; }, "another room size"},
        {"wall", [](TPlacementFileInputs& in) { in.ReflW[5] = 0.5; }, "other wall coefficients"},
        {"speed", [](TPlacementFileInputs& in) { in.SpeedSound = 340; }, "another speed of sound"},
        {"group", [](TPlacementFileInputs& in) { in.Group = 0; }, "another loudspeaker group"},
        {"mover's gain", [](TPlacementFileInputs& in) { in.Movers[1].Amp = 0.5; },
         "other loudspeakers to place or other settings of them"},
        {"one mover more",
         [](TPlacementFileInputs& in) {
             // The movers up to the added one are equal, so a comparison that stopped at the
             // shorter list would miss the difference.
             in.Movers.push_back({7, 1, 0});
         },
         "other loudspeakers to place or other settings of them"},
        {"kept place", [](TPlacementFileInputs& in) { in.KeptPlaces[0].Z = 301; },
         "other loudspeakers that keep their places (--keep), or other places or settings of them"},
        {"seat order", [](TPlacementFileInputs& in) { std::swap(in.Seats[0], in.Seats[1]); },
         "other seats (--mics)"},
        {"seat moved", [](TPlacementFileInputs& in) { in.SeatPositions[1].X = 2400; },
         "other seat positions"},
        {"band", [](TPlacementFileInputs& in) { in.HiHz = 120; }, "another band (--lo, --hi)"},
        {"points", [](TPlacementFileInputs& in) { in.PointsPerOctave = 12; }, "another band (--lo, --hi)"},
        {"weight", [](TPlacementFileInputs& in) { in.Weight = 0.3; }, "another weight"},
        {"candidate", [](TPlacementFileInputs& in) { in.Candidates[1].X = 3000; },
         "other candidate positions (--ring, --box)"},
        {"candidate less", [](TPlacementFileInputs& in) { in.Candidates.pop_back(); },
         "other candidate positions (--ring, --box)"},
        // Bit for bit: -0 is not +0 (another rounding made it).
        {"negative zero", [](TPlacementFileInputs& in) { in.Movers[0].Delay = -0.0; },
         "other loudspeakers to place or other settings of them"},
    };
    const TPlacementFileInputs base = SmallResponses().Inputs;
    // Equal inputs must give an empty text, since the decoders and the merge take any other answer
    // for a difference.
    EXPECT_EQ(PlacementInputsDifference(base, base), "");
    for (const Case& c : cases) {
        // Each case starts from a new copy, so the changes do not add up. For the case "seat
        // order" the numbers are swapped but not the positions, and the answer must still name the
        // seats.
        TPlacementFileInputs other = base;
        c.change(other);
        EXPECT_EQ(PlacementInputsDifference(base, other), c.difference) << c.what;
        // Asked the other way round as well: when one list is longer, each side must serve once as
        // the shorter one.
        EXPECT_EQ(PlacementInputsDifference(other, base), c.difference) << c.what;
    }
}

TEST(PlacementFile, ShardSlicesCoverEveryLayoutOnceInOrder) {
    // Close to the top of 64 bits, so a slice computed as layouts x shard / shards would overflow
    // from the second shard on.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max() - 1;
    const struct {
        std::uint64_t layouts;
        std::uint32_t shards;
    } cases[] = {{0, 1},  {0, 3}, {1, 3},       {2, 3},    {10, 3},        {11, 3},
                 {12, 3}, {3, 1}, {1000003, 7}, {huge, 3}, {huge, 1000000}};
    // Each slice has to begin where the one before ended, which rules out gaps and overlaps in one
    // check, and the last must end at the count.
    for (const auto& c : cases) {
        std::uint64_t expectedBegin = 0;
        // The sizes may differ by one at most. Ten layouts in three shards give slices of 3 or 4,
        // one of them 4; one layout in three gives two empty slices.
        const std::uint64_t small = c.layouts / c.shards;
        for (std::uint32_t s = 1; s <= c.shards; ++s) {
            std::uint64_t begin = 0, end = 0;
            ShardSlice(c.layouts, s, c.shards, begin, end);
            ASSERT_EQ(begin, expectedBegin) << c.layouts << " " << s << "/" << c.shards;
            // Checked before the subtraction below, which would wrap to a huge number if the end
            // came first.
            ASSERT_GE(end, begin);
            ASSERT_TRUE(end - begin == small || end - begin == small + 1) << c.layouts << " " << s;
            expectedBegin = end;
        }
        EXPECT_EQ(expectedBegin, c.layouts) << c.shards;
    }
}

TEST(PlacementFile, PartsThatDoNotMakeOneSearchAreNotMerged) {
    struct Case {
        const char* what;
        std::vector<TPlacementPart> parts;
        std::string why;
    };
    // This part and the next are sound on their own and hold the right slice, so only a comparison
    // with the other parts can turn them away.
    TPlacementPart otherRoom = SmallPart(2, 3);
    otherRoom.Inputs.RoomX = 5000;
    TPlacementPart otherTop = SmallPart(2, 3);
    otherTop.Ranking.Capacity = 5;
    const std::vector<Case> cases = {
        {"none", {}, "no partial rankings to merge"},
        {"a shard missing", {SmallPart(1, 3), SmallPart(3, 3)}, "shard 2/3 is missing"},
        {"the last one missing", {SmallPart(1, 3), SmallPart(2, 3)}, "shard 3/3 is missing"},
        {"a shard twice",
         {SmallPart(1, 3), SmallPart(2, 3), SmallPart(2, 3), SmallPart(3, 3)},
         "shard 2/3 is given twice"},
        {"another split",
         {SmallPart(1, 3), SmallPart(2, 2), SmallPart(3, 3)},
         "shard 2/2 belongs to another split or another --top than shard 1/3"},
        {"another --top",
         {SmallPart(1, 3), otherTop, SmallPart(3, 3)},
         "shard 2/3 belongs to another split or another --top than shard 1/3"},
        {"another room",
         {SmallPart(1, 3), otherRoom, SmallPart(3, 3)},
         "shard 2 was made for another room size than shard 1"},
    };
    // The message names the first shard that does not fit, also when the gap is at the end and no
    // later part reveals it.
    for (const Case& c : cases) {
        TPlacementPart merged;
        EXPECT_EQ(MergePlacementParts(c.parts, merged), c.why) << c.what;
    }
    TPlacementPart merged;
    // Given out of order, the parts still join. The result describes a whole run, shard 1 of 1
    // with the slice from 0 to 3, and its capacity stays at 2 instead of adding up over the parts.
    ASSERT_EQ(MergePlacementParts({SmallPart(3, 3), SmallPart(1, 3), SmallPart(2, 3)}, merged), "");
    EXPECT_EQ(merged.Shard, 1u);
    EXPECT_EQ(merged.Shards, 1u);
    EXPECT_EQ(merged.Begin, 0u);
    EXPECT_EQ(merged.End, 3u);
    EXPECT_EQ(merged.Ranking.Capacity, 2);
}

}  // namespace
}  // namespace zv
