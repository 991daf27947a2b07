// The worker that computes one interference-map output slot on its own thread.
//
// Created and started on the UI thread by the slot's job control, after the slot's grid has been
// built and its coordinate across the plane filled. StartWorker() copies the project, the speed of
// sound and the slot's grid on the UI thread, so nothing the UI edits afterwards is read by the
// worker. All results reach the shared state only inside reports that run on the UI thread.
#pragma once

#include <string>

#include "engine/area_compute.h"
#include "model/app_state.h"
#include "model/area_map.h"
#include "platform/worker_thread.h"

namespace zv {

// What a worker's reports show; implemented by the window (the slot's status field).
class TAreaStatusSink {
  public:
    virtual ~TAreaStatusSink() = default;
    // Sets the status text of interference slot `slot`: a progress text ("37%"), a refusal
    // ("Размеры", "Нет ГГ") or, once the result has been stored in the map, "Готово". Runs on the
    // UI thread.
    virtual void SetAreaStatusText(int slot, const std::string& text) = 0;
};

class TSimpleAreaThread : public TWorkerThread {
  public:
    TSimpleAreaThread(TAppState& state, TAreaMap& map, TAreaStatusSink& sink)
        : state_(state), map_(map), sink_(sink) {}
    ~TSimpleAreaThread() override;

    // Set before StartWorker(); never changed afterwards.
    int NumThread = 0;  // output slot 0..15
    int GrLS = 0;       // loudspeaker group 0..3
    double Freq = 0.0;  // Hz
    // Set by the computation (read them only after the thread has ended).
    int NumLS = -1;
    double Mis = AreaThreshold;

    // UI thread: takes the private copies (project, speed of sound, the slot's grid) and starts
    // the thread.
    void StartWorker();

  protected:
    void Execute() override;

  private:
    void ReportText(const std::string& text);
    void ReportDone();

    TAppState& state_;
    TAreaMap& map_;
    TAreaStatusSink& sink_;
    TAreaInput input_;
    TAreaResult result_;
};

}  // namespace zv
