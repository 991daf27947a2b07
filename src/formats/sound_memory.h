// A sound file held in memory, for libsndfile's virtual I/O: writers grow the bytes, readers read
// them (the safe writer and the file reader do the disk).
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <vector>

namespace zv {

struct TSoundMemory {
    std::vector<std::uint8_t>& Bytes;
    sf_count_t Position = 0;
};

// The callbacks over a TSoundMemory passed as sf_open_virtual's user data.
SF_VIRTUAL_IO SoundMemoryIo();

}  // namespace zv
