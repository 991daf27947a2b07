#include "ui/decay_window.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <QBuffer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "formats/decay_csv.h"
#include "formats/impulse.h"
#include "platform/worker_thread.h"
#include "service/safe_write.h"
#include "strings/decay_texts.h"

namespace zv {

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

constexpr int PictureW = 560;
constexpr int PictureH = 220;
const QColor BandColors[] = {Qt::black, QColor(0, 110, 220), QColor(0, 160, 70), QColor(220, 120, 0),
                             QColor(200, 0, 60)};

// A picture with its frame, title and time axis marks (ms); returns the plot area.
QRect Frame(QImage& image, QPainter& painter, const char* title, double t0, double t1) {
    image.fill(Qt::white);
    const QRect area(48, 20, image.width() - 60, image.height() - 44);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, image.width(), 18), Qt::AlignCenter, Q(title));
    painter.drawRect(area);
    for (int i = 0; i <= 4; ++i) {
        const int x = area.left() + area.width() * i / 4;
        painter.drawText(QRect(x - 40, area.bottom() + 4, 80, 16), Qt::AlignHCenter,
                         QString::number(t0 + (t1 - t0) * i / 4, 'f', 0));
    }
    return area;
}

}  // namespace

class TDecayWorker : public TWorkerThread {
  public:
    TDecayWorker(TDecayWindow& window, const TIrInput& input) : window_(window), input_(input) {}
    ~TDecayWorker() override {
        Terminate();
        WaitFor();
    }

  protected:
    void Execute() override {
        TIrResult result;
        const auto progress = [this](int percent) {
            Synchronize([this, percent] { window_.Progress(percent); });
        };
        const TIrOutcome outcome = ComputeImpulseResponse(input_, result, progress, TerminatedFlag());
        TDecayFigures figures;
        TWaterfall waterfall;
        if (outcome == TIrOutcome::Done) {
            figures = ComputeDecay(result.Pressure, result.RateHz);
            ComputeWaterfall(result.Pressure, result.RateHz, WaterfallStart(result.Pressure, result.RateHz),
                             TWaterfallOptions{}, waterfall, TerminatedFlag());
        }
        Synchronize(
            [&] { window_.Finished(outcome, std::move(result), std::move(figures), std::move(waterfall)); });
    }

  private:
    TDecayWindow& window_;
    const TIrInput input_;
};

