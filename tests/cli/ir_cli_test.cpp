// zelvaton-cli ir and decay: the WAV file holds the computed impulse response scaled to +-1, the
// figures printed are those of the response, a measured file's figures are those of its samples,
// and files that cannot be an impulse response are refused with exit code 4.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <fstream>
#include <sstream>

#include "cli/cli.h"
#include "cli/cli_common.h"
#include "formats/decay_csv.h"
#include "formats/impulse.h"
#include "service/project_file.h"
#include "tests/cli/cli_fixture.h"
#include "tune/impulse_response.h"

namespace zv {
namespace {

class IrCliTest : public testing::CliTest {
  protected:
    static TProjectFile Room() { return OneLoudspeakerRoom(0.7); }

    static TIrResult Expected(double rate, double cutoff) {
        TIrInput in;
        in.Project = Room().Project;
        in.RateHz = rate;
        in.CutoffHz = cutoff;
        TIrResult r;
        const std::atomic<bool> stop{false};
        EXPECT_EQ(ComputeImpulseResponse(in, r, nullptr, stop), TIrOutcome::Done);
        return r;
    }
};

TEST_F(IrCliTest, WritesTheResponseAndItsFigures) {
    const std::string project = Write(Room(), "room.zvproj");
    ASSERT_EQ(Run({"ir", project, "--group", "1", "--mic", "1", "--rate", "8000", "--cutoff", "300", "--wav",
                   Path("ir.wav"), "--csv", Path("ir.csv")}),
              CliDone)
        << err_.str();
    const TIrResult r = Expected(8000, 300);
    std::vector<double> samples;
    double rate = 0;
    std::string error;
    ASSERT_TRUE(ReadImpulseWavFile(Path("ir.wav"), samples, rate, error)) << error;
    EXPECT_EQ(rate, 8000);
    ASSERT_EQ(samples.size(), r.Pressure.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        ASSERT_NEAR(samples[k], r.Pressure[k] / r.Peak, 1e-6) << k;
    }
    std::ifstream csv(Path("ir.csv"));
    std::stringstream text;
    text << csv.rdbuf();
    EXPECT_EQ(text.str(), DecayCsv(ComputeDecay(r.Pressure, r.RateHz)));
    EXPECT_NE(out_.str().find("# rt60_eyring_s "), std::string::npos);

    // The file's figures, read back by the decay command, are those of its float samples.
    ASSERT_EQ(Run({"decay", Path("ir.wav")}), CliDone) << err_.str();
    EXPECT_NE(out_.str().find(DecayCsv(ComputeDecay(samples, 8000))), std::string::npos);
}

// modes and info with a seat add the whole band's figures of the same response beside Sabine's and Eyring's.
TEST_F(IrCliTest, ModesAndInfoAddTheSeatsDecay) {
    const std::string project = Write(Room(), "room.zvproj");
    ASSERT_EQ(Run({"modes", project, "--hi", "60", "--group", "1", "--mic", "1"}), CliDone) << err_.str();
    const TDecayFigures f = ComputeDecay(Expected(48000, 500).Pressure, 48000);
    ASSERT_TRUE(f.Bands[0].T30.Valid);
    const std::string out = out_.str();
    EXPECT_NE(out.find("# rt60_sabine_s "), std::string::npos);
    EXPECT_NE(out.find("# ir_t30_s " + FullPrecision(f.Bands[0].T30.Seconds) + "\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("# ir_edt_s " + FullPrecision(f.Bands[0].Edt.Seconds) + "\n"), std::string::npos)
        << out;
    EXPECT_EQ(Run({"modes", project, "--hi", "60", "--group", "2", "--mic", "1"}), CliRefused);

    ASSERT_EQ(Run({"info", project, "--group", "1", "--mic", "1"}), CliDone) << err_.str();
    const QJsonObject info = QJsonDocument::fromJson(QByteArray::fromStdString(out_.str())).object();
    const QJsonObject whole = info["reverberation"]["decay"]["bands"][0].toObject();
    EXPECT_EQ(whole["band"].toString(), "whole");
    EXPECT_EQ(whole["t30"]["s"].toDouble(), f.Bands[0].T30.Seconds);
    EXPECT_TRUE(info["reverberation"]["rt60_eyring_s"].isDouble());
}

TEST_F(IrCliTest, RefusesBadInputs) {
    const std::string project = Write(Room(), "room.zvproj");
    struct TCase {
        std::vector<std::string> Args;
        int Code;
    };
    std::ofstream(Path("text.wav")) << "time_ms,pressure\n0,1\n";
    const TCase cases[] = {
        {{"ir", project, "--group", "1", "--mic", "1", "--rate", "1000", "--cutoff", "500"}, CliBadUsage},
        {{"ir", project, "--group", "1", "--mic", "1", "--rate", "44100.5"}, CliBadUsage},
        {{"ir", project, "--group", "2", "--mic", "1"}, CliRefused},
        {{"decay", Path("text.wav")}, CliUnreadable},
        {{"decay", Path("missing.wav")}, CliUnreadable},
        {{"decay", Path(".")}, CliUnreadable},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Run(c.Args), c.Code) << c.Args[0] << " " << c.Args.back() << ": " << err_.str();
    }
}

}  // namespace
}  // namespace zv
