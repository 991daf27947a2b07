#include <gtest/gtest.h>

#include <cstring>

#include "model/app_state.h"
#include "platform/numbers.h"

namespace zv {
namespace {

// Project files hold the record byte for byte, so the order of the loudspeaker table's indices is
// part of the format: the four group entries of a loudspeaker lie side by side, 40 bytes each,
// loudspeaker after loudspeaker from byte 32.
TEST(ProjectRecord, LoudspeakerTableKeepsTheGroupsOfALoudspeakerSideBySide) {
    const struct { int ls, group; } cases[] = {{0, 0}, {0, 3}, {1, 0}, {4, 1}, {31, 3}};
    for (const auto& c : cases) {
        TRoomProject p{};
        p.LS[c.ls][c.group] = {1.0, 2.0, 3.0, 4.0, 5.0};
        unsigned char bytes[sizeof p];
        std::memcpy(bytes, &p, sizeof p);
        const std::size_t at = 32 + static_cast<std::size_t>(c.ls * 4 + c.group) * 40;
        double fields[5];
        std::memcpy(fields, bytes + at, sizeof fields);
        EXPECT_EQ(fields[0], 1.0) << "loudspeaker " << c.ls << " group " << c.group;
        EXPECT_EQ(fields[4], 5.0) << "loudspeaker " << c.ls << " group " << c.group;
        // Nothing else of the record was touched.
        for (std::size_t b = 0; b < sizeof bytes; ++b) {
            if (b < at || b >= at + sizeof fields) {
                ASSERT_EQ(bytes[b], 0) << "byte " << b << " for loudspeaker " << c.ls << " group " << c.group;
            }
        }
    }
}

TEST(ProjectRecord, StartsEmpty) {
    TAppState s;
    EXPECT_EQ(s.Project.RoomX, 0.0);
    EXPECT_EQ(s.Project.ReflW[WallBottom], 0.0);
    EXPECT_EQ(s.CurrentGrLS, 0);
    EXPECT_FALSE(s.OutputValid[15][OutAfc]);
    EXPECT_FALSE(s.ProjectLoading);
    EXPECT_TRUE(s.HighlightEdges.none());
    EXPECT_EQ(DefaultSlotColors[0], 0xFF3333u);
    EXPECT_EQ(DefaultSlotColors[15], 0x777777u);
}

struct LabelCase {
    double x, y, z;
    const char* area;
    const char* volume;
};

TEST(RoomLabels, ShowAreaAndVolumeWithTheLocaleSeparator) {
    const LabelCase cases[] = {
        {5000, 4000, 3000, "20,00", "60,00"},
        {0, 0, 0, "0,00", "0,00"},
        {120000, 100000, 1000, "1,200E+04", "1,200E+04"},  // five integer digits: exponent form
        {3512.5, 3514.6, 2000, "12,35", "24,69"},
    };
    for (const auto& c : cases) {
        TRoomProject p{};
        p.RoomX = c.x;
        p.RoomY = c.y;
        p.RoomZ = c.z;
        EXPECT_EQ(FormatFixed42(FloorAreaM2(p), ','), c.area) << c.x << " x " << c.y;
        EXPECT_EQ(FormatFixed42(VolumeM3(p), ','), c.volume) << c.x << " x " << c.y << " x " << c.z;
    }
    TRoomProject p{};
    p.RoomX = 5000;
    p.RoomY = 4000;
    EXPECT_EQ(FormatFixed42(FloorAreaM2(p), '.'), "20.00");
}

}  // namespace
}  // namespace zv
