/*
 * Ties *.zvproj files to this program in two places: a registry-like store in the user's
 * configuration folder, and desktop files (MIME type, icon, launcher) in the data folder.
 * WriteAssociation changes the store first, then the desktop files, then has the desktop databases
 * rebuilt; RemoveAssociation undoes them in the same order. ReadAssociation looks only at the
 * store and compares the path in its open command with the given program path. A store that can't
 * be parsed is copied aside before a change replaces it.
 */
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
#include <system_error>

#include "service/store_file.h"
#include "strings/string_consts.h"

extern char** environ;

namespace zv {
namespace fs = std::filesystem;
using store::ErrnoText;
using store::Fail;
using store::IsControl;
using store::ReadFileIfPresent;
using store::RemoveFileIfPresent;
using store::WriteWholeFile;

namespace {

// --- Desktop side -------------------------------------------------------------------------------

fs::path DesktopEntryPath(const fs::path& dataHome) {
    return dataHome / "applications" / "zelvaton.desktop";
}
fs::path MimePackagePath(const fs::path& dataHome) {
    return dataHome / "mime" / "packages" / "zelvaton-zvproj.xml";
}
// The file's base name has to match the icon name in MimePackage, or the desktop finds no icon for
// the type.
fs::path MimeIconPath(const fs::path& dataHome) {
    return dataHome / "icons" / "hicolor" / "scalable" / "mimetypes" / "application-x-zvproj.svg";
}

// The type name here and the one in DesktopEntry's MimeType line must stay the same, as that links
// the launcher to *.zvproj files.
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
        // 0xC0 and 0xC1 are left out, as they could only start overlong forms of ASCII.
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one above 0x9F
        // would encode a surrogate.
        lo = b0 == 0xE0 ? 0xA0 : 0x80;
        hi = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        // 0xF0 needs at least 0x90 to avoid an overlong form, and 0xF4 at most 0x8F to stay within
        // U+10FFFF.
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

// Inserts execValue unchanged, so it must already carry the escapes that DesktopExecValue adds; a
// raw line break would start a new line in the entry.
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
    WriteWholeFile(MimePackagePath(dataHome), MimePackage);
    WriteWholeFile(MimeIconPath(dataHome), MimeIcon);
    if (const auto exec = DesktopExecValue(programPath)) {
        WriteWholeFile(DesktopEntryPath(dataHome), DesktopEntry(*exec));
    } else {
        // The path can't be written as a launch line, so a launcher left from before is removed
        // rather than kept with an outdated path. The MIME type and icon stay installed.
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
    // The child starts with no signals blocked, whatever mask the calling thread has.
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
    // Repeats when a signal interrupts the wait, so the child is still collected; its exit status
    // isn't used.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

// --- Folders and paths ------------------------------------------------------------------------

TAssociationFolders UserAssociationFolders() {
    const auto absoluteEnv = [](const char* name) -> std::optional<fs::path> {
        const char* v = std::getenv(name);
        if (v == nullptr || v[0] != '/') {  // unset, empty or relative
            return std::nullopt;
        }
        return fs::path(v);
    };
    // Called only for a folder whose XDG variable is unusable, so an unknown home folder throws
    // only when it is needed. HOME comes before the password database.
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
    // With HOME=/home/u and neither XDG variable set, the folders are /home/u/.config and
    // /home/u/.local/share.
    folders.ConfigHome = config ? *config : home() / ".config";
    folders.DataHome = data ? *data : home() / ".local" / "share";
    return folders;
}

fs::path RegistryStorePath(const TAssociationFolders& folders) {
    return folders.ConfigHome / "zelvaton" / "registry.ini";
}

namespace {
// The link RunningProgramPath reads; on Linux the default points to the current process's
// executable. It has no lock, so change it before other threads read it.
fs::path ProgramLink = "/proc/self/exe";
}  // namespace

void SetRunningProgramLink(const fs::path& link) {
    ProgramLink = link.empty() ? fs::path("/proc/self/exe") : link;
}

std::string RunningProgramPath() {
    std::error_code ec;
    const fs::path path = fs::read_symlink(ProgramLink, ec);
    if (ec) {
        throw TProgramPathError(ProgramLink.string() + ": " + ec.message());
    }
    return path.string();
}

// --- The association ----------------------------------------------------------------------------

std::string OpenCommandValue(std::string_view programPath) {
    // ProgramPathFromCommand cuts the opening quote and the tail off by position, so the two must
    // change together. The path /a/b gives "/a/b" "%1".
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
        // An invalid byte counts as one character, which keeps the loop moving.
        i += len == 0 ? 1 : len;
    }
    bounds.push_back(commandValue.size());
    const std::size_t chars = bounds.size() - 1;
    // The opening quote and the six characters from the closing quote to the end make 7; anything
    // shorter has no room for them.
    if (chars < 7) {
        return {};
    }
    const std::size_t from = bounds[1];
    // Counts characters without checking that they are quotes. The command "/a" "%1" has 9
    // characters, so the text between boundaries 1 and 3 is taken: /a.
    const std::size_t to = bounds[chars - 6];
    return std::string(commandValue.substr(from, to - from));
}

std::optional<std::string> DesktopExecValue(std::string_view programPath) {
    if (programPath.empty()) {
        return std::nullopt;
    }
    // The path as one argument in double quotes, escaping " ` $ \ with a backslash;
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
                // Does both layers at once: $ is escaped to \$, then that backslash is doubled, so
                // /a$b is written as /a\\$b.
                out += "\\\\";
                out += c;
                break;
            case '\\':
                // One backslash becomes two for the quotes and then four for the key file.
                out += "\\\\\\\\";
                break;
            case '%':
                return std::nullopt;  // see WriteAssociation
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
    // %f is the launcher's placeholder for a single file; it stands outside the quotes because
    // field codes aren't allowed inside a quoted argument.
    out += "\" %f";
    return out;
}

TAssociationCheck ReadAssociation(std::string_view programPath, const TAssociationFolders& folders) {
    const TUserRegistry reg = TUserRegistry::Load(RegistryStorePath(folders));
    const std::string commandKey = std::string(AssocCommandKey) + '\\';
    // If either key is missing, the result is a default TAssociationCheck, with nothing compared.
    if (!reg.KeyExists(commandKey) || !reg.KeyExists(AssocExtensionKey)) {
        return {};
    }
    // A command key without a default value reads as "".
    const std::string found = ProgramPathFromCommand(reg.ReadString(AssocCommandKey).value_or(""));
    // Compares byte for byte, so the same program reached by another path counts as OtherCopy.
    return {found == programPath ? TAssociationState::ThisCopy : TAssociationState::OtherCopy, found};
}

TAssociationCheck CheckAssociation(std::string_view programPath, const TAssociationFolders& folders) {
    TAssociationCheck check = ReadAssociation(programPath, folders);
    if (check.State == TAssociationState::ThisCopy) {
        // Writing again restores desktop files that were deleted or changed since. The returned
        // check still holds the state found before this. For another copy nothing is written,
        // which leaves the decision to the caller.
        WriteAssociation(programPath, folders);
    }
    return check;
}

namespace {

// Keeps the bytes of a store that cannot be parsed beside it as registry.ini.broken.
fs::path KeepDamagedStore(const fs::path& store, std::string_view text) {
    fs::path broken = store;
    broken += ".broken";
    WriteWholeFile(broken, text);
    return broken;
}

// The store for a change: a store that cannot be parsed is kept beside it as registry.ini.broken
// and the change starts from an empty one (`setAside` tells), so that the change repairs it.
TUserRegistry LoadForChange(const fs::path& store, bool& setAside) {
    setAside = false;
    const auto text = ReadFileIfPresent(store);
    if (!text) {
        return {};
    }
    try {
        return TUserRegistry::Parse(*text);
    } catch (const TRegistryError&) {
        // Copied before returning, because the caller's Save then replaces the damaged file.
        KeepDamagedStore(store, *text);
        setAside = true;
        return {};
    }
}

}  // namespace

// Unlike LoadForChange, this takes the damaged store away with no change to follow. A missing or
// readable store gives nullopt and is left alone.
std::optional<fs::path> SetAsideDamagedStore(const TAssociationFolders& folders) {
    const fs::path store = RegistryStorePath(folders);
    const auto text = ReadFileIfPresent(store);
    if (!text) {
        return std::nullopt;
    }
    try {
        TUserRegistry::Parse(*text);
        return std::nullopt;
    } catch (const TRegistryError&) {
    }
    const fs::path broken = KeepDamagedStore(store, *text);
    // Removed only after the copy is written, so that a failed copy doesn't cost the original.
    RemoveFileIfPresent(store);
    return broken;
}

void WriteAssociation(std::string_view programPath, const TAssociationFolders& folders) {
    // Checked before anything is loaded or written, so a refused path leaves the store and desktop
    // files as they were.
    if (programPath.find('%') != std::string_view::npos) {
        // Desktops differ in how they read a percent sign in the launch line; some cannot start it.
        throw TRegistryError(std::string(str::AssocPercentInPath) + str::LineBreak +
                             std::string(programPath));
    }
    const fs::path store = RegistryStorePath(folders);
    bool setAside = false;
    TUserRegistry reg = LoadForChange(store, setAside);
    reg.WriteString(AssocExtensionKey, "", AssocProgId);
    reg.WriteString(AssocClassKey, "", AssocProgId);
    reg.WriteString(AssocIconKey, "", std::string(programPath) + ",1");
    reg.WriteString(AssocOpenKey, "", AssocOpenVerb);
    reg.WriteString(AssocCommandKey, "", OpenCommandValue(programPath));
    reg.Save(store);

    InstallDesktopFiles(programPath, folders.DataHome);
    // Comes last because the tools build their databases from the files now in place.
    RefreshDesktopDatabases(folders.DataHome);
}

void RemoveAssociation(const TAssociationFolders& folders) {
    const fs::path store = RegistryStorePath(folders);
    bool setAside = false;
    TUserRegistry reg = LoadForChange(store, setAside);
    // Both deletions run before the test; written inside the || the second would be skipped after
    // the first succeeded.
    const bool extension = reg.DeleteKey(AssocExtensionKey);
    const bool progId = reg.DeleteKey(AssocClassKey);
    // A damaged store counts as a change, so that a readable one takes its place; a store with
    // nothing to delete isn't rewritten.
    if (extension || progId || setAside) {
        reg.Save(store);
    }
    // These go even if the store held no association, which clears leftovers.
    RemoveFileIfPresent(DesktopEntryPath(folders.DataHome));
    RemoveFileIfPresent(MimePackagePath(folders.DataHome));
    RemoveFileIfPresent(MimeIconPath(folders.DataHome));
    RefreshDesktopDatabases(folders.DataHome);
}

void RefreshDesktopDatabases(const fs::path& dataHome) {
    std::error_code ec;
    // A missing folder or a failed lookup gives false through ec instead of throwing, and that
    // tool is skipped.
    if (fs::is_directory(dataHome / "mime", ec)) {
        RunAndWait("update-mime-database", (dataHome / "mime").string());
    }
    if (fs::is_directory(dataHome / "applications", ec)) {
        RunAndWait("update-desktop-database", (dataHome / "applications").string());
    }
}

// Starts with the caption text and puts a line break before each of the four parts, so the text
// doesn't end with one.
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
