// Reading a user's file whole without ever waiting: the measurement files and the impulse
// response sound files are read through it. Standard C++ and POSIX; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv {

// Why a file's bytes were not read.
enum class TFileReadFault {
    None,
    Missing,     // there is no file of that name
    Unreadable,  // it cannot be opened or read (Error tells why)
    NotAFile,    // a folder, a device, a FIFO or a socket: refused without reading
    TooLarge,    // more bytes than the reader takes
};

struct TFileRead {
    TFileReadFault Fault = TFileReadFault::None;
    int Error = 0;  // errno of Missing (ENOENT), Unreadable, and NotAFile (EISDIR for a folder, else EINVAL)
    std::vector<std::uint8_t> Bytes;  // filled only when Fault is None
    bool Ok() const { return Fault == TFileReadFault::None; }
};

// The bytes of the regular file at `path`, at most maxBytes of them. The path is looked at before
// it is opened (opening a device may already do something, and a FIFO without a writer would make
// a read wait for ever), opened without blocking, and looked at again once open, in case it was
// replaced between the two.
TFileRead ReadRegularFile(const std::string& path, std::size_t maxBytes);

}  // namespace zv
