// zelvaton-cli burst: the CSV holds the engine's response sample for sample, the WAV file the
// same response scaled to +-1 at the sample rate asked for; bad command lines, refused
// computations and unwritable outputs end with their exit codes and leave no file.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli.h"
#include "engine/burst_compute.h"
#include "formats/burst.h"
#include "service/project_file.h"
#include "tests/cli/cli_fixture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Expected values come from a direct ComputeBurst call on the same room the command reads from its
// file, not from stored numbers. The tests therefore check the command's options, scaling and
// output, and stay valid when the engine's figures change.
class BurstCliTest : public testing::CliTest {
  protected:
    static TProjectFile Room() { return OneLoudspeakerRoom(0.4); }

    // The engine's own result for the room, group 1, microphone 1.
    static TBurstResult Expected(double freq, int periods, TBurstWave wave, double rate) {
        TBurstInput in;
        in.Project = Room().Project;
        // The speed of sound belongs to TProjectFile, not to the inner Project copied above, so it
        // is given separately. It must equal the one in the written file, or the exact comparisons
        // fail.
        in.SpeedSound = 343;
        in.FreqHz = freq;
        in.Periods = periods;
        in.Wave = wave;
        in.RateHz = rate;
        TBurstResult r;
        const std::atomic<bool> stop{false};
        // EXPECT, because an ASSERT returns without a value and cannot stand in a function that
        // returns a result.
        EXPECT_EQ(ComputeBurst(in, r, nullptr, stop), TBurstOutcome::Done);
        return r;
    }
};

TEST_F(BurstCliTest, WritesTheResponseAsCsvAndWav) {
    const std::string project = Write(Room(), "room.zvproj");
    ASSERT_EQ(Run({"burst", project, "--group", "1", "--mic", "1", "--freq", "70", "--periods", "5", "--wave",
                   "square", "--rate", "8000", "--csv", Path("b.csv"), "--wav", Path("b.wav")}),
              CliDone)
        << err_.str();
    const TBurstResult r = Expected(70, 5, TBurstWave::Square, 8000);
    std::ifstream csv(Path("b.csv"));
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line, "time_ms,pressure");
    std::size_t k = 0;
    for (; std::getline(csv, line); ++k) {
        const auto comma = line.find(',');
        // Checked before the row is used as an index: a CSV with too many rows ends the test here
        // instead of reading past the response.
        ASSERT_LT(k, r.Pressure.size());
        // Exact equality of doubles: the CSV must print enough digits for stod to give back the
        // very same value.
        ASSERT_EQ(std::stod(line.substr(0, comma)), r.TimeMs(k)) << line;
        ASSERT_EQ(std::stod(line.substr(comma + 1)), r.Pressure[k]) << line;
    }
    // Catches a CSV that ends early, which the loop alone would pass.
    EXPECT_EQ(k, r.Pressure.size());

    SF_INFO info{};
    SNDFILE* wav = sf_open(Path("b.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(info.samplerate, 8000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Must stop the test on a mismatch, since the buffer below is sized from the response while
    // the read asks for info.frames.
    ASSERT_EQ(info.frames, static_cast<sf_count_t>(r.Pressure.size()));
    std::vector<float> samples(r.Pressure.size());
    ASSERT_EQ(sf_readf_float(wav, samples.data(), info.frames), info.frames);
    // Copied into a string before sf_close, as the returned text belongs to the open file.
    const std::string comment = sf_get_string(wav, SF_STR_COMMENT);
    sf_close(wav);
    EXPECT_EQ(comment, BurstWavComment(r, "square 70 Hz, 5 periods"));
    // The command also reports on the error stream the comment it stores in the file.
    EXPECT_NE(err_.str().find(comment), std::string::npos);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A pressure of half the peak is stored as 0.5. The comparison allows the few last-place
        // units by which float rounding may differ.
        ASSERT_FLOAT_EQ(samples[i], static_cast<float>(r.Pressure[i] / r.Peak)) << i;
    }
    EXPECT_FALSE(fs::exists(Path("b.wav.part")));
}

TEST_F(BurstCliTest, WithoutOutputFilesTheCsvGoesToStandardOutput) {
    const std::string project = Write(Room(), "room.zvproj");
    ASSERT_EQ(Run({"burst", project, "--group", "1", "--mic", "1", "--freq", "100", "--periods", "2"}),
              CliDone)
        << err_.str();
    // Sine and rate 0 are what the command line above amounts to when --wave and --rate are left
    // out.
    const TBurstResult r = Expected(100, 2, TBurstWave::Sine, 0);
    std::vector<TBurstColumn> columns{{"pressure", &r}};
    EXPECT_EQ(out_.str(), BurstCsv(columns));
}

TEST_F(BurstCliTest, FailuresEndWithTheirCodes) {
    const std::string project = Write(Room(), "room.zvproj");
    TProjectFile silent = Room();
    // The command line for this project is correct, so the expected code is CliRefused and not
    // CliBadUsage: it is the project that cannot be computed.
    silent.Project.LS[0][0].Amp = 0;
    const std::string silentProject = Write(silent, "silent.zvproj");
    struct TCase {
        std::vector<std::string> Args;
        int Code;
        std::string Said;
    };
    // Leaves out --freq, so the case that adds nothing fails for want of it, and the others add a
    // frequency along with the fault they test.
    const std::vector<std::string> base = {"--group", "1", "--mic", "1", "--periods", "3"};
    auto with = [&](const std::string& p, std::vector<std::string> more) {
        std::vector<std::string> args = {"burst", p};
        args.insert(args.end(), base.begin(), base.end());
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // Numbers lie just past their limits: 9 Hz below 10, rate 3999 below 4000, 201 periods. The
    // last is written out in full because the shared options already hold --periods 3, and giving
    // it twice would be a different error.
    const std::vector<TCase> cases = {
        {with(project, {}), CliBadUsage, "--freq"},
        {with(project, {"--freq", "9"}), CliBadUsage, "10..500"},
        {with(project, {"--freq", "100", "--wave", "triangle"}), CliBadUsage, "sine or square"},
        {with(project, {"--freq", "100", "--rate", "3999"}), CliBadUsage, "4000"},
        {with(project, {"--freq", "100", "--rate", "4000.5"}), CliBadUsage, "whole number"},
        {{"burst", project, "--group", "1", "--mic", "1", "--freq", "100", "--periods", "201"},
         CliBadUsage,
         "--periods"},
        {with(silentProject, {"--freq", "100"}), CliRefused, "Нет ГГ"},
        {with(Path("missing.zvproj"), {"--freq", "100"}), CliUnreadable, ""},
        {with(project, {"--freq", "100", "--wav", Path("no/such/dir/x.wav")}), CliUnreadable, "x.wav"},
        {with(project, {"--freq", "100", "--csv", Path("no/such/dir/x.csv")}), CliUnreadable, ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Run(c.Args), c.Code) << c.Args.back() << "\n" << err_.str();
        EXPECT_NE(err_.str().find(c.Said), std::string::npos) << err_.str();
    }
    // A failed write must not create the missing folders on its way.
    EXPECT_FALSE(fs::exists(Path("no")));
}

}  // namespace
}  // namespace zv
