// A measured frequency response read from a file: the text export of measurement programs
// (comment lines starting with '*', then frequency, level in dB and optionally phase in degrees
// per line) or a CSV file with a header line. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// Frequencies in Hz, strictly increasing and above 0; levels in dB on the file's own reference;
// phases in degrees, one per frequency, or empty when the file has none.
struct TMeasurement {
    std::vector<double> Freq;
    std::vector<double> Level;
    std::vector<double> Phase;
};

// Why a file could not be read.
enum class TMeasurementFault {
    None,
    Unreadable,     // the file cannot be opened or read (Line 0)
    TooLarge,       // larger than MaxMeasurementBytes (Line 0)
    NotANumber,     // a field that should be a number is not one
    TooFewValues,   // fewer than two values on a data line
    BadFrequency,   // a frequency of 0 Hz or below
    NotIncreasing,  // a frequency not above the one on the line before
    NoColumns,      // a header line without a frequency and a level column
    NoData,         // no data line at all (only comments, a header or empty lines)
};

struct TMeasurementRead {
    TMeasurementFault Fault = TMeasurementFault::None;
    int Line = 0;          // 1-based line of the fault; 0 for faults of the whole file
    std::string LineText;  // that line, cut to 80 bytes
    TMeasurement Data;     // filled only when Fault is None
    bool Ok() const { return Fault == TMeasurementFault::None; }
};

inline constexpr std::size_t MaxMeasurementBytes = std::size_t{64} << 20;

// Reads the bytes of a measurement file. Each line is one of: empty or blank; a comment ('*',
// '#' or ';' first, after blanks); a header (before any data, its first field not a number: CSV
// column names, which choose the frequency, level and phase columns by their names); a data line.
// Fields are separated by blanks or tabs, by semicolons, or by commas; a comma is the decimal
// separator when the line has semicolons, or has blank-separated fields and no point. Phases in
// a column named in radians are turned into degrees.
TMeasurementRead ParseMeasurement(std::string_view text);

// Reads the file at `path` (bytes as given) and parses it.
TMeasurementRead ReadMeasurementFile(const std::string& path);

// The measurement's level at frequency f by linear interpolation between its points, or false
// when f lies outside its first and last frequency (never extrapolated).
bool InterpolateLevel(const TMeasurement& m, double f, double& level);

}  // namespace zv
