#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli.h"
#include "engine/freq_grid.h"
#include "service/project_file.h"
#include "service/safe_write.h"
#include "strings/string_consts.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zv_cli_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        file_.Project.RoomX = 5000;
        file_.Project.RoomY = 4000;
        file_.Project.RoomZ = 3000;
        file_.Project.LS[0][0] = {1000, 2000, 1500, 1.0, 0.0};
        file_.Project.LS[0][1] = {1000, 2000, 1500, 2.0, 0.0};
        file_.Project.Mic[0] = {2000, 2000, 1500};
        file_.SpeedSound = 343;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const TProjectFile& f, const std::string& name = "room.zvproj") {
        const fs::path path = dir_ / name;
        const auto bytes = EncodeProject(f);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path.string();
    }

    int Run(std::vector<std::string> args, bool showProgress = false) {
        out_.str("");
        err_.str("");
        out_.clear();
        return RunCli(args, out_, err_, showProgress);
    }

    // Data rows of a CSV text as fields, after its header line.
    static std::vector<std::vector<std::string>> Rows(
        const std::string& csv, const std::string& header = "index,freq_hz,level_db,phase_rad") {
        std::vector<std::vector<std::string>> rows;
        std::istringstream in(csv);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, header);
        while (std::getline(in, line)) {
            std::vector<std::string> fields;
            std::istringstream l(line);
            std::string f;
            while (std::getline(l, f, ',')) {
                fields.push_back(f);
            }
            rows.push_back(fields);
        }
        return rows;
    }

    fs::path dir_;
    TProjectFile file_;
    std::ostringstream out_;
    std::ostringstream err_;
};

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
    std::vector<Case> cases = {
        {{}, CliBadUsage, "", "missing command"},
        {{"--help"}, CliDone, "zelvaton-cli map PROJECT", ""},
        {{"-h"}, CliDone, "zelvaton-cli afc PROJECT", ""},
        {{"--version"}, CliDone, "zelvaton-cli 1.", ""},
        {{"frobnicate", path}, CliBadUsage, "", "unknown command 'frobnicate'"},
        {{"--frobnicate"}, CliBadUsage, "", "unknown command '--frobnicate'"},
    };
    const struct {
        const char* command;
        std::vector<std::string> required;  // options that make a valid line with PROJECT
    } commands[] = {
        {"info", {}},
        {"afc", {"--group", "1", "--mic", "1"}},
        {"map", {"--group", "1", "--freq", "100", "--shift", "1000"}},
    };
    for (const auto& c : commands) {
        auto line = [&](std::vector<std::string> tail) {
            std::vector<std::string> args = {c.command, path};
            args.insert(args.end(), c.required.begin(), c.required.end());
            args.insert(args.end(), tail.begin(), tail.end());
            return args;
        };
        const std::string usage = std::string("zelvaton-cli ") + c.command + " PROJECT";
        cases.push_back({{c.command, "--help"}, CliDone, usage, ""});
        cases.push_back({line({"--help"}), CliDone, usage, ""});
        cases.push_back({line({"-h"}), CliDone, usage, ""});
        cases.push_back({line({"--version"}), CliDone, "zelvaton-cli 1.", ""});
        cases.push_back({line({"--bogus", "1"}), CliBadUsage, "", "Unknown option 'bogus'"});
        cases.push_back({line({"-x"}), CliBadUsage, "", "Unknown option 'x'"});
        cases.push_back({line({"extra"}), CliBadUsage, "", "unexpected argument 'extra'"});
        cases.push_back({{c.command}, CliBadUsage, "", "missing project"});
        cases.push_back({{c.command, "--accept-newer"}, CliBadUsage, "", "missing project"});
        if (!c.required.empty()) {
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
    std::ofstream(junk) << "hello";
    const fs::path fifo = dir_ / "fifo.zvproj";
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
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"info", c.path},
              std::vector<std::string>{"afc", c.path, "--group", "1", "--mic", "1"},
              std::vector<std::string>{"map", c.path, "--group", "1", "--freq", "100", "--shift", "0"}}) {
            EXPECT_EQ(Run(args), CliUnreadable) << args[0] << " " << c.path;
            EXPECT_NE(err_.str().find(c.path + c.says), std::string::npos) << err_.str();
            EXPECT_EQ(out_.str(), "");
        }
    }
}

TEST_F(CliTest, InfoPrintsTheProjectAsJson) {
    ASSERT_EQ(Run({"info", Write(file_)}), CliDone);
    const std::string json = out_.str();
    for (const char* piece : {"\"room_mm\"", "\"x\": 5000", "\"speed_of_sound_m_s\": 343", "\"amp\": 2",
                              "\"microphones\"", "\"walls\""}) {
        EXPECT_NE(json.find(piece), std::string::npos) << piece << "\n" << json;
    }
}

