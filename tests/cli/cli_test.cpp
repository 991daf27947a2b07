// The batch tool: its command line, its info and afc commands, and how it reports failures.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "engine/freq_grid.h"
#include "service/safe_write.h"
#include "strings/string_consts.h"
#include "tests/cli/cli_fixture.h"

namespace zv::testing {
namespace {

// Each line breaks one thing in an afc call: no group, a group or microphone out of range, a group
// that is not a number, too many points, reversed limits, an unknown spacing. The project itself
// is readable, so exit 2 can only come from the arguments.
TEST_F(CliTest, BadUsageExitsWith2) {
    const std::string path = Write(file_);
    const std::vector<std::vector<std::string>> cases = {
        {"afc", path, "--mic", "1"},
        {"afc", path, "--group", "5", "--mic", "1"},
        {"afc", path, "--group", "1", "--mic", "0"},
        {"afc", path, "--group", "x", "--mic", "1"},
        {"afc", path, "--group", "1", "--mic", "1", "--points", "1001"},
        {"afc", path, "--group", "1", "--mic", "1", "--lo", "500", "--hi", "20"},
        {"afc", path, "--group", "1", "--mic", "1", "--spacing", "log"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Run(args), CliBadUsage) << args[2] << " " << args.size();
    }
}

// Every command parses its line the same way: help and version succeed on standard output; an
// unknown option, a missing value or a wrong number of arguments is refused with the command's
// usage on standard error.
TEST_F(CliTest, EveryCommandParsesItsLineTheSameWay) {
    const std::string path = Write(file_);
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string out;  // a piece of standard output; empty: none at all
        std::string err;  // a piece of standard error; empty: none at all
    };
    // These lines never reach a command's own parser, so they are written out by hand; the loop
    // below adds the cases that the three commands share.
    std::vector<Case> cases = {
        {{}, CliBadUsage, "", "missing command"},
        {{"--help"}, CliDone, "zelvaton-cli map PROJECT", ""},
        {{"-h"}, CliDone, "zelvaton-cli afc PROJECT", ""},
        {{"--version"}, CliDone, "zelvaton-cli 1.", ""},
        {{"frobnicate", path}, CliBadUsage, "", "unknown command 'frobnicate'"},
        {{"--frobnicate"}, CliBadUsage, "", "unknown command '--frobnicate'"},
    };
    // The first required option matters: the loop takes required[0] as the one whose absence the
    // tool reports, so a command's list must begin with it, --group for both afc and map.
    const struct {
        const char* command;
        std::vector<std::string> required;  // options that make a valid line with PROJECT
    } commands[] = {
        {"info", {}},
        {"afc", {"--group", "1", "--mic", "1"}},
        {"map", {"--group", "1", "--freq", "100", "--shift", "1000"}},
    };
    for (const auto& c : commands) {
        // Puts the tail after an otherwise valid line, so the tail alone decides the outcome. For
        // afc and {"-x"} it gives: afc PROJECT --group 1 --mic 1 -x.
        auto line = [&](std::vector<std::string> tail) {
            std::vector<std::string> args = {c.command, path};
            args.insert(args.end(), c.required.begin(), c.required.end());
            args.insert(args.end(), tail.begin(), tail.end());
            return args;
        };
        const std::string usage = std::string("zelvaton-cli ") + c.command + " PROJECT";
        cases.push_back({{c.command, "--help"}, CliDone, usage, ""});
        // Help and version must also win on a complete line: the output is the usage or version
        // text and the exit is CliDone, with nothing on standard error.
        cases.push_back({line({"--help"}), CliDone, usage, ""});
        cases.push_back({line({"-h"}), CliDone, usage, ""});
        cases.push_back({line({"--version"}), CliDone, "zelvaton-cli 1.", ""});
        cases.push_back({line({"--bogus", "1"}), CliBadUsage, "", "Unknown option 'bogus'"});
        cases.push_back({line({"-x"}), CliBadUsage, "", "Unknown option 'x'"});
        cases.push_back({line({"extra"}), CliBadUsage, "", "unexpected argument 'extra'"});
        cases.push_back({{c.command}, CliBadUsage, "", "missing project"});
        // --accept-newer takes no value and does not count as the project, so the project is still
        // reported missing.
        cases.push_back({{c.command, "--accept-newer"}, CliBadUsage, "", "missing project"});
        // info has no required options, so required[0] would read past the end of an empty vector.
        if (!c.required.empty()) {
            // The option ends the line, so nothing is left to be its value; for afc the message is
            // "Missing value after '--group'".
            cases.push_back({{c.command, path, c.required[0]},
                             CliBadUsage,
                             "",
                             "Missing value after '" + c.required[0] + "'"});
            cases.push_back({{c.command, path}, CliBadUsage, "", "option " + c.required[0] + " is required"});
        }
    }
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) {
            line += a + " ";
        }
        SCOPED_TRACE(line);
        EXPECT_EQ(Run(c.args), c.exit);
        // An empty piece needs its own branch, because find("") succeeds in every string and would
        // let unexpected output pass.
        if (!c.out.empty()) {
            EXPECT_NE(out_.str().find(c.out), std::string::npos) << out_.str();
        } else {
            EXPECT_EQ(out_.str(), "");
        }
        if (!c.err.empty()) {
            EXPECT_NE(err_.str().find(c.err), std::string::npos) << err_.str();
            EXPECT_NE(err_.str().find("usage:"), std::string::npos) << err_.str();
        } else {
            EXPECT_EQ(err_.str(), "");
        }
    }
}