TDecayWindow::TDecayWindow(QWidget* parent, const TIrInput& input, const std::string& name, TAskPath ask)
    : QDialog(parent), input_(input), ask_(std::move(ask)) {
    setWindowTitle(Q(str::DecayTitle) + QString::fromStdString(name));
    setObjectName(QStringLiteral("DecayWindow"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    QMenu* file = bar->addMenu(Q(str::DecayMenu));
    file->setToolTipsVisible(true);
    QAction* load = file->addAction(Q(str::DecayLoad));
    load->setToolTip(Q(str::DecayLoadHint));
    connect(load, &QAction::triggered, this, [this] {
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
        connect(a, &QAction::triggered, this, [this, s] {
            if (const auto path = ask_(s.Text, s.Filter, s.Suffix, std::string("decay.") + s.Suffix, true)) {
                (this->*s.Save)(*path);
            }
        });
    }
    layout->setMenuBar(bar);

    auto* top = new QHBoxLayout;
    status_ = new QLabel(Q(str::DecayComputing), this);
    stop_ = new QPushButton(Q(str::DecayStop), this);
    stop_->setToolTip(Q(str::DecayStopHint));
    connect(stop_, &QPushButton::clicked, this, [this] { Stop(); });
    top->addWidget(status_, 1);
    top->addWidget(stop_);
    layout->addLayout(top);
    irPicture_ = new QLabel(this);
    curvePicture_ = new QLabel(this);
    waterfallPicture_ = new QLabel(this);
    for (QLabel* l : {irPicture_, curvePicture_, waterfallPicture_}) {
        l->setMinimumSize(PictureW, PictureH);
        layout->addWidget(l);
    }
    table_ = new QTableWidget(0, 7, this);
    QStringList headers;
    for (const char* h : str::DecayColumns) {
        headers << Q(h);
    }
    table_->setHorizontalHeaderLabels(headers);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_);
    Redraw();

    worker_ = std::make_unique<TDecayWorker>(*this, input_);
    worker_->Start();
}

TDecayWindow::~TDecayWindow() {
    worker_.reset();  // stops and waits
}

void TDecayWindow::WaitForWorker() {
    if (worker_) {
        worker_->WaitFor();
    }
}

QString TDecayWindow::StatusText() const {
    return status_->text();
}

void TDecayWindow::Stop() {
    if (worker_) {
        worker_->Terminate();
    }
}

void TDecayWindow::Progress(int percent) {
    status_->setText(Q(str::DecayComputing) + QString::number(percent) + QStringLiteral(" %"));
}

void TDecayWindow::Finished(TIrOutcome outcome, TIrResult result, TDecayFigures figures,
                            TWaterfall waterfall) {
    stop_->setEnabled(false);
    if (outcome != TIrOutcome::Done || waterfall.LevelDb.empty()) {
        status_->setText(Q(outcome == TIrOutcome::Stopped || worker_->Terminated() ? str::DecayStopped
                                                                                   : str::DecayRefused));
        return;
    }
    result_ = std::move(result);
    figures_ = std::move(figures);
    waterfall_ = std::move(waterfall);
    status_->setText(Q(str::DecayDone));
    FillTable();
    Redraw();
}

bool TDecayWindow::LoadMeasured(const std::string& path) {
    std::vector<double> samples;
    double rate = 0;
    std::string error;
    if (!ReadImpulseWavFile(path, samples, rate, error)) {
        status_->setText(QString::fromStdString(path + ": " + error));
        return false;
    }
    measured_ = ComputeDecay(samples, rate);
    FillTable();
    Redraw();
    return true;
}

bool TDecayWindow::Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const TSafeWriteResult r = WriteFileSafely(path, bytes);
    if (r.Status != TWriteStatus::Written) {
        status_->setText(
            QString::fromStdString(path + ": " + std::strerror(r.Error != 0 ? r.Error : EINVAL)));
        return false;
    }
    return true;
}

bool TDecayWindow::SaveWav(const std::string& path) {
    if (!result_) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ImpulseWavBytes(result_->Pressure, result_->RateHz, result_->TimeMs(0), result_->CutoffHz, bytes,
                         error)) {
        status_->setText(QString::fromStdString(error));
        return false;
    }
    return Write(path, bytes);
}

bool TDecayWindow::SaveCsv(const std::string& path) {
    if (!result_) {
        return false;
    }
    const std::string text = DecayCsv(figures_);
    return Write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool TDecayWindow::SavePng(const std::string& path) {
    if (!result_) {
        return false;
    }
    QImage all(PictureW, 3 * PictureH, QImage::Format_RGB32);
    all.fill(Qt::white);
    QPainter painter(&all);
    int y = 0;
    for (QLabel* l : {irPicture_, curvePicture_, waterfallPicture_}) {
        painter.drawPixmap(0, y, l->pixmap());
        y += PictureH;
    }
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    all.save(&buffer, "PNG");
    return Write(path, std::vector<std::uint8_t>(png.begin(), png.end()));
}

void TDecayWindow::FillTable() {
    std::vector<std::pair<const TBandDecay*, bool>> rows;
    for (const TBandDecay& b : figures_.Bands) {
        rows.emplace_back(&b, false);
    }
    if (measured_) {
        for (const TBandDecay& b : measured_->Bands) {
            rows.emplace_back(&b, true);
        }
    }
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TBandDecay& b = *rows[static_cast<std::size_t>(r)].first;
        QString band = b.CentreHz == 0.0 ? Q(str::DecayBandWhole) : QString::number(b.CentreHz) + Q(" Гц");
        if (rows[static_cast<std::size_t>(r)].second) {
            band += Q(str::DecayMeasured);
        }
        table_->setItem(r, 0, new QTableWidgetItem(band));
        int c = 1;
        for (const TDecayFit* fit : {&b.Edt, &b.T20, &b.T30}) {
            table_->setItem(r, c++,
                            new QTableWidgetItem(fit->Valid ? QString::number(fit->Seconds, 'f', 3) : "—"));
            table_->setItem(
                r, c++, new QTableWidgetItem(fit->Valid ? QString::number(fit->Correlation, 'f', 4) : "—"));
        }
    }
}

