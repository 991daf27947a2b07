// zelvaton-cli fit: a response the tool itself wrote for known walls is fitted back from other
// walls; the project written by --out carries the fitted walls; bad command lines, unreadable
// measurements and refused computations end with their exit codes and say why.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli.h"
#include "service/project_file.h"
#include "tests/cli/cli_fixture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Each test writes project and measurement files into the fixture's folder, passes their paths to
// Run, and then reads the exit code, out_ and err_. The measurements for the successful fits come
// from the tool's own afc command on a room whose walls are known, so the right answer is known
// beforehand. The fit then starts from the same geometry with other wall values. Run has to
// succeed before its output is parsed, which is why those calls are asserted rather than expected.
class FitCliTest : public testing::CliTest {
  protected:
    // A 5000 x 4000 x 3000 mm room with all walls at `wall`, one loudspeaker, two microphones.
    static TProjectFile Room(double wall) {
        TProjectFile f = OneLoudspeakerRoom(wall);
        // Index 1 is the microphone that the command line calls --mic 2.
        f.Project.Mic[1] = {4300, 900, 1700};
        return f;
    }

    // The temporary stream is destroyed at the end of its statement, so the text is flushed and
    // the file closed before the path is returned and another reader opens it.
    std::string WriteText(const std::string& name, const std::string& text) {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
};

TEST_F(FitCliTest, FitsTheToolsOwnCurveBackAndWritesTheProject) {
    const std::string truth = Write(Room(0.6), "truth.zvproj");
    ASSERT_EQ(Run({"afc", truth, "--group", "1", "--mic", "2", "--csv", Path("m.csv")}), CliDone)
        << err_.str();
    // Only the walls differ from the truth room, so they alone account for the misfit at the
    // start.
    TProjectFile start = Room(0.3);
    const std::string project = Write(start, "start.zvproj");
    // Taken after the project is written and before the fit runs, so a later change can only come
    // from the fit.
    const auto before = fs::last_write_time(project);

    ASSERT_EQ(Run({"fit", project, "--group", "1", "--mic", "2", "--measured", Path("m.csv"), "--common",
                   "--lo", "20", "--hi", "200", "--json", "--out", Path("new.zvproj")}),
              CliDone)
        << err_.str();
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(out_.str())).object();
    EXPECT_EQ(root["outcome"].toString(), "done");
    // Starting from 0.3, the fit has to land between 0.598 and 0.602.
    EXPECT_NEAR(root["walls_after"].toObject()["top"].toDouble(), 0.6, 0.002);
    EXPECT_DOUBLE_EQ(root["walls_before"].toObject()["top"].toDouble(), 0.3);
    EXPECT_LT(root["rms_after_db"].toDouble(), 0.01);
    // Shows that the start really was off; without it, a small error afterwards would prove
    // nothing about the fit.
    EXPECT_GT(root["rms_before_db"].toDouble(), 1.0);

    std::ifstream in(Path("new.zvproj"), std::ios::binary);
    // The empty braces make the end iterator, so the vector takes the whole file byte by byte.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const TProjectLoadResult loaded = DecodeProject(bytes);
    ASSERT_EQ(loaded.Status, TLoadStatus::Loaded);
    for (double w : loaded.Data->Project.ReflW) {
        EXPECT_NEAR(w, 0.6, 0.002);
    }
    // Reflect is stored apart from the ReflW array, so it is checked separately: a project with
    // new walls and the old single value would contradict itself.
    EXPECT_NEAR(loaded.Data->Project.Reflect, 0.6, 0.002);
    EXPECT_EQ(fs::last_write_time(project), before);  // the input stays as it was
}