TEST_F(CliTest, AfcWritesOneRowPerGridPointWithTheEnginesLevels) {
    const std::string path = Write(file_);
    ASSERT_EQ(Run({"afc", path, "--group", "2", "--mic", "1"}, true), CliDone) << err_.str();
    const auto rows = Rows(out_.str());
    ASSERT_EQ(rows.size(), 401u);  // default grid without a stored one
    EXPECT_EQ(rows[1][1], "11.225");
    EXPECT_EQ(rows[400][1], "500");
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 4u);
        // Bare walls, amplitude 2 at 1000 mm: 20 log10 2 at every frequency.
        EXPECT_NEAR(std::stod(r[2]), 20 * std::log10(2.0), 1e-9);
    }
    EXPECT_NE(err_.str().find("100%"), std::string::npos);
}

TEST_F(CliTest, AfcUsesTheStoredGridUnlessToldOtherwise) {
    TFreqRespSection section;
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
    EXPECT_EQ(std::stod(rows[37][1]), section.FreqTable[37]);  // written exactly

    ASSERT_EQ(Run({"afc", path, "--group", "1", "--mic", "1", "--points", "200", "--spacing", "linear"}),
              CliDone);
    rows = Rows(out_.str());
    ASSERT_EQ(rows.size(), 201u);
    EXPECT_EQ(rows[0][1], "20");
    EXPECT_EQ(rows[1][1], "21.4");
}

TEST_F(CliTest, ARefusedComputationExitsWith3AndSaysWhy) {
    const struct {
        double roomZ;
        const char* group;
        const char* status;
    } cases[] = {{0.0, "1", "Комн???"}, {3000.0, "3", "Нет ГГ"}};
    for (const auto& c : cases) {
        file_.Project.RoomZ = c.roomZ;
        EXPECT_EQ(Run({"afc", Write(file_), "--group", c.group, "--mic", "1"}), CliRefused);
        EXPECT_NE(err_.str().find(c.status), std::string::npos) << err_.str();
        EXPECT_TRUE(out_.str().empty());
    }
}

// --- map ---------------------------------------------------------------------------------------

constexpr const char* MapHeader = "column,row,x_mm,y_mm,z_mm,level_db";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(CliTest, MapBadUsageExitsWith2) {
    const std::string path = Write(file_);  // 5000 x 4000 x 3000 mm
    const std::vector<std::string> base = {"map", path, "--group", "1", "--freq", "100", "--shift", "1500"};
    const std::vector<std::vector<std::string>> missing = {
        {"map", path, "--freq", "100", "--shift", "1500"},
        {"map", path, "--group", "1", "--shift", "1500"},
        {"map", path, "--group", "1", "--freq", "100"},
    };
    // Each appended to the base, whose values the later ones replace.
    const std::vector<std::vector<std::string>> wrong = {
        {"--group", "0"},
        {"--group", "5"},
        {"--freq", "0"},
        {"--freq", "-50"},
        {"--freq", "inf"},
        {"--freq", "nan"},
        {"--freq", "1e400"},
        {"--freq", "100Hz"},
        {"--shift", "-1"},
        {"--shift", "3000.5"},  // above the height
        {"--shift", "nan"},
        {"--orientation", "front", "--shift", "4001"},     // above the depth
        {"--orientation", "side", "--shift", "5000.001"},  // above the width
        {"--orientation", "vertical"},
        {"--points", "4000"},
        {"--points", "0"},
        {"--points", "many"},
        {"--palette", "rainbow"},
        {"--palette", "контраст"},
        {"--palette", "Contrast"},
        {"--scale", "20:-20"},
        {"--scale", "5:5"},
        {"--scale", "a:b"},
        {"--scale", "10"},
        {"--scale", "-20:"},
        {"--scale", "1:2:3"},
        {"--scale", "nan:20"},
        {"--mic", "1"},
        {"--png"},
    };
    for (const auto& args : missing) {
        EXPECT_EQ(Run(args), CliBadUsage) << args[2] << " " << args[4];
    }
    for (const auto& extra : wrong) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(Run(args), CliBadUsage) << extra[0] << " " << (extra.size() > 1 ? extra[1] : "");
        EXPECT_NE(err_.str().find("usage:"), std::string::npos);
        EXPECT_TRUE(out_.str().empty());
    }
}

TEST_F(CliTest, MapTakesShiftsFromWallToWall) {
    const std::string path = Write(file_);
    const struct {
        const char* orientation;
        const char* shift;
    } cases[] = {
        {"horizontal", "0"}, {"horizontal", "3000"}, {"front", "4000"}, {"side", "5000"}, {"side", "0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Run({"map", path, "--group", "1", "--freq", "100", "--shift", c.shift, "--orientation",
                       c.orientation, "--points", "1000"}),
                  CliDone)
            << c.orientation << " " << c.shift << "\n"
            << err_.str();
    }
}

