// Numbers as the user types and sees them, with a configurable decimal separator.
//
// A number is: an optional sign, digits with at most one decimal separator (at least one digit),
// an optional exponent (e or E, optional sign, digits). No blanks, no thousands separators, no
// hexadecimal, no "inf"/"nan"; a value that overflows a double is not a number either. A value
// too small for a double reads as zero.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv {

std::optional<double> ParseNumber(std::string_view text, char decimalSeparator);

// The number `text` denotes, or `fallback` when it is not a number.
inline double ParseWithDefault(std::string_view text, char decimalSeparator, double fallback) {
    return ParseNumber(text, decimalSeparator).value_or(fallback);
}

// General format with at most 8 significant digits (0.5 -> "0,5", 1/3 -> "0,33333333").
std::string FormatGeneral(double value, char decimalSeparator);

// Area/volume label format: rounded to 4 significant digits or 2 decimals, whichever keeps fewer
// digits, always with exactly 2 decimals ("12,35", "1235,00"); values with more than 4 integer
// digits in exponent form ("1,200E+04").
std::string FormatFixed42(long double value, char decimalSeparator);

// Round to the nearest integer, halves to even.
long long RoundHalfEven(double value);

}  // namespace zv
