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
        for (;;) {
            int bestMove[MaxPlacedSpeakers];
            bool improved = false;
            TFigures bestFig = current;
            int trial[MaxPlacedSpeakers];
            for (int i = 0; i < k_; ++i) {
                for (int c = 0; c < n_; ++c) {
                    if (std::find(pos, pos + k_, c) != pos + k_) {
                        continue;
                    }
                    std::copy(pos, pos + k_, trial);
                    trial[i] = c;
                    SortPositions(trial, k_);
                    TFigures f;
                    // Strictly better than the best move so far to count as one.
                    const double moveBound = std::nextafter(bestFig.Objective, -Infinite);
                    if (Score(trial, moveBound, f) && f.Objective <= moveBound) {
                        bestFig = f;
                        std::copy(trial, trial + k_, bestMove);
                        improved = true;
                    }
                }
                if (stop_.load(std::memory_order_relaxed)) {
                    return false;
                }
            }
            if (!improved) {
                return true;
            }
            std::copy(bestMove, bestMove + k_, pos);
            current = bestFig;
        }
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
    // The first position of each restart: the greedy choice for the first, seeded draws after.
    std::vector<int> firsts(static_cast<std::size_t>(restarts), -1);
    std::mt19937_64 rng(seed);
    for (int r = 1; r < restarts; ++r) {
        firsts[static_cast<std::size_t>(r)] = static_cast<int>(rng() % setup.Candidates.size());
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
        while (finished.load() < restarts) {
            done.wait_for(lock, std::chrono::milliseconds(50));
            const int now = finished.load();
            if (now != reported && progress) {
                reported = now;
                lock.unlock();
                progress(now * 100 / restarts);
                lock.lock();
            }
        }
    }
    for (std::thread& t : workers) {
        t.join();
    }
    ranking = MergeRankings(parts, ranking.Capacity);
    return std::all_of(complete.begin(), complete.end(), [](char c) { return c != 0; });
}

}  // namespace zv
