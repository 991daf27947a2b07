// The subwoofer placement search: the layout index space, the candidates, the refusals, the
// agreement of its figures with the optimiser's after a layout is applied, exhaustive against
// seeded search, mirror symmetry, kept loudspeakers, stopping, repeatability across thread
// counts, shards that merge into the single run, and the crawl map.
#include "tune/placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/trig_tables.h"
#include "tune/crawl.h"

namespace zv {
namespace {

// Tests the placement search from its parts up to whole runs, and the crawl map beside it, largely
// on one small case whose ring gives 20 candidates. SmallCase builds the input, Prepare turns it
// into a setup and the candidates' responses, and the layout scorer, the range scoring and the
// seeded search then work on that pair. Other tests call RunPlacement and look at its rows and
// ranking. OptimiserFigures supplies the figure to compare with: loudspeakers are put into a
// project and the optimiser is asked about it.
const TTrigTables& Trig() {
    // Filled on the first call and then kept for the whole run. The initialisation of a function's
    // static happens once, even if several threads arrive together.
    static const std::unique_ptr<TTrigTables> tables = [] {
        auto t = std::make_unique<TTrigTables>();
        FillTrigTables(*t);
        return t;
    }();
    return *tables;
}

// Multiplies and divides in turn, so that every intermediate value is itself a binomial
// coefficient and the division comes out whole. For 6 choose 3 the steps are 4 / 1 = 4, 4 * 5 / 2
// = 10 and 10 * 6 / 3 = 20. The final rounding takes up any error of the long double.
std::uint64_t Binomial(int n, int k) {
    long double r = 1;
    for (int i = 1; i <= k; ++i) {
        r = r * (n - k + i) / i;
    }
    return static_cast<std::uint64_t>(std::llround(r));
}

// ---- Layout index space ---------------------------------------------------------------------

TEST(LayoutSpace, WalkingEqualsIndexingAndIndexInverts) {
    // The pairs include the ends of the range: k = 1, where a layout is a single position, and k =
    // n, where the space holds one layout and the first call of Next must already return false.
    const std::vector<std::pair<int, int>> cases = {{5, 1}, {6, 3}, {7, 7}, {9, 4}, {12, 8}};
    for (const auto& [n, k] : cases) {
        SCOPED_TRACE(std::to_string(n) + " choose " + std::to_string(k));
        const TLayoutSpace space(n, k);
        ASSERT_EQ(space.Count(), Binomial(n, k));
        std::vector<int> walk(static_cast<std::size_t>(k));
        // The walk starts from layout 0 and is moved on by Next alone, while the loop asks for
        // each layout afresh by its index. Any difference between the two ways shows up at the
        // first index where they part.
        space.Layout(0, walk.data());
        std::vector<int> prev;
        for (std::uint64_t i = 0; i < space.Count(); ++i) {
            std::vector<int> at(static_cast<std::size_t>(k));
            space.Layout(i, at.data());
            ASSERT_EQ(at, walk) << "index " << i;
            ASSERT_EQ(space.Index(at.data()), i);
            for (int d = 0; d < k; ++d) {
                ASSERT_TRUE(at[static_cast<std::size_t>(d)] >= 0 && at[static_cast<std::size_t>(d)] < n);
                if (d > 0) {
                    // Positions within a layout rise strictly, so a set of places has one spelling
                    // and no place is used twice. The scorer's callers below sort their positions
                    // for the same reason.
                    ASSERT_LT(at[static_cast<std::size_t>(d) - 1], at[static_cast<std::size_t>(d)]);
                }
            }
            if (!prev.empty()) {
                // Indices follow lexicographic order: for 6 choose 3 the layout 0 1 2 is followed
                // by 0 1 3.
                ASSERT_TRUE(std::lexicographical_compare(prev.begin(), prev.end(), at.begin(), at.end()));
            }
            prev = at;
            int changed = -1;
            const bool more = space.Next(walk.data(), &changed);
            // Next returns false exactly on the last index, so a caller can use it as the loop
            // condition without counting.
            ASSERT_EQ(more, i + 1 < space.Count());
            if (more) {
                // Positions before the one reported changed stay as they were.
                for (int d = 0; d < changed; ++d) {
                    ASSERT_EQ(walk[static_cast<std::size_t>(d)], at[static_cast<std::size_t>(d)]);
                }
            }
        }
    }
}

TEST(LayoutSpace, HugeSpacesSaturate) {
    EXPECT_FALSE(TLayoutSpace(100, 4).Overflows());
    // 100 * 99 * 98 * 97 / 24 = 3921225, far inside 64 bits. 5000 choose 8 is about 1e25, beyond
    // the 1.8e19 that 64 bits hold, and must be reported as an overflow rather than as a wrapped
    // count.
    EXPECT_EQ(TLayoutSpace(100, 4).Count(), 3921225u);
    EXPECT_TRUE(TLayoutSpace(5000, 8).Overflows());
    // More places wanted than there are candidates is an empty space, not an error.
    EXPECT_EQ(TLayoutSpace(3, 4).Count(), 0u);
}

// ---- Fixture ----------------------------------------------------------------------------------

// A 4 x 5 x 2.5 m room with weak walls (quick image sums), four seats placed symmetrically about
// both middle lines, two subwoofers of group 0, a coarse ring and a short band.
TPlacementInput SmallCase() {
    // The seats pair up about both middles, 1200 + 2800 = 4000 and 1800 + 3200 = 5000, which the
    // mirror tests rely on. Moving a seat or changing one wall here would change how many mirrors
    // they find.
    TPlacementInput in;
    TRoomProject& p = in.Project;
    p.RoomX = 4000.0;
    p.RoomY = 5000.0;
    p.RoomZ = 2500.0;
    for (double& w : p.ReflW) {
        w = 0.5;
    }
    // Same amplitude and delay, so the two loudspeakers are interchangeable and a pair of places
    // needs scoring one way only. Tests that need different settings change one of them.
    p.LS[0][0] = TLoudspeaker{500.0, 500.0, 300.0, 1.0, 0.0};
    p.LS[1][0] = TLoudspeaker{3500.0, 500.0, 300.0, 1.0, 0.0};
    p.Mic[0] = TMicrophone{1200.0, 1800.0, 1100.0};
    p.Mic[1] = TMicrophone{2800.0, 1800.0, 1100.0};
    p.Mic[2] = TMicrophone{1200.0, 3200.0, 1100.0};
    p.Mic[3] = TMicrophone{2800.0, 3200.0, 1100.0};
    in.Seats = {0, 1, 2, 3};
    in.Band = TBand{30.0, 90.0, 6};
    // Ring sides of 3400 and 4400 mm are cut at their midpoints, and each half is split into steps
    // of at most 1000 mm: 2 steps of 850 and 3 of about 733. That gives 2 * (4 + 6) = 20
    // candidates and 190 pairs, the number the refusal test expects.
    in.Candidates.Ring = TRing{300.0, 1000.0, 300.0};
    // No refinement unless a test asks for it. Top has to stay at least as large as Refine,
    // otherwise the input is refused.
    in.Refine = 0;
    in.Top = 6;
    in.RefineEvaluations = 300;
    in.Kernel.IdleHelpers = false;
    return in;
}

// What the scorer and the searches need together. Candidate numbers in Responses are indices into
// Setup.Candidates, so the two must come from the same input and must not be mixed between cases.
struct TPrepared {
    TPlacementSetup Setup;
    TCandidateResponses Responses;
};

// Runs the first steps of a placement by hand, so that a test can call the scorer or a search
// directly. The order matters: the input is checked first, the setup is made from the candidates,
// and the responses are computed for that setup. EXPECT is used because ASSERT cannot return from
// a function with a result; a failure is recorded and the test goes on.
TPrepared Prepare(const TPlacementInput& in) {
    TPrepared p;
    EXPECT_TRUE(CheckPlacementInput(in).Ok());
    p.Setup = MakePlacementSetup(in, MakeCandidates(in.Project, in.Candidates));
    const std::atomic<bool> stop{false};
    EXPECT_EQ(ComputeCandidateResponses(in, p.Setup, Trig(), p.Responses, {}, stop), TResponsesOutcome::Done);
    return p;
}

// The optimiser's figures ("before") for a project, with a tiny budget (only "before" matters).
TFigures OptimiserFigures(const TPlacementInput& in, const TRoomProject& project) {
    TOptimiseInput o;
    o.Project = project;
    o.SpeedSound = in.SpeedSound;
    o.Group = in.Group;
    o.Seats = in.Seats;
    o.Band = in.Band;
    o.Weight = in.Weight;
    o.MaxEvaluations = 1;
    o.Kernel = in.Kernel;
    TOptimiseResult r;
    const std::atomic<bool> stop{false};
    const TOptimiseOutcome outcome = Optimise(o, Trig(), r, {}, stop);
    EXPECT_TRUE(outcome == TOptimiseOutcome::Done || outcome == TOptimiseOutcome::NothingToChange);
    return r.Before;
}

// Compares the figures with != and no tolerance, since merged shards and runs on other thread
// counts must agree to the last bit. The counts of scored, skipped and covered layouts are not
// part of it; tests that care about them check them separately.
bool SameEntries(const TRanking& a, const TRanking& b) {
    if (a.Entries.size() != b.Entries.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.Entries.size(); ++i) {
        const TRankedLayout& x = a.Entries[i];
        const TRankedLayout& y = b.Entries[i];
        if (x.Index != y.Index || x.Positions != y.Positions || x.Objective != y.Objective ||
            x.SpreadDb != y.SpreadDb || x.UnevennessDb != y.UnevennessDb || x.Assignment != y.Assignment) {
            return false;
        }
    }
    return true;
}

// ---- Candidates -------------------------------------------------------------------------------

TEST(PlacementCandidates, RingHoldsCornersAndMidpointsInsideTheRoomAtItsHeight) {
    TRoomProject p{};
    p.RoomX = 6100.0;
    p.RoomY = 7300.0;
    p.RoomZ = 2700.0;
    TCandidateSource where;
    where.Ring = TRing{300.0, 250.0, 300.0};
    const std::vector<TCandidate> c = MakeCandidates(p, where);
    // Looks a point up with a tiny tolerance, because the coordinates come out of divisions and
    // need not hit the round value exactly.
    auto has = [&](double x, double y) {
        return std::any_of(c.begin(), c.end(), [&](const TCandidate& k) {
            return std::fabs(k.X - x) < 1e-9 && std::fabs(k.Y - y) < 1e-9;
        });
    };
    // The four corners and the middle of each side, with 6100 / 2 = 3050 and 7300 / 2 = 3650.
    // These must be there whatever the step, so the step has to be fitted between them.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{300, 300},
                                                                     {5800, 300},
                                                                     {300, 7000},
                                                                     {5800, 7000},
                                                                     {3050, 300},
                                                                     {3050, 7000},
                                                                     {300, 3650},
                                                                     {5800, 3650}}) {
        EXPECT_TRUE(has(x, y)) << x << ", " << y;
    }
    for (const TCandidate& k : c) {
        EXPECT_EQ(k.Z, 300.0);
        // A point counts as on the ring if either coordinate lies 300 mm from a wall; 5800 and
        // 7000 are 6100 - 300 and 7300 - 300.
        const bool onRing = std::fabs(k.X - 300) < 1e-9 || std::fabs(k.X - 5800) < 1e-9 ||
                            std::fabs(k.Y - 300) < 1e-9 || std::fabs(k.Y - 7000) < 1e-9;
        EXPECT_TRUE(onRing) << k.X << ", " << k.Y;
        // The ring is its own mirror image.
        EXPECT_TRUE(has(p.RoomX - k.X, k.Y));
        EXPECT_TRUE(has(k.X, p.RoomY - k.Y));
    }
    // Neighbours along a wall are at most a step apart: about 2 * (5500 + 6700) / 250 points.
    EXPECT_GE(c.size(), 96u);
    EXPECT_LE(c.size(), 104u);
}

