// Where the subwoofers of one loudspeaker group should stand: a search over candidate positions
// that scores every layout with the seat optimiser's figures.
//
// The work comes in stages that a caller may also run one by one (the batch tool splits a large
// search over machines this way):
//  1. the input check (CheckPlacementInput) and the candidates (MakeCandidates);
//  2. every candidate's response at every seat, computed once with the frequency-response kernel
//     (ComputeCandidateResponses), plus the responses of the loudspeakers that keep their places;
//  3. the layouts: a layout puts the group's moving loudspeakers on distinct candidates; layouts
//     are numbered 0..Count-1 (TLayoutSpace) and scored from the stored responses only; a
//     contiguous index range is scored into a best-M ranking, and rankings of contiguous ranges
//     merge exactly into the ranking of the whole range;
//  4. the search: every layout while their number is within the exhaustive limit, else a seeded
//     local search (greedy starts, moves of one or two positions, several restarts);
//  5. refinement of the best K layouts with the settings optimiser on the stored responses;
//  6. the crawl map (crawl.h): the figure of one subwoofer at every point of a floor grid.
//
// Choices the whole search shares:
//  - Figures are the optimiser's (FiguresOfLevels: spread + weight * unevenness), with the current
//    amplitude and delay of every loudspeaker. The candidates' responses are the exact sums of the
//    frequency-response model, gridded (arrival_grid.h, within ~1e-9 dB); Optimise's kernel rounds
//    each path's phase to a 65536th of a turn, so a ranking's figures differ from the optimiser's
//    "before" for the project with the layout applied by that rounding (~1e-3 dB at most, the
//    tests allow 0.01 dB). The kept loudspeakers' responses are the kernel's own, bit for bit, and
//    the rows' figures are formed exactly as Optimise forms them.
//  - A layout is a set of candidates (a combination), not an ordered tuple. Moving loudspeakers
//    whose amplitude and delay are equal are interchangeable, so a set stands for every ordering.
//    When their settings differ, the set's figure is the best over the distinct assignments of
//    the settings to its positions (loudspeakers with equal settings form one class; an
//    assignment maps the set's positions, in ascending candidate order, to the classes), ties
//    going to the first assignment in lexicographic order; the row names which loudspeaker
//    stands where.
//  - Symmetric duplicates count once: when the room, its walls, the seats and the kept
//    loudspeakers are unchanged by a mirror across the room's middle in x, in y or both (within
//    0.5 mm), a layout whose mirror image is a layout with a smaller index is skipped (not
//    ranked). The decision depends on the layout alone, so shards stay exact.
//  - Everything is deterministic for an input and seed, whatever the thread count.
//
// Lengths are in mm, delays in ms, frequencies in Hz, figures in dB. Pure computation over copies
// of its input; any thread; progress is called on the calling thread; `stop` is polled often.
// No Qt.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/kernel_options.h"
#include "model/app_state.h"
#include "tune/optimiser.h"
#include "tune/seat_responses.h"

