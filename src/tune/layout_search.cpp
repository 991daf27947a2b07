// The seeded local search over layouts, for spaces too large to walk whole.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

#include "tune/placement.h"
#include "tune/placement_detail.h"

namespace zv {

using namespace placement_detail;

namespace {

constexpr double Infinite = std::numeric_limits<double>::infinity();
// The most layouts one pass of two-position moves may visit.
constexpr double PairMoveBudget = 2e5;

class TRestart {
  public:
    TRestart(const TScoreTables& tables, const TLayoutSpace& space, TRanking& ranking,
             const std::atomic<bool>& stop)
        : setup_(*tables.Setup),
          space_(space),
          ranking_(ranking),
          stop_(stop),
          eval_(tables),
          k_(space.Movers()),
          n_(space.Candidates()) {}

    // One restart: greedy start (the first position `first`, or the greedy choice when -1), then
    // best-improvement moves of one position until none helps. False when stopped.
    bool Run(int first) {
        int pos[MaxPlacedSpeakers];
        for (int d = 0; d < k_; ++d) {
            int best = -1;
            TFigures bestFig;
            for (int c = 0; c < n_; ++c) {
                if (std::find(pos, pos + d, c) != pos + d || (d == 0 && first >= 0 && c != first)) {
                    continue;
                }
                eval_.Push(d, c, setup_.Class[static_cast<std::size_t>(d)]);
                TFigures f;
                const double bound = best < 0 ? Infinite : std::nextafter(bestFig.Objective, -Infinite);
                if (eval_.Figures(d + 1, bound, f)) {
                    best = c;
                    bestFig = f;
                }
            }
            pos[d] = best;
            eval_.Push(d, best, setup_.Class[static_cast<std::size_t>(d)]);
            if (stop_.load(std::memory_order_relaxed)) {
                return false;
            }
        }
        SortPositions(pos, k_);
        TFigures current;
        Score(pos, Infinite, current);
        // Moves of one position; when none helps, moves of two positions at once (while their
        // number stays within PairMoveBudget); stop when neither helps.
        const double k = k_;
        const bool pairs = k_ >= 2 && (k * (k - 1) / 2) * static_cast<double>(n_) * n_ <= PairMoveBudget;
        for (;;) {
            if (!stop_.load(std::memory_order_relaxed) && Improve(pos, current, false)) {
                continue;
            }
            if (stop_.load(std::memory_order_relaxed)) {
                return false;
            }
            if (!pairs || !Improve(pos, current, true)) {
                return !stop_.load(std::memory_order_relaxed);
            }
        }
    }

  private:
    // One best-improvement pass over the moves of one position (or, with `two`, of two positions
    // at once). Moves to the best layout found when it beats `current`; false when none did.
    bool Improve(int* pos, TFigures& current, bool two) {
        int best[MaxPlacedSpeakers];
        bool improved = false;
        TFigures bestFig = current;
        int trial[MaxPlacedSpeakers];
        auto consider = [&] {
            SortPositions(trial, k_);
            TFigures f;
            // Strictly better than the best move so far to count as one.
            const double moveBound = std::nextafter(bestFig.Objective, -Infinite);
            if (Score(trial, moveBound, f) && f.Objective <= moveBound) {
                bestFig = f;
                std::copy(trial, trial + k_, best);
                improved = true;
            }
        };
        auto free = [&](int c) { return std::find(pos, pos + k_, c) == pos + k_; };
        for (int i = 0; i < k_; ++i) {
            for (int c = 0; c < n_; ++c) {
                if (!free(c)) {
                    continue;
                }
                if (!two) {
                    std::copy(pos, pos + k_, trial);
                    trial[i] = c;
                    consider();
                    continue;
                }
                for (int j = i + 1; j < k_; ++j) {
                    for (int e = c + 1; e < n_; ++e) {
                        if (!free(e)) {
                            continue;
                        }
                        // c and e in place of the positions i and j.
                        std::copy(pos, pos + k_, trial);
                        trial[i] = c;
                        trial[j] = e;
                        consider();
                    }
                }
            }
            if (stop_.load(std::memory_order_relaxed)) {
                return false;
            }
        }
        if (improved) {
            std::copy(best, best + k_, pos);
            current = bestFig;
        }
        return improved;
    }

