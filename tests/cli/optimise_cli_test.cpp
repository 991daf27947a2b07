// zelvaton-cli optimise: the settings it prints are the ones --out writes, the input stays as it
// was, the same seed repeats the result, seat and loudspeaker lists and bounds are read as given,
// and bad command lines, unreadable files and refused computations end with their exit codes.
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

// The tests compare two views of one run: the JSON on standard output, through Json(), and the
// project files on disk, through Bytes().
class OptimiseCliTest : public testing::CliTest {
  protected:
    // A 5000 x 4000 x 3000 mm room with walls 0.5, three loudspeakers in group 2 (the second
    // inverted and delayed), eight microphones in a row; AFC slot 1 holds a current result of
    // group 2, slot 2 one of group 1.
    static TProjectFile Room() {
        // Built anew on each call, so a test can alter its copy, as the flat room does, without
        // changing the others.
        TProjectFile f;
        TRoomProject& p = f.Project;
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        std::fill(std::begin(p.ReflW), std::end(p.ReflW), 0.5);
        p.Reflect = 0.5;
        // The first index is the loudspeaker and the second the group, both from zero, while the
        // command line counts from one. LS[1][1] is thus loudspeaker 2 of group 2.
        p.LS[0][1] = {300, 300, 300, 1.0, 0.0};
        p.LS[1][1] = {4700, 300, 300, -0.8, 1.5};
        p.LS[2][1] = {2500, 3700, 300, 1.2, 0.0};
        for (int m = 0; m < 8; ++m) {
            // Microphones 1 to 8 stand at x = 1000, 1400, and so on up to 3800 mm, inside the 5000
            // mm room.
            p.Mic[m] = {1000.0 + 400.0 * m, 2500, 1100};
        }
        f.SpeedSound = 343;
        f.FreqResp = TwoStoredSlots(2, 1);
        return f;
    }

    // A file that cannot be opened gives an empty vector, not an error.
    static std::vector<std::uint8_t> Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    QJsonObject Json() const {
        return QJsonDocument::fromJson(QByteArray::fromStdString(out_.str())).object();
    }
};

TEST_F(OptimiseCliTest, PrintsTheSettingsItWritesAndLeavesTheInput) {
    const std::string project = Write(Room(), "room.zvproj");
    const std::vector<std::uint8_t> input = Bytes(project);
    ASSERT_EQ(Run({"optimise", project, "--group", "2", "--mics", "1,3,5-8", "--json", "--out",
                   Path("new.zvproj")}),
              CliDone)
        << err_.str();
    const QJsonObject root = Json();
    EXPECT_EQ(root["outcome"].toString(), "done");
    EXPECT_EQ(root["group"].toInt(), 2);
    const QJsonArray seats = root["after"].toObject()["seats"].toArray();
    // The list "1,3,5-8" expands to six seats, reported in the order given.
    ASSERT_EQ(seats.size(), 6);
    const int expected[] = {1, 3, 5, 6, 7, 8};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(seats[k].toObject()["mic"].toInt(), expected[k]);
    }
    // The objective may stay equal, but the spread between the seats must really fall in this
    // room.
    EXPECT_LE(root["after"].toObject()["objective"].toDouble(),
              root["before"].toObject()["objective"].toDouble());
    EXPECT_LT(root["after"].toObject()["spread_db"].toDouble(),
              root["before"].toObject()["spread_db"].toDouble());

    EXPECT_EQ(Bytes(project), input) << "the input is never changed";
    const TProjectLoadResult loaded = DecodeProject(Bytes(Path("new.zvproj")));
    ASSERT_EQ(loaded.Status, TLoadStatus::Loaded);
    const TRoomProject& p = loaded.Data->Project;
    const QJsonArray speakers = root["loudspeakers"].toArray();
    ASSERT_EQ(speakers.size(), 3);
    for (const QJsonValue& v : speakers) {
        const QJsonObject s = v.toObject();
        const int j = s["number"].toInt() - 1;
        // Compared exactly, so the printed numbers must read back to the very doubles stored in
        // the file.
        EXPECT_EQ(p.LS[j][1].Amp, s["amp_after"].toDouble()) << j;
        EXPECT_EQ(p.LS[j][1].Delay, s["delay_ms_after"].toDouble()) << j;
        // Room() leaves group 1 without loudspeakers, so any amplitude here would mean that the
        // command wrote outside the chosen group.
        EXPECT_EQ(p.LS[j][0].Amp, 0.0) << "other groups untouched";
    }
    // The stored result of group 2 was computed with the old settings; group 1's still holds.
    EXPECT_EQ(loaded.Data->FreqResp->Slots[0].State, TSlotResult::Stale);
    EXPECT_EQ(loaded.Data->FreqResp->Slots[1].State, TSlotResult::Current);

    // The same seed gives the same output, also as CSV.
    const std::string first = out_.str();
    ASSERT_EQ(Run({"optimise", project, "--group", "2", "--mics", "1,3,5-8", "--json"}), CliDone);
    EXPECT_EQ(out_.str(), first);
    ASSERT_EQ(Run({"optimise", project, "--group", "2", "--mics", "1,3,5-8"}), CliDone);
    EXPECT_EQ(out_.str().rfind("loudspeaker,fixed,amp_before,amp_after,delay_ms_before,delay_ms_after\n", 0),
              0u);
    EXPECT_NE(out_.str().find("\nspread_db,"), std::string::npos);
    // A row beginning with 8 can only be a seat, since the loudspeakers are numbered 1 to 3.
    EXPECT_NE(out_.str().find("\n8,"), std::string::npos);
}

