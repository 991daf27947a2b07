/*
 * Reads a regular file into memory under a size limit and reports each failure as a fault with its
 * errno. The path is checked first, then the open descriptor, and the limit is applied both to the
 * reported size and to the bytes that arrive.
 */
#include "formats/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zv {
namespace {

// Bytes stays empty in the result, so a failure part way through drops what was read.
TFileRead Fault(TFileReadFault fault, int error) {
    TFileRead r;
    r.Fault = fault;
    r.Error = error;
    return r;
}

TFileRead OpenFault(int error) {
    return Fault(error == ENOENT ? TFileReadFault::Missing : TFileReadFault::Unreadable, error);
}

TFileRead NotAFile(const struct stat& st) {
    return Fault(TFileReadFault::NotAFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
}

}  // namespace

TFileRead ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return OpenFault(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return NotAFile(st);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return OpenFault(errno);
    }
    // Closes the descriptor on every return below; the result, errno included, is built before the
    // close runs.
    struct Closer {
        int Fd;
        ~Closer() { ::close(Fd); }
    } closer{fd};
    // Asks about the opened file itself, whatever the path names by now.
    if (::fstat(fd, &st) != 0) {
        return Fault(TFileReadFault::Unreadable, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return NotAFile(st);
    }
    if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        return Fault(TFileReadFault::TooLarge, 0);
    }
    TFileRead r;
    r.Bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; try again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Fault(TFileReadFault::Unreadable, errno);
        }
        if (n == 0) {
            return r;
        }
        // A file of exactly maxBytes passes; one more byte is refused.
        if (r.Bytes.size() + static_cast<std::size_t>(n) > maxBytes) {  // grew while being read
            return Fault(TFileReadFault::TooLarge, 0);
        }
        r.Bytes.insert(r.Bytes.end(), buffer, buffer + n);
    }
}

}  // namespace zv