// A project that cannot be read is refused at once with its cause, also a FIFO no one writes to.
TEST_F(CliTest, UnreadableOrForeignFilesExitWith4) {
    const fs::path junk = dir_ / "junk.zvproj";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the tool reads it.
    std::ofstream(junk) << "hello";
    const fs::path fifo = dir_ / "fifo.zvproj";
    // Opening a FIFO for reading normally blocks until a writer comes, so a tool that simply
    // opened it would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {(dir_ / "missing.zvproj").string(), ": No such file or directory"},
        {dir_.string(), ": a folder, not a file"},
        {fifo.string(), ": not a regular file"},
        {"/dev/null", ": not a regular file"},
        {junk.string(), ": " + std::string(str::NotAProject)},
    };
    for (const auto& c : cases) {
        // The options are valid for each command, so the project file is the only possible cause
        // of the failure, and the three commands must report it in the same words.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"info", c.path},
              std::vector<std::string>{"afc", c.path, "--group", "1", "--mic", "1"},
              std::vector<std::string>{"map", c.path, "--group", "1", "--freq", "100", "--shift", "0"}}) {
            EXPECT_EQ(Run(args), CliUnreadable) << args[0] << " " << c.path;
            // The message must hold the path directly followed by its cause, so a cause reported
            // without naming the file fails here.
            EXPECT_NE(err_.str().find(c.path + c.says), std::string::npos) << err_.str();
            EXPECT_EQ(out_.str(), "");
        }
    }
}

TEST_F(CliTest, InfoPrintsTheProjectAsJson) {
    // The amplitude 2 looked for below belongs to the fixture's second loudspeaker, LS[0][1], so
    // the output must go beyond the first entry.
    ASSERT_EQ(Run({"info", Write(file_)}), CliDone);
    const std::string json = out_.str();
    for (const char* piece : {"\"room_mm\"", "\"x\": 5000", "\"speed_of_sound_m_s\": 343", "\"amp\": 2",
                              "\"microphones\"", "\"walls\""}) {
        EXPECT_NE(json.find(piece), std::string::npos) << piece << "\n" << json;
    }
}

