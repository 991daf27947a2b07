// zelvaton-cli modes and the reverberation figures of info.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli.h"
#include "engine/freq_grid.h"
#include "service/project_file.h"
#include "strings/string_consts.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// A 5 x 4 x 3 m room at 343 m/s with every wall at R = 0.5. Hand-worked (see the room-mode tests
// of the tuning library): Sabine 0.137118 s, Eyring 0.074182 s, Schroeder 70.324 Hz; modes to
// 70 Hz: 34.3 (1,0,0), 42.875 (0,1,0), 54.9068 (1,1,0), 57.1667 (0,0,1), 66.6672 (1,0,1), 68.6 (2,0,0).
class ModesCli : public ::testing::Test {
  protected:
    // Each test runs on its own fixture object, so a test may change file_ freely without
    // affecting the next one. The directory name joins the process id and the test name, so tests
    // that run at the same time in separate processes do not share files.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zv_modes_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        file_.Project.RoomX = 5000;
        file_.Project.RoomY = 4000;
        file_.Project.RoomZ = 3000;
        for (double& w : file_.Project.ReflW) {
            w = 0.5;
        }
        file_.SpeedSound = 343;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The file name is fixed, so a second call in the same test replaces the first project. A test
    // that needs two projects side by side must write the other one under its own name.
    std::string Write(const TProjectFile& f) {
        const fs::path path = dir_ / "room.zvproj";
        const auto bytes = EncodeProject(f);
        // The stream is a temporary that closes at the end of this statement. The bytes are
        // therefore on disk before the command opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path.string();
    }
    // Both streams are emptied first, so out_ and err_ hold the text of the latest run alone.
    // Anything needed from an earlier run has to be copied before the next call.
    int Run(std::vector<std::string> args) {
        out_.str("");
        err_.str("");
        return RunCli(args, out_, err_, false);
    }
    // Parses whatever the latest Run printed. Text that is not a JSON object gives an empty
    // object, whose fields then read as 0 or as an empty string, so check the exit code before
    // trusting a value.
    QJsonObject Json() const {
        return QJsonDocument::fromJson(QByteArray::fromStdString(out_.str())).object();
    }

    fs::path dir_;
    TProjectFile file_;
    std::ostringstream out_;
    std::ostringstream err_;
};

struct ExpectedMode {
    int Nx, Ny, Nz;
    const char* Kind;
    double FreqHz;
};
// Ascending by frequency, the order in which both the JSON and the CSV test expect the rows. Each
// value is 343/2 * sqrt((nx/5)^2 + (ny/4)^2 + (nz/3)^2): (1,1,0) gives 171.5 * sqrt(0.04 + 0.0625)
// = 54.9068. The next mode, (0,1,1), lies at 71.46 Hz, so a top of 70 Hz cuts the list after six.
const ExpectedMode ModesTo70[] = {
    {1, 0, 0, "axial", 34.3},    {0, 1, 0, "axial", 42.875},       {1, 1, 0, "tangential", 54.9068},
    {0, 0, 1, "axial", 57.1667}, {1, 0, 1, "tangential", 66.6672}, {2, 0, 0, "axial", 68.6},
};

TEST_F(ModesCli, JsonListsTheModesAndBothReverberationTimes) {
    const std::string path = Write(file_);
    ASSERT_EQ(Run({"modes", path, "--hi", "70", "--json"}), CliDone) << err_.str();
    const QJsonObject root = Json();
    EXPECT_EQ(root["hi_hz"].toDouble(), 70.0);
    const QJsonArray modes = root["modes"].toArray();
    // Must stop the test on a mismatch, since the loop indexes ModesTo70 by the number of modes
    // received.
    ASSERT_EQ(modes.size(), static_cast<qsizetype>(std::size(ModesTo70)));
    for (qsizetype i = 0; i < modes.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject m = modes[i].toObject();
        const ExpectedMode& e = ModesTo70[i];
        EXPECT_EQ(m["nx"].toInt(), e.Nx);
        EXPECT_EQ(m["ny"].toInt(), e.Ny);
        EXPECT_EQ(m["nz"].toInt(), e.Nz);
        EXPECT_EQ(m["kind"].toString().toStdString(), e.Kind);
        EXPECT_NEAR(m["freq_hz"].toDouble(), e.FreqHz, 1e-3);  // hand values carry 4 decimals
    }
    // The expected values carry six significant digits.
    EXPECT_NEAR(root["rt60_sabine_s"].toDouble(), 0.137118, 1e-6);
    EXPECT_NEAR(root["rt60_eyring_s"].toDouble(), 0.074182, 1e-6);
    // Follows from the Eyring time, not the Sabine one: 2000 * sqrt(0.074182 / 60 m3) = 70.324.
    EXPECT_NEAR(root["schroeder_hz"].toDouble(), 70.324, 1e-3);
    // The surface is 2 (5*4 + 5*3 + 4*3) = 94 m2 and each wall absorbs 1 - 0.5^2 = 0.75 of the
    // energy, which makes 70.5.
    EXPECT_NEAR(root["absorption_m2"].toDouble(), 70.5, 1e-9);
    EXPECT_NE(root["note"].toString().indexOf("1 - R^2"), -1);
}

