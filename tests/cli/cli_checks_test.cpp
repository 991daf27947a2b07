// What every command checks before it computes: microphones beyond the project's list, project
// values the window's fields refuse, options given twice, and why a --out write failed.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "strings/string_consts.h"
#include "tests/cli/cli_fixture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Supplies a project that the commands accept, which each test then writes as it is or spoils in
// one place, and a measured curve for the fit. The tests judge a run by its exit code and by the
// texts on the error and standard output streams.
class CliChecksTest : public testing::CliTest {
  protected:
    // Three microphones in the list: the second left at the origin, so only the third's position
    // makes the list that long. A small stored grid keeps the fit and the optimiser quick.
    TProjectFile Room() const {
        // A copy, so a test may change its project without touching the fixture's. The array
        // counts from 0 and the command line from 1: Mic[2] is --mic 3.
        TProjectFile f = file_;
        f.Project.Mic[1] = {0, 0, 0};
        f.Project.Mic[2] = {3000, 1000, 1200};
        // All walls and the common coefficient get a value inside the accepted range of 0 to 0.99,
        // so a refusal in the tests below comes from the one value they spoil.
        std::fill(std::begin(f.Project.ReflW), std::end(f.Project.ReflW), 0.3);
        f.Project.Reflect = 0.3;
        f.Project.LS[1][0] = {4000, 3000, 1000, 1.0, 0.0};
        TFreqRespSection grid;
        // Gives 21 frequencies, 20, 25 and so on up to 120 Hz.
        for (int i = 0; i <= 20; ++i) {
            grid.FreqTable.push_back(20.0 + 5.0 * i);
        }
        f.FreqResp = grid;
        return f;
    }

    // A measured curve: the tool's own response of group 1 at microphone 1.
    std::string Measurement(const std::string& project) {
        const std::string path = Path("measured.csv");
        // EXPECT rather than ASSERT, since the function returns a string. A failure here is
        // reported with the command's own message, before the fit that needs the file.
        EXPECT_EQ(Run({"afc", project, "--group", "1", "--mic", "1", "--csv", path}), CliDone) << err_.str();
        return path;
    }
};

TEST_F(CliChecksTest, MicrophonesBeyondTheListAreRefusedByEveryCommand) {
    const std::string project = Write(Room());
    const std::string measured = Measurement(project);
    // The list ends at 3, so 4 is the first number refused. Lists and ranges such as 3,4 or 2-4
    // also hold valid microphones: a single one past the end refuses the whole command instead of
    // being skipped.
    const std::vector<std::vector<std::string>> refused = {
        {"afc", project, "--group", "1", "--mic", "4"},
        {"afc", project, "--group", "1", "--mic", "20"},
        {"burst", project, "--group", "1", "--mic", "4", "--freq", "50", "--periods", "2"},
        {"fit", project, "--group", "1", "--mic", "4", "--measured", measured, "--common"},
        // The second measurement's microphone is the phantom one.
        {"fit", project, "--group", "1", "--mic", "1", "--mic", "5", "--measured", measured, "--measured",
         measured},
        {"optimise", project, "--group", "1", "--mics", "1-8"},
        {"optimise", project, "--group", "1", "--mics", "3,4"},
        {"place", project, "--group", "1", "--mics", "2-4"},
        {"crawl", project, "--group", "1", "--mics", "1,4"},
    };
    for (const auto& args : refused) {
        // Names the command and its last two arguments when a check fails, as the loop's checks
        // are otherwise the same for each line.
        SCOPED_TRACE(args[0] + " " + args[args.size() - 2] + " " + args.back());
        EXPECT_EQ(Run(args), CliBadUsage);
        EXPECT_NE(err_.str().find("microphones 1-3"), std::string::npos) << err_.str();
        // The refusal comes before any result is printed, so a program reading standard output
        // gets nothing it could take for one.
        EXPECT_EQ(out_.str(), "");
    }
    // The last entry of the list and the one left at the origin are microphones like any other.
    for (const char* mic : {"2", "3"}) {
        EXPECT_EQ(Run({"afc", project, "--group", "1", "--mic", mic}), CliDone) << err_.str();
        EXPECT_EQ(Run({"burst", project, "--group", "1", "--mic", mic, "--freq", "50", "--periods", "2"}),
                  CliDone)
            << err_.str();
    }
    // A project whose list holds only the first microphone says so.
    TProjectFile lone = Room();
    // With the third position cleared, the second microphone, still at the origin, no longer
    // counts either: the list shrinks from three to one, not to two. The message then has its own
    // wording in place of a range.
    lone.Project.Mic[2] = {};
    EXPECT_EQ(Run({"afc", Write(lone, "lone.zvproj"), "--group", "1", "--mic", "2"}), CliBadUsage);
    EXPECT_NE(err_.str().find("microphone 1 only"), std::string::npos) << err_.str();
}