TEST(PlacementCandidates, BoxesGiveGridsWithTheirEndsAndNoRepeats) {
    TRoomProject p{};
    p.RoomX = 4000.0;
    p.RoomY = 5000.0;
    p.RoomZ = 2500.0;
    TCandidateSource where;
    where.BoxStepMm = 400.0;
    // A segment along the front wall, a single point, and the same point again inside a box.
    where.Boxes = {
        {500, 300, 300, 1500, 300, 300}, {2000, 4000, 0, 2000, 4000, 0}, {2000, 4000, 0, 2400, 4400, 0}};
    const std::vector<TCandidate> c = MakeCandidates(p, where);
    std::vector<std::tuple<double, double, int>> got;
    for (const TCandidate& k : c) {
        got.emplace_back(k.X, k.Y, k.Origin);
    }
    // The 1000 mm segment does not divide by 400, so it gets 3 steps of 333.3 instead of 2.5, and
    // both ends stay. The last box would have four points, but (2000, 4000) already came from box
    // 1 and keeps that origin, which leaves three. Within a box x runs faster than y.
    const std::vector<std::tuple<double, double, int>> want = {{500, 300, 0},
                                                               {500 + 1000.0 / 3, 300, 0},
                                                               {500 + 2000.0 / 3, 300, 0},
                                                               {1500, 300, 0},
                                                               {2000, 4000, 1},
                                                               {2400, 4000, 2},
                                                               {2000, 4400, 2},
                                                               {2400, 4400, 2}};
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(std::get<0>(got[i]), std::get<0>(want[i]), 1e-9) << i;
        EXPECT_NEAR(std::get<1>(got[i]), std::get<1>(want[i]), 1e-9) << i;
        EXPECT_EQ(std::get<2>(got[i]), std::get<2>(want[i])) << i;
    }
}

// ---- Refusals ---------------------------------------------------------------------------------

