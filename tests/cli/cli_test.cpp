#include <gtest/gtest.h>

#include <unistd.h>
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

    int Run(std::vector<std::string> args) {
        out_.str("");
        err_.str("");
        return RunCli(args, out_, err_);
    }

    // Data rows of a CSV text as fields.
    static std::vector<std::vector<std::string>> Rows(const std::string& csv) {
        std::vector<std::vector<std::string>> rows;
        std::istringstream in(csv);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "index,freq_hz,level_db,phase_rad");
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
    ASSERT_EQ(Run({"afc", path, "--group", "2", "--mic", "1"}), CliDone) << err_.str();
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

}  // namespace
}  // namespace zv