TEST_F(FitCliTest, FixedWallsAndSeveralMeasurements) {
    const std::string truth = Write(Room(0.5), "truth.zvproj");
    ASSERT_EQ(Run({"afc", truth, "--group", "1", "--mic", "1", "--csv", Path("a.csv")}), CliDone);
    ASSERT_EQ(Run({"afc", truth, "--group", "1", "--mic", "2", "--csv", Path("b.csv")}), CliDone);
    TProjectFile start = Room(0.3);
    // The wall to be held already has its true value of 0.5, so a good fit stays possible while
    // the other walls start at 0.3.
    start.Project.ReflW[WallTop] = 0.5;
    const std::string project = Write(start, "start.zvproj");
    // Each --mic is followed by the curve computed for that microphone: a.csv belongs to 1 and
    // b.csv to 2.
    ASSERT_EQ(Run({"fit", project, "--group", "1", "--mic", "1", "--measured", Path("a.csv"), "--mic", "2",
                   "--measured", Path("b.csv"), "--fixed", "top", "--lo", "20", "--hi", "120", "--json"}),
              CliDone)
        << err_.str();
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(out_.str())).object();
    // Compared as equal doubles rather than within a fitting tolerance, because a fixed wall must
    // come through untouched.
    EXPECT_DOUBLE_EQ(root["walls_after"].toObject()["top"].toDouble(), 0.5);
    // One level offset for each of the two measurements.
    EXPECT_EQ(root["offsets_after_db"].toArray().size(), 2);
    EXPECT_LT(root["rms_after_db"].toDouble(), 0.3);
}

// Two loudspeakers and the seat mirror images across the width: the output names right + left as
// one combination in words, ties them unless --apart, says what would separate them, and the
// default band is the measurement's own range cut to the grid (the tool's own curve on the default
// grid, kept from 20 to 300 Hz).
TEST_F(FitCliTest, NamesTheWallsTheMeasurementCannotSeparate) {
    TProjectFile truth = Room(0.6);
    // The loudspeakers at 800 and 4200 mm are both 1700 mm from the middle plane x = 2500 mm,
    // where the seat lies. Moving any of them off this symmetry would let the curve tell left from
    // right.
    truth.Project.LS[0][0] = {800, 500, 400, 1.0, 0.0};
    truth.Project.LS[1][0] = {4200, 500, 400, 1.0, 0.0};
    truth.Project.Mic[0] = {2500, 2700, 1200};
    // Right is 0.5 and left stays 0.6, so the two differ although the curve cannot show which is
    // which.
    truth.Project.ReflW[WallRight] = 0.5;
    ASSERT_EQ(
        Run({"afc", Write(truth, "truth.zvproj"), "--group", "1", "--mic", "1", "--csv", Path("all.csv")}),
        CliDone)
        << err_.str();
    std::ifstream all(Path("all.csv"));
    std::string line, cut;
    double first = 0.0, last = 0.0;
    std::getline(all, line);
    cut = line + "\n";
    while (std::getline(all, line)) {
        // The frequency is the second column: the text after the first comma is parsed, and stod
        // stops at the next comma.
        const double f = std::stod(line.substr(line.find(',') + 1));
        if (f >= 20.0 && f <= 300.0) {
            // Zero means that no point has been kept yet, which works because kept frequencies are
            // at least 20 Hz.
            first = first == 0.0 ? f : first;
            last = f;
            cut += line + "\n";
        }
    }
    WriteText("m.csv", cut);
    TProjectFile start = truth;
    std::fill(std::begin(start.Project.ReflW), std::end(start.Project.ReflW), 0.8);
    const std::string project = Write(start, "start.zvproj");

    ASSERT_EQ(Run({"fit", project, "--group", "1", "--mic", "1", "--measured", Path("m.csv"), "--json"}),
              CliDone)
        << err_.str();
    QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(out_.str())).object();
    // The band must end on the first and last kept grid frequencies, not on the round 20 and 300
    // Hz used for the cut.
    EXPECT_EQ(root["band_hz"].toArray(), (QJsonArray{first, last}));
    EXPECT_LT(root["rms_after_db"].toDouble(), 0.05);
    const QJsonObject after = root["walls_after"].toObject();
    EXPECT_EQ(after["left"].toDouble(), after["right"].toDouble());
    // A tied pair can only find the mean of the true values, (0.6 + 0.5) / 2 = 0.55.
    EXPECT_NEAR(after["left"].toDouble(), 0.55, 0.02);
    EXPECT_NEAR(after["front"].toDouble(), 0.6, 0.02);
    // Asserted, because the next line reads element 0.
    ASSERT_EQ(root["unresolved"].toArray().size(), 1);
    QJsonObject c = root["unresolved"].toArray()[0].toObject();
    EXPECT_EQ(c["text"].toString(), "right + left");
    EXPECT_TRUE(c["tied"].toBool());
    EXPECT_TRUE(c["to_separate"].toString().contains("half the width"))
        << c["to_separate"].toString().toStdString();
    EXPECT_EQ(root["shared"].toObject()["left"], root["shared"].toObject()["right"]);
    // Qt writes an infinite number to JSON as null, so a double here means the tied pair has a
    // finite uncertainty.
    EXPECT_TRUE(root["uncertainty"].toObject()["left"].isDouble());

    // Apart, as CSV rows: the pair keeps no finite uncertainty and is reported as left apart.
    ASSERT_EQ(Run({"fit", project, "--group", "1", "--mic", "1", "--measured", Path("m.csv"), "--apart"}),
              CliDone)
        << err_.str();
    const std::string text = out_.str();
    EXPECT_EQ(text.rfind("wall,before,after,uncertainty\n", 0), 0u) << text;
    // The leading newline ties the match to the start of a row, and 0.8 is the wall's value before
    // the fit.
    EXPECT_NE(text.find("\nleft,0.8"), std::string::npos) << text;
    EXPECT_NE(text.find(",inf\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ncannot_separate,right + left,apart,"), std::string::npos) << text;
}

