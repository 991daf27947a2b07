// The rules a project's values follow (shared by the window's fields and the batch tool) and the
// length of the microphone list a loaded project shows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "model/project_rules.h"
#include "strings/string_consts.h"

namespace zv {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(ProjectRules, ValuesAtAndBeyondTheirLimits) {
    const struct {
        double Value;
        bool Size, Reflect, Speed;
    } cases[] = {
        {0.0, true, true, false},       {-0.0, true, true, false},  {0.99, true, true, true},
        {0.9900001, true, false, true}, {1e12, true, false, true},  {-1e-9, false, false, false},
        {343.0, true, false, true},     {Inf, false, false, false}, {-Inf, false, false, false},
        {NaN, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(RoomSizeAllowed(c.Value), c.Size);
        EXPECT_EQ(ReflectAllowed(c.Value), c.Reflect);
        EXPECT_EQ(SpeedSoundAllowed(c.Value), c.Speed);
    }
}

TEST(ProjectRules, TheFirstRefusedValueIsNamedWithItsRule) {
    auto sound = [] {
        TRoomProject p{};
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        p.Reflect = 0.5;
        for (double& w : p.ReflW) {
            w = 0.5;
        }
        return p;
    };
    EXPECT_EQ(FindProjectValueFault(sound(), 343).What, nullptr);
    const struct {
        void (*Spoil)(TRoomProject&, double&);
        const char* What;
        const char* Rule;
    } cases[] = {
        {[](TRoomProject& p, double&) { p.RoomY = -1; }, "room depth (y)", str::RoomSizeRule},
        {[](TRoomProject& p, double&) { p.ReflW[WallBottom] = 1; }, "bottom wall", str::ReflectRule},
        {[](TRoomProject& p, double&) { p.ReflW[WallRight] = NaN; }, "right wall", str::ReflectRule},
        {[](TRoomProject& p, double&) { p.Reflect = -0.5; }, "reflection coefficient", str::ReflectRule},
        {[](TRoomProject&, double& c) { c = 0; }, "speed of sound", str::SpeedSoundRule},
        // Several faults: the room comes first.
        {[](TRoomProject& p, double& c) {
             p.RoomZ = -Inf;
             c = 0;
         },
         "room height (z)", str::RoomSizeRule},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TRoomProject p = sound();
        double speed = 343;
        c.Spoil(p, speed);
        const TProjectValueFault f = FindProjectValueFault(p, speed);
        ASSERT_NE(f.What, nullptr);
        EXPECT_STREQ(f.What, c.What);
        EXPECT_STREQ(f.Rule, c.Rule);  // the texts: sanitizer builds do not merge equal literals
    }
}

// The list reaches the last microphone with a position; one at the origin before it is listed,
// one at the origin after it is not; the first is always listed.
TEST(ProjectRules, ListedMicrophonesReachTheLastPlacedOne) {
    const struct {
        const char* Name;
        std::vector<std::pair<int, TMicrophone>> Placed;
        int Listed;
    } cases[] = {
        {"empty project", {}, 1},
        {"only the first", {{0, {100, 100, 100}}}, 1},
        {"gap at the origin", {{0, {100, 100, 100}}, {3, {1, 0, 0}}}, 4},
        {"last slot", {{31, {0, 0, 5}}}, 32},
        {"coordinates summing to zero", {{0, {1, 1, 1}}, {2, {-1, 1, 0}}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRoomProject p{};
        for (const auto& [index, mic] : c.Placed) {
            p.Mic[index] = mic;
        }
        EXPECT_EQ(ListedMicrophones(p), c.Listed);
    }
}

}  // namespace
}  // namespace zv
