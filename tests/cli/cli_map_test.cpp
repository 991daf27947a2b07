// The batch tool's map command.
#include <QImage>

#include <cmath>

#include "tests/cli/cli_fixture.h"

namespace zv::testing {
namespace {

constexpr const char* MapHeader = "column,row,x_mm,y_mm,z_mm,level_db";

TEST_F(CliTest, MapBadUsageExitsWith2) {
    const std::string path = Write(file_);  // 5000 x 4000 x 3000 mm
    const std::vector<std::string> base = {"map", path, "--group", "1", "--freq", "100", "--shift", "1500"};
    const std::vector<std::vector<std::string>> missing = {
        {"map", path, "--freq", "100", "--shift", "1500"},
        {"map", path, "--group", "1", "--shift", "1500"},
        {"map", path, "--group", "1", "--freq", "100"},
    };
    // Each appended to the base, whose values the later ones replace.
    const std::vector<std::vector<std::string>> wrong = {
        {"--group", "0"},
        {"--group", "5"},
        {"--freq", "0"},
        {"--freq", "-50"},
        {"--freq", "inf"},
        {"--freq", "nan"},
        {"--freq", "1e400"},
        {"--freq", "100Hz"},
        {"--shift", "-1"},
        {"--shift", "3000.5"},  // above the height
        {"--shift", "nan"},
        {"--orientation", "front", "--shift", "4001"},     // above the depth
        {"--orientation", "side", "--shift", "5000.001"},  // above the width
        {"--orientation", "vertical"},
        {"--points", "4000"},
        {"--points", "0"},
        {"--points", "many"},
        {"--palette", "rainbow"},
        {"--palette", "контраст"},
        {"--palette", "Contrast"},
        {"--scale", "20:-20"},
        {"--scale", "5:5"},
        {"--scale", "a:b"},
        {"--scale", "10"},
        {"--scale", "-20:"},
        {"--scale", "1:2:3"},
        {"--scale", "nan:20"},
        {"--mic", "1"},
        {"--png"},
    };
    for (const auto& args : missing) {
        EXPECT_EQ(Run(args), CliBadUsage) << args[2] << " " << args[4];
    }
    for (const auto& extra : wrong) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(Run(args), CliBadUsage) << extra[0] << " " << (extra.size() > 1 ? extra[1] : "");
        EXPECT_NE(err_.str().find("usage:"), std::string::npos);
        EXPECT_TRUE(out_.str().empty());
    }
}

TEST_F(CliTest, MapTakesShiftsFromWallToWall) {
    const std::string path = Write(file_);
    const struct {
        const char* orientation;
        const char* shift;
    } cases[] = {
        {"horizontal", "0"}, {"horizontal", "3000"}, {"front", "4000"}, {"side", "5000"}, {"side", "0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Run({"map", path, "--group", "1", "--freq", "100", "--shift", c.shift, "--orientation",
                       c.orientation, "--points", "1000"}),
                  CliDone)
            << c.orientation << " " << c.shift << "\n"
            << err_.str();
    }
}

// With every wall at 0 only the direct sound arrives: a source of amplitude 1 gives
// 20 log10(1000 mm / d) at distance d (10 mm floor). The table's sine and cosine pair has a
// magnitude within a few ulps of 1, so the levels agree far better than the 1e-9 dB asked.
TEST_F(CliTest, MapLevelsFollowTheDirectSoundOnEveryPlane) {
    file_.Project.LS[0][0] = {2500, 2000, 2000, 1.0, 0.0};
    const std::string path = Write(file_);
    const struct {
        const char* orientation;
        const char* shift;
        int across;  // CSV field holding the shift
    } cases[] = {{"horizontal", "1000", 4}, {"front", "1250.5", 3}, {"side", "4000", 2}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run({"map", path, "--group", "1", "--freq", "237.5", "--shift", c.shift, "--orientation",
                       c.orientation}),
                  CliDone)
            << err_.str();
        const auto rows = Rows(out_.str(), MapHeader);
        ASSERT_FALSE(rows.empty());
        for (const auto& r : rows) {
            ASSERT_EQ(r.size(), 6u);
            const double x = std::stod(r[2]), y = std::stod(r[3]), z = std::stod(r[4]);
            EXPECT_EQ(r[c.across], c.shift);
            const double d = std::hypot(x - 2500, y - 2000, z - 2000);
            EXPECT_NEAR(std::stod(r[5]), 20 * std::log10(1000 / std::max(d, 10.0)), 1e-9)
                << c.orientation << " at " << r[0] << "," << r[1];
        }
    }
    // Column 38 of 77 and row 30 of 61 lie exactly under the source, 1000 mm below it.
    ASSERT_EQ(Run({"map", path, "--group", "1", "--freq", "100", "--shift", "1000"}), CliDone);
    const auto rows = Rows(out_.str(), MapHeader);
    ASSERT_EQ(rows.size(), 77u * 61u);
    const auto& below = rows[38 * 61 + 30];
    EXPECT_EQ(std::vector<std::string>(below.begin(), below.end() - 1),
              (std::vector<std::string>{"38", "30", "2500", "2000", "1000"}));
    EXPECT_NEAR(std::stod(below[5]), 0.0, 1e-12);
}

