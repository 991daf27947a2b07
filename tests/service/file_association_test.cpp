// The file association: the per-user registry store, the keys the association records and what the
// start-up check makes of them, and the desktop files and database refresh that make it work on the
// desktop. Every test works in a fresh temporary folder with PATH pointing at a folder of its own.
#include "service/file_association.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "strings/string_consts.h"

// POSIX leaves this declaration to the program. It is handed to spawned programs, so they see the
// variables as the guards below have set them.
extern char** environ;

namespace zv {
namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;

using TKeyValues = std::map<std::string, std::map<std::string, std::string>>;

// Sets (or unsets) an environment variable of the test process and restores it afterwards.
class TEnvGuard {
  public:
    // The old value is copied into a string before the variable changes, because the pointer from
    // getenv may not survive setenv. A variable that was absent leaves old_ empty, which is
    // different from one that was set to an empty text.
    TEnvGuard(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    // Puts back the earlier text, or unsets the variable if it did not exist before. Guards for
    // the same variable must therefore end in the reverse order of their creation.
    ~TEnvGuard() { Set(old_); }
    // A copy would restore the variable a second time, possibly after a later guard had changed
    // it, so copying is ruled out.
    TEnvGuard(const TEnvGuard&) = delete;
    TEnvGuard& operator=(const TEnvGuard&) = delete;

  private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Only the pointer is kept: the name must outlive the guard, as the string literals passed in
    // these tests do.
    const char* name_;
    std::optional<std::string> old_;
};

// Returns nothing when the file cannot be opened, so that a missing file is told apart from an
// empty one, which gives an empty string. The bytes come back unchanged, line ends included.
std::optional<std::string> ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes missing parent folders and replaces earlier content. The stream is a temporary that closes
// at the end of the statement, so the text is in the file before the caller goes on.
void WriteText(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A line end after the last line adds no empty entry: "a\nb\n" gives two lines. Carriage returns
// are left in place.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Flattens a registry into one comparable map. Keys without values are listed too, with an empty
// inner map, so a comparison also notices a parent key that is missing or one too many.
TKeyValues Contents(const TUserRegistry& reg) {
    TKeyValues out;
    for (const std::string& key : reg.Keys()) {
        out[key] = reg.Values(key);
    }
    return out;
}

// The full path of `program` on `path`, or nothing.
std::optional<fs::path> FindOnPath(const std::string& path, const char* program) {
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty element of PATH stands for the current folder.
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Runs a program with an argument vector and returns its exit status (-1 when it cannot run).
int RunProgram(std::vector<std::string> argv) {
    // The pointers lead into the strings of argv, which was taken by value: that makes them
    // writable, as the spawn interface asks, and keeps them alive until the child has been waited
    // for. No string may be added or changed once its pointer is stored.
    std::vector<char*> args;
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so anything but zero means that no child was
    // started and there is nothing to wait for.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // A child ended by a signal has no exit status and is reported as -1, like one that never
    // started.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Reads an Exec value, as written in a desktop entry, the way a desktop turns it into the argument
// vector it starts for `file`: the key file's string escapes are undone, then the line is split into
// arguments (an argument is quoted in whole or has no reserved character; inside quotes a backslash
// before " ` $ or a backslash stands for that character), then the field codes are expanded (%f is the file,
// %% a percent sign; a quoted argument may hold only %%). Nothing when the value breaks any of those rules.
std::optional<std::vector<std::string>> LaunchArgv(std::string_view value, const std::string& file) {
    // First pass, the key file's escapes. They have to go before quoting is looked at, because the
    // two layers nest: the file's "\\$HOME" becomes "\$HOME" here and "$HOME" only in the second
    // pass.
    std::string s;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            s += value[i];
            continue;
        }
        // A backslash as the last character has nothing to escape.
        if (++i == value.size()) {
            return std::nullopt;
        }
        const std::map<char, char> escapes = {
            {'s', ' '}, {'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'\\', '\\'}};
        const auto e = escapes.find(value[i]);
        // Only the five escapes above exist at this level. A single backslash before a dollar sign
        // is refused here, although the quoting level knows that pair; the file has to hold two
        // backslashes.
        if (e == escapes.end()) {
            return std::nullopt;
        }
        s += e->second;
    }

    // Quoted is remembered past the split because the third pass treats %f differently in a quoted
    // argument, and the quotes themselves are no longer in Text by then.
    struct TArg {
        std::string Text;
        bool Quoted = false;
    };
    std::vector<TArg> args;
    // Characters that may appear only inside quotes. The percent sign is not among them, since it
    // is left to the third pass. Space and the double quote are handled before this list is
    // consulted.
    const std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    // Empty while between arguments. An optional, not a plain string, because a pair of quotes
    // with nothing between them is an argument of its own and must not vanish like a run of
    // spaces.
    std::optional<TArg> cur;
    bool inQuotes = false;
    bool justClosed = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
                justClosed = true;
            } else if (c == '\\') {
                // Steps over the backslash to the character it protects. The end of the text has
                // to be tested first, as s[i] is read straight after; any character outside the
                // four is an error, not a literal backslash.
                if (++i == s.size() || std::string_view("\"`$\\").find(s[i]) == std::string_view::npos) {
                    return std::nullopt;
                }
                cur->Text += s[i];
            } else {
                cur->Text += c;
            }
            continue;
        }
        // Spaces end an argument, and several in a row produce no empty ones because cur is
        // already empty at the second. Tabs and line breaks do not separate; they fall through to
        // the reserved list.
        if (c == ' ') {
            if (cur) {
                args.push_back(*cur);
                cur.reset();
            }
            justClosed = false;
            continue;
        }
        if (justClosed) {
            return std::nullopt;  // text right after a closing quote
        }
        if (c == '"') {
            if (cur) {
                return std::nullopt;  // a quote inside an unquoted argument
            }
            // The argument exists from its opening quote on, so the code for quoted text can use
            // cur without testing it.
            cur = TArg{"", true};
            inQuotes = true;
            continue;
        }
        if (reserved.find(c) != std::string_view::npos) {
            return std::nullopt;
        }
        if (!cur) {
            cur = TArg{};
        }
        cur->Text += c;
    }
    // The text ended before the closing quote.
    if (inQuotes) {
        return std::nullopt;
    }
    if (cur) {
        // No space follows the last argument, so it is added here.
        args.push_back(*cur);
    }

    // Third pass, the field codes. It runs after splitting, so the spaces in a file name such as
    // "room 1.zvproj" cannot break it into two arguments, and percent signs in that name are not
    // expanded again.
    std::vector<std::string> argv;
    for (const TArg& a : args) {
        std::string out;
        for (std::size_t i = 0; i < a.Text.size(); ++i) {
            if (a.Text[i] != '%') {
                out += a.Text[i];
                continue;
            }
            // A percent sign at the very end gets code '\0', which matches neither known code and
            // so is refused like any unknown one.
            const char code = i + 1 < a.Text.size() ? a.Text[++i] : '\0';
            if (code == '%') {
                out += '%';
            } else if (code == 'f' && !a.Quoted) {
                out += file;
            } else {
                return std::nullopt;
            }
        }
        argv.push_back(out);
    }
    return argv;
}

// --- The registry store -------------------------------------------------------------------------

class UserRegistryTest : public ::testing::Test {
  protected:
    // mkdtemp writes the final name over the six X characters, hence the writable string, and
    // creates the folder. A failed assertion here keeps the test body from running with an empty
    // root_.
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "zv_registry_XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        root_ = name;
    }
    void TearDown() override {
        // The error_code form reports a failed clean-up without throwing, so leftovers do not fail
        // a test that passed.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
};

// Neither the file nor its folder exists. Loading must still succeed, as on a first start, and
// reading a missing key gives no value, not an empty one.
TEST_F(UserRegistryTest, MissingStoreIsAnEmptyRegistry) {
    const TUserRegistry reg = TUserRegistry::Load(root_ / "nowhere" / "registry.ini");
    EXPECT_TRUE(reg.Keys().empty());
    EXPECT_FALSE(reg.KeyExists("Software"));
    EXPECT_FALSE(reg.ReadString("Software").has_value());
}

// Sends keys, names and values that look like the store's own syntax through a file: brackets,
// quotes, semicolons, equals signs, percent codes, line breaks and outer spaces. The value with
// control characters uses the s suffix, as a plain literal would end at its NUL.
TEST_F(UserRegistryTest, KeysValueNamesAndValuesSurviveSaveAndLoad) {
    struct TCase {
        std::string Key;
        std::string Name;
        std::string Value;
    };
    const std::vector<TCase> cases = {
        {"Software\\Plain", "", "plain text"},
        {"Software\\Plain", "Named", ""},
        {"Software\\Plain", "@", "a value named @, not the default"},
        {"Software\\Lines", "", "one\ntwo\r\nthree\rfour"},
        {"Software\\Lines", "name\nwith break", "tab\there"},
        {"Software\\Quotes", "", "\"quoted\" and \\back\\slashes\\"},
        {"Software\\Quotes", "=\"[x]\";", "ends with backslash\\"},
        {"Software\\Controls", "", "nul\0bell\a\x1f del\x7f"s},
        {"Software\\Controls", "look-alikes", "\\x41 \\n literally"},
        {"Software\\Line\nBreak [and] = %41 100%", "", "key with awkward name"},
        {"Software\\;starts like a comment", "", "; not a comment"},
        {"Software\\[bracketed]", "", "[not a key]"},
        {"Software\\Звук", "Имя", "Значение ж"},
        {"Software\\Spaces ", " name ", "  leading and trailing  "},
    };
    TUserRegistry reg;
    for (const TCase& c : cases) {
        reg.WriteString(c.Key, c.Name, c.Value);
    }
    const fs::path file = root_ / "cfg" / "registry.ini";
    reg.Save(file);
    const TUserRegistry back = TUserRegistry::Load(file);

    // Compares everything first, including parent keys such as Software that no case writes to.
    // The loop then checks each value against its literal, which also catches a value damaged
    // already in memory, where both registries would agree.
    EXPECT_EQ(Contents(back), Contents(reg));
    for (const TCase& c : cases) {
        EXPECT_EQ(back.ReadString(c.Key, c.Name), c.Value) << c.Key << " / " << c.Name;
    }
}

// The first write fixes the spelling of a key or value name; later ones in other letter case reach
// the same entry and replace only its value. Reads ignore case in the same way.
TEST_F(UserRegistryTest, NamesIgnoreLetterCaseAndKeepTheirFirstSpelling) {
    TUserRegistry reg;
    reg.WriteString("Software\\Classes\\Zelvaton\\Shell\\Open\\Command", "", "first");
    reg.WriteString("SOFTWARE\\classes\\ZELVATON\\shell\\open\\command\\", "", "second");
    reg.WriteString("software\\Classes\\zelvaton", "Name", "x");
    reg.WriteString("software\\Classes\\zelvaton", "NAME", "y");
    // Leading, doubled and trailing backslashes do not create empty path parts: this is
    // Software\Classes\New. It is created last yet expected before Zelvaton below, so the list is
    // in name order, not in order of creation.
    reg.CreateKey("\\Software\\\\Classes\\New\\");

    EXPECT_EQ(reg.Keys(), (std::vector<std::string>{
                              "Software",
                              "Software\\Classes",
                              "Software\\Classes\\New",
                              "Software\\Classes\\Zelvaton",
                              "Software\\Classes\\Zelvaton\\Shell",
                              "Software\\Classes\\Zelvaton\\Shell\\Open",
                              "Software\\Classes\\Zelvaton\\Shell\\Open\\Command",
                          }));
    EXPECT_EQ(reg.ReadString("software\\classes\\zelvaton\\shell\\open\\command"), "second");
    EXPECT_EQ(reg.Values("Software\\Classes\\Zelvaton"), (std::map<std::string, std::string>{{"Name", "y"}}));
    EXPECT_TRUE(reg.KeyExists("Software\\Classes\\Zelvaton\\Shell\\Open\\Command\\"));
    // A key that merely starts with an existing path is not found.
    EXPECT_FALSE(reg.KeyExists("Software\\Classes\\Zelvaton\\Shell\\Open\\Command\\Sub"));
}

// The names that must survive all begin with the deleted key's text but do not continue with a
// backslash. In byte order, space, '.' and '2' come before the backslash, so these siblings sort
// between the key and its subkeys: a delete that walked on from the key and stopped at the first
// stranger would leave subkeys behind.
TEST_F(UserRegistryTest, DeleteKeyTakesItsSubkeysAndNothingElse) {
    TUserRegistry reg;
    for (const char* key : {"A\\Zelvaton\\Shell\\Open", "A\\Zelvaton\\DefaultIcon", "A\\Zelvaton2",
                            "A\\Zelvaton.Old\\Shell", "A\\Zelvaton Copy", "A\\Other"}) {
        reg.CreateKey(key);
    }
    EXPECT_TRUE(reg.DeleteKey("a\\zelvaton"));
    // The return value tells whether anything was deleted: the second attempt finds no key, and an
    // empty path names none and must not clear the whole registry.
    EXPECT_FALSE(reg.DeleteKey("A\\Zelvaton"));
    EXPECT_FALSE(reg.DeleteKey(""));
    EXPECT_EQ(reg.Keys(), (std::vector<std::string>{"A", "A\\Other", "A\\Zelvaton Copy", "A\\Zelvaton.Old",
                                                    "A\\Zelvaton.Old\\Shell", "A\\Zelvaton2"}));
}

TEST_F(UserRegistryTest, DamagedStoreIsReportedWithItsLine) {
    struct TCase {
        const char* What;
        std::string Text;
        const char* Line;
    };
    const std::vector<TCase> cases = {
        {"value before any key", "@=\"x\"\n", "line 1"},
        {"key without closing bracket", "; c\n[Software\n", "line 2"},
        {"unterminated value", "[K]\n@=\"abc\n", "line 2"},
        {"unknown escape", "[K]\n@=\"a\\qb\"\n", "line 2"},
        {"short hex escape", "[K]\n@=\"a\\x4\"\n", "line 2"},
        {"bad key escape", "[K%4G]\n", "line 1"},
        {"text after the value", "[K]\n@=\"a\" trailing\n", "line 2"},
        {"missing equals sign", "[K]\n\n\"name\" \"v\"\n", "line 3"},
        {"unquoted value", "[K]\n@=plain\n", "line 2"},
        {"raw control character", "[K]\n@=\"a\tb\"\n", "line 2"},
        {"empty key path", "[\\]\n", "line 1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const fs::path file = root_ / "registry.ini";
        WriteText(file, c.Text);
        // Getting past Load is recorded as a failure and the loop goes on with the next text. An
        // exception of another type is not caught here and fails the test.
        try {
            TUserRegistry::Load(file);
            ADD_FAILURE() << "accepted";
        } catch (const TRegistryError& e) {
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Line), std::string::npos) << e.what();
        }
    }
}

// The carriage return before each line feed belongs to neither key nor value. The file names only
// the deepest key, and the expected map shows that its parents come into being on loading as well.
TEST_F(UserRegistryTest, StoreWithCommentsAndWindowsLineEndsIsRead) {
    const fs::path file = root_ / "registry.ini";
    WriteText(file,
              "; edited by hand\r\n\r\n[Software\\Classes\\.zvproj]\r\n@=\"Zelvaton\"\r\n"
              "\"Content Type\"=\"application/x-zvproj\"\r\n");
    const TUserRegistry reg = TUserRegistry::Load(file);
    EXPECT_EQ(Contents(reg), (TKeyValues{{"Software", {}},
                                         {"Software\\Classes", {}},
                                         {"Software\\Classes\\.zvproj",
                                          {{"", "Zelvaton"}, {"Content Type", "application/x-zvproj"}}}}));
}

TEST_F(UserRegistryTest, FailedSaveLeavesNoNewFileBehind) {
    TUserRegistry reg;
    reg.WriteString("K", "", "v");

    // The store's place is taken by a folder: the new file cannot be renamed over it.
    const fs::path blocked = root_ / "cfg" / "registry.ini";
    // A file cannot be renamed over a folder. The subfolder makes the obstacle non-empty and lets
    // the check below show that its contents were left alone.
    fs::create_directories(blocked / "inside");
    EXPECT_THROW(reg.Save(blocked), TRegistryError);
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(root_ / "cfg")) {
        left.push_back(entry.path().filename());
    }
    // The blocked folder itself is the only entry, so no half-finished new file remains beside it.
    EXPECT_EQ(left, std::vector<fs::path>{"registry.ini"});
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));

    // The store's folder cannot be made: a file stands where it would go.
    WriteText(root_ / "file", "x");
    EXPECT_THROW(reg.Save(root_ / "file" / "zelvaton" / "registry.ini"), TRegistryError);

    // A successful save replaces the old store and leaves only it.
    const fs::path good = root_ / "ok" / "registry.ini";
    WriteText(good, "; old\n");
    reg.Save(good);
    EXPECT_EQ(TUserRegistry::Load(good).ReadString("K"), "v");
    // Counts the entries of the folder: just the store, with no temporary file or copy of the old
    // one.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "ok"), fs::directory_iterator()), 1);
}

