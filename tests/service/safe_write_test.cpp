// Replacing a user's file: the file stays what it was, and a failure changes nothing.
#include "service/safe_write.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Every old text in the table is shorter than these 5000 bytes, so a leftover or a mix of old and
// new contents shows up in a plain comparison.
const Bytes NewBytes(5000, 0x5A);

// A file that is missing or cannot be opened reads as an empty string, with no error. Comparing
// with a non-empty text therefore also checks that the file exists.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of its statement, so the text is on file before the
// mode changes. That order lets a file be made with mode 0444, and setting the mode explicitly
// keeps the umask from trimming 0666 to 0644.
void WriteText(const fs::path& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, static_cast<fs::perms>(mode));
}

// Follows symbolic links, so it describes the target. If the call fails, the test is marked as
// failed and the caller gets a zeroed structure.
struct stat Stat(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Stops after half of what it is asked to write, then reports a full disk.
long WriteHalfThenFull(int fd, const void* data, std::size_t size) {
    // Half of one byte is zero, which would be a write without progress, so the error comes here.
    // A caller that retries with the remainder gets 2500 of 5000 bytes written, then 1250, and so
    // on until one byte is left and ENOSPC is returned.
    if (size < 2) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, size / 2);
}

class SafeWrite : public ::testing::Test {
  protected:
    // The process number and test name keep parallel runs apart. Removing the folder first clears
    // what an earlier process with the same number may have left.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zv_safe_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The mask is fixed because the expected modes depend on it: 0666 without the bits of 022
        // gives the 0644 expected of a new file. The previous mask is kept for TearDown.
        oldMask_ = ::umask(022);
    }
    void TearDown() override {
        SetSafeWriteFunction(nullptr);
        ::umask(oldMask_);
        std::error_code ec;
        // An ordinary user cannot delete entries from a folder with mode 0555, so the rights come
        // back before the removal. The error code absorbs the usual case in which the test made no
        // such folder.
        fs::permissions(dir_ / "closed", fs::perms::owner_all, ec);
        fs::remove_all(dir_);
    }

    // Names in the folder that the scene did not put there (a temporary file left behind).
    std::vector<std::string> Strays(const std::vector<std::string>& known) const {
        // Compares bare names at all depths, folders included, so callers must also list
        // subfolders and what lies inside them.
        std::vector<std::string> strays;
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end()) {
                strays.push_back(name);
            }
        }
        return strays;
    }

    fs::path dir_;
    mode_t oldMask_ = 022;
};