TEST_F(CliChecksTest, InfoListsTheMicrophonesTheCommandsTake) {
    ASSERT_EQ(Run({"info", Write(Room())}), CliDone) << err_.str();
    const QJsonArray mics =
        QJsonDocument::fromJson(QByteArray::fromStdString(out_.str())).object()["microphones"].toArray();
    // Stops the test before entries 1 and 2 are read from a shorter array.
    ASSERT_EQ(mics.size(), 3);
    // Array entry 1 carries number 2, the number that --mic takes. Its x of 0 shows that the
    // microphone at the origin is listed and not left out.
    EXPECT_EQ(mics[1].toObject()["number"].toInt(), 2);
    EXPECT_EQ(mics[1].toObject()["x"].toDouble(), 0.0);
    EXPECT_EQ(mics[2].toObject()["x"].toDouble(), 3000.0);
}

TEST_F(CliChecksTest, ProjectValuesTheWindowRefusesAreRefusedBeforeComputing) {
    // Made from the unspoilt project, because afc refuses the spoilt ones and could not produce
    // the curve that the fit line needs.
    const std::string measured = Measurement(Write(Room(), "good.zvproj"));
    // Each entry changes one value through a lambda without captures, which converts to the plain
    // function pointer. Said holds the value's name and the number as the message prints it, so
    // 1e12 is looked for as 1e+12. The coefficients are tried on both sides of the range: 0.991
    // just above 0.99, and -0.1 below 0.
    const struct {
        const char* What;
        void (*Spoil)(TProjectFile&);
        const char* Said;  // the value as reported
        const char* Rule;
    } spoils[] = {
        {"huge wall", [](TProjectFile& f) { f.Project.ReflW[WallLeft] = 1e12; }, "left wall 1e+12",
         str::ReflectRule},
        {"wall just above 0.99", [](TProjectFile& f) { f.Project.ReflW[WallTop] = 0.991; }, "top wall 0.991",
         str::ReflectRule},
        {"negative wall", [](TProjectFile& f) { f.Project.ReflW[WallFront] = -0.1; }, "front wall -0.1",
         str::ReflectRule},
        {"common coefficient", [](TProjectFile& f) { f.Project.Reflect = 2; }, "reflection coefficient 2",
         str::ReflectRule},
        {"no speed of sound", [](TProjectFile& f) { f.SpeedSound = 0; }, "speed of sound 0",
         str::SpeedSoundRule},
        {"negative speed of sound", [](TProjectFile& f) { f.SpeedSound = -343; }, "speed of sound -343",
         str::SpeedSoundRule},
        {"negative width", [](TProjectFile& f) { f.Project.RoomX = -5000; }, "room width (x) -5000",
         str::RoomSizeRule},
        {"negative height", [](TProjectFile& f) { f.Project.RoomZ = -1; }, "room height (z) -1",
         str::RoomSizeRule},
    };
    for (const auto& spoil : spoils) {
        // A fresh project on each turn, so that the spoilt values do not add up and the message
        // can only be about the current one.
        TProjectFile f = Room();
        spoil.Spoil(f);
        const std::string project = Write(f, "spoilt.zvproj");
        // Eight commands for each of eight spoilt values, 64 runs. A command is refused whatever
        // it would compute: even modes, which is given neither group nor microphone here, must
        // check all of these values.
        const std::vector<std::vector<std::string>> commands = {
            {"afc", project, "--group", "1", "--mic", "1"},
            {"map", project, "--group", "1", "--freq", "50", "--shift", "1000", "--points", "1000"},
            {"burst", project, "--group", "1", "--mic", "1", "--freq", "50", "--periods", "2"},
            {"fit", project, "--group", "1", "--mic", "1", "--measured", measured, "--common"},
            {"optimise", project, "--group", "1", "--mics", "1-3"},
            {"place", project, "--group", "1", "--mics", "1-3"},
            {"crawl", project, "--group", "1", "--mics", "1-3"},
            {"modes", project},
        };
        for (const auto& args : commands) {
            SCOPED_TRACE(std::string(spoil.What) + ": " + args[0]);
            // The command lines are correct and the project is at fault, hence CliRefused and not
            // CliBadUsage.
            EXPECT_EQ(Run(args), CliRefused);
            EXPECT_NE(err_.str().find(spoil.Said), std::string::npos) << err_.str();
            EXPECT_NE(err_.str().find(spoil.Rule), std::string::npos) << err_.str();
            EXPECT_EQ(out_.str(), "");
        }
    }
    // The limits themselves pass: walls of 0 and 0.99 compute.
    TProjectFile edge = Room();
    // Both limits are tried in one run, on two different walls.
    edge.Project.ReflW[WallLeft] = 0.99;
    edge.Project.ReflW[WallRight] = 0;
    EXPECT_EQ(Run({"afc", Write(edge, "edge.zvproj"), "--group", "1", "--mic", "1"}), CliDone) << err_.str();
}

