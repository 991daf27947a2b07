#include "service/file_association.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

#include "strings/string_consts.h"

extern char** environ;

namespace zv {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view StoreHeader = "; Zelvaton per-user registry, format 1\n";
constexpr char Hex[] = "0123456789ABCDEF";

std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

[[noreturn]] void Fail(const fs::path& file, const std::string& what) {
    throw TRegistryError(file.string() + ": " + what);
}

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

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// --- Store text -------------------------------------------------------------------------------

std::string EncodeKeyPath(std::string_view path) {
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
        i += 2;
    }
    return out;
}

// Reads a quoted text starting at line[pos] (the opening quote); on success `pos` is just past the
// closing quote.
std::optional<std::string> Unquote(std::string_view line, std::size_t& pos) {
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

// --- Files ------------------------------------------------------------------------------------

// Replaces `path` with `contents` once they are completely written to a new file beside it.
void WriteFileAtomically(const fs::path& path, std::string_view contents) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        Fail(path.parent_path(), ec.message());
    }
    std::random_device seed;
    std::mt19937_64 random(seed());
    fs::path temp;
    int fd = -1;
    int error = 0;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
        temp = path;
        temp += suffix;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = errno;
        if (fd < 0 && error != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        Fail(path, ErrnoText(error));
    }
    std::size_t done = 0;
    error = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temp.c_str());
        Fail(path, ErrnoText(error));
    }
}

// Reads a whole file; nothing when it does not exist.
std::optional<std::string> ReadFileIfPresent(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        const int error = errno;
        if (error == ENOENT) {
            return std::nullopt;
        }
        Fail(path, ErrnoText(error));
    }
    std::string text;
    char buffer[1 << 14];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        Fail(path, "read error");
    }
    return text;
}

void RemoveFileIfPresent(const fs::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        Fail(path, ErrnoText(errno));
    }
}

// --- Desktop side -------------------------------------------------------------------------------

fs::path DesktopEntryPath(const fs::path& dataHome) {
    return dataHome / "applications" / "zelvaton.desktop";
}
fs::path MimePackagePath(const fs::path& dataHome) {
    return dataHome / "mime" / "packages" / "zelvaton-zvproj.xml";
}
fs::path MimeIconPath(const fs::path& dataHome) {
    return dataHome / "icons" / "hicolor" / "scalable" / "mimetypes" / "application-x-zvproj.svg";
}

constexpr std::string_view MimePackage =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-zvproj">
    <comment>Zelvaton project</comment>
    <comment xml:lang="ru">Проект Zelvaton</comment>
    <icon name="application-x-zvproj"/>
    <glob pattern="*.zvproj"/>
  </mime-type>
</mime-info>
)";

// A page with a folded corner showing a room in oblique view with a loudspeaker and its waves.
constexpr std::string_view MimeIcon =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <path d="M12 4h28l12 12v44H12z" fill="#f5f7fa" stroke="#4a5866" stroke-width="2" stroke-linejoin="round"/>
  <path d="M40 4v12h12" fill="#d9e0e7" stroke="#4a5866" stroke-width="2" stroke-linejoin="round"/>
  <path d="M18 52V32l8-6h20v20l-8 6zM18 32h20v20M38 32l8-6" fill="none" stroke="#2b6cb0"
        stroke-width="2" stroke-linejoin="round"/>
  <circle cx="23" cy="46" r="2.5" fill="#c53030"/>
  <path d="M27 43a4 4 0 0 1 0 6M30 40.5a8 8 0 0 1 0 11" fill="none" stroke="#c53030"
        stroke-width="1.5" stroke-linecap="round"/>
</svg>
)";

// Length of the UTF-8 sequence at s[i], or 0 when it is not a valid one.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b0 < 0x80) {
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        lo = b0 == 0xE0 ? 0xA0 : 0x80;
        hi = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        lo = b0 == 0xF0 ? 0x90 : 0x80;
        hi = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + len > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) {
            return 0;
        }
    }
    return len;
}

std::string DesktopEntry(std::string_view execValue) {
    std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Zelvaton\n"
        "Exec=";
    entry += execValue;
    entry +=
        "\n"
        "MimeType=application/x-zvproj;\n"
        "NoDisplay=true\n"
        "Terminal=false\n";
    return entry;
}

void InstallDesktopFiles(std::string_view programPath, const fs::path& dataHome) {
    WriteFileAtomically(MimePackagePath(dataHome), MimePackage);
    WriteFileAtomically(MimeIconPath(dataHome), MimeIcon);
    if (const auto exec = DesktopExecValue(programPath)) {
        WriteFileAtomically(DesktopEntryPath(dataHome), DesktopEntry(*exec));
    } else {
        RemoveFileIfPresent(DesktopEntryPath(dataHome));
    }
}

