#include "tune/placement.h"

namespace zv {

TPlacementCheck CheckPlacementInput(const TPlacementInput&) {
    return {};
}
TPlacementSetup MakePlacementSetup(const TPlacementInput&, const std::vector<TCandidate>& candidates) {
    TPlacementSetup s;
    s.Candidates = candidates;
    return s;
}
bool MakePlacementRows(const TPlacementInput&, const TPlacementSetup&, const TCandidateResponses&,
                       const TRanking&, std::vector<TPlacementRow>&, const std::function<void(int, double)>&,
                       const std::atomic<bool>&) {
    return false;
}
TPlacementOutcome SearchPlacement(const TPlacementInput&, const TPlacementSetup&, const TCandidateResponses&,
                                  TPlacementResult&, const std::function<void(const TPlacementProgress&)>&,
                                  const std::atomic<bool>&) {
    return TPlacementOutcome::Stopped;
}
TPlacementOutcome RunPlacement(const TPlacementInput&, const TTrigTables&, TPlacementResult&,
                               const std::function<void(const TPlacementProgress&)>&,
                               const std::atomic<bool>&) {
    return TPlacementOutcome::Stopped;
}
void ApplyPlacementRow(const TPlacementRow&, int, TRoomProject&, bool) {}

}  // namespace zv
