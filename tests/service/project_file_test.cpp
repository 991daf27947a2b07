// The project file: the bytes a save writes, and what a load makes of every form of file.
#include "service/project_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace zv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends little-endian pieces; builds files by hand, independently of the encoder.
struct TBuilder {
    // Chained calls return the builder by reference, so a trailing .b copies the bytes out before
    // the temporary builder goes away.
    Bytes b;
    // Writes the characters alone, with no length or terminator; tags and version digits in the
    // format have fixed widths.
    TBuilder& Text(std::string_view s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    TBuilder& Append(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    TBuilder& U8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    TBuilder& I32(std::int32_t v) {
        // Takes the bit pattern through memcpy, so negative values keep their two's complement
        // form: -1 becomes FF FF FF FF.
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        // Shifting puts the low byte first whatever the byte order of the host; 400 (0x190) gives
        // 90 01 00 00.
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
        }
        return *this;
    }
    // Copies the bits unchanged instead of converting the number, which lets the damage tests
    // plant NaN and infinities in a file.
    TBuilder& F64(double v) {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i) {
            b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
        }
        return *this;
    }
};

// Inverse of TBuilder::F64. Reading through at() makes an offset past the end throw, which fails
// the test, instead of reading foreign memory.
double F64At(const Bytes& b, std::size_t offset) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) {
        u |= static_cast<std::uint64_t>(b.at(offset + i)) << (8 * i);
    }
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

std::int32_t I32At(const Bytes& b, std::size_t offset) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
        u |= static_cast<std::uint32_t>(b.at(offset + i)) << (8 * i);
    }
    return static_cast<std::int32_t>(u);
}

// The iterators are not range-checked, so offset + count must lie within b.
std::string TextAt(const Bytes& b, std::size_t offset, std::size_t count) {
    return std::string(b.begin() + offset, b.begin() + offset + count);
}

// The caller keeps count at or below b.size(); the truncation test runs it from 0 up to the full
// length.
Bytes Prefix(const Bytes& b, std::size_t count) {
    return Bytes(b.begin(), b.begin() + count);
}

