// The worker that computes one burst output slot on its own thread.
//
// Created and started on the UI thread by the slot's job control, with the input already copied
// (the project, the speed of sound and the signal), so nothing the UI edits afterwards is read by
// the worker. Results reach the window only inside reports that run on the UI thread.
#pragma once

#include <string>

#include "engine/burst_compute.h"
#include "platform/worker_thread.h"

namespace zv {

// What a burst worker's reports touch; implemented by the window's burst panel. UI thread only.
class TBurstSink {
  public:
    virtual ~TBurstSink() = default;
    // Sets the status text of slot `slot` of burst tab `tab` (0 or 1).
    virtual void SetBurstStatusText(int tab, int slot, const std::string& text) = 0;
    // Takes a finished result; the status "Готово" follows.
    virtual void StoreBurstResult(int tab, int slot, TBurstResult&& result) = 0;
};

class TBurstThread : public TWorkerThread {
  public:
    TBurstThread(TBurstSink& sink, int tab, int slot, const TBurstInput& input)
        : sink_(sink), tab_(tab), slot_(slot), input_(input) {}
    ~TBurstThread() override;

    int Tab() const { return tab_; }
    int Slot() const { return slot_; }

  protected:
    void Execute() override;

  private:
    void Report(const char* text);

    TBurstSink& sink_;
    const int tab_;
    const int slot_;
    const TBurstInput input_;
    TBurstResult result_;
};

}  // namespace zv
