// The files a writer may be given, shared by the tests of the batch tool's and the window's writers:
// a private file, a symbolic link, hard links, a write-protected file, a device node, a failing
// write and a full disk; and the run of one writer over all of them.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "service/safe_write.h"

namespace zv::testing {

struct TWriteScene {
    const char* What;
    // Prepares the folder and returns the path the writer is given (empty: the scene cannot be made here).
    std::function<std::filesystem::path(const std::filesystem::path&)> Prepare;
    bool Written;  // else refused with a message naming the file
    std::function<void(const std::filesystem::path&)> Check;
    TSafeWriteFunction Write = nullptr;
    bool NeedsSmallDisk = false;
};

namespace write_scenes {

inline std::string Text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline mode_t Mode(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode;
}

inline const std::string Old = "old contents\n";

inline void WriteOld(const std::filesystem::path& p, mode_t m) {
    std::ofstream(p, std::ios::binary) << Old;
    ::chmod(p.c_str(), m);
}

// Fills a file system until no byte fits.
inline void FillUp(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    const std::string block(4096, 'f');
    for (int i = 0; i < 100000 && out; ++i) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        out.flush();
    }
}

inline long FailingWrite(int, const void*, std::size_t) {
    errno = EIO;
    return -1;
}

}  // namespace write_scenes

// Every scene. `deviceWritten`: the writer writes into a device node it is given (the batch tool's
// results go to standard output or a pipe that way) instead of refusing it; either way the node stays.
inline std::vector<TWriteScene> WriteScenes(bool deviceWritten) {
    namespace fs = std::filesystem;
    using namespace write_scenes;
    return {
        {"a private file stays private",
         [](const fs::path& d) {
             WriteOld(d / "out", 0600);
             return d / "out";
         },
         true,
         [](const fs::path& d) {
             EXPECT_NE(Text(d / "out"), Old);
             EXPECT_EQ(Mode(d / "out") & 07777, 0600u);
         }},
        {"a symbolic link keeps pointing at its target",
         [](const fs::path& d) {
             WriteOld(d / "target", 0640);
             fs::create_symlink("target", d / "out");
             return d / "out";
         },
         true,
         [](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "out"));
             EXPECT_NE(Text(d / "target"), Old);
             EXPECT_EQ(Mode(d / "target") & 07777, 0640u);
         }},
        {"hard links stay one file",
         [](const fs::path& d) {
             WriteOld(d / "out", 0644);
             fs::create_hard_link(d / "out", d / "other");
             return d / "out";
         },
         true,
         [](const fs::path& d) {
             EXPECT_NE(Text(d / "other"), Old);
             EXPECT_EQ(fs::hard_link_count(d / "out"), 2u);
         }},
        {"a write-protected file is refused and kept",
         [](const fs::path& d) {
             WriteOld(d / "out", 0444);
             return d / "out";
         },
         false,
         [](const fs::path& d) {
             EXPECT_EQ(Text(d / "out"), Old);
             EXPECT_EQ(Mode(d / "out") & 07777, 0444u);
         }},
        {deviceWritten ? "a device node is written to or refused, never replaced"
                       : "a device node is refused and stays a device",
         [](const fs::path& d) {
             if (::mknod((d / "out").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
                 return fs::path();  // no right to make device nodes here
             }
             return d / "out";
         },
         deviceWritten, [](const fs::path& d) { EXPECT_TRUE(S_ISCHR(Mode(d / "out"))); }},
        {"a failing write keeps the old contents",
         [](const fs::path& d) {
             WriteOld(d / "out", 0644);
             return d / "out";
         },
         false, [](const fs::path& d) { EXPECT_EQ(Text(d / "out"), Old); }, FailingWrite},
        {"a full disk keeps the old contents",
         [](const fs::path& d) {
             WriteOld(d / "out", 0644);
             FillUp(d / "filler");
             return d / "out";
         },
         false, [](const fs::path& d) { EXPECT_EQ(Text(d / "out"), Old); }, nullptr, true},
    };
}

// Runs `write(path, scene)` for each scene in a fresh folder under `root` (the full disk on a small
// tmpfs mounted there, skipped where none can be mounted), with the scene's write function in the
// safe writer; then checks the scene and that no file was left beside the target. `write` checks
// whether the writer wrote or refused as the scene says.
inline void RunWriteScenes(const std::filesystem::path& root, const std::vector<TWriteScene>& scenes,
                           const std::function<void(const std::string&, const TWriteScene&)>& write) {
    namespace fs = std::filesystem;
    const fs::path disk = root / "disk";
    fs::create_directories(disk);
    const bool small = ::mount("zv_small", disk.c_str(), "tmpfs", 0, "size=256k") == 0;
    struct Unmount {
        fs::path At;
        bool Mounted;
        ~Unmount() {
            if (Mounted) {
                ::umount2(At.c_str(), MNT_DETACH);
            }
        }
    } unmount{disk, small};
    const auto names = [](const fs::path& d) {
        std::vector<std::string> list;
        for (const auto& e : fs::directory_iterator(d)) {
            list.push_back(e.path().filename().string());
        }
        std::sort(list.begin(), list.end());
        return list;
    };
    for (const TWriteScene& s : scenes) {
        SCOPED_TRACE(s.What);
        if (s.NeedsSmallDisk && !small) {
            continue;  // no small file system can be mounted here
        }
        const fs::path d = s.NeedsSmallDisk ? disk : root / "scene";
        fs::create_directories(d);
        for (const auto& e : fs::directory_iterator(d)) {
            fs::remove_all(e.path());
        }
        const fs::path path = s.Prepare(d);
        if (path.empty()) {
            continue;
        }
        const std::vector<std::string> before = names(d);
        SetSafeWriteFunction(s.Write);
        write(path.string(), s);
        SetSafeWriteFunction(nullptr);
        s.Check(d);
        EXPECT_EQ(names(d), before) << "a file was left beside the target";
    }
}

}  // namespace zv::testing
