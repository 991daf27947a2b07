// zelvaton-cli place: the layout it prints first is the one --out writes (places and refined
// settings, kept loudspeakers unmoved, the group's stored curves marked stale), the input stays as
// it was, positions come from the candidates, bad command lines and hopeless searches are refused
// with their exit codes, stored files that are damaged or belong to another search are refused,
// and shards merged, in-process or run by GNU parallel, print exactly the bytes of one whole run.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/cli.h"
#include "service/project_file.h"
#include "tests/cli/cli_fixture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Each test writes a project with the fixture's Write, builds a command line from Search and With,
// and hands it to Run, which leaves the exit code as its result and the two output streams in out_
// and err_. Those streams hold the last run only, so a test copies what it needs before it runs
// again. Results are then checked three ways: as parsed JSON, as CSV fields, and by decoding or
// comparing the written project files. Room gives the same values at every call, so a test can
// call it again to learn what the input held.
class PlaceCliTest : public testing::CliTest {
  protected:
    // A 5000 x 4000 x 3000 mm room with walls 0.5; group 1: subwoofers 1 and 2 at the front wall
    // (the second inverted and delayed), 3 at the back wall; five seats in a row 2 m into the
    // room; AFC slot 1 holds a current result of group 1, slot 2 one of group 2.
    static TProjectFile Room() {
        // The first index of LS is the loudspeaker and the second the group, both from 0, so
        // LS[2][0] is loudspeaker 3 of group 1. The five numbers are place in mm, gain and delay
        // in ms. Loudspeaker 2 has the uncommon settings -0.8 and 1.5 so that settings mixed up
        // between loudspeakers would show.
        TProjectFile f;
        TRoomProject& p = f.Project;
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        std::fill(std::begin(p.ReflW), std::end(p.ReflW), 0.5);
        p.Reflect = 0.5;
        p.LS[0][0] = {500, 300, 300, 1.0, 0.0};
        p.LS[1][0] = {4500, 300, 300, -0.8, 1.5};
        p.LS[2][0] = {2500, 3700, 300, 1.2, 0.0};
        // The seats stand at x = 1500, 2000, 2500, 3000 and 3500. The project's list ends at
        // microphone 5, and the refusal of --mics 1-6 depends on that.
        for (int m = 0; m < 5; ++m) {
            p.Mic[m] = {1500.0 + 500.0 * m, 2000, 1100};
        }
        f.SpeedSound = 343;
        f.FreqResp = TwoStoredSlots(1, 2);
        return f;
    }

    // The search the tests run: loudspeakers 1 and 2 placed, 3 kept; a coarse ring (about twenty
    // candidates, under two hundred layouts) and a short band keep each run short.
    static std::vector<std::string> Search(const std::string& project) {
        // The project path must stay the second word, because With starts looking for options
        // after it. The ring keeps 300 mm from the walls, so it is 2 x (4400 + 3400) = 15600 mm
        // long; steps of about 1000 mm and two loudspeakers to place keep the number of pairs
        // small. Other tests lean on --top 6 and on the limits of 80 Hz and seats 1-5.
        return {"place",
                project,
                "--group",
                "1",
                "--mics",
                "1-5",
                "--keep",
                "3",
                "--lo",
                "20",
                "--hi",
                "80",
                "--points-per-octave",
                "12",
                "--ring",
                "300:1000:300",
                "--top",
                "6"};
    }

    // `args` with `more`: an option that takes a value and is already given gets the new value
    // (a second one would be refused), anything else is added.
    static std::vector<std::string> With(std::vector<std::string> args,
                                         const std::vector<std::string>& more) {
        // With(Search(p), {"--top", "7", "--json"}) turns the 6 after --top into 7 and appends
        // --json. An option that is not there yet is appended, and its value follows in the next
        // round. The same rule means that a repeatable option such as --merge or --box cannot be
        // given twice through this helper: the second value would replace the first, so those are
        // inserted directly.
        for (std::size_t i = 0; i < more.size(); ++i) {
            // The search is done anew in each round because push_back may move the vector's
            // storage and leave older iterators dangling.
            const auto given = std::find(args.begin() + 2, args.end(), more[i]);
            // Four things must hold before a value is replaced: the option is there, a word
            // follows it in both lists, the new word is itself an option, and the old follower is
            // not one. Without the last two, a plain value equal to an earlier word, or a flag
            // without a value, would overwrite its neighbour.
            if (given != args.end() && given + 1 != args.end() && i + 1 < more.size() &&
                more[i].rfind("--", 0) == 0 && (given + 1)->rfind("--", 0) != 0) {
                *(given + 1) = more[++i];
            } else {
                args.push_back(more[i]);
            }
        }
        return args;
    }

