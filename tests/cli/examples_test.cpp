// The sample projects in examples/: they load, the batch tool computes their configured slots,
// and the committed files are what the generator builds today.
#include <gtest/gtest.h>

#include <cmath>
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

// How many microphone entries the window lists for a project: every slot up to the last present
// microphone (one not at the origin); the first is always listed. Entry k is microphone slot k.
int ListedMicrophones(const TRoomProject& p) {
    int listed = 1;
    for (int m = 1; m < MaxMicrophones; ++m) {
        if (p.Mic[m].X + p.Mic[m].Y + p.Mic[m].Z > 0) {
            listed = m + 1;
        }
    }
    return listed;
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
        // A slot on a microphone entry the window does not list would come up on "-" when opened.
        const int listed = ListedMicrophones(r.Data->Project);
        for (const TAfcSlotRecord& slot : r.Data->FreqResp->Slots) {
            EXPECT_LE(slot.MicChoice, listed)
                << path << " picks a microphone entry beyond the " << listed << " the window lists";
        }
        const int mic = first->MicChoice;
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

// The stored curves come from the reference kernel, which forms wall powers, levels and phases with
// glibc's long double exp, log and atan, that is with the x87 instructions F2XM1, FYL2X and FPATAN.
// Their last extended bit is not specified, and processors of different makers disagree on it. Where
// an extended result lies within a few extended ulps of the midpoint between two doubles, the stored
// double flips by one ulp, and by a few ulps near 0 dB, where the "+ 60" of the level cancels most of
// the logarithm: between an AMD Zen 4 and an Intel Xeon, 12 of the 4411 stored levels of the samples
// differ, by at most 4.5e-16 dB, and no phase or extreme does. A last-bit difference in a wall power
// would move a sum by about one ulp of one path, still many orders below the tolerance even at a deep
// null. Any change of a sample's setup or of what the kernel computes moves a curve by far more (a
// millimetre moves a phase at 500 Hz by 9e-3 rad). So the curves and their extremes are held to
// 1e-9 dB and 1e-9 rad, and everything else in the file byte for byte.
constexpr double CurveTolerance = 1e-9;

// Checks that `stored` is `fresh` within CurveTolerance; reports the worst point only.
void ExpectCurveNear(const std::vector<double>& stored, const std::vector<double>& fresh, const char* what) {
    ASSERT_EQ(stored.size(), fresh.size()) << what;
    std::size_t worst = 0;
    double worstDiff = 0.0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const double diff = std::fabs(stored[i] - fresh[i]);
        if (!(diff <= worstDiff)) {  // NaN counts as worst
            worst = i;
            worstDiff = diff;
        }
    }
    if (!stored.empty()) {
        EXPECT_NEAR(stored[worst], fresh[worst], CurveTolerance) << what << " at index " << worst;
    }
}

TEST(Examples, CommittedFilesMatchTheGenerator) {
    for (const auto& sample : examples::SampleProjects()) {
        SCOPED_TRACE(sample.FileName);
        std::vector<std::uint8_t> committed;
        ASSERT_EQ(ReadProjectFile(ExamplesDir / sample.FileName, committed), TReadStatus::Read)
            << "missing; run make_examples";
        const TProjectLoadResult loaded = DecodeProject(committed);
        ASSERT_EQ(loaded.Status, TLoadStatus::Loaded);
        const TProjectFile& stored = *loaded.Data;
        TProjectFile expected = sample.File;
        ASSERT_TRUE(stored.FreqResp && expected.FreqResp) << "the samples store their AFC panel";
        for (int n = 0; n < NumSlots; ++n) {
            SCOPED_TRACE("slot " + std::to_string(n + 1));
            const TAfcSlotRecord& s = stored.FreqResp->Slots[n];
            TAfcSlotRecord& e = expected.FreqResp->Slots[n];
            if (s.State != e.State || e.State == TSlotResult::None) {
                continue;  // the byte comparison below reports it
            }
            ExpectCurveNear(s.AfcLevel, e.AfcLevel, "level");
            ExpectCurveNear(s.AfcPhase, e.AfcPhase, "phase");
            EXPECT_NEAR(s.AfcMax, e.AfcMax, CurveTolerance) << "maximum";
            EXPECT_NEAR(s.AfcMin, e.AfcMin, CurveTolerance) << "minimum";
            // Within the tolerance the stored values stand; the rest must match exactly.
            e.AfcLevel = s.AfcLevel;
            e.AfcPhase = s.AfcPhase;
            e.AfcMax = s.AfcMax;
            e.AfcMin = s.AfcMin;
        }
        EXPECT_TRUE(committed == EncodeProject(expected)) << "out of date; run make_examples";
    }
}

}  // namespace
}  // namespace zv