// Every case prepares the folder, names the path a save is given and checks the file afterwards.
TEST_F(SafeWrite, TheFileStaysWhatItWas) {
    const std::string newText(NewBytes.begin(), NewBytes.end());
    // The extension takes 7 bytes, so 248 letters bring the name to 255. A temporary name formed
    // by adding anything to this one would be too long for the file system.
    const std::string longName = std::string(255 - 7, 'n') + ".zvproj";  // the longest name there is
    // The scene runs first and returns the path to save to, while the check receives the folder,
    // so it can look at other names as well. The write function comes last so that cases using the
    // normal one can leave it out.
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path&)> scene;
        TWriteStatus status;
        int error;
        std::function<void(const fs::path&)> check;
        TSafeWriteFunction write = nullptr;
    };
    const Case cases[] = {
        {"a new file gets the usual mode", [](const fs::path& d) { return d / "new.zvproj"; },
         TWriteStatus::Written, 0,
         [&](const fs::path& d) {
             EXPECT_EQ(ReadText(d / "new.zvproj"), newText);
             // The mask 07777 drops the file type from st_mode and keeps the permission, set-id
             // and sticky bits.
             EXPECT_EQ(Stat(d / "new.zvproj").st_mode & 07777, 0644u);
         }},
        {"a private file stays private",
         [](const fs::path& d) {
             // Under the mask 022 a new file would get 0644, so finding 0600 afterwards shows that
             // the mode came from the old file.
             WriteText(d / "private.zvproj", "old", 0600);
             return d / "private.zvproj";
         },
         TWriteStatus::Written, 0,
         [&](const fs::path& d) {
             EXPECT_EQ(ReadText(d / "private.zvproj"), newText);
             EXPECT_EQ(Stat(d / "private.zvproj").st_mode & 07777, 0600u);
         }},
        {"a symbolic link keeps pointing at its target, which gets the contents",
         [](const fs::path& d) {
             fs::create_directory(d / "real");
             WriteText(d / "real" / "target.zvproj", "old", 0640);
             // A relative target is resolved from the folder holding the link, not from the
             // working directory. The second link points at this one, so the save has to follow
             // two steps.
             fs::create_symlink("real/target.zvproj", d / "link.zvproj");
             fs::create_symlink(d / "link.zvproj", d / "chain.zvproj");
             return d / "chain.zvproj";
         },
         TWriteStatus::Written, 0,
         [&](const fs::path& d) {
             // This test does not follow the link, so it fails if a regular file has taken the
             // link's place.
             EXPECT_TRUE(fs::is_symlink(d / "chain.zvproj"));
             EXPECT_TRUE(fs::is_symlink(d / "link.zvproj"));
             EXPECT_EQ(ReadText(d / "real" / "target.zvproj"), newText);
             EXPECT_EQ(Stat(d / "real" / "target.zvproj").st_mode & 07777, 0640u);
         }},
        {"a link to a file not yet there creates the file",
         [](const fs::path& d) {
             fs::create_symlink("later.zvproj", d / "dangling.zvproj");
             return d / "dangling.zvproj";
         },
         TWriteStatus::Written, 0,
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "dangling.zvproj"));
             EXPECT_EQ(ReadText(d / "later.zvproj"), newText);
         }},
        {"hard links stay one file",
         [](const fs::path& d) {
             WriteText(d / "one.zvproj", "old old old");
             fs::create_hard_link(d / "one.zvproj", d / "two.zvproj");
             return d / "one.zvproj";
         },
         TWriteStatus::Written, 0,
         [&](const fs::path& d) {
             // Read through the other name: renaming a new file over the first would leave the old
             // text here and give the two names different inode numbers.
             EXPECT_EQ(ReadText(d / "two.zvproj"), newText);
             EXPECT_EQ(Stat(d / "one.zvproj").st_ino, Stat(d / "two.zvproj").st_ino);
         }},
        {"a full disk while writing in place puts the old contents back",
         [](const fs::path& d) {
             WriteText(d / "one.zvproj", "old old old");
             fs::create_hard_link(d / "one.zvproj", d / "two.zvproj");
             return d / "one.zvproj";
         },
         TWriteStatus::WriteFailed, ENOSPC,
         [](const fs::path& d) {
             EXPECT_EQ(ReadText(d / "one.zvproj"), "old old old");
             EXPECT_EQ(Stat(d / "one.zvproj").st_nlink, 2u);
         },
         WriteHalfThenFull},
        {"a write-protected file is refused and kept",
         [](const fs::path& d) {
             // The superuser can open a file of mode 0444 for writing, so when the test runs as
             // root the expected refusal cannot come from a failed open; the mode itself has to
             // count.
             WriteText(d / "locked.zvproj", "old", 0444);
             return d / "locked.zvproj";
         },
         TWriteStatus::WriteProtected, EACCES,
         [](const fs::path& d) {
             EXPECT_EQ(ReadText(d / "locked.zvproj"), "old");
             EXPECT_EQ(Stat(d / "locked.zvproj").st_mode & 07777, 0444u);
         }},
        {"a file the user may write in a folder the user may not",
         [](const fs::path& d) {
             fs::create_directory(d / "closed");
             WriteText(d / "closed" / "open.zvproj", "old", 0666);
             // Closed after the file is in place, because an ordinary user could not create it
             // afterwards.
             fs::permissions(d / "closed", static_cast<fs::perms>(0555));
             return d / "closed" / "open.zvproj";
         },
         TWriteStatus::Written, 0,
         [&](const fs::path& d) {
             EXPECT_EQ(ReadText(d / "closed" / "open.zvproj"), newText);
             EXPECT_EQ(Stat(d / "closed" / "open.zvproj").st_mode & 07777, 0666u);
         }},
        {"a name of 255 bytes",
         [&](const fs::path& d) {
             WriteText(d / longName, "old");
             return d / longName;
         },
         TWriteStatus::Written, 0, [&](const fs::path& d) { EXPECT_EQ(ReadText(d / longName), newText); }},
        {"a folder is not a file",
         [](const fs::path& d) {
             fs::create_directory(d / "folder.zvproj");
             WriteText(d / "folder.zvproj" / "inside", "keep");
             return d / "folder.zvproj";
         },
         TWriteStatus::NotAFile, EISDIR,
         [](const fs::path& d) { EXPECT_EQ(ReadText(d / "folder.zvproj" / "inside"), "keep"); }},
        {"a FIFO is refused without waiting for a reader",
         [](const fs::path& d) {
             // A blocking open for writing would wait here with no reader, so a mistake would hang
             // the test instead of failing it.
             EXPECT_EQ(::mkfifo((d / "fifo.zvproj").c_str(), 0600), 0);
             return d / "fifo.zvproj";
         },
         TWriteStatus::NotAFile, EINVAL,
         [](const fs::path& d) { EXPECT_EQ(Stat(d / "fifo.zvproj").st_size, 0); }},
        {"a missing folder", [](const fs::path& d) { return d / "missing" / "room.zvproj"; },
         TWriteStatus::CannotCreate, ENOENT,
         [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "missing")); }},
        {"a full disk keeps the old file",
         [](const fs::path& d) {
             WriteText(d / "full.zvproj", "old", 0600);
             return d / "full.zvproj";
         },
         TWriteStatus::WriteFailed, ENOSPC,
         [](const fs::path& d) {
             EXPECT_EQ(ReadText(d / "full.zvproj"), "old");
             EXPECT_EQ(Stat(d / "full.zvproj").st_mode & 07777, 0600u);
         },
         WriteHalfThenFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path path = c.scene(dir_);
        // Taken after the scene and before the save, so whatever the save adds can be told apart
        // from what was prepared.
        std::vector<std::string> known;
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            known.push_back(e.path().filename().string());
        }
        // These two names are created by successful saves, not by a scene, so they have to be
        // allowed by hand.
        known.push_back("new.zvproj");
        known.push_back("later.zvproj");
        SetSafeWriteFunction(c.write);
        const TSafeWriteResult r = WriteFileSafely(path, NewBytes);
        // Reset before the checks, so that the failing writer cannot reach the next case.
        SetSafeWriteFunction(nullptr);
        EXPECT_EQ(r.Status, c.status);
        EXPECT_EQ(r.Error, c.error);
        c.check(dir_);
        EXPECT_EQ(Strays(known), std::vector<std::string>{}) << "a temporary file was left";
        std::error_code ec;
        // Without this, the removal at the start of the next round would throw for an ordinary
        // user after the closed-folder case.
        fs::permissions(dir_ / "closed", fs::perms::owner_all, ec);
    }
}

