// Reading measured responses: each accepted form gives the same curve, each bad file is refused
// with the fault and the line that shows it, and interpolation never reaches past the data.
#include "formats/measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace zv {
namespace {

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
    ASSERT_EQ(r.Data.Freq.size(), c.Freq.size());
    ASSERT_EQ(r.Data.Phase.size(), c.Phase.size());
    for (std::size_t i = 0; i < c.Freq.size(); ++i) {
        EXPECT_DOUBLE_EQ(r.Data.Freq[i], c.Freq[i]) << i;
        EXPECT_DOUBLE_EQ(r.Data.Level[i], c.Level[i]) << i;
        if (!c.Phase.empty()) {
            EXPECT_NEAR(r.Data.Phase[i], c.Phase[i], 1e-9) << i;
        }
    }
}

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
    int Line;
};

class BadFile : public testing::TestWithParam<TBadCase> {};

TEST_P(BadFile, NamesTheFaultAndTheLine) {
    const TBadCase& c = GetParam();
    const TMeasurementRead r = ParseMeasurement(c.Text);
    EXPECT_EQ(r.Fault, c.Fault);
    EXPECT_EQ(r.Line, c.Line);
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
        TBadCase{"Empty", "", TMeasurementFault::NoData, 0}),
    [](const testing::TestParamInfo<TBadCase>& info) { return std::string(info.param.Name); });

TEST(MeasurementReader, FaultCarriesTheLineText) {
    const TMeasurementRead r = ParseMeasurement("20 85\n  30 eighty  \n");
    EXPECT_EQ(r.LineText, "30 eighty");
}

TEST(MeasurementReader, ReadsAFileAndRefusesAMissingOne) {
    const std::string path = testing::TempDir() + "zv_measurement_test.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << "* x\n20 85\n40 80\n";
    }
    const TMeasurementRead r = ReadMeasurementFile(path);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Data.Freq, (std::vector<double>{20.0, 40.0}));
    std::remove(path.c_str());
    EXPECT_EQ(ReadMeasurementFile(path).Fault, TMeasurementFault::Unreadable);
}

}  // namespace
}  // namespace zv
