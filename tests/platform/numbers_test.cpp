/*
 * Pins down number parsing, formatting and rounding through tables of inputs and exact expected
 * results. The parse table is written once with commas and rewritten for each separator, so both
 * must accept and reject the same texts. The formatting tests compare whole strings, trailing
 * zeros and exponent form included, and the rounding test concentrates on exact halves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/numbers.h"

namespace zv {
namespace {

struct ParseCase {
    const char* text;  // written with ',' as the separator; the test also runs it with '.'
    bool isNumber;
    double value;
};

// A number: sign, digits with at most one separator, optional exponent; nothing else.
const ParseCase kParseCases[] = {
    {"5", true, 5},          {"-5", true, -5},        {"+5", true, 5},      {"1,5", true, 1.5},
    {",5", true, 0.5},       {"5,", true, 5},         {"1e3", true, 1000},  {"1E-3", true, 0.001},
    {"-2,5e+2", true, -250}, {"-1e-400", true, -0.0},  // too small for a double: zero
    {"", false, 0},          {"-", false, 0},         {",", false, 0},      {"1,2,3", false, 0},
    {"1e", false, 0},        {"1e+", false, 0},       {" 5", false, 0},     {"5 ", false, 0},
    {"1 000", false, 0},     {"1e400", false, 0},     {"-1e400", false, 0}, {"inf", false, 0},
    {"nan", false, 0},       {"0x10", false, 0},      {"abc", false, 0},    {"--5", false, 0},
};

// Takes the text by value, so the shared table keeps its commas for the next separator; with '.'
// the entry "-2,5e+2" becomes "-2.5e+2".
std::string WithSeparator(std::string s, char sep) {
    for (char& c : s) {
        if (c == ',') {
            c = sep;
        }
    }
    return s;
}

TEST(ParseNumber, AcceptsExactlyPlainFiniteNumbersUnderEitherSeparator) {
    for (char sep : {',', '.'}) {
        for (const auto& c : kParseCases) {
            const std::string text = WithSeparator(c.text, sep);
            const auto v = ParseNumber(text, sep);
            ASSERT_EQ(v.has_value(), c.isNumber) << "'" << text << "' with '" << sep << "'";
            if (v) {
                // Compares within a few units in the last place and treats -0.0 and 0 as equal, so
                // the sign of an underflowed zero is not checked.
                EXPECT_DOUBLE_EQ(*v, c.value) << text;
            }
        }
    }
}

TEST(ParseNumber, TheOtherSeparatorIsNotADecimalPoint) {
    EXPECT_FALSE(ParseNumber("1.5", ','));
    EXPECT_FALSE(ParseNumber("1,5", '.'));
    // A rejected text yields the caller's default, here -1, not the leading 1 that did parse.
    EXPECT_EQ(ParseWithDefault("1.5", ',', -1), -1);
}

TEST(FormatGeneral, EightSignificantDigitsWithTheSeparator) {
    EXPECT_EQ(FormatGeneral(0.5, ','), "0,5");
    EXPECT_EQ(FormatGeneral(1.0 / 3.0, ','), "0,33333333");
    EXPECT_EQ(FormatGeneral(0.45, '.'), "0.45");
    EXPECT_EQ(FormatGeneral(5000, ','), "5000");
    EXPECT_EQ(FormatGeneral(-12.5, ','), "-12,5");
}

TEST(FormatFixed42, FourSignificantDigitsOrTwoDecimalsWhicheverIsFewer) {
    const struct {
        long double v;
        const char* text;
    } cases[] = {{12.3456L, "12,35"}, {123.456L, "123,50"}, {1234.56L, "1235,00"},  {0.123L, "0,12"},
                 {0.0L, "0,00"},      {9999.4L, "9999,00"}, {9999.6L, "1,000E+04"}, {12000.0L, "1,200E+04"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFixed42(c.v, ','), c.text) << static_cast<double>(c.v);
    }
}

// Exact halves go to the even side: 0.5 gives 0 and 2.5 gives 2, but 1.5 gives 2. Other values go
// to the nearest integer, so 918.75 gives 919.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    const struct {
        double v;
        long long r;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {918.75, 919}, {2.4999, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.v), c.r) << c.v;
    }
}

}  // namespace
}  // namespace zv
