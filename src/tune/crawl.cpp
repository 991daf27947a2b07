// The simulated crawl: one subwoofer's figures at every point of a floor grid, from the same
// responses and scoring as the placement search (the grid points are its candidates).
#include "tune/crawl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>

#include "tune/candidate_responses.h"
#include "tune/placement_detail.h"

namespace zv {

namespace {

// Points of one axis of extent `room`: centred, spacing `step`, margins of at least step / 2.
std::vector<double> AxisGrid(double room, double step) {
    // The 1e-9 stops rounding from dropping a point when the room is a whole number of steps, and
    // max keeps one point in a room narrower than a step. For room 4300 and step 200, n is
    // floor(21.5) = 21 and the first point sits at (4300 - 4000) / 2 = 150.
    const int n = std::max(1, static_cast<int>(std::floor(room / step + 1e-9)));
    const double first = (room - (n - 1) * step) / 2.0;
    std::vector<double> at;
    for (int i = 0; i < n; ++i) {
        at.push_back(n == 1 ? room / 2.0 : first + i * step);
    }
    return at;
}

}  // namespace

// Returns the first rule broken, so later checks may lean on earlier ones: the group index is in
// range before LS is indexed with it.
TCrawlInputError CheckCrawlInput(const TCrawlInput& in) {
    if (in.Group < 0 || in.Group >= NumGroups) {
        return TCrawlInputError::Group;
    }
    const TRoomProject& p = in.Project;
    // Written as a negated test so that a NaN dimension is refused too.
    if (!(p.RoomX > 0.0 && p.RoomY > 0.0 && p.RoomZ > 0.0)) {
        return TCrawlInputError::NoRoom;
    }
    std::set<int> seen;
    for (int m : in.Seats) {
        // The insert fails on a repeat, so seats {2, 5, 2} are refused at the third entry.
        if (m < 0 || m >= MaxMicrophones || !seen.insert(m).second) {
            return TCrawlInputError::Seats;
        }
    }
    if (in.Seats.empty()) {
        return TCrawlInputError::Seats;
    }
    if (BandFrequencies(in.Band).empty()) {
        return TCrawlInputError::Band;
    }
    if (!(std::isfinite(in.Weight) && in.Weight >= 0.0)) {
        return TCrawlInputError::Weight;
    }
    // The step is tested first, so the division never sees zero or NaN. The product stays in
    // double because a tiny step could overflow an int. A 10000 by 8000 room at step 100 gives 100
    // * 80 = 8000 points and passes; at step 50 it gives 32000 and is refused.
    if (!(std::isfinite(in.StepMm) && in.StepMm > 0.0) ||
        std::floor(p.RoomX / in.StepMm + 1e-9) * std::floor(p.RoomY / in.StepMm + 1e-9) > MaxCrawlPoints) {
        return TCrawlInputError::Step;
    }
    if (!(std::isfinite(in.HeightMm) && in.HeightMm >= 0.0 && in.HeightMm <= p.RoomZ)) {
        return TCrawlInputError::Height;
    }
    // A negative amplitude passes; only zero and non-finite values are refused.
    if (!(std::isfinite(in.Amp) && in.Amp != 0.0 && std::isfinite(in.Delay))) {
        return TCrawlInputError::Amp;
    }
    if (in.WithOthers) {
        bool any = false;
        for (int j = 0; j < MaxLoudspeakers; ++j) {
            any = any || p.LS[j][in.Group].Amp != 0.0;
        }
        if (!any) {
            return TCrawlInputError::NoSounding;
        }
    }
    return TCrawlInputError::None;
}

// Lays out the grid, gets the responses of all its points in one call, then scores the points one
// after another on the calling thread. Bad input returns before map is touched. Progress and stop
// serve the response stage; the scoring loop looks at neither.
TCrawlOutcome ComputeCrawl(const TCrawlInput& in, const TTrigTables& trig, TCrawlMap& map,
                           const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    if (CheckCrawlInput(in) != TCrawlInputError::None) {
        return TCrawlOutcome::BadInput;
    }
    // The clock runs to the end of the function, so ResponseSeconds takes in the grid and the
    // scoring as well.
    const auto t0 = std::chrono::steady_clock::now();
    const TRoomProject& p = in.Project;
    map = TCrawlMap{};
    const std::vector<double> xs = AxisGrid(p.RoomX, in.StepMm);
    const std::vector<double> ys = AxisGrid(p.RoomY, in.StepMm);
    map.Nx = static_cast<int>(xs.size());
    map.Ny = static_cast<int>(ys.size());
    map.X0 = xs.front();
    map.Y0 = ys.front();
    map.StepMm = in.StepMm;
    map.HeightMm = in.HeightMm;
    for (int m : in.Seats) {
        map.Seats.push_back(p.Mic[m]);
    }

    // The crawl as a one-mover placement whose candidates are the grid points.
    TPlacementInput pi;
    pi.Project = p;
    pi.SpeedSound = in.SpeedSound;
    pi.Group = in.Group;
    pi.Seats = in.Seats;
    pi.Band = in.Band;
    pi.Weight = in.Weight;
    pi.Kernel = in.Kernel;
    TPlacementSetup setup;
    setup.Weight = in.Weight;
    // x runs fastest, so candidate c is grid point (c % Nx, c / Nx), and its figures are stored
    // under the same c. With Nx = 25, candidate 52 is i = 2, j = 2. Swapping the loops would
    // transpose the map.
    for (double y : ys) {
        for (double x : xs) {
            setup.Candidates.push_back(TCandidate{x, y, in.HeightMm, -1});
        }
    }
    // The response computation mutes the whole group, so a loudspeaker that should go on sounding
    // must be listed in Kept. Its amplitude and delay travel along because responses are computed
    // at amplitude 1 without delay.
    if (in.WithOthers) {
        for (int j = 0; j < MaxLoudspeakers; ++j) {
            const TLoudspeaker& ls = p.LS[j][in.Group];
            if (ls.Amp != 0.0) {
                setup.Kept.push_back(TPlacementSpeaker{j, ls.Amp, ls.Delay});
                map.Others.push_back(ls);
            }
        }
    }
    // Index -1 because the crawling subwoofer is not one of the project's loudspeakers.
    setup.Movers.push_back(TPlacementSpeaker{-1, in.Amp, in.Delay});
    setup.Class = {0};
    setup.Assignments = {{0}};

    TCandidateResponses responses;
    if (ComputeCandidateResponsesAt(pi, setup, trig, in.Precision, responses, progress, stop) !=
        TResponsesOutcome::Done) {
        // Every outcome other than Done ends up here, including NoRoom.
        return TCrawlOutcome::Stopped;
    }
    placement_detail::TScoreTables tables(setup, responses);
    placement_detail::TEvaluator eval(tables);
    const std::size_t n = setup.Candidates.size();
    map.Objective.resize(n);
    map.SpreadDb.resize(n);
    map.UnevennessDb.resize(n);
    map.MeanLevelDb.resize(n);
    for (std::size_t c = 0; c < n; ++c) {
        TFigures f;
        eval.Push(0, static_cast<int>(c), 0);
        eval.Figures(1, std::numeric_limits<double>::infinity(), f);
        map.Objective[c] = f.Objective;
        map.SpreadDb[c] = f.SpreadDb;
        map.UnevennessDb[c] = f.UnevennessDb;
        map.MeanLevelDb[c] = f.MeanLevelDb;
        // The first test accepts point 0 before BestPoint is used as an index. The strict
        // comparison keeps the earlier of equals: objectives 3.1, 2.4, 2.4 give BestPoint 1.
        if (map.BestPoint < 0 || f.Objective < map.Objective[static_cast<std::size_t>(map.BestPoint)]) {
            map.BestPoint = static_cast<int>(c);
        }
    }
    // Dereferencing is valid because AxisGrid returns at least one point per axis, so Objective is
    // not empty.
    map.MinObjective = *std::min_element(map.Objective.begin(), map.Objective.end());
    map.MaxObjective = *std::max_element(map.Objective.begin(), map.Objective.end());
    map.ResponseSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return TCrawlOutcome::Done;
}

}  // namespace zv