    static std::string Bytes(const std::string& path) { return testing::ReadText(path); }

    // A file that does not decode fails the test and gives a default project, so the caller goes
    // on to compare values instead of reading an empty optional.
    static TProjectFile Load(const std::string& path) {
        const std::string bytes = Bytes(path);
        TProjectLoadResult r = DecodeProject(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_EQ(r.Status, TLoadStatus::Loaded) << path;
        return r.Data.value_or(TProjectFile{});
    }

    // Output that is not a JSON object gives an empty one, whose lookups return defaults such as
    // "" or 0. The tests therefore check the outcome, the row count or the exit code before they
    // trust single values.
    QJsonObject Json() const {
        return QJsonDocument::fromJson(QByteArray::fromStdString(out_.str())).object();
    }
};

// One run is checked from three sides: the ranking it prints, the rule that places come from the
// ring, and the project it writes.
TEST_F(PlaceCliTest, WritesThePrintedBestLayoutAndLeavesTheInput) {
    const std::string project = Write(Room());
    // The bytes are taken before the run, since afterwards there would be nothing left to compare
    // an overwritten input with.
    const std::string input = Bytes(project);
    ASSERT_EQ(Run(With(Search(project), {"--refine", "2", "--json", "--out", Path("new.zvproj")})), CliDone)
        << err_.str();
    EXPECT_EQ(Bytes(project), input);

    const QJsonObject root = Json();
    EXPECT_EQ(root["outcome"].toString(), "done");
    EXPECT_TRUE(root["exhaustive"].toBool());
    const QJsonArray rows = root["rows"].toArray();
    // An assertion rather than an expectation, because the rows are indexed below.
    ASSERT_EQ(rows.size(), 6);
    // Refined rows come first, ranked by the optimised figure; refinement never makes a row worse.
    double last = -1e300;
    // A lower objective is better, so ranking order means figures that do not fall from row to
    // row. With --refine 2 just rows 0 and 1 carry an optimised figure, and row 2 is the first
    // without one.
    for (int r = 0; r < 2; ++r) {
        const QJsonObject row = rows[r].toObject();
        ASSERT_TRUE(row["refined"].toBool()) << r;
        const double optimised = row["optimised"].toObject()["objective"].toDouble();
        EXPECT_GE(optimised, last);
        // The small allowance covers rounding when refinement finds nothing better and both
        // figures describe the same settings.
        EXPECT_LE(optimised, row["current"].toObject()["objective"].toDouble() + 1e-12);
        last = optimised;
    }
    EXPECT_FALSE(rows[2].toObject()["refined"].toBool());

    // Every placed loudspeaker stands on a candidate of the ring: 300 mm from a wall, 300 mm high.
    for (const QJsonValue& rowValue : rows) {
        for (const QJsonValue& v : rowValue.toObject()["loudspeakers"].toArray()) {
            const QJsonObject ls = v.toObject();
            // The search does not choose a place for a kept loudspeaker, so neither the ring rule
            // nor a candidate number is asked of it.
            if (ls["kept"].toBool()) {
                continue;
            }
            const double x = ls["x_mm"].toDouble(), y = ls["y_mm"].toDouble();
            EXPECT_EQ(ls["z_mm"].toDouble(), 300);
            // The far walls are at 5000 and 4000 mm, which puts the ring at x = 4700 and y = 3700
            // there. One of the four lines is enough, as the other coordinate may be anywhere
            // along the wall. The tolerance allows for rounding in the ring's steps; the height is
            // given directly and must match exactly.
            EXPECT_TRUE(std::abs(x - 300) < 1e-6 || std::abs(x - 4700) < 1e-6 || std::abs(y - 300) < 1e-6 ||
                        std::abs(y - 3700) < 1e-6)
                << x << " " << y;
            EXPECT_GE(ls["candidate"].toInt(), 0);
        }
    }

    // The written project holds the first row: its places and refined settings; loudspeaker 3
    // stays where it stood; the group's stored curve is stale, the other group's is not.
    const TProjectFile written = Load(Path("new.zvproj"));
    const TProjectFile before = Room();
    const QJsonArray best = rows[0].toObject()["loudspeakers"].toArray();
    ASSERT_EQ(best.size(), 3);
    for (const QJsonValue& v : best) {
        const QJsonObject ls = v.toObject();
        // The JSON counts loudspeakers from 1 and the array from 0.
        const int j = ls["number"].toInt() - 1;
        const TLoudspeaker& w = written.Project.LS[j][0];
        // These comparisons are exact on purpose: they hold only if the JSON prints enough digits
        // to give back the same double, and if the project receives the refined settings shown in
        // the row rather than those the search started from.
        EXPECT_EQ(w.X, ls["x_mm"].toDouble()) << j;
        EXPECT_EQ(w.Y, ls["y_mm"].toDouble()) << j;
        EXPECT_EQ(w.Z, ls["z_mm"].toDouble()) << j;
        EXPECT_EQ(w.Amp, ls["amp"].toDouble()) << j;
        EXPECT_EQ(w.Delay, ls["delay_ms"].toDouble()) << j;
        // For loudspeaker 3 only the place is held against the input. Its gain and delay are
        // compared with the printed row above, like those of the others.
        if (j == 2) {
            EXPECT_TRUE(ls["kept"].toBool());
            EXPECT_EQ(w.X, before.Project.LS[2][0].X);
            EXPECT_EQ(w.Y, before.Project.LS[2][0].Y);
            EXPECT_EQ(w.Z, before.Project.LS[2][0].Z);
        }
    }
    // The optional is read in the next two lines, so the test must stop here if the stored results
    // were lost.
    ASSERT_TRUE(written.FreqResp.has_value());
    // Slot 0 belongs to group 1, whose loudspeakers have moved, so its curve no longer describes
    // the project. Slot 1 belongs to group 2, which this search does not touch.
    EXPECT_EQ(written.FreqResp->Slots[0].State, TSlotResult::Stale);
    EXPECT_EQ(written.FreqResp->Slots[1].State, TSlotResult::Current);
    // Nothing else changed: the other groups and the microphones.
    for (int j = 0; j < MaxLoudspeakers; ++j) {
        // The second index 1 is group 2, looked at over all loudspeakers and not just the three in
        // use.
        EXPECT_EQ(written.Project.LS[j][1].Amp, before.Project.LS[j][1].Amp);
    }
    EXPECT_EQ(written.Project.Mic[4].X, before.Project.Mic[4].X);
}

// The CSV table and the JSON rows say the same, ranked by the current figure when nothing is
// refined, and the same command line gives the same bytes.
TEST_F(PlaceCliTest, CsvRowsAreTheJsonRowsInRankingOrder) {
    const std::string project = Write(Room());
    // The JSON run comes first and is parsed at once, because the CSV run that follows replaces
    // out_.
    ASSERT_EQ(Run(With(Search(project), {"--json"})), CliDone) << err_.str();
    const QJsonArray rows = Json()["rows"].toArray();
    ASSERT_EQ(Run(Search(project)), CliDone) << err_.str();
    const std::string csv = out_.str();
    ASSERT_EQ(Run(Search(project)), CliDone);
    // Two runs of one command line must agree to the byte; the comparison of shards with a whole
    // run would mean nothing without this.
    EXPECT_EQ(out_.str(), csv);
    const auto table =
        Rows(csv,
             "rank,layout,objective,spread_db,unevenness_db,mean_level_db,refined,objective_refined,"
             "spread_db_refined,unevenness_db_refined,mean_level_db_refined,"
             "ls1_x_mm,ls1_y_mm,ls1_z_mm,ls1_amp,ls1_delay_ms,ls2_x_mm,ls2_y_mm,ls2_z_mm,ls2_amp,"
             "ls2_delay_ms,ls3_x_mm,ls3_y_mm,ls3_z_mm,ls3_amp,ls3_delay_ms");
    ASSERT_EQ(table.size(), 6u);
    ASSERT_EQ(rows.size(), 6);
    double last = -1e300;
    for (std::size_t r = 0; r < table.size(); ++r) {
        const QJsonObject row = rows[static_cast<int>(r)].toObject();
        const auto& fields = table[r];
        // There are 11 columns for the layout and 5 for each of three loudspeakers, 26 in all. The
        // check stops the test before a short row is indexed past its end.
        ASSERT_EQ(fields.size(), 11u + 15u) << r;
        EXPECT_EQ(fields[0], std::to_string(r + 1));
        // The JSON carries the layout number as a string. If it became a JSON number, toString
        // would give "" and this line would fail.
        EXPECT_EQ(fields[1], row["layout"].toString().toStdString());
        const double objective = std::stod(fields[2]);
        // Equality without a tolerance asks the CSV text and the JSON text to give back the same
        // double.
        EXPECT_EQ(objective, row["current"].toObject()["objective"].toDouble());
        EXPECT_GE(objective, last) << r;
        last = objective;
        // Without --refine the flag is 0 and the refined columns stay in the table but empty, so
        // the column positions used below do not shift.
        EXPECT_EQ(fields[6], "0");
        EXPECT_EQ(fields[7], "");
        const QJsonArray ls = row["loudspeakers"].toArray();
        for (int k = 0; k < 3; ++k) {
            // Loudspeaker k starts at column 11 + 5k with x, then y, z, gain and delay. For k = 2
            // that gives 21 for x, 22 for y and 24 for the gain. The loop also relies on the JSON
            // listing the loudspeakers in the order 1, 2, 3.
            EXPECT_EQ(std::stod(fields[11 + 5 * k]), ls[k].toObject()["x_mm"].toDouble());
            EXPECT_EQ(std::stod(fields[12 + 5 * k]), ls[k].toObject()["y_mm"].toDouble());
            EXPECT_EQ(std::stod(fields[14 + 5 * k]), ls[k].toObject()["amp"].toDouble());
        }
    }
    // Loudspeaker 2 keeps its settings (no refinement), wherever it stands.
    EXPECT_EQ(table[0][19], "-0.8");
    // The columns of loudspeaker 2 start at 11 + 5 = 16, so its gain is at 19 and its delay at 20.
    EXPECT_EQ(table[0][20], "1.5");
}

// Every case is one full command line with the exit code and a piece of the message it must give.
// CliBadUsage stands for a command line that is wrong in itself, CliRefused for one that this
// project or search cannot satisfy, and CliUnreadable for files that cannot be opened or written.
TEST_F(PlaceCliTest, RefusesBadCommandLinesAndHopelessSearches) {
    TProjectFile silent = Room();
    for (int j = 0; j < 3; ++j) {
        // A gain of 0 makes a loudspeaker silent, and with all three silent the group has nothing
        // to search with.
        silent.Project.LS[j][0].Amp = 0;
    }
    const std::string silentProject = Write(silent, "silent.zvproj");
    TProjectFile four = Room();
    // The fourth loudspeaker is what takes the search over the limit. A step of 100 mm on the
    // 15600 mm ring gives about 156 positions; three loudspeakers would make about 620 thousand
    // layouts, below 5000000, while four make about 23.7 million.
    four.Project.LS[3][0] = {2500, 300, 300, 1, 0};
    const std::string fourProject = Write(four, "four.zvproj");
    const std::string project = Write(Room());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        // A part of the expected text is enough, since it is looked for anywhere in the error
        // output.
        std::string message;
    };
    const std::vector<std::string> base = Search(project);
    const auto search = [&](const std::vector<std::string>& more) { return With(base, more); };
    // Copies the base command line without one option and its value, then appends `more`
    // unchanged. The box cases need this twice over: --ring and --box exclude each other, and two
    // --box options must both survive, where With would keep only the second.
    const auto without = [&](const std::string& option, const std::vector<std::string>& more) {
        std::vector<std::string> args;
        for (std::size_t i = 0; i < base.size(); ++i) {
            if (base[i] == option) {
                // Steps over the option's value too, which would otherwise remain as a stray word.
                ++i;
            } else {
                args.push_back(base[i]);
            }
        }
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // Many cases rest on numbers from Search and Room: --refine 7 exceeds --top 6, and a ring 2500
    // mm from the walls cannot fit a depth of 4000 mm, since 4000 - 2500 = 1500 lies before 2500.
    // The names r, p, q, a and b belong to no files made here, so CliBadUsage instead of
    // CliUnreadable shows that the command line is judged before such files are opened.
    const std::vector<Case> cases = {
        {"no seats", search({"--mics", ""}), CliBadUsage, "--mics names nothing"},
        {"a seat twice", search({"--mics", "1,1"}), CliBadUsage, "--mics names 1 twice"},
        {"a seat beyond the project's list", search({"--mics", "1-6"}), CliBadUsage,
         "--mics: microphone 6 is not in the project's list, which holds microphones 1-5"},
        {"a group given twice",
         [&] {
             // Inserted directly, because With would replace the value of the first --group and
             // the option would not be doubled.
             std::vector<std::string> args = base;
             args.insert(args.end(), {"--group", "2"});
             return args;
         }(),
         CliBadUsage, "option --group takes one value"},
        {"no sounding loudspeaker",
         {"place", silentProject, "--group", "1", "--mics", "1-5"},
         CliRefused,
         "no loudspeaker of group 1 sounds"},
        {"everything kept", search({"--keep", "1-3"}), CliBadUsage, "nothing to place"},
        {"a box outside the room", without("--ring", {"--box", "100,100,0:5100,300,300"}), CliRefused,
         "--box 1 reaches outside the room (5000 x 4000 x 3000 mm)"},
        {"a second box outside the room",
         without("--ring", {"--box", "100,100,0:200,300,300", "--box", "0,0,-1:0,0,0"}), CliRefused,
         "--box 2 reaches outside the room"},
        {"a box of one point for two loudspeakers",
         without("--ring", {"--box", "1000,1000,300:1000,1000,300"}), CliRefused,
         "fewer positions than loudspeakers to place"},
        {"a box without its second corner", without("--ring", {"--box", "1,2,3"}), CliBadUsage,
         "--box takes X0,Y0,Z0:X1,Y1,Z1 (mm), not '1,2,3'"},
        {"a box of two numbers", without("--ring", {"--box", "1,2:3,4,5"}), CliBadUsage, "--box takes"},
        {"ring and box", search({"--box", "1,2,3:4,5,6"}), CliBadUsage, "cannot be used together"},
        {"a ring of two numbers", search({"--ring", "300:250"}), CliBadUsage,
         "--ring takes DIST:STEP:HEIGHT (mm), not '300:250'"},
        {"a ring of four numbers", search({"--ring", "300:250:300:1"}), CliBadUsage, "--ring takes"},
        {"a ring with a trailing colon", search({"--ring", "300:250:300:"}), CliBadUsage, "--ring takes"},
        {"a ring of words", search({"--ring", "a:b:c"}), CliBadUsage, "--ring takes a number, not 'a'"},
        {"a ring step of 0", search({"--ring", "300:0:300"}), CliBadUsage, "a step above 0"},
        {"a ring wider than the room", search({"--ring", "2500:250:300"}), CliRefused,
         "does not fit the room"},
        {"a ring above the ceiling", search({"--ring", "300:250:3500"}), CliRefused, "does not fit the room"},
        {"too many layouts for --exhaustive",
         {"place", fourProject, "--group", "1", "--mics", "1-5", "--ring", "300:100:300", "--exhaustive"},
         CliRefused,
         "more layouts than 5000000 for an exhaustive run"},
        {"more refined than kept", search({"--refine", "7"}), CliBadUsage,
         "--top must be 1 or more and at least --refine"},
        {"a shard of 0", search({"--responses", "r", "--shard", "0/3", "--part", "p"}), CliBadUsage,
         "--shard takes I/N with 1 <= I <= N <= 1000000, not '0/3'"},
        {"a shard beyond the split", search({"--responses", "r", "--shard", "4/3", "--part", "p"}),
         CliBadUsage, "--shard takes I/N"},
        {"no shards", search({"--responses", "r", "--shard", "1/0", "--part", "p"}), CliBadUsage,
         "--shard takes I/N"},
        {"a shard without its count", search({"--responses", "r", "--shard", "2", "--part", "p"}),
         CliBadUsage, "--shard takes I/N"},
        {"a shard of words", search({"--responses", "r", "--shard", "a/b", "--part", "p"}), CliBadUsage,
         "--shard takes a number, not 'a'"},
        {"a shard beyond every integer", search({"--responses", "r", "--shard", "1e30/1e30", "--part", "p"}),
         CliBadUsage, "--shard takes I/N"},
        {"a seat beyond every integer", search({"--mics", "1e30"}), CliBadUsage,
         "--mics takes numbers in 1..32, not '1e30'"},
        {"a fractional shard", search({"--responses", "r", "--shard", "1.5/3", "--part", "p"}), CliBadUsage,
         "--shard takes I/N"},
        {"a shard without responses", search({"--shard", "1/3", "--part", "p"}), CliBadUsage,
         "--shard needs the candidates' responses"},
        {"a shard without its part", search({"--responses", "r", "--shard", "1/3"}), CliBadUsage,
         "--shard needs --part FILE"},
        {"a part without a shard", search({"--part", "p"}), CliBadUsage, "--part goes with --shard"},
        {"a merge without responses", search({"--merge", "p"}), CliBadUsage, "--merge needs"},
        {"shard and merge", search({"--responses", "r", "--shard", "1/2", "--part", "p", "--merge", "q"}),
         CliBadUsage, "give one of them"},
        {"saving and reading responses", search({"--save-responses", "a", "--responses", "b"}), CliBadUsage,
         "does not read them"},
        {"a shard asked to refine",
         search({"--responses", "r", "--shard", "1/2", "--part", "p", "--refine", "1"}), CliBadUsage,
         "--refine belongs to the ranking"},
        {"saving responses with --out", search({"--save-responses", "a", "--out", "b"}), CliBadUsage,
         "--out belongs to the ranking"},
        {"csv and json", search({"--csv", "a", "--json"}), CliBadUsage, "cannot be used together"},
        {"--out over the project", search({"--out", project}), CliBadUsage,
         "--out names the project, which this run reads"},
        {"a part over the responses", search({"--responses", project, "--shard", "1/2", "--part", project}),
         CliBadUsage, "--part names the project"},
        {"a missing project", Search(Path("missing.zvproj")), CliUnreadable, "cannot open"},
        {"an output folder that does not exist", search({"--out", Path("no/such/new.zvproj")}), CliUnreadable,
         "cannot write"},
        {"missing responses", search({"--responses", Path("missing.zvplr")}), CliUnreadable, "cannot open"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.code) << c.what << "\n" << err_.str();
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.what << "\n" << err_.str();
        // A refused run must leave standard output empty, so that a script reading it does not
        // take half a result for a ranking.
        EXPECT_EQ(out_.str(), "") << c.what;
    }
    EXPECT_FALSE(fs::exists(Path("new.zvproj")));
}

// Shards of one search, merged in any order, print exactly the bytes of the whole run, for any
// number of shards (more shards than layouts leaves some slices empty); with --responses alone
// the whole run reads the stored responses and prints the same.
TEST_F(PlaceCliTest, MergedShardsPrintTheWholeRunsBytes) {
    const std::string project = Write(Room());
    const std::vector<std::string> result = {"--refine", "3", "--json", "--out"};
    ASSERT_EQ(Run(With(Search(project),
                       {"--refine", "3", "--json", "--exhaustive", "--out", Path("whole.zvproj")})),
              CliDone)
        << err_.str();
    // Kept as a copy, since this is the reference for every later run in the test.
    const std::string whole = out_.str();
    const QJsonObject root = Json();
    ASSERT_TRUE(root["exhaustive"].toBool());
    // A count that is missing or not a number becomes 0 here and is stopped by the lower bound
    // below.
    const int layouts = root["layouts"].toString().toInt();
    ASSERT_GT(layouts, 100);
    // The last split below makes one run per shard and has more shards than layouts, so this bound
    // also limits how long the test takes.
    ASSERT_LT(layouts, 300);

    const std::string responses = Path("responses.zvplr");
    ASSERT_EQ(Run(With(Search(project), {"--save-responses", responses})), CliDone) << err_.str();
    // Saving the responses ends the run before any ranking, hence the empty output.
    EXPECT_EQ(out_.str(), "");
    // This run has neither --exhaustive nor --out and must still print the same JSON, so neither
    // option may leave a trace in it. A search this small is exhaustive without being told.
    ASSERT_EQ(Run(With(Search(project), {"--responses", responses, "--refine", "3", "--json"})), CliDone);
    EXPECT_EQ(out_.str(), whole);

    // With seven shards more than layouts no slice holds more than one layout, and exactly seven
    // are empty. Empty parts must be written, read and merged like the others.
    for (const int shards : {1, 2, 5, layouts + 7}) {
        std::vector<std::string> merge = With(Search(project), {"--responses", responses});
        // Counting down hands the parts to the merge in reverse, so a merge that relied on their
        // order would fail. The part names are used again by the next split, which is possible
        // because each merge is done before the next round overwrites them.
        for (int i = shards; i >= 1; --i) {
            const std::string part = Path("part." + std::to_string(i));
            ASSERT_EQ(Run(With(Search(project),
                               {"--responses", responses, "--shard",
                                std::to_string(i) + "/" + std::to_string(shards), "--part", part})),
                      CliDone)
                << err_.str();
            // Added without With, which would leave a single --merge holding the last part.
            merge.insert(merge.end(), {"--merge", part});
        }
        const std::string out = Path("merged" + std::to_string(shards) + ".zvproj");
        // --refine and --out are given to the merge alone, because a shard sees only its own slice
        // and cannot know which layouts lead the whole ranking.
        ASSERT_EQ(Run(With(merge, {"--refine", "3", "--json", "--out", out})), CliDone) << err_.str();
        EXPECT_EQ(out_.str(), whole) << shards << " shards";
        EXPECT_EQ(Bytes(out), Bytes(Path("whole.zvproj"))) << shards << " shards";
    }
}

// Stored files that are damaged, cut short, of the other kind or made for another project or
// other options are refused, each with its reason and exit code, and nothing is printed.
TEST_F(PlaceCliTest, RefusesStoredFilesThatDoNotBelongToTheSearch) {
    const std::string project = Write(Room());
    const std::string responses = Path("responses.zvplr");
    ASSERT_EQ(Run(With(Search(project), {"--save-responses", responses})), CliDone) << err_.str();
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(Run(With(Search(project), {"--responses", responses, "--shard", std::to_string(i) + "/3",
                                             "--part", Path("part." + std::to_string(i))})),
                  CliDone);
    }
    // A sound part for shard 2 of 3 that differs from part.2 only in its --top, so that nothing
    // else can be the reason when the merge refuses it.
    ASSERT_EQ(Run(With(Search(project),
                       {"--top", "7", "--responses", responses, "--shard", "2/3", "--part", Path("top7.2")})),
              CliDone);
    const std::string bytes = Bytes(responses);
    // Writes the content and returns the path for the command line. The stream is a temporary that
    // closes at the end of its statement, so the file is complete before any run opens it; binary
    // mode keeps the bytes as they are.
    const auto variant = [&](const std::string& name, std::string content) {
        std::ofstream(Path(name), std::ios::binary) << content;
        return Path(name);
    };
    std::string flipped = bytes;
    // One bit in the middle of the file lies in the body. The header stays right, so the checksum
    // must be what finds it.
    flipped[bytes.size() / 2] ^= 0x10;
    TProjectFile moved = Room();
    // Mic[2] is microphone 3, one of the seats searched for; a microphone outside --mics would not
    // serve here.
    moved.Project.Mic[2].Y += 10;
    const std::string movedProject = Write(moved, "moved.zvproj");
    TProjectFile louder = Room();
    louder.Project.LS[0][0].Amp = 2;
    const std::string louderProject = Write(louder, "louder.zvproj");
    const std::vector<std::string> otherSeats = With(Search(project), {"--mics", "1-4"});

