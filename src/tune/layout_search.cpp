#include "tune/placement.h"

namespace zv {

bool SeededLayoutSearch(const TPlacementSetup&, const TCandidateResponses&, std::uint32_t, int, int,
                        TRanking&, const std::function<void(int)>&, const std::atomic<bool>&) {
    return false;
}

}  // namespace zv
