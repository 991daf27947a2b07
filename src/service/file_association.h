// The *.zvproj file association of the current user.
//
// Two halves:
//  - TUserRegistry, a small per-user registry of keys and string values kept in one text file,
//    $XDG_CONFIG_HOME/zelvaton/registry.ini. The association is recorded there under
//    "Software\Classes" (see the key constants below); the start-up check reads it back.
//  - The desktop's side: writing the association also installs a desktop entry, a MIME package for
//    application/x-zvproj (glob *.zvproj) and its icon under $XDG_DATA_HOME, and refreshes the
//    desktop's MIME and application databases; removing it uninstalls them.
//
// All functions take the program path and the folders explicitly, so they can work on any folder.
// They run on the UI thread and block while the refresh programs run. Failures of the file system
// (a store or desktop file that cannot be read or written, a damaged store) throw TRegistryError;
// the window reports them. No function here shows anything to the user.
//
// Store format (UTF-8 text, one item a line; blank lines are ignored, lines starting with ';' are
// comments, kept with the key they follow and written back by a save):
//   [Software\Classes\.zvproj]     a key: its path, components joined by '\'. In the path, '%' and
//                                  control characters are written as %XX (two hex digits).
//   @="Zelvaton"                   the key's default value
//   "Name"="text"                  a named value
// Quoted texts escape \\ \" \n \r \t, and other control characters as \xHH. Every key is listed,
// also one without values; its values follow it. Key paths and value names compare without regard
// to ASCII letter case and keep the spelling they were created with.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// The association's keys and values in the per-user registry.
inline constexpr std::string_view AssocProgId = "Zelvaton";  // default value of the first two keys
inline constexpr std::string_view AssocExtensionKey = "Software\\Classes\\.zvproj";
inline constexpr std::string_view AssocClassKey = "Software\\Classes\\Zelvaton";
inline constexpr std::string_view AssocIconKey = "Software\\Classes\\Zelvaton\\DefaultIcon";
inline constexpr std::string_view AssocOpenKey = "Software\\Classes\\Zelvaton\\Shell\\Open";
inline constexpr std::string_view AssocCommandKey = "Software\\Classes\\Zelvaton\\Shell\\Open\\Command";
inline constexpr std::string_view AssocOpenVerb = "&Open";  // default value of AssocOpenKey

// The desktop's name for the project file type.
inline constexpr std::string_view ProjectMimeType = "application/x-zvproj";

class TRegistryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The running program's own path cannot be found (no /proc, say).
class TProgramPathError : public TRegistryError {
  public:
    using TRegistryError::TRegistryError;
};

// Keys with string values. A key path is a sequence of non-empty components joined by '\';
// empty components (leading, trailing or doubled '\') are ignored, so "A\B\" names the key "A\B".
// The empty path is the root, which always exists and holds no values.
class TUserRegistry {
  public:
    // Reads the store file; a missing file is an empty registry.
    static TUserRegistry Load(const std::filesystem::path& file);
    // Writes the store file, creating its folder when missing, as WriteFileSafely does: a linked
    // store stays linked, and a failure leaves the old contents.
    void Save(const std::filesystem::path& file) const;

    static TUserRegistry Parse(std::string_view text);  // throws TRegistryError naming the line
    std::string Serialize() const;

    bool KeyExists(std::string_view key) const;
    // Creates the key and every missing key above it.
    void CreateKey(std::string_view key);
    // Deletes the key with all its subkeys; false when it does not exist (or is the root).
    bool DeleteKey(std::string_view key);
    // Creates the key when missing and sets the value; the empty name is the default value.
    void WriteString(std::string_view key, std::string_view name, std::string_view value);
    // The value, or nothing when the key or the value does not exist.
    std::optional<std::string> ReadString(std::string_view key, std::string_view name = {}) const;

    // Every key's path, in their stored spelling, parents before their subkeys.
    std::vector<std::string> Keys() const;
    // The values of one key by name (the default value under ""); empty when the key is missing.
    std::map<std::string, std::string> Values(std::string_view key) const;

  private:
    struct TValue {
        std::string Name;
        std::string Data;
    };
    struct TKey {
        std::string Path;
        std::map<std::string, TValue> Values;  // by folded name
        std::vector<std::string> Comments;     // the comment lines that followed the key's line
    };
    std::map<std::string, TKey> keys_;   // by folded path
    std::vector<std::string> comments_;  // the comment lines before the first key
};

