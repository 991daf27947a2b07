/*
 * Runs one map computation on a worker thread and delivers its result to the UI thread.
 * StartWorker fills input_ before Start, Execute computes from it into result_, and both report
 * methods touch the shared state only inside Synchronize. Levels, extremes and frequency are
 * stored in one such call, so the UI thread finds either the old result or the new one.
 */
#include "engine/area_thread.h"

#include <cstddef>
#include <utility>

#include "strings/string_consts.h"

namespace zv {

TSimpleAreaThread::~TSimpleAreaThread() {
    Terminate();
    // Execute uses input_ and result_, so the thread must have ended before they are destroyed.
    // Terminate comes first so that the computation can stop early.
    WaitFor();
}

void TSimpleAreaThread::StartWorker() {
    const auto s = static_cast<std::size_t>(NumThread);
    input_.Project = state_.Project;
    input_.SpeedSound = state_.SpeedSound;
    input_.GrLS = GrLS;
    input_.Freq = Freq;
    input_.X = map_.X[s];
    input_.Y = map_.Y[s];
    input_.Z = map_.Z[s];
    Start();
}

void TSimpleAreaThread::Execute() {
    NumLS = HighestSoundingLoudspeaker(input_.Project, GrLS);
    Mis = AreaThreshold;
    const TAreaOutcome outcome = ComputeArea(
        input_, state_.Trig, result_, [this](int w) { ReportText(std::to_string(w) + str::PercentSuffix); },
        TerminatedFlag());
    switch (outcome) {
        case TAreaOutcome::NoRoom:
            ReportText(str::StatusBadSize);
            break;
        case TAreaOutcome::NoLoudspeakers:
            ReportText(str::StatusNoLoudspeakers);
            break;
        case TAreaOutcome::Done:
            ReportDone();
            break;
        case TAreaOutcome::Stopped:
            break;
    }
}

void TSimpleAreaThread::ReportText(const std::string& text) {
    Synchronize([&] { sink_.SetAreaStatusText(NumThread, text); });
}

void TSimpleAreaThread::ReportDone() {
    Synchronize([&] {
        if (Terminated()) {
            return;  // a restart or shutdown has discarded this result
        }
        const int slot = NumThread;
        const auto s = static_cast<std::size_t>(slot);
        map_.Amp[s] = std::move(result_.Level);
        map_.MaxAmp[1 + s] = result_.Max;
        map_.MinAmp[1 + s] = result_.Min;
        map_.ResultFreq[s] = Freq;
        state_.OutputValid[s][OutArea] = true;
        sink_.SetAreaStatusText(slot, str::StatusDone);
    });
}

}  // namespace zv
