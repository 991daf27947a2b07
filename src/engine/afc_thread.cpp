/*
 * Runs one AFC computation on a worker thread and publishes it to the shared state. StartWorker
 * copies the inputs on the UI thread, Execute computes from those copies into result_, and the
 * outcome selects a report. Each report goes through Synchronize, so the worker does not write
 * state_ or call sink_ directly.
 */
#include "engine/afc_thread.h"

#include <algorithm>

#include "strings/string_consts.h"

namespace zv {

// Joins here, while input_, result_ and AmpPhase still exist, because Execute may be using them
// until it returns.
TSimpleAfcThread::~TSimpleAfcThread() {
    Terminate();
    WaitFor();
}

void TSimpleAfcThread::StartWorker() {
    input_.Project = state_.Project;
    input_.SpeedSound = state_.SpeedSound;
    input_.GrLS = GrLS;
    input_.SelMic = SelMic;
    input_.LoFreq = LoFreq;
    input_.HiFreq = HiFreq;
    // HiFreq is inclusive, hence the + 1: LoFreq 10 and HiFreq 20 copy 11 entries, which keep
    // their indices.
    std::copy(state_.FreqTable.begin() + LoFreq, state_.FreqTable.begin() + HiFreq + 1,
              input_.Freq.begin() + LoFreq);
    Start();
}

void TSimpleAfcThread::Execute() {
    NumLS = HighestSoundingLoudspeaker(input_.Project, GrLS);
    Mis = AfcThreshold;
    const TAfcOutcome outcome = ComputeAfc(
        input_, state_.Trig, AmpPhase, result_, [this](int w) { ReportProgress(w); }, TerminatedFlag());
    switch (outcome) {
        case TAfcOutcome::NoRoom:
            ReportNoRoom();
            break;
        case TAfcOutcome::NoLoudspeakers:
            ReportNoLoudspeakers();
            break;
        case TAfcOutcome::Done:
            ReportDone();
            break;
        // A stopped run reports nothing, so the slot's shared results stay as they were.
        case TAfcOutcome::Stopped:
            break;
    }
}

void TSimpleAfcThread::ReportProgress(int percent) {
    // percent is captured by reference, so the lambda must run before this method returns.
    Synchronize([&] { sink_.SetAfcStatusText(NumThread, std::to_string(percent) + str::PercentSuffix); });
}

void TSimpleAfcThread::ReportNoRoom() {
    Synchronize([&] { sink_.SetAfcStatusText(NumThread, str::StatusNoRoom); });
}

void TSimpleAfcThread::ReportNoLoudspeakers() {
    Synchronize([&] { sink_.SetAfcStatusText(NumThread, str::StatusNoLoudspeakers); });
}

void TSimpleAfcThread::ReportDone() {
    Synchronize([&] {
        if (Terminated()) {
            return;  // a restart or shutdown has discarded this result
        }
        const int slot = NumThread;
        std::copy(result_.Level.begin() + LoFreq, result_.Level.begin() + HiFreq + 1,
                  state_.AfcLevel[slot].begin() + LoFreq);
        std::copy(result_.Phase.begin() + LoFreq, result_.Phase.begin() + HiFreq + 1,
                  state_.AfcPhase[slot].begin() + LoFreq);
        std::copy(result_.FullPhase.begin() + LoFreq, result_.FullPhase.begin() + HiFreq + 1,
                  state_.AfcFullPhase[slot].begin() + LoFreq);
        // The extremes sit one entry higher than the curves: slot 3 writes AfcLevel[3] but
        // AfcMax[4].
        state_.AfcMax[1 + slot] = result_.Max;
        state_.AfcMin[1 + slot] = result_.Min;
        state_.OutputValid[slot][OutAfc] = true;
        sink_.SetAfcStatusText(slot, str::StatusDone);
    });
}

}  // namespace zv