TEST_F(CliTest, MapWritesTheWindowsGridColumnByColumn) {
    file_.Project.RoomX = 6000;
    const std::string path = Write(file_);
    const std::string csv = (dir_ / "map.csv").string();
    const struct {
        const char* orientation;
        int columns, rows;
        double lastX, lastY, lastZ;  // the point of the last column and row
    } cases[] = {{"horizontal", 84, 56, 6000, 4000, 1500},
                 {"front", 97, 48, 6000, 1500, 0},
                 {"side", 79, 59, 1500, 0, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run({"map", path, "--group", "1", "--freq", "50", "--shift", "1500", "--orientation",
                       c.orientation, "--csv", csv}),
                  CliDone)
            << err_.str();
        EXPECT_TRUE(out_.str().empty());
        const auto rows = Rows(ReadText(csv), MapHeader);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.columns * c.rows)) << c.orientation;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            ASSERT_EQ(std::stoi(rows[k][0]), static_cast<int>(k) / c.rows) << c.orientation << " " << k;
            ASSERT_EQ(std::stoi(rows[k][1]), static_cast<int>(k) % c.rows) << c.orientation << " " << k;
        }
        const auto& last = rows.back();
        EXPECT_EQ(std::stod(last[2]), c.lastX) << c.orientation;
        EXPECT_EQ(std::stod(last[3]), c.lastY) << c.orientation;
        EXPECT_EQ(std::stod(last[4]), c.lastZ) << c.orientation;
    }
}

TEST_F(CliTest, MapPaintsThePngWithThePaletteAndScale) {
    // The source 1000 mm above pixel (38, 30) of the 77 x 61 grid; every other point is farther.
    file_.Project.LS[0][0] = {2500, 2000, 2000, 1.0, 0.0};
    const std::string path = Write(file_);
    const std::string png = (dir_ / "map.png").string();
    const struct {
        const char* palette;  // nullptr: the default
        const char* scale;    // nullptr: the default -20:20
        bool everyPixel;      // else only pixel (38, 30), at 0 dB
        QRgb colour;
    } cases[] = {
        {"hot-metal", "-100:-50", true, qRgb(255, 255, 254)},      // all above the top: entry 2047
        {"Горячий металл", "-30:-11", true, qRgb(255, 255, 254)},  // -10.5 dB at least
        {"grey", "0.5:10", true, qRgb(0, 0, 0)},                   // all below the bottom: black
        {nullptr, nullptr, false, qRgb(0, 255, 255)},              // 0 dB is entry 1024, key 4
        {"Контраст", nullptr, false, qRgb(0, 255, 255)},
        {"tarnish", nullptr, false, qRgb(204, 34, 34)},
        {"Серый", nullptr, false, qRgb(128, 128, 128)},
        {"Побежалость", "-20:-5", false, qRgb(255, 255, 254)},  // above the top
        {"contrast", "-25:15", false, qRgb(0, 136, 0)},         // 0 dB is entry 1280, key 5
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"map", path,      "--group", "1",     "--freq",
                                         "80",  "--shift", "1000",    "--png", png};
        if (c.palette) {
            args.insert(args.end(), {"--palette", c.palette});
        }
        if (c.scale) {
            args.insert(args.end(), {"--scale", c.scale});
        }
        fs::remove(png);
        ASSERT_EQ(Run(args), CliDone) << err_.str();
        EXPECT_TRUE(out_.str().empty());
        const QImage image(QString::fromStdString(png));
        ASSERT_EQ(image.size(), QSize(77, 61)) << c.palette;
        if (c.everyPixel) {
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    ASSERT_EQ(image.pixel(x, y), c.colour) << c.palette << " " << x << "," << y;
                }
            }
        } else {
            EXPECT_EQ(image.pixel(38, 30), c.colour) << (c.palette ? c.palette : "default");
        }
    }
}

}  // namespace
}  // namespace zv::testing