TEST_F(CliTest, AfcWritesOneRowPerGridPointWithTheEnginesLevels) {
    const std::string path = Write(file_);
    // Progress is switched on here to show that it goes to standard error and leaves the CSV on
    // standard output parseable.
    ASSERT_EQ(Run({"afc", path, "--group", "2", "--mic", "1"}, true), CliDone) << err_.str();
    const auto rows = Rows(out_.str());
    // 400 intervals give 401 points. The default grid runs linearly from 10 to 500 Hz, a step of
    // 490 / 400 = 1.225, so row 1 is 11.225 Hz.
    ASSERT_EQ(rows.size(), 401u);  // default grid without a stored one
    EXPECT_EQ(rows[1][1], "11.225");
    EXPECT_EQ(rows[400][1], "500");
    for (const auto& r : rows) {
        // The fatal check on the field count guards the index r[2] that follows.
        ASSERT_EQ(r.size(), 4u);
        // Bare walls, amplitude 2 at 1000 mm: 20 log10 2 at every frequency.
        EXPECT_NEAR(std::stod(r[2]), 20 * std::log10(2.0), 1e-9);
    }
    EXPECT_NE(err_.str().find("100%"), std::string::npos);
}

TEST_F(CliTest, AfcUsesTheStoredGridUnlessToldOtherwise) {
    TFreqRespSection section;
    // The table needs one value more than the interval count passed to BuildFreqGrid, which writes
    // through the raw pointer: 100 intervals, 101 values.
    section.FreqTable.resize(101);
    BuildFreqGrid(20, 300, 100, true, section.FreqTable.data());
    section.SeriesKind = 1;
    file_.FreqResp = section;
    const std::string path = Write(file_);
    const std::string csv = (dir_ / "out.csv").string();

    ASSERT_EQ(Run({"afc", path, "--group", "1", "--mic", "1", "--csv", csv}), CliDone) << err_.str();
    std::ifstream in(csv);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto rows = Rows(text);
    ASSERT_EQ(rows.size(), 101u);
    // An inner point is compared with plain equality: the CSV text must carry enough digits to
    // read back as the very same double.
    EXPECT_EQ(std::stod(rows[37][1]), section.FreqTable[37]);  // written exactly

    // Limits that are not given come from the stored grid, not from the default one: 20 to 300 Hz
    // in 200 intervals is a step of 1.4, hence 201 rows with 21.4 Hz in row 1.
    ASSERT_EQ(Run({"afc", path, "--group", "1", "--mic", "1", "--points", "200", "--spacing", "linear"}),
              CliDone);
    rows = Rows(out_.str());
    ASSERT_EQ(rows.size(), 201u);
    EXPECT_EQ(rows[0][1], "20");
    EXPECT_EQ(rows[1][1], "21.4");
}

// A stream buffer that takes nothing, as standard output on a full disk.
class FullBuffer : public std::streambuf {
  protected:
    // The buffer has no put area, so single characters arrive here and blocks in xsputn. Returning
    // eof, or a count of 0, makes the stream's output functions set badbit, which is how the
    // failure becomes visible to the writer.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Stops after half of what it is asked to write, then reports a full disk.
long WriteHalfThenFull(int fd, const void* data, std::size_t size) {
    // Half of 1 is 0, which would report neither progress nor an error, so the last byte fails
    // instead. A caller that retries with the rest of 8 bytes writes 4, 2 and 1, then gets ENOSPC
    // with 7 bytes already on disk.
    if (size < 2) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, size / 2);
}