// Runs `program argument` with the caller's environment, standard input and output on /dev/null,
// and waits for it. Returns quietly whatever happens.
void RunAndWait(const char* program, const std::string& argument) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return;
    }
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return;
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

    std::string name(program);
    std::string arg(argument);
    char* argv[] = {name.data(), arg.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, program, &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return;  // not installed (or not runnable): the desktop picks the files up later
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

// --- TUserRegistry ------------------------------------------------------------------------------

TUserRegistry TUserRegistry::Load(const fs::path& file) {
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
    WriteFileAtomically(file, Serialize());
}

TUserRegistry TUserRegistry::Parse(std::string_view text) {
    TUserRegistry reg;
    std::string current;  // folded path of the key whose values follow
    bool inKey = false;
    std::size_t lineNo = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const auto bad = [lineNo](const char* why) { BadLine(lineNo, why); };
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 2) {
                bad("key line without closing ']'");
            }
            const auto path = DecodeKeyPath(line.substr(1, line.size() - 2));
            if (!path) {
                bad("invalid escape in key path");
            }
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
        reg.keys_[current].Values[Fold(name)] = {name, *value};
    }
    return reg;
}

std::string TUserRegistry::Serialize() const {
    std::string out(StoreHeader);
    for (const auto& [folded, key] : keys_) {
        out += "\n[" + EncodeKeyPath(key.Path) + "]\n";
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
        const auto [it, inserted] = keys_.try_emplace(folded, TKey{path, {}});
        path = it->second.Path;  // an existing key keeps its spelling, and so do its subkeys
    }
}

bool TUserRegistry::DeleteKey(std::string_view key) {
    const std::string folded = FoldedPath(key);
    if (folded.empty() || keys_.erase(folded) == 0) {
        return false;
    }
    const std::string prefix = folded + '\\';
    for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.starts_with(prefix);) {
        it = keys_.erase(it);
    }
    return true;
}

void TUserRegistry::WriteString(std::string_view key, std::string_view name, std::string_view value) {
    CreateKey(key);
    const std::string folded = FoldedPath(key);
    if (folded.empty()) {
        throw TRegistryError("the root key holds no values");
    }
    auto& values = keys_.at(folded).Values;
    const auto [it, inserted] = values.try_emplace(Fold(name), TValue{std::string(name), {}});
    it->second.Data = value;
}

std::optional<std::string> TUserRegistry::ReadString(std::string_view key, std::string_view name) const {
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
    for (const auto& [folded, key] : keys_) {
        out.push_back(key.Path);
    }
    return out;
}

std::map<std::string, std::string> TUserRegistry::Values(std::string_view key) const {
    std::map<std::string, std::string> out;
    if (const auto k = keys_.find(FoldedPath(key)); k != keys_.end()) {
        for (const auto& [folded, value] : k->second.Values) {
            out[value.Name] = value.Data;
        }
    }
    return out;
}

// --- Folders and paths ------------------------------------------------------------------------

TAssociationFolders UserAssociationFolders() {
    const auto absoluteEnv = [](const char* name) -> std::optional<fs::path> {
        const char* v = std::getenv(name);
        if (v == nullptr || v[0] != '/') {  // unset, empty or relative
            return std::nullopt;
        }
        return fs::path(v);
    };
    const auto home = [&]() -> fs::path {
        if (auto h = absoluteEnv("HOME")) {
            return *h;
        }
        if (const passwd* pw = ::getpwuid(::getuid());
            pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
            return pw->pw_dir;
        }
        throw TRegistryError("no home folder is known");
    };
    TAssociationFolders folders;
    const auto config = absoluteEnv("XDG_CONFIG_HOME");
    const auto data = absoluteEnv("XDG_DATA_HOME");
    folders.ConfigHome = config ? *config : home() / ".config";
    folders.DataHome = data ? *data : home() / ".local" / "share";
    return folders;
}

fs::path RegistryStorePath(const TAssociationFolders& folders) {
    return folders.ConfigHome / "zelvaton" / "registry.ini";
}

std::string RunningProgramPath() {
    return fs::read_symlink("/proc/self/exe").string();
}

// --- The association ----------------------------------------------------------------------------

std::string OpenCommandValue(std::string_view programPath) {
    std::string out = "\"";
    out += programPath;
    out += "\" \"%1\"";
    return out;
}