// A project in which every stored value differs from the others, so that a value read from the
// wrong place shows.
TRoomProject SampleRoom() {
    // Value-initialised because ExpectSameRoom compares the record as raw memory, so nothing in it
    // may be left indeterminate.
    TRoomProject p{};
    p.RoomZ = 3000.5;
    p.RoomX = 5000.25;
    p.RoomY = 4000.125;
    p.Reflect = 0.35;
    for (int s = 0; s < MaxLoudspeakers; ++s) {
        for (int g = 0; g < NumGroups; ++g) {
            // For s = 4, g = 1 this gives the position 104.1, 204.1, 304.1, amplitude 4.5 and
            // delay 1.04, the record whose amplitude the offset test looks up.
            p.LS[s][g] = {100.0 + s + 0.1 * g, 200.0 + s + 0.1 * g, 300.0 + s + 0.1 * g, 1.0 + s - 0.5 * g,
                          0.01 * s + g};
        }
    }
    for (int m = 0; m < MaxMicrophones; ++m) {
        p.Mic[m] = {1000.0 + m, 2000.0 + m, 3000.0 + m};
    }
    // None of the six equals Reflect (0.35), so a wall filled in from the common coefficient can
    // be told from one read from the file.
    const double walls[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    std::memcpy(p.ReflW, walls, sizeof walls);
    return p;
}

// Takes a count of steps, not of points: Curve(2, 10, 5) returns the three values 10, 15, 20.
// Grids and curves built with the same n therefore have matching lengths.
std::vector<double> Curve(int n, double base, double step) {
    std::vector<double> v(n + 1);
    for (int k = 0; k <= n; ++k) {
        v[k] = base + step * k;
    }
    return v;
}

// N steps from 10 to 500 Hz; the listed slots hold a result in the given state.
TProjectFile Sample(int n, std::initializer_list<std::pair<int, TSlotResult>> results = {}) {
    TProjectFile f;
    f.Project = SampleRoom();
    f.SpeedSound = 343.25;
    TFreqRespSection s;
    s.SeriesKind = 1;
    // With n = 0 the step 490.0 / n would be infinite and infinity times 0 a NaN, so the single
    // grid point is given directly. For n = 400 the step is 1.225 Hz.
    s.FreqTable = n == 0 ? std::vector<double>{10.0} : Curve(n, 10.0, 490.0 / n);
    s.AfcMax0 = 75.5;
    s.AfcMin0 = 12.25;
    s.Logarithm = true;
    // Each slot gets its own mix of settings, whether or not it holds a result: slot 7 is hidden,
    // with group 2, microphone 21 and its default colour.
    for (int i = 0; i < NumSlots; ++i) {
        TAfcSlotRecord& slot = s.Slots[i];
        slot.Shown = i % 2 == 0;
        slot.GroupChoice = i % 5;
        slot.MicChoice = 3 * i;
        slot.Color = DefaultSlotColors[i];
    }
    // Slots not listed keep the default state and empty curves. A listed slot gets curves of n + 1
    // points, the length of the grid, because EncodeProject throws on any other length.
    for (const auto& [i, state] : results) {
        TAfcSlotRecord& slot = s.Slots[i];
        slot.State = state;
        // The slot number shifts every curve, so slots cannot be swapped unnoticed: slot 5 has
        // levels from 55, phases from -1.45, maximum 95 and minimum 5.
        slot.AfcLevel = Curve(n, 50.0 + i, 0.01);
        slot.AfcPhase = Curve(n, -1.5 + 0.01 * i, 0.001);
        slot.AfcMax = 90.0 + i;
        slot.AfcMin = 10.0 - i;
    }
    f.FreqResp = std::move(s);
    return f;
}

void ExpectSameRoom(const TRoomProject& a, const TRoomProject& b) {
    // A bitwise comparison is stricter than comparing doubles: 0.0 and -0.0 would differ, and any
    // rounding on the way through the file shows.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "the project records differ";
}

void ExpectSameSection(const TFreqRespSection& a, const TFreqRespSection& b) {
    EXPECT_EQ(a.SeriesKind, b.SeriesKind);
    EXPECT_EQ(a.FreqTable, b.FreqTable);
    EXPECT_EQ(a.AfcMax0, b.AfcMax0);
    EXPECT_EQ(a.AfcMin0, b.AfcMin0);
    EXPECT_EQ(a.Logarithm, b.Logarithm);
    for (int i = 0; i < NumSlots; ++i) {
        // Adds the slot number to each failure message below, which otherwise would not tell which
        // of the slots differed.
        SCOPED_TRACE("slot " + std::to_string(i));
        const TAfcSlotRecord& x = a.Slots[i];
        const TAfcSlotRecord& y = b.Slots[i];
        EXPECT_EQ(x.Shown, y.Shown);
        EXPECT_EQ(x.GroupChoice, y.GroupChoice);
        EXPECT_EQ(x.MicChoice, y.MicChoice);
        EXPECT_EQ(x.Color, y.Color);
        EXPECT_EQ(x.State, y.State);
        // A slot without a result has no curves or limits in the file, so there is nothing that
        // could come back for them.
        if (x.State != TSlotResult::None) {
            EXPECT_EQ(x.AfcLevel, y.AfcLevel);
            EXPECT_EQ(x.AfcPhase, y.AfcPhase);
            EXPECT_EQ(x.AfcMax, y.AfcMax);
            EXPECT_EQ(x.AfcMin, y.AfcMin);
        }
    }
}

// The header, record and speed of sound of Sample(), without the section.
Bytes FixedPart() {
    // The value of N is irrelevant because the section is dropped before encoding. What remains is
    // 5996 bytes: 20 of header, 5968 of record and 8 for the speed of sound.
    TProjectFile f = Sample(1);
    f.FreqResp.reset();
    return EncodeProject(f);
}

// The sample record without its six wall coefficients, as files before version 1.00 hold it.
Bytes RecordWithoutWalls() {
    const Bytes fixed = FixedPart();
    // Skips the 20-byte header. The record starts with 4 doubles (32 bytes), then 128 loudspeaker
    // entries of 40 bytes (5120) and 32 microphones of 24 (768), together 5920; the walls are the
    // last 48 bytes, so stopping there drops exactly them.
    return Bytes(fixed.begin() + 20, fixed.begin() + 20 + 5920);
}

// A "FreqRESP" section with N steps (grid 10 + k Hz) in which slot 0 has the given raw state and
// colour; the other slots have no result.
Bytes Section(std::int32_t n, std::int32_t state0 = 2, std::int32_t color0 = 0) {
    TBuilder s;
    // After the tag come the series kind and N, four bytes each. The whole section takes 41 + 8N
    // bytes before the slots; with N = 2 and a result in slot 0 it is 57 + 81 + 15 * 17 = 393
    // bytes.
    s.Text("FreqRESP").I32(0).I32(n);
    for (std::int32_t k = 0; k <= n; ++k) {
        s.F64(10.0 + k);
    }
    // The section's own maximum and minimum, then the one-byte logarithm flag.
    s.F64(70.0).F64(20.0).U8(0);
    // Shown flag, group, microphone, colour, state: 1 + 4 * 4 = 17 bytes. The colour is written
    // raw, in the file's 0x00BBGGRR order.
    s.U8(1).I32(1).I32(1).I32(color0).I32(state0);
    // Every non-zero state, 7 and -1 included, is followed by curves, since the decoder takes all
    // of them as results. Leaving them out for unusual values would shift the slots behind.
    if (state0 != 0) {
        for (std::int32_t k = 0; k <= n; ++k) {
            s.F64(40.0 + k);
        }
        for (std::int32_t k = 0; k <= n; ++k) {
            s.F64(-0.001 * k);
        }
        // The slot's maximum and minimum stand behind both curves, so a reader that stops early in
        // a long curve gets wrong values here.
        s.F64(99.0).F64(11.0);
    }
    for (int i = 1; i < NumSlots; ++i) {
        s.U8(0).I32(0).I32(0).I32(0).I32(0);
    }
    return s.b;
}

// --- What a save writes --------------------------------------------------------------------------

TEST(ProjectFileEncode, WorkedFileSizes) {
    struct Case {
        const char* what;
        TProjectFile file;
        std::size_t size;
    };
    TProjectFile noSection = Sample(400);
    noSection.FreqResp.reset();
    // 9509 is 5996 bytes before the section, 41 + 8 * 400 up to the slots and 16 slots of 17
    // bytes. One result adds two curves of 401 doubles and two limits, 6432 bytes, giving 15941.
    const Case cases[] = {
        {"N = 400, no result", Sample(400), 9509},
        {"N = 400, one result", Sample(400, {{7, TSlotResult::Current}}), 15941},
        {"no AFC section", noSection, 5996},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeProject(c.file).size(), c.size) << c.what;
    }
}

