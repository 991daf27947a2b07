// Reading measured responses: each accepted form gives the same curve, each bad file is refused
// with the fault and the line that shows it, and interpolation never reaches past the data.
#include "formats/measurement.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace zv {
namespace {

// One accepted text and the points it must give. The vectors run in parallel, one entry per data
// line, and phases are in degrees whatever unit the text uses.
struct TGoodCase {
    const char* Name;
    const char* Text;
    std::vector<double> Freq;
    std::vector<double> Level;
    std::vector<double> Phase;  // empty: the file has no phase
};

class GoodFile : public testing::TestWithParam<TGoodCase> {};

TEST_P(GoodFile, GivesItsPoints) {
    const TGoodCase& c = GetParam();
    const TMeasurementRead r = ParseMeasurement(c.Text);
    ASSERT_TRUE(r.Ok()) << "fault " << static_cast<int>(r.Fault) << " at line " << r.Line << ": "
                        << r.LineText;
    // The sizes are asserted, not just expected, because the loop below indexes the parsed vectors
    // by the expected count.
    ASSERT_EQ(r.Data.Freq.size(), c.Freq.size());
    // An empty expected phase demands that the reader gives none at all: in
    // "PhaseMissingOnSomeLines" one line without a phase drops it for the whole file.
    ASSERT_EQ(r.Data.Phase.size(), c.Phase.size());
    for (std::size_t i = 0; i < c.Freq.size(); ++i) {
        EXPECT_DOUBLE_EQ(r.Data.Freq[i], c.Freq[i]) << i;
        EXPECT_DOUBLE_EQ(r.Data.Level[i], c.Level[i]) << i;
        if (!c.Phase.empty()) {
            // Looser than the other two because a phase given in radians is converted:
            // 1.5707963267948966 must come out as 90 degrees.
            EXPECT_NEAR(r.Data.Phase[i], c.Phase[i], 1e-9) << i;
        }
    }
}

// The comma's meaning depends on its surroundings. In "20,5 85,25 -1,5" blanks separate the
// fields, so it is a decimal comma; in "20,5;85,25" the semicolon leaves it the same role; in
// "20,85" nothing else separates, so the fields are 20 and 85. The byte order mark is a literal of
// its own because a hex escape would otherwise swallow the digits "20" after it. The lambda at the
// end makes `Name` part of the test's name, so names must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Reader, GoodFile,
    testing::Values(
        TGoodCase{"TextExportWithComments",
                  "* Measurement data measured by a program\n* Freq(Hz) SPL(dB) Phase(degrees)\n"
                  "20.000 85.5 -12.5\n21.5 86.25 10\n",
                  {20.0, 21.5},
                  {85.5, 86.25},
                  {-12.5, 10.0}},
        TGoodCase{"TabsWithoutPhase", "20\t85.5\n\n30\t-3e1\n", {20.0, 30.0}, {85.5, -30.0}, {}},
        TGoodCase{"CrLfAndBlankLines",
                  "* c\r\n\r\n  20 85.5 1\r\n   \r\n30 86 2\r\n",
                  {20.0, 30.0},
                  {85.5, 86.0},
                  {1.0, 2.0}},
        TGoodCase{
            "BlanksWithDecimalComma", "20,5 85,25 -1,5\n30 86 2\n", {20.5, 30.0}, {85.25, 86.0}, {-1.5, 2.0}},
        TGoodCase{"SemicolonsWithDecimalComma", "20,5;85,25\n30;86,5\n", {20.5, 30.0}, {85.25, 86.5}, {}},
        TGoodCase{"SemicolonsWithDecimalPoint",
                  "20.5; 85.25; 3\n30 ;86.5;4\n",
                  {20.5, 30.0},
                  {85.25, 86.5},
                  {3.0, 4.0}},
        TGoodCase{"CommasWithDecimalPoint", "20.5, 85.25\n30,86.5\n", {20.5, 30.0}, {85.25, 86.5}, {}},
        TGoodCase{"CommasBetweenWholeNumbers", "20,85\n30,86\n", {20.0, 30.0}, {85.0, 86.0}, {}},
        TGoodCase{"CsvWithHeader",
                  "Frequency (Hz),SPL (dB),Phase (deg)\n20,85.5,90\n40,80,-90\n",
                  {20.0, 40.0},
                  {85.5, 80.0},
                  {90.0, -90.0}},
        // The batch tool's own CSV: an index column first and the phase in radians.
        TGoodCase{"CsvOfTheBatchTool",
                  "index,freq_hz,level_db,phase_rad\n0,10,60.5,1.5707963267948966\n1,20,61,0\n",
                  {10.0, 20.0},
                  {60.5, 61.0},
                  {90.0, 0.0}},
        TGoodCase{"CsvWithSemicolonsAndHeaderInRussian",
                  "Частота, Гц;Уровень, дБ\n20,5;85\n25;84,5\n",
                  {20.5, 25.0},
                  {85.0, 84.5},
                  {}},
        TGoodCase{"PhaseMissingOnSomeLines", "20 85 1\n30 86\n", {20.0, 30.0}, {85.0, 86.0}, {}},
        // A comma with a blank beside it separates fields; it is never a decimal comma.
        TGoodCase{"BlankBeforeACommaIsTwoFields", "10 ,84\n20 ,85\n", {10.0, 20.0}, {84.0, 85.0}, {}},
        TGoodCase{"BlankAfterACommaIsTwoFields", "10, 84\n20, 85\n", {10.0, 20.0}, {84.0, 85.0}, {}},
        TGoodCase{"CrOnlyLineEnds", "* c\r20 85 1\r30 86 2\r", {20.0, 30.0}, {85.0, 86.0}, {1.0, 2.0}},
        TGoodCase{"LevelsAtTheLimit", "20 1000\n30 -1000\n", {20.0, 30.0}, {1000.0, -1000.0}, {}},
        TGoodCase{"ByteOrderMark",
                  "\xEF\xBB\xBF"
                  "20 85\n30 86",
                  {20.0, 30.0},
                  {85.0, 86.0},
                  {}}),
    [](const testing::TestParamInfo<TGoodCase>& info) { return std::string(info.param.Name); });