    // Takes bare file names in the order given, so a case can leave out, repeat or exchange a
    // part.
    const auto merge = [&](std::vector<std::string> parts) {
        std::vector<std::string> args = With(Search(project), {"--responses", responses});
        for (const std::string& p : parts) {
            args.insert(args.end(), {"--merge", Path(p)});
        }
        return args;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // The exit code tells two failures apart: CliUnreadable when the file itself is broken or of
    // the wrong kind, CliRefused when it reads well but was made for something else. Each of the
    // latter changes one input, so the message has to name that input.
    const std::vector<Case> cases = {
        {"a flipped byte", With(Search(project), {"--responses", variant("flipped", flipped)}), CliUnreadable,
         "flipped: damaged (checksum mismatch)"},
        {"cut short",
         With(Search(project), {"--responses", variant("short", bytes.substr(0, bytes.size() - 9))}),
         CliUnreadable, "short: truncated"},
        {"empty", With(Search(project), {"--responses", variant("empty", "")}), CliUnreadable,
         "empty: not a placement responses file"},
        {"a project as responses", With(Search(project), {"--responses", project}), CliUnreadable,
         "not a placement responses file"},
        {"a part as responses", With(Search(project), {"--responses", Path("part.1")}), CliUnreadable,
         "not a placement responses file but a partial placement ranking"},
        {"responses as a part", merge({"part.1", "responses.zvplr", "part.3"}), CliUnreadable,
         "not a partial placement ranking but a placement responses file"},
        {"a seat moved", With(Search(movedProject), {"--responses", responses}), CliRefused,
         "was made for other seat positions than this project and these options"},
        {"another setting", With(Search(louderProject), {"--responses", responses}), CliRefused,
         "was made for other loudspeakers to place or other settings of them"},
        {"other seats", With(otherSeats, {"--responses", responses}), CliRefused,
         "was made for other seats (--mics)"},
        {"another band", With(Search(project), {"--hi", "90", "--responses", responses}), CliRefused,
         "was made for another band"},
        {"another ring", With(Search(project), {"--ring", "300:900:300", "--responses", responses}),
         CliRefused, "other candidate positions"},
        {"a shard missing", merge({"part.1", "part.3"}), CliRefused,
         "the partial rankings do not make one search: shard 2/3 is missing"},
        {"a shard twice", merge({"part.1", "part.2", "part.2", "part.3"}), CliRefused,
         "shard 2/3 is given twice"},
        {"a part of another --top", merge({"part.1", "top7.2", "part.3"}), CliRefused,
         "belongs to another split or another --top"},
        {"parts of another --top than the merge", With(merge({"part.1", "part.2", "part.3"}), {"--top", "7"}),
         CliRefused, "give the same --top as to the shards"},
        {"a part of a moved seat",
         With(Search(movedProject), {"--responses", responses, "--merge", Path("part.1")}), CliRefused,
         "was made for other seat positions"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.code) << c.what << "\n" << err_.str();
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.what << "\n" << err_.str();
        EXPECT_EQ(out_.str(), "") << c.what;
    }
}

// The ready script runs three shards through GNU parallel with the real batch tool; its merge
// writes the same ranking and project as one whole run.
TEST_F(PlaceCliTest, ThreeShardsThroughGnuParallelMergeToTheWholeRunsBytes) {
    // A machine without the tool skips the test instead of failing it. The redirection keeps the
    // lookup out of the test's output.
    if (std::system("command -v parallel >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "GNU parallel is missing (Debian package parallel): the sharded run is not tried";
    }
    const std::string project = Write(Room(), "my room.zvproj");  // a space in the path
    ASSERT_EQ(Run(With(Search(project), {"--refine", "2", "--exhaustive", "--csv", Path("whole.csv"), "--out",
                                         Path("whole.zvproj")})),
              CliDone)
        << err_.str();
    // Each path is wrapped in single quotes so that the shell keeps a name with a space as one
    // word; a path with a single quote of its own would break the command. ZELVATON_CLI points the
    // script at the tool built with these tests, and the last 3 is the number of shards.
    std::string command = std::string("ZELVATON_CLI='") + ZV_CLI_PATH + "' '" + ZV_SCRIPTS_DIR +
                          "/place_parallel.sh' -j 3 -w '" + Path("work") + "' 3";
    // The "--" parts the options that describe the search from those meant for the merge. --refine
    // has to stand behind it because a shard refuses that option.
    for (const std::string& a : With(Search(project), {"--", "--refine", "2", "--csv", Path("merged.csv"),
                                                       "--out", Path("merged.zvproj")})) {
        // The leading word "place" is not handed on: the script gets the project and the options
        // only.
        command += a == "place" ? "" : " '" + a + "'";
    }
    command += " 2>'" + Path("script.err") + "'";
    // The script's own error text was sent to a file so that it can be shown when the exit status
    // is not 0.
    ASSERT_EQ(std::system(command.c_str()), 0) << testing::ReadText(Path("script.err"));
    for (int i = 1; i <= 3; ++i) {
        // The part files left in the work folder show that the shards really ran, which equal
        // results alone would not prove.
        EXPECT_TRUE(fs::exists(Path("work/part." + std::to_string(i)))) << i;
    }
    EXPECT_EQ(Bytes(Path("merged.csv")), Bytes(Path("whole.csv")));
    EXPECT_EQ(Bytes(Path("merged.zvproj")), Bytes(Path("whole.zvproj")));
    // A line starting with 6 proves that the table holds a sixth ranked row, so the equality above
    // is not one of two empty files.
    EXPECT_NE(Bytes(Path("whole.csv")).find("\n6,"), std::string::npos);
}

}  // namespace
}  // namespace zv