// The user's comments stay where they were, and a store reached through a link stays linked.
TEST_F(UserRegistryTest, ASaveKeepsCommentsAndLinks) {
    // The real file lies in another folder than the link, so a save that replaced the link with a
    // regular file would be noticed, as would one that wrote only beside the link.
    const fs::path target = root_ / "real" / "store.ini";
    WriteText(target,
              "; Zelvaton per-user registry, format 1\n; mine, at the top\n\n[A]\n; about A\n@=\"a\"\n"
              "[B]\n\"x\"=\"1\"\n; about B, after a value\n");
    const fs::path link = root_ / "cfg" / "registry.ini";
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
    // Access for the owner alone. A save that creates a new file with default permissions would
    // open the store to others, which the check after the save rules out.
    fs::permissions(target, static_cast<fs::perms>(0600));

    TUserRegistry reg = TUserRegistry::Load(link);
    reg.WriteString("C", "", "c");
    // B takes both its value and the comment written below that value with it, while the comments
    // at the top and under A belong elsewhere and stay. The new key C goes to the end after a
    // blank line.
    reg.DeleteKey("B");
    reg.Save(link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0600));
    EXPECT_EQ(ReadText(target).value(),
              "; Zelvaton per-user registry, format 1\n; mine, at the top\n\n[A]\n; about A\n@=\"a\"\n\n[C]\n"
              "@=\"c\"\n");
    // Saved again unchanged, the text stays the same: no header or comment is doubled.
    TUserRegistry::Load(link).Save(link);
    EXPECT_EQ(ReadText(target).value(),
              "; Zelvaton per-user registry, format 1\n; mine, at the top\n\n[A]\n; about A\n@=\"a\"\n\n[C]\n"
              "@=\"c\"\n");
}

