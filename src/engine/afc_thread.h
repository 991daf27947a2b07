// The worker that computes one AFC output slot on its own thread.
//
// Created and started on the UI thread by the slot's job control. Start() copies the project, the
// speed of sound and the grid on the UI thread, so nothing the UI edits afterwards is read by the
// worker. All results reach the shared state only inside reports that run on the UI thread.
#pragma once

#include <string>

#include "engine/afc_compute.h"
#include "model/app_state.h"
#include "platform/worker_thread.h"

namespace zv {

// What a worker's reports show; implemented by the window (the slot's status field).
class TAfcStatusSink {
  public:
    virtual ~TAfcStatusSink() = default;
    // Sets the status text of AFC slot `slot`. Runs on the UI thread.
    virtual void SetAfcStatusText(int slot, const std::string& text) = 0;
};

class TSimpleAfcThread : public TWorkerThread {
  public:
    TSimpleAfcThread(TAppState& state, TAfcStatusSink& sink) : state_(state), sink_(sink) {}
    ~TSimpleAfcThread() override;

    // Set before Start(); never changed afterwards.
    int NumThread = 0;  // output slot 0..15
    int GrLS = 0;       // loudspeaker group 0..3
    int SelMic = 0;     // microphone 0..31
    int LoFreq = 0;     // first and last frequency index
    int HiFreq = 0;
    // Set by the computation (read it only after the thread has ended).
    int NumLS = -1;
    double Mis = AfcThreshold;

    // UI thread: takes the private copies and starts the thread.
    void StartWorker();

  protected:
    void Execute() override;

  private:
    void ReportProgress(int percent);
    void ReportNoRoom();
    void ReportNoLoudspeakers();
    void ReportDone();

    TAppState& state_;
    TAfcStatusSink& sink_;
    TAfcInput input_;
    std::array<TAfcPoint, FreqTableSize> AmpPhase{};
    TAfcResult result_;
};

}  // namespace zv