TEST(PlacementInput, RefusesWithTheKindOfFault) {
    // Each case changes a valid input in one respect and names the error and the detail expected
    // with it. Change is a plain function pointer, so the lambdas cannot capture anything.
    struct TCase {
        std::string Name;
        void (*Change)(TPlacementInput&);
        TPlacementInputError Error;
        long long Detail;
    };
    const std::vector<TCase> cases = {
        {"fine", [](TPlacementInput&) {}, TPlacementInputError::None, -1},
        {"no seats", [](TPlacementInput& in) { in.Seats.clear(); }, TPlacementInputError::Seats, -1},
        {"seat twice",
         [](TPlacementInput& in) {
             // Seat 0 is listed twice, which would give it double weight in the figures.
             in.Seats = {0, 2, 0};
         },
         TPlacementInputError::Seats, 0},
        {"no sounding loudspeaker",
         [](TPlacementInput& in) {
             // A loudspeaker with amplitude 0 is not counted as sounding, so nothing is left to
             // place.
             in.Project.LS[0][0].Amp = 0.0;
             in.Project.LS[1][0].Amp = 0.0;
         },
         TPlacementInputError::NoSounding, -1},
        {"all kept",
         [](TPlacementInput& in) {
             in.Keep[0] = true;
             in.Keep[1] = true;
         },
         TPlacementInputError::NothingToPlace, -1},
        {"nine to place",
         [](TPlacementInput& in) {
             // Starts at 0 and so overwrites the two existing loudspeakers; the total is nine, not
             // eleven, and Detail reports that number.
             for (int j = 0; j < 9; ++j) {
                 in.Project.LS[j][0] = TLoudspeaker{1000.0, 1000.0, 300.0, 1.0, 0.0};
             }
         },
         TPlacementInputError::TooManySpeakers, 9},
        {"box outside the room",
         [](TPlacementInput& in) {
             // The first box is fine and the second reaches x = 4100 in a room of 4000. Detail is
             // the index of the offending box.
             in.Candidates.Boxes = {{100, 100, 0, 200, 200, 0}, {100, 100, 0, 4100, 200, 0}};
         },
         TPlacementInputError::BoxOutsideRoom, 1},
        {"one candidate for two",
         [](TPlacementInput& in) {
             // Boxes take the place of the ring: with the 20 ring candidates still counted there
             // would be enough. One point for two loudspeakers is refused, and Detail is the
             // number of candidates found.
             in.Candidates.Boxes = {{100, 100, 0, 100, 100, 0}};
         },
         TPlacementInputError::NoCandidates, 1},
        {"ring wider than the room", [](TPlacementInput& in) { in.Candidates.Ring.DistanceMm = 2100.0; },
         TPlacementInputError::Ring, -1},
        {"ring above the ceiling", [](TPlacementInput& in) { in.Candidates.Ring.HeightMm = 2600.0; },
         TPlacementInputError::Ring, -1},
        {"too many layouts for an exhaustive run",
         [](TPlacementInput& in) {
             // 20 candidates for two loudspeakers make 20 * 19 / 2 = 190 layouts, above the limit
             // of 10. Forcing the exhaustive run turns what would otherwise be a seeded search
             // into a refusal.
             in.ForceExhaustive = true;
             in.ExhaustiveLimit = 10;
         },
         TPlacementInputError::TooManyLayouts, 190},
        {"too many candidates", [](TPlacementInput& in) { in.Candidates.Ring.StepMm = 1.0; },
         TPlacementInputError::TooManyCandidates, MaxCandidates},
        {"bad band", [](TPlacementInput& in) { in.Band.HiHz = 10.0; }, TPlacementInputError::Band, -1},
        {"top below refine",
         [](TPlacementInput& in) {
             // Rows to refine are taken from the rows that are kept, so five cannot be refined out
             // of four.
             in.Refine = 5;
             in.Top = 4;
         },
         TPlacementInputError::Top, -1},
        {"bad gain bounds", [](TPlacementInput& in) { in.Bounds.GainLoDb = 10.0; },
         TPlacementInputError::Refinement, -1},
        {"no room", [](TPlacementInput& in) { in.Project.RoomZ = 0.0; }, TPlacementInputError::NoRoom, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlacementInput in = SmallCase();
        // Every case starts from a fresh copy, so changes do not pile up from one case to the
        // next.
        c.Change(in);
        const TPlacementCheck check = CheckPlacementInput(in);
        EXPECT_EQ(check.Error, c.Error);
        EXPECT_EQ(check.Detail, c.Detail);
        // The run has to refuse by itself too, with the same reason in its result, because a
        // caller may skip the separate check.
        if (c.Error != TPlacementInputError::None) {
            TPlacementResult result;
            const std::atomic<bool> stop{false};
            EXPECT_EQ(RunPlacement(in, Trig(), result, {}, stop), TPlacementOutcome::BadInput);
            EXPECT_EQ(result.Check.Error, c.Error);
        }
    }
}

// ---- Figures ----------------------------------------------------------------------------------

// The frequency-response kernel rounds every path's phase down to a 65536th of a turn; the
// gridded candidates' responses are the model's exact sums (within ~1e-10 of the amplitude sum),
// so the two differ by that rounding: a few 1e-4 dB and ~1e-4 rad here (walls 0.5), never more
// than these bounds. The kept loudspeakers' responses are the kernel's own, bit for bit.
constexpr double KernelRoundingDb = 0.005;
// One step of the kernel's phase is 2 pi / 65536, about 9.6e-5 rad, so this is roughly ten steps.
// The margin is for frequencies where paths partly cancel and the same error weighs more in the
// smaller sum.
constexpr double KernelRoundingRad = 0.001;

TEST(PlacementResponses, EveryCandidateAgreesWithTheOptimisersResponsesWithinThePhaseRounding) {
    TPlacementInput in = SmallCase();
    // Leaves loudspeaker 0 as the only one that moves and loudspeaker 1 as the only kept one, so
    // both kinds of response can be checked in one pass.
    in.Keep[1] = true;
    const TPrepared p = Prepare(in);
    for (std::size_t c = 0; c < p.Setup.Candidates.size(); ++c) {
        SCOPED_TRACE("candidate " + std::to_string(c));
        const TCandidate& cand = p.Setup.Candidates[c];
        TRoomProject project = in.Project;
        // Amplitude 1 and delay 0, because the candidates' responses are those of a plain unit
        // source; a loudspeaker's own settings are brought in when a layout is scored.
        project.LS[0][0] = TLoudspeaker{cand.X, cand.Y, cand.Z, 1.0, 0.0};
        TSeatResponses seat;
        const std::atomic<bool> stop{false};
        // The frequencies are taken from the prepared responses, so index f means the same
        // frequency on both sides and the comparison needs no matching.
        ASSERT_EQ(ComputeSeatResponses(project, in.SpeedSound, 0, {0, 1}, in.Seats, p.Responses.Freq,
                                       in.Kernel, Trig(), seat, {}, stop),
                  TResponsesOutcome::Done);
        for (int s = 0; s < seat.Seats; ++s) {
            for (std::size_t f = 0; f < seat.Freq.size(); ++f) {
                // The middle index of At follows the list {0, 1} passed above: 0 is the
                // loudspeaker put on the candidate, 1 is the kept one.
                const std::complex<double> want(seat.Re[seat.At(s, 0, f)], seat.Im[seat.At(s, 0, f)]);
                const std::size_t at = p.Responses.At(s, static_cast<int>(c), f);
                const std::complex<double> got(p.Responses.Re[at], p.Responses.Im[at]);
                ASSERT_NEAR(20.0 * std::log10(std::abs(got)), 20.0 * std::log10(std::abs(want)),
                            KernelRoundingDb)
                    << s << ", " << f;
                // Dividing first gives a wrapped difference, so two angles on either side of half
                // a turn do not appear a whole turn apart.
                ASSERT_NEAR(std::arg(got / want), 0.0, KernelRoundingRad) << s << ", " << f;
                // Kept loudspeakers have their own numbering. Loudspeaker 1 is the first and only
                // kept one, hence 0 in KeptAt. Equality is exact, so this fails as soon as the
                // kept responses take another route than the kernel's.
                ASSERT_EQ(seat.Re[seat.At(s, 1, f)], p.Responses.KeptRe[p.Responses.KeptAt(s, 0, f)]);
                ASSERT_EQ(seat.Im[seat.At(s, 1, f)], p.Responses.KeptIm[p.Responses.KeptAt(s, 0, f)]);
            }
        }
    }
}

// The figure the search reports for a layout is the optimiser's figure for the project with the
// layout applied: the candidates' responses differ from the optimiser's only by the kernel's
// phase rounding (see above), which moves a figure (differences of levels) by at most twice the
// level bound, far below the 0.05 dB the search promises. The ranking's own figure and the row's
// come from the same responses (1e-9 dB).
TEST(PlacementSearch, ReportedFiguresAreTheOptimisersAfterApplying) {
    struct TCase {
        std::string Name;
        void (*Change)(TPlacementInput&);
    };
    const std::vector<TCase> cases = {
        {"two alike", [](TPlacementInput&) {}},
        {"different settings",
         [](TPlacementInput& in) {
             // A negative amplitude, so the case covers inverted polarity as well as a different
             // level and delay.
             in.Project.LS[1][0].Amp = -0.5;
             in.Project.LS[1][0].Delay = 3.0;
         }},
        {"one kept, one placed", [](TPlacementInput& in) { in.Keep[1] = true; }},
        {"three, two alike",
         [](TPlacementInput& in) {
             // Uses slot 4 and leaves 2 and 3 alone, so loudspeaker numbers and the order of the
             // movers no longer coincide; code that confuses the two fails here.
             in.Project.LS[4][0] = TLoudspeaker{2000.0, 4500.0, 300.0, 0.7, 1.0};
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlacementInput in = SmallCase();
        c.Change(in);
        // Fewer than Top, so the result holds refined and unrefined rows side by side and both
        // kinds are checked.
        in.Refine = 2;
        TPlacementResult result;
        const std::atomic<bool> stop{false};
        ASSERT_EQ(RunPlacement(in, Trig(), result, {}, stop), TPlacementOutcome::Done);
        ASSERT_EQ(result.Rows.size(), static_cast<std::size_t>(in.Top));
        ASSERT_TRUE(result.Exhaustive);
        for (std::size_t i = 0; i < result.Rows.size(); ++i) {
            const TPlacementRow& row = result.Rows[i];
            // Refined rows lead the list, so with Refine = 2 the flag is set for rows 0 and 1 and
            // for no later one.
            EXPECT_EQ(row.Refined, i < 2u);
            TRoomProject applied = in.Project;
            // With false the row gives the loudspeakers their places and leaves their settings
            // alone, which is what row.Current describes. With true, below, the optimised settings
            // go in as well and row.Optimised applies.
            ApplyPlacementRow(row, in.Group, applied, false);
            EXPECT_NEAR(OptimiserFigures(in, applied).Objective, row.Current.Objective, 2 * KernelRoundingDb);
            // The ranking's own figure for the layout.
            const auto entry = std::find_if(result.Ranking.Entries.begin(), result.Ranking.Entries.end(),
                                            [&](const TRankedLayout& e) { return e.Index == row.Layout; });
            ASSERT_NE(entry, result.Ranking.Entries.end());
            EXPECT_NEAR(entry->Objective, row.Current.Objective, 1e-9);
            if (row.Refined) {
                ApplyPlacementRow(row, in.Group, applied, true);
                EXPECT_NEAR(OptimiserFigures(in, applied).Objective, row.Optimised.Objective,
                            2 * KernelRoundingDb);
                // Refinement starts from the current settings and may keep them, so it can never
                // end up worse.
                EXPECT_LE(row.Optimised.Objective, row.Current.Objective);
            }
        }
        // Refined rows first, by their refined figure.
        EXPECT_LE(result.Rows[0].Optimised.Objective, result.Rows[1].Optimised.Objective);
    }
}

// The figure of a set of positions under settings that differ is the best over the ways to put
// the loudspeakers on them, and the row puts each where that best way puts it.
TEST(PlacementSearch, DifferentSettingsTakeTheBetterAssignment) {
    TPlacementInput in = SmallCase();
    in.Project.LS[1][0].Amp = 0.3;
    const TPrepared p = Prepare(in);
    // Two different settings on two places can be put down in 2 ways. With equal settings both
    // ways would sound the same.
    ASSERT_EQ(p.Setup.Assignments.size(), 2u);
    TLayoutScorer scorer(p.Setup, p.Responses);
    int checked = 0;
    for (int a = 0; a < 5; ++a) {
        // Takes a scattered sample of pairs, 12 in all: for a = 0 the partners are 1, 4 and 7. b
        // stays above a, as a layout's positions must rise.
        for (int b = a + 1; b < 9; b += 3) {
            const int pos[2] = {a, b};
            int best = -1;
            const double fig = scorer.Figures(pos, &best).Objective;
            const double first = scorer.FiguresWith(pos, 0).Objective;
            const double second = scorer.FiguresWith(pos, 1).Objective;
            EXPECT_EQ(fig, std::min(first, second));
            // On a tie assignment 0 is kept, so the choice is settled and does not vary between
            // runs.
            EXPECT_EQ(best, second < first ? 1 : 0);
            // Both orders placed by hand in the project, through the optimiser.
            for (int order = 0; order < 2; ++order) {
                TRoomProject project = in.Project;
                // order 0 puts loudspeaker 0 on the lower position and loudspeaker 1 on the
                // higher; order 1 swaps them through pos[1 - order].
                const TCandidate& ca = p.Setup.Candidates[static_cast<std::size_t>(pos[order])];
                const TCandidate& cb = p.Setup.Candidates[static_cast<std::size_t>(pos[1 - order])];
                project.LS[0][0].X = ca.X;
                project.LS[0][0].Y = ca.Y;
                project.LS[0][0].Z = ca.Z;
                project.LS[1][0].X = cb.X;
                project.LS[1][0].Y = cb.Y;
                project.LS[1][0].Z = cb.Z;
                // Assignment 0 gives the first (lower) position class 0, the loudspeaker 0.
                EXPECT_NEAR(OptimiserFigures(in, project).Objective, order == 0 ? first : second,
                            2 * KernelRoundingDb);
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(PlacementSearch, PerSeatPathAgreesWithTheFastFigures) {
    TPlacementInput in = SmallCase();
    // Same settings as the other two, so all three are interchangeable and assignment 0 is the
    // only one to ask for.
    in.Project.LS[2][0] = TLoudspeaker{2000.0, 2000.0, 300.0, 1.0, 0.0};
    const TPrepared p = Prepare(in);
    TLayoutScorer scorer(p.Setup, p.Responses);
    const TLayoutSpace space(static_cast<int>(p.Setup.Candidates.size()), 3);
    // Steps through the 1140 triples of 20 candidates and scores every 37th, 31 layouts spread
    // over the whole space.
    for (std::uint64_t i = 0; i < space.Count(); i += 37) {
        int pos[3];
        space.Layout(i, pos);
        const TFigures fast = scorer.FiguresWith(pos, 0, false);
        const TFigures full = scorer.FiguresWith(pos, 0, true);
        // Exact equality: asking for the figures per seat must not change the totals, not even in
        // the last bit, or rows and ranking could disagree about the order.
        ASSERT_EQ(fast.Objective, full.Objective) << i;
        ASSERT_EQ(fast.SpreadDb, full.SpreadDb) << i;
        ASSERT_EQ(fast.UnevennessDb, full.UnevennessDb) << i;
        ASSERT_EQ(full.Seats.size(), 4u);
    }
}

// ---- Search -----------------------------------------------------------------------------------

TEST(PlacementSearch, SeededSearchFindsTheExhaustiveBestOnSmallCases) {
    struct TCase {
        std::string Name;
        int Movers;
        double Step;
        void (*Change)(TPlacementInput&);
    };
    const std::vector<TCase> cases = {
        {"two on a coarse ring", 2, 1000.0, [](TPlacementInput&) {}},
        {"three on a finer ring", 3, 700.0, [](TPlacementInput&) {}},
        {"two, asymmetric seats, different settings", 2, 800.0,
         [](TPlacementInput& in) {
             // Seat 3 moves from 2800 to 2500, which breaks both symmetries; the search then has
             // no mirror images to fall back on.
             in.Project.Mic[3].X = 2500.0;
             in.Project.LS[1][0].Amp = 0.6;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlacementInput in = SmallCase();
        c.Change(in);
        in.Candidates.Ring.StepMm = c.Step;
        // Extra movers are added from slot 2 on. Where they stand at first does not matter, as
        // only their settings enter the search.
        for (int j = 2; j < c.Movers; ++j) {
            in.Project.LS[j][0] = TLoudspeaker{2000.0, 2500.0, 300.0, 1.0, 0.0};
        }
        const TPrepared p = Prepare(in);
        const std::atomic<bool> stop{false};
        TRanking all, seeded;
        // The fourth argument is a number of layouts, not an end index. The largest value stands
        // for everything from the first layout on, so it has to be cut to the size of the space.
        ASSERT_TRUE(ScoreLayoutRange(p.Setup, p.Responses, 0, UINT64_MAX, 3, 2, all, {}, stop));
        ASSERT_TRUE(SeededLayoutSearch(p.Setup, p.Responses, 7, 4, 3, seeded, {}, stop));
        ASSERT_FALSE(seeded.Entries.empty());
        // Comparing positions asks for more than an equal figure: where layouts have mirror
        // images, both searches must also settle on the same one of them.
        EXPECT_EQ(seeded.Entries[0].Positions, all.Entries[0].Positions);
        // Distinct layouts, best first.
        for (std::size_t i = 1; i < seeded.Entries.size(); ++i) {
            // RankedBefore must hold strictly from one entry to the next, which rules out repeats
            // as well as a wrong order.
            EXPECT_TRUE(RankedBefore(seeded.Entries[i - 1], seeded.Entries[i])) << i;
        }
        EXPECT_NEAR(seeded.Entries[0].Objective, all.Entries[0].Objective, 1e-12);
    }
}

TEST(PlacementSearch, MirrorLayoutsHaveTheSameFigureAndCountOnce) {
    const TPlacementInput in = SmallCase();
    const TPrepared p = Prepare(in);
    // Room, walls and seats are symmetric in x, in y and both.
    ASSERT_EQ(p.Setup.Mirrors.size(), 3u);
    TLayoutScorer scorer(p.Setup, p.Responses);
    const TLayoutSpace space(static_cast<int>(p.Setup.Candidates.size()), 2);
    for (std::uint64_t i = 0; i < space.Count(); ++i) {
        int pos[2];
        space.Layout(i, pos);
        const double fig = scorer.Figures(pos).Objective;
        for (const std::vector<int>& mirror : p.Setup.Mirrors) {
            // A mirror is a table from candidate to mirrored candidate, with a negative number
            // where there is none. The ring is symmetric, so here every entry must exist.
            int m[2] = {mirror[static_cast<std::size_t>(pos[0])], mirror[static_cast<std::size_t>(pos[1])]};
            ASSERT_GE(m[0], 0);
            ASSERT_GE(m[1], 0);
            // Mirroring may turn the order round: the left place of a pair becomes the right one.
            // Layouts are written with rising positions, so the pair is sorted before it is
            // scored.
            std::sort(m, m + 2);
            // The image sums of mirrored paths differ only by rounding.
            ASSERT_NEAR(scorer.Figures(m).Objective, fig, 1e-9) << i;
        }
    }
    TRanking ranking;
    const std::atomic<bool> stop{false};
    // 40 entries rather than a handful, to give two images of one layout a good chance to meet in
    // the ranking if the skipping failed.
    ASSERT_TRUE(ScoreLayoutRange(p.Setup, p.Responses, 0, space.Count(), 40, 1, ranking, {}, stop));
    EXPECT_GT(ranking.Skipped, 0u);
    for (const TRankedLayout& e : ranking.Entries) {
        EXPECT_FALSE(scorer.MirrorDuplicate(e.Positions.data(), space));
        for (const TRankedLayout& o : ranking.Entries) {
            for (const std::vector<int>& mirror : p.Setup.Mirrors) {
                int m[2] = {mirror[static_cast<std::size_t>(o.Positions[0])],
                            mirror[static_cast<std::size_t>(o.Positions[1])]};
                std::sort(m, m + 2);
                // A layout can be its own image, such as the two front corners (300, 300) and
                // (3700, 300) mirrored in x. It must stay in the ranking, so a match with itself
                // is no duplicate.
                const bool self = m[0] == o.Positions[0] && m[1] == o.Positions[1];
                EXPECT_TRUE(self || !(m[0] == e.Positions[0] && m[1] == e.Positions[1]))
                    << "two mirror images ranked: " << e.Index << " and " << o.Index;
            }
        }
    }
    // Seats moved off the x middle break the x and the double mirror, not the y one.
    TPlacementInput lopsided = in;
    lopsided.Project.Mic[1].X = 2900.0;
    // Seat 3 moves along with seat 1, so the pairs in y still match. Moving only one of them would
    // break that mirror too and leave none.
    lopsided.Project.Mic[3].X = 2900.0;
    EXPECT_EQ(MakePlacementSetup(lopsided, p.Setup.Candidates).Mirrors.size(), 1u);
    // So do different walls left and right.
    TPlacementInput walls = in;
    walls.Project.ReflW[WallLeft] = 0.6;
    EXPECT_EQ(MakePlacementSetup(walls, p.Setup.Candidates).Mirrors.size(), 1u);
}

TEST(PlacementSearch, KeptLoudspeakersStayAndPositionsAreCandidatesInsideTheRoom) {
    TPlacementInput in = SmallCase();
    in.Project.LS[2][0] = TLoudspeaker{1700.0, 4600.0, 400.0, 1.0, 0.5};
    in.Keep[2] = true;
    // The first box is a line along the edge of the floor at y = 0, which tests places right on
    // the boundary of the room. The second has extent in all three axes.
    in.Candidates.Boxes = {{0, 0, 0, 4000, 0, 0}, {1000, 2000, 200, 3000, 3000, 600}};
    in.Candidates.BoxStepMm = 700.0;
    in.Refine = 1;
    const TRoomProject before = in.Project;
    for (const bool seeded : {false, true}) {
        SCOPED_TRACE(seeded ? "seeded" : "exhaustive");
        // A limit of 0 is below any number of layouts and so brings on the seeded search; the
        // default lets this case run in full.
        in.ExhaustiveLimit = seeded ? 0 : DefaultExhaustiveLimit;
        TPlacementResult result;
        const std::atomic<bool> stop{false};
        ASSERT_EQ(RunPlacement(in, Trig(), result, {}, stop), TPlacementOutcome::Done);
        ASSERT_EQ(result.Exhaustive, !seeded);
        ASSERT_FALSE(result.Rows.empty());
        for (const TPlacementRow& row : result.Rows) {
            ASSERT_EQ(row.Speakers.size(), 3u);
            std::vector<int> seen;
            for (const TPlacedSpeaker& s : row.Speakers) {
                // The kept loudspeaker is listed in the row with the others, but it stands on no
                // candidate, so the checks on candidates below are skipped for it.
                if (s.Index == 2) {
                    EXPECT_TRUE(s.Kept);
                    EXPECT_EQ(s.X, 1700.0);
                    EXPECT_EQ(s.Y, 4600.0);
                    EXPECT_EQ(s.Z, 400.0);
                    continue;
                }
                EXPECT_FALSE(s.Kept);
                ASSERT_GE(s.Candidate, 0);
                ASSERT_LT(s.Candidate, static_cast<int>(result.Candidates.size()));
                const TCandidate& c = result.Candidates[static_cast<std::size_t>(s.Candidate)];
                // The row's coordinates must be the candidate's own values, unrounded; the kept
                // loudspeaker test below relies on this when it looks for a taken place with ==.
                EXPECT_EQ(s.X, c.X);
                EXPECT_EQ(s.Y, c.Y);
                EXPECT_EQ(s.Z, c.Z);
                const bool inBox = (c.Origin == 0 && c.Y == 0.0 && c.Z == 0.0) ||
                                   (c.Origin == 1 && c.X >= 1000 && c.X <= 3000 && c.Y >= 2000 &&
                                    c.Y <= 3000 && c.Z >= 200 && c.Z <= 600);
                EXPECT_TRUE(inBox) << c.X << ", " << c.Y << ", " << c.Z;
                EXPECT_TRUE(c.X >= 0 && c.X <= in.Project.RoomX && c.Y >= 0 && c.Y <= in.Project.RoomY &&
                            c.Z >= 0 && c.Z <= in.Project.RoomZ);
                // Two moving loudspeakers may not share a place. A ranking over sets rules this
                // out, and this checks that the numbers survive the way into the row.
                EXPECT_EQ(std::count(seen.begin(), seen.end(), s.Candidate), 0);
                seen.push_back(s.Candidate);
            }
            TRoomProject applied = in.Project;
            // Applied with the optimised settings on purpose: those may reach the kept
            // loudspeaker, while its position must stay.
            ApplyPlacementRow(row, in.Group, applied, true);
            EXPECT_EQ(applied.LS[2][0].X, before.LS[2][0].X);
            EXPECT_EQ(applied.LS[2][0].Y, before.LS[2][0].Y);
            EXPECT_EQ(applied.LS[2][0].Z, before.LS[2][0].Z);
        }
    }
}

// A kept loudspeaker standing on a candidate takes it out: no layout puts a moving loudspeaker
// where a kept one stands, and a candidate set that only holds kept places is refused.
TEST(PlacementSearch, NoMoverTakesTheCandidateOfAKeptLoudspeaker) {
    TPlacementInput in = SmallCase();
    const std::vector<TCandidate> ring = MakeCandidates(in.Project, in.Candidates);
    // Kept loudspeaker 1 on a ring candidate (0.3 mm off); loudspeakers 0 and 2 move.
    const TCandidate& taken = ring[3];
    // The offsets put it about 0.42 mm from the candidate, so an exact comparison of coordinates
    // would miss that the place is taken. The setup has to compare with a tolerance.
    in.Project.LS[1][0] = TLoudspeaker{taken.X + 0.3, taken.Y, taken.Z - 0.3, 1.0, 0.0};
    in.Project.LS[2][0] = TLoudspeaker{2000.0, 2500.0, 300.0, 0.8, 1.0};
    in.Keep[1] = true;
    in.Refine = 1;
    const TPlacementSetup setup = MakePlacementSetup(in, ring);
    // One candidate fewer and no more: neighbours of the taken place stay available. Candidate
    // numbers therefore refer to the setup's shortened list, not to the ring.
    EXPECT_EQ(setup.Candidates.size(), ring.size() - 1);
    for (const bool seeded : {false, true}) {
        SCOPED_TRACE(seeded ? "seeded" : "exhaustive");
        in.ExhaustiveLimit = seeded ? 0 : DefaultExhaustiveLimit;
        TPlacementResult result;
        const std::atomic<bool> stop{false};
        ASSERT_EQ(RunPlacement(in, Trig(), result, {}, stop), TPlacementOutcome::Done);
        ASSERT_FALSE(result.Rows.empty());
        for (const TPlacementRow& row : result.Rows) {
            for (const TPlacedSpeaker& s : row.Speakers) {
                if (!s.Kept) {
                    EXPECT_FALSE(s.X == taken.X && s.Y == taken.Y && s.Z == taken.Z) << row.Layout;
                }
            }
        }
    }
    // Only the kept loudspeaker's place as a candidate: nothing to place onto.
    in.Candidates.Boxes = {{taken.X, taken.Y, taken.Z, taken.X, taken.Y, taken.Z}};
    // The box does yield one point, but it drops out because the kept loudspeaker stands there.
    // The check has to count after that removal, or the run would start with nothing to choose
    // from.
    EXPECT_EQ(CheckPlacementInput(in).Error, TPlacementInputError::NoCandidates);
}

TEST(PlacementSearch, ShardsMergeIntoTheSingleRun) {
    TPlacementInput in = SmallCase();
    // Amplitude 0.5 against 1 for the others, so the entries' assignments differ and the merge has
    // to carry them along.
    in.Project.LS[2][0] = TLoudspeaker{2000.0, 2000.0, 300.0, 0.5, 0.0};
    in.Candidates.Ring.StepMm = 600.0;
    const TPrepared p = Prepare(in);
    const TLayoutSpace space(static_cast<int>(p.Setup.Candidates.size()), 3);
    const std::atomic<bool> stop{false};
    TRanking whole;
    // The reference runs on one thread and the shards on two, so equality also shows that the
    // thread count has no influence.
    ASSERT_TRUE(ScoreLayoutRange(p.Setup, p.Responses, 0, space.Count(), 8, 1, whole, {}, stop));
    const std::vector<std::vector<std::uint64_t>> splits = {
        {0, 1, space.Count()},
        {0, space.Count() / 3, space.Count() / 2, space.Count()},
        {0, 17, 18, 5000, space.Count()}};
    for (const auto& cut : splits) {
        std::vector<TRanking> parts;
        for (std::size_t i = 0; i + 1 < cut.size(); ++i) {
            TRanking part;
            ASSERT_TRUE(
                ScoreLayoutRange(p.Setup, p.Responses, cut[i], cut[i + 1] - cut[i], 8, 2, part, {}, stop));
            parts.push_back(part);
        }
        // Each shard keeps as many entries as the whole run, 8. A layout among the best 8 overall
        // is also among the best 8 of its own shard, so the merge cannot lose one; shards that
        // kept fewer could.
        const TRanking merged = MergeRankings(parts, 8);
        EXPECT_TRUE(SameEntries(merged, whole));
        // Skipped mirror images are counted too. Whether a layout is skipped must depend on the
        // layout alone and not on what its shard has already seen, or these counts would change
        // with the split.
        EXPECT_EQ(merged.Scored, whole.Scored);
        EXPECT_EQ(merged.Skipped, whole.Skipped);
        EXPECT_EQ(merged.Covered, space.Count());
    }
}

TEST(PlacementSearch, SameSeedSameResultOnOneAndTwoThreads) {
    for (const bool seeded : {false, true}) {
        SCOPED_TRACE(seeded ? "seeded" : "exhaustive");
        TPlacementInput in = SmallCase();
        in.Project.LS[2][0] = TLoudspeaker{2000.0, 2000.0, 300.0, 0.8, 1.0};
        in.Candidates.Ring.StepMm = 700.0;
        in.Refine = 3;
        in.Seed = 11;
        in.ExhaustiveLimit = seeded ? 0 : DefaultExhaustiveLimit;
        std::vector<TPlacementResult> results(2);
        for (int t = 0; t < 2; ++t) {
            // The thread count is the only thing that differs between the two runs; the input, the
            // seed and the limit stay as they are.
            in.Kernel.Threads = t + 1;
            const std::atomic<bool> stop{false};
            ASSERT_EQ(RunPlacement(in, Trig(), results[static_cast<std::size_t>(t)], {}, stop),
                      TPlacementOutcome::Done);
        }
        EXPECT_TRUE(SameEntries(results[0].Ranking, results[1].Ranking));
        ASSERT_EQ(results[0].Rows.size(), results[1].Rows.size());
        for (std::size_t i = 0; i < results[0].Rows.size(); ++i) {
            const TPlacementRow& a = results[0].Rows[i];
            const TPlacementRow& b = results[1].Rows[i];
            EXPECT_EQ(a.Layout, b.Layout);
            EXPECT_EQ(a.Current.Objective, b.Current.Objective);
            EXPECT_EQ(a.Optimised.Objective, b.Optimised.Objective);
            ASSERT_EQ(a.Settings.size(), b.Settings.size());
            for (std::size_t j = 0; j < a.Settings.size(); ++j) {
                // The settings found by the refinement must match to the last bit as well, not
                // just the figures they lead to.
                EXPECT_EQ(a.Settings[j].AmpAfter, b.Settings[j].AmpAfter);
                EXPECT_EQ(a.Settings[j].DelayAfter, b.Settings[j].DelayAfter);
            }
        }
    }
}

TEST(PlacementSearch, StopKeepsTheBestSoFar) {
    TPlacementInput in = SmallCase();
    in.Project.LS[2][0] = TLoudspeaker{2000.0, 2000.0, 300.0, 1.0, 0.0};
    in.Project.LS[3][0] = TLoudspeaker{2000.0, 3000.0, 300.0, 1.0, 0.0};
    // Four movers and a finer step make the space large enough that the first batches cannot cover
    // it. The assertion below guards this, since a smaller space could be finished before the flag
    // is seen.
    in.Candidates.Ring.StepMm = 400.0;
    const TPrepared p = Prepare(in);
    const TLayoutSpace space(static_cast<int>(p.Setup.Candidates.size()), 4);
    ASSERT_GT(space.Count(), 20000u);
    // Stopped before it starts: each part scores its first batch, then sees the flag.
    const std::atomic<bool> stopped{true};
    TRanking ranking;
    EXPECT_FALSE(ScoreLayoutRange(p.Setup, p.Responses, 0, space.Count(), 5, 2, ranking, {}, stopped));
    // Even a run stopped at once leaves a full list of five, so a caller has something to show.
    ASSERT_EQ(ranking.Entries.size(), 5u);
    EXPECT_LT(ranking.Covered, space.Count());
    TLayoutScorer scorer(p.Setup, p.Responses);
    for (const TRankedLayout& e : ranking.Entries) {
        // Partial results carry finished figures: scoring an entry again gives exactly the same
        // value.
        EXPECT_EQ(scorer.Figures(e.Positions.data()).Objective, e.Objective);
    }
    TRanking seeded;
    EXPECT_FALSE(SeededLayoutSearch(p.Setup, p.Responses, 1, 4, 5, seeded, {}, stopped));

    // A stop raised while the layouts are scored: rows of the best so far, none refined.
    in.Refine = 2;
    // Not const, unlike the other flags, because the progress callback raises it during the run.
    std::atomic<bool> stop{false};
    TPlacementResult result;
    const TPlacementOutcome outcome = RunPlacement(
        in, Trig(), result,
        [&](const TPlacementProgress& pr) {
            if (pr.Stage == TPlacementStage::Layouts) {
                // Raised at the first report of the scoring stage. How much has been scored by
                // then depends on the machine, so both outcomes are accepted below.
                stop = true;
            }
        },
        stop);
    if (outcome == TPlacementOutcome::Stopped) {
        ASSERT_FALSE(result.Rows.empty());
        for (const TPlacementRow& row : result.Rows) {
            EXPECT_FALSE(row.Refined);
        }
    } else {
        // The machine scored every layout before the first report; the result is then whole.
        EXPECT_EQ(result.Ranking.Covered, space.Count());
    }
    // A stop during the responses: no rows.
    std::atomic<bool> early{false};
    TPlacementResult none;
    EXPECT_EQ(RunPlacement(
                  in, Trig(), none, [&](const TPlacementProgress&) { early = true; }, early),
              TPlacementOutcome::Stopped);
    EXPECT_TRUE(none.Rows.empty());
}

TEST(PlacementSearch, ProgressComesInStagesOnTheCallingThread) {
    TPlacementInput in = SmallCase();
    // SmallCase asks for no refinement; without this the run would lack the last stage that is
    // expected at the end.
    in.Refine = 2;
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<TPlacementProgress> seen;
    bool otherThread = false;
    TPlacementResult result;
    const std::atomic<bool> stop{false};
    ASSERT_EQ(RunPlacement(
                  in, Trig(), result,
                  [&](const TPlacementProgress& p) {
                      // The callback collects the answer in a flag and the test checks it after
                      // the run, so one report from another thread is enough to fail it.
                      otherThread = otherThread || std::this_thread::get_id() != caller;
                      seen.push_back(p);
                  },
                  stop),
              TPlacementOutcome::Done);
    EXPECT_FALSE(otherThread);
    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].Percent, 0);
        EXPECT_LE(seen[i].Percent, 100);
        if (i > 0) {
            // Stages are compared by their numeric value, so the enumerators must stay in the
            // order in which the stages run. The percentage may fall back when a new stage begins,
            // but not within one.
            EXPECT_GE(static_cast<int>(seen[i].Stage), static_cast<int>(seen[i - 1].Stage));
            if (seen[i].Stage == seen[i - 1].Stage) {
                EXPECT_GE(seen[i].Percent, seen[i - 1].Percent);
            }
        }
    }
    EXPECT_EQ(seen.front().Stage, TPlacementStage::Responses);
    EXPECT_EQ(seen.back().Stage, TPlacementStage::Refinement);
    EXPECT_EQ(seen.back().Percent, 100);
}

// ---- Crawl ------------------------------------------------------------------------------------

TCrawlInput CrawlCase() {
    const TPlacementInput in = SmallCase();
    TCrawlInput c;
    c.Project = in.Project;
    c.Seats = in.Seats;
    c.Band = in.Band;
    c.StepMm = 600.0;
    c.Kernel.IdleHelpers = false;
    return c;
}

TEST(Crawl, MapIsCentredSymmetricAndEqualsTheOptimisersFigures) {
    for (const bool others : {false, true}) {
        SCOPED_TRACE(others ? "one more" : "alone");
        TCrawlInput in = CrawlCase();
        in.WithOthers = others;
        in.Amp = 0.8;
        in.Delay = 2.0;
        // Filled row by row: point j * Nx + i lies at column i and row j, and BestPoint uses the
        // same numbering.
        TCrawlMap map;
        const std::atomic<bool> stop{false};
        ASSERT_EQ(ComputeCrawl(in, Trig(), map, {}, stop), TCrawlOutcome::Done);
        // 4000 / 600 -> 6 points with 500 mm margins; 5000 / 600 -> 8 points with 400 mm margins.
        EXPECT_EQ(map.Nx, 6);
        EXPECT_EQ(map.Ny, 8);
        EXPECT_DOUBLE_EQ(map.X0, 500.0);
        EXPECT_DOUBLE_EQ(map.Y0, 400.0);
        ASSERT_EQ(map.Objective.size(), 48u);
        EXPECT_EQ(map.Seats.size(), 4u);
        // Alone, the loudspeakers of the project take no part and are not listed, although they
        // are still in the input.
        EXPECT_EQ(map.Others.size(), others ? 2u : 0u);
        // The room, the seats and (for "one more") the two loudspeakers are symmetric in x.
        for (int j = 0; j < map.Ny; ++j) {
            for (int i = 0; i < map.Nx; ++i) {
                const double v = map.Objective[static_cast<std::size_t>(j * map.Nx + i)];
                const double m = map.Objective[static_cast<std::size_t>(j * map.Nx + (map.Nx - 1 - i))];
                EXPECT_NEAR(v, m, 1e-9) << i << ", " << j;
            }
        }
        EXPECT_EQ(map.MinObjective, map.Objective[static_cast<std::size_t>(map.BestPoint)]);
        // The first point, one inside and the last. Point 13 is column 1, row 2: x = 500 + 600 =
        // 1100 and y = 400 + 2 * 600 = 1600.
        for (const int point : {0, 13, 47}) {
            TRoomProject project = in.Project;
            const double x = map.X0 + (point % map.Nx) * map.StepMm;
            // An integer division on purpose: it gives the row, while the remainder in the line
            // above gives the column.
            const double y = map.Y0 + (point / map.Nx) * map.StepMm;
            if (!others) {
                // The optimiser sees every sounding loudspeaker of the group, so for the map of a
                // single one the other two have to be silenced by hand.
                project.LS[0][0].Amp = 0.0;
                project.LS[1][0].Amp = 0.0;
            }
            // Slot 5 is unused in this project, so the crawler joins the others without replacing
            // one.
            project.LS[5][0] = TLoudspeaker{x, y, in.HeightMm, in.Amp, in.Delay};
            // Only a carrier for seats, band and kernel options. Group, weight and speed of sound
            // stay at their defaults, so the comparison holds as long as these match the defaults
            // of the crawl.
            TPlacementInput pin;
            pin.Seats = in.Seats;
            pin.Band = in.Band;
            pin.Kernel = in.Kernel;
            EXPECT_NEAR(OptimiserFigures(pin, project).Objective,
                        map.Objective[static_cast<std::size_t>(point)], 2 * KernelRoundingDb);
        }
    }
}

TEST(Crawl, RefusesWithTheKindOfFault) {
    struct TCase {
        std::string Name;
        void (*Change)(TCrawlInput&);
        TCrawlInputError Error;
    };
    // The fine case comes first: it shows that the unchanged input passes, so each refusal below
    // is due to its one change. A step of 10 mm would ask for about 400 * 500 = 200000 points in
    // this room.
    const std::vector<TCase> cases = {
        {"fine", [](TCrawlInput&) {}, TCrawlInputError::None},
        {"no seats", [](TCrawlInput& c) { c.Seats.clear(); }, TCrawlInputError::Seats},
        {"zero step", [](TCrawlInput& c) { c.StepMm = 0.0; }, TCrawlInputError::Step},
        {"too fine a step", [](TCrawlInput& c) { c.StepMm = 10.0; }, TCrawlInputError::Step},
        {"height above the ceiling", [](TCrawlInput& c) { c.HeightMm = 3000.0; }, TCrawlInputError::Height},
        {"silent crawler", [](TCrawlInput& c) { c.Amp = 0.0; }, TCrawlInputError::Amp},
        {"nothing to join",
         [](TCrawlInput& c) {
             // The loudspeakers are silent and the map is to join them, so both changes are needed
             // to reach this error.
             c.WithOthers = true;
             c.Project.LS[0][0].Amp = 0.0;
             c.Project.LS[1][0].Amp = 0.0;
         },
         TCrawlInputError::NoSounding},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCrawlInput in = CrawlCase();
        c.Change(in);
        EXPECT_EQ(CheckCrawlInput(in), c.Error);
    }
}

}  // namespace
}  // namespace zv
