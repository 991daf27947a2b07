/*
 * Reads, replaces and removes whole files, turning failures into a TRegistryError that starts with
 * the path concerned. Writing first creates the parent folders, then leaves the replacement to
 * WriteFileSafely and maps its status to a message, with the errno text for the statuses that have
 * no wording of their own. Reading and removing take a missing file as a normal outcome, told
 * apart by ENOENT.
 */
#include "service/store_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "service/file_association.h"
#include "service/safe_write.h"

namespace zv::store {

namespace fs = std::filesystem;

std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

[[noreturn]] void Fail(const fs::path& file, const std::string& what) {
    throw TRegistryError(file.string() + ": " + what);
}

void WriteWholeFile(const fs::path& path, std::string_view contents) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        Fail(path.parent_path(), ec.message());
    }
    const TSafeWriteResult r =
        WriteFileSafely(path, {reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()});
    switch (r.Status) {
        case TWriteStatus::Written:
            return;
        case TWriteStatus::NotAFile:
            Fail(path, "not a regular file");
        case TWriteStatus::WriteProtected:
            Fail(path, "write-protected");
        case TWriteStatus::CannotCreate:
        case TWriteStatus::WriteFailed:
            break;
    }
    Fail(path, ErrnoText(r.Error));
}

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
    // fread returns 0 at the end of the file and on an error alike, so ferror decides whether the
    // text is complete; it must be asked before fclose ends the use of f.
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

}  // namespace zv::store
