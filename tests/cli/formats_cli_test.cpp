// What the batch tool writes: the full phase of the response (responses add up through the files,
// a free-field path shows its delay), the measurement-program text, and every writer's handling of
// the file it is given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <sstream>

#include "formats/measurement.h"
#include "service/safe_write.h"
#include "tests/cli/cli_fixture.h"
#include "tests/two_loudspeakers.h"
#include "tests/write_scenes.h"

namespace zv::testing {
namespace {

struct TCurve {
    std::vector<double> Freq, Level, Phase;
};

TCurve ParseAfcCsv(const std::string& csv) {
    TCurve c;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "index,freq_hz,level_db,phase_rad");
    while (std::getline(in, line)) {
        std::vector<double> v;
        std::istringstream l(line);
        std::string f;
        while (std::getline(l, f, ',')) {
            v.push_back(std::stod(f));
        }
        EXPECT_EQ(v.size(), 4u) << line;
        c.Freq.push_back(v.at(1));
        c.Level.push_back(v.at(2));
        c.Phase.push_back(v.at(3));
    }
    return c;
}

// The complex response a row stands for: the level carries 60 dB (amplitude 1 at 1 m gives 0 dB).
std::complex<double> Response(const TCurve& c, std::size_t j) {
    return std::polar(std::pow(10.0, (c.Level[j] - 60.0) / 20.0), c.Phase[j]);
}

class FormatsCli : public CliTest {
  protected:
    // The shared room of two loudspeakers (tests/two_loudspeakers.h), speed of sound 343 m/s.
    TProjectFile TwoLoudspeakers() const {
        TProjectFile f = file_;
        f.Project = TwoLoudspeakersRoom();
        f.SpeedSound = 343;
        return f;
    }