TEST_F(FitCliTest, FailuresEndWithTheirCodes) {
    const std::string project = Write(Room(0.3), "room.zvproj");
    const std::string good = WriteText("good.txt", "* measured\n20 80\n200 70\n");
    const std::string bad = WriteText("bad.txt", "* measured\n20 80\n30 eighty\n");
    // The escape byte must reach the message as visible text, so that printing it cannot clear a
    // terminal.
    const std::string control = WriteText("control.txt", "20 80\n30 \x1b[2J\n");
    TProjectFile silent = Room(0.3);
    silent.Project.LS[0][0].Amp = 0;
    const std::string silentProject = Write(silent, "silent.zvproj");
    struct TCase {
        std::vector<std::string> Args;
        int Code;
        std::string Said;  // part of the message on standard error
    };
    // Every case but the last few changes one thing in a valid command. The band of 300 to 400 Hz
    // lies wholly above the measured 20 to 200 Hz. An empty Said matches any message, so the
    // silent loudspeaker is checked by its exit code alone.
    const std::vector<TCase> cases = {
        {{"fit", project, "--group", "1", "--mic", "1"}, CliBadUsage, "--measured"},
        {{"fit", project, "--group", "1", "--mic", "1", "--mic", "2", "--mic", "1", "--measured", good,
          "--measured", good},
         CliBadUsage,
         "once for each"},
        {{"fit", project, "--group", "5", "--mic", "1", "--measured", good}, CliBadUsage, "--group"},
        {{"fit", project, "--group", "1", "--mic", "1", "--measured", good, "--fixed", "floor"},
         CliBadUsage,
         "floor"},
        {{"fit", project, "--group", "1", "--mic", "1", "--measured", good, "--bound", "1"},
         CliBadUsage,
         "--bound"},
        {{"fit", project, "--group", "1", "--mic", "1", "--measured", good, "--fixed",
          "front,back,right,left,top,bottom"},
         CliBadUsage,
         "every wall"},
        {{"fit", project, "--group", "1", "--mic", "1", "--measured", bad}, CliUnreadable, "line 3"},
        {{"fit", project, "--group", "1", "--mic", "1", "--measured", Path("missing.txt")},
         CliUnreadable,
         "missing.txt does not exist"},
        {{"fit", project, "--group", "1", "--mic", "1", "--measured", dir_.string()},
         CliUnreadable,
         "not a file"},
        {{"fit", project, "--group", "1", "--mic", "1", "--measured", control}, CliUnreadable, "\\x1B[2J"},
        // Two measured points stretched over the band by interpolation are no measurement of it.
        {{"fit", project, "--group", "1", "--mic", "1", "--measured", good, "--lo", "20", "--hi", "200"},
         CliRefused,
         "fewer than 5 measured points"},
        {{"fit", Path("missing.zvproj"), "--group", "1", "--mic", "1", "--measured", good},
         CliUnreadable,
         "missing"},
        {{"fit", silentProject, "--group", "1", "--mic", "1", "--measured", good}, CliRefused, ""},
        {{"fit", project, "--group", "1", "--mic", "1", "--measured", good, "--lo", "300", "--hi", "400"},
         CliRefused,
         "band"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Run(c.Args), c.Code) << c.Args.back() << ": " << err_.str();
        EXPECT_NE(err_.str().find(c.Said), std::string::npos) << err_.str();
        // Standard output stays empty on every failure, so a script reading it never takes a
        // partial result for a fit.
        EXPECT_TRUE(out_.str().empty()) << out_.str();
    }
}

}  // namespace
}  // namespace zv
