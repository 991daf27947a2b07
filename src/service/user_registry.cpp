// The per-user registry store: key paths, the store's text and TUserRegistry.
#include <cstdio>

#include "service/file_association.h"
#include "service/store_file.h"

namespace zv {
namespace fs = std::filesystem;
using store::Fail;
using store::IsControl;
using store::ReadFileIfPresent;
using store::WriteWholeFile;

namespace {

// Serialize writes this line with its newline; Parse sees lines already cut at the newline and so
// compares without the last character. If the text changes, the header of existing stores no
// longer matches and is kept as a user's comment.
constexpr std::string_view StoreHeader = "; Zelvaton per-user registry, format 1\n";
constexpr char Hex[] = "0123456789ABCDEF";

[[noreturn]] void BadLine(std::size_t lineNo, const char* why) {
    throw TRegistryError("line " + std::to_string(lineNo) + ": " + why);
}

// --- Key paths ----------------------------------------------------------------------------------

std::vector<std::string_view> SplitKeyPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// Only ASCII letters are folded, independent of the locale; bytes of other letters stay, so names
// differing in the case of a Cyrillic letter are different names.
std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string FoldedPath(std::string_view path) {
    std::string out;
    for (std::string_view part : SplitKeyPath(path)) {
        if (!out.empty()) {
            out += '\\';
        }
        out += Fold(part);
    }
    return out;
}

// --- Store text -------------------------------------------------------------------------------

std::string EncodeKeyPath(std::string_view path) {
    // Escaping the percent sign as well makes decoding exact: a newline becomes %0A and a percent
    // sign %25, so a key always fits on one line. A closing bracket needs no escape, because Parse
    // takes only the last one of the line as the end.
    std::string out;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsControl(c) || c == '%') {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        // The unsigned copy keeps the Hex indexes within 0 to 15 where char is signed. Bytes from
        // 0x80 up, such as UTF-8 text, pass unchanged; control characters without a short escape
        // become \x and two digits, as \x1B for 0x1B.
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (IsControl(c)) {
                    out += "\\x";
                    out += Hex[c >> 4];
                    out += Hex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Two hex digits at s[pos], or -1.
int HexByte(std::string_view s, std::size_t pos) {
    // Both digits must lie inside the text, so a lone digit at its end is refused. 4A gives 4 * 16
    // + 10 = 74; results run from 0 to 255, which leaves -1 free for failure.
    if (pos + 2 > s.size()) {
        return -1;
    }
    const int hi = HexDigit(s[pos]);
    const int lo = HexDigit(s[pos + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

std::optional<std::string> DecodeKeyPath(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // EncodeKeyPath never leaves a raw control character, so one found here means a damaged
        // line.
        if (IsControl(static_cast<unsigned char>(text[i]))) {
            return std::nullopt;
        }
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int b = HexByte(text, i + 1);
        if (b < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(b);
        // Skips the two digits; the loop's own step has passed the percent sign.
        i += 2;
    }
    return out;
}

// Reads a quoted text starting at line[pos] (the opening quote); on success `pos` is just past the
// closing quote.
std::optional<std::string> Unquote(std::string_view line, std::size_t& pos) {
    // `pos` moves only on success. Parse relies on the new position to find the equals sign after
    // a name and to check that nothing follows a value.
    if (pos >= line.size() || line[pos] != '"') {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = pos + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            pos = i + 1;
            return out;
        }
        if (IsControl(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character escapes nothing, and the line ends without a closing
        // quote.
        if (++i >= line.size()) {
            return std::nullopt;
        }
        switch (line[i]) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                const int b = HexByte(line, i + 1);
                if (b < 0) {
                    return std::nullopt;
                }
                out += static_cast<char>(b);
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

// --- TUserRegistry ------------------------------------------------------------------------------

TUserRegistry TUserRegistry::Load(const fs::path& file) {
    // Read outside the try block, because read failures already name the file. Errors of Parse
    // know only a line number and get the path in front below.
    const auto text = ReadFileIfPresent(file);
    if (!text) {
        return {};
    }
    try {
        return Parse(*text);
    } catch (const TRegistryError& e) {
        Fail(file, e.what());
    }
}

void TUserRegistry::Save(const fs::path& file) const {
    WriteWholeFile(file, Serialize());
}

TUserRegistry TUserRegistry::Parse(std::string_view text) {
    TUserRegistry reg;
    std::string current;  // folded path of the key whose values follow
    bool inKey = false;
    std::size_t lineNo = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line counts also without a newline at its end.
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Throws on every call, which the code below relies on when it dereferences an optional
        // after the check.
        const auto bad = [lineNo](const char* why) { BadLine(lineNo, why); };
        if (line.empty()) {
            continue;
        }
        if (line.front() == ';') {
            // The user's comments stay with the key they follow; the store's own first line is
            // written anew by every save.
            if (inKey) {
                reg.keys_[current].Comments.emplace_back(line);
            } else if (line != StoreHeader.substr(0, StoreHeader.size() - 1)) {
                reg.comments_.emplace_back(line);
            }
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 2) {
                bad("key line without closing ']'");
            }
            // Everything between the first and the last bracket is the path, so [a]b] names the
            // key a]b.
            const auto path = DecodeKeyPath(line.substr(1, line.size() - 2));
            if (!path) {
                bad("invalid escape in key path");
            }
            // Creates missing parents too. A key that appears a second time is continued: its
            // later values and comments join the earlier ones. An empty path creates nothing and
            // is refused below.
            reg.CreateKey(*path);
            current = FoldedPath(*path);
            inKey = !current.empty();
            if (!inKey) {
                bad("empty key path");
            }
            continue;
        }
        if (!inKey) {
            bad("value outside a key");
        }
        std::string name;
        std::size_t pos = 0;
        if (line.front() == '@') {
            pos = 1;
        } else {
            const auto quoted = Unquote(line, pos);
            if (!quoted) {
                bad("invalid value name");
            }
            name = *quoted;
        }
        if (pos >= line.size() || line[pos] != '=') {
            bad("'=' expected");
        }
        ++pos;
        const auto value = Unquote(line, pos);
        if (!value || pos != line.size()) {
            bad("invalid value text");
        }
        // A repeated name, compared without ASCII case, replaces the earlier value together with
        // its spelling. A quoted empty name means the same value as @.
        reg.keys_[current].Values[Fold(name)] = {name, *value};
    }
    return reg;
}

std::string TUserRegistry::Serialize() const {
    std::string out(StoreHeader);
    for (const std::string& comment : comments_) {
        out += comment + '\n';
    }
    // The order is that of the folded paths, not of the file read. A key's comments all go before
    // its values, so a comment that stood between two values moves up below the key line when
    // saved.
    for (const auto& [folded, key] : keys_) {
        out += "\n[" + EncodeKeyPath(key.Path) + "]\n";
        for (const std::string& comment : key.Comments) {
            out += comment + '\n';
        }
        for (const auto& [foldedName, value] : key.Values) {
            out += value.Name.empty() ? std::string("@") : Quote(value.Name);
            out += '=';
            out += Quote(value.Data);
            out += '\n';
        }
    }
    return out;
}

bool TUserRegistry::KeyExists(std::string_view key) const {
    const std::string folded = FoldedPath(key);
    // The root has no entry in keys_, yet exists even in an empty registry.
    return folded.empty() || keys_.contains(folded);
}

void TUserRegistry::CreateKey(std::string_view key) {
    std::string folded;
    std::string path;
    for (std::string_view part : SplitKeyPath(key)) {
        if (!folded.empty()) {
            folded += '\\';
            path += '\\';
        }
        folded += Fold(part);
        path += part;
        // try_emplace leaves an existing key with its values and comments. With Software stored,
        // creating software\Zv adds the entry software\zv, spelled Software\Zv.
        const auto [it, inserted] = keys_.try_emplace(folded, TKey{path, {}, {}});
        path = it->second.Path;  // an existing key keeps its spelling, and so do its subkeys
    }
}

bool TUserRegistry::DeleteKey(std::string_view key) {
    const std::string folded = FoldedPath(key);
    if (folded.empty() || keys_.erase(folded) == 0) {
        return false;
    }
    // The backslash limits the match to subkeys: deleting a removes a\b but keeps ab. The search
    // starts anew because a key such as "a b" sorts between a and a\b.
    const std::string prefix = folded + '\\';
    for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.starts_with(prefix);) {
        it = keys_.erase(it);
    }
    return true;
}

void TUserRegistry::WriteString(std::string_view key, std::string_view name, std::string_view value) {
    CreateKey(key);
    const std::string folded = FoldedPath(key);
    // CreateKey adds nothing for a path without parts, so the registry is unchanged when this
    // throws.
    if (folded.empty()) {
        throw TRegistryError("the root key holds no values");
    }
    auto& values = keys_.at(folded).Values;
    // An existing value keeps the spelling of its name and only its data changes: writing PATH
    // after Path updates Path.
    const auto [it, inserted] = values.try_emplace(Fold(name), TValue{std::string(name), {}});
    it->second.Data = value;
}

std::optional<std::string> TUserRegistry::ReadString(std::string_view key, std::string_view name) const {
    // A missing key and a missing value both give nothing, while a stored empty text comes back as
    // an empty string.
    const auto k = keys_.find(FoldedPath(key));
    if (k == keys_.end()) {
        return std::nullopt;
    }
    const auto v = k->second.Values.find(Fold(name));
    if (v == k->second.Values.end()) {
        return std::nullopt;
    }
    return v->second.Data;
}

std::vector<std::string> TUserRegistry::Keys() const {
    std::vector<std::string> out;
    // Ordered by folded path, so a parent comes before its subkeys.
    for (const auto& [folded, key] : keys_) {
        out.push_back(key.Path);
    }
    return out;
}

std::map<std::string, std::string> TUserRegistry::Values(std::string_view key) const {
    std::map<std::string, std::string> out;
    if (const auto k = keys_.find(FoldedPath(key)); k != keys_.end()) {
        for (const auto& [folded, value] : k->second.Values) {
            // Keyed by the names as spelled, with the default value under the empty name. A
            // missing key gives the same empty map as a key without values.
            out[value.Name] = value.Data;
        }
    }
    return out;
}

}  // namespace zv
