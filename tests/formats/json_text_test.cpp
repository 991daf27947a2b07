// The JSON the batch tool writes: numbers without float noise and without binary digits the value
// does not need, the layout and key order the files have always had, and names escaped.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "formats/json_text.h"

namespace zv {
namespace {

TEST(JsonText, NumbersAreShortestWholeOrInTheShorterOfDecimalAndExponentForm) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double Value;
        const char* Text;
    } cases[] = {
        {20.0, "20"},
        {100000.0, "100000"},  // whole: never "1e+05"
        {-0.0, "0"},
        {9007199254740992.0, "9007199254740992"},  // 2^53, the largest whole number written as one
        {1e16, "1e+16"},
        {123456789012345680.0, "123456789012345680"},  // padded with zeros, not the binary value's digits
        {0.1, "0.1"},
        {47.102999999999994, "47.102999999999994"},  // every digit needed to read back
        {0.00012, "0.00012"},                        // as long as "1.2e-04": decimal
        {0.0001, "1e-04"},
        {-2.5e-7, "-2.5e-07"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {inf, "null"},
        {-inf, "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonNumber(c.Value), c.Text) << c.Value;
        EXPECT_EQ(JsonText(TJson::Array({c.Value})), std::string("[\n    ") + c.Text + "\n]\n");
    }
}

TEST(JsonText, KeysAscendEmptyContainersTakeTwoLinesAndNamesAreEscaped) {
    TJson root = TJson::Object({{"zeta", 1}, {"alpha", TJson::Array()}, {"mid", TJson::Object()}});
    root["name"] = "say \"hi\"\\ \n\r\t\b\f\x01 ё";
    root["none"] = std::optional<double>();
    root["big"] = std::int64_t{1} << 60;
    root["list"] = TJson::Array({true, false, TJson(), 2.5});
    root["zeta"] = 2;  // replaces, keeps its place
    EXPECT_EQ(JsonText(root),
              "{\n"
              "    \"alpha\": [\n"
              "    ],\n"
              "    \"big\": 1152921504606846976,\n"
              "    \"list\": [\n"
              "        true,\n"
              "        false,\n"
              "        null,\n"
              "        2.5\n"
              "    ],\n"
              "    \"mid\": {\n"
              "    },\n"
              "    \"name\": \"say \\\"hi\\\"\\\\ \\n\\r\\t\\b\\f\\u0001 ё\",\n"
              "    \"none\": null,\n"
              "    \"zeta\": 2\n"
              "}\n");
}

}  // namespace
}  // namespace zv