namespace zv {

namespace placement_detail {
struct TScoreTables;
class TEvaluator;
}  // namespace placement_detail

// The most loudspeakers one search places (the moving ones; kept ones do not count).
inline constexpr int MaxPlacedSpeakers = 8;
// Default number of layouts up to which the search scores every layout.
inline constexpr std::uint64_t DefaultExhaustiveLimit = 5'000'000;
// The most candidates one search accepts.
inline constexpr int MaxCandidates = 5000;

// The default candidates: a ring at one height along the walls, DistanceMm from each wall, a
// point every StepMm along it; every corner and wall midpoint of the ring is always a candidate.
struct TRing {
    double DistanceMm = 300.0;
    double StepMm = 250.0;
    double HeightMm = 300.0;
};

// A box of candidates given by two opposite corners (any order). An extent of 0 in an axis makes
// it flat (a rectangle, a segment, or a single point). Its candidates form a grid with both ends
// of every non-zero extent included and a spacing of at most StepMm (TCandidateSource).
struct TCandidateBox {
    double X0 = 0.0, Y0 = 0.0, Z0 = 0.0;
    double X1 = 0.0, Y1 = 0.0, Z1 = 0.0;
};

struct TCandidateSource {
    // Empty: the ring. Otherwise the union of the boxes' grids (the ring is then not used).
    std::vector<TCandidateBox> Boxes;
    TRing Ring;
    double BoxStepMm = 250.0;  // grid spacing inside boxes
};

// One candidate position. Origin names where it came from: -1 the ring, b >= 0 box b.
struct TCandidate {
    double X = 0.0, Y = 0.0, Z = 0.0;
    int Origin = -1;
};

// Everything one placement search reads, copied when it starts.
struct TPlacementInput {
    TRoomProject Project{};
    double SpeedSound = 343.0;  // m/s
    int Group = 0;              // loudspeaker group 0..3; its sounding loudspeakers are placed
    std::vector<int> Seats;     // microphones 0..31 standing for the seats; at least one, no repeats
    TBand Band;                 // as the optimiser: default 20..120 Hz, 24 points per octave
    double Weight = 0.2;        // weight of the unevenness against the spread; 0 or more
    TCandidateSource Candidates;
    // Sounding loudspeakers of the group that keep their places (they still sound, with their
    // settings). The others of the group that sound are the ones to place (1..MaxPlacedSpeakers).
    std::array<bool, MaxLoudspeakers> Keep{};
    int Refine = 10;  // refine the best K layouts with the settings optimiser; 0 = no refinement
    int Top = 10;     // how many layouts the ranking keeps (at least Refine; 1 or more)
    std::uint32_t Seed = 1;
    bool ForceExhaustive = false;  // refuse instead of falling back to the seeded search
    std::uint64_t ExhaustiveLimit = DefaultExhaustiveLimit;
    int Restarts = 8;  // restarts of the seeded search; 1 or more
    // Refinement: the optimiser's bounds, level limit, budget per layout and loudspeakers whose
    // settings stay (indices 0..31 of the group).
    TOptimiseBounds Bounds;
    double MaxLevelDropDb = 3.0;
    int RefineEvaluations = 4000;
    std::array<bool, MaxLoudspeakers> FixedSettings{};
    TKernelOptions Kernel{};  // how the responses are computed; Threads also bounds the scoring
};

// Which part of an input is unusable. Detail in TPlacementCheck names the item where one applies.
enum class TPlacementInputError {
    None,
    Group,              // group outside 0..3
    NoRoom,             // a room extent is not positive
    Seats,              // no seats, a repeat or a microphone outside 0..31 (Detail: the bad entry or -1)
    Band,               // the band gives no frequencies
    Weight,             // weight negative or not finite
    NoSounding,         // no loudspeaker of the group sounds
    NothingToPlace,     // every sounding loudspeaker keeps its place
    TooManySpeakers,    // more than MaxPlacedSpeakers loudspeakers to place (Detail: their number)
    Ring,               // ring distance, step or height unusable or the ring does not fit the room
    BoxOutsideRoom,     // a box reaches outside the room or is not finite (Detail: the box index)
    BoxStep,            // box step not positive or not finite
    NoCandidates,       // no candidate, or fewer candidates than loudspeakers to place (candidates
                        // where a kept loudspeaker stands do not count)
    TooManyCandidates,  // more than MaxCandidates (Detail: their number, clipped to int)
    TooManyLayouts,     // ForceExhaustive and more layouts than ExhaustiveLimit
    Top,                // Top below 1 or below Refine
    Refine,             // Refine negative
    Restarts,           // Restarts below 1
    Refinement,         // the optimiser's bounds, level drop or budget unusable (CheckOptimiseInput)
};

struct TPlacementCheck {
    TPlacementInputError Error = TPlacementInputError::None;
    long long Detail = -1;
    bool Ok() const { return Error == TPlacementInputError::None; }
};

// Checks everything the search needs, the candidates and the layout count included.
TPlacementCheck CheckPlacementInput(const TPlacementInput& input);

// Who is placed and who stays, with their current settings, as the search sees them.
struct TPlacementSpeaker {
    int Index = 0;  // loudspeaker number 0..31 in the group
    double Amp = 0.0;
    double Delay = 0.0;  // ms
};

// The fixed facts of one search, derived from the input and the candidates (no responses).
struct TPlacementSetup {
    std::vector<TCandidate> Candidates;
    std::vector<TPlacementSpeaker> Movers;  // the loudspeakers to place, ascending number
    std::vector<TPlacementSpeaker> Kept;    // sounding loudspeakers that keep their places
    // Settings classes of the movers: Class[m] for mover m; movers of one class have equal settings.
    std::vector<int> Class;
    // Distinct assignments of classes to a layout's positions (ascending candidate order), each of
    // Movers.size() classes, in lexicographic order. One entry when all movers share settings.
    std::vector<std::vector<int>> Assignments;
    // Mirror symmetries found (0..3 of: x, y, both) and, for each, the mirror candidate of every
    // candidate (-1 when the mirror point is not a candidate).
    std::vector<std::vector<int>> Mirrors;
    double Weight = 0.2;
};

// The setup of `input` (which must pass CheckPlacementInput) over `candidates`, leaving out every
// candidate where a kept loudspeaker stands (within 0.5 mm in each axis), so that no layout puts a
// moving loudspeaker onto a kept one; Candidates holds the rest in their order.
TPlacementSetup MakePlacementSetup(const TPlacementInput& input, const std::vector<TCandidate>& candidates);

// A ranked layout: its index in the layout space, its positions and its figures with the
// current settings.
struct TRankedLayout {
    std::uint64_t Index = 0;  // UINT64_MAX when the layout space overflows (TLayoutSpace)
    // Ascending candidate indices; entries beyond the number of movers are -1.
    std::array<int, MaxPlacedSpeakers> Positions{-1, -1, -1, -1, -1, -1, -1, -1};
    double Objective = 0.0;
    double SpreadDb = 0.0;
    double UnevennessDb = 0.0;
    double MeanLevelDb = 0.0;
    int Assignment = 0;  // index into TPlacementSetup::Assignments
};

// Ranked before: smaller objective, then lexicographically smaller positions (the same as the
// smaller index). A total order on distinct layouts.
bool RankedBefore(const TRankedLayout& a, const TRankedLayout& b);

// The best layouts of some part of the layout space, best first (RankedBefore), at most Capacity.
struct TRanking {
    int Capacity = 10;
    std::vector<TRankedLayout> Entries;
    std::uint64_t Scored = 0;   // layouts scored (the seeded search: figure evaluations)
    std::uint64_t Skipped = 0;  // mirror duplicates left out
    std::uint64_t Covered = 0;  // layouts of the range walked (scored + skipped), for progress
};

// The ranking of the union: the best `capacity` entries of all parts (exact when the parts cover
// disjoint layout sets; an index present in several parts counts once). Counters add up.
TRanking MergeRankings(const std::vector<TRanking>& parts, int capacity);

enum class TPlacementStage { Responses, Layouts, Refinement };

struct TPlacementProgress {
    TPlacementStage Stage = TPlacementStage::Responses;
    int Percent = 0;             // 0..100 within the stage
    double BestObjective = 0.0;  // best objective so far (layouts and refinement)
};

// One placed loudspeaker of a result row.
struct TPlacedSpeaker {
    int Index = 0;       // loudspeaker number in the group
    bool Kept = false;   // kept loudspeakers stand where they stood
    int Candidate = -1;  // its candidate, -1 when kept
    double X = 0.0, Y = 0.0, Z = 0.0;
};

// One ranked layout as the user sees it.
struct TPlacementRow {
    std::uint64_t Layout = 0;
    std::vector<TPlacedSpeaker> Speakers;  // movers then kept, each ascending number
    TFigures Current;                      // with the current settings (no per-seat figures)
    bool Refined = false;
    TFigures Optimised;                     // with the refined settings (when Refined)
    std::vector<TSpeakerSetting> Settings;  // every sounding loudspeaker's settings before/after
};

enum class TPlacementOutcome {
    Done,
    Stopped,   // the result holds the best found before the stop (may be empty)
    BadInput,  // CheckPlacementInput failed; result.Check says why
};

struct TPlacementResult {
    TPlacementCheck Check;
    std::vector<TCandidate> Candidates;
    std::vector<double> Freq;
    std::uint64_t LayoutCount = 0;
    bool Exhaustive = false;  // every layout was scored
    TRanking Ranking;         // best first, with current settings
    // Rows ranked by the refined objective for refined layouts (then the others by their current
    // objective), ties by layout index.
    std::vector<TPlacementRow> Rows;
    double ResponseSeconds = 0.0;
    double LayoutSeconds = 0.0;
    double RefineSeconds = 0.0;
};

// --- Stage by stage ---------------------------------------------------------------------------

// The candidates `where` describes in `project`'s room, in a fixed order (ring: walking the ring from the
// corner nearest the origin along the front wall; boxes: box by box, x fastest, then y, then z),
// points that round to the same millimetre as an earlier one left out. Empty when the description is
// unusable (see CheckPlacementInput) or gives more than MaxCandidates points.
std::vector<TCandidate> MakeCandidates(const TRoomProject& project, const TCandidateSource& where);

// Every candidate's response at every seat (amplitude 1, no delay), and every kept loudspeaker's,
// as the phasor sums of the frequency-response kernel (Re = CosSum, Im = SinSum), so a level is
// 20 log10 |H| + 60. A value type that a file can hold.
struct TCandidateResponses {
    std::vector<double> Freq;  // Hz, the band's frequencies
    std::vector<int> Seats;    // microphone numbers, in input order
    std::vector<TCandidate> Candidates;
    std::vector<int> Kept;  // loudspeaker numbers of the kept loudspeakers, ascending
    // Entry (seat * Candidates.size() + candidate) * Freq.size() + frequency.
    std::vector<double> Re, Im;
    // Entry (seat * Kept.size() + kept) * Freq.size() + frequency.
    std::vector<double> KeptRe, KeptIm;

