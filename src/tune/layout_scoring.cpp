#include "tune/placement.h"

namespace zv {

TLayoutScorer::TLayoutScorer(const TPlacementSetup& setup, const TCandidateResponses& responses)
    : setup_(setup), r_(responses) {}
TFigures TLayoutScorer::Figures(const int*, int*, bool) {
    return {};
}
TFigures TLayoutScorer::FiguresWith(const int*, int, bool) {
    return {};
}
bool TLayoutScorer::MirrorDuplicate(const int*, const TLayoutSpace&) {
    return false;
}
bool RankedBefore(const TRankedLayout& a, const TRankedLayout& b) {
    return a.Objective < b.Objective || (a.Objective == b.Objective && a.Index < b.Index);
}
TRanking MergeRankings(const std::vector<TRanking>&, int capacity) {
    TRanking r;
    r.Capacity = capacity;
    return r;
}
bool ScoreLayoutRange(const TPlacementSetup&, const TCandidateResponses&, std::uint64_t, std::uint64_t, int,
                      int, TRanking&, const std::function<void(int)>&, const std::atomic<bool>&) {
    return false;
}

}  // namespace zv
