// The sample projects in examples/: they load, the batch tool computes their configured slots,
// and the committed files are what the generator builds today.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "examples/sample_projects.h"
#include "service/project_file.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

const fs::path ExamplesDir = ZV_EXAMPLES_DIR;

std::vector<fs::path> ExampleFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(ExamplesDir)) {
        if (entry.path().extension() == ".zvproj") {
            files.push_back(entry.path());
        }
    }
    return files;
}

// The microphone slot (1..32) of list entry `entry` (1..32): the list holds every slot up to the
// last present microphone, so entries and slots coincide.
int MicSlotOfEntry(int entry) {
    return entry;
}

TEST(Examples, EveryExampleLoadsAndTheBatchToolRecomputesItsStoredCurve) {
    const auto files = ExampleFiles();
    ASSERT_FALSE(files.empty()) << ExamplesDir;
    for (const fs::path& path : files) {
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(ReadProjectFile(path, bytes), TReadStatus::Read) << path;
        const TProjectLoadResult r = DecodeProject(bytes);
        ASSERT_EQ(r.Status, TLoadStatus::Loaded) << path;
        ASSERT_EQ(r.Layout, TFileLayout::Simple) << path;
        ASSERT_TRUE(r.Data->FreqResp) << path;

        const TAfcSlotRecord* first = nullptr;
        for (const TAfcSlotRecord& slot : r.Data->FreqResp->Slots) {
            if (slot.GroupChoice > 0 && slot.MicChoice > 0) {
                first = &slot;
                break;
            }
        }
        ASSERT_NE(first, nullptr) << path << " sets up no AFC slot";
        const int mic = MicSlotOfEntry(first->MicChoice);
        ASSERT_GT(mic, 0) << path << " lists no microphone entry " << first->MicChoice;
        ASSERT_EQ(first->State, TSlotResult::Current) << path << " stores no curve";
        std::ostringstream out, err;
        ASSERT_EQ(RunCli({"afc", path.string(), "--group", std::to_string(first->GroupChoice), "--mic",
                          std::to_string(mic)},
                         out, err),
                  CliDone)
            << path << "\n"
            << err.str();
        // The batch tool's fast kernel agrees with the stored reference curve to 1e-6 dB.
        std::istringstream csv(out.str());
        std::string line;
        std::getline(csv, line);
        std::size_t row = 0;
        while (std::getline(csv, line)) {
            std::istringstream fields(line);
            std::string index, freq, level;
            std::getline(fields, index, ',');
            std::getline(fields, freq, ',');
            std::getline(fields, level, ',');
            ASSERT_LT(row, first->AfcLevel.size());
            EXPECT_NEAR(std::stod(level), first->AfcLevel[row], 1e-6) << path << " row " << row;
            ++row;
        }
        EXPECT_EQ(row, first->AfcLevel.size()) << path;
    }
}

// What the window would refuse to take as input must not be in a sample either.
TEST(Examples, SamplesKeepTheirElementsInsideTheRoomAndTheirWallsInRange) {
    for (const auto& sample : examples::SampleProjects()) {
        const TRoomProject& p = sample.File.Project;
        const auto inside = [&](double x, double y, double z) {
            return x >= 0 && x <= p.RoomX && y >= 0 && y <= p.RoomY && z >= 0 && z <= p.RoomZ;
        };
        for (int g = 0; g < NumGroups; ++g) {
            for (int i = 0; i < MaxLoudspeakers; ++i) {
                const TLoudspeaker& s = p.LS[i][g];
                EXPECT_TRUE(inside(s.X, s.Y, s.Z))
                    << sample.FileName << " LS " << i + 1 << " group " << g + 1;
                EXPECT_GE(s.Delay, 0) << sample.FileName << " LS " << i + 1 << " group " << g + 1;
            }
        }
        for (int m = 0; m < MaxMicrophones; ++m) {
            EXPECT_TRUE(inside(p.Mic[m].X, p.Mic[m].Y, p.Mic[m].Z)) << sample.FileName << " Mic " << m + 1;
        }
        for (double w : p.ReflW) {
            EXPECT_TRUE(w >= 0 && w <= 0.99) << sample.FileName << " wall " << w;
        }
    }
}

TEST(Examples, CommittedFilesMatchTheGenerator) {
    for (const auto& sample : examples::SampleProjects()) {
        std::vector<std::uint8_t> committed;
        ASSERT_EQ(ReadProjectFile(ExamplesDir / sample.FileName, committed), TReadStatus::Read)
            << sample.FileName << " is missing; run make_examples";
        EXPECT_TRUE(committed == EncodeProject(sample.File))
            << sample.FileName << " is out of date; run make_examples";
    }
}

}  // namespace
}  // namespace zv