// --- Folders ------------------------------------------------------------------------------------

TEST(AssociationFoldersTest, FollowTheXdgVariablesWithHomeFallbacks) {
    // An empty optional means the variable is unset, which is a different input from an empty
    // text, though both must lead to the fallback under HOME.
    struct TCase {
        const char* What;
        std::optional<std::string> ConfigVar;
        std::optional<std::string> DataVar;
        fs::path Config;
        fs::path Data;
    };
    const std::vector<TCase> cases = {
        {"unset", std::nullopt, std::nullopt, "/home/tester/.config", "/home/tester/.local/share"},
        {"set", "/x/cfg", "/y/data", "/x/cfg", "/y/data"},
        {"empty", "", "", "/home/tester/.config", "/home/tester/.local/share"},
        {"relative ones are invalid", "rel/cfg", "./data", "/home/tester/.config",
         "/home/tester/.local/share"},
        {"one of each", "/x/cfg", std::nullopt, "/x/cfg", "/home/tester/.local/share"},
    };
    TEnvGuard home("HOME", "/home/tester");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Both guards live for one round of the loop, so each case starts from the test process's
        // own values. A relative path counts as no path at all, as the XDG base directory rules
        // demand: "rel/cfg" gives /home/tester/.config.
        TEnvGuard config("XDG_CONFIG_HOME", c.ConfigVar);
        TEnvGuard data("XDG_DATA_HOME", c.DataVar);
        const TAssociationFolders folders = UserAssociationFolders();
        EXPECT_EQ(folders.ConfigHome, c.Config);
        EXPECT_EQ(folders.DataHome, c.Data);
        EXPECT_EQ(RegistryStorePath(folders), c.Config / "zelvaton" / "registry.ini");
    }
}