TEST_F(SafeWrite, TheOwnerIsKeptWhereTheSystemAllows) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser may give a file away";
    }
    const fs::path path = dir_ / "theirs.zvproj";
    WriteText(path, "old", 0640);
    // The user and group numbers differ from each other, so swapping them would be noticed.
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    ASSERT_EQ(WriteFileSafely(path, NewBytes).Status, TWriteStatus::Written);
    EXPECT_EQ(Stat(path).st_uid, 4321u);
    EXPECT_EQ(Stat(path).st_gid, 4322u);
    EXPECT_EQ(Stat(path).st_mode & 07777, 0640u);
}

// As a user without special rights (the superuser drops them in a child process): a file the
// user may write in a folder the user may not, or in a shared folder whose files only their
// owners may replace, is written in place; a file of someone else that the user may only read is
// refused.
TEST_F(SafeWrite, AnOrdinaryUserWritesInPlaceWhereNoNewFileCanBeMade) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs the superuser to become an ordinary user";
    }
    fs::create_directory(dir_ / "closed");
    WriteText(dir_ / "closed" / "open.zvproj", "old", 0666);
    WriteText(dir_ / "closed" / "theirs.zvproj", "old", 0644);
    fs::permissions(dir_ / "closed", static_cast<fs::perms>(0555));
    fs::create_directory(dir_ / "shared");
    WriteText(dir_ / "shared" / "open.zvproj", "old", 0666);
    // The sticky bit lets anyone create files here, but only the owner of a file or of the folder,
    // or the superuser, may rename or remove one. A temporary file can thus be made, yet not moved
    // over root's file.
    fs::permissions(dir_ / "shared", static_cast<fs::perms>(01777));
    // Giving up root cannot be undone, so it happens in a child; the parent stays root for the
    // checks and the cleanup.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Test failures recorded in the child would not reach the parent, so each failed step sets
        // a bit in the exit code: 5 means the closed and the shared folder both failed. The value
        // 100 lies outside the range 0 to 7 of these bits. Leaving through _exit also skips the
        // fixture's TearDown, which would delete the folder under the parent.
        int failures = 0;
        // The group must change first, since after setuid the process no longer has the right to
        // change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(100);
        }
        const TSafeWriteResult open = WriteFileSafely(dir_ / "closed" / "open.zvproj", NewBytes);
        failures |= open.Status == TWriteStatus::Written ? 0 : 1;
        const TSafeWriteResult theirs = WriteFileSafely(dir_ / "closed" / "theirs.zvproj", NewBytes);
        failures |= theirs.Status == TWriteStatus::WriteProtected && theirs.Error == EACCES ? 0 : 2;
        const TSafeWriteResult shared = WriteFileSafely(dir_ / "shared" / "open.zvproj", NewBytes);
        failures |= shared.Status == TWriteStatus::Written ? 0 : 4;
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read, so that case stops here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: closed folder, 2: not refused, 4: shared folder, 100: no ordinary user";
    EXPECT_TRUE(ReadText(dir_ / "shared" / "open.zvproj") == std::string(NewBytes.begin(), NewBytes.end()));
    // A replacement made by the child would belong to user 65534; owner 0 shows that the original
    // file was written in place.
    EXPECT_EQ(Stat(dir_ / "shared" / "open.zvproj").st_uid, 0u);
    EXPECT_EQ(Strays({"closed", "open.zvproj", "theirs.zvproj", "shared"}), std::vector<std::string>{});
    EXPECT_TRUE(ReadText(dir_ / "closed" / "open.zvproj") == std::string(NewBytes.begin(), NewBytes.end()));
    EXPECT_EQ(ReadText(dir_ / "closed" / "theirs.zvproj"), "old");
    EXPECT_EQ(Stat(dir_ / "closed" / "open.zvproj").st_mode & 07777, 0666u);
}

