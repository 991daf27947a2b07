// Numbers in the files the program writes: always '.' as the decimal point, whatever the locale.
#pragma once

#include <string>

namespace zv {

// The shortest text that reads back as exactly `v` ("0.1", "47.102999999999994").
std::string ShortestNumber(double v);
// `v` with exactly `decimals` digits after the point ("12.3400").
std::string FixedNumber(double v, int decimals);
// A figure for a person to read in a summary line: 12 significant digits at most, without the
// noise of the last binary digits ("47.103", "0.5", "1e-20").
std::string SummaryNumber(double v);

void AppendShortest(std::string& out, double v);
void AppendFixed(std::string& out, double v, int decimals);

}  // namespace zv