TEST_F(CliChecksTest, AnOptionThatTakesOneValueIsRefusedWhenRepeated) {
    const std::string project = Write(Room());
    // The second line repeats the same value, so the repetition itself is refused and not just a
    // contradiction. This test never writes m.csv, yet the expected code is CliBadUsage: the
    // options are judged before a missing input file matters.
    const std::vector<std::vector<std::string>> lines = {
        {"afc", project, "--group", "1", "--group", "2", "--mic", "1"},
        {"afc", project, "--group", "1", "--mic", "1", "--mic", "1"},
        {"afc", project, "--group", "1", "--mic", "1", "--csv", Path("a.csv"), "--csv", Path("b.csv")},
        {"map", project, "--group", "1", "--freq", "50", "--freq", "60", "--shift", "1000"},
        {"burst", project, "--group", "1", "--mic", "1", "--freq", "50", "--periods", "2", "--periods", "3"},
        {"optimise", project, "--group", "1", "--mics", "1", "--mics", "2"},
        {"modes", project, "--hi", "100", "--hi", "200"},
        {"fit", project, "--group", "1", "--mic", "1", "--measured", "m.csv", "--lo", "20", "--lo", "30"},
        {"fit", project, "--group", "1", "--mic", "1", "--measured", "m.csv", "--out", Path("a.zvproj"),
         "--out", Path("b.zvproj")},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(args[0] + " " + args.back());
        EXPECT_EQ(Run(args), CliBadUsage);
        EXPECT_NE(err_.str().find("takes one value but was given 2"), std::string::npos) << err_.str();
        // Neither the first nor the last of two values may win, so neither file may appear.
        EXPECT_FALSE(fs::exists(Path("a.csv")) || fs::exists(Path("b.csv")));
    }
    // The fit takes one --group, --mic and --measured per measurement: repeating them is its form.
    EXPECT_EQ(Run({"fit", project, "--group", "1", "--group", "1", "--group", "1", "--mic", "1", "--measured",
                   "m.csv", "--measured", "n.csv"}),
              CliBadUsage);
    // Three groups and one microphone stand against two measurements, so it is the counts that are
    // refused here, with a message different from the one for a repeated option.
    EXPECT_NE(err_.str().find("once for each --measured"), std::string::npos) << err_.str();
}

TEST_F(CliChecksTest, AProjectThatCannotBeWrittenSaysWhy) {
    const std::string project = Write(Room());
    const std::string measured = Measurement(project);
    // An existing folder under the target's name gives a second kind of failure: the path is there
    // but cannot be written as a file.
    fs::create_directory(dir_ / "folder");
    const struct {
        const char* What;
        std::string Path;
        // The system's own wording for the error, so a message that said only that the write
        // failed would not pass.
        const char* Reason;
    } targets[] = {
        {"missing folder", Path("missing/new.zvproj"), "No such file or directory"},
        {"folder", Path("folder"), "Is a directory"},
    };
    // Both lines end with --out and wait for the target's path. The inner loop copies each line
    // before appending it, so the second target does not find the first one's path still there.
    const std::vector<std::vector<std::string>> lines = {
        {"fit", project, "--group", "1", "--mic", "2", "--measured", measured, "--common", "--out"},
        {"optimise", project, "--group", "1", "--mics", "1-3", "--out"},
    };
    for (const auto& t : targets) {
        for (std::vector<std::string> args : lines) {
            SCOPED_TRACE(std::string(t.What) + ": " + args[0]);
            args.push_back(t.Path);
            // The same code serves for an input that cannot be read and an output that cannot be
            // written.
            EXPECT_EQ(Run(args), CliUnreadable);
            EXPECT_NE(err_.str().find("cannot write " + t.Path + ": " + t.Reason), std::string::npos)
                << err_.str();
            EXPECT_EQ(out_.str(), "");
        }
    }
    // The failed write must not leave a temporary file inside the folder either.
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

}  // namespace
}  // namespace zv