void TDecayWindow::Redraw() {
    QImage ir(PictureW, PictureH, QImage::Format_RGB32);
    QImage curves(PictureW, PictureH, QImage::Format_RGB32);
    QImage fall(PictureW, PictureH, QImage::Format_RGB32);
    const double t0 = result_ ? result_->TimeMs(0) : 0.0;
    const double t1 = result_ ? result_->TimeMs(result_->Pressure.size() - 1) : 1.0;
    {
        QPainter p(&ir);
        const QRect a = Frame(ir, p, str::DecayIrAxis, t0, t1);
        if (result_ && result_->Peak > 0) {
            p.setPen(QColor(0, 90, 200));
            const std::size_t n = result_->Pressure.size();
            for (int x = 0; x < a.width(); ++x) {  // the extremes of the samples each column covers
                const std::size_t k0 = n * static_cast<std::size_t>(x) / static_cast<std::size_t>(a.width());
                const std::size_t k1 = std::max(
                    k0 + 1, n * static_cast<std::size_t>(x + 1) / static_cast<std::size_t>(a.width()));
                double lo = 0, hi = 0;
                for (std::size_t k = k0; k < k1 && k < n; ++k) {
                    lo = std::min(lo, result_->Pressure[k] / result_->Peak);
                    hi = std::max(hi, result_->Pressure[k] / result_->Peak);
                }
                const int mid = a.center().y();
                p.drawLine(a.left() + x, mid - static_cast<int>(hi * a.height() / 2), a.left() + x,
                           mid - static_cast<int>(lo * a.height() / 2));
            }
        }
    }
    {
        QPainter p(&curves);
        // The computed curves start at the response's first sample, a measured one at its own.
        const double span = std::max(t1 - t0, 1.0);
        const QRect a = Frame(curves, p, str::DecayCurveAxis, t0, t0 + span);
        p.drawText(QRect(0, a.top(), 44, 14), Qt::AlignRight, QStringLiteral("0"));
        p.drawText(QRect(0, a.bottom() - 14, 44, 14), Qt::AlignRight, QStringLiteral("-60"));
        auto draw = [&](const TDecayFigures& f, Qt::PenStyle style, double start) {
            for (std::size_t b = 0; b < f.Bands.size(); ++b) {
                const TBandDecay& band = f.Bands[b];
                QPen pen(BandColors[b % 5]);
                pen.setStyle(style);
                p.setPen(pen);
                QPointF last;
                for (std::size_t i = 0; i < band.CurveDb.size(); ++i) {
                    const double t = start + static_cast<double>(i * f.CurveStep) * 1000.0 / f.RateHz - t0;
                    const double db = std::max(-60.0, band.CurveDb[i]);
                    const QPointF pt(a.left() + a.width() * std::clamp(t / span, 0.0, 1.0),
                                     a.top() - a.height() * db / 60.0);
                    if (i > 0) {
                        p.drawLine(last, pt);
                    }
                    last = pt;
                }
            }
        };
        if (result_) {
            draw(figures_, Qt::SolidLine, t0);
        }
        if (measured_) {
            draw(*measured_, Qt::DashLine, 0.0);
        }
    }
    {
        QPainter p(&fall);
        const double tEnd = waterfall_.TimeMs.empty() ? 1.0 : waterfall_.TimeMs.back();
        const QRect a = Frame(fall, p, str::DecayWaterfallAxis, 20, 300);
        const std::size_t nf = waterfall_.FreqHz.size(), ns = waterfall_.TimeMs.size();
        for (std::size_t s = 0; s < ns && nf > 0; ++s) {
            for (std::size_t j = 0; j < nf; ++j) {
                const double level = std::clamp(waterfall_.At(s, j), -60.0, 0.0);
                const int v = static_cast<int>(255 * (level + 60.0) / 60.0);
                const QRect cell(a.left() + static_cast<int>(a.width() * j / nf),
                                 a.top() + static_cast<int>(a.height() * s / ns),
                                 a.width() / static_cast<int>(nf) + 1, a.height() / static_cast<int>(ns) + 1);
                p.fillRect(cell, QColor(v, v / 3, 255 - v));
            }
        }
        p.setPen(Qt::black);
        p.drawText(QRect(0, a.bottom() - 14, 44, 14), Qt::AlignRight, QString::number(tEnd, 'f', 0));
        p.drawText(QRect(0, a.top(), 44, 14), Qt::AlignRight, QStringLiteral("0"));
    }
    irPicture_->setPixmap(QPixmap::fromImage(ir));
    curvePicture_->setPixmap(QPixmap::fromImage(curves));
    waterfallPicture_->setPixmap(QPixmap::fromImage(fall));
}

}  // namespace zv