// Checks the encoder against offsets worked out by hand, which a round trip cannot do: an encoder
// and a decoder sharing the same mistake would still agree with each other.
TEST(ProjectFileEncode, HeaderAndFieldsStandAtTheirOffsets) {
    const int n = 400;
    // Two neighbouring results are needed because the place of slot 1 depends on the curves in
    // slot 0, and that of slot 2 on those in slot 1.
    TProjectFile f = Sample(n, {{0, TSlotResult::Current}, {1, TSlotResult::Stale}});
    // Three different bytes make a swapped order visible. The file holds 12 34 56 00, which reads
    // back as the integer 0x00563412.
    f.FreqResp->Slots[0].Color = 0x123456;  // 0xRRGGBB
    const Bytes b = EncodeProject(f);
    const TRoomProject& p = f.Project;
    const TFreqRespSection& s = *f.FreqResp;

    // Fifteen characters of kind followed by five of version, with no terminator.
    EXPECT_EQ(TextAt(b, 0, 20), "ZVProjectSimple01.00");
    EXPECT_EQ(TextAt(b, 5996, 8), "FreqRESP");

    const std::size_t slot0 = 6037 + 8 * n;
    // A slot with a result takes 17 fixed bytes, 16 * (n + 1) for both curves and 16 for its
    // limits. With n = 400 slot 0 starts at 9237 and slot 1 at 15686.
    const std::size_t slot1 = slot0 + 33 + 16 * (n + 1);
    struct DoubleAt {
        std::size_t offset;
        double expected;
        const char* what;
    };
    // One loudspeaker takes 160 bytes, 4 groups of five doubles, so LS[4][1].Amp is at 52 + 640 +
    // 40 + 24 = 756. Microphones take 24 bytes each, which puts Mic[5].Z at 5172 + 120 + 16 =
    // 5308.
    const DoubleAt doubles[] = {
        {20, p.RoomZ, "RoomZ"},
        {28, p.RoomX, "RoomX"},
        {36, p.RoomY, "RoomY"},
        {44, p.Reflect, "Reflect"},
        {52, p.LS[0][0].X, "LS[0][0].X"},
        {52 + 160 * 4 + 40 * 1 + 24, p.LS[4][1].Amp, "LS[4][1].Amp"},
        {52 + 160 * 31 + 40 * 3 + 32, p.LS[31][3].Delay, "LS[31][3].Delay"},
        {5172 + 24 * 5 + 16, p.Mic[5].Z, "Mic[5].Z"},
        {5940, p.ReflW[WallFront], "ReflW front"},
        {5940 + 8 * 2, p.ReflW[WallRight], "ReflW right"},
        {5940 + 8 * 5, p.ReflW[WallBottom], "ReflW bottom"},
        {5988, f.SpeedSound, "SpeedSound"},
        {6012, s.FreqTable[0], "FreqTable[0]"},
        {6012 + 8 * n, s.FreqTable[n], "FreqTable[N]"},
        {6020 + 8 * n, s.AfcMax0, "AfcMax[0]"},
        {6028 + 8 * n, s.AfcMin0, "AfcMin[0]"},
        {slot0 + 17, s.Slots[0].AfcLevel[0], "slot 0 level[0]"},
        {slot0 + 17 + 8 * (n + 1), s.Slots[0].AfcPhase[0], "slot 0 phase[0]"},
        {slot0 + 17 + 16 * (n + 1), s.Slots[0].AfcMax, "slot 0 max"},
        {slot0 + 25 + 16 * (n + 1), s.Slots[0].AfcMin, "slot 0 min"},
        {slot1 + 17 + 8 * n, s.Slots[1].AfcLevel[n], "slot 1 level[N]"},
    };
    for (const DoubleAt& d : doubles) {
        // Exact equality is right here: the format stores the bits of the double, so no tolerance
        // is needed.
        EXPECT_EQ(F64At(b, d.offset), d.expected) << d.what << " at " << d.offset;
    }
    struct IntAt {
        std::size_t offset;
        std::int32_t expected;
        const char* what;
    };
    // The state of slot 2 is found only if slot 1, a stale result, takes up as much space as a
    // current one.
    const IntAt ints[] = {
        {6004, 1, "series kind"},
        {6008, n, "N"},
        {slot0 + 1, s.Slots[0].GroupChoice, "slot 0 group"},
        {slot0 + 5, s.Slots[0].MicChoice, "slot 0 microphone"},
        {slot0 + 9, 0x00563412, "slot 0 colour as 0x00BBGGRR"},
        {slot0 + 13, 2, "slot 0 state"},
        {slot1 + 5, s.Slots[1].MicChoice, "slot 1 microphone"},
        {slot1 + 13, 1, "slot 1 state"},
        {slot1 + 33 + 16 * (n + 1) + 13, 0, "slot 2 state"},
    };
    for (const IntAt& i : ints) {
        EXPECT_EQ(I32At(b, i.offset), i.expected) << i.what << " at " << i.offset;
    }
    // A single byte between the section's minimum and the first slot, at 9236 for n = 400. The
    // three flags are checked bytewise because they are not four-byte integers like the other
    // small fields.
    EXPECT_EQ(b.at(6036 + 8 * n), 1) << "Логарифм";
    EXPECT_EQ(b.at(slot0), 1) << "slot 0 shown";
    EXPECT_EQ(b.at(slot1), 0) << "slot 1 shown";
}

TEST(ProjectFileEncode, RefusesAnInconsistentSection) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each damages the
        // section in one way.
        void (*spoil)(TFreqRespSection&);
    };
    const Case cases[] = {
        {"empty grid", [](TFreqRespSection& s) { s.FreqTable.clear(); }},
        {"1002 grid entries", [](TFreqRespSection& s) { s.FreqTable.assign(1002, 10.0); }},
        {"short level curve", [](TFreqRespSection& s) { s.Slots[3].AfcLevel.pop_back(); }},
        {"missing phase curve", [](TFreqRespSection& s) { s.Slots[3].AfcPhase.clear(); }},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since spoil changes it. Slot 3 is stale, which shows that the
        // length check covers stale curves as well as current ones.
        TProjectFile f = Sample(100, {{3, TSlotResult::Stale}});
        c.spoil(*f.FreqResp);
        EXPECT_THROW(EncodeProject(f), std::invalid_argument) << c.what;
    }
    // Curves of a slot without a result are not written, whatever they hold.
    TProjectFile f = Sample(400);
    // Two points against a grid of 401 would throw in a slot with a result. Slot 2 has none, so
    // the size stays that of an empty section.
    f.FreqResp->Slots[2].AfcLevel = {1.0, 2.0};
    EXPECT_EQ(EncodeProject(f).size(), 9509u);
}

// The text decides first: anything but "Готово" gives None, whatever the colour. Only then does
// the font count, black for Current and any other colour for Stale.
TEST(ProjectFileEncode, SlotStateFollowsTheStatusField) {
    struct Case {
        const char* text;
        TColor font;
        TSlotResult expected;
    };
    const Case cases[] = {
        {"Готово", 0x000000, TSlotResult::Current},
        {"Готово", 0xFF0000, TSlotResult::Stale},  // marked stale: red
        {"Готово", 0x808080, TSlotResult::Stale},  // any colour but black
        {"Расчет", 0x000000, TSlotResult::None},
        {"42%", 0x000000, TSlotResult::None},
        {"", 0xFF0000, TSlotResult::None},
        {"Комн???", 0x000000, TSlotResult::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlotResultFromStatus(c.text, c.font), c.expected) << c.text << " " << c.font;
    }
}

// --- What a load makes of it ----------------------------------------------------------------------

