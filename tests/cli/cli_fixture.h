// The batch tool's tests: a folder of their own, a sample project and the captured output.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "service/project_file.h"

namespace zv::testing {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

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

    // A 5000 x 4000 x 3000 mm room with every wall at `wall`, one loudspeaker in group 1 at
    // (600, 500, 400) mm and microphone 1 at (3100, 2600, 1200) mm; 343 m/s.
    static TProjectFile OneLoudspeakerRoom(double wall) {
        TProjectFile f;
        f.Project.RoomX = 5000;
        f.Project.RoomY = 4000;
        f.Project.RoomZ = 3000;
        f.Project.LS[0][0] = {600, 500, 400, 1.0, 0.0};
        f.Project.Mic[0] = {3100, 2600, 1200};
        std::fill(std::begin(f.Project.ReflW), std::end(f.Project.ReflW), wall);
        f.Project.Reflect = wall;
        f.SpeedSound = 343;
        return f;
    }

    // A stored grid of 20, 60 and 100 Hz with current results in AFC slot 1 (group `first`, 1-based)
    // and slot 2 (group `second`), both at microphone 1.
    static TFreqRespSection TwoStoredSlots(int first, int second) {
        TFreqRespSection section;
        section.FreqTable = {20, 60, 100};
        for (int slot = 0; slot < 2; ++slot) {
            TAfcSlotRecord& r = section.Slots[static_cast<std::size_t>(slot)];
            r.Shown = true;
            r.GroupChoice = slot == 0 ? first : second;
            r.MicChoice = 1;
            r.State = TSlotResult::Current;
            r.AfcLevel = {60, 61, 62};
            r.AfcPhase = {0, 0, 0};
            r.AfcMax = 62;
            r.AfcMin = 60;
        }
        return section;
    }

    fs::path dir_;
    TProjectFile file_;
    std::ostringstream out_;
    std::ostringstream err_;
};

}  // namespace zv::testing
