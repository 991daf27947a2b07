#include "service/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

namespace zv {
namespace {

namespace fs = std::filesystem;

long SystemWrite(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

TSafeWriteFunction WriteFunction = SystemWrite;

TSafeWriteResult Failed(TWriteStatus status, int error) {
    return {status, error};
}

// The file a write lands in: `path` with its symbolic links followed, also when the last link
// points at a file that does not exist yet.
bool ResolveLinks(fs::path& path, int& error) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return true;
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            error = errno;
            return false;
        }
        target.resize(static_cast<std::size_t>(n));
        const fs::path next(target);
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    error = ELOOP;
    return false;
}

// Writes all of `bytes` at the descriptor's position with `write`; 0 or the errno.
int WriteAll(int fd, std::span<const std::uint8_t> bytes, TSafeWriteFunction write = WriteFunction) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0 ? ENOSPC : errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The folder's entries reach the disk (the rename of a new file into it).
void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

fs::path FolderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// A new file with a short random name in `folder`, mode 0666 less the umask; -1 and errno when
// none can be created.
int CreateTemporary(const fs::path& folder, fs::path& temp) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[24];
        std::snprintf(name, sizeof name, ".zv%08llx.tmp",
                      static_cast<unsigned long long>(random() & 0xffffffffu));
        temp = folder / name;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// The whole contents of an open file; false on a read error.
bool ReadAll(int fd, std::vector<std::uint8_t>& bytes) {
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

// Writes through the file itself. Its space is reserved first, so a full disk is found before
// anything changes; should writing still fail, the old contents are put back.
TSafeWriteResult WriteInPlace(const fs::path& target, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return Failed(errno == EACCES ? TWriteStatus::WriteProtected : TWriteStatus::WriteFailed, errno);
    }
    std::vector<std::uint8_t> old;
    int error = ReadAll(fd, old) ? 0 : errno;
    if (error == 0 && !bytes.empty()) {
        error = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
        if (error == EOPNOTSUPP || error == EINVAL) {
            error = 0;  // the file system cannot reserve: write and see
        } else if (error != 0 && ::ftruncate(fd, static_cast<off_t>(old.size())) != 0) {
            error = errno;
        }
    }
    if (error == 0 && ::lseek(fd, 0, SEEK_SET) != 0) {
        error = errno;
    }
    if (error == 0) {
        std::span<const std::uint8_t> held = bytes;
        error = WriteAll(fd, bytes);
        if (error != 0 && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, old, SystemWrite) == 0) {
            held = old;
        }
        if (::ftruncate(fd, static_cast<off_t>(held.size())) != 0 && error == 0) {
            error = errno;
        }
    }
    if (::fsync(fd) != 0 && error == 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error == 0 ? TSafeWriteResult{} : Failed(TWriteStatus::WriteFailed, error);
}

}  // namespace

void SetSafeWriteFunction(TSafeWriteFunction write) {
    WriteFunction = write ? write : SystemWrite;
}

TSafeWriteResult WriteFileSafely(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::path target = path;
    int error = 0;
    if (!ResolveLinks(target, error)) {
        return Failed(TWriteStatus::CannotCreate, error);
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            return Failed(TWriteStatus::NotAFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        }
        // No write bit at all protects the file even from a user whom the system would let write.
        if (::access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0) {
            const int why = (st.st_mode & 0222) == 0 ? EACCES : errno;
            return Failed(why == EACCES ? TWriteStatus::WriteProtected : TWriteStatus::WriteFailed, why);
        }
        if (st.st_nlink > 1) {
            return WriteInPlace(target, bytes);  // a new file would split the links
        }
    } else if (errno != ENOENT) {
        return Failed(TWriteStatus::CannotCreate, errno);
    }

    const fs::path folder = FolderOf(target);
    fs::path temp;
    const int fd = CreateTemporary(folder, temp);
    if (fd < 0) {
        const int why = errno;
        if (exists && (why == EACCES || why == EPERM)) {
            return WriteInPlace(target, bytes);  // a folder the user may not write into
        }
        return Failed(exists ? TWriteStatus::WriteFailed : TWriteStatus::CannotCreate, why);
    }
    if (exists) {
        // Keep the owner where the system allows it, and the mode.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        }
        ::fchmod(fd, st.st_mode & 07777);
    }
    error = WriteAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    bool renameRefused = false;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
        renameRefused = error == EPERM || error == EACCES;  // a sticky folder, another user's file
    }
    if (error != 0) {
        ::unlink(temp.c_str());
        return exists && renameRefused ? WriteInPlace(target, bytes)
                                       : Failed(TWriteStatus::WriteFailed, error);
    }
    SyncFolder(folder);
    return {};
}

}  // namespace zv
