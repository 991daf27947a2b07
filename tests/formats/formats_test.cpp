// The bytes of every format the program writes: exact texts for small fixtures, the measurement
// text read back through the program's own reader, and the WAV file read back through libsndfile.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "formats/burst.h"
#include "formats/curves.h"
#include "formats/measurement.h"
#include "formats/modes_text.h"
#include "formats/number_text.h"

namespace zv {
namespace {

constexpr double Pi = std::numbers::pi;
// NaN marks a phase that is not known; it compares unequal even to itself, so it can only be
// recognised with an isnan-style test.
const double Unknown = std::numeric_limits<double>::quiet_NaN();

// Rounding has to go by significant digits, not decimal places: 1e-20 must survive instead of
// becoming 0, while 123456.789 still needs all nine of its digits.
TEST(NumberText, SummaryFiguresCarryNoNoiseOfTheLastBinaryDigits) {
    const struct {
        double Value;
        const char* Text;
    } cases[] = {
        {47.102999999999994, "47.103"}, {0.1 + 0.2, "0.3"}, {70.5, "70.5"}, {1e-20, "1e-20"}, {-3.0, "-3"},
        {123456.789, "123456.789"},     {0.0, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SummaryNumber(c.Value), c.Text) << c.Value;
    }
    // Data columns keep every digit.
    EXPECT_EQ(ShortestNumber(47.102999999999994), "47.102999999999994");
    // A negative value that rounds to zero keeps its sign in the fixed format.
    EXPECT_EQ(FixedNumber(-0.00004, 4), "-0.0000");
}

// The circle is (-180, 180], so -Pi has to come out as +180. An answer of -180 would miss by 360,
// far outside the 1e-9 tolerance.
TEST(Curves, PhasesAreWrappedIntoTheHalfOpenCircle) {
    const struct {
        double Radians;
        double Degrees;
    } cases[] = {
        {0.0, 0.0},          {Pi, 180.0},      {-Pi, 180.0},
        {3 * Pi, 180.0},     {-Pi / 2, -90.0}, {2 * Pi + 0.5, 0.5 * 180 / Pi},
        {-3 * Pi / 2, 90.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(WrappedDegrees(c.Radians), c.Degrees, 1e-9) << c.Radians;
    }
    // The double just above -Pi converts to about 2.5e-14 above -180, less than one step between
    // doubles of that size (2.8e-14). Careless rounding could therefore land on the excluded end.
    EXPECT_GT(WrappedDegrees(std::nextafter(-Pi, 0.0)), -180.0);
}

TEST(Curves, CsvNamesEveryColumnWithItsUnitAndLeavesUnknownPhasesEmpty) {
    const std::vector<double> freq = {10.0, 20.5};
    const std::vector<double> levelA = {60.0, 61.25};
    const std::vector<double> phaseA = {0.5, -3.0};
    const std::vector<double> levelB = {1.0 / 3.0, 70.0};
    const std::vector<double> phaseB = {Unknown, Unknown};
    const std::string csv =
        AfcCurvesCsv(freq, {{"slot1 GrLS1 Mic_1", levelA, phaseA}, {"slot3 GrLS2 Mic_4", levelB, phaseB}});
    // The NaN phases of the second response become empty fields, so both rows end in a comma and
    // keep five columns. 1/3 is written with its full digits, not as a summary figure.
    EXPECT_EQ(csv,
              "freq_hz,slot1 GrLS1 Mic_1 level_db,slot1 GrLS1 Mic_1 phase_rad,slot3 GrLS2 Mic_4 level_db,"
              "slot3 GrLS2 Mic_4 phase_rad\n"
              "10,60,0.5,0.3333333333333333,\n"
              "20.5,61.25,-3,70,\n");
    // Both indices count from zero while the names count from one: (1, 3) gives GrLS2 and Mic_4.
    EXPECT_EQ(ResponseName(1, 3), "GrLS2 Mic_4");
}

TEST(Curves, MeasurementTextHasCommentsThenThreeColumnsWithThePhaseInDegrees) {
    const std::vector<double> freq = {10.0, 20.5, 100.0};
    const std::vector<double> level = {60.0, 61.123456, -0.5};
    // -179.9999 degrees prints as 180.000: the printed value stays within (-180, 180].
    const std::vector<double> phase = {Pi / 2, -179.9999 * Pi / 180, Pi};
    EXPECT_EQ(RewText(freq, {"x", level, phase}, {"first", "second"}),
              "* first\n* second\n"
              "10.0000 60.0000 90.000\n"
              "20.5000 61.1235 180.000\n"
              "100.0000 -0.5000 180.000\n");
    // Without a known phase the phase column is left out altogether.
    const std::vector<double> none = {0.1, Unknown, 0.2};
    // One unknown phase among three is enough to drop the column for the whole text, including the
    // rows whose phase is known; a column filled only in places would leave rows of different
    // lengths. An empty comment list adds no lines.
    EXPECT_EQ(RewText(freq, {"x", level, none}, {}), "10.0000 60.0000\n20.5000 61.1235\n100.0000 -0.5000\n");
}

TEST(Curves, MeasurementCommentsNameTheResponseTheRoomAndThePhaseConvention) {
    TRoomProject p{};
    p.RoomX = 5000;
    p.RoomY = 4000.5;
    p.RoomZ = 3000;
    const std::vector<std::string> known = RewComments(p, 343, 1, 2, true);
    ASSERT_EQ(known.size(), 4u);
    EXPECT_EQ(known[0], "Zelvaton 1.00beta frequency response: GrLS2 Mic_3");
    EXPECT_EQ(known[1], "Room 5000 x 4000.5 x 3000 mm, speed of sound 343 m/s");
    // Only this fragment of the phase convention is pinned, so the wording around it may change
    // without breaking the test.
    EXPECT_NE(known[2].find("-360 f t"), std::string::npos) << known[2];
    EXPECT_EQ(known[3], "Freq(Hz) SPL(dB) Phase(degrees)");
    const std::vector<std::string> unknown = RewComments(p, 343, 1, 2, false);
    EXPECT_EQ(unknown.back(), "Freq(Hz) SPL(dB)");
}

// The text the program writes reads back through its own reader to the same levels and phases,
// within half a unit of the last printed digit.
TEST(Curves, MeasurementTextReadsBackToTheSameLevelsAndPhases) {
    std::vector<double> freq;
    std::vector<double> level;
    std::vector<double> phase;
    // The grid runs geometrically from 10 Hz to about 515 Hz. The added 1/3 gives the levels
    // digits that four decimals cannot hold, so the tolerances below are really exercised.
    for (int j = 0; j < 200; ++j) {
        freq.push_back(10.0 * std::pow(1.02, j));
        level.push_back(60.0 + 20.0 * std::sin(0.3 * j) + 1.0 / 3.0);
        phase.push_back(-2 * Pi * freq.back() * 0.0123);  // a delay: many turns, wrapped on the way out
    }
    const TMeasurementRead r = ParseMeasurement(RewText(freq, {"x", level, phase}, {"a comment"}));
    ASSERT_TRUE(r.Ok()) << r.LineText;
    ASSERT_EQ(r.Data.Freq.size(), freq.size());
    // Equal sizes show that the reader took up the third column, and they guard the indexing in
    // the loop.
    ASSERT_EQ(r.Data.Phase.size(), freq.size());
    for (std::size_t j = 0; j < freq.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(r.Data.Freq[j], freq[j], 0.5e-4);
        EXPECT_NEAR(r.Data.Level[j], level[j], 0.5e-4);
        EXPECT_GT(r.Data.Phase[j], -180.0);
        EXPECT_LE(r.Data.Phase[j], 180.0);
        // The written phase is wrapped and the source is not, so they differ by whole turns, which
        // remainder removes. At 500 Hz the delay gives -2214 degrees, written as -54; the
        // difference of 2160 is six turns and leaves 0. The extra 1e-9 covers floating-point error
        // in the conversions.
        EXPECT_NEAR(std::remainder(r.Data.Phase[j] - phase[j] * 180 / Pi, 360.0), 0.0, 0.5e-3 + 1e-9);
    }
}

TEST(Modes, CsvAndSummaryLines) {
    const std::vector<TModeRow> rows = {{1, 0, 0, "axial", 34.3}, {1, 1, 0, "tangential", 54.906807}};
    EXPECT_EQ(ModesCsv(rows), "nx,ny,nz,kind,freq_hz\n1,0,0,axial,34.3\n1,1,0,tangential,54.906807\n");
    // The noisy inputs 60.00000000000001 and 0.1 + 0.2 must print as 60 and 0.3, and an empty
    // optional as the word "undefined".
    const std::string summary = ModesSummaryText({.Note = "note",
                                                  .VolumeM3 = 60.00000000000001,
                                                  .SurfaceM2 = 94,
                                                  .AbsorptionM2 = 47.102999999999994,
                                                  .SabineS = 0.1 + 0.2,
                                                  .EyringS = std::nullopt,
                                                  .SchroederHz = 1234.5,
                                                  .Count = 2,
                                                  .TopHz = 500});
    EXPECT_EQ(summary,
              "# note\n# volume_m3 60, surface_m2 94, absorption_m2 47.103\n"
              "# rt60_sabine_s 0.3, rt60_eyring_s undefined, schroeder_hz 1234.5 (from Eyring's time)\n"
              "# 2 modes up to 500 Hz\n");
}

// Keeps the derived fields consistent with the samples: the step follows from the rate, and the
// peak is the largest magnitude, so -0.5 counts as 0.5. The loop reads r.Pressure because the
// parameter has already been moved from.
TBurstResult SampleBurst(double rate, long long first, std::vector<double> pressure) {
    TBurstResult r;
    r.RateHz = rate;
    r.StepMs = 1000.0 / rate;
    r.FirstIndex = first;
    r.Pressure = std::move(pressure);
    for (const double p : r.Pressure) {
        r.Peak = std::max(r.Peak, std::fabs(p));
    }
    return r;
}

TEST(Burst, CsvHeaderNamesEachResponse) {
    const TBurstResult a = SampleBurst(1000, 1, {0.5, -1.0});
    const TBurstResult b = SampleBurst(1000, 2, {2.0});
    // Rows cover the union of both index ranges, with time as index times step, here 1 ms. The
    // second response starts at index 2, so its field at 1 ms is filled with 0.
    EXPECT_EQ(BurstCsv({{"slot1 GrLS1 Mic_2 pressure", &a}, {"slot2 GrLS3 Mic_1 pressure", &b}}),
              "time_ms,slot1 GrLS1 Mic_2 pressure,slot2 GrLS3 Mic_1 pressure\n"
              "1,0.5,0\n"
              "2,-1,2\n");
}

// The WAV made in memory is a complete file: libsndfile reads back its rate, samples and comment.
TEST(Burst, WavBytesReadBackAsTheScaledResponse) {
    const TBurstResult r = SampleBurst(4000, 3, {0.25, -0.5, 0.125, 0.0});
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BurstWavBytes(r, "sine 100 Hz, 1 periods", bytes, error)) << error;
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    const std::string path = testing::TempDir() + "zv_formats_" + std::to_string(::getpid()) + ".wav";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before libsndfile opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // libsndfile expects the format field to be zero when a file is opened for reading, hence the
    // braces.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, 4000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(info.frames, 4);
    std::vector<float> samples(4);
    EXPECT_EQ(sf_readf_float(f, samples.data(), 4), 4);
    // Samples are divided by the peak of 0.5, so -0.5 becomes -1. The values are exact in binary,
    // which allows comparison without a tolerance.
    EXPECT_EQ(samples, (std::vector<float>{0.5f, -1.0f, 0.25f, 0.0f}));
    const char* comment = sf_get_string(f, SF_STR_COMMENT);
    ASSERT_NE(comment, nullptr);
    // The text belongs to the open handle, so it is compared before sf_close.
    EXPECT_EQ(std::string(comment), BurstWavComment(r, "sine 100 Hz, 1 periods"));
    sf_close(f);
    std::remove(path.c_str());

    // A rate that is not a whole number of Hz gives no bytes and says why.
    bytes.assign(3, 1);
    // A WAV header stores the rate as an integer, so 4000.5 cannot be represented. The buffer was
    // filled beforehand so that the check for emptiness proves it was cleared.
    EXPECT_FALSE(BurstWavBytes(SampleBurst(4000.5, 0, {0.1}), "", bytes, error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace zv
