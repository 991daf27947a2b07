// Whole small files of the user's settings (the registry store, the desktop files): read and
// replaced safely, failures thrown as TRegistryError naming the file. Service-internal.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zv::store {

// The system's text for an errno value.
std::string ErrnoText(int error);

// Throws TRegistryError "file: what".
[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& what);

// Replaces the contents of `path` (creating its folder when missing) as WriteFileSafely does: a
// linked file stays linked, its mode stays, and a failure leaves the old contents.
void WriteWholeFile(const std::filesystem::path& path, std::string_view contents);

// Reads a whole file; nothing when it does not exist.
std::optional<std::string> ReadFileIfPresent(const std::filesystem::path& path);

void RemoveFileIfPresent(const std::filesystem::path& path);

// ASCII control characters, DEL included.
inline bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

}  // namespace zv::store