    TCurve Afc(const std::string& project, int group, int mic, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {
            "afc", project, "--group", std::to_string(group), "--mic", std::to_string(mic)};
        args.insert(args.end(), more.begin(), more.end());
        EXPECT_EQ(Run(args), CliDone) << err_.str();
        return ParseAfcCsv(out_.str());
    }
};

// Two loudspeakers written one by one add up, level and phase, to the file of both together.
TEST_F(FormatsCli, ResponsesWrittenOneByOneAddUpToTheJointResponse) {
    const std::string project = Write(TwoLoudspeakers());
    for (const int mic : {1, 2}) {
        SCOPED_TRACE(mic);
        const std::vector<std::string> grid = {"--lo", "10", "--hi", "300", "--points", "300"};
        const TCurve a = Afc(project, 1, mic, grid);
        const TCurve b = Afc(project, 2, mic, grid);
        const TCurve both = Afc(project, 3, mic, grid);
        ASSERT_EQ(a.Freq.size(), 301u);
        ASSERT_EQ(b.Freq.size(), 301u);
        ASSERT_EQ(both.Freq.size(), 301u);
        for (std::size_t j = 0; j < both.Freq.size(); ++j) {
            SCOPED_TRACE(both.Freq[j]);
            const std::complex<double> sum = Response(a, j) + Response(b, j);
            EXPECT_NEAR(20 * std::log10(std::abs(sum)) + 60, both.Level[j], 0.01);
            // The paths of the joint response are those of the two, in another order: the sums
            // agree to rounding, far below what a wrong quadrant or sign would give.
            EXPECT_LT(std::abs(sum - Response(both, j)),
                      1e-9 * (std::abs(Response(a, j)) + std::abs(Response(b, j))));
        }
    }
}

// A single path in free field (every wall 0) is a pure delay: the phase falls by 360 (d/c + delay)
// degrees per hertz. The bound: the phase of each path is quantised to 1/65536 of a turn (0.0055
// degrees), so each point lies within 0.006 degrees of the line.
TEST_F(FormatsCli, AFreeFieldPathShowsItsDelayAsAFallingPhase) {
    const struct {
        const char* What;
        TLoudspeaker Speaker;
        double DelayS;  // besides the travel time
    } cases[] = {
        {"3 m straight", {1000, 2000, 1500, 1.0, 0.0}, 0.0},
        {"diagonal, with a delay of 2.5 ms", {300, 400, 500, 2.0, 2.5}, 2.5e-3},
        {"inverted polarity", {1000, 2000, 1500, -1.0, 0.0}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TProjectFile f = file_;
        f.Project.LS[0][0] = c.Speaker;
        f.Project.LS[0][1] = {};
        std::fill(std::begin(f.Project.ReflW), std::end(f.Project.ReflW), 0.0);
        f.Project.Reflect = 0;
        f.Project.Mic[0] = {4000, 2000, 1500};
        const std::string project = Write(f);
        const TCurve curve = Afc(project, 1, 1, {"--lo", "20", "--hi", "400", "--points", "380"});
        const double dx = (4000 - c.Speaker.X) / 1000.0;
        const double dy = (2000 - c.Speaker.Y) / 1000.0;
        const double dz = (1500 - c.Speaker.Z) / 1000.0;
        const double tau = std::sqrt(dx * dx + dy * dy + dz * dz) / 343 + c.DelayS;
        const double offset = c.Speaker.Amp < 0 ? 180.0 : 0.0;
        for (std::size_t j = 0; j < curve.Freq.size(); ++j) {
            const double expected = -360.0 * curve.Freq[j] * tau + offset;
            const double degrees = curve.Phase[j] * 180 / std::numbers::pi;
            ASSERT_NEAR(std::remainder(degrees - expected, 360.0), 0.0, 0.006) << curve.Freq[j];
        }
    }
}

// --txt writes the measurement-program text; it reads back through the program's own reader to
// the CSV's levels and phases (to the printed digits).
TEST_F(FormatsCli, TheMeasurementTextReadsBackToTheCsv) {
    const std::string project = Write(TwoLoudspeakers());
    const TCurve csv = Afc(project, 3, 2, {"--points", "100"});
    ASSERT_EQ(Run({"afc", project, "--group", "3", "--mic", "2", "--points", "100", "--txt", Path("r.txt")}),
              CliDone)
        << err_.str();
    EXPECT_EQ(out_.str(), "") << "--txt alone prints no CSV";
    const std::string text = ReadText(Path("r.txt"));
    EXPECT_EQ(text.rfind("* Zelvaton 1.00beta frequency response: GrLS3 Mic_2\n", 0), 0u) << text;
    const TMeasurementRead back = ParseMeasurement(text);
    ASSERT_TRUE(back.Ok()) << back.LineText;
    ASSERT_EQ(back.Data.Freq.size(), csv.Freq.size());
    ASSERT_EQ(back.Data.Phase.size(), csv.Freq.size());
    for (std::size_t j = 0; j < csv.Freq.size(); ++j) {
        EXPECT_NEAR(back.Data.Freq[j], csv.Freq[j], 0.5e-4);
        EXPECT_NEAR(back.Data.Level[j], csv.Level[j], 0.5e-4);
        EXPECT_NEAR(std::remainder(back.Data.Phase[j] - csv.Phase[j] * 180 / std::numbers::pi, 360.0), 0.0,
                    0.5e-3 + 1e-9);
    }
    // Both files at once.
    ASSERT_EQ(Run({"afc", project, "--group", "3", "--mic", "2", "--points", "100", "--txt", Path("r2.txt"),
                   "--csv", Path("r2.csv")}),
              CliDone);
    EXPECT_EQ(ReadText(Path("r2.txt")), text);
    EXPECT_EQ(ParseAfcCsv(ReadText(Path("r2.csv"))).Level, csv.Level);
}

TEST_F(FormatsCli, ModesSummaryLinesCarryNoFloatNoise) {
    TProjectFile f = file_;
    std::fill(std::begin(f.Project.ReflW), std::end(f.Project.ReflW), 0.3);
    f.Project.RoomX = 5100;
    f.Project.RoomY = 4300;
    f.Project.RoomZ = 2700;
    ASSERT_EQ(Run({"modes", Write(f), "--hi", "60"}), CliDone) << err_.str();
    // 2 (5.1*4.3 + 5.1*2.7 + 4.3*2.7) = 94.62 m2, each absorbing 1 - 0.09.
    EXPECT_NE(out_.str().find("# volume_m3 59.211, surface_m2 94.62, absorption_m2 86.1042\n"),
              std::string::npos)
        << out_.str();
}

// ---------------------------------------------------------------------------------------------
// Every writer of the batch tool, for every kind of file it may be given.

TEST_F(FormatsCli, EveryWriterKeepsTheFileItIsGivenWhatItWas) {
    const std::string project = Write(TwoLoudspeakers(), "two.zvproj");
    ASSERT_EQ(Run({"afc", project, "--group", "3", "--mic", "1", "--points", "200", "--csv", Path("m.csv")}),
              CliDone);
    const std::string measured = Path("m.csv");
    // Results, projects of --out included, go through the tool's result writer, which writes into a
    // FIFO or character device it is given (standard output, a pipe).
    struct TWriter {
        const char* What;
        std::function<std::vector<std::string>(const std::string&)> Args;
    };
    const TWriter writers[] = {
        {"afc --csv",
         [&](const std::string& p) {
             return std::vector<std::string>{"afc", project,    "--group", "1",     "--mic",
                                             "1",   "--points", "60",      "--csv", p};
         }},
        {"afc --txt",
         [&](const std::string& p) {
             return std::vector<std::string>{"afc", project,    "--group", "1",     "--mic",
                                             "1",   "--points", "60",      "--txt", p};
         }},
        {"map --csv",
         [&](const std::string& p) {
             return std::vector<std::string>{"map", project,   "--group", "1",     "--freq",
                                             "50",  "--shift", "1200",    "--csv", p};
         }},
        {"map --png",
         [&](const std::string& p) {
             return std::vector<std::string>{"map", project,   "--group", "1",     "--freq",
                                             "50",  "--shift", "1200",    "--png", p};
         }},
        {"burst --csv",
         [&](const std::string& p) {
             return std::vector<std::string>{"burst",  project, "--group",   "1", "--mic", "1",
                                             "--freq", "100",   "--periods", "2", "--csv", p};
         }},
        {"burst --wav",
         [&](const std::string& p) {
             return std::vector<std::string>{"burst",  project, "--group",   "1", "--mic", "1",
                                             "--freq", "100",   "--periods", "2", "--wav", p};
         }},
        {"modes --csv",
         [&](const std::string& p) {
             return std::vector<std::string>{"modes", project, "--hi", "80", "--csv", p};
         }},
        {"fit --out",
         [&](const std::string& p) {
             return std::vector<std::string>{"fit", project,      "--group", "3",        "--mic",
                                             "1",   "--measured", measured,  "--common", "--lo",
                                             "20",  "--hi",       "60",      "--out",    p};
         }},
        {"optimise --out",
         [&](const std::string& p) {
             return std::vector<std::string>{"optimise", project, "--group", "3",  "--mics", "1-2",
                                             "--lo",     "30",    "--hi",    "60", "--out",  p};
         }},
        {"place --out",
         [&](const std::string& p) {
             return std::vector<std::string>{"place",  project,        "--group", "3",    "--mics",
                                             "1-2",    "--lo",         "30",      "--hi", "60",
                                             "--ring", "300:2000:300", "--out",   p};
         }},
        {"crawl --csv",
         [&](const std::string& p) {
             return std::vector<std::string>{"crawl", project, "--group", "3",      "--mics", "1-2",   "--lo",
                                             "30",    "--hi",  "60",      "--step", "1500",   "--csv", p};
         }},
        {"crawl --png",
         [&](const std::string& p) {
             return std::vector<std::string>{"crawl", project, "--group", "3",      "--mics", "1-2",   "--lo",
                                             "30",    "--hi",  "60",      "--step", "1500",   "--png", p};
         }},
        {"ir --wav",
         [&](const std::string& p) {
             return std::vector<std::string>{"ir", project,    "--group", "1",     "--mic",
                                             "1",  "--cutoff", "200",     "--wav", p};
         }},
        {"ir --csv",
         [&](const std::string& p) {
             return std::vector<std::string>{"ir", project,    "--group", "1",     "--mic",
                                             "1",  "--cutoff", "200",     "--csv", p};
         }},
    };
    const std::vector<TWriteScene> scenes = WriteScenes(true);
    for (const TWriter& w : writers) {
        SCOPED_TRACE(w.What);
        RunWriteScenes(dir_, scenes, [&](const std::string& path, const TWriteScene& s) {
            EXPECT_EQ(Run(w.Args(path)), s.Written ? CliDone : CliUnreadable) << err_.str();
            if (!s.Written) {
                EXPECT_NE(err_.str().find(path), std::string::npos) << err_.str();
            }
        });
    }
}

}  // namespace
}  // namespace zv::testing
