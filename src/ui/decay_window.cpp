/*
 * Runs the decay window: typed settings become a job for the worker, and its result is merged into
 * the stored response, figures and waterfalls from which the table, pictures and files are made.
 * StartJob compares the settings with what is stored and asks only for what is missing; Finished
 * stores the parts that still belong to the current response and recording. The worker gets its
 * own job and reaches the window only through reports, so the stored results are changed on the UI
 * thread alone.
 */
#include "ui/decay_window.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>

#include "formats/decay_csv.h"
#include "formats/impulse.h"
#include "painting/qt_text.h"
#include "service/safe_write.h"
#include "strings/decay_texts.h"
#include "tune/room_modes.h"
#include "ui/main_window.h"

namespace zv {

namespace {

// Each picture's size in the PNG file.
constexpr int PngW = 640;
constexpr int PngH = 260;

// QString::number always writes a point, so it is replaced by the separator in use.
QString Fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals).replace(QLatin1Char('.'), QChar(DecimalSeparator()));
}

QString Seconds(const std::optional<double>& s) {
    return s ? Fixed(*s, 2) : Q(str::DecayEstimateNone);
}

// The index of the largest |sample| (the direct sound).
std::size_t PeakIndex(const std::vector<double>& p) {
    // The strict comparison keeps the first of equal peaks. An empty vector gives 0, which is then
    // not a valid index.
    std::size_t peak = 0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        if (std::fabs(p[k]) > std::fabs(p[peak])) {
            peak = k;
        }
    }
    return peak;
}

}  // namespace

// The order matters: BuildControls shows the cutoff set just before it and creates the estimate
// label filled after it. Recompute comes last and starts the first run. Only the cutoff is taken
// from the input; the rate and the band start from the defaults of the settings.
TDecayWindow::TDecayWindow(QWidget* parent, const TIrInput& input, const std::string& name, TAskPath ask)
    : QDialog(parent), input_(input), ask_(std::move(ask)) {
    setWindowTitle(Q(str::DecayTitle) + QString::fromStdString(name));
    setObjectName(QStringLiteral("DecayWindow"));
    settings_.CutoffHz = input.CutoffHz;
    BuildControls();
    const TReverbEstimate reverb = EstimateReverb(input.Project, input.SpeedSound);
    estimate_->setText(Q(str::DecayEstimatePrefix) + Seconds(reverb.SabineS) + Q(str::DecayEstimateEyring) +
                       Seconds(reverb.EyringS) + Q(str::DecayEstimateSeconds));
    Recompute();
}

TDecayWindow::~TDecayWindow() {
    // The worker's closures hold this window, so the run has to end before the members are
    // destroyed.
    worker_.End();
}

void TDecayWindow::BuildMenu() {
    auto* bar = new QMenuBar(this);
    QMenu* file = bar->addMenu(Q(str::DecayMenu));
    file->setToolTipsVisible(true);
    QAction* load = file->addAction(Q(str::DecayLoad));
    load->setToolTip(Q(str::DecayLoadHint));
    connect(load, &QAction::triggered, this, [this] {
        // An empty answer means that no path was chosen, and nothing happens.
        if (const auto path = ask_(str::DecayLoad, str::DecayWavFilter, "wav", "", false)) {
            LoadMeasured(*path);
        }
    });
    file->addSeparator();
    struct TSave {
        const char* Text;
        const char* Hint;
        const char* Filter;
        const char* Suffix;
        bool (TDecayWindow::*Save)(const std::string&);
    };
    for (const TSave& s :
         {TSave{str::DecaySaveWav, str::DecaySaveWavHint, str::DecayWavFilter, "wav", &TDecayWindow::SaveWav},
          TSave{str::DecaySaveCsv, str::DecaySaveCsvHint, str::DecayCsvFilter, "csv", &TDecayWindow::SaveCsv},
          TSave{str::DecaySavePng, str::DecaySavePngHint, str::DecayPngFilter, "png",
                &TDecayWindow::SavePng}}) {
        QAction* a = file->addAction(Q(s.Text));
        a->setToolTip(Q(s.Hint));
        // The entry is captured by value, because the list it comes from is gone when the menu is
        // used.
        connect(a, &QAction::triggered, this, [this, s] {
            if (const auto path = ask_(s.Text, s.Filter, s.Suffix, std::string("decay.") + s.Suffix, true)) {
                (this->*s.Save)(*path);
            }
        });
    }
    layout()->setMenuBar(bar);
}