    std::size_t At(int seat, int candidate, std::size_t f) const {
        return (static_cast<std::size_t>(seat) * Candidates.size() + static_cast<std::size_t>(candidate)) *
                   Freq.size() +
               f;
    }
    std::size_t KeptAt(int seat, int kept, std::size_t f) const {
        return (static_cast<std::size_t>(seat) * Kept.size() + static_cast<std::size_t>(kept)) * Freq.size() +
               f;
    }
};

// Computes the responses for `setup` (candidates and kept loudspeakers) at input.Seats over the
// band. A kept loudspeaker's value is exactly what ComputeAfc sums for it alone at that seat, with
// the same kernel options; a candidate's is the model's exact sum by the arrival grid
// (arrival_grid.h: within ~1e-9 dB of it, and within ComputeAfc's phase rounding of ComputeAfc),
// or ComputeAfc's own with the reference kernel. Independent of the thread count
// (input.Kernel.Threads, 0 = the free cores). progress(percent) follows the whole job; `stop` is
// polled inside the walk; a stop raised before the end gives Stopped. On any outcome but Done,
// `out` is unspecified.
TResponsesOutcome ComputeCandidateResponses(const TPlacementInput& input, const TPlacementSetup& setup,
                                            const TTrigTables& trig, TCandidateResponses& out,
                                            const std::function<void(int)>& progress,
                                            const std::atomic<bool>& stop);

// The layouts of `movers` loudspeakers on `candidates` positions: the combinations of distinct
// candidates, each held as ascending candidate indices, numbered 0..Count()-1 in lexicographic
// order. Layout(i) and Next agree: walking with Next from Layout(0) visits Layout(0), Layout(1), ...
class TLayoutSpace {
  public:
    TLayoutSpace(int candidates, int movers);
    // Number of layouts; saturates at UINT64_MAX (then Overflows() is true and indexing beyond
    // 2^64-2 is not possible).
    std::uint64_t Count() const { return count_; }
    bool Overflows() const { return overflow_; }
    int Candidates() const { return n_; }
    int Movers() const { return k_; }
    // Writes the layout with `index` (< Count()) into positions[0..Movers()-1].
    void Layout(std::uint64_t index, int* positions) const;
    // The index of ascending distinct positions.
    std::uint64_t Index(const int* positions) const;
    // Steps to the next layout; false (positions unchanged) after the last one. Returns the
    // first position that changed through `changedFrom` when given.
    bool Next(int* positions, int* changedFrom = nullptr) const;