  private:
    // Figures of a layout when they are at most `bound` or could enter the ranking; offers it
    // (its canonical mirror form) to the ranking. False when the figures were not formed.
    bool Score(const int* pos, double bound, TFigures& out) {
        const bool full = static_cast<int>(ranking_.Entries.size()) >= ranking_.Capacity;
        const double worst = full ? ranking_.Entries.back().Objective : Infinite;
        int assignment = 0;
        ++ranking_.Scored;
        if (!eval_.BestFigures(pos, std::max(bound, worst), out, &assignment)) {
            return false;
        }
        if (out.Objective <= worst) {
            if (MirrorDuplicate(setup_, pos, k_)) {
                int canon[MaxPlacedSpeakers];
                CanonicalLayout(setup_, pos, k_, canon);
                TFigures f;
                int a = 0;
                eval_.BestFigures(canon, Infinite, f, &a);
                Offer(ranking_, MakeEntry(space_, canon, f, a), k_);
            } else {
                Offer(ranking_, MakeEntry(space_, pos, out, assignment), k_);
            }
        }
        return true;
    }

    const TPlacementSetup& setup_;
    const TLayoutSpace& space_;
    TRanking& ranking_;
    const std::atomic<bool>& stop_;
    TEvaluator eval_;
    int k_, n_;
};

}  // namespace

bool SeededLayoutSearch(const TPlacementSetup& setup, const TCandidateResponses& responses,
                        std::uint32_t seed, int restarts, int top, TRanking& ranking,
                        const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    ranking = TRanking{};
    ranking.Capacity = std::max(1, top);
    const TLayoutSpace space(static_cast<int>(setup.Candidates.size()),
                             static_cast<int>(setup.Movers.size()));
    if (space.Count() == 0) {
        return true;
    }
    const TScoreTables tables(setup, responses);
    restarts = std::max(1, restarts);
    // The first position of each restart: the candidates that are best for the first mover alone
    // (one of each set of mirror images), best first; seeded draws when the restarts outnumber them.
    std::vector<int> firsts;
    {
        TEvaluator eval(tables);
        std::vector<std::pair<double, int>> alone;
        for (int c = 0; c < space.Candidates(); ++c) {
            int canon = c;
            CanonicalLayout(setup, &c, 1, &canon);
            if (canon != c) {
                continue;
            }
            TFigures f;
            eval.Push(0, c, setup.Class[0]);
            eval.Figures(1, std::numeric_limits<double>::infinity(), f);
            alone.emplace_back(f.Objective, c);
        }
        std::sort(alone.begin(), alone.end());
        std::mt19937_64 rng(seed);
        for (int r = 0; r < restarts; ++r) {
            firsts.push_back(r < static_cast<int>(alone.size())
                                 ? alone[static_cast<std::size_t>(r)].second
                                 : static_cast<int>(rng() % setup.Candidates.size()));
        }
    }
    std::vector<TRanking> parts(static_cast<std::size_t>(restarts));
    std::vector<char> complete(static_cast<std::size_t>(restarts), 0);
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    std::mutex mutex;
    std::condition_variable done;
    auto work = [&] {
        for (;;) {
            const int r = next.fetch_add(1);
            if (r >= restarts) {
                return;
            }
            TRanking& part = parts[static_cast<std::size_t>(r)];
            part.Capacity = ranking.Capacity;
            if (!stop.load()) {
                TRestart restart(tables, space, part, stop);
                complete[static_cast<std::size_t>(r)] =
                    restart.Run(firsts[static_cast<std::size_t>(r)]) ? 1 : 0;
            }
            std::lock_guard lock(mutex);
            finished.fetch_add(1);
            done.notify_all();
        }
    };
    const int threads = std::min(ThreadsFor(0), restarts);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(work);
    }
    {
        std::unique_lock lock(mutex);
        int reported = -1;
        for (;;) {
            const int now = finished.load();
            if (now != reported && progress) {
                reported = now;
                lock.unlock();
                progress(now * 100 / restarts);
                lock.lock();
            }
            if (now >= restarts) {
                break;
            }
            done.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    for (std::thread& t : workers) {
        t.join();
    }
    ranking = MergeRankings(parts, ranking.Capacity);
    return std::all_of(complete.begin(), complete.end(), [](char c) { return c != 0; });
}

}  // namespace zv
