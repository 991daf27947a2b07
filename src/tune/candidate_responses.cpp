#include "tune/placement.h"

namespace zv {

TResponsesOutcome ComputeCandidateResponses(const TPlacementInput&, const TPlacementSetup&,
                                            const TTrigTables&, TCandidateResponses&,
                                            const std::function<void(int)>&, const std::atomic<bool>&) {
    return TResponsesOutcome::Stopped;
}

}  // namespace zv
