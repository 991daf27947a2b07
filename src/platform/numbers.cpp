#include "platform/numbers.h"

#include <locale.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zv {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Checks the syntax and rewrites the number with '.' as its separator.
std::optional<std::string> Canonical(std::string_view text, char sep) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        out += text[i++];
    }
    int digits = 0;
    bool seenSep = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            ++digits;
            out += c;
        } else if (c == sep && !seenSep) {
            seenSep = true;
            out += '.';
        } else {
            break;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        out += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            out += text[i++];
        }
        int expDigits = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i, ++expDigits) {
            out += text[i];
        }
        if (expDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    return out;
}

locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// printf's decimal point follows the C locale, which a GUI toolkit may have switched; the output
// has no grouping, so any '.' or ',' in it is the decimal point.
std::string WithSeparator(std::string s, char sep) {
    for (char& c : s) {
        if (c == '.' || c == ',') {
            c = sep;
        }
    }
    return s;
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text, char decimalSeparator) {
    const auto canonical = Canonical(text, decimalSeparator);
    if (!canonical) {
        return std::nullopt;
    }
    const double v = strtod_l(canonical->c_str(), nullptr, CLocale());
    if (!std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

std::string FormatGeneral(double value, char decimalSeparator) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.8G", value);
    return WithSeparator(buf, decimalSeparator);
}

std::string FormatFixed42(long double value, char decimalSeparator) {
    char buf[64];
    // Four significant digits first; then fixed with two decimals, which can only drop digits.
    std::snprintf(buf, sizeof buf, "%.3Le", value);
    for (char& c : buf) {
        if (c == ',') {
            c = '.';
        }
    }
    const long double rounded = strtold_l(buf, nullptr, CLocale());
    if (std::fabs(rounded) >= 10000.0L) {
        std::snprintf(buf, sizeof buf, "%.3LE", value);
    } else {
        std::snprintf(buf, sizeof buf, "%.2Lf", rounded);
    }
    return WithSeparator(buf, decimalSeparator);
}

long long RoundHalfEven(double value) {
    return std::llrint(std::nearbyint(value));
}

}  // namespace zv
