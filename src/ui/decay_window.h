// The decay window of one AFC slot: the impulse response, Schroeder's decay per octave band with
// EDT, T20 and T30 beside the formulas' estimates, and the waterfall, each drawn with its axis
// units; the sample rate, the cutoff and the waterfall's band are chosen in its fields. A measured
// impulse response can be loaded: it is drawn over the computed response and its decay curves, its
// figures join the table, and its waterfall can be shown instead of the computed one. The menu
// saves the response as WAV (at the rate chosen), the figures as CSV and the pictures as PNG. The
// computation runs on the dialog worker with progress and "Стоп"; UI thread only otherwise.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QImage>

#include "painting/decay_plot.h"
#include "tune/decay.h"
#include "tune/impulse_response.h"
#include "tune/waterfall.h"
#include "ui/decay_job.h"
#include "ui/dialog_worker.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zv {

// The pictures of the window.
enum class TDecayPicture { Impulse, Curves, Waterfall };

class TDecayWindow : public QDialog {
    Q_OBJECT
  public:
    // ask(title, filter, suffix, suggested name, save) gives the file chosen, or nothing.
    using TAskPath = std::function<std::optional<std::string>(const char*, const char*, const char*,
                                                              const std::string&, bool)>;
    // input.CutoffHz is the cutoff the field starts with; the rate starts at 48 kHz.
    TDecayWindow(QWidget* parent, const TIrInput& input, const std::string& name, TAskPath ask);
    ~TDecayWindow() override;

    // Waits (servicing the worker's reports) until the computation has ended.
    void WaitForWorker();
    bool Running() const { return worker_.Running(); }
    bool HasResult() const { return ir_ != nullptr; }
    // The response shown (null before the first one is computed).
    const TIrResult* Result() const { return ir_.get(); }
    const TDecayFigures& Figures() const { return figures_; }
    const std::optional<TDecayFigures>& MeasuredFigures() const { return measuredFigures_; }
    QString StatusText() const;

    // Reads the fields and computes what their values change; false (the field marked, the reason
    // in the status line) when a value is refused.
    bool Recompute();
    // The menu's commands with their file given; false with the reason in the status line.
    // Loading reads the file at once and computes its figures and waterfall on the worker.
    bool LoadMeasured(const std::string& path);
    bool SaveWav(const std::string& path);
    bool SaveCsv(const std::string& path);
    bool SavePng(const std::string& path);
    void Stop();

    // A picture as the window draws it, at `size`.
    QImage Picture(TDecayPicture which, QSize size) const;

    // Controls, for the handlers and the tests.
    QLineEdit* EditRate = nullptr;
    QLineEdit* EditCutoff = nullptr;
    QLineEdit* EditFallLo = nullptr;
    QLineEdit* EditFallHi = nullptr;
    QPushButton* ButtonRecompute = nullptr;
    QPushButton* ButtonStop = nullptr;
    QComboBox* ComboFallSource = nullptr;  // 0 the computed response, 1 the measured one
    QComboBox* ComboFallView = nullptr;    // 0 image, 1 slices in perspective

  private:
    // The values the fields hold once accepted.
    struct TSettings {
        double RateHz = IrDefaultRateHz;
        double CutoffHz = 0.0;
        double LoHz = 20.0;
        double HiHz = 300.0;
        bool operator==(const TSettings& o) const {
            return RateHz == o.RateHz && CutoffHz == o.CutoffHz && LoHz == o.LoHz && HiHz == o.HiHz;
        }
    };
    // A measured response as loaded.
    struct TMeasured {
        std::shared_ptr<const std::vector<double>> Samples;
        double RateHz = 0.0;
        double FirstMs = 0.0;  // where its largest |sample| meets the computed one's
    };

    void BuildControls();
    void BuildMenu();
    // Marks the field and shows the reason; always false.
    bool Refuse(QLineEdit* field, const std::string& rule);
    // Starts the worker on what the shown results lack for settings_; nothing when they lack nothing.
    void StartJob();
    void Progress(int percent);
    void Finished(const TDecayJob& job, TDecayJobResult result);
    void Redraw();
    void FillTable();
    void AlignMeasured();
    bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes);

    TIrInput input_;
    TAskPath ask_;
    TSettings settings_;
    // What the running job computes: the settings and the measurement it was given.
    TSettings jobSettings_;
    const std::vector<double>* jobMeasured_ = nullptr;
    // The computed response (at its own rate and cutoff), its figures, and its waterfall over fallBand_.
    std::shared_ptr<const TIrResult> ir_;
    TDecayFigures figures_;
    std::optional<TWaterfall> fall_;
    std::pair<double, double> fallBand_{0, 0};
    std::optional<TMeasured> measured_;
    std::optional<TDecayFigures> measuredFigures_;
    std::optional<TWaterfall> measuredFall_;
    std::pair<double, double> measuredFallBand_{0, 0};
    QLabel* status_ = nullptr;
    QLabel* estimate_ = nullptr;
    QWidget* pictures_[3] = {};
    QTableWidget* table_ = nullptr;
    // Last: ended (and its reports silenced) before the members its reports touch go.
    TDialogWorker worker_;
};

}  // namespace zv