TEST_F(ModesCli, CsvGoesToTheFileAndTheSummaryToTheConsole) {
    const std::string path = Write(file_);
    const std::string csv = (dir_ / "modes.csv").string();
    ASSERT_EQ(Run({"modes", path, "--hi", "70", "--csv", csv}), CliDone) << err_.str();
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "nx,ny,nz,kind,freq_hz");
    for (const ExpectedMode& e : ModesTo70) {
        ASSERT_TRUE(std::getline(in, line));
        // The integers and the kind are compared as exact text, while the frequency after the last
        // comma is parsed and compared with a tolerance, so its number of digits is left open.
        const std::string prefix = std::to_string(e.Nx) + ',' + std::to_string(e.Ny) + ',' +
                                   std::to_string(e.Nz) + ',' + e.Kind + ',';
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        EXPECT_NEAR(std::stod(line.substr(prefix.size())), e.FreqHz, 1e-3);
    }
    // No seventh row may follow.
    EXPECT_FALSE(std::getline(in, line));
    const std::string summary = out_.str();
    EXPECT_NE(summary.find("1 - R^2"), std::string::npos) << summary;
    // The search text leaves out the last known digit, so it accepts 0.137118 and longer prints,
    // but not a value rounded to 0.13712.
    EXPECT_NE(summary.find("rt60_sabine_s 0.13711"), std::string::npos) << summary;
    EXPECT_NE(summary.find("rt60_eyring_s 0.07418"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("nx,ny,nz"), std::string::npos);
}

TEST_F(ModesCli, TheTopDefaultsToTheStoredGrid) {
    // A stored grid to 60 Hz: the modes to 60 Hz are the first four.
    TFreqRespSection& f = file_.FreqResp.emplace();
    // Sized before the call because BuildFreqGrid receives a bare pointer and cannot grow the
    // table.
    f.FreqTable.resize(101);
    BuildFreqGrid(10, 60, 100, false, f.FreqTable.data());
    ASSERT_EQ(Run({"modes", Write(file_), "--json"}), CliDone) << err_.str();
    EXPECT_EQ(Json()["hi_hz"].toDouble(), 60.0);
    // 57.1667 Hz is the last mode below 60, and the next one is at 66.6672.
    EXPECT_EQ(Json()["modes"].toArray().size(), 4);
    // Without a grid the window's default top of 500 Hz.
    file_.FreqResp.reset();
    ASSERT_EQ(Run({"modes", Write(file_), "--json"}), CliDone) << err_.str();
    EXPECT_EQ(Json()["hi_hz"].toDouble(), 500.0);
}

TEST_F(ModesCli, BadRequestsAreRefusedWithTheirExitCode) {
    const std::string good = Write(file_);
    const std::string csv = (dir_ / "no" / "such" / "modes.csv").string();
    TProjectFile flat = file_;
    flat.Project.RoomZ = 0;
    // Written by hand, because Write would put the flat room over the good project that the other
    // cases use.
    const fs::path flatPath = dir_ / "flat.zvproj";
    {
        const auto bytes = EncodeProject(flat);
        std::ofstream(flatPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const struct {
        std::vector<std::string> Args;
        int Code;
        std::string Says;
    } cases[] = {
        {{"modes", good, "--csv", (dir_ / "x.csv").string(), "--json"}, CliBadUsage, "exclude"},
        {{"modes", good, "--hi", "0"}, CliBadUsage, "--hi"},
        {{"modes", good, "--hi", "many"}, CliBadUsage, "hi"},
        {{"modes", good, "--hi", "1e9"}, CliRefused, "too many modes"},
        {{"modes", flatPath.string()}, CliRefused, str::StatusNoRoom},
        {{"modes", good, "--csv", csv}, CliUnreadable, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.back());
        EXPECT_EQ(Run(c.Args), c.Code);
        EXPECT_NE(err_.str().find(c.Says), std::string::npos) << err_.str();
    }
    EXPECT_FALSE(fs::exists(csv));
    // The refusal of --csv together with --json has to come before the output file is created.
    EXPECT_FALSE(fs::exists(dir_ / "x.csv"));
}

TEST_F(ModesCli, InfoReportsTheSameReverberation) {
    const std::string path = Write(file_);
    ASSERT_EQ(Run({"info", path}), CliDone) << err_.str();
    const QJsonObject reverb = Json()["reverberation"].toObject();
    EXPECT_NEAR(reverb["rt60_sabine_s"].toDouble(), 0.137118, 1e-6);
    EXPECT_NEAR(reverb["rt60_eyring_s"].toDouble(), 0.074182, 1e-6);
    EXPECT_NEAR(reverb["schroeder_hz"].toDouble(), 70.324, 1e-3);
    // A room that reflects everything has no finite time: the figures are null, not numbers.
    for (double& w : file_.Project.ReflW) {
        // With R = 1 the absorption 1 - R^2 is zero, so the reverberation time has no finite
        // value.
        w = 1.0;
    }
    ASSERT_EQ(Run({"info", Write(file_)}), CliDone) << err_.str();
    // A missing key would be undefined in Qt, not null, so this also demands that the field is
    // present.
    EXPECT_TRUE(Json()["reverberation"].toObject()["rt60_sabine_s"].isNull());
    EXPECT_TRUE(Json()["reverberation"].toObject()["schroeder_hz"].isNull());
}

}  // namespace
}  // namespace zv