TEST(ProjectFileRoundTrip, RestoresEverything) {
    // 0 gives a grid of a single point and 1000 the full 1001 entries that the decoder keeps in
    // memory.
    for (int n : {0, 100, 400, 1000}) {
        SCOPED_TRACE("N = " + std::to_string(n));
        const TProjectFile f =
            Sample(n, {{0, TSlotResult::Current}, {5, TSlotResult::Stale}, {15, TSlotResult::Current}});
        const TProjectLoadResult r = DecodeProject(EncodeProject(f));
        // Fatal on purpose: the lines below dereference Data, which is filled only for a loaded
        // project.
        ASSERT_EQ(r.Status, TLoadStatus::Loaded);
        EXPECT_EQ(r.Layout, TFileLayout::Simple);
        EXPECT_TRUE(r.WallsStored());
        // The major number times 100 plus the minor one, so "01.00" is 100.
        EXPECT_EQ(r.Version, 100);
        EXPECT_EQ(r.StoredFreqPoints, n);
        ASSERT_TRUE(r.Data.has_value());
        ExpectSameRoom(r.Data->Project, f.Project);
        EXPECT_EQ(r.Data->SpeedSound, f.SpeedSound);
        ASSERT_TRUE(r.Data->FreqResp.has_value());
        EXPECT_EQ(r.Data->FreqResp->FreqPoints(), n);
        ExpectSameSection(*r.Data->FreqResp, *f.FreqResp);
    }
}

TEST(ProjectFileRoundTrip, StaleResultComesBackStaleWithItsCurve) {
    // A slot whose "Готово" was turned red by an edit is saved as a stale result.
    TProjectFile f = Sample(400, {{4, TSlotResult::Current}});
    // Only the state changes; the curves made for the current result stay in the slot, and the
    // save has to carry them along.
    f.FreqResp->Slots[4].State = SlotResultFromStatus("Готово", 0xFF0000);
    const Bytes b = EncodeProject(f);
    const TProjectLoadResult r = DecodeProject(b);
    ASSERT_EQ(r.Status, TLoadStatus::Loaded);
    const TAfcSlotRecord& slot = r.Data->FreqResp->Slots[4];
    EXPECT_EQ(slot.State, TSlotResult::Stale);
    EXPECT_EQ(slot.AfcLevel, f.FreqResp->Slots[4].AfcLevel);
    EXPECT_EQ(slot.AfcPhase, f.FreqResp->Slots[4].AfcPhase);
    EXPECT_EQ(slot.AfcMax, f.FreqResp->Slots[4].AfcMax);
}

TEST(ProjectFileDecode, SlotStateAndColourAsStored) {
    struct Case {
        std::int32_t state;
        std::int32_t fileColor;  // 0x00BBGGRR, possibly with a top byte
        TSlotResult expected;
        TColor color;  // 0xRRGGBB
    };
    // The file keeps red in the lowest byte and memory keeps it in the highest: 0x00332211 has red
    // 11, green 22 and blue 33, and becomes 0x112233.
    const Case cases[] = {
        {0, 0x000000FF, TSlotResult::None, 0xFF0000},
        {1, 0x0000FF00, TSlotResult::Stale, 0x00FF00},
        {2, 0x00FF0000, TSlotResult::Current, 0x0000FF},
        {7, 0x00332211, TSlotResult::Current, 0x112233},   // any other state: a current result
        {-1, 0x02332211, TSlotResult::Current, 0x112233},  // the top byte carries nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state));
        // N = 3, so a result in slot 0 has four points per curve and takes 17 + 64 + 16 = 97
        // bytes.
        const Bytes b = TBuilder().Append(FixedPart()).Append(Section(3, c.state, c.fileColor)).b;
        const TProjectLoadResult r = DecodeProject(b);
        ASSERT_EQ(r.Status, TLoadStatus::Loaded);
        const TAfcSlotRecord& slot = r.Data->FreqResp->Slots[0];
        EXPECT_EQ(slot.State, c.expected);
        EXPECT_EQ(slot.Color, c.color);
        EXPECT_TRUE(slot.Shown);
        if (c.expected != TSlotResult::None) {
            EXPECT_EQ(slot.AfcLevel, (std::vector<double>{40.0, 41.0, 42.0, 43.0}));
            EXPECT_EQ(slot.AfcMin, 11.0);
        }
        // Slot 1 stands directly behind slot 0. Had the reader skipped or invented curves for an
        // odd state, it would pick up its fields from the wrong bytes.
        EXPECT_EQ(r.Data->FreqResp->Slots[1].State, TSlotResult::None);
    }
}

// The file holds 1201 grid entries, of which indexes 0 to 999 are kept as they stand and index
// 1000 takes the entry for k = 1200. Entries 1000 to 1199 are lost, and the curves are shortened
// in the same way, so levels stay paired with their frequencies.
TEST(ProjectFileDecode, GridLongerThan1001KeepsItsLastEntryAtIndex1000) {
    const Bytes b = TBuilder().Append(FixedPart()).Append(Section(1200)).b;
    const TProjectLoadResult r = DecodeProject(b);
    ASSERT_EQ(r.Status, TLoadStatus::Loaded);
    // StoredFreqPoints reports the count in the file, while FreqPoints() follows the shortened
    // grid in memory.
    EXPECT_EQ(r.StoredFreqPoints, 1200);
    const TFreqRespSection& s = *r.Data->FreqResp;
    EXPECT_EQ(s.FreqPoints(), 1000);
    EXPECT_EQ(s.FreqTable[999], 1009.0);
    EXPECT_EQ(s.FreqTable[1000], 1210.0);  // the file's last entry, k = 1200
    EXPECT_EQ(s.Slots[0].AfcLevel[1000], 1240.0);
    EXPECT_EQ(s.Slots[0].AfcPhase[1000], -1.2);
    EXPECT_EQ(s.Slots[0].AfcMax, 99.0);  // read after the whole curves
    EXPECT_EQ(GridLimitHz(s.FreqTable[s.FreqPoints()]), 1210);
}