TEST(AssociationFoldersTest, RunningProgramPathIsThisTestExecutable) {
    const std::string path = RunningProgramPath();
    EXPECT_TRUE(fs::path(path).is_absolute());
    // Compares the files themselves and not the spelling of the two paths.
    EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

// A system without /proc: the path cannot be found, and the error says so as the association's
// own kind of error.
TEST(AssociationFoldersTest, RunningProgramPathWithoutProcIsAReportedError) {
    // Redirects the lookup for the whole process, so it has to be reset before the test ends.
    SetRunningProgramLink("/no/proc/self/exe");
    try {
        RunningProgramPath();
        ADD_FAILURE() << "found a path";
    } catch (const TProgramPathError& e) {
        EXPECT_NE(std::string(e.what()).find("/no/proc/self/exe"), std::string::npos) << e.what();
    }
    // An empty value brings back the normal lookup. The check after it proves this, since later
    // tests in the same process depend on it.
    SetRunningProgramLink({});
    EXPECT_TRUE(fs::equivalent(RunningProgramPath(), "/proc/self/exe"));
}

// --- The association ----------------------------------------------------------------------------

class FileAssociationTest : public ::testing::Test {
  protected:
    // Gives each test its own configuration, data and program folders. The statements are in a
    // needed order: root_ comes before the paths built from it, and the real PATH is saved before
    // the guard replaces it.
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "zv_assoc_XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        root_ = name;
        folders_ = {root_ / "config", root_ / "data"};
        bin_ = root_ / "bin";
        fs::create_directories(bin_);
        if (const char* p = std::getenv("PATH")) {
            originalPath_ = p;
        }
        // With PATH reduced to one empty folder, no refresh program installed on the machine can
        // run unless a test asks for it.
        path_.emplace("PATH", bin_.string());  // the refresh programs are what this folder holds
    }
    void TearDown() override {
        // PATH is restored before the folder it points to is deleted.
        path_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The store at its documented place.
    fs::path StoreFile() const { return folders_.ConfigHome / "zelvaton" / "registry.ini"; }
    // Loads from disk on every call, so a test sees what was really saved and not a registry it
    // still holds in memory.
    TUserRegistry Store() const { return TUserRegistry::Load(StoreFile()); }
    void SaveStore(const TUserRegistry& reg) const { reg.Save(StoreFile()); }

    fs::path DesktopEntry() const { return folders_.DataHome / "applications" / "zelvaton.desktop"; }
    fs::path MimePackage() const { return folders_.DataHome / "mime" / "packages" / "zelvaton-zvproj.xml"; }
    fs::path MimeIcon() const {
        return folders_.DataHome / "icons" / "hicolor" / "scalable" / "mimetypes" /
               "application-x-zvproj.svg";
    }

    // The value of the one Exec line of the desktop entry.
    std::optional<std::string> ExecLine() const {
        const auto text = ReadText(DesktopEntry());
        if (!text) {
            return std::nullopt;
        }
        // Empty both when there is no desktop entry and when the entry has no Exec line. A second
        // such line is recorded as a failure, since the tests could not tell which one a desktop
        // would use.
        std::optional<std::string> exec;
        for (const std::string& line : Lines(*text)) {
            if (line.starts_with("Exec=")) {
                EXPECT_FALSE(exec.has_value()) << "two Exec lines";
                exec = line.substr(5);
            }
        }
        return exec;
    }

    // A stand-in for `program` that appends its arguments to bin/<program>.argv, each ended by a
    // NUL, and an empty argument after each run.
    void InstallRecorder(const std::string& program) const {
        // The log is named by its full path because the script's working folder is not its own.
        // The path stands in single quotes in the script, so root_ must not contain one. A run
        // with arguments a and b adds a, NUL, b, NUL, NUL.
        const fs::path log = bin_ / (program + ".argv");
        InstallScript(program, "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '" + log.string() +
                                   "'\nprintf '\\0' >> '" + log.string() + "'\n");
    }
    void InstallScript(const std::string& program, const std::string& body) const {
        const fs::path script = bin_ / program;
        WriteText(script, "#!/bin/sh\n" + body);
        // Without the execute permission the script would be passed over like a program that is
        // not installed.
        fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
    // The argument vectors of every run of a recorder, in order.
    std::vector<std::vector<std::string>> Runs(const std::string& program) const {
        // Cuts the log at its NULs. For a, NUL, b, NUL, NUL the ends are found at 1, 3 and 4; at 4
        // nothing lies between start and end, which closes the run {a, b}. A missing log means no
        // runs. An empty argument passed by the program would look like the end of a run.
        std::vector<std::vector<std::string>> runs;
        const std::string log = ReadText(bin_ / (program + ".argv")).value_or("");
        std::vector<std::string> args;
        std::size_t start = 0;
        for (std::size_t end; (end = log.find('\0', start)) != std::string::npos; start = end + 1) {
            if (end == start) {
                runs.push_back(args);
                args.clear();
            } else {
                args.push_back(log.substr(start, end - start));
            }
        }
        return runs;
    }

    fs::path root_;
    fs::path bin_;
    TAssociationFolders folders_;
    // The PATH of the machine, for the one test that looks for real desktop tools.
    std::string originalPath_;
    // Optional because the guard can be made only in SetUp, once the folder is known, and has to
    // be ended in TearDown before that folder goes.
    std::optional<TEnvGuard> path_;
};

// Compares the whole store, so an extra key or value fails as well as a missing one. The program
// path has a space: the command value puts it in quotes, while the icon value takes it bare and
// appends ",1".
TEST_F(FileAssociationTest, WriteRecordsExactlyTheAssociationKeys) {
    WriteAssociation("/opt/Zelvaton 1.0/bin/zelvaton", folders_);

    EXPECT_EQ(Contents(Store()),
              (TKeyValues{
                  {"Software", {}},
                  {"Software\\Classes", {}},
                  {"Software\\Classes\\.zvproj", {{"", "Zelvaton"}}},
                  {"Software\\Classes\\Zelvaton", {{"", "Zelvaton"}}},
                  {"Software\\Classes\\Zelvaton\\DefaultIcon", {{"", "/opt/Zelvaton 1.0/bin/zelvaton,1"}}},
                  {"Software\\Classes\\Zelvaton\\Shell", {}},
                  {"Software\\Classes\\Zelvaton\\Shell\\Open", {{"", "&Open"}}},
                  {"Software\\Classes\\Zelvaton\\Shell\\Open\\Command",
                   {{"", "\"/opt/Zelvaton 1.0/bin/zelvaton\" \"%1\""}}},
              }));
}

// Only default values that belong to the association are replaced: SomethingElse gives way to
// Zelvaton, while the named values beside it and the unrelated .txt key stay as they were.
TEST_F(FileAssociationTest, WriteKeepsOtherKeysAndValues) {
    TUserRegistry before;
    before.WriteString("Software\\Classes\\.txt", "", "txtfile");
    before.WriteString("Software\\Classes\\.zvproj", "", "SomethingElse");
    before.WriteString("Software\\Classes\\.zvproj", "Content Type", "application/x-zvproj");
    before.WriteString("Software\\Classes\\Zelvaton\\Shell\\Open\\Command", "Extra", "kept");
    SaveStore(before);

    WriteAssociation("/opt/zv/zelvaton", folders_);

    const TUserRegistry after = Store();
    EXPECT_EQ(after.Values("Software\\Classes\\.txt"), (std::map<std::string, std::string>{{"", "txtfile"}}));
    EXPECT_EQ(
        after.Values("Software\\Classes\\.zvproj"),
        (std::map<std::string, std::string>{{"", "Zelvaton"}, {"Content Type", "application/x-zvproj"}}));
    EXPECT_EQ(after.Values("Software\\Classes\\Zelvaton\\Shell\\Open\\Command"),
              (std::map<std::string, std::string>{{"", "\"/opt/zv/zelvaton\" \"%1\""}, {"Extra", "kept"}}));
}

// Ours or not is decided by the command value alone, but both the extension key and the command
// key must exist, even if empty, before anything counts as associated. Letter case is ignored in
// key names and matters in the path.
TEST_F(FileAssociationTest, CheckTellsWhoseAssociationTheRegistryHolds) {
    const std::string program = "/home/u/Zelvaton/zelvaton";
    // The path is recovered by position: one character is cut from the front and six, the closing
    // quote up to the last one, from the end. So an unquoted "/home/u/Zelvaton/zelvaton %1" gives
    // "home/u/Zelvaton/zelva", and a command under seven characters gives nothing. Whole
    // characters are counted, not bytes, as the Cyrillic cases show.
    const std::string ours = "\"/home/u/Zelvaton/zelvaton\" \"%1\"";
    const std::string ext = "Software\\Classes\\.zvproj";
    const std::string cmd = "Software\\Classes\\Zelvaton\\Shell\\Open\\Command";
    using TState = TAssociationState;
    // A key paired with an empty optional is created without a default value, which the check must
    // tell apart from a key that does not exist.
    struct TCase {
        const char* What;
        std::vector<std::pair<std::string, std::optional<std::string>>> Keys;  // key, default value
        TState State;
        std::string Found;
    };
    const std::vector<TCase> cases = {
        {"empty registry", {}, TState::NotAssociated, ""},
        {"extension key only", {{ext, "Zelvaton"}}, TState::NotAssociated, ""},
        {"command key only", {{cmd, ours}}, TState::NotAssociated, ""},
        {"no command key",
         {{ext, "Zelvaton"}, {"Software\\Classes\\Zelvaton\\Shell\\Open", "&Open"}},
         TState::NotAssociated,
         ""},
        {"this copy", {{ext, "Zelvaton"}, {cmd, ours}}, TState::ThisCopy, program},
        {"this copy; nothing else is looked at", {{ext, "Other"}, {cmd, ours}}, TState::ThisCopy, program},
        {"key names in other letter case",
         {{"SOFTWARE\\classes\\.ZVPROJ", std::nullopt},
          {"software\\CLASSES\\zelvaton\\shell\\open\\command", ours}},
         TState::ThisCopy,
         program},
        {"another copy",
         {{ext, "Zelvaton"}, {cmd, "\"/opt/zv/zelvaton\" \"%1\""}},
         TState::OtherCopy,
         "/opt/zv/zelvaton"},
        {"same path in other letter case",
         {{ext, "Zelvaton"}, {cmd, "\"/home/u/zelvaton/Zelvaton\" \"%1\""}},
         TState::OtherCopy,
         "/home/u/zelvaton/Zelvaton"},
        {"command without quotes",
         {{ext, "Zelvaton"}, {cmd, "/home/u/Zelvaton/zelvaton %1"}},
         TState::OtherCopy,
         "home/u/Zelvaton/zelva"},
        {"command key without a value", {{ext, "Zelvaton"}, {cmd, std::nullopt}}, TState::OtherCopy, ""},
        {"command shorter than seven characters",
         {{ext, "Zelvaton"}, {cmd, "\"%1\""}},
         TState::OtherCopy,
         ""},
        {"non-ASCII path",
         {{ext, "Zelvaton"}, {cmd, "\"/home/u/Звук/zelvaton\" \"%1\""}},
         TState::OtherCopy,
         "/home/u/Звук/zelvaton"},
        {"non-ASCII first and last characters are cut whole",
         {{ext, "Zelvaton"}, {cmd, "Ж/opt/zv\" \"%1ж"}},
         TState::OtherCopy,
         "/opt/zv"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Both folders are cleared because a case that finds this copy writes into them, and the
        // next case may expect to find no data folder.
        fs::remove_all(folders_.ConfigHome);
        fs::remove_all(folders_.DataHome);
        TUserRegistry reg;
        for (const auto& [key, value] : c.Keys) {
            reg.CreateKey(key);
            if (value) {
                reg.WriteString(key, "", *value);
            }
        }
        SaveStore(reg);
        // The exact bytes are kept, since a check that finds no association or another copy's must
        // not even rewrite the store with equal content.
        const std::string before = ReadText(StoreFile()).value();

        const TAssociationCheck check = CheckAssociation(program, folders_);
        EXPECT_EQ(check.State, c.State);
        EXPECT_EQ(check.FoundPath, c.Found);
        // Checking is not a pure read: on finding this copy it writes the association again. No
        // case supplies the icon key, so its presence afterwards can come only from that.
        if (c.State == TState::ThisCopy) {
            // Written again: the whole table is there, and so is the desktop entry.
            EXPECT_EQ(Store().ReadString("Software\\Classes\\Zelvaton\\DefaultIcon"), program + ",1");
            EXPECT_TRUE(fs::exists(DesktopEntry()));
        } else {
            EXPECT_EQ(ReadText(StoreFile()), before);
            EXPECT_FALSE(fs::exists(folders_.DataHome));
        }
    }
}

// Quotes inside the path are not escaped in the command value. They survive because the path is
// cut out by position and not by looking for the next quote; "/x" is a very short path that still
// has to come back whole.
TEST_F(FileAssociationTest, PathsWithQuotesRoundTripThroughTheCommandValue) {
    for (const std::string& program :
         std::vector<std::string>{"/opt/a \"b\"/zelvaton", "/opt/ends with quote\"", "/x"}) {
        WriteAssociation(program, folders_);
        const TAssociationCheck check = CheckAssociation(program, folders_);
        EXPECT_EQ(check.State, TAssociationState::ThisCopy) << program;
        EXPECT_EQ(check.FoundPath, program);
    }
}

TEST_F(FileAssociationTest, AnotherCopyIsReportedUntilItTakesTheAssociationOver) {
    const std::string first = "/opt/first/zelvaton";
    const std::string second = "/home/u/second/zelvaton";
    const std::string file = "/tmp/p.zvproj";
    WriteAssociation(first, folders_);

    // Looking with the second copy only reports the first. The launch line checked below still
    // starts the first, so the takeover happens at the explicit write and not here.
    const TAssociationCheck seen = CheckAssociation(second, folders_);
    EXPECT_EQ(seen.State, TAssociationState::OtherCopy);
    EXPECT_EQ(seen.FoundPath, first);
    EXPECT_EQ(LaunchArgv(ExecLine().value(), file), (std::vector<std::string>{first, file}));

    WriteAssociation(second, folders_);
    EXPECT_EQ(CheckAssociation(second, folders_).State, TAssociationState::ThisCopy);
    // After the takeover the roles are swapped: the first copy is now the one that finds a
    // stranger.
    const TAssociationCheck old = CheckAssociation(first, folders_);
    EXPECT_EQ(old.State, TAssociationState::OtherCopy);
    EXPECT_EQ(old.FoundPath, second);
    EXPECT_EQ(LaunchArgv(ExecLine().value(), file), (std::vector<std::string>{second, file}));
}

TEST_F(FileAssociationTest, RemoveDeletesBothKeysWithAllSubkeysAndTheDesktopFiles) {
    // Neighbours whose names start like the two deleted keys, to show that deletion goes by whole
    // path parts.
    TUserRegistry other;
    for (const char* key :
         {"Software\\Classes\\.txt", "Software\\Classes\\.zvproj2", "Software\\Classes\\Zelvaton2",
          "Software\\Classes\\Zelvaton.Old\\Shell", "Software\\Other"}) {
        other.WriteString(key, "", "kept");
    }
    SaveStore(other);
    WriteAssociation("/opt/zv/zelvaton", folders_);
    // Adds subkeys that writing the association does not create, one under each of the two keys.
    // They have to disappear as well, so removal cannot work from a list of what was written.
    TUserRegistry extended = Store();
    extended.WriteString("Software\\Classes\\Zelvaton\\Shell\\Edit\\Command", "", "editor");
    extended.WriteString("Software\\Classes\\.zvproj\\OpenWithProgids", "Zelvaton", "");
    SaveStore(extended);

    RemoveAssociation(folders_);

    const std::vector<std::string> keys = Store().Keys();
    // Compared as a set, so the order of the keys plays no part in this test.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()),
              (std::set<std::string>{"Software", "Software\\Classes", "Software\\Classes\\.txt",
                                     "Software\\Classes\\.zvproj2", "Software\\Classes\\Zelvaton2",
                                     "Software\\Classes\\Zelvaton.Old",
                                     "Software\\Classes\\Zelvaton.Old\\Shell", "Software\\Other"}));
    EXPECT_EQ(Store().ReadString("Software\\Classes\\Zelvaton.Old\\Shell"), "kept");
    EXPECT_FALSE(fs::exists(DesktopEntry()));
    EXPECT_FALSE(fs::exists(MimePackage()));
    EXPECT_FALSE(fs::exists(MimeIcon()));
    EXPECT_EQ(CheckAssociation("/opt/zv/zelvaton", folders_).State, TAssociationState::NotAssociated);
}

TEST_F(FileAssociationTest, RemoveWithoutAnAssociationChangesNothing) {
    // With no store on disk, removal must not create an empty one.
    RemoveAssociation(folders_);
    EXPECT_FALSE(fs::exists(StoreFile()));

    TUserRegistry other;
    other.WriteString("Software\\Classes\\.txt", "", "txtfile");
    SaveStore(other);
    const auto before = ReadText(StoreFile());
    RemoveAssociation(folders_);
    EXPECT_EQ(ReadText(StoreFile()), before);
}

// Checks the launch line by its effect: whatever the path contains, undoing the escapes, the
// quotes and the field codes must give back exactly the program and the file. Every path
// overwrites the entry of the one before.
TEST_F(FileAssociationTest, DesktopEntryStartsTheProgramWithTheOpenedFile) {
    const std::string file = "/home/u/My Projects/room 1.zvproj";
    for (const std::string& program : std::vector<std::string>{
             "/opt/Zelvaton/zelvaton",
             "/home/user/My Programs/zelvaton",
             " /leading and trailing space ",
             "/opt/\"quoted\"/zelvaton",
             "/opt/it's/zelvaton",
             "/opt/$HOME/${PATH}/zelvaton",
             "/opt/back\\slash\\\\double/zelvaton",
             "/opt/ends with backslash\\",
             "/opt/`id`/$(id)/zelvaton",
             "/opt/a;b&c|d<e>f*g?h#i(j)k~l=m/zelvaton",
             "/opt/tab\tnew\nline\rcr/zelvaton",
             "/opt/Звук и свет/zelvaton",
         }) {
        SCOPED_TRACE(program);
        WriteAssociation(program, folders_);
        const auto exec = ExecLine();
        ASSERT_TRUE(exec.has_value());
        EXPECT_EQ(LaunchArgv(*exec, file), (std::vector<std::string>{program, file})) << *exec;
    }
}

// Fixes the exact text, where the test above checks only its meaning. Two layers apply in turn:
// quoting turns a backslash into two and a dollar sign into backslash-dollar, then the string
// escapes double every backslash, giving four and two. A line break needs only the second layer
// and becomes \n.
TEST_F(FileAssociationTest, ExecLineUsesTheDesktopEntryQuoting) {
    // Literal backslash: four in the file; dollar, quote and backquote: two backslashes before them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/zelvaton", R"("/opt/zelvaton" %f)"},
        {"/opt/my app/zelvaton", R"("/opt/my app/zelvaton" %f)"},
        {R"(/opt/a\b)", R"("/opt/a\\\\b" %f)"},
        {"/opt/$HOME", R"("/opt/\\$HOME" %f)"},
        {R"(/opt/"q"`c`)", R"("/opt/\\"q\\"\\`c\\`" %f)"},
        {"/opt/a\nb", R"("/opt/a\nb" %f)"},
    };
    for (const auto& [program, line] : cases) {
        WriteAssociation(program, folders_);
        EXPECT_EQ(ExecLine(), line) << program;
    }
    // Reads the entry left by the last case of the loop.
    const std::vector<std::string> entry = Lines(ReadText(DesktopEntry()).value());
    ASSERT_FALSE(entry.empty());
    EXPECT_EQ(entry.front(), "[Desktop Entry]");
    for (const char* line : {"Type=Application", "MimeType=application/x-zvproj;"}) {
        EXPECT_NE(std::find(entry.begin(), entry.end(), line), entry.end()) << line;
    }
}

TEST_F(FileAssociationTest, PathThatNoDesktopEntryCanHoldGetsNone) {
    // A control character, bytes that are not UTF-8, a two-byte character cut after its first
    // byte, and a NUL, which the s suffix keeps inside the string.
    for (const std::string& program :
         {std::string("/opt/bell\a/zelvaton"), std::string("/opt/\xff\xfe/zelvaton"),
          std::string("/opt/cut\xd0"), "/opt/nul\0x"s}) {
        SCOPED_TRACE(program);
        // Starts each round from a working entry, so that its absence later means it was deleted
        // and not merely never written.
        WriteAssociation("/opt/good/zelvaton", folders_);
        ASSERT_TRUE(fs::exists(DesktopEntry()));

        WriteAssociation(program, folders_);
        // The registry records this copy; the earlier desktop entry, naming another, is gone.
        EXPECT_EQ(CheckAssociation(program, folders_).State, TAssociationState::ThisCopy);
        EXPECT_FALSE(fs::exists(DesktopEntry()));
        // The description of the file type does not depend on the program path, so it stays in
        // place.
        EXPECT_TRUE(fs::exists(MimePackage()));
    }
}

// Desktops do not agree on a percent sign in the launch line: such a path is refused before
// anything changes, so the check box never claims an association that cannot launch.
TEST_F(FileAssociationTest, APercentInTheProgramPathIsRefused) {
    // The sign is refused wherever it stands: before a slash, as part of what looks like a field
    // code, and as the last character.
    for (const std::string& program : {"/opt/100%/zelvaton"s, "/opt/%f/zelvaton"s, "/opt/zv%"s}) {
        SCOPED_TRACE(program);
        try {
            WriteAssociation(program, folders_);
            ADD_FAILURE() << "associated";
        } catch (const TRegistryError& e) {
            // The message is the fixed text, a line break and the path that was refused.
            EXPECT_EQ(std::string(e.what()), str::AssocPercentInPath + std::string(str::LineBreak) + program);
        }
        // Neither the store nor the data folder has come into being, so the refusal comes before
        // the first write.
        EXPECT_FALSE(fs::exists(StoreFile()));
        EXPECT_FALSE(fs::exists(folders_.DataHome));
        EXPECT_EQ(DesktopExecValue(program), std::nullopt);
    }
}

// A store that cannot be parsed makes the start-up check fail, but a change repairs it: the
// broken text is kept beside the store, which is written anew.
TEST_F(FileAssociationTest, ADamagedStoreIsRepairedByAChange) {
    const std::string garbage = "garbage\n[Software\n";
    // Both kinds of change go through the same steps. The lambdas capture nothing, which is what
    // lets them be stored as plain function pointers.
    const struct {
        const char* what;
        void (*change)(const TAssociationFolders&);
        TAssociationState after;
    } cases[] = {
        {"write", [](const TAssociationFolders& f) { WriteAssociation("/opt/zv/zelvaton", f); },
         TAssociationState::ThisCopy},
        {"remove", [](const TAssociationFolders& f) { RemoveAssociation(f); },
         TAssociationState::NotAssociated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(StoreFile(), garbage);
        // Drops the copy kept by the previous round; otherwise the comparison below could pass on
        // that old file. Nothing happens if there is none.
        fs::remove(StoreFile().string() + ".broken");
        // The check itself must not repair anything: it throws and leaves the text for the change
        // that follows.
        EXPECT_THROW(CheckAssociation("/opt/zv/zelvaton", folders_), TRegistryError);
        ASSERT_NO_THROW(c.change(folders_));
        EXPECT_EQ(ReadText(StoreFile().string() + ".broken"), garbage);
        EXPECT_EQ(CheckAssociation("/opt/zv/zelvaton", folders_).State, c.after);
    }
}

TEST_F(FileAssociationTest, DesktopDatabasesAreRefreshedWithPlainArgumentVectors) {
    // Shell syntax in the folder name stays part of the one argument.
    folders_.DataHome = root_ / "da ta 'q' \"dq\" $(touch x) `y` ;&|\\ %f\nline";
    // The recorders stand in for the real tools and have to be in place before the association is
    // written. The folder name above holds spaces, quotes, shell syntax and a line break, so a
    // command line put together for a shell would be recorded as something other than one
    // argument.
    InstallRecorder("update-mime-database");
    InstallRecorder("update-desktop-database");
    const std::vector<std::vector<std::string>> mime = {{(folders_.DataHome / "mime").string()}};
    const std::vector<std::vector<std::string>> apps = {{(folders_.DataHome / "applications").string()}};

    WriteAssociation("/opt/zv/zelvaton", folders_);
    // The comparison covers the number of runs too: one per program for a write, each with a
    // single folder as its argument. The MIME tool gets the mime folder, not the packages folder
    // inside it.
    EXPECT_EQ(Runs("update-mime-database"), mime);
    EXPECT_EQ(Runs("update-desktop-database"), apps);
    EXPECT_TRUE(fs::exists(folders_.DataHome / "applications" / "zelvaton.desktop"));

    // The recorders append, so the logs are cleared to see the runs of the removal alone.
    fs::remove(bin_ / "update-mime-database.argv");
    fs::remove(bin_ / "update-desktop-database.argv");
    RemoveAssociation(folders_);
    EXPECT_EQ(Runs("update-mime-database"), mime);
    EXPECT_EQ(Runs("update-desktop-database"), apps);
}

TEST_F(FileAssociationTest, MissingOrFailingRefreshProgramsDoNotMatter) {
    struct TCase {
        const char* What;
        // Covers three ways to fail: no program to start, an exit status other than zero, and a
        // script that kills its own shell and so leaves no exit status.
        std::optional<std::string> Body;  // script of both programs; nothing: not installed
    };
    const std::vector<TCase> cases = {
        {"not installed", std::nullopt},
        {"failing", "exit 3\n"},
        {"killed", "kill -9 $$\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        for (const char* program : {"update-mime-database", "update-desktop-database"}) {
            // Takes away the script of the previous case, so that "not installed" is true whatever
            // the order of the cases.
            fs::remove(bin_ / program);
            if (c.Body) {
                InstallScript(program, *c.Body);
            }
        }
        EXPECT_NO_THROW(WriteAssociation("/opt/zv/zelvaton", folders_));
        EXPECT_TRUE(fs::exists(DesktopEntry()));
        EXPECT_TRUE(fs::exists(MimePackage()));
        EXPECT_TRUE(fs::exists(MimeIcon()));
        // Removal runs the same programs and has to finish its work in spite of them too.
        EXPECT_NO_THROW(RemoveAssociation(folders_));
        EXPECT_FALSE(fs::exists(DesktopEntry()));
    }
}

TEST_F(FileAssociationTest, UnwritableFoldersAreReported) {
    // A regular file where a folder is needed stops the write for every user, while missing
    // permissions would not stop root.
    WriteText(root_ / "plain file", "x");
    TAssociationFolders blockedConfig = folders_;
    blockedConfig.ConfigHome = root_ / "plain file";
    EXPECT_THROW(WriteAssociation("/opt/zv/zelvaton", blockedConfig), TRegistryError);

    TAssociationFolders blockedData = folders_;
    blockedData.DataHome = root_ / "plain file";
    EXPECT_THROW(WriteAssociation("/opt/zv/zelvaton", blockedData), TRegistryError);

    // Overwrites whatever the attempts above left in the store; a damaged store is reported by the
    // check as an error, not as a missing association.
    WriteText(StoreFile(), "garbage\n");
    EXPECT_THROW(CheckAssociation("/opt/zv/zelvaton", folders_), TRegistryError);
}

TEST_F(FileAssociationTest, InstalledDesktopToolsAcceptTheFiles) {
    // Searches the saved PATH, as the current one leads only to the test's own folder.
    const auto mimeTool = FindOnPath(originalPath_, "update-mime-database");
    const auto appsTool = FindOnPath(originalPath_, "update-desktop-database");
    const auto validator = FindOnPath(originalPath_, "desktop-file-validate");
    if (!mimeTool && !appsTool && !validator) {
        GTEST_SKIP() << "no desktop database tools installed";
    }
    // The guard from SetUp is destroyed first, which restores the real PATH, and only then does
    // the new one take its note of the old value. TearDown therefore still ends with the right
    // PATH.
    path_.emplace("PATH", originalPath_);
    TEnvGuard dataHome("XDG_DATA_HOME", folders_.DataHome.string());  // where the tools expect it
    // Space, dollar sign and quotes in the path make the validator judge the difficult part of the
    // quoting.
    WriteAssociation("/opt/My Zelvaton/zel$vaton \"1\"", folders_);

    if (mimeTool) {
        const auto globs = ReadText(folders_.DataHome / "mime" / "globs2");
        ASSERT_TRUE(globs.has_value());
        // Lines of globs2 begin with a weight. The search text starts at the colon after it, so
        // the test does not depend on that number.
        EXPECT_NE(globs->find(":application/x-zvproj:*.zvproj"), std::string::npos) << *globs;
        const auto icons = ReadText(folders_.DataHome / "mime" / "icons");
        ASSERT_TRUE(icons.has_value());
        EXPECT_NE(icons->find("application/x-zvproj:application-x-zvproj"), std::string::npos) << *icons;
    }
    if (appsTool) {
        const auto cache = ReadText(folders_.DataHome / "applications" / "mimeinfo.cache");
        ASSERT_TRUE(cache.has_value());
        EXPECT_NE(cache->find("application/x-zvproj=zelvaton.desktop;"), std::string::npos) << *cache;
    }
    if (validator) {
        // The validator's exit status is zero only if it found no error in the entry; -1 from the
        // helper, when it cannot run, fails here too.
        EXPECT_EQ(RunProgram({validator->string(), DesktopEntry().string()}), 0);
    }

    RemoveAssociation(folders_);
    if (mimeTool) {
        // After removal the tool may have left the file without this type or have left no file at
        // all; an empty text in its place makes both pass.
        EXPECT_EQ(ReadText(folders_.DataHome / "mime" / "globs2").value_or("").find("application/x-zvproj"),
                  std::string::npos);
    }
}

TEST(FileAssociationTextTest, OtherCopyQuestionHasItsFiveLines) {
    // The line ends are \n\r, in that order, and have to match exactly. They separate five lines,
    // with none after the last. The fourth line is split over two literals here but is one line in
    // the message.
    EXPECT_EQ(OtherCopyQuestion("/opt/old copy/zelvaton"),
              "Предупреждение:\n\r"
              "Обнаружены файловые ассоциации, принадлежащие другой копии Zelvaton:\n\r"
              "/opt/old copy/zelvaton\n\r"
              "Если Вы хотите чтобы проекты Zelvaton *.zvproj открывались настоящей копией программы, "
              "необходимо обновить файловые ассоциации.\n\r"
              "Обновить файловые ассоциации?");
}

}  // namespace
}  // namespace zv
