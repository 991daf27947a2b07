// The batch tool's tests: a folder of their own, a sample project and the captured output.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

    fs::path dir_;
    TProjectFile file_;
    std::ostringstream out_;
    std::ostringstream err_;
};

}  // namespace zv::testing