void TDecayWindow::WaitForWorker() {
    worker_.WaitFor();
}

QString TDecayWindow::StatusText() const {
    return status_->text();
}

void TDecayWindow::Stop() {
    worker_.Stop();
}

// Starts a run for whatever the stored results lack under settings_. Changing only the band, for
// example, reuses the response and asks for waterfalls alone, while a new rate or cutoff asks for
// the response as well.
void TDecayWindow::StartJob() {
    // The address of the samples identifies the recording. A running job shares ownership of its
    // samples, so a newly loaded recording cannot have the same address.
    const std::vector<double>* measured = measured_ ? measured_->Samples.get() : nullptr;
    if (worker_.Running() && jobSettings_ == settings_ && jobMeasured_ == measured) {
        return;  // computing that already
    }
    auto job = std::make_shared<TDecayJob>();
    job->Input = input_;
    job->Input.RateHz = settings_.RateHz;
    job->Input.CutoffHz = settings_.CutoffHz;
    // Handing over the stored response spares its computation; the job shares it read-only.
    if (ir_ && ir_->RateHz == settings_.RateHz && ir_->CutoffHz == settings_.CutoffHz) {
        job->Ir = ir_;
    }
    job->Fall.LoHz = settings_.LoHz;
    job->Fall.HiHz = settings_.HiHz;
    const std::pair<double, double> band(settings_.LoHz, settings_.HiHz);
    // Tests whether a waterfall is stored, not whether it has content: an empty one for this band
    // means it was tried and could not be made.
    job->ModelFall = !fall_ || fallBand_ != band;
    if (measured_) {
        job->Measured = measured_->Samples;
        job->MeasuredRateHz = measured_->RateHz;
        job->MeasuredFigures = !measuredFigures_;
        job->MeasuredFall = !measuredFall_ || measuredFallBand_ != band;
    }
    if (job->Ir && !job->ModelFall && !job->MeasuredFigures && !job->MeasuredFall) {
        worker_.End();  // a run for other values, if any: what is shown holds already
        // An ended run does not get to Finished, so the button and the status are settled here.
        ButtonStop->setEnabled(false);
        status_->setText(Q(str::DecayDone));
        return;
    }
    // Remembered for the check at the top, which drops a second request for the same run.
    jobSettings_ = settings_;
    jobMeasured_ = measured;
    ButtonStop->setEnabled(true);
    // With a response in hand there is no percentage to show, so the status goes straight to the
    // text for the remaining parts.
    Progress(job->Ir ? -1 : 0);
    // The body runs on the worker thread and touches only the job. Whatever needs the window is
    // posted as a report or returned as the final function, and both run on the UI thread.
    worker_.Start([this, job](TDialogReports& reports) -> std::function<void()> {
        // Differs from every value that progress can report (-1 and 0 to 100), so the first one is
        // always posted; after that, repeats of the same percentage are dropped.
        int last = -2;
        const auto progress = [&](int percent) {
            if (percent != last) {
                last = percent;
                reports.Post([this, percent] { Progress(percent); });
            }
        };
        auto result = std::make_shared<TDecayJobResult>(RunDecayJob(*job, progress, reports.Halt()));
        return [this, job, result] { Finished(*job, std::move(*result)); };
    });
}

void TDecayWindow::Progress(int percent) {
    status_->setText(percent < 0 ? Q(str::DecayComputingRest)
                                 : Q(str::DecayComputing) + QString::number(percent) + QStringLiteral(" %"));
}