std::string ProgramPathFromCommand(std::string_view commandValue) {
    // Character boundaries: the start of every character and the end of the text.
    std::vector<std::size_t> bounds;
    for (std::size_t i = 0; i < commandValue.size();) {
        bounds.push_back(i);
        const std::size_t len = Utf8SequenceLength(commandValue, i);
        i += len == 0 ? 1 : len;
    }
    bounds.push_back(commandValue.size());
    const std::size_t chars = bounds.size() - 1;
    if (chars < 7) {
        return {};
    }
    const std::size_t from = bounds[1];
    const std::size_t to = bounds[chars - 6];
    return std::string(commandValue.substr(from, to - from));
}

std::optional<std::string> DesktopExecValue(std::string_view programPath) {
    if (programPath.empty()) {
        return std::nullopt;
    }
    // The path as one argument in double quotes, escaping " ` $ \ with a backslash and % as %%;
    // then the key file's own escapes: every backslash doubled, tab and line breaks as \t \n \r.
    std::string out = "\"";
    for (std::size_t i = 0; i < programPath.size();) {
        const std::size_t len = Utf8SequenceLength(programPath, i);
        if (len == 0) {
            return std::nullopt;
        }
        if (len > 1) {
            out += programPath.substr(i, len);
            i += len;
            continue;
        }
        const char c = programPath[i++];
        switch (c) {
            case '"':
            case '`':
            case '$':
                out += "\\\\";
                out += c;
                break;
            case '\\':
                out += "\\\\\\\\";
                break;
            case '%':
                out += "%%";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (IsControl(static_cast<unsigned char>(c))) {
                    return std::nullopt;
                }
                out += c;
        }
    }
    out += "\" %f";
    return out;
}

TAssociationCheck ReadAssociation(std::string_view programPath, const TAssociationFolders& folders) {
    const TUserRegistry reg = TUserRegistry::Load(RegistryStorePath(folders));
    const std::string commandKey = std::string(AssocCommandKey) + '\\';
    if (!reg.KeyExists(commandKey) || !reg.KeyExists(AssocExtensionKey)) {
        return {};
    }
    // A command key without a default value reads as "".
    const std::string found = ProgramPathFromCommand(reg.ReadString(AssocCommandKey).value_or(""));
    return {found == programPath ? TAssociationState::ThisCopy : TAssociationState::OtherCopy, found};
}

TAssociationCheck CheckAssociation(std::string_view programPath, const TAssociationFolders& folders) {
    TAssociationCheck check = ReadAssociation(programPath, folders);
    if (check.State == TAssociationState::ThisCopy) {
        WriteAssociation(programPath, folders);
    }
    return check;
}

void WriteAssociation(std::string_view programPath, const TAssociationFolders& folders) {
    const fs::path store = RegistryStorePath(folders);
    TUserRegistry reg = TUserRegistry::Load(store);
    reg.WriteString(AssocExtensionKey, "", AssocProgId);
    reg.WriteString(AssocClassKey, "", AssocProgId);
    reg.WriteString(AssocIconKey, "", std::string(programPath) + ",1");
    reg.WriteString(AssocOpenKey, "", AssocOpenVerb);
    reg.WriteString(AssocCommandKey, "", OpenCommandValue(programPath));
    reg.Save(store);

    InstallDesktopFiles(programPath, folders.DataHome);
    RefreshDesktopDatabases(folders.DataHome);
}

void RemoveAssociation(const TAssociationFolders& folders) {
    const fs::path store = RegistryStorePath(folders);
    TUserRegistry reg = TUserRegistry::Load(store);
    const bool extension = reg.DeleteKey(AssocExtensionKey);
    const bool progId = reg.DeleteKey(AssocClassKey);
    if (extension || progId) {
        reg.Save(store);
    }
    RemoveFileIfPresent(DesktopEntryPath(folders.DataHome));
    RemoveFileIfPresent(MimePackagePath(folders.DataHome));
    RemoveFileIfPresent(MimeIconPath(folders.DataHome));
    RefreshDesktopDatabases(folders.DataHome);
}

void RefreshDesktopDatabases(const fs::path& dataHome) {
    std::error_code ec;
    if (fs::is_directory(dataHome / "mime", ec)) {
        RunAndWait("update-mime-database", (dataHome / "mime").string());
    }
    if (fs::is_directory(dataHome / "applications", ec)) {
        RunAndWait("update-desktop-database", (dataHome / "applications").string());
    }
}

std::string OtherCopyQuestion(std::string_view foundPath) {
    std::string text = str::CaptionWarning;
    for (const std::string_view line :
         {std::string_view(str::AssocOtherCopy), foundPath, std::string_view(str::AssocOtherCopyAdvice),
          std::string_view(str::AssocUpdateQuestion)}) {
        text += str::LineBreak;
        text += line;
    }
    return text;
}

}  // namespace zv