TEST_F(CliTest, AnOutputThatCannotBeWrittenCompletelyExitsWith4AndLeavesNoPartialFile) {
    const std::string path = Write(file_);
    const std::string earlier = "earlier contents\n";
    fs::create_directory(dir_ / "folder");
    struct Target {
        const char* what;
        std::string path;
        const char* reason;
        bool existing;  // holds `earlier` before the run
        TSafeWriteFunction write;
    };
    // The target that leaves old.out behind must stay last, since the directory check would find
    // that file unexpected for any target after it. /dev/full is the Linux device that refuses
    // writes with ENOSPC.
    const Target targets[] = {
        {"missing folder", (dir_ / "missing" / "out").string(), "No such file or directory", false, nullptr},
        {"full device", "/dev/full", "No space left on device", false, nullptr},
        {"folder", (dir_ / "folder").string(), "Is a directory", false, nullptr},
        {"disk full while writing a new file", (dir_ / "new.out").string(), "No space left on device", false,
         WriteHalfThenFull},
        {"disk full while replacing a file", (dir_ / "old.out").string(), "No space left on device", true,
         WriteHalfThenFull},
    };
    const std::vector<std::vector<std::string>> lines = {
        {"afc", path, "--group", "1", "--mic", "1", "--csv"},
        {"map", path, "--group", "1", "--freq", "100", "--shift", "1500", "--points", "1000", "--csv"},
        {"map", path, "--group", "1", "--freq", "100", "--shift", "1500", "--points", "1000", "--png"},
    };
    for (const Target& t : targets) {
        // The line is copied because the target path is appended to it; until then its last
        // element is --csv or --png, which the trace shows.
        for (std::vector<std::string> args : lines) {
            SCOPED_TRACE(std::string(t.what) + ": " + args[0] + " " + args.back());
            if (t.existing) {
                std::ofstream(t.path) << earlier;
            }
            args.push_back(t.path);
            // The replacement is set outside Run and would outlast it, so it is taken back right
            // after the run. The check in between is a non-fatal EXPECT, so that reset is reached
            // even when it fails.
            SetSafeWriteFunction(t.write);
            EXPECT_EQ(Run(args), CliUnreadable);
            SetSafeWriteFunction(nullptr);
            EXPECT_NE(err_.str().find("cannot write " + t.path + ": " + t.reason), std::string::npos)
                << err_.str();
            EXPECT_EQ(out_.str(), "");
            // Listing the whole folder also catches a temporary file under any other name, and a
            // "missing" folder created on the way. The names are sorted because directory
            // iteration has no fixed order.
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(dir_)) {
                names.push_back(e.path().filename().string());
            }
            std::sort(names.begin(), names.end());
            std::vector<std::string> expected = {"folder", "room.zvproj"};
            if (t.existing) {
                EXPECT_EQ(ReadText(t.path), earlier);
                expected.push_back("old.out");
                std::sort(expected.begin(), expected.end());
            }
            EXPECT_EQ(names, expected) << "a partial file was left";
            // The listing above is not recursive, so a file left inside the folder used as a
            // target needs this check.
            EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
        }
    }
    // Standard output that takes nothing.
    FullBuffer full;
    std::ostream fullOut(&full);
    const std::vector<std::vector<std::string>> toStdout = {
        {"info", path},
        {"afc", path, "--group", "1", "--mic", "1"},
        {"map", path, "--group", "1", "--freq", "100", "--shift", "1500", "--points", "1000"},
    };
    for (const auto& args : toStdout) {
        // RunCli is called directly here, without the fixture's Run, so the previous command's
        // messages must be cleared by hand.
        err_.str("");
        EXPECT_EQ(RunCli(args, fullOut, err_), CliUnreadable) << args[0];
        EXPECT_NE(err_.str().find("standard output failed"), std::string::npos) << err_.str();
        // The error state stays on the stream until cleared; without this the next command would
        // start with an already failed output instead of meeting the failure itself.
        fullOut.clear();
    }
}

