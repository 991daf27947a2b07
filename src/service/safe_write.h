// Replacing a user's file with new contents without losing it: the file stays what it was (a
// symbolic link keeps pointing at its target, which receives the contents; the mode, owner and
// hard links are kept), and a failure leaves the old contents in place.
//
// The usual way writes a short-named new file in the target's folder, syncs it and renames it over
// the target, then syncs the folder. When that cannot keep the file what it was (several hard
// links) or cannot be done (no new file can be created in the folder), the bytes, complete in
// memory, are written into the file itself after its space has been reserved, so a full disk is
// found before anything changes. Paths are bytes; no Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace zv {

enum class TWriteStatus {
    Written,
    NotAFile,        // the path names a folder, a device, a FIFO or a socket: nothing changed
    WriteProtected,  // the file has no write permission for the user: nothing changed
    CannotCreate,    // the file does not exist and cannot be created (missing or closed folder)
    WriteFailed,     // writing failed (Error tells why, ENOSPC for a full disk); the old contents stay
};

struct TSafeWriteResult {
    TWriteStatus Status = TWriteStatus::Written;
    int Error = 0;  // the errno of the failure, 0 when Written
};

// How the bytes go into an open file descriptor: ::write unless a test installed a replacement
// (one that stops part-way, as a full disk does). Same contract as ::write.
using TSafeWriteFunction = long (*)(int fd, const void* data, std::size_t size);
// Installs `write` for the following writes; nullptr restores ::write. Not thread-safe: tests only.
void SetSafeWriteFunction(TSafeWriteFunction write);

// Replaces the contents of `path` (following symbolic links) by `bytes`, or creates it with the
// usual mode for new files.
TSafeWriteResult WriteFileSafely(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace zv
