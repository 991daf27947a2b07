/*
 * Builds a tree of JSON values and writes it as indented text. Callers put the tree together with
 * Object, Array, operator[] and Append; JsonText then walks it through the recursive Write, which
 * sends floating-point numbers to JsonNumber and strings to AppendEscaped. An object keeps its
 * keys and values in two vectors that match index by index. Keys are put in their sorted place as
 * they are added, so writing needs no sorting.
 */
#include "formats/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace zv {
namespace {

// Whole numbers up to this size are written as integers.
constexpr double LargestExactWhole = 9007199254740992.0;  // 2^53

// The characters JSON writes with a short escape; other control characters become "\u00XX".
constexpr std::pair<char, const char*> ShortEscapes[] = {
    {'"', "\\\""}, {'\\', "\\\\"}, {'\b', "\\b"}, {'\f', "\\f"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}};

void AppendEscaped(std::string& out, const std::string& text) {
    static constexpr char Hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        // Unsigned, since a signed char would make UTF-8 bytes from 0x80 up negative and send them
        // to the control character branch.
        const auto u = static_cast<unsigned char>(c);
        const auto shortForm = std::find_if(std::begin(ShortEscapes), std::end(ShortEscapes),
                                            [c](const auto& e) { return e.first == c; });
        if (shortForm != std::end(ShortEscapes)) {
            out += shortForm->second;
        } else if (u < 0x20) {
            out += "\\u00";
            out += Hex[u >> 4];
            out += Hex[u & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

std::string JsonNumber(double v) {
    if (!std::isfinite(v)) {
        return "null";
    }
    char buf[64];
    // The size test keeps the cast to a 64-bit integer in range. Negative zero passes as a whole
    // number and comes out as "0".
    if (v == std::floor(v) && std::fabs(v) <= LargestExactWhole) {
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
        return std::string(buf, r.ptr);
    }
    // The shortest digits that read back exactly, then the shorter of the two forms (decimal on a
    // tie); the decimal form pads the digits with zeros, never with further digits of the binary value.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string scientific(buf, r.ptr);  // "-d.ddde+XX"
    const std::size_t e = scientific.find('e');
    const bool negative = scientific.front() == '-';
    std::string digits;
    for (std::size_t k = negative ? 1 : 0; k < e; ++k) {
        if (scientific[k] != '.') {
            digits += scientific[k];
        }
    }
    // The exponent places the point among the digits: 12.5 is "1.25e+01", so the digits are "125",
    // the exponent 1 and the point 2, which gives "12.5" below.
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    const int point = exponent + 1;  // digits before the decimal point
    const int count = static_cast<int>(digits.size());
    std::string decimal;
    if (point <= 0) {
        // 0.00123 is "1.23e-03" with point -2, so two zeros go in front of the digits.
        decimal = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= count) {
        // Reached only by whole numbers beyond 2^53 in size: 1e22 has the digit "1" and point 23,
        // so 22 zeros are added.
        decimal = digits + std::string(static_cast<std::size_t>(point - count), '0');
    } else {
        decimal = digits.substr(0, static_cast<std::size_t>(point)) + '.' +
                  digits.substr(static_cast<std::size_t>(point));
    }
    const std::string mantissa = scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    const std::string exponentForm = mantissa + scientific.substr(e);
    // 0.00001 takes 7 characters against 5 for "1e-05", so the exponent form wins; 0.001 ties with
    // "1e-03" at 5 and stays decimal. The sign is left out of both lengths.
    return (negative ? "-" : "") + (decimal.size() <= exponentForm.size() ? decimal : exponentForm);
}

TJson TJson::Array(std::initializer_list<TJson> items) {
    TJson a;
    a.kind_ = TKind::Array;
    a.items_.assign(items.begin(), items.end());
    return a;
}

TJson TJson::Object(std::initializer_list<std::pair<std::string, TJson>> members) {
    TJson o;
    o.kind_ = TKind::Object;
    // A key given twice keeps the later value, because operator[] returns the member that is
    // already there.
    for (const auto& [key, value] : members) {
        o[key] = value;
    }
    return o;
}

// The returned reference lasts only until another member is added, which may move the items. The
// kind is not changed here, so the value must have been made by Object for its members to be
// written.
TJson& TJson::operator[](const std::string& key) {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
    // Taken before the inserts, because inserting into keys_ makes the iterator unusable.
    const auto index = at - keys_.begin();
    if (at == keys_.end() || *at != key) {
        keys_.insert(at, key);
        items_.insert(items_.begin() + index, TJson());
    }
    return items_[static_cast<std::size_t>(index)];
}

// Like operator[], this leaves the kind alone, so start from Array.
void TJson::Append(TJson item) {
    items_.push_back(std::move(item));
}

void TJson::Write(std::string& out, int indent) const {
    switch (kind_) {
        case TKind::Null:
            out += "null";
            return;
        case TKind::Bool:
            out += bool_ ? "true" : "false";
            return;
        case TKind::Integer:
            out += std::to_string(integer_);
            return;
        case TKind::Number:
            out += JsonNumber(number_);
            return;
        case TKind::String:
            AppendEscaped(out, text_);
            return;
        case TKind::Array:
        case TKind::Object:
            break;
    }
    const bool object = kind_ == TKind::Object;
    const std::string inner(4 * static_cast<std::size_t>(indent + 1), ' ');
    // The opening bracket gets no indent of its own, as it follows whatever the caller has just
    // written, such as a key.
    out += object ? "{\n" : "[\n";
    for (std::size_t k = 0; k < items_.size(); ++k) {
        out += inner;
        if (object) {
            AppendEscaped(out, keys_[k]);
            out += ": ";
        }
        items_[k].Write(out, indent + 1);
        // JSON allows no comma after the last item.
        out += k + 1 < items_.size() ? ",\n" : "\n";
    }
    out += std::string(4 * static_cast<std::size_t>(indent), ' ');
    out += object ? '}' : ']';
}

std::string JsonText(const TJson& root) {
    std::string out;
    root.Write(out, 0);
    return out + '\n';
}

}  // namespace zv
