// A measured frequency response read from a file: the text export of measurement programs
// (comment lines starting with '*', then frequency, level in dB and optionally phase in degrees
// per line) or a CSV file with a header line. Standard C++ and POSIX; any thread.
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
    Unreadable,       // the file cannot be opened or read (Line 0; Error tells why)
    Missing,          // there is no file of that name (Line 0)
    NotAFile,         // a folder, a device, a FIFO or a socket: refused without reading (Line 0)
    TooLarge,         // larger than MaxMeasurementBytes (Line 0)
    NotANumber,       // a field that should be a number is not one
    TooFewValues,     // fewer than two values on a data line
    BadFrequency,     // a frequency of 0 Hz or below
    NotIncreasing,    // a frequency not above the one on the line before
    NoColumns,        // a header line without a frequency and a level column
    NoData,           // no data line at all (only comments, a header or empty lines)
    LevelOutOfRange,  // a level beyond MaxMeasuredLevelDb in size: no measurement holds it
};

struct TMeasurementRead {
    TMeasurementFault Fault = TMeasurementFault::None;
    int Line = 0;          // 1-based line of the fault; 0 for faults of the whole file
    std::string LineText;  // that line, cut to 80 bytes, control characters written as \xNN
    int Error = 0;         // the errno of Unreadable, Missing (ENOENT) and NotAFile (EISDIR, EINVAL)
    TMeasurement Data;     // filled only when Fault is None
    bool Ok() const { return Fault == TMeasurementFault::None; }
};

inline constexpr std::size_t MaxMeasurementBytes = std::size_t{64} << 20;
// Levels are refused beyond this many dB either way (a misread column, not a sound).
inline constexpr double MaxMeasuredLevelDb = 1000.0;

// Reads the bytes of a measurement file. Lines end with LF, CR LF or CR alone. Each line is one of: empty or
// blank; a comment ('*',
// '#' or ';' first, after blanks); a header (before any data, its first field not a number: CSV
// column names, which choose the frequency, level and phase columns by their names); a data line.
// Fields are separated by blanks or tabs, by semicolons, or by commas; a comma is the decimal
// separator when the line has semicolons, or has blank-separated fields, no point and every comma
// between two digits ("10 ,84" is two fields, never 0.84). Phases in a column named in radians are
// turned into degrees.
TMeasurementRead ParseMeasurement(std::string_view text);

// Reads the file at `path` (bytes as given) and parses it. Never waits: a path that is not a
// regular file (a FIFO without a writer, a device, a folder) is refused before it is read.
TMeasurementRead ReadMeasurementFile(const std::string& path);

// `text` with every control character (below 0x20, and 0x7F) written as \xNN, so that a line
// shown on a terminal or in a message cannot move the cursor or change colours.
std::string EscapeControls(std::string_view text);

}  // namespace zv