  private:
    int n_, k_;
    std::uint64_t count_ = 0;
    bool overflow_ = false;
    // binom_[i][j] = C(i, j), saturated.
    std::vector<std::vector<std::uint64_t>> binom_;
};

// Forms layout figures from stored responses; one scorer per thread (it holds scratch space).
// `setup` and `responses` must outlive it.
class TLayoutScorer {
  public:
    TLayoutScorer(const TPlacementSetup& setup, const TCandidateResponses& responses);
    // Figures of the layout (ascending candidate indices) with the best assignment; the
    // assignment's index goes to *assignment when given.
    TFigures Figures(const int* positions, int* assignment = nullptr, bool perSeat = false);
    // Figures under one given assignment.
    TFigures FiguresWith(const int* positions, int assignment, bool perSeat = false);
    // Whether a mirror image of the layout is a layout with a smaller index (then it is skipped).
    bool MirrorDuplicate(const int* positions, const TLayoutSpace& space);

  private:
    const TPlacementSetup& setup_;
    std::shared_ptr<const placement_detail::TScoreTables> tables_;
    std::shared_ptr<placement_detail::TEvaluator> eval_;
};

// Scores the contiguous index range first..first+count-1 into `ranking` (replaced; its Capacity is
// `top`), mirror duplicates skipped, on `threads` threads (0 = every core; the result does not
// depend on it). progress(percent of the range) on the calling thread. False when stopped; the
// ranking then holds the best of what was scored.
bool ScoreLayoutRange(const TPlacementSetup& setup, const TCandidateResponses& responses, std::uint64_t first,
                      std::uint64_t count, int top, int threads, TRanking& ranking,
                      const std::function<void(int)>& progress, const std::atomic<bool>& stop);

// The seeded local search for spaces too large to walk: `restarts` runs, each from a greedy start
// (the first mover on a given candidate, then each further mover on the candidate that helps the
// partial layout most), then best-improvement moves of one position to another candidate while
// any improves the figure. Restart r starts from the r-th best candidate for the first mover alone
// (mirror images counted once); restarts beyond the candidates start from seeded draws. `ranking` gets the
// best `top` distinct layouts seen (mirror duplicates skipped). Deterministic for a seed; false
// when stopped (the ranking holds the best so far).
bool SeededLayoutSearch(const TPlacementSetup& setup, const TCandidateResponses& responses,
                        std::uint32_t seed, int restarts, int top, TRanking& ranking,
                        const std::function<void(int)>& progress, const std::atomic<bool>& stop);

// The rows of the best `input.Refine` entries of `ranking`, refined with the settings optimiser
// on the stored responses (TSettingsSearch), and the rest unrefined, ordered as in
// TPlacementResult::Rows. False when stopped: rows refined so far keep their refinement.
bool MakePlacementRows(const TPlacementInput& input, const TPlacementSetup& setup,
                       const TCandidateResponses& responses, const TRanking& ranking,
                       std::vector<TPlacementRow>& rows, const std::function<void(int, double)>& progress,
                       const std::atomic<bool>& stop);

// The layouts stage and the rows on given responses (which must belong to `input`): exhaustive
// while the count allows (or ForceExhaustive), else seeded. Fills every field of `result` but the
// response time.
TPlacementOutcome SearchPlacement(const TPlacementInput& input, const TPlacementSetup& setup,
                                  const TCandidateResponses& responses, TPlacementResult& result,
                                  const std::function<void(const TPlacementProgress&)>& progress,
                                  const std::atomic<bool>& stop);

// --- The whole search ----------------------------------------------------------------------

// Runs the whole search. On Done and Stopped `result` is complete as far as it went.
TPlacementOutcome RunPlacement(const TPlacementInput& input, const TTrigTables& trig,
                               TPlacementResult& result,
                               const std::function<void(const TPlacementProgress&)>& progress,
                               const std::atomic<bool>& stop);

// Writes a row's positions (and, with `settings` and a refined row, its settings) into the
// group of `project`. Only the row's loudspeakers change.
void ApplyPlacementRow(const TPlacementRow& row, int group, TRoomProject& project, bool settings = true);

}  // namespace zv
