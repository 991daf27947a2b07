#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli.h"
#include "engine/freq_grid.h"
#include "service/project_file.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zv_cli_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        file_.Project.RoomX = 5000;
        file_.Project.RoomY = 4000;
        file_.Project.RoomZ = 3000;
        file_.Project.LS[0][0] = {1000, 2000, 1500, 1.0, 0.0};
        file_.Project.LS[0][1] = {1000, 2000, 1500, 2.0, 0.0};
        file_.Project.Mic[0] = {2000, 2000, 1500};
        file_.SpeedSound = 343;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const TProjectFile& f, const std::string& name = "room.zvproj") {
        const fs::path path = dir_ / name;
        const auto bytes = EncodeProject(f);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path.string();
    }

    int Run(std::vector<std::string> args, bool showProgress = false) {
        out_.str("");
        err_.str("");
        out_.clear();
        return RunCli(args, out_, err_, showProgress);
    }

    // Data rows of a CSV text as fields, after its header line.
    static std::vector<std::vector<std::string>> Rows(
        const std::string& csv, const std::string& header = "index,freq_hz,level_db,phase_rad") {
        std::vector<std::vector<std::string>> rows;
        std::istringstream in(csv);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, header);
        while (std::getline(in, line)) {
            std::vector<std::string> fields;
            std::istringstream l(line);
            std::string f;
            while (std::getline(l, f, ',')) {
                fields.push_back(f);
            }
            rows.push_back(fields);
        }
        return rows;
    }

    fs::path dir_;
    TProjectFile file_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(CliTest, BadUsageExitsWith2) {
    const std::string path = Write(file_);
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", path},
        {"afc", path, "--mic", "1"},
        {"afc", path, "--group", "5", "--mic", "1"},
        {"afc", path, "--group", "1", "--mic", "0"},
        {"afc", path, "--group", "x", "--mic", "1"},
        {"afc", path, "--group", "1", "--mic", "1", "--points", "1001"},
        {"afc", path, "--group", "1", "--mic", "1", "--lo", "500", "--hi", "20"},
        {"afc", path, "--group", "1", "--mic", "1", "--spacing", "log"},
        {"afc", path, "--group", "1", "--mic", "1", "--bogus", "1"},
        {"afc", path, "--group"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Run(args), CliBadUsage) << (args.empty() ? "" : args[0]) << " " << args.size();
    }
}

TEST_F(CliTest, UnreadableOrForeignFilesExitWith4) {
    const fs::path junk = dir_ / "junk.zvproj";
    std::ofstream(junk) << "hello";
    for (const std::string& path : {(dir_ / "missing.zvproj").string(), junk.string()}) {
        EXPECT_EQ(Run({"info", path}), CliUnreadable) << path;
        EXPECT_EQ(Run({"afc", path, "--group", "1", "--mic", "1"}), CliUnreadable) << path;
        EXPECT_FALSE(err_.str().empty());
    }
}

TEST_F(CliTest, InfoPrintsTheProjectAsJson) {
    ASSERT_EQ(Run({"info", Write(file_)}), CliDone);
    const std::string json = out_.str();
    for (const char* piece : {"\"room_mm\"", "\"x\": 5000", "\"speed_of_sound_m_s\": 343", "\"amp\": 2",
                              "\"microphones\"", "\"walls\""}) {
        EXPECT_NE(json.find(piece), std::string::npos) << piece << "\n" << json;
    }
}

TEST_F(CliTest, AfcWritesOneRowPerGridPointWithTheEnginesLevels) {
    const std::string path = Write(file_);
    ASSERT_EQ(Run({"afc", path, "--group", "2", "--mic", "1"}, true), CliDone) << err_.str();
    const auto rows = Rows(out_.str());
    ASSERT_EQ(rows.size(), 401u);  // default grid without a stored one
    EXPECT_EQ(rows[1][1], "11.225");
    EXPECT_EQ(rows[400][1], "500");
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 4u);
        // Bare walls, amplitude 2 at 1000 mm: 20 log10 2 at every frequency.
        EXPECT_NEAR(std::stod(r[2]), 20 * std::log10(2.0), 1e-9);
    }
    EXPECT_NE(err_.str().find("100%"), std::string::npos);
}

TEST_F(CliTest, AfcUsesTheStoredGridUnlessToldOtherwise) {
    TFreqRespSection section;
    section.FreqTable.resize(101);
    BuildFreqGrid(20, 300, 100, true, section.FreqTable.data());
    section.SeriesKind = 1;
    file_.FreqResp = section;
    const std::string path = Write(file_);
    const std::string csv = (dir_ / "out.csv").string();

    ASSERT_EQ(Run({"afc", path, "--group", "1", "--mic", "1", "--csv", csv}), CliDone) << err_.str();
    std::ifstream in(csv);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto rows = Rows(text);
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_EQ(std::stod(rows[37][1]), section.FreqTable[37]);  // written exactly

    ASSERT_EQ(Run({"afc", path, "--group", "1", "--mic", "1", "--points", "200", "--spacing", "linear"}),
              CliDone);
    rows = Rows(out_.str());
    ASSERT_EQ(rows.size(), 201u);
    EXPECT_EQ(rows[0][1], "20");
    EXPECT_EQ(rows[1][1], "21.4");
}

TEST_F(CliTest, ARefusedComputationExitsWith3AndSaysWhy) {
    const struct {
        double roomZ;
        const char* group;
        const char* status;
    } cases[] = {{0.0, "1", "Комн???"}, {3000.0, "3", "Нет ГГ"}};
    for (const auto& c : cases) {
        file_.Project.RoomZ = c.roomZ;
        EXPECT_EQ(Run({"afc", Write(file_), "--group", c.group, "--mic", "1"}), CliRefused);
        EXPECT_NE(err_.str().find(c.status), std::string::npos) << err_.str();
        EXPECT_TRUE(out_.str().empty());
    }
}

// --- map ---------------------------------------------------------------------------------------

constexpr const char* MapHeader = "column,row,x_mm,y_mm,z_mm,level_db";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

TEST_F(CliTest, MapOutputThatCannotBeWrittenExitsWith4) {
    const std::string path = Write(file_);
    const std::string nowhere = (dir_ / "missing" / "out").string();
    for (const char* option : {"--png", "--csv"}) {
        EXPECT_EQ(Run({"map", path, "--group", "1", "--freq", "100", "--shift", "1500", option, nowhere}),
                  CliUnreadable)
            << option;
        EXPECT_NE(err_.str().find(nowhere), std::string::npos) << err_.str();
    }
}

TEST_F(CliTest, MapRefusalExitsWith3AndSaysWhy) {
    const struct {
        double roomZ;
        const char* group;
        const char* status;
    } cases[] = {{0.0, "1", "Размеры"}, {3000.0, "3", "Нет ГГ"}};
    for (const auto& c : cases) {
        file_.Project.RoomZ = c.roomZ;
        EXPECT_EQ(Run({"map", Write(file_), "--group", c.group, "--freq", "100", "--shift", "1000"}),
                  CliRefused);
        EXPECT_NE(err_.str().find(c.status), std::string::npos) << err_.str();
        EXPECT_TRUE(out_.str().empty());
    }
}

}  // namespace
}  // namespace zv