// Merges a run's parts into the stored results. A part is taken only if the response or recording
// it was computed from is still the current one.
void TDecayWindow::Finished(const TDecayJob& job, TDecayJobResult result) {
    ButtonStop->setEnabled(false);
    const std::pair<double, double> band(job.Fall.LoHz, job.Fall.HiHz);
    // A waterfall that was asked for and could not be made is kept as empty (not asked for again);
    // a stopped one stays as it was.
    const auto take = [&](std::optional<TWaterfall>& fall, std::pair<double, double>& at,
                          std::optional<TWaterfall>& made) {
        // A stop before the waterfall was made leaves both the old waterfall and its band, so the
        // next StartJob sees the difference and asks again.
        if (made || !result.Stopped) {
            fall = made ? std::move(*made) : TWaterfall{};
            at = band;
        }
    };
    if (result.Ir) {
        ir_ = result.Ir;
        // RunDecayJob sets the figures together with the response, so they are present here.
        figures_ = std::move(*result.Figures);
        // The old waterfall belongs to the old response. Dropping it first means that a run
        // stopped between response and waterfall leaves none, rather than one that does not match.
        fall_.reset();
        take(fall_, fallBand_, result.Fall);
    } else if (job.ModelFall && ir_ == job.Ir) {
        // If a new response was refused while an older one is stored, the pointers differ and the
        // older one keeps its waterfall.
        take(fall_, fallBand_, result.Fall);
    }
    // Compares the shared samples by address, so figures of a replaced recording are not attached
    // to the new one.
    if (measured_ && job.Measured == measured_->Samples) {
        if (result.MeasuredFigures) {
            measuredFigures_ = std::move(result.MeasuredFigures);
        }
        if (job.MeasuredFall) {
            take(measuredFall_, measuredFallBand_, result.MeasuredFall);
        }
    }
    const bool refused =
        !job.Ir && result.Outcome != TIrOutcome::Done && result.Outcome != TIrOutcome::Stopped;
    status_->setText(Q(refused ? str::DecayRefused : result.Stopped ? str::DecayStopped : str::DecayDone));
    // Follows the update of ir_, since a new response may have its peak at another time, and
    // precedes the redraw that uses the shift.
    AlignMeasured();
    FillTable();
    Redraw();
}

void TDecayWindow::AlignMeasured() {
    if (!measured_) {
        return;
    }
    // Its direct sound where the computed response has its own (at 0 ms without one).
    const double modelPeakMs = ir_ ? ir_->TimeMs(PeakIndex(ir_->Pressure)) : 0.0;
    // With the computed peak at 10 ms and the recording's at sample 4800 of 48000 Hz, which is 100
    // ms in, the recording starts at -90 ms.
    measured_->FirstMs =
        modelPeakMs - static_cast<double>(PeakIndex(*measured_->Samples)) * 1000.0 / measured_->RateHz;
}

// A file that cannot be read leaves the former recording and its results in place. Otherwise the
// recording is drawn at once, and its figures and waterfall follow when the run finishes.
bool TDecayWindow::LoadMeasured(const std::string& path) {
    std::vector<double> samples;
    double rate = 0;
    std::string error;
    if (!ReadImpulseWavFile(path, samples, rate, error)) {
        status_->setText(QString::fromStdString(path + ": " + error));
        return false;
    }
    measured_ = TMeasured{std::make_shared<const std::vector<double>>(std::move(samples)), rate, 0.0};
    // Cleared before StartJob, which takes their absence as the request to compute them.
    measuredFigures_.reset();
    measuredFall_.reset();
    ComboFallSource->setEnabled(true);
    AlignMeasured();
    StartJob();
    FillTable();
    Redraw();
    return true;
}

bool TDecayWindow::Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const TSafeWriteResult r = WriteFileSafely(path, bytes);
    if (r.Status != TWriteStatus::Written) {
        // An error code of 0 would give a text that speaks of success, so EINVAL stands in for it.
        status_->setText(
            QString::fromStdString(path + ": " + std::strerror(r.Error != 0 ? r.Error : EINVAL)));
        return false;
    }
    return true;
}

// Saves the last computed response with its own rate and cutoff, which may differ from the fields
// while a new run is under way. Without a response it returns false and leaves the status as it
// is.
bool TDecayWindow::SaveWav(const std::string& path) {
    if (!ir_) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ImpulseWavBytes(ir_->Pressure, ir_->RateHz, ir_->TimeMs(0), ir_->CutoffHz, bytes, error)) {
        status_->setText(QString::fromStdString(error));
        return false;
    }
    return Write(path, bytes);
}

