#include "tune/placement.h"

namespace zv {

std::vector<TCandidate> MakeCandidates(const TRoomProject&, const TCandidateSpec&) {
    return {};
}

}  // namespace zv