TEST(ProjectFileDecode, ImpossibleFrequencyCountsLeaveTheSectionOut) {
    struct Case {
        std::int32_t n;
        TDamage damage;
    };
    // For 5000 the grid alone would need 5001 * 8 = 40008 bytes, but the whole file has 15941.
    // With the largest 32-bit value even N + 1 no longer fits the type, so the size must be judged
    // in wider arithmetic or before adding.
    const Case cases[] = {
        {-1, TDamage::NegativeFreqPoints},
        {std::numeric_limits<std::int32_t>::min(), TDamage::NegativeFreqPoints},
        {std::numeric_limits<std::int32_t>::max(), TDamage::FreqGridCut},  // more than the file holds
        {5000, TDamage::FreqGridCut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("N = " + std::to_string(c.n));
        // A real section of 400 steps whose count has been overwritten.
        Bytes b = EncodeProject(Sample(400, {{0, TSlotResult::Current}}));
        const Bytes count = TBuilder().I32(c.n).b;
        // N is at 5996 + 8 for the tag + 4 for the series kind. Overwriting it in place leaves the
        // file length and all other bytes as they were.
        std::copy(count.begin(), count.end(), b.begin() + 6008);
        const TProjectLoadResult r = DecodeProject(b);
        // The project loads; the AFC panel stays as it was.
        EXPECT_EQ(r.Status, TLoadStatus::Loaded);
        // Damage is reported although the status is Loaded; a caller that looks at the status
        // alone will not learn that the section was dropped.
        EXPECT_EQ(r.Damage, c.damage);
        ASSERT_TRUE(r.Data.has_value());
        EXPECT_FALSE(r.Data->FreqResp.has_value());
    }
}

TEST(ProjectFileDecode, NonFiniteValuesAreDamage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::size_t offset;  // of the double in the encoded file
        double value;
        TLoadStatus status;
        bool section;
    };
    // The outcome depends on where the value stands. In the record or the speed of sound it
    // rejects the whole file, in the grid it drops the section, and in a stored level it is let
    // through. The level offset is 9220 after the grid, plus 17 to the first slot, 17 to its curve
    // and 24 to level[3].
    const Case cases[] = {
        {"room width", 20 + 8, nan, TLoadStatus::Damaged, false},
        {"reflection", 20 + 24, inf, TLoadStatus::Damaged, false},
        {"a loudspeaker's delay", 20 + 32 + 5 * 40 + 32, -inf, TLoadStatus::Damaged, false},
        {"a microphone", 20 + 32 + 5120 + 8, nan, TLoadStatus::Damaged, false},
        {"a wall", 20 + 5968 - 8, nan, TLoadStatus::Damaged, false},
        {"the speed of sound", 5988, inf, TLoadStatus::Damaged, false},
        {"a grid frequency", 6012 + 8 * 7, nan, TLoadStatus::Loaded, false},
        {"a stored level", 6012 + 8 * 401 + 17 + 17 + 8 * 3, nan, TLoadStatus::Loaded, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Encoded afresh for each case, so that exactly one value is bad at a time.
        Bytes b = EncodeProject(Sample(400, {{0, TSlotResult::Current}}));
        const Bytes v = TBuilder().F64(c.value).b;
        std::copy(v.begin(), v.end(), b.begin() + static_cast<std::ptrdiff_t>(c.offset));
        const TProjectLoadResult r = DecodeProject(b);
        EXPECT_EQ(r.Status, c.status);
        // Data is present exactly when the status is Loaded; a damaged file hands out no partly
        // read project.
        EXPECT_EQ(r.Data.has_value(), c.status == TLoadStatus::Loaded);
        if (r.Data) {
            EXPECT_EQ(r.Data->FreqResp.has_value(), c.section);
        }
    }
}

TEST(ProjectFileDecode, FifteenHertzGridKeepsItsLowerEnd) {
    TProjectFile f = Sample(400);
    // 400 steps of 1.2125 Hz run from 15 to 500 Hz, unlike the grid from 10 Hz that Sample makes,
    // so a lower end reset to 10 would show.
    f.FreqResp->FreqTable = Curve(400, 15.0, 485.0 / 400);
    const TProjectLoadResult r = DecodeProject(EncodeProject(f));
    ASSERT_EQ(r.Status, TLoadStatus::Loaded);
    EXPECT_EQ(r.Data->FreqResp->FreqTable.front(), 15.0);
    EXPECT_EQ(GridLimitHz(r.Data->FreqResp->FreqTable.front()), 15);
}

// Halves go to the even neighbour: 10.5 gives 10 but 11.5 gives 12. Values outside 0 to 65535 are
// clamped and NaN gives 0. This has to happen before the conversion, because C++ leaves converting
// an out-of-range double or a NaN to an integer undefined.
TEST(ProjectFileDecode, GridLimitsRoundHalvesToEvenAndSaturate) {
    struct Case {
        double hz;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {15.0, 15},
        {10.5, 10},
        {11.5, 12},
        {499.9999999, 500},
        {65535.4, 65535},
        {70000.0, 65535},
        {std::numeric_limits<double>::infinity(), 65535},
        {-0.4, 0},
        {-3.0, 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GridLimitHz(c.hz), c.expected) << c.hz;
    }
}

TEST(ProjectFileDecode, WhatFollowsTheSpeedOfSound) {
    struct Case {
        const char* what;
        Bytes after;
        bool sectionLoaded;
    };
    const Bytes section = Section(2);
    // "Interfer" is as long as the tag, so its content must be compared. "Future" and its integer
    // take 10 bytes, which moves the section to 6006; a search in steps of eight from 5996 would
    // miss it.
    const Case cases[] = {
        {"nothing: the file ends right after the speed of sound", {}, false},
        {"a cut-off tag", TBuilder().Text("FreqRE").b, false},
        {"other data without the tag", TBuilder().Text("Interfer").F64(1.0).b, false},
        {"the section", section, true},
        {"unknown data before the section", TBuilder().Text("Future").I32(7).Append(section).b, true},
        {"data after the section", TBuilder().Append(section).Text("Interfer").F64(2.0).b, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TProjectLoadResult r = DecodeProject(TBuilder().Append(FixedPart()).Append(c.after).b);
        // Whatever follows the speed of sound, the project itself loads; only the presence of the
        // section varies.
        ASSERT_EQ(r.Status, TLoadStatus::Loaded);
        ExpectSameRoom(r.Data->Project, SampleRoom());
        EXPECT_EQ(r.Data->SpeedSound, 343.25);
        ASSERT_EQ(r.Data->FreqResp.has_value(), c.sectionLoaded);
        if (c.sectionLoaded) {
            EXPECT_EQ(r.Data->FreqResp->FreqTable, (std::vector<double>{10.0, 11.0, 12.0}));
            EXPECT_EQ(r.Data->FreqResp->Slots[0].AfcLevel, (std::vector<double>{40.0, 41.0, 42.0}));
        }
    }
}

TEST(ProjectFileDecode, LayoutsWithoutWallCoefficients) {
    struct Case {
        const char* what;
        Bytes header;
        TFileLayout layout;
        int version;
    };
    // A numbered file below 1.00 has no walls, and digits that are no number count as version 0.
    // One extra byte before the kind, of any value tried here, marks the legacy layout, which
    // lacks walls even at "01.00" and takes its version from the minor digits alone.
    const Case cases[] = {
        {"version 0.90", TBuilder().Text("ZVProjectSimple00.90").b, TFileLayout::SimpleWithoutWalls, 90},
        {"version digits that are no number", TBuilder().Text("ZVProjectSimpleAB.CD").b,
         TFileLayout::SimpleWithoutWalls, 0},
        {"legacy 1.00: only the minor digits count", TBuilder().U8('#').Text("ZVProjectSimple01.00").b,
         TFileLayout::LegacyWithoutWalls, 0},
        {"legacy 3.07", TBuilder().U8(0xFF).Text("ZVProjectSimple03.07").b, TFileLayout::LegacyWithoutWalls,
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 331.5 differs from the 343.25 in the sample, so the value can come only from this place
        // and not from a default or the sample record.
        const Bytes b =
            TBuilder().Append(c.header).Append(RecordWithoutWalls()).F64(331.5).Append(Section(2)).b;
        // Without the walls the speed of sound follows the microphone table directly.
        EXPECT_EQ(F64At(b, c.header.size() + 5920), 331.5);
        const TProjectLoadResult r = DecodeProject(b);
        ASSERT_EQ(r.Status, TLoadStatus::Loaded);
        EXPECT_EQ(r.Layout, c.layout);
        EXPECT_FALSE(r.WallsStored());
        EXPECT_EQ(r.Version, c.version);
        const TRoomProject& p = r.Data->Project;
        TRoomProject expected = SampleRoom();
        // The expected walls become 0.35 throughout, in place of the 0.1 to 0.6 of the sample.
        std::fill(std::begin(expected.ReflW), std::end(expected.ReflW), expected.Reflect);
        ExpectSameRoom(p, expected);  // every wall takes the common coefficient
        EXPECT_EQ(r.Data->SpeedSound, 331.5);
        EXPECT_TRUE(r.Data->FreqResp.has_value());
    }
}

TEST(ProjectFileDecode, HeaderForms) {
    struct Case {
        const char* what;
        Bytes bytes;
        TLoadStatus first;        // without confirmation
        std::string versionText;  // shown in the question
        TLoadStatus afterYes;     // once the user agreed
    };
    const Bytes body = FixedPart();
    // Puts another header in front of the same record and speed of sound, so the cases differ in
    // the header alone. The optional zero byte in front makes the legacy form.
    auto withHeader = [&](std::string_view header, bool leadingByte = false) {
        TBuilder t;
        if (leadingByte) {
            t.U8(0);
        }
        return t.Text(header).Append(Bytes(body.begin() + 20, body.end())).b;
    };
    // The version question comes before the refusal of a complex room: "ZVProjectExtend01.05" is
    // asked about first and refused after a yes. The refusal needs nothing beyond the header, as
    // the header-only case shows. Only one leading byte is tolerated, the kind is case-sensitive,
    // and the shown version drops leading zeros.
    const Case cases[] = {
        {"current version", withHeader("ZVProjectSimple01.00"), TLoadStatus::Loaded, "", TLoadStatus::Loaded},
        {"1.5", withHeader("ZVProjectSimple01.05"), TLoadStatus::AskNewerVersion, "1.5", TLoadStatus::Loaded},
        {"2.5, point not examined", withHeader("ZVProjectSimple02x05"), TLoadStatus::AskNewerVersion, "2.5",
         TLoadStatus::Loaded},
        {"99.99", withHeader("ZVProjectSimple99.99"), TLoadStatus::AskNewerVersion, "99.99",
         TLoadStatus::Loaded},
        {"complex room", withHeader("ZVProjectExtend01.00"), TLoadStatus::RefusedExtend, "",
         TLoadStatus::RefusedExtend},
        {"complex room, header only", TBuilder().Text("ZVProjectExtend01.00").b, TLoadStatus::RefusedExtend,
         "", TLoadStatus::RefusedExtend},
        {"complex room, legacy form", withHeader("ZVProjectExtend01.00", true), TLoadStatus::RefusedExtend,
         "", TLoadStatus::RefusedExtend},
        {"complex room of a newer version: asked first", withHeader("ZVProjectExtend01.05"),
         TLoadStatus::AskNewerVersion, "1.5", TLoadStatus::RefusedExtend},
        {"empty file", {}, TLoadStatus::NotAProject, "", TLoadStatus::NotAProject},
        {"one byte", {'Z'}, TLoadStatus::NotAProject, "", TLoadStatus::NotAProject},
        {"other text", TBuilder().Text("Some notes, not a project at all.").b, TLoadStatus::NotAProject, "",
         TLoadStatus::NotAProject},
        {"kind in other case", withHeader("zvprojectsimple01.00"), TLoadStatus::NotAProject, "",
         TLoadStatus::NotAProject},
        {"two leading bytes", withHeader("\x01ZVProjectSimple01.00", true), TLoadStatus::NotAProject, "",
         TLoadStatus::NotAProject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TProjectLoadResult r = DecodeProject(c.bytes);
        EXPECT_EQ(r.Status, c.first);
        // While the question is open no data are handed out, so the caller has to decode again
        // with the confirmation set.
        EXPECT_EQ(r.Data.has_value(), c.first == TLoadStatus::Loaded);
        if (c.first == TLoadStatus::AskNewerVersion) {
            EXPECT_EQ(r.VersionText, c.versionText);
        }
        // The confirmation lifts the version question and nothing else: files that loaded or were
        // refused at the first attempt end the same way here.
        const TProjectLoadResult yes = DecodeProject(c.bytes, {.NewerVersionConfirmed = true});
        EXPECT_EQ(yes.Status, c.afterYes);
        if (yes.Status == TLoadStatus::Loaded) {
            EXPECT_EQ(yes.Layout, TFileLayout::Simple);  // a newer version goes on with the walls
            ExpectSameRoom(yes.Data->Project, SampleRoom());
        }
    }
}

// The version digits are numbers as the original reader reads them: leading blanks and a sign
// belong to the number. The layout follows the number, so a misread field puts the speed of sound
// at the wrong offset.
TEST(ProjectFileDecode, VersionDigitsAreReadAsSignedNumbers) {
    struct Case {
        const char* digits;  // the five characters after the kind
        int version;
        const char* asked;  // the version shown by the newer-version question, or nullptr
    };
    // The version is major * 100 + minor with signs kept: "01.-5" is 100 - 5 = 95 and "-1.50" is
    // -100 + 50 = -50. A blank after a digit or sign spoils that field, which then counts as 0, so
    // "1 .00" gives 0 and "- .05" gives 5.
    const Case cases[] = {
        {"01.00", 100, nullptr}, {" 1.00", 100, nullptr}, {"+1.00", 100, nullptr}, {"01.-5", 95, nullptr},
        {"01. 5", 105, "1.5"},   {"01.+5", 105, "1.5"},   {"-1.50", -50, nullptr}, {"1 .00", 0, nullptr},
        {"- .05", 5, nullptr},   {"+ .00", 0, nullptr},   {" -.00", 0, nullptr},   {"02.-0", 200, "2.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        // The file is built with the layout its number calls for: 5968 bytes of record from
        // version 100 on, 5920 below.
        const bool walls = c.version >= 100;
        const Bytes fixed = FixedPart();
        const Bytes record(fixed.begin() + 20, fixed.begin() + 20 + (walls ? 5968 : 5920));
        const Bytes b =
            TBuilder().Text("ZVProjectSimple").Text(c.digits).Append(record).F64(331.5).Append(Section(2)).b;
        const TProjectLoadResult first = DecodeProject(b);
        // The version is filled in even when the decoder stops to ask.
        EXPECT_EQ(first.Version, c.version);
        if (c.asked) {
            ASSERT_EQ(first.Status, TLoadStatus::AskNewerVersion);
            EXPECT_EQ(first.VersionText, c.asked);
        }
        // Confirmation is passed only where a question is expected, so an unexpected one fails the
        // status check below.
        const TProjectLoadResult r = DecodeProject(b, {.NewerVersionConfirmed = c.asked != nullptr});
        ASSERT_EQ(r.Status, TLoadStatus::Loaded);
        EXPECT_EQ(r.WallsStored(), walls);
        // Would show a wrong layout: reading a file with walls as one without would take the first
        // wall, 0.1, for the speed of sound.
        EXPECT_EQ(r.Data->SpeedSound, 331.5);
    }
}

TEST(ProjectFileDecode, NewerVersionQuestionText) {
    // The line break is LF followed by CR, in that order, and the version text is inserted as
    // given.
    EXPECT_EQ(NewerVersionMessage("1.5"),
              "Файл создан в старшей версии Zelvaton 1.5\n\r"
              "Совместимость не гарантируется. Все равно загрузить?");
}

// Every prefix of a real file decodes to the outcome its end point calls for, and never loads
// a partial record, grid or slot.
TEST(ProjectFileDecode, EveryTruncationHasADefinedOutcome) {
    // A small N keeps the file short enough to decode every prefix: 6197 bytes up to the slots,
    // three results of 369 bytes and 13 empty slots of 17, in total 7525.
    const int n = 20;
    const TProjectFile f =
        Sample(n, {{0, TSlotResult::Current}, {6, TSlotResult::Stale}, {15, TSlotResult::Current}});
    const Bytes full = EncodeProject(f);

    // Where each slot record ends, from the layout of the format.
    std::vector<std::size_t> slotEnd;
    std::size_t pos = 6037 + 8 * n;
    for (const TAfcSlotRecord& slot : f.FreqResp->Slots) {
        pos += slot.State == TSlotResult::None ? 17 : 33 + 16 * (n + 1);
        slotEnd.push_back(pos);
    }
    // Ties the hand-made table to the encoder; if the two disagreed, the expected outcomes below
    // would be meaningless.
    ASSERT_EQ(pos, full.size());

    // Runs up to and including the full length, so the complete file is the one case that must
    // yield a section.
    for (std::size_t len = 0; len <= full.size(); ++len) {
        const TProjectLoadResult r = DecodeProject(Prefix(full, len));
        TLoadStatus status = TLoadStatus::Damaged;
        TDamage damage = TDamage::None;
        int slot = -1;
        bool section = false;
        // Shorter than the 15 characters of the kind, the file cannot be recognised. From there on
        // a cut, even inside the version digits, counts as a cut record.
        if (len < 15) {
            status = TLoadStatus::NotAProject;
        } else if (len < 5988) {
            damage = TDamage::RecordCut;
        } else if (len < 5996) {
            damage = TDamage::SpeedSoundCut;
        } else if (len < 6004) {
            status = TLoadStatus::Loaded;  // no complete tag: the AFC panel stays as it was
        } else if (len < 6037 + 8 * n) {
            // Covers everything from the complete tag to the first slot, so a cut in the series
            // kind, N, the limits or the flag is reported as a cut grid too.
            status = TLoadStatus::Loaded;  // a cut section is left out
            damage = TDamage::FreqGridCut;
        } else if (len < full.size()) {
            status = TLoadStatus::Loaded;
            damage = TDamage::SlotRecordCut;
            slot = 0;
            // Finds the first slot whose record does not fit. A prefix ending exactly at
            // slotEnd[0] = 6566 has slot 0 whole, so slot 1 is the damaged one, hence <=. The loop
            // ends inside the table because its last entry is the full size, which len is below.
            while (slotEnd[slot] <= len) {
                ++slot;
            }
        } else {
            status = TLoadStatus::Loaded;
            section = true;
        }
        // Stops at the first wrong length; otherwise one shifted boundary could produce failures
        // for many prefixes.
        ASSERT_EQ(r.Status, status) << "length " << len;
        ASSERT_EQ(r.Damage, damage) << "length " << len;
        ASSERT_EQ(r.DamagedSlot, slot) << "length " << len;
        ASSERT_EQ(r.Data.has_value(), status == TLoadStatus::Loaded) << "length " << len;
        if (r.Data) {
            ExpectSameRoom(r.Data->Project, f.Project);
            ASSERT_EQ(r.Data->FreqResp.has_value(), section) << "length " << len;
        }
    }
}

TEST(FindSectionTag, SearchesForwardAndStandsAfterTheTag) {
    struct Case {
        std::string buffer;
        std::size_t from;
        std::string tag;
        bool found;
        std::size_t pos;
    };
    // On success the position is just behind the tag; on failure it is at the end of the buffer,
    // even when the search began past it (10 becomes 3). In "FreqRESFreqRESP" seven characters
    // match before the attempt fails, and the real tag is found at 7, leaving 15. An empty tag
    // counts as not found.
    const Case cases[] = {
        {"FreqRESP", 0, "FreqRESP", true, 8},
        {"xxFreqRESPyy", 0, "FreqRESP", true, 10},
        {"FFreqRESP", 0, "FreqRESP", true, 9},  // a failed attempt restarts one byte later
        {"FreqRESFreqRESP", 0, "FreqRESP", true, 15},
        {"FreqRESPFreqRESP", 1, "FreqRESP", true, 16},  // a tag before the start is not seen
        {"FreqRESP", 1, "FreqRESP", false, 8},
        {"FreqRES", 0, "FreqRESP", false, 7},  // cut off by the end
        {"", 0, "FreqRESP", false, 0},
        {"abc", 3, "c", false, 3},   // starting at the end
        {"abc", 10, "c", false, 3},  // starting past the end
        {"abc", 0, "", false, 3},
    };
    for (const Case& c : cases) {
        const Bytes b(c.buffer.begin(), c.buffer.end());
        // Passed by reference: the start of the search going in, the resulting position coming
        // out.
        std::size_t pos = c.from;
        EXPECT_EQ(FindSectionTag(b, pos, c.tag), c.found) << c.buffer << " from " << c.from;
        EXPECT_EQ(pos, c.pos) << c.buffer << " from " << c.from;
    }
}

// --- Files -----------------------------------------------------------------------------------------

class ProjectFileOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test name in the path keeps the tests of this fixture out of each other's folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("zv_project_file_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before TearDown may have left, since the tests compare the
        // whole folder content.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Returns bare names in the order of the directory iterator, which is unspecified. The
    // comparisons work because they expect a single entry; a test expecting several would have to
    // sort.
    std::vector<std::filesystem::path> Entries() const {
        std::vector<std::filesystem::path> all;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            all.push_back(e.path().filename());
        }
        return all;
    }

    std::filesystem::path dir_;
};

TEST_F(ProjectFileOnDisk, SaveReplacesTheFileAndReadsBack) {
    const auto path = dir_ / "room.zvproj";
    const Bytes first = EncodeProject(Sample(100, {{1, TSlotResult::Current}}));
    const Bytes second = EncodeProject(Sample(400));
    // The second round writes over the file from the first, 9509 bytes in place of 8741, so
    // replacing an existing target is covered as well as creating one.
    for (const Bytes* bytes : {&first, &second}) {
        ASSERT_EQ(WriteProjectFile(path, *bytes), TWriteStatus::Written);
        // Starts non-empty to show that reading replaces the content of the vector and does not
        // append to it.
        Bytes read{9, 9};
        ASSERT_EQ(ReadProjectFile(path, read), TReadStatus::Read);
        EXPECT_EQ(read, *bytes);
    }
    EXPECT_EQ(Entries(), std::vector<std::filesystem::path>{"room.zvproj"}) << "no temporary file is left";
}

TEST_F(ProjectFileOnDisk, FailedSaveLeavesNothingBehind) {
    const Bytes bytes = EncodeProject(Sample(10));
    // A missing parent folder is reported and not created; the listing at the end of the test
    // would show it.
    EXPECT_EQ(WriteProjectFile(dir_ / "missing" / "room.zvproj", bytes), TWriteStatus::CannotCreate);
    // A target that cannot be replaced (a folder) stays as it was, and the new data are removed.
    std::filesystem::create_directory(dir_ / "taken.zvproj");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // save is tried. It shows that the folder's content survives.
    std::ofstream(dir_ / "taken.zvproj" / "inside") << "keep";
    EXPECT_EQ(WriteProjectFile(dir_ / "taken.zvproj", bytes), TWriteStatus::NotAFile);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "taken.zvproj"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "taken.zvproj" / "inside"));
    EXPECT_EQ(Entries(), std::vector<std::filesystem::path>{"taken.zvproj"});
}

TEST_F(ProjectFileOnDisk, ReadOutcomes) {
    const auto empty = dir_ / "empty.zvproj";
    // Opening the stream is what creates the file, with a length of zero. An empty file reads
    // successfully; rejecting it is left to DecodeProject.
    std::ofstream(empty).flush();
    const auto big = dir_ / "big.zvproj";
    // Exactly 1000 bytes, to be read with limits of 1000 and 999: the limit itself is still
    // allowed.
    ASSERT_EQ(WriteProjectFile(big, Bytes(1000, 7)), TWriteStatus::Written);
    // A FIFO without a writer would block an ordinary open for good.
    const auto fifo = dir_ / "fifo.zvproj";
    // Without the FIFO its case would fail with a misleading status, so the test stops here if it
    // cannot be made.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::filesystem::path path;
        std::uintmax_t limit;
        TReadStatus status;
        std::size_t size;
        int error;
    };
    // A folder gives EISDIR, other things that are not regular files give EINVAL, and a missing
    // file passes on ENOENT. Exceeding the limit is no system error and leaves 0. /dev/zero has no
    // end, so it must be turned down by its kind and not by reading up to the limit.
    const Case cases[] = {
        {dir_ / "absent.zvproj", MaxProjectFileBytes, TReadStatus::CannotOpen, 0, ENOENT},
        {dir_, MaxProjectFileBytes, TReadStatus::NotAFile, 0, EISDIR},
        {fifo, MaxProjectFileBytes, TReadStatus::NotAFile, 0, EINVAL},
        {"/dev/zero", MaxProjectFileBytes, TReadStatus::NotAFile, 0, EINVAL},
        {empty, MaxProjectFileBytes, TReadStatus::Read, 0, 0},
        {big, 1000, TReadStatus::Read, 1000, 0},
        {big, 999, TReadStatus::TooLarge, 0, 0},
    };
    for (const Case& c : cases) {
        // Prefilled so that a size of 0 proves the vector is emptied on failure too, with no old
        // bytes left to be taken for a file.
        Bytes bytes{1, 2, 3};
        // Starts at a value no case expects, so the zeros show that the error is written on
        // success as well.
        int error = -1;
        EXPECT_EQ(ReadProjectFile(c.path, bytes, c.limit, &error), c.status)
            << c.path << " limit " << c.limit;
        EXPECT_EQ(bytes.size(), c.size) << c.path << " limit " << c.limit;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

}  // namespace
}  // namespace zv