TEST_F(CliTest, ANewerVersionIsReadOnlyWhenAccepted) {
    std::vector<std::uint8_t> bytes = EncodeProject(file_);
    // Only the last digit of the version is changed, so the rest stays in the current layout and
    // the accepted run can read it without a warning. The offset depends on EncodeProject's header
    // and must follow any change to it.
    bytes[19] = '5';  // "01.05"
    const fs::path newer = dir_ / "newer.zvproj";
    std::ofstream(newer, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::vector<std::vector<std::string>> lines = {
        {"info", newer.string()},
        {"afc", newer.string(), "--group", "1", "--mic", "1"},
        {"map", newer.string(), "--group", "1", "--freq", "100", "--shift", "1500", "--points", "1000"},
    };
    // Each line runs twice, first refused and then with the flag added at its end, so the line is
    // copied.
    for (std::vector<std::string> args : lines) {
        EXPECT_EQ(Run(args), CliUnreadable) << args[0];
        EXPECT_NE(err_.str().find("newer version (1.5); pass --accept-newer"), std::string::npos)
            << err_.str();
        EXPECT_EQ(out_.str(), "");
        args.push_back("--accept-newer");
        EXPECT_EQ(Run(args), CliDone) << args[0] << err_.str();
        EXPECT_FALSE(out_.str().empty());
        EXPECT_EQ(err_.str(), "");
    }
}

TEST_F(CliTest, ADroppedResponsesSectionIsAWarning) {
    TFreqRespSection section;
    section.FreqTable.assign(11, 0.0);
    BuildFreqGrid(20, 300, 10, false, section.FreqTable.data());
    section.Slots[0].State = TSlotResult::Current;
    section.Slots[0].AfcLevel.assign(11, 60.0);
    section.Slots[0].AfcPhase.assign(11, 0.0);
    file_.FreqResp = section;
    std::vector<std::uint8_t> bytes = EncodeProject(file_);
    const std::string whole = Write(file_, "whole.zvproj");
    // The cut is at the end of the file, so the project data before it stays whole and info still
    // succeeds, with only the responses dropped.
    bytes.resize(bytes.size() - 20);  // cut inside the slot record
    const fs::path cut = dir_ / "cut.zvproj";
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const struct {
        std::string path;
        bool warned;
    } cases[] = {{whole, false}, {cut.string(), true}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run({"info", c.path}), CliDone) << c.path;
        // Compares two truths: the slots are absent from the JSON exactly when the warning is
        // expected.
        EXPECT_EQ(out_.str().find("\"afc_slots\"") == std::string::npos, c.warned) << c.path;
        // Position 0 means the warning must open standard error; npos means that the whole file
        // must not bring it at all.
        EXPECT_EQ(err_.str().find("warning: " + c.path + ": the stored frequency responses are damaged"),
                  c.warned ? 0u : std::string::npos)
            << err_.str();
    }
}