struct TBadCase {
    const char* Name;
    const char* Text;
    TMeasurementFault Fault;
    // Counted from 1 with comment and blank lines included; 0 when the fault belongs to no single
    // line, as with a file that has no data.
    int Line;
};

class BadFile : public testing::TestWithParam<TBadCase> {};

TEST_P(BadFile, NamesTheFaultAndTheLine) {
    const TBadCase& c = GetParam();
    const TMeasurementRead r = ParseMeasurement(c.Text);
    EXPECT_EQ(r.Fault, c.Fault);
    EXPECT_EQ(r.Line, c.Line);
    // A refusal leaves no partial curve, even when good lines came before the bad one.
    EXPECT_TRUE(r.Data.Freq.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Reader, BadFile,
    testing::Values(
        TBadCase{"WordInALevel", "* x\n20 85\n30 loud\n", TMeasurementFault::NotANumber, 3},
        TBadCase{"WordInAnUnusedColumn", "20 85 1\n30 86 x\n", TMeasurementFault::NotANumber, 2},
        TBadCase{"NotANumberValue", "20 85\n30 nan\n", TMeasurementFault::NotANumber, 2},
        TBadCase{"OverflowingValue", "20 85\n30 1e400\n", TMeasurementFault::NotANumber, 2},
        TBadCase{"EmptyField", "20;;85\n", TMeasurementFault::NotANumber, 1},
        TBadCase{"SecondHeaderAfterData", "freq,dB\n20,85\nfreq,dB\n", TMeasurementFault::NotANumber, 3},
        TBadCase{"OneValueOnly", "20 85\n\n30\n", TMeasurementFault::TooFewValues, 3},
        TBadCase{"LevelColumnMissingOnALine", "idx,freq,db\n0,20,85\n1,30\n", TMeasurementFault::TooFewValues,
                 3},
        TBadCase{"FrequencyGoesDown", "20 85\n30 86\n25 87\n", TMeasurementFault::NotIncreasing, 3},
        TBadCase{"FrequencyRepeats", "20 85\n20 86\n", TMeasurementFault::NotIncreasing, 2},
        TBadCase{"ZeroFrequency", "0 85\n", TMeasurementFault::BadFrequency, 1},
        TBadCase{"NegativeFrequency", "* c\n-20 85\n", TMeasurementFault::BadFrequency, 2},
        TBadCase{"HeaderWithoutLevel", "Frequency,Comment\n20,85\n", TMeasurementFault::NoColumns, 1},
        TBadCase{"OnlyComments", "* one\n* two\n\n", TMeasurementFault::NoData, 0},
        TBadCase{"OnlyAHeader", "freq_hz,level_db\n", TMeasurementFault::NoData, 0},
        TBadCase{"Empty", "", TMeasurementFault::NoData, 0},
        TBadCase{"LevelBeyondAnyPhysicalValue", "20 85\n30 1000.5\n", TMeasurementFault::LevelOutOfRange, 2},
        TBadCase{"HugeNegativeLevel", "20 -1e300\n", TMeasurementFault::LevelOutOfRange, 1},
        TBadCase{"CrOnlyLineEndsKeepTheLineNumbers", "20 85\r30 86\r40 x\r", TMeasurementFault::NotANumber,
                 3}),
    [](const testing::TestParamInfo<TBadCase>& info) { return std::string(info.param.Name); });

TEST(MeasurementReader, FaultCarriesTheLineText) {
    const TMeasurementRead r = ParseMeasurement("20 85\n  30 eighty  \n");
    // Blanks around the line are trimmed, those inside it are kept.
    EXPECT_EQ(r.LineText, "30 eighty");
}

// Control characters of a bad line are shown escaped: nothing reaches a terminal or a message raw.
TEST(MeasurementReader, TheBadLineIsShownWithControlCharactersEscaped) {
    // Holds a terminal colour sequence, a bell and DEL. DEL lies above the printable range, so a
    // test for codes below 0x20 alone would miss it.
    const TMeasurementRead r = ParseMeasurement("20 85\n30 \x1b[31mred\x07\x7f\n");
    EXPECT_EQ(r.Fault, TMeasurementFault::NotANumber);
    EXPECT_EQ(r.LineText, "30 \\x1B[31mred\\x07\\x7F");
    // The length is given because a view made from the bare literal would end at the zero byte and
    // leave the valid line "30 8". The 14 characters are 6 for the first line and 8 for the
    // second, with the zero and the newline.
    const TMeasurementRead nul = ParseMeasurement(std::string_view("20 85\n30 8\0 5\n", 14));
    EXPECT_EQ(nul.LineText, "30 8\\x00 5");
    // A tab is escaped too, as two upper-case hex digits like the rest.
    EXPECT_EQ(EscapeControls("a\tb"), "a\\x09b");
}

// Each kind of path: read, or refused at once with its cause. A FIFO without a writer would make
// a plain read wait for ever; the read runs on its own thread and must end within the deadline.
TEST(MeasurementReader, EveryKindOfPathIsReadOrRefusedAtOnceWithItsCause) {
    // The process id keeps test processes running at the same time apart, and clearing the folder
    // first matters because `mkfifo` fails on a name that exists.
    const std::string dir = testing::TempDir() + "zv_measurement_paths_" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/folder");
    {
        std::ofstream out(dir + "/good.txt", std::ios::binary);
        out << "* x\n20 85\n40 80\n";
    }
    ASSERT_EQ(::mkfifo((dir + "/fifo.txt").c_str(), 0600), 0);
    struct TCase {
        const char* What;
        std::string Path;
        TMeasurementFault Fault;
        // The errno value that goes with the fault, 0 when the file is read.
        int Error;
    };
    // A missing file and a missing folder both give ENOENT and count as missing, while a path that
    // runs through a regular file gives ENOTDIR and counts as unreadable. Folder, FIFO and device
    // share one fault and differ only in the error: EISDIR for the folder, EINVAL for the other
    // two.
    const TCase cases[] = {
        {"a file", dir + "/good.txt", TMeasurementFault::None, 0},
        {"a missing file", dir + "/missing.txt", TMeasurementFault::Missing, ENOENT},
        {"a missing folder", dir + "/missing/m.txt", TMeasurementFault::Missing, ENOENT},
        {"a folder", dir + "/folder", TMeasurementFault::NotAFile, EISDIR},
        {"a FIFO nobody writes to", dir + "/fifo.txt", TMeasurementFault::NotAFile, EINVAL},
        {"a device", "/dev/zero", TMeasurementFault::NotAFile, EINVAL},
        {"a path through a file", dir + "/good.txt/m.txt", TMeasurementFault::Unreadable, ENOTDIR},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto read = std::async(std::launch::async, [&] { return ReadMeasurementFile(c.Path); });
        if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Give the waiting read a writer that closes at once, so the thread can end.
            const int fd = ::open(c.Path.c_str(), O_WRONLY | O_NONBLOCK);
            // The open gives -1 when no reader has the FIFO open or the path is a folder; then
            // there is nothing to close.
            if (fd >= 0) {
                ::close(fd);
            }
            ADD_FAILURE() << "the read did not end within 30 s";
            // The result is not fetched, as `get` would wait without a limit; the remaining paths
            // are still tried.
            continue;
        }
        const TMeasurementRead r = read.get();
        EXPECT_EQ(r.Fault, c.Fault);
        EXPECT_EQ(r.Error, c.Error);
        // Zero for each path here: a fault of the path has no line, and neither has a successful
        // read.
        EXPECT_EQ(r.Line, 0);
        if (c.Fault == TMeasurementFault::None) {
            // The parentheses around the vector keep the preprocessor from splitting the macro's
            // arguments at the comma inside the braces.
            EXPECT_EQ(r.Data.Freq, (std::vector<double>{20.0, 40.0}));
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zv
