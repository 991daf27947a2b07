/*
 * Lets libsndfile treat a byte vector as a file. The callbacks receive one TSoundMemory as user
 * data and share its position, so reads, writes and seeks move a single cursor. The vector is only
 * referenced, so it must outlive the open sound file.
 */
#include "formats/sound_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zv {

namespace {

sf_count_t MemoryLength(void* user) {
    return static_cast<sf_count_t>(static_cast<TSoundMemory*>(user)->Bytes.size());
}

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<TSoundMemory*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? f->Position
                            : whence == SEEK_END ? static_cast<sf_count_t>(f->Bytes.size())
                                                 : 0;
    // A target before the start is refused and the position stays; one past the end is accepted.
    if (base + offset < 0) {
        return -1;
    }
    f->Position = base + offset;
    return f->Position;
}

sf_count_t MemoryRead(void* to, sf_count_t count, void* user) {
    auto* f = static_cast<TSoundMemory*>(user);
    const auto size = static_cast<sf_count_t>(f->Bytes.size());
    // With 10 bytes and position 8, a request for 5 gives 2. Past the end the remainder is
    // negative and becomes 0.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - f->Position));
    if (n > 0) {
        std::memcpy(to, f->Bytes.data() + f->Position, static_cast<std::size_t>(n));
    }
    f->Position += n;
    return n;
}

sf_count_t MemoryWrite(const void* from, sf_count_t count, void* user) {
    auto* f = static_cast<TSoundMemory*>(user);
    if (count <= 0) {
        return 0;
    }
    const auto end = static_cast<std::size_t>(f->Position + count);
    if (end > f->Bytes.size()) {
        // Growing zero-fills any gap left by a seek past the end.
        f->Bytes.resize(end);
    }
    std::memcpy(f->Bytes.data() + f->Position, from, static_cast<std::size_t>(count));
    f->Position += count;
    return count;
}

sf_count_t MemoryTell(void* user) {
    return static_cast<TSoundMemory*>(user)->Position;
}

}  // namespace

SF_VIRTUAL_IO SoundMemoryIo() {
    return SF_VIRTUAL_IO{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
}

}  // namespace zv
