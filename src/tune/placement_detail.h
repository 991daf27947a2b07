// Helpers the placement files share; not part of the placement interface.
#pragma once

#include <cstdint>

#include "tune/placement.h"

namespace zv::placement_detail {

bool RingUsable(const TRoomProject& project, const TRing& ring);
bool BoxInside(const TRoomProject& project, const TCandidateBox& box);

// Sorts k <= MaxPlacedSpeakers positions ascending (insertion sort, no allocation).
inline void SortPositions(int* p, int k) {
    for (int i = 1; i < k; ++i) {
        const int v = p[i];
        int j = i - 1;
        while (j >= 0 && p[j] > v) {
            p[j + 1] = p[j];
            --j;
        }
        p[j + 1] = v;
    }
}

// Whether ascending positions a come before ascending positions b (same length k).
inline bool PositionsBefore(const int* a, const int* b, int k) {
    for (int i = 0; i < k; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i];
        }
    }
    return false;
}

// Offers a layout to a ranking of capacity `ranking.Capacity` (kept sorted, distinct positions).
void Offer(TRanking& ranking, const TRankedLayout& entry, int k);

// The threads to use for `threads` (0 = every core).
int ThreadsFor(int threads);

}  // namespace zv::placement_detail

namespace zv::placement_detail {

// The stored responses rearranged for scoring: every candidate's response turned by each settings
// class (amplitude and delay phase), and the kept loudspeakers' sum, frequency-major ([f][seat]),
// so a layout's sum is the base plus one array per mover. Built once; read-only; any threads.
struct TScoreTables {
    TScoreTables(const TPlacementSetup& setup, const TCandidateResponses& responses);
    int Seats = 0, Points = 0, Candidates = 0, Movers = 0;
    std::size_t Block = 0;  // Seats * Points
    double Weight = 0.0;
    std::vector<std::vector<double>> Re, Im;  // per class: [candidate][f][seat]
    std::vector<double> BaseRe, BaseIm;       // [f][seat]
    const TPlacementSetup* Setup = nullptr;
};

// Forms layout figures from the tables with incremental partial sums; holds its scratch space,
// so one evaluator serves one thread. No allocation after construction.
class TEvaluator {
  public:
    explicit TEvaluator(const TScoreTables& tables);
    // Partial sum at depth d + 1 = partial at depth d + the response of `candidate` turned by
    // settings class `cls`. Depth 0 is the kept loudspeakers' sum.
    void Push(int d, int candidate, int cls);
    // Figures of the partial sum at depth `depth` (FiguresOfLevels' arithmetic, per-seat figures
    // left out). Gives up (false) as soon as the objective is sure to exceed `bound`.
    bool Figures(int depth, double bound, TFigures& out);
    // Figures of ascending positions under assignment `a` (every depth pushed afresh).
    bool LayoutFigures(const int* positions, int a, double bound, TFigures& out);
    // Figures with the best assignment; *best gets its index. False when every one exceeded bound.
    bool BestFigures(const int* positions, double bound, TFigures& out, int* best);

  private:
    const TScoreTables& t_;
    std::vector<double> re_, im_;  // (Movers + 1) blocks
    std::vector<double> levels_;   // one frequency's levels, Seats entries
    std::vector<double> mean_;     // Points entries
};

// Whether a mirror image of the ascending positions is a layout that comes before them.
bool MirrorDuplicate(const TPlacementSetup& setup, const int* positions, int k);
// The first (smallest) of the layout and its mirror images, written to `out`.
void CanonicalLayout(const TPlacementSetup& setup, const int* positions, int k, int* out);

TRankedLayout MakeEntry(const TLayoutSpace& space, const int* positions, const TFigures& f, int assignment);

}  // namespace zv::placement_detail
