// Every candidate's (and kept loudspeaker's) response at every seat, each source alone with
// amplitude 1 and no delay. The candidates' responses are gridded (arrival_grid.h: the model of
// the frequency response summed as a non-uniform Fourier transform, within ~2e-10 of the sum of the
// path amplitudes at Fine, ~1.5e-5 at Map); the kept loudspeakers' are the frequency-response computation
// itself (ComputeAfcSources, bit for bit what ComputeAfc gives), as are all of them with the reference kernel
// or when the grid would be too large. A work item is one seat and a chunk of sources, whose paths share one
// walk over the seat's images; items are spread over worker threads.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/afc_compute.h"
#include "tune/arrival_grid.h"
#include "tune/candidate_responses.h"
#include "tune/placement.h"
#include "tune/placement_detail.h"

namespace zv {

using namespace placement_detail;

TResponsesOutcome ComputeCandidateResponses(const TPlacementInput& input, const TPlacementSetup& setup,
                                            const TTrigTables& trig, TCandidateResponses& out,
                                            const std::function<void(int)>& progress,
                                            const std::atomic<bool>& stop) {
    return ComputeCandidateResponsesAt(input, setup, trig, TGridPrecision::Fine, out, progress, stop);
}

TResponsesOutcome ComputeCandidateResponsesAt(const TPlacementInput& input, const TPlacementSetup& setup,
                                              const TTrigTables& trig, TGridPrecision precision,
                                              TCandidateResponses& out,
                                              const std::function<void(int)>& progress,
                                              const std::atomic<bool>& stop) {
    out = TCandidateResponses{};
    out.Freq = BandFrequencies(input.Band);
    out.Seats = input.Seats;
    out.Candidates = setup.Candidates;
    for (const TPlacementSpeaker& k : setup.Kept) {
        out.Kept.push_back(k.Index);
    }
    const std::size_t points = out.Freq.size();
    const std::size_t seats = out.Seats.size();
    const std::size_t cands = out.Candidates.size();
    const std::size_t kept = out.Kept.size();
    if (points == 0 || points > static_cast<std::size_t>(FreqTableSize)) {
        return TResponsesOutcome::NoRoom;
    }
    out.Re.assign(seats * cands * points, 0.0);
    out.Im.assign(out.Re.size(), 0.0);
    out.KeptRe.assign(seats * kept * points, 0.0);
    out.KeptIm.assign(out.KeptRe.size(), 0.0);

    // The project with every loudspeaker of the group silent (the sources stand in for them).
    TRoomProject base = input.Project;
    for (int j = 0; j < MaxLoudspeakers; ++j) {
        base.LS[j][input.Group].Amp = 0.0;
    }
    const std::size_t sources = cands + kept;
    std::vector<TGridSource> gridSources;
    for (const TCandidate& c : out.Candidates) {
        gridSources.push_back(TGridSource{c.X, c.Y, c.Z});
    }
    std::unique_ptr<TArrivalGridPlan> plan;
    if (input.Kernel.Kernel == TKernel::Fast) {
        plan = std::make_unique<TArrivalGridPlan>(base, input.SpeedSound, out.Freq, gridSources,
                                                  input.Kernel.Simd, precision);
        if (!plan->Usable()) {
            plan.reset();
        }
    }
    // Sources per item: large enough to share the image walk, small enough for even progress and
    // a prompt stop.
    constexpr std::size_t Chunk = 32;
    const std::size_t chunks = (sources + Chunk - 1) / Chunk;
    const std::size_t items = seats * chunks;
    const std::size_t pairs = seats * sources;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> noRoom{false};
    std::mutex mutex;
    std::condition_variable changed;

    auto work = [&](bool helper) {
        if (helper && input.Kernel.IdleHelpers) {
            sched_param param{};
            param.sched_priority = 0;
            pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
        }
        auto in = std::make_unique<TAfcInput>();
        in->Project = base;
        in->SpeedSound = input.SpeedSound;
        in->GrLS = input.Group;
        in->LoFreq = 0;
        in->HiFreq = static_cast<int>(points) - 1;
        in->Kernel = input.Kernel;
        in->Kernel.Threads = 1;  // the items are the parallel work
        std::copy(out.Freq.begin(), out.Freq.end(), in->Freq.begin());
        std::vector<TLoudspeaker> chunk;
        std::vector<TAfcPoint> sums;
        std::unique_ptr<TArrivalGridPlan::TScratch> scratch = TArrivalGridPlan::MakeScratch();
        std::vector<double> gridRe, gridIm;
        for (;;) {
            const std::size_t item = next.fetch_add(1);
            if (item >= items || failed.load()) {
                return;
            }
            const std::size_t s = item / chunks;
            const std::size_t first = (item % chunks) * Chunk;
            const std::size_t last = std::min(sources, first + Chunk);
            in->SelMic = out.Seats[s];
            // The candidates of the item that the grid takes.
            const std::size_t gridded = plan ? std::min(last, std::max(first, cands)) - first : 0;
            if (gridded > 0) {
                gridRe.resize(gridded * points);
                gridIm.resize(gridded * points);
                if (!plan->Responses(input.Project.Mic[out.Seats[s]], gridSources.data() + first, gridded,
                                     *scratch, gridRe.data(), gridIm.data(), stop)) {
                    failed = true;
                    return;
                }
                std::copy(gridRe.begin(), gridRe.end(),
                          out.Re.begin() + out.At(static_cast<int>(s), static_cast<int>(first), 0));
                std::copy(gridIm.begin(), gridIm.end(),
                          out.Im.begin() + out.At(static_cast<int>(s), static_cast<int>(first), 0));
            }
            chunk.clear();
            for (std::size_t j = first + gridded; j < last; ++j) {
                if (j < cands) {
                    const TCandidate& c = out.Candidates[j];
                    chunk.push_back(TLoudspeaker{c.X, c.Y, c.Z, 1.0, 0.0});
                } else {
                    const TLoudspeaker& ls = input.Project.LS[out.Kept[j - cands]][input.Group];
                    chunk.push_back(TLoudspeaker{ls.X, ls.Y, ls.Z, 1.0, 0.0});
                }
            }
            const TAfcOutcome outcome =
                chunk.empty() ? TAfcOutcome::Done : ComputeAfcSources(*in, chunk, trig, sums, stop);
            if (outcome != TAfcOutcome::Done) {
                if (outcome == TAfcOutcome::NoRoom) {
                    noRoom = true;
                }
                failed = true;
            } else {
                for (std::size_t j = first + gridded; j < last; ++j) {
                    const int seat = static_cast<int>(s);
                    double* re = j < cands
                                     ? out.Re.data() + out.At(seat, static_cast<int>(j), 0)
                                     : out.KeptRe.data() + out.KeptAt(seat, static_cast<int>(j - cands), 0);
                    double* im = j < cands
                                     ? out.Im.data() + out.At(seat, static_cast<int>(j), 0)
                                     : out.KeptIm.data() + out.KeptAt(seat, static_cast<int>(j - cands), 0);
                    const TAfcPoint* src = sums.data() + (j - first - gridded) * points;
                    for (std::size_t f = 0; f < points; ++f) {
                        re[f] = src[f].CosSum;
                        im[f] = src[f].SinSum;
                    }
                }
            }
            std::lock_guard lock(mutex);
            finished.fetch_add(last - first);
            changed.notify_all();
        }
    };
    const int threads = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(ThreadsFor(input.Kernel.Threads)), items));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(work, true);
    }
    {
        int lastPercent = -1;
        std::unique_lock lock(mutex);
        for (;;) {
            const std::size_t now = finished.load();
            const int percent = static_cast<int>(now * 100 / std::max<std::size_t>(pairs, 1));
            if (progress && percent != lastPercent) {
                lastPercent = percent;
                lock.unlock();
                progress(percent);
                lock.lock();
            }
            if (now >= pairs || failed.load()) {
                break;
            }
            changed.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    for (std::thread& t : workers) {
        t.join();
    }
    if (noRoom.load()) {
        return TResponsesOutcome::NoRoom;
    }
    // A stop raised while the responses were computed counts even when the last items had
    // already passed their last look at it.
    return failed.load() || stop.load() ? TResponsesOutcome::Stopped : TResponsesOutcome::Done;
}

}  // namespace zv
