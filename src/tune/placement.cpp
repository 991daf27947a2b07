// The placement search's input check, its setup (who moves, settings classes, mirror
// symmetries), the whole run and applying a result row.
#include "tune/placement.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "tune/placement_detail.h"

namespace zv {

using namespace placement_detail;

namespace {

// Only an amplitude of exactly 0 is silent; a negative one, an inverted polarity, still sounds.
bool Sounding(const TRoomProject& p, int group, int j) {
    return p.LS[j][group].Amp != 0.0;
}

// Points closer than this count as the same when symmetry is judged, mm.
constexpr double SameMm = 0.5;

// Judged axis by axis, not by distance: points 0.4 mm apart on every axis match although they are
// about 0.69 mm apart.
bool Near(double ax, double ay, double az, double bx, double by, double bz) {
    return std::fabs(ax - bx) <= SameMm && std::fabs(ay - by) <= SameMm && std::fabs(az - bz) <= SameMm;
}

// The mirror of (x, y) across the room's middle: in x (mode 0), in y (1) or both (2).
void MirrorPoint(const TRoomProject& p, int mode, double& x, double& y) {
    // Mode 2 passes both tests and flips both axes. In a room with RoomX = 5000, x = 1200 becomes
    // 3800.
    if (mode != 1) {
        x = p.RoomX - x;
    }
    if (mode != 0) {
        y = p.RoomY - y;
    }
}

// Reads setup.Kept, so the kept loudspeakers must be filled in first. The movers play no part,
// because their places are what the search varies.
bool SymmetricUnder(const TPlacementInput& in, const TPlacementSetup& setup, int mode) {
    const TRoomProject& p = in.Project;
    // A mirror in x swaps the left and right walls, so their reflection values must be equal,
    // exactly and without tolerance.
    if (mode != 1 && p.ReflW[WallLeft] != p.ReflW[WallRight]) {
        return false;
    }
    if (mode != 0 && p.ReflW[WallFront] != p.ReflW[WallBack]) {
        return false;
    }
    for (int m : in.Seats) {
        double x = p.Mic[m].X, y = p.Mic[m].Y;
        MirrorPoint(p, mode, x, y);
        // The match may be the seat itself, as for one on the middle line.
        const bool found = std::any_of(in.Seats.begin(), in.Seats.end(), [&](int o) {
            return Near(x, y, p.Mic[m].Z, p.Mic[o].X, p.Mic[o].Y, p.Mic[o].Z);
        });
        if (!found) {
            return false;
        }
    }
    for (const TPlacementSpeaker& k : setup.Kept) {
        const TLoudspeaker& ls = p.LS[k.Index][in.Group];
        double x = ls.X, y = ls.Y;
        MirrorPoint(p, mode, x, y);
        const bool found = std::any_of(setup.Kept.begin(), setup.Kept.end(), [&](const TPlacementSpeaker& o) {
            const TLoudspeaker& q = p.LS[o.Index][in.Group];
            // Place alone is not enough: the partner must also play with the same amplitude and
            // delay, or the mirrored sound field would differ.
            return o.Amp == k.Amp && o.Delay == k.Delay && Near(x, y, ls.Z, q.X, q.Y, q.Z);
        });
        if (!found) {
            return false;
        }
    }
    return true;
}

// Whether a sounding loudspeaker of the group that keeps its place stands at candidate c.
bool KeptStandsAt(const TPlacementInput& in, const TCandidate& c) {
    for (int j = 0; j < MaxLoudspeakers; ++j) {
        const TLoudspeaker& ls = in.Project.LS[j][in.Group];
        // A silent loudspeaker marked as kept does not block its place.
        if (Sounding(in.Project, in.Group, j) && in.Keep[static_cast<std::size_t>(j)] &&
            Near(ls.X, ls.Y, ls.Z, c.X, c.Y, c.Z)) {
            return true;
        }
    }
    return false;
}

// The candidates no kept loudspeaker stands at, in their order.
std::vector<TCandidate> FreeCandidates(const TPlacementInput& in, const std::vector<TCandidate>& candidates) {
    // Dropping entries renumbers the rest, so candidate indices are valid only for the filtered
    // list.
    std::vector<TCandidate> free;
    for (const TCandidate& c : candidates) {
        if (!KeptStandsAt(in, c)) {
            free.push_back(c);
        }
    }
    return free;
}

}  // namespace

// Reports the first fault found, with a detail number where one helps and -1 otherwise. The order
// matters: candidates are made only once the room and their source have passed.
TPlacementCheck CheckPlacementInput(const TPlacementInput& in) {
    auto fail = [](TPlacementInputError e, long long detail = -1) { return TPlacementCheck{e, detail}; };
    if (in.Group < 0 || in.Group >= NumGroups) {
        return fail(TPlacementInputError::Group);
    }
    const TRoomProject& p = in.Project;
    if (!(p.RoomX > 0.0 && p.RoomY > 0.0 && p.RoomZ > 0.0)) {
        return fail(TPlacementInputError::NoRoom);
    }
    if (in.Seats.empty()) {
        return fail(TPlacementInputError::Seats);
    }
    std::set<int> seen;
    for (int m : in.Seats) {
        // insert(...).second is false for a repeated seat; the detail then names that microphone.
        if (m < 0 || m >= MaxMicrophones || !seen.insert(m).second) {
            return fail(TPlacementInputError::Seats, m);
        }
    }
    if (BandFrequencies(in.Band).empty()) {
        return fail(TPlacementInputError::Band);
    }
    if (!(std::isfinite(in.Weight) && in.Weight >= 0.0)) {
        return fail(TPlacementInputError::Weight);
    }
    int sounding = 0, movers = 0;
    for (int j = 0; j < MaxLoudspeakers; ++j) {
        if (Sounding(p, in.Group, j)) {
            ++sounding;
            movers += in.Keep[static_cast<std::size_t>(j)] ? 0 : 1;
        }
    }
    if (sounding == 0) {
        return fail(TPlacementInputError::NoSounding);
    }
    if (movers == 0) {
        return fail(TPlacementInputError::NothingToPlace);
    }
    if (movers > MaxPlacedSpeakers) {
        return fail(TPlacementInputError::TooManySpeakers, movers);
    }
    const TCandidateSource& where = in.Candidates;
    if (where.Boxes.empty()) {
        // The ring is examined only when no box is given; with boxes present, a bad ring is no
        // fault.
        if (!RingUsable(p, where.Ring)) {
            return fail(TPlacementInputError::Ring);
        }
    } else {
        for (std::size_t b = 0; b < where.Boxes.size(); ++b) {
            if (!BoxInside(p, where.Boxes[b])) {
                return fail(TPlacementInputError::BoxOutsideRoom, static_cast<long long>(b));
            }
        }
        if (!(std::isfinite(where.BoxStepMm) && where.BoxStepMm > 0.0)) {
            return fail(TPlacementInputError::BoxStep);
        }
    }
    // The candidates are described usably here, so none means too many of them.
    const std::vector<TCandidate> all = MakeCandidates(p, where);
    if (all.empty()) {
        return fail(TPlacementInputError::TooManyCandidates, MaxCandidates);
    }
    const std::vector<TCandidate> candidates = FreeCandidates(in, all);
    // Counted after the kept places are removed, since each mover needs a place of its own: 3
    // movers with 2 free candidates fail with detail 2.
    if (static_cast<int>(candidates.size()) < movers) {
        return fail(TPlacementInputError::NoCandidates, static_cast<long long>(candidates.size()));
    }
    if (in.Refine < 0) {
        return fail(TPlacementInputError::Refine);
    }
    // The refined rows are taken from the ranking, so it must hold at least Refine of them.
    if (in.Top < 1 || in.Top < in.Refine) {
        return fail(TPlacementInputError::Top);
    }
    if (in.Restarts < 1) {
        return fail(TPlacementInputError::Restarts);
    }
    // Lets the optimiser judge the fields meant for it. Group, seats, band and weight have already
    // passed, so a failure here comes from the bounds, the level drop or the evaluation budget. It
    // applies even when Refine is 0.
    TOptimiseInput opt;
    opt.Group = in.Group;
    opt.Seats = in.Seats;
    opt.Band = in.Band;
    opt.Bounds = in.Bounds;
    opt.Weight = in.Weight;
    opt.MaxLevelDropDb = in.MaxLevelDropDb;
    opt.MaxEvaluations = in.RefineEvaluations;
    if (CheckOptimiseInput(opt) != TOptimiseInputError::None) {
        return fail(TPlacementInputError::Refinement);
    }
    // Uses the same filtered candidates and mover count as the setup, so the size judged here is
    // the size searched. Only a forced exhaustive run is refused for it.
    const TLayoutSpace space(static_cast<int>(candidates.size()), movers);
    if (in.ForceExhaustive && (space.Overflows() || space.Count() > in.ExhaustiveLimit)) {
        // The detail is the layout count, capped at 2^62 to fit a signed number, or -1 when the
        // count itself overflowed.
        return fail(TPlacementInputError::TooManyLayouts,
                    space.Overflows()
                        ? -1
                        : static_cast<long long>(std::min<std::uint64_t>(space.Count(), 1ULL << 62)));
    }
    return {};
}

// Layout positions and mirror maps index s.Candidates, the filtered list, and not `given`. Movers
// and Kept are in ascending loudspeaker order.
TPlacementSetup MakePlacementSetup(const TPlacementInput& in, const std::vector<TCandidate>& given) {
    TPlacementSetup s;
    const std::vector<TCandidate> candidates = FreeCandidates(in, given);
    s.Candidates = candidates;
    s.Weight = in.Weight;
    const TRoomProject& p = in.Project;
    for (int j = 0; j < MaxLoudspeakers; ++j) {
        if (!Sounding(p, in.Group, j)) {
            continue;
        }
        const TLoudspeaker& ls = p.LS[j][in.Group];
        (in.Keep[static_cast<std::size_t>(j)] ? s.Kept : s.Movers)
            .push_back(TPlacementSpeaker{j, ls.Amp, ls.Delay});
    }
    // Settings classes in order of first appearance.
    std::map<std::pair<double, double>, int> classes;
    // Movers with equal amplitude and delay are interchangeable, so they share a class. Settings
    // (1, 0), (0.5, 0), (1, 0) give classes 0, 1, 0.
    for (const TPlacementSpeaker& m : s.Movers) {
        const auto it =
            classes.emplace(std::make_pair(m.Amp, m.Delay), static_cast<int>(classes.size())).first;
        s.Class.push_back(it->second);
    }
    // next_permutation must start from the sorted sequence to reach every arrangement, and it
    // yields each distinct one once: 0, 0, 1 gives 3 assignments where 3 different classes would
    // give 6.
    std::vector<int> seq = s.Class;
    std::sort(seq.begin(), seq.end());
    do {
        s.Assignments.push_back(seq);
    } while (std::next_permutation(seq.begin(), seq.end()));
    // Mirror symmetries, each with its candidate map; one that maps a candidate nowhere still
    // counts (such layouts simply have no mirror).
    std::map<std::tuple<long long, long long, long long>, int> at;
    // Keyed by coordinates rounded to whole millimetres; when two candidates share a key, the
    // first keeps it.
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        at.emplace(std::make_tuple(std::llround(candidates[c].X), std::llround(candidates[c].Y),
                                   std::llround(candidates[c].Z)),
                   static_cast<int>(c));
    }
    // Depends on s.Kept being complete. Modes that fail are left out, so an index into Mirrors is
    // not a mode number.
    for (int mode = 0; mode < 3; ++mode) {
        if (!SymmetricUnder(in, s, mode)) {
            continue;
        }
        std::vector<int> map(candidates.size(), -1);
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            double x = candidates[c].X, y = candidates[c].Y;
            MirrorPoint(p, mode, x, y);
            const auto it =
                at.find(std::make_tuple(std::llround(x), std::llround(y), std::llround(candidates[c].Z)));
            if (it != at.end()) {
                const TCandidate& o = candidates[static_cast<std::size_t>(it->second)];
                // Equal rounding is not yet closeness: 1200.5 and 1201.4 both round to 1201 but
                // lie 0.9 mm apart. Such a pair stays at -1.
                if (Near(x, y, candidates[c].Z, o.X, o.Y, o.Z)) {
                    map[c] = it->second;
                }
            }
        }
        s.Mirrors.push_back(std::move(map));
    }
    return s;
}