// With every wall at 0 only the direct sound arrives: a source of amplitude 1 gives
// 20 log10(1000 mm / d) at distance d (10 mm floor). The table's sine and cosine pair has a
// magnitude within a few ulps of 1, so the levels agree far better than the 1e-9 dB asked.
TEST_F(CliTest, MapLevelsFollowTheDirectSoundOnEveryPlane) {
    file_.Project.LS[0][0] = {2500, 2000, 2000, 1.0, 0.0};
    const std::string path = Write(file_);
    const struct {
        const char* orientation;
        const char* shift;
        int across;  // CSV field holding the shift
    } cases[] = {{"horizontal", "1000", 4}, {"front", "1250.5", 3}, {"side", "4000", 2}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run({"map", path, "--group", "1", "--freq", "237.5", "--shift", c.shift, "--orientation",
                       c.orientation}),
                  CliDone)
            << err_.str();
        const auto rows = Rows(out_.str(), MapHeader);
        ASSERT_FALSE(rows.empty());
        for (const auto& r : rows) {
            ASSERT_EQ(r.size(), 6u);
            const double x = std::stod(r[2]), y = std::stod(r[3]), z = std::stod(r[4]);
            EXPECT_EQ(r[c.across], c.shift);
            const double d = std::hypot(x - 2500, y - 2000, z - 2000);
            EXPECT_NEAR(std::stod(r[5]), 20 * std::log10(1000 / std::max(d, 10.0)), 1e-9)
                << c.orientation << " at " << r[0] << "," << r[1];
        }
    }
    // Column 38 of 77 and row 30 of 61 lie exactly under the source, 1000 mm below it.
    ASSERT_EQ(Run({"map", path, "--group", "1", "--freq", "100", "--shift", "1000"}), CliDone);
    const auto rows = Rows(out_.str(), MapHeader);
    ASSERT_EQ(rows.size(), 77u * 61u);
    const auto& below = rows[38 * 61 + 30];
    EXPECT_EQ(std::vector<std::string>(below.begin(), below.end() - 1),
              (std::vector<std::string>{"38", "30", "2500", "2000", "1000"}));
    EXPECT_NEAR(std::stod(below[5]), 0.0, 1e-12);
}

TEST_F(CliTest, MapWritesTheWindowsGridColumnByColumn) {
    file_.Project.RoomX = 6000;
    const std::string path = Write(file_);
    const std::string csv = (dir_ / "map.csv").string();
    const struct {
        const char* orientation;
        int columns, rows;
        double lastX, lastY, lastZ;  // the point of the last column and row
    } cases[] = {{"horizontal", 84, 56, 6000, 4000, 1500},
                 {"front", 97, 48, 6000, 1500, 0},
                 {"side", 79, 59, 1500, 0, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run({"map", path, "--group", "1", "--freq", "50", "--shift", "1500", "--orientation",
                       c.orientation, "--csv", csv}),
                  CliDone)
            << err_.str();
        EXPECT_TRUE(out_.str().empty());
        const auto rows = Rows(ReadText(csv), MapHeader);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.columns * c.rows)) << c.orientation;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            ASSERT_EQ(std::stoi(rows[k][0]), static_cast<int>(k) / c.rows) << c.orientation << " " << k;
            ASSERT_EQ(std::stoi(rows[k][1]), static_cast<int>(k) % c.rows) << c.orientation << " " << k;
        }
        const auto& last = rows.back();
        EXPECT_EQ(std::stod(last[2]), c.lastX) << c.orientation;
        EXPECT_EQ(std::stod(last[3]), c.lastY) << c.orientation;
        EXPECT_EQ(std::stod(last[4]), c.lastZ) << c.orientation;
    }
}