TEST_F(CliTest, AStoredGridOutsideTheOptionsRangeIsExplained) {
    TFreqRespSection section;
    section.FreqTable = {0, 10, 20, 30};
    file_.FreqResp = section;
    const std::string path = Write(file_);
    // Without grid options the stored frequencies are used as they are, 0 Hz included, giving one
    // row for each of the four.
    ASSERT_EQ(Run({"afc", path, "--group", "1", "--mic", "1"}), CliDone) << err_.str();
    EXPECT_EQ(Rows(out_.str()).size(), 4u);
    // Any grid option builds a new grid whose missing limits come from the stored one. --points 50
    // alone inherits 0 Hz, which is refused; --lo 40 meets the inherited upper limit of 30; --lo 5
    // gives 5 to 30 Hz and passes.
    const struct {
        std::vector<std::string> extra;
        int exit;
        const char* says;
    } cases[] = {
        {{"--points", "50"},
         CliBadUsage,
         "the project's stored grid runs from 0 to 30 Hz; give --lo and --hi"},
        {{"--spacing", "linear", "--hi", "400"},
         CliBadUsage,
         "the project's stored grid runs from 0 to 30 Hz"},
        {{"--points", "50", "--lo", "40"},
         CliBadUsage,
         "limits not given come from the project's stored grid"},
        {{"--points", "50", "--lo", "5"}, CliDone, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"afc", path, "--group", "1", "--mic", "1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(Run(args), c.exit) << c.extra[0];
        // For the accepted case the text is empty and is found at position 0, so this check holds
        // there without saying anything about standard error.
        EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
        // The general range message must not appear, since it would blame --lo even where the
        // limit came from the project.
        EXPECT_EQ(err_.str().find("--lo must"), std::string::npos) << err_.str();
    }
}

TEST_F(CliTest, ProgressIsOneLineOnATerminalAndNothingElsewhere) {
    const std::string path = Write(file_);
    const std::vector<std::vector<std::string>> lines = {
        {"afc", path, "--group", "1", "--mic", "1"},
        {"map", path, "--group", "1", "--freq", "100", "--shift", "1500", "--points", "1000"},
    };
    for (const auto& args : lines) {
        ASSERT_EQ(Run(args, false), CliDone) << args[0];
        EXPECT_EQ(err_.str(), "") << args[0];
        ASSERT_EQ(Run(args, true), CliDone) << args[0];
        const std::string progress = err_.str();
        ASSERT_FALSE(progress.empty()) << args[0];
        EXPECT_EQ(progress.front(), '\r');
        // The first newline must be the last character, so there is exactly one. The fatal check
        // for empty text above keeps size() - 1 from wrapping around.
        EXPECT_EQ(progress.find('\n'), progress.size() - 1) << "one line, ended once";
        EXPECT_NE(progress.find("\r100%\n"), std::string::npos) << args[0];
    }
}

// Paths are the bytes given, also when they are not UTF-8.
TEST_F(CliTest, PathsAreBytes) {
    // The byte 0xff occurs nowhere in UTF-8, and 0xe9 before a dot is an incomplete sequence. A
    // hex escape takes every hex digit that follows, so the character after each must not be one;
    // here it is a dot or a backslash.
    const std::string project = Write(file_, "r\xff\xfe.zvproj");
    const std::string csv = (dir_ / "c\xff.csv").string();
    const std::string png = (dir_ / "p\xe9.png").string();
    ASSERT_EQ(Run({"info", project}), CliDone) << err_.str();
    ASSERT_EQ(Run({"afc", project, "--group", "1", "--mic", "1", "--csv", csv}), CliDone) << err_.str();
    ASSERT_EQ(Run({"map", project, "--group", "1", "--freq", "100", "--shift", "1500", "--points", "1000",
                   "--png", png}),
              CliDone)
        << err_.str();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // Comparing the full list shows that the outputs carry exactly the bytes given, with no second
    // file under a converted name.
    EXPECT_EQ(names, (std::vector<std::string>{"c\xff.csv", "p\xe9.png", "r\xff\xfe.zvproj"}));
    EXPECT_EQ(Rows(ReadText(csv)).size(), 401u);
}

// A computation the engine refuses exits 3 with the window's status text and writes nothing.
TEST_F(CliTest, ARefusedComputationExitsWith3AndSaysWhy) {
    const fs::path csv = dir_ / "out.csv";
    // Group 3 is a valid number but has no loudspeaker set in the fixture, so it is refused with
    // exit 3, not 2 as group 5 is. With a height of 0 the map's shift of 1000 lies above the room,
    // yet the refusal for the room's size is what must be reported.
    const struct {
        const char* command;
        double roomZ;
        const char* group;
        const char* status;
    } cases[] = {{"afc", 0.0, "1", "Комн???"},
                 {"afc", 3000.0, "3", "Нет ГГ"},
                 {"map", 0.0, "1", "Размеры"},
                 {"map", 3000.0, "3", "Нет ГГ"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.status);
        // Set in every case, since file_ keeps its value from one to the next and the same project
        // file is overwritten.
        file_.Project.RoomZ = c.roomZ;
        const std::string path = Write(file_);
        const std::vector<std::string> args =
            std::string(c.command) == "afc"
                ? std::vector<std::string>{"afc",   path, "--group", c.group,
                                           "--mic", "1",  "--csv",   csv.string()}
                : std::vector<std::string>{"map", path,      "--group", c.group, "--freq",
                                           "100", "--shift", "1000",    "--csv", csv.string()};
        EXPECT_EQ(Run(args), CliRefused);
        // Equality instead of a search: the status text and a newline are the whole of standard
        // error, without a usage text.
        EXPECT_EQ(err_.str(), c.status + std::string("\n"));
        EXPECT_EQ(out_.str(), "");
        EXPECT_FALSE(fs::exists(csv));
    }
}

}  // namespace
}  // namespace zv::testing
