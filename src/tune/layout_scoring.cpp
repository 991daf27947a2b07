// Layout figures from stored responses, rankings, and the scoring of index ranges.
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/afc_compute.h"
#include "tune/placement.h"
#include "tune/placement_detail.h"

namespace zv {

namespace placement_detail {

namespace {

constexpr double TwoPi = 6.283185307179586476925;
// As the level combiner: |H| below 1e-10 is the silent floor.
constexpr double SilentPower = 1e-20;
constexpr double TenOverLn10 = 4.342944819032518276511;
constexpr double Infinite = std::numeric_limits<double>::infinity();

// Adds source response (hr, hi) turned by (amp, delay) to the [f][seat] block, with the level
// combiner's arithmetic: re * hr - im * hi and re * hi + im * hr.
void AddTurned(const std::vector<double>& freq, int seats, const double* hr, const double* hi,
               std::size_t seatStride, double amp, double delayMs, double* outRe, double* outIm) {
    // Radians per Hz, with the delay taken from ms to s: 2.5 ms at 100 Hz is 2 pi * 0.25, a
    // quarter turn.
    const double turn = TwoPi * delayMs * 1e-3;
    for (std::size_t f = 0; f < freq.size(); ++f) {
        const double angle = turn * freq[f];
        const double re = amp * std::cos(angle);
        const double im = amp * std::sin(angle);
        for (int s = 0; s < seats; ++s) {
            const std::size_t src = static_cast<std::size_t>(s) * seatStride + f;
            // Sources run over frequency within a seat, the output over seats within a frequency,
            // so that Figures can read one frequency's seats side by side. With 3 seats, f = 2 and
            // s = 1 go to 7.
            const std::size_t dst = f * static_cast<std::size_t>(seats) + static_cast<std::size_t>(s);
            outRe[dst] += re * hr[src] - im * hi[src];
            outIm[dst] += re * hi[src] + im * hr[src];
        }
    }
}

}  // namespace

// Applies amplitudes and delays to the stored responses ahead of scoring, so that placing a mover
// is later a plain addition. Tables are kept per class, not per mover, to save repeated work.
// `setup` is held by pointer and has to outlive the tables.
TScoreTables::TScoreTables(const TPlacementSetup& setup, const TCandidateResponses& r)
    : Seats(static_cast<int>(r.Seats.size())),
      Points(static_cast<int>(r.Freq.size())),
      Candidates(static_cast<int>(r.Candidates.size())),
      Movers(static_cast<int>(setup.Movers.size())),
      Block(r.Seats.size() * r.Freq.size()),
      Weight(setup.Weight),
      Setup(&setup) {
    int classes = 0;
    for (int c : setup.Class) {
        classes = std::max(classes, c + 1);
    }
    Re.resize(static_cast<std::size_t>(classes));
    Im.resize(static_cast<std::size_t>(classes));
    const std::size_t seatStride = r.Candidates.size() * r.Freq.size();
    for (int cls = 0; cls < classes; ++cls) {
        // The settings of the class's first mover.
        const auto m = static_cast<std::size_t>(std::find(setup.Class.begin(), setup.Class.end(), cls) -
                                                setup.Class.begin());
        // This mover's Amp and Delay stand for the whole class, so movers of one class must share
        // them. Each number from 0 to the largest must occur in setup.Class, as a gap would make
        // the search return the end and index past the movers.
        const TPlacementSpeaker& sp = setup.Movers[m];
        std::vector<double>& re = Re[static_cast<std::size_t>(cls)];
        std::vector<double>& im = Im[static_cast<std::size_t>(cls)];
        re.assign(Block * static_cast<std::size_t>(Candidates), 0.0);
        im.assign(re.size(), 0.0);
        for (int c = 0; c < Candidates; ++c) {
            const std::size_t at = r.At(0, c, 0);
            AddTurned(r.Freq, Seats, r.Re.data() + at, r.Im.data() + at, seatStride, sp.Amp, sp.Delay,
                      re.data() + Block * static_cast<std::size_t>(c),
                      im.data() + Block * static_cast<std::size_t>(c));
        }
    }
    // The kept loudspeakers are summed once and start each layout's sum; with none, the base stays
    // 0.
    BaseRe.assign(Block, 0.0);
    BaseIm.assign(Block, 0.0);
    const std::size_t keptStride = r.Kept.size() * r.Freq.size();
    for (std::size_t k = 0; k < r.Kept.size(); ++k) {
        const TPlacementSpeaker& sp = setup.Kept[k];
        const std::size_t at = r.KeptAt(0, static_cast<int>(k), 0);
        AddTurned(r.Freq, Seats, r.KeptRe.data() + at, r.KeptIm.data() + at, keptStride, sp.Amp, sp.Delay,
                  BaseRe.data(), BaseIm.data());
    }
}

TEvaluator::TEvaluator(const TScoreTables& tables)
    : t_(tables),
      re_(tables.Block * static_cast<std::size_t>(tables.Movers + 1)),
      im_(re_.size()),
      levels_(static_cast<std::size_t>(tables.Seats)),
      mean_(static_cast<std::size_t>(tables.Points)) {
    // Block d of re_ and im_ holds the base plus the first d movers. Block 0 is filled here and
    // Push never writes it, so it serves for the evaluator's lifetime. An evaluator carries this
    // scratch space, so threads need one each.
    std::copy(tables.BaseRe.begin(), tables.BaseRe.end(), re_.begin());
    std::copy(tables.BaseIm.begin(), tables.BaseIm.end(), im_.begin());
}

// Depths before d must already be pushed, and the sums beyond d + 1 become out of date. Changing
// the second of three movers thus takes Push at 1 and 2, while the first mover's sum stands.
void TEvaluator::Push(int d, int candidate, int cls) {
    const std::size_t n = t_.Block;
    const double* gr = t_.Re[static_cast<std::size_t>(cls)].data() + n * static_cast<std::size_t>(candidate);
    const double* gi = t_.Im[static_cast<std::size_t>(cls)].data() + n * static_cast<std::size_t>(candidate);
    const double* pr = re_.data() + n * static_cast<std::size_t>(d);
    const double* pi = im_.data() + n * static_cast<std::size_t>(d);
    double* qr = re_.data() + n * static_cast<std::size_t>(d + 1);
    double* qi = im_.data() + n * static_cast<std::size_t>(d + 1);
    for (std::size_t i = 0; i < n; ++i) {
        qr[i] = pr[i] + gr[i];
        qi[i] = pi[i] + gi[i];
    }
}

// `fig` may be used only when the result is true: the early exit leaves it unwritten, while a
// finished layout above the bound fills it and still returns false. At least one seat and one
// frequency are needed, as both counts are divisors.
bool TEvaluator::Figures(int depth, double bound, TFigures& fig) {
    const int seats = t_.Seats;
    const int points = t_.Points;
    const double* re = re_.data() + t_.Block * static_cast<std::size_t>(depth);
    const double* im = im_.data() + t_.Block * static_cast<std::size_t>(depth);
    double* lv = levels_.data();
    // The arithmetic of FiguresOfLevels, one frequency at a time.
    double spread = 0.0;
    for (int f = 0; f < points; ++f) {
        const double* r = re + static_cast<std::size_t>(f) * static_cast<std::size_t>(seats);
        const double* i = im + static_cast<std::size_t>(f) * static_cast<std::size_t>(seats);
        double sum = 0.0;
        for (int s = 0; s < seats; ++s) {
            const double power = r[s] * r[s] + i[s] * i[s];
            // An amplitude of 0.001 has power 1e-6, which gives -60 + 60 = 0 dB. The floor keeps
            // log away from 0.
            lv[s] = power < SilentPower ? SilentLevelDb : TenOverLn10 * std::log(power) + 60.0;
            sum += lv[s];
        }
        const double m = sum / seats;
        double var = 0.0;
        for (int s = 0; s < seats; ++s) {
            const double d = lv[s] - m;
            var += d * d;
        }
        mean_[static_cast<std::size_t>(f)] = m;
        // Standard deviation over the seats: levels of 60 and 66 dB have mean 63 and add 3.
        // Stopping early on this sum is right as long as Weight is not negative.
        spread += std::sqrt(var / seats);
        // The spread only grows and the unevenness term is not negative.
        if (spread / points > bound) {
            return false;
        }
    }
    double total = 0.0;
    for (int f = 0; f < points; ++f) {
        total += mean_[static_cast<std::size_t>(f)];
    }
    const double overall = total / points;
    double var = 0.0;
    for (int f = 0; f < points; ++f) {
        const double d = mean_[static_cast<std::size_t>(f)] - overall;
        var += d * d;
    }
    fig.SpreadDb = spread / points;
    fig.UnevennessDb = std::sqrt(var / points);
    fig.MeanLevelDb = overall;
    fig.Objective = fig.SpreadDb + t_.Weight * fig.UnevennessDb;
    // The bound is inclusive, so a caller needing a strict improvement passes a slightly lower
    // one.
    return fig.Objective <= bound;
}

// Pushes from depth 0 and so overwrites the partial sums; a caller that reuses sums between
// layouts must start again from depth 0 afterwards.
bool TEvaluator::LayoutFigures(const int* positions, int a, double bound, TFigures& out) {
    const std::vector<int>& classes = t_.Setup->Assignments[static_cast<std::size_t>(a)];
    for (int d = 0; d < t_.Movers; ++d) {
        Push(d, positions[d], classes[static_cast<std::size_t>(d)]);
    }
    return Figures(t_.Movers, bound, out);
}

bool TEvaluator::BestFigures(const int* positions, double bound, TFigures& out, int* best) {
    bool any = false;
    TFigures f;
    const int count = static_cast<int>(t_.Setup->Assignments.size());
    for (int a = 0; a < count; ++a) {
        // A later assignment must be strictly better to win a tie.
        const double b = any ? std::nextafter(out.Objective, -Infinite) : bound;
        // A tie with the bound is accepted, so the bound passed is the next double below the best
        // so far. The trial goes into `f`, as a rejected one may still have been filled in.
        if (LayoutFigures(positions, a, b, f)) {
            out = f;
            *best = a;
            any = true;
        }
    }
    return any;
}

namespace {

// The layout's mirror image under one of the room's symmetries, sorted; false when a position has no
// mirror among the candidates.
bool MirrorLayout(const std::vector<int>& mirror, const int* positions, int k, int* m) {
    for (int i = 0; i < k; ++i) {
        m[i] = mirror[static_cast<std::size_t>(positions[i])];
        if (m[i] < 0) {
            return false;
        }
    }
    // Layouts are compared as sorted lists: with 4 candidates mirrored as i to 3 - i, {1, 3} maps
    // to {2, 0} and sorts to {0, 2}.
    SortPositions(m, k);
    return true;
}

}  // namespace

// `positions` must be sorted, as the images it is compared with are. Dropping a layout that has an
// earlier image leaves one of a mirrored pair to be scored.
bool MirrorDuplicate(const TPlacementSetup& setup, const int* positions, int k) {
    int m[MaxPlacedSpeakers];
    for (const std::vector<int>& mirror : setup.Mirrors) {
        if (MirrorLayout(mirror, positions, k, m) && PositionsBefore(m, positions, k)) {
            return true;
        }
    }
    return false;
}

void CanonicalLayout(const TPlacementSetup& setup, const int* positions, int k, int* out) {
    std::copy(positions, positions + k, out);
    int m[MaxPlacedSpeakers];
    for (const std::vector<int>& mirror : setup.Mirrors) {
        // Images are taken from `positions`, not from the best so far, so `out` must be a separate
        // array, and a combination of two symmetries counts when Mirrors lists it.
        if (MirrorLayout(mirror, positions, k, m) && PositionsBefore(m, out, k)) {
            std::copy(m, m + k, out);
        }
    }
}

TRankedLayout MakeEntry(const TLayoutSpace& space, const int* positions, const TFigures& f, int assignment) {
    TRankedLayout e;
    e.Index = space.Overflows() ? std::numeric_limits<std::uint64_t>::max() : space.Index(positions);
    std::copy(positions, positions + space.Movers(), e.Positions.begin());
    e.Objective = f.Objective;
    e.SpreadDb = f.SpreadDb;
    e.UnevennessDb = f.UnevennessDb;
    e.MeanLevelDb = f.MeanLevelDb;
    e.Assignment = assignment;
    return e;
}

void Offer(TRanking& ranking, const TRankedLayout& entry, int k) {
    std::vector<TRankedLayout>& v = ranking.Entries;
    for (const TRankedLayout& e : v) {
        // A layout already ranked is dropped whatever its figures, so the same positions cannot
        // take two places.
        if (std::equal(e.Positions.begin(), e.Positions.begin() + k, entry.Positions.begin())) {
            return;
        }
    }
    if (static_cast<int>(v.size()) >= ranking.Capacity && (v.empty() || !RankedBefore(entry, v.back()))) {
        return;
    }
    v.insert(std::upper_bound(v.begin(), v.end(), entry, RankedBefore), entry);
    // With room for 3, objective 3 offered to 1, 2, 4 gives 1, 2, 3, 4 and then loses the 4.
    if (static_cast<int>(v.size()) > ranking.Capacity) {
        v.pop_back();
    }
}

int ThreadsFor(int threads) {
    if (threads > 0) {
        return threads;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace placement_detail

using namespace placement_detail;

// The evaluator is built from the tables, so tables_ has to be initialised first. Copies of a
// scorer share one evaluator and its scratch sums, so they must not score on two threads at once.
TLayoutScorer::TLayoutScorer(const TPlacementSetup& setup, const TCandidateResponses& responses)
    : setup_(setup),
      tables_(std::make_shared<TScoreTables>(setup, responses)),
      eval_(std::make_shared<TEvaluator>(*tables_)) {}

TFigures TLayoutScorer::Figures(const int* positions, int* assignment, bool perSeat) {
    TFigures f;
    int best = 0;
    eval_->BestFigures(positions, std::numeric_limits<double>::infinity(), f, &best);
    if (assignment) {
        *assignment = best;
    }
    return perSeat ? FiguresWith(positions, best, true) : f;
}

TFigures TLayoutScorer::FiguresWith(const int* positions, int assignment, bool perSeat) {
    TFigures f;
    eval_->LayoutFigures(positions, assignment, std::numeric_limits<double>::infinity(), f);
    if (!perSeat) {
        return f;
    }
    // Per-seat figures need every level: gather them seat by seat and use FiguresOfLevels.
    const TScoreTables& t = *tables_;
    std::vector<double> levels(t.Block);
    std::vector<double> re(t.BaseRe), im(t.BaseIm);
    const std::vector<int>& classes = setup_.Assignments[static_cast<std::size_t>(assignment)];
    for (int d = 0; d < t.Movers; ++d) {
        const std::size_t off = t.Block * static_cast<std::size_t>(positions[d]);
        const auto cls = static_cast<std::size_t>(classes[static_cast<std::size_t>(d)]);
        for (std::size_t i = 0; i < t.Block; ++i) {
            re[i] += t.Re[cls][off + i];
            im[i] += t.Im[cls][off + i];
        }
    }
    for (int s = 0; s < t.Seats; ++s) {
        for (int fr = 0; fr < t.Points; ++fr) {
            const std::size_t i = static_cast<std::size_t>(fr) * static_cast<std::size_t>(t.Seats) +
                                  static_cast<std::size_t>(s);
            // The floor and the factor repeat those of TEvaluator::Figures; both places must
            // change together or the two kinds of figures would disagree.
            const double power = re[i] * re[i] + im[i] * im[i];
            levels[static_cast<std::size_t>(s) * static_cast<std::size_t>(t.Points) +
                   static_cast<std::size_t>(fr)] =
                power < 1e-20 ? SilentLevelDb : 4.342944819032518276511 * std::log(power) + 60.0;
        }
    }
    return FiguresOfLevels(levels, t.Seats, t.Points, t.Weight, true);
}

bool TLayoutScorer::MirrorDuplicate(const int* positions, const TLayoutSpace& space) {
    return placement_detail::MirrorDuplicate(setup_, positions, space.Movers());
}

bool RankedBefore(const TRankedLayout& a, const TRankedLayout& b) {
    if (a.Objective != b.Objective) {
        return a.Objective < b.Objective;
    }
    // Ties fall back to positions, so the order does not depend on which layout was scored first
    // or on how a range was split.
    return std::lexicographical_compare(a.Positions.begin(), a.Positions.end(), b.Positions.begin(),
                                        b.Positions.end());
}

TRanking MergeRankings(const std::vector<TRanking>& parts, int capacity) {
    TRanking out;
    out.Capacity = capacity;
    for (const TRanking& p : parts) {
        out.Scored += p.Scored;
        out.Skipped += p.Skipped;
        out.Covered += p.Covered;
        for (const TRankedLayout& e : p.Entries) {
            // Comparing the full array works without knowing the mover count, given that unused
            // places hold equal values. The merge is exact when the parts could keep at least
            // `capacity` entries, since the best layouts may all lie in one part.
            Offer(out, e, MaxPlacedSpeakers);
        }
    }
    return out;
}

}  // namespace zv
