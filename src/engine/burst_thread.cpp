/*
 * Runs one burst computation on the worker thread and turns its outcome into a status text for the
 * slot. Progress, errors and the finished result reach the sink only through Synchronize, and a
 * stopped run reports nothing.
 */
#include "engine/burst_thread.h"

#include "strings/string_consts.h"

namespace zv {

TBurstThread::~TBurstThread() {
    // The worker uses this class's members, which are destroyed once this body ends, so the thread
    // has to finish here; a wait in the base destructor would come too late.
    Terminate();
    WaitFor();
}

void TBurstThread::Execute() {
    const TBurstOutcome outcome = ComputeBurst(
        input_, result_,
        [this](int percent) {
            Synchronize(
                [&] { sink_.SetBurstStatusText(tab_, slot_, std::to_string(percent) + str::PercentSuffix); });
        },
        TerminatedFlag());
    switch (outcome) {
        case TBurstOutcome::NoRoom:
            Report(str::StatusNoRoom);
            break;
        case TBurstOutcome::NoLoudspeakers:
            Report(str::StatusNoLoudspeakers);
            break;
        case TBurstOutcome::BadSignal:
            Report(str::StatusBadSignal);
            break;
        case TBurstOutcome::TooLong:
            Report(str::StatusTooLong);
            break;
        case TBurstOutcome::Done:
            Synchronize([&] {
                if (Terminated()) {
                    return;  // a restart or shutdown has discarded this result
                }
                sink_.StoreBurstResult(tab_, slot_, std::move(result_));
                sink_.SetBurstStatusText(tab_, slot_, str::StatusDone);
            });
            break;
        case TBurstOutcome::Stopped:
            break;
    }
}

void TBurstThread::Report(const char* text) {
    Synchronize([&] { sink_.SetBurstStatusText(tab_, slot_, text); });
}

}  // namespace zv
