#include <gtest/gtest.h>

#include <cstring>

#include "model/app_state.h"
#include "platform/numbers.h"

namespace zv {
namespace {

TEST(ProjectRecord, LoudspeakerOfOneGroupIsIndependentOfTheOthers) {
    TRoomProject p{};
    p.LS[4][1].X = 123.0;  // loudspeaker 5 of group 2
    for (int g : {0, 2, 3}) {
        EXPECT_EQ(p.LS[4][g].X, 0.0) << "group " << g;
    }
    // The record's byte image puts the four group entries of one loudspeaker side by side.
    unsigned char bytes[sizeof p];
    std::memcpy(bytes, &p, sizeof p);
    double x;
    std::memcpy(&x, bytes + 32 + (4 * 4 + 1) * 40, sizeof x);
    EXPECT_EQ(x, 123.0);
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
