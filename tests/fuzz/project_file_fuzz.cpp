// libFuzzer target: the project file decoder on arbitrary bytes. Whatever the bytes, decoding must
// neither crash nor read outside the buffer, and a file it loads must be one the encoder can write
// again and decode to the same contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>

#include "service/project_file.h"

namespace {

bool SameBits(const zv::TRoomProject& a, const zv::TRoomProject& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    zv::TProjectLoadResult r = zv::DecodeProject(bytes);
    if (r.Status == zv::TLoadStatus::AskNewerVersion) {
        r = zv::DecodeProject(bytes, {.NewerVersionConfirmed = true});
    }
    if ((r.Status == zv::TLoadStatus::Loaded) != r.Data.has_value()) {
        std::abort();
    }
    if (!r.Data || !r.WallsStored()) {
        return 0;
    }
    const zv::TProjectFile& file = *r.Data;
    if (file.FreqResp && (file.FreqResp->FreqTable.empty() || file.FreqResp->FreqTable.size() > 1001)) {
        std::abort();  // the window copies the grid into its 1001-entry table
    }
    std::vector<std::uint8_t> again;
    try {
        again = zv::EncodeProject(file);
    } catch (const std::invalid_argument&) {
        std::abort();  // a loaded file must be consistent
    }
    const zv::TProjectLoadResult back = zv::DecodeProject(again);
    if (!back.Data || !SameBits(back.Data->Project, file.Project) ||
        std::memcmp(&back.Data->SpeedSound, &file.SpeedSound, sizeof(double)) != 0) {
        std::abort();
    }
    return 0;
}