TEST_F(CliTest, MapPaintsThePngWithThePaletteAndScale) {
    // The source 1000 mm above pixel (38, 30) of the 77 x 61 grid; every other point is farther.
    file_.Project.LS[0][0] = {2500, 2000, 2000, 1.0, 0.0};
    const std::string path = Write(file_);
    const std::string png = (dir_ / "map.png").string();
    const struct {
        const char* palette;  // nullptr: the default
        const char* scale;    // nullptr: the default -20:20
        bool everyPixel;      // else only pixel (38, 30), at 0 dB
        QRgb colour;
    } cases[] = {
        {"hot-metal", "-100:-50", true, qRgb(255, 255, 254)},      // all above the top: entry 2047
        {"Горячий металл", "-30:-11", true, qRgb(255, 255, 254)},  // -10.5 dB at least
        {"grey", "0.5:10", true, qRgb(0, 0, 0)},                   // all below the bottom: black
        {nullptr, nullptr, false, qRgb(0, 255, 255)},              // 0 dB is entry 1024, key 4
        {"Контраст", nullptr, false, qRgb(0, 255, 255)},
        {"tarnish", nullptr, false, qRgb(204, 34, 34)},
        {"Серый", nullptr, false, qRgb(128, 128, 128)},
        {"Побежалость", "-20:-5", false, qRgb(255, 255, 254)},  // above the top
        {"contrast", "-25:15", false, qRgb(0, 136, 0)},         // 0 dB is entry 1280, key 5
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"map", path,      "--group", "1",     "--freq",
                                         "80",  "--shift", "1000",    "--png", png};
        if (c.palette) {
            args.insert(args.end(), {"--palette", c.palette});
        }
        if (c.scale) {
            args.insert(args.end(), {"--scale", c.scale});
        }
        fs::remove(png);
        ASSERT_EQ(Run(args), CliDone) << err_.str();
        EXPECT_TRUE(out_.str().empty());
        const QImage image(QString::fromStdString(png));
        ASSERT_EQ(image.size(), QSize(77, 61)) << c.palette;
        if (c.everyPixel) {
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    ASSERT_EQ(image.pixel(x, y), c.colour) << c.palette << " " << x << "," << y;
                }
            }
        } else {
            EXPECT_EQ(image.pixel(38, 30), c.colour) << (c.palette ? c.palette : "default");
        }
    }
}

// A stream buffer that takes nothing, as standard output on a full disk.
class FullBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Stops after half of what it is asked to write, then reports a full disk.
long WriteHalfThenFull(int fd, const void* data, std::size_t size) {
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
        for (std::vector<std::string> args : lines) {
            SCOPED_TRACE(std::string(t.what) + ": " + args[0] + " " + args.back());
            if (t.existing) {
                std::ofstream(t.path) << earlier;
            }
            args.push_back(t.path);
            SetSafeWriteFunction(t.write);
            EXPECT_EQ(Run(args), CliUnreadable);
            SetSafeWriteFunction(nullptr);
            EXPECT_NE(err_.str().find("cannot write " + t.path + ": " + t.reason), std::string::npos)
                << err_.str();
            EXPECT_EQ(out_.str(), "");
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
        err_.str("");
        EXPECT_EQ(RunCli(args, fullOut, err_), CliUnreadable) << args[0];
        EXPECT_NE(err_.str().find("standard output failed"), std::string::npos) << err_.str();
        fullOut.clear();
    }
}

TEST_F(CliTest, ANewerVersionIsReadOnlyWhenAccepted) {
    std::vector<std::uint8_t> bytes = EncodeProject(file_);
    bytes[19] = '5';  // "01.05"
    const fs::path newer = dir_ / "newer.zvproj";
    std::ofstream(newer, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::vector<std::vector<std::string>> lines = {
        {"info", newer.string()},
        {"afc", newer.string(), "--group", "1", "--mic", "1"},
        {"map", newer.string(), "--group", "1", "--freq", "100", "--shift", "1500", "--points", "1000"},
    };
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
    bytes.resize(bytes.size() - 20);  // cut inside the slot record
    const fs::path cut = dir_ / "cut.zvproj";
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const struct {
        std::string path;
        bool warned;
    } cases[] = {{whole, false}, {cut.string(), true}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run({"info", c.path}), CliDone) << c.path;
        EXPECT_EQ(out_.str().find("\"afc_slots\"") == std::string::npos, c.warned) << c.path;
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
    ASSERT_EQ(Run({"afc", path, "--group", "1", "--mic", "1"}), CliDone) << err_.str();
    EXPECT_EQ(Rows(out_.str()).size(), 4u);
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
        EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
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
        EXPECT_EQ(progress.find('\n'), progress.size() - 1) << "one line, ended once";
        EXPECT_NE(progress.find("\r100%\n"), std::string::npos) << args[0];
    }
}

// Paths are the bytes given, also when they are not UTF-8.
TEST_F(CliTest, PathsAreBytes) {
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
    EXPECT_EQ(names, (std::vector<std::string>{"c\xff.csv", "p\xe9.png", "r\xff\xfe.zvproj"}));
    EXPECT_EQ(Rows(ReadText(csv)).size(), 401u);
}

TEST_F(CliTest, MapRefusalExitsWith3AndSaysWhy) {
    const struct {
        double roomZ;
        const char* group;
        const char* status;
    } cases[] = {{0.0, "1", "Размеры"}, {3000.0, "3", "Нет ГГ"}};
    for (const auto& c : cases) {
        file_.Project.RoomZ = c.roomZ;
        EXPECT_EQ(Run({"map", Write(file_), "--group", c.group, "--freq", "100", "--shift", "1000"}),
                  CliRefused);
        EXPECT_NE(err_.str().find(c.status), std::string::npos) << err_.str();
        EXPECT_TRUE(out_.str().empty());
    }
}

}  // namespace
}  // namespace zv