// A real full disk: a small memory file system, when this process may mount one.
TEST_F(SafeWrite, ARealFullDiskKeepsTheOldFile) {
    const fs::path mount = dir_ / "small";
    fs::create_directory(mount);
    if (::mount("zv_small", mount.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    // Unmounts on leaving the test body, also when an assertion returns early, and thus before
    // TearDown removes the folder. The detach flag lets this work even if something on the mount
    // is still busy.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mount};
    // The file system holds 65536 bytes: the old contents fit, while 70000 would not fit even if
    // the old file's space were freed.
    const Bytes old(20000, 'o');
    const Bytes big(70000, 'n');  // more than the whole file system
    struct Case {
        const char* what;
        bool hardLink;  // writes in place
    };
    for (const Case c : {Case{"replace", false}, Case{"in place", true}}) {
        SCOPED_TRACE(c.what);
        const fs::path path = mount / "room.zvproj";
        ASSERT_EQ(WriteFileSafely(path, old).Status, TWriteStatus::Written);
        // Linked after the first save, so that the failing save is the one that meets a file with
        // two names.
        if (c.hardLink) {
            fs::create_hard_link(path, mount / "other.zvproj");
        }
        const TSafeWriteResult r = WriteFileSafely(path, big);
        EXPECT_EQ(r.Status, TWriteStatus::WriteFailed);
        EXPECT_EQ(r.Error, ENOSPC);
        // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of bytes.
        EXPECT_TRUE(ReadText(path) == std::string(old.begin(), old.end()));
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(mount)) {
            names.push_back(e.path().filename().string());
        }
        // Directory order is unspecified, so the names are sorted before the exact comparison,
        // which notices missing names as well as extra ones.
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected =
            c.hardLink ? std::vector<std::string>{"other.zvproj", "room.zvproj"}
                       : std::vector<std::string>{"room.zvproj"};
        EXPECT_EQ(names, expected) << "a temporary file was left";
        // In the first round there is no such file, and remove then returns false without
        // throwing.
        fs::remove(mount / "other.zvproj");
    }
}

}  // namespace
}  // namespace zv