TEST_F(OptimiseCliTest, BoundsFixedAndPolarityAreKept) {
    const std::string project = Write(Room(), "room.zvproj");
    ASSERT_EQ(
        Run({"optimise", project, "--group", "2", "--mics", "2-7", "--gain-db", "-3:1.5", "--max-delay-ms",
             "4", "--no-polarity", "--fixed", "3", "--lo", "30", "--hi", "90", "--json"}),
        CliDone)
        << err_.str();
    const QJsonObject root = Json();
    EXPECT_EQ(root["band_hz"].toArray()[0].toDouble(), 30.0);
    EXPECT_EQ(root["band_hz"].toArray()[1].toDouble(), 90.0);
    for (const QJsonValue& v : root["loudspeakers"].toArray()) {
        const QJsonObject s = v.toObject();
        SCOPED_TRACE(s["number"].toInt());
        const double before = s["amp_before"].toDouble();
        const double after = s["amp_after"].toDouble();
        // Loudspeaker 3 is named by --fixed, so its amplitude must be exactly the old one and the
        // bounds below do not apply.
        if (s["number"].toInt() == 3) {
            EXPECT_TRUE(s["fixed"].toBool());
            EXPECT_EQ(after, before);
            continue;
        }
        // The logarithm below needs a positive ratio. Loudspeaker 2 starts at -0.8, and a result
        // that is also negative keeps the ratio above zero.
        EXPECT_GT(after * before, 0.0) << "sign kept";
        const double gain = 20 * std::log10(after / before);
        // The gain bounds are relative to the old amplitude: for loudspeaker 2, -3 to 1.5 dB
        // allows about -0.566 to -0.951. The 1e-9 absorbs rounding in the conversion to decibels.
        EXPECT_GE(gain, -3.0 - 1e-9);
        EXPECT_LE(gain, 1.5 + 1e-9);
        EXPECT_GE(s["delay_ms_after"].toDouble(), 0.0);
        // The limit applies to the delay itself, not to its change. Loudspeaker 2 starts at 1.5 ms
        // and may still not go beyond 4 ms.
        EXPECT_LE(s["delay_ms_after"].toDouble(), 4.0);
    }
}

TEST_F(OptimiseCliTest, FailuresEndWithTheirCodes) {
    const std::string project = Write(Room(), "room.zvproj");
    TProjectFile flat = Room();
    flat.Project.RoomZ = 0;
    const std::string noRoom = Write(flat, "flat.zvproj");
    struct TCase {
        std::vector<std::string> Extra;  // after "optimise PROJECT --group 2"
        int Code;
        std::string Said;  // part of the message on standard error
    };
    // The rows cover a missing seat list, malformed or out-of-range lists, bad bounds, a band that
    // cannot be used, and --fixed naming all three loudspeakers of the group. The last row has
    // valid settings and fails only on its output path, hence the different code.
    const std::vector<TCase> cases = {
        {{}, CliBadUsage, "--mics"},
        {{"--mics", "0"}, CliBadUsage, "--mics"},
        {{"--mics", "33"}, CliBadUsage, "1..32"},
        {{"--mics", "4-2"}, CliBadUsage, "backwards"},
        {{"--mics", "1,2,1"}, CliBadUsage, "twice"},
        {{"--mics", "1,x"}, CliBadUsage, "'x'"},
        {{"--mics", "1", "--gain-db", "3"}, CliBadUsage, "LO:HI"},
        {{"--mics", "1", "--gain-db=2:1"}, CliBadUsage, "--gain-db"},
        {{"--mics", "1", "--max-delay-ms", "-1"}, CliBadUsage, "--max-delay-ms"},
        {{"--mics", "1", "--weight", "-1"}, CliBadUsage, "--weight"},
        {{"--mics", "1", "--lo", "200"}, CliBadUsage, "band"},
        {{"--mics", "1", "--fixed", "1-3"}, CliBadUsage, "nothing to change"},
        {{"--mics", "1", "--out", Path("no/such/dir/new.zvproj")}, CliUnreadable, "cannot write"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args = {"optimise", project, "--group", "2"};
        args.insert(args.end(), c.Extra.begin(), c.Extra.end());
        EXPECT_EQ(Run(args), c.Code) << args.back() << ": " << err_.str();
        EXPECT_NE(err_.str().find(c.Said), std::string::npos) << args.back() << ": " << err_.str();
        // Holds for the row with the unwritable --out as well, so the results may not be printed
        // before the file has been written.
        EXPECT_TRUE(out_.str().empty()) << out_.str();
    }
    // These runs stand outside the table because they change the project or the group, which the
    // table keeps constant. A room of zero height and a group without loudspeakers are refused,
    // while a missing project counts as unreadable.
    EXPECT_EQ(Run({"optimise", noRoom, "--group", "2", "--mics", "1"}), CliRefused);
    EXPECT_EQ(Run({"optimise", project, "--group", "3", "--mics", "1"}), CliRefused);
    EXPECT_EQ(Run({"optimise", Path("missing.zvproj"), "--group", "2", "--mics", "1"}), CliUnreadable);
}

}  // namespace
}  // namespace zv