// Checks the input, builds the setup, computes the responses and then searches. On BadInput the
// result holds nothing but the check's finding.
TPlacementOutcome RunPlacement(const TPlacementInput& input, const TTrigTables& trig,
                               TPlacementResult& result,
                               const std::function<void(const TPlacementProgress&)>& progress,
                               const std::atomic<bool>& stop) {
    result = TPlacementResult{};
    result.Check = CheckPlacementInput(input);
    if (!result.Check.Ok()) {
        return TPlacementOutcome::BadInput;
    }
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    // The check has already shown that this list is not empty and leaves enough free places for
    // the movers.
    const TPlacementSetup setup = MakePlacementSetup(input, MakeCandidates(input.Project, input.Candidates));
    result.Candidates = setup.Candidates;
    result.Freq = BandFrequencies(input.Band);
    result.LayoutCount =
        TLayoutSpace(static_cast<int>(setup.Candidates.size()), static_cast<int>(setup.Movers.size()))
            .Count();
    TCandidateResponses responses;
    const TResponsesOutcome computed = ComputeCandidateResponses(
        input, setup, trig, responses,
        [&](int percent) {
            if (progress) {
                progress(TPlacementProgress{TPlacementStage::Responses, percent, 0.0});
            }
        },
        stop);
    // Set before the outcome is looked at, so a stopped run reports its time too; it includes
    // building the setup.
    result.ResponseSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (computed != TResponsesOutcome::Done) {
        return TPlacementOutcome::Stopped;
    }
    // The search receives the whole result to fill, so the time is kept aside and put back
    // afterwards.
    const double responseSeconds = result.ResponseSeconds;
    const TPlacementOutcome outcome = SearchPlacement(input, setup, responses, result, progress, stop);
    result.ResponseSeconds = responseSeconds;
    return outcome;
}

// Positions are written in any case; loudspeakers missing from row.Speakers keep theirs. `group`
// must be the group the search ran on.
void ApplyPlacementRow(const TPlacementRow& row, int group, TRoomProject& project, bool settings) {
    for (const TPlacedSpeaker& s : row.Speakers) {
        TLoudspeaker& ls = project.LS[s.Index][group];
        ls.X = s.X;
        ls.Y = s.Y;
        ls.Z = s.Z;
    }
    // An unrefined row has no settings of its own to give, so asking for them changes no amplitude
    // or delay.
    if (settings && row.Refined) {
        for (const TSpeakerSetting& s : row.Settings) {
            TLoudspeaker& ls = project.LS[s.Index][group];
            ls.Amp = s.AmpAfter;
            ls.Delay = s.DelayAfter;
        }
    }
}

}  // namespace zv