// The per-user folders the association lives in.
struct TAssociationFolders {
    std::filesystem::path ConfigHome;  // holds zelvaton/registry.ini
    std::filesystem::path DataHome;    // holds applications/, mime/ and icons/
};

// $XDG_CONFIG_HOME and $XDG_DATA_HOME; an unset, empty or relative variable falls back to
// ~/.config and ~/.local/share. Throws TRegistryError when no home folder is known.
TAssociationFolders UserAssociationFolders();

// ConfigHome/zelvaton/registry.ini.
std::filesystem::path RegistryStorePath(const TAssociationFolders& folders);

// The full path of the running program's executable file, read from the link /proc/self/exe.
// Throws TProgramPathError naming the reason when it cannot be read.
std::string RunningProgramPath();
// Tests only: reads the path from `link` instead; an empty path restores /proc/self/exe.
void SetRunningProgramLink(const std::filesystem::path& link);

enum class TAssociationState {
    NotAssociated,  // the command key or the extension key is missing
    ThisCopy,       // the registered command names exactly this program path
    OtherCopy,      // it names anything else (FoundPath)
};

struct TAssociationCheck {
    TAssociationState State = TAssociationState::NotAssociated;
    std::string FoundPath;  // the path the registered command names; empty when NotAssociated
};

// What the registry says about the association, compared with `programPath` byte for byte (letter
// case counts). Changes nothing.
TAssociationCheck ReadAssociation(std::string_view programPath, const TAssociationFolders& folders);

// The start-up's repair of a store that cannot be parsed: keeps its bytes beside it as
// registry.ini.broken and removes it, so that the association reads as absent and the next start
// finds nothing to report. Returns where the bytes were kept; nothing when the store is absent or
// sound (then nothing changes). Throws TRegistryError when the store cannot be read or set aside.
std::optional<std::filesystem::path> SetAsideDamagedStore(const TAssociationFolders& folders);

// The start-up check: ReadAssociation, and when the association is this copy's, WriteAssociation
// again (refreshing the desktop's databases). Writes nothing in the other cases.
TAssociationCheck CheckAssociation(std::string_view programPath, const TAssociationFolders& folders);

// Records the association of `programPath` in the registry (keys created where missing, other
// keys and values kept), installs the desktop entry, MIME package and icon, and refreshes the
// desktop's databases. When the path cannot be written into a desktop entry (control characters
// other than tab, line feed and carriage return, or invalid UTF-8), no desktop entry is installed
// and an earlier one is removed. A path with '%' is refused (TRegistryError, nothing changed):
// desktops do not agree on how to launch it. A store that cannot be parsed is kept beside it as
// registry.ini.broken and replaced.
void WriteAssociation(std::string_view programPath, const TAssociationFolders& folders);

// Deletes AssocExtensionKey and AssocClassKey with all their subkeys (a missing key is skipped),
// uninstalls the desktop entry, MIME package and icon, and refreshes the desktop's databases.
// Leaves the store file alone when neither key existed. A store that cannot be parsed is kept
// beside it as registry.ini.broken and replaced by an empty one.
void RemoveAssociation(const TAssociationFolders& folders);

// The registered open command: the quoted program path and the quoted placeholder "%1". Stored as
// data only; nothing executes or parses it except ProgramPathFromCommand.
std::string OpenCommandValue(std::string_view programPath);

// The program path a command value names: the value without its first character and its last six
// (characters are UTF-8 sequences; a stray byte counts as one). Shorter values give "".
std::string ProgramPathFromCommand(std::string_view commandValue);

// The Exec value of the desktop entry, as written in the file: the program path as one quoted
// argument, followed by the file placeholder %f. Nothing when the path is empty, holds '%' or
// cannot be represented (see WriteAssociation).
std::optional<std::string> DesktopExecValue(std::string_view programPath);

// Runs `update-mime-database DataHome/mime` and `update-desktop-database DataHome/applications`
// for those folders that exist, each as a program with an argument vector (no shell), waiting for
// it. A program that is not installed or fails is ignored.
void RefreshDesktopDatabases(const std::filesystem::path& dataHome);

// The start-up question about another copy's association: CaptionWarning, the notice, the path
// found, the advice and the update question, joined by str::LineBreak. Its caption is the running
// program's path.
std::string OtherCopyQuestion(std::string_view foundPath);

}  // namespace zv
