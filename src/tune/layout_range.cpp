// Scoring a contiguous range of the layout space on several threads.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "tune/placement.h"
#include "tune/placement_detail.h"

namespace zv {

using namespace placement_detail;

namespace {

// Layouts between two looks at the stop flag and the progress counter.
constexpr std::uint64_t Chunk = 2048;

// Scores layouts first..first+count-1 into `ranking` on the calling thread. `covered` counts the
// layouts walked, for progress.
bool ScorePart(const TScoreTables& tables, const TLayoutSpace& space, std::uint64_t first,
               std::uint64_t count, TRanking& ranking, std::atomic<std::uint64_t>& covered,
               const std::atomic<bool>& stop) {
    // Walks the layouts in index order and keeps the best in `ranking`, whose Capacity must be at
    // least 1, as a full ranking is asked for its last entry. Returns false when stopped, with the
    // counts and entries gathered so far left in place.
    const int k = space.Movers();
    if (count == 0) {
        return true;
    }
    const TPlacementSetup& setup = *tables.Setup;
    // With one assignment the partial sums of one layout can serve the next; with several,
    // BestFigures rebuilds them for each assignment.
    const bool single = setup.Assignments.size() == 1;
    TEvaluator eval(tables);
    int pos[MaxPlacedSpeakers];
    space.Layout(first, pos);
    int dirty = 0;  // partial sums from this depth on are out of date
    TFigures fig;
    std::uint64_t sinceLook = 0;
    const double inf = std::numeric_limits<double>::infinity();
    for (std::uint64_t n = 0; n < count; ++n) {
        if (MirrorDuplicate(setup, pos, k)) {
            ++ranking.Skipped;
        } else {
            ++ranking.Scored;
            const bool full = static_cast<int>(ranking.Entries.size()) >= ranking.Capacity;
            // Once the ranking is full, its worst objective lets the evaluator give up early. A
            // tie still passes the bound, and Offer settles it by positions.
            const double bound = full ? ranking.Entries.back().Objective : inf;
            int assignment = 0;
            bool kept;
            if (single) {
                for (int d = dirty; d < k; ++d) {
                    eval.Push(d, pos[d], setup.Assignments[0][static_cast<std::size_t>(d)]);
                }
                dirty = k;
                kept = eval.Figures(k, bound, fig);
            } else {
                kept = eval.BestFigures(pos, bound, fig, &assignment);
            }
            if (kept) {
                Offer(ranking, MakeEntry(space, pos, fig, assignment), k);
            }
        }
        ++ranking.Covered;
        if (++sinceLook == Chunk) {
            covered.fetch_add(sinceLook, std::memory_order_relaxed);
            sinceLook = 0;
            if (stop.load(std::memory_order_relaxed)) {
                return false;
            }
        }
        if (n + 1 < count) {
            int changed = 0;
            space.Next(pos, &changed);
            // The minimum carries over layouts skipped as mirror duplicates, which push nothing.
            // With three movers, a skipped layout that changed depth 1 followed by one that
            // changes depth 2 leaves 1, so depths 1 and 2 are both pushed again.
            dirty = std::min(dirty, changed);
        }
    }
    covered.fetch_add(sinceLook, std::memory_order_relaxed);
    return true;
}

}  // namespace

bool ScoreLayoutRange(const TPlacementSetup& setup, const TCandidateResponses& responses, std::uint64_t first,
                      std::uint64_t count, int top, int threads, TRanking& ranking,
                      const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    ranking = TRanking{};
    ranking.Capacity = std::max(1, top);
    const TLayoutSpace space(static_cast<int>(setup.Candidates.size()),
                             static_cast<int>(setup.Movers.size()));
    // This test also keeps the subtraction below from wrapping round.
    if (first >= space.Count()) {
        return true;
    }
    count = std::min(count, space.Count() - first);
    const TScoreTables tables(setup, responses);
    // Parts of at least a few chunks each, so small ranges stay on one thread.
    const std::uint64_t most = std::max<std::uint64_t>(1, count / (4 * Chunk));
    // 20000 layouts give 20000 / 8192 = 2 parts at most, whatever the thread count.
    const int parts =
        static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(ThreadsFor(threads)), most));
    std::vector<TRanking> rankings(static_cast<std::size_t>(parts));
    // char rather than bool, because std::vector<bool> packs its flags into shared words and parts
    // writing neighbouring flags would race.
    std::vector<char> finished(static_cast<std::size_t>(parts), 0);
    std::atomic<std::uint64_t> covered{0};
    std::atomic<int> running{parts};
    std::mutex mutex;
    std::condition_variable done;
    // Part p + 1 starts where part p ends, and p = parts gives first + count exactly: 10 layouts
    // in 3 parts start at 0, 3 and 6. The product is formed in 128 bits since it can exceed 64.
    auto partFirst = [&](int p) {
        return first + static_cast<std::uint64_t>(static_cast<unsigned __int128>(count) *
                                                  static_cast<unsigned>(p) / static_cast<unsigned>(parts));
    };
    auto run = [&](int p) {
        TRanking& r = rankings[static_cast<std::size_t>(p)];
        r.Capacity = ranking.Capacity;
        finished[static_cast<std::size_t>(p)] =
            ScorePart(tables, space, partFirst(p), partFirst(p + 1) - partFirst(p), r, covered, stop) ? 1 : 0;
        // The count drops under the mutex, so the caller cannot test it and then miss the
        // notification before it waits.
        std::lock_guard lock(mutex);
        running.fetch_sub(1);
        done.notify_all();
    };
    // Every part runs on a thread of its own; the calling thread reports progress meanwhile.
    std::vector<std::thread> workers;
    for (int p = 0; p < parts; ++p) {
        workers.emplace_back(run, p);
    }
    int lastPercent = -1;
    auto report = [&] {
        if (!progress) {
            return;
        }
        const auto percent = static_cast<int>(
            static_cast<unsigned __int128>(covered.load(std::memory_order_relaxed)) * 100 / count);
        if (percent != lastPercent) {
            lastPercent = percent;
            progress(std::min(percent, 100));
        }
    };
    {
        std::unique_lock lock(mutex);
        while (running.load() > 0) {
            done.wait_for(lock, std::chrono::milliseconds(50));
            // The callback runs unlocked, so a slow one does not hold up workers that are
            // finishing.
            lock.unlock();
            report();
            lock.lock();
        }
    }
    for (std::thread& t : workers) {
        // After the joins the parts' rankings and flags can be read without a lock.
        t.join();
    }
    report();
    ranking = MergeRankings(rankings, ranking.Capacity);
    return std::all_of(finished.begin(), finished.end(), [](char f) { return f != 0; });
}

}  // namespace zv