bool TDecayWindow::SaveCsv(const std::string& path) {
    if (!ir_) {
        return false;
    }
    // Only the computed response's figures are written, not those of a recording.
    const std::string text = DecayCsv(figures_);
    return Write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool TDecayWindow::SavePng(const std::string& path) {
    if (!ir_) {
        return false;
    }
    // Three pictures of 640 x 260 are stacked at heights 0, 260 and 520, which makes 640 x 780.
    // They follow the window's current source and view choices.
    QImage all(PngW, 3 * PngH, QImage::Format_RGB32);
    QPainter painter(&all);
    int y = 0;
    for (TDecayPicture which : {TDecayPicture::Impulse, TDecayPicture::Curves, TDecayPicture::Waterfall}) {
        painter.drawImage(0, y, Picture(which, QSize(PngW, PngH)));
        y += PngH;
    }
    // Painting is finished before the image is encoded.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    all.save(&buffer, "PNG");
    return Write(path, std::vector<std::uint8_t>(png.begin(), png.end()));
}

// Rebuilds the table with the computed bands first and the measured ones after them. The rows
// point into the stored figures, so they hold only within this call.
void TDecayWindow::FillTable() {
    std::vector<std::pair<const TBandDecay*, bool>> rows;
    if (ir_) {
        for (const TBandDecay& b : figures_.Bands) {
            rows.emplace_back(&b, false);
        }
    }
    if (measuredFigures_) {
        for (const TBandDecay& b : measuredFigures_->Bands) {
            rows.emplace_back(&b, true);
        }
    }
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TBandDecay& b = *rows[static_cast<std::size_t>(r)].first;
        QString band =
            b.CentreHz == 0.0
                ? Q(str::DecayBandWhole)
                : QString::number(b.CentreHz).replace(QLatin1Char('.'), QChar(DecimalSeparator())) +
                      Q(str::DecayHzUnit);
        if (rows[static_cast<std::size_t>(r)].second) {
            band += Q(str::DecayMeasured);
        }
        table_->setItem(r, 0, new QTableWidgetItem(band));
        // The three fits fill columns 1 to 6 in pairs, time then correlation; an invalid fit shows
        // a dash in both.
        int c = 1;
        for (const TDecayFit* fit : {&b.Edt, &b.T20, &b.T30}) {
            table_->setItem(r, c++, new QTableWidgetItem(fit->Valid ? Fixed(fit->Seconds, 3) : "—"));
            table_->setItem(r, c++, new QTableWidgetItem(fit->Valid ? Fixed(fit->Correlation, 4) : "—"));
        }
    }
}

void TDecayWindow::Redraw() {
    for (QWidget* w : pictures_) {
        w->update();
    }
}

// Draws from the stored results at the size asked for, so the screen and the PNG file share one
// path. The traces only borrow the samples; without a response or a recording the pointer in its
// trace stays null.
QImage TDecayWindow::Picture(TDecayPicture which, QSize size) const {
    QImage image(size, QImage::Format_RGB32);
    const char sep = DecimalSeparator();
    TDecayTrace model, measured;
    if (ir_) {
        model = {&ir_->Pressure, ir_->RateHz, ir_->TimeMs(0)};
    }
    if (measured_) {
        measured = {measured_->Samples.get(), measured_->RateHz, measured_->FirstMs};
    }
    // The computed response's time span, or the measured one's while there is none.
    TDecaySpan span;
    const TDecayTrace& spanned = ir_ ? model : measured;
    if (spanned.Samples) {
        span.T0 = spanned.FirstMs;
        // The span ends one sample period after the last sample: 48000 samples at 48000 Hz from -5
        // ms run to 995 ms.
        span.T1 = spanned.FirstMs + static_cast<double>(spanned.Samples->size()) * 1000.0 / spanned.RateHz;
    }
    switch (which) {
        case TDecayPicture::Impulse:
            DrawImpulsePlot(image, model, measured, span, sep);
            break;
        case TDecayPicture::Curves:
            DrawDecayCurves(image, ir_ ? &figures_ : nullptr, model.FirstMs,
                            measuredFigures_ ? &*measuredFigures_ : nullptr, measured.FirstMs, span, sep);
            break;
        case TDecayPicture::Waterfall: {
            // The measured source counts only while a recording is loaded.
            const bool ofMeasured = measured_ && ComboFallSource->currentIndex() == 1;
            const std::optional<TWaterfall>& fall = ofMeasured ? measuredFall_ : fall_;
            // A waterfall not yet computed and one that could not be made both reach the drawing
            // as an empty one.
            DrawWaterfall(image, fall ? *fall : TWaterfall{},
                          ComboFallView->currentIndex() == 1 ? TWaterfallView::Slices : TWaterfallView::Image,
                          Q(ofMeasured ? str::DecayFallMeasuredTitle : str::DecayFallModelTitle),
                          Q(str::DecayFallEmpty), sep);
            break;
        }
    }
    return image;
}

}  // namespace zv
