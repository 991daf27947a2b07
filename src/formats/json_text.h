// JSON documents as the batch tool writes them: a value tree built by the formats, written with
// four spaces a level, the keys of each object in ascending byte order, an empty array or object
// over two lines, numbers in their shortest exact form (whole numbers up to 2^53 without a point or
// an exponent, others in the shorter of decimal and exponent form, an exponent of at least two
// digits: "1e-05"), and null for a number that is not finite. Strings are UTF-8; '"', '\' and the
// control characters are escaped ("\n", "\u0001"). Standard C++; any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zv {

class TJson {
  public:
    TJson() = default;  // null
    TJson(std::nullptr_t) {}
    TJson(bool v) : kind_(TKind::Bool), bool_(v) {}
    TJson(int v) : kind_(TKind::Integer), integer_(v) {}
    TJson(std::int64_t v) : kind_(TKind::Integer), integer_(v) {}
    TJson(double v) : kind_(TKind::Number), number_(v) {}
    TJson(const char* v) : kind_(TKind::String), text_(v) {}
    TJson(std::string v) : kind_(TKind::String), text_(std::move(v)) {}
    // A number, or null when not set.
    TJson(const std::optional<double>& v) : TJson(v ? TJson(*v) : TJson()) {}

    static TJson Array(std::initializer_list<TJson> items = {});
    static TJson Object(std::initializer_list<std::pair<std::string, TJson>> members = {});

    // The member `key` of an object (added as null when missing).
    TJson& operator[](const std::string& key);
    // Adds an item to an array.
    void Append(TJson item);

    // The document text, ending with a line break.
    friend std::string JsonText(const TJson& root);

  private:
    enum class TKind { Null, Bool, Integer, Number, String, Array, Object };
    void Write(std::string& out, int indent) const;

    TKind kind_ = TKind::Null;
    bool bool_ = false;
    std::int64_t integer_ = 0;
    double number_ = 0.0;
    std::string text_;
    std::vector<std::string> keys_;  // an object's keys, ascending; items_ holds their values
    std::vector<TJson> items_;
};

std::string JsonText(const TJson& root);

// A JSON number as JsonText writes it ("20", "0.1", "1e-05", "null").
std::string JsonNumber(double v);

}  // namespace zv
