/*
 * Reads measured frequency responses from text whose separators, decimal sign and columns can
 * vary. ReadMeasurementFile fetches the bytes and turns read faults into measurement faults;
 * ParseMeasurement then goes line by line, with SplitLine choosing the separators for each line
 * and ColumnsFromHeader the columns for the whole file. The fields passed between the helpers are
 * views into the caller's text, while the result owns its data. Parsing stops at the first bad
 * line, and Fail returns a fresh result, so values read before it are not passed on.
 */
#include "formats/measurement.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>

#include "formats/file_read.h"
#include "platform/numbers.h"

namespace zv {
namespace {

constexpr double Pi = 3.141592653589793;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Splits at every occurrence of `sep`, trimming each field.
std::vector<std::string_view> SplitAt(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        // Empty fields are kept so that later columns hold their places: "100;;5" gives three
        // fields.
        out.push_back(
            Trim(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
        if (at == std::string_view::npos) {
            return out;
        }
        start = at + 1;
    }
}

// A run of blanks counts as one separator, so unlike SplitAt this returns no empty fields.
std::vector<std::string_view> SplitBlanks(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < s.size() && !IsBlank(s[i])) {
            ++i;
        }
        if (i > start) {
            out.push_back(s.substr(start, i - start));
        }
    }
    return out;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "84,5" but not "10 ,84" or "10, 84": a comma with a blank beside it separates fields.
bool EveryCommaBetweenDigits(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The position tests come first so that a comma at either end of the line fails without
        // looking past it.
        if (line[i] == ',' &&
            (i == 0 || i + 1 == line.size() || !IsDigit(line[i - 1]) || !IsDigit(line[i + 1]))) {
            return false;
        }
    }
    return true;
}

// The fields of one line and the decimal separator they use.
struct TFields {
    std::vector<std::string_view> Items;
    char Decimal = '.';
};

// Semicolons win over every other sign. Otherwise "100 84,5" splits at the blank with a decimal
// comma, "100,84.5" splits at the comma because it has a point, and "100,84" does too because it
// is a single piece without blanks. A line with no comma, such as "100 84.5 -30", splits at
// blanks.
TFields SplitLine(std::string_view line) {
    TFields f;
    if (line.find(';') != std::string_view::npos) {
        f.Items = SplitAt(line, ';');
        // With semicolons between the fields, a comma is read as the decimal sign: "100;84,5" is
        // 100 and 84.5.
        f.Decimal = line.find(',') != std::string_view::npos ? ',' : '.';
        return f;
    }
    const auto blanks = SplitBlanks(line);
    const bool hasComma = line.find(',') != std::string_view::npos;
    const bool hasPoint = line.find('.') != std::string_view::npos;
    if (blanks.size() >= 2 && hasComma && !hasPoint && EveryCommaBetweenDigits(line)) {
        f.Items = blanks;
        f.Decimal = ',';
        return f;
    }
    if (hasComma) {
        f.Items = SplitAt(line, ',');
        // "100, 85.2" and "100 ,85.2" are one separator with blanks around it.
        return f;
    }
    f.Items = blanks;
    return f;
}

std::optional<double> Number(std::string_view s, char decimal) {
    // Text exports sometimes quote CSV fields.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        // The size test above keeps a lone quote from counting as both ends. Blanks just inside
        // the quotes are dropped as well.
        s = Trim(s.substr(1, s.size() - 2));
    }
    return ParseNumber(s, decimal);
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The unsigned char parameter matters: tolower is undefined for most negative values, which
    // UTF-8 bytes would be as signed char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Whether `name` (ASCII letters lowered) holds any of `words`; Cyrillic names are matched with
// both cases of their first letter, since only ASCII is lowered.
bool Names(const std::string& name, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words) {
        if (name.find(w) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Column choice of a file; without a header: frequency, level, phase in degrees.
struct TColumns {
    int Freq = 0;
    int Level = 1;
    int Phase = 2;  // -1: none
    bool PhaseRad = false;
};

// Gives each role to the first column whose name fits, trying frequency, then phase, then level; a
// column takes one role at most. "Freq(Hz),SPL(dB),Phase(rad)" yields 0, 1 and 2 with PhaseRad
// set. Phase may stay -1, but without a frequency or a level column there is no result.
std::optional<TColumns> ColumnsFromHeader(const std::vector<std::string_view>& names) {
    TColumns c{-1, -1, -1, false};
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        const std::string n = Lower(names[static_cast<std::size_t>(i)]);
        if (c.Freq < 0 && Names(n, {"freq", "hz", "частот", "Частот", "гц", "Гц"})) {
            c.Freq = i;
        } else if (c.Phase < 0 && Names(n, {"phase", "deg", "rad", "фаз", "Фаз"})) {
            c.Phase = i;
            c.PhaseRad = Names(n, {"rad"});
        } else if (c.Level < 0 && Names(n, {"db", "spl", "level", "mag", "уровен", "Уровен", "дб", "дБ"})) {
            c.Level = i;
        }
    }
    if (c.Freq < 0 || c.Level < 0) {
        return std::nullopt;
    }
    return c;
}

TMeasurementRead Fail(TMeasurementFault fault, int line, std::string_view text) {
    TMeasurementRead r;
    r.Fault = fault;
    r.Line = line;
    // Cut before escaping, so the stored text can be longer than 80 characters: a control byte
    // grows to four.
    r.LineText = EscapeControls(text.substr(0, 80));
    return r;
}

TMeasurementRead FileFault(TMeasurementFault fault, int error) {
    TMeasurementRead r = Fail(fault, 0, {});
    r.Error = error;
    return r;
}

}  // namespace

TMeasurementRead ParseMeasurement(std::string_view text) {
    // Checked here as well as in the file read, since the text may come straight from a caller.
    if (text.size() > MaxMeasurementBytes) {
        return Fail(TMeasurementFault::TooLarge, 0, {});
    }
    // A byte-order mark is not part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    TMeasurementRead r;
    TMeasurement& m = r.Data;
    std::optional<TColumns> columns;
    bool anyPhase = false;
    bool allPhase = true;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // LF, CR LF or a lone CR ends a line.
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::string_view raw = text.substr(pos, end - pos);
        // A CR LF pair is stepped over as one, or an empty line would be counted after it. When
        // the last line has no ending, pos goes one past the end and the loop stops.
        pos = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        // Comments and empty lines are counted too, so that Line gives the place in the file.
        ++lineNo;
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '*' || line.front() == '#' || line.front() == ';') {
            continue;
        }
        const TFields fields = SplitLine(line);
        // A line such as ",85" is refused here, before it could be tried as a header.
        if (fields.Items.empty() || fields.Items.front().empty()) {
            return Fail(TMeasurementFault::NotANumber, lineNo, line);
        }
        // There can be one header at most, before the first data line. A later line of words goes
        // on to the checks below and fails there.
        if (!columns && m.Freq.empty() && !Number(fields.Items.front(), fields.Decimal)) {
            columns = ColumnsFromHeader(fields.Items);
            if (!columns) {
                return Fail(TMeasurementFault::NoColumns, lineNo, line);
            }
            continue;
        }
        const TColumns c = columns.value_or(TColumns{});
        // The phase column is not counted, so a line may end before it. With frequency in column 0
        // and level in column 2, three fields are needed.
        const int need = std::max(c.Freq, c.Level) + 1;
        if (static_cast<int>(fields.Items.size()) < std::max(need, 2)) {
            return Fail(TMeasurementFault::TooFewValues, lineNo, line);
        }
        // Every field must be a number, also those of columns that are not used.
        std::vector<double> values;
        for (std::string_view item : fields.Items) {
            const auto v = Number(item, fields.Decimal);
            if (!v) {
                return Fail(TMeasurementFault::NotANumber, lineNo, line);
            }
            values.push_back(*v);
        }
        const double f = values[static_cast<std::size_t>(c.Freq)];
        // A negated comparison refuses NaN too, which f <= 0.0 would let through; the next two
        // checks are written the same way for that reason.
        if (!(f > 0.0)) {
            return Fail(TMeasurementFault::BadFrequency, lineNo, line);
        }
        // Equal frequencies are refused as well: a second 100 is not above the first.
        if (!m.Freq.empty() && !(f > m.Freq.back())) {
            return Fail(TMeasurementFault::NotIncreasing, lineNo, line);
        }
        const double level = values[static_cast<std::size_t>(c.Level)];
        if (!(std::fabs(level) <= MaxMeasuredLevelDb)) {
            return Fail(TMeasurementFault::LevelOutOfRange, lineNo, line);
        }
        m.Freq.push_back(f);
        m.Level.push_back(level);
        const bool hasPhase = c.Phase >= 0 && c.Phase < static_cast<int>(values.size());
        anyPhase = anyPhase || hasPhase;
        allPhase = allPhase && hasPhase;
        // Pi radians become 180 degrees. A missing phase is stored as 0 to keep the three lists
        // equally long until the loop ends, where one such gap clears all phases.
        m.Phase.push_back(
            hasPhase ? values[static_cast<std::size_t>(c.Phase)] * (c.PhaseRad ? 180.0 / Pi : 1.0) : 0.0);
    }
    if (m.Freq.empty()) {
        return Fail(TMeasurementFault::NoData, 0, {});
    }
    // Phases count only when every line has one.
    if (!anyPhase || !allPhase) {
        m.Phase.clear();
    }
    return r;
}

std::string EscapeControls(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 text stays whole; the unsigned copy keeps
        // them from looking like values below 0x20.
        if (u < 0x20 || u == 0x7F) {
            char buf[8];
            // ESC becomes \x1B, four characters that fit the buffer together with the closing
            // zero.
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

TMeasurementRead ReadMeasurementFile(const std::string& path) {
    // The view given to ParseMeasurement points into these bytes, so file must live until that
    // call returns.
    const TFileRead file = ReadRegularFile(path, MaxMeasurementBytes);
    switch (file.Fault) {
        case TFileReadFault::None:
            break;
        case TFileReadFault::Missing:
            return FileFault(TMeasurementFault::Missing, file.Error);
        case TFileReadFault::Unreadable:
            return FileFault(TMeasurementFault::Unreadable, file.Error);
        case TFileReadFault::NotAFile:
            return FileFault(TMeasurementFault::NotAFile, file.Error);
        case TFileReadFault::TooLarge:
            return FileFault(TMeasurementFault::TooLarge, file.Error);
    }
    // An empty file reaches the parser as an empty view and comes back as NoData.
    return ParseMeasurement(
        std::string_view(reinterpret_cast<const char*>(file.Bytes.data()), file.Bytes.size()));
}

}  // namespace zv
