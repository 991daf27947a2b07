/*
 * Formats doubles with std::to_chars, which ignores the locale and writes no terminating zero, so
 * the end of the text is taken from the returned pointer.
 */
#include "formats/number_text.h"

#include <charconv>

namespace zv {

void AppendShortest(std::string& out, double v) {
    // The shortest form of a double takes at most 24 characters.
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendFixed(std::string& out, double v, int decimals) {
    char buf[400];  // the widest finite double in fixed form has 309 digits before the point
    // With a sign and the point, the buffer leaves room for 89 decimals at the widest value.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

std::string ShortestNumber(double v) {
    std::string out;
    AppendShortest(out, v);
    return out;
}

std::string FixedNumber(double v, int decimals) {
    std::string out;
    AppendFixed(out, v, decimals);
    return out;
}

std::string SummaryNumber(double v) {
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 12);
    return std::string(buf, r.ptr);
}

}  // namespace zv
