// The decay window of one AFC slot: the impulse response, Schroeder's decay per octave band with
// EDT, T20 and T30, and the waterfall, each drawn with its axis units; a measured impulse response
// can be overlaid; its menu saves the response as WAV, the figures as CSV and the pictures as PNG.
// The computation runs on a worker with progress and a stop button; UI thread only otherwise.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "tune/decay.h"
#include "tune/impulse_response.h"
#include "tune/waterfall.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace zv {

class TDecayWorker;

class TDecayWindow : public QDialog {
    Q_OBJECT
  public:
    // ask(title, filter, suffix, suggested name, save) gives the file chosen, or nothing.
    using TAskPath = std::function<std::optional<std::string>(const char*, const char*, const char*,
                                                              const std::string&, bool)>;
    TDecayWindow(QWidget* parent, const TIrInput& input, const std::string& name, TAskPath ask);
    ~TDecayWindow() override;

    // Waits (servicing the worker's reports) until the computation has ended.
    void WaitForWorker();
    bool HasResult() const { return result_.has_value(); }
    const TDecayFigures& Figures() const { return figures_; }
    const std::optional<TDecayFigures>& MeasuredFigures() const { return measured_; }
    QString StatusText() const;

    // The menu's commands with their file given; false with the reason in the status line.
    bool LoadMeasured(const std::string& path);
    bool SaveWav(const std::string& path);
    bool SaveCsv(const std::string& path);
    bool SavePng(const std::string& path);
    void Stop();

  private:
    friend class TDecayWorker;
    void Finished(TIrOutcome outcome, TIrResult result, TDecayFigures figures, TWaterfall waterfall);
    void Progress(int percent);
    void Redraw();
    void FillTable();
    bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes);

    TIrInput input_;
    TAskPath ask_;
    std::unique_ptr<TDecayWorker> worker_;
    std::optional<TIrResult> result_;
    TDecayFigures figures_;
    TWaterfall waterfall_;
    std::optional<TDecayFigures> measured_;
    QLabel* status_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* irPicture_ = nullptr;
    QLabel* curvePicture_ = nullptr;
    QLabel* waterfallPicture_ = nullptr;
    QTableWidget* table_ = nullptr;
};

}  // namespace zv
