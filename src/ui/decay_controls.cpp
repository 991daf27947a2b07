// The decay window's controls: the settings row, the pictures, the table, and the checks of the
// typed values.
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "painting/qt_text.h"
#include "platform/numbers.h"
#include "strings/decay_texts.h"
#include "strings/string_consts.h"
#include "ui/decay_window.h"
#include "ui/main_window.h"

namespace zv {

namespace {

// Writes with the separator that Recompute parses with, so an untouched field reads back as a
// number.
QString Number(double v) {
    return QString::fromStdString(FormatGeneral(v, DecimalSeparator()));
}

// One of the window's pictures, drawn at the widget's size whenever it is painted.
class TDecayPictureView : public QWidget {
  public:
    TDecayPictureView(const TDecayWindow& window, TDecayPicture which, QWidget* parent)
        : QWidget(parent), window_(window), which_(which) {
        setMinimumSize(320, 150);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

  protected:
    // Nothing is cached here: each paint asks the window for its present state, so update() alone
    // is enough to show new results.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, window_.Picture(which_, size()));
    }

  private:
    const TDecayWindow& window_;
    const TDecayPicture which_;
};

}  // namespace

// Runs once, from the constructor, after settings_ has its cutoff, because the fields take their
// first text from settings_. The layout has to exist before BuildMenu, which hangs the menu bar on
// it.
void TDecayWindow::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 4);
    layout->setSpacing(4);
    BuildMenu();

    auto* row = new QHBoxLayout;
    const auto field = [&](const char* name, const char* label, const char* hint, double value) {
        // A null label adds the field alone; the upper band edge uses this, since the dash before
        // it serves as its label.
        if (label) {
            row->addWidget(new QLabel(Q(label), this));
        }
        auto* edit = new QLineEdit(Number(value), this);
        edit->setObjectName(name);
        edit->setToolTip(Q(hint));
        edit->setMaximumWidth(64);
        // Enter or leaving the field: recomputed when a value changed.
        connect(edit, &QLineEdit::editingFinished, this, [this] { Recompute(); });
        row->addWidget(edit);
        return edit;
    };
    EditRate = field("DecayRate", str::DecayRateLabel, str::DecayRateHint, settings_.RateHz);
    EditCutoff = field("DecayCutoff", str::DecayCutoffLabel, str::DecayCutoffHint, settings_.CutoffHz);
    row->addSpacing(8);
    EditFallLo = field("DecayFallLo", str::DecayFallLabel, str::DecayFallLoHint, settings_.LoHz);
    row->addWidget(new QLabel(Q(str::DecayFallDash), this));
    EditFallHi = field("DecayFallHi", nullptr, str::DecayFallHiHint, settings_.HiHz);
    const auto combo = [&](const char* name, const char* hint, const auto& items) {
        auto* box = new QComboBox(this);
        box->setObjectName(name);
        box->setToolTip(Q(hint));
        for (const char* item : items) {
            box->addItem(Q(item));
        }
        // Connected after the items are in: adding the first item to an empty box changes its
        // index from -1 to 0, and Redraw would then run before the picture widgets exist.
        connect(box, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
        row->addWidget(box);
        return box;
    };
    ComboFallSource = combo("DecayFallSource", str::DecayFallSourceHint, str::DecayFallSources);
    ComboFallSource->setEnabled(false);  // until a measurement is loaded
    ComboFallView = combo("DecayFallView", str::DecayFallViewHint, str::DecayFallViews);
    row->addStretch(1);
    // As a push button in a dialog this is auto-default, so Enter in a field can both finish the
    // edit and click it. The second Recompute does no harm: StartJob returns when the same run is
    // already going.
    ButtonRecompute = new QPushButton(Q(str::DecayRecompute), this);
    ButtonRecompute->setToolTip(Q(str::DecayRecomputeHint));
    connect(ButtonRecompute, &QPushButton::clicked, this, [this] { Recompute(); });
    row->addWidget(ButtonRecompute);
    ButtonStop = new QPushButton(Q(str::DecayStop), this);
    ButtonStop->setAutoDefault(false);  // Enter in a field recomputes, never stops
    ButtonStop->setToolTip(Q(str::DecayStopHint));
    connect(ButtonStop, &QPushButton::clicked, this, [this] { Stop(); });
    row->addWidget(ButtonStop);
    layout->addLayout(row);

    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    const TDecayPicture which[] = {TDecayPicture::Impulse, TDecayPicture::Curves, TDecayPicture::Waterfall};
    for (int i = 0; i < 3; ++i) {
        pictures_[i] = new TDecayPictureView(*this, which[i], this);
        // Fills the grid by rows: 0 goes to (0, 0), 1 to (0, 1) and 2 to (1, 0), which leaves (1,
        // 1) for the table and the estimate.
        grid->addWidget(pictures_[i], i / 2, i % 2);
    }
    auto* side = new QVBoxLayout;
    // FillTable writes the band in column 0 and two columns for each of three fits, so the
    // headings must number seven, in that order.
    table_ = new QTableWidget(0, static_cast<int>(std::size(str::DecayColumns)), this);
    QStringList headers;
    for (const char* h : str::DecayColumns) {
        headers << Q(h);
    }
    table_->setHorizontalHeaderLabels(headers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setMinimumSize(320, 100);
    side->addWidget(table_, 1);
    estimate_ = new QLabel(this);
    side->addWidget(estimate_);
    grid->addLayout(side, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid, 1);

    status_ = new QLabel(Q(str::DecayComputing), this);
    status_->setWordWrap(true);
    layout->addWidget(status_);

    // Fits the screen it opens on (a netbook's 1024 x 600 too).
    QSize size(1000, 580);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // With all of a 1024 x 600 screen available the limit is 1000 x 560, so only the height
        // shrinks.
        size = size.boundedTo(screen->availableGeometry().size() - QSize(24, 40));
    }
    resize(size);
}

// Marks the field and shows the rule. It returns false so that Recompute can refuse in one
// statement; settings_, the shown results and a run under way are left alone.
bool TDecayWindow::Refuse(QLineEdit* field, const std::string& rule) {
    field->setStyleSheet(QStringLiteral("color: red"));
    status_->setText(Q(str::BadNumber) + QLatin1Char(' ') + QString::fromStdString(rule));
    status_->setStyleSheet(QStringLiteral("color: red"));
    return false;
}

// Reads the fields into a local copy and commits it only when all four pass, so settings_ never
// holds a half-checked set. The rate comes first because the limits of the cutoff and the band
// depend on it. True means the values were accepted, even if StartJob then finds nothing to
// compute.
bool TDecayWindow::Recompute() {
    const char sep = DecimalSeparator();
    TSettings s;
    const auto read = [&](QLineEdit* e, double& out) {
        const auto v = ParseNumber(e->text().toStdString(), sep);
        // Text that is not a number becomes NaN. The range checks below are written as !(a < b)
        // because a comparison with NaN is false, so NaN is refused too.
        out = v.value_or(std::nan(""));
        return v.has_value();
    };
    const bool rateRead = read(EditRate, s.RateHz);
    if (!rateRead || !(s.RateHz >= IrMinRateHz && s.RateHz <= IrMaxRateHz) ||
        s.RateHz != std::round(s.RateHz)) {
        return Refuse(EditRate, str::DecayRateRule);
    }
    // Used only in the message; IrSignalValid makes the decision.
    const double maxCutoff = IrMaxCutoffShare * s.RateHz;
    if (!read(EditCutoff, s.CutoffHz) || !IrSignalValid(s.RateHz, s.CutoffHz)) {
        return Refuse(EditCutoff,
                      str::DecayCutoffRulePrefix + FormatGeneral(maxCutoff, sep) + str::DecayRuleHz);
    }
    const std::string fallRule =
        str::DecayFallRulePrefix + FormatGeneral(s.RateHz / 2, sep) + str::DecayRuleHz;
    // The upper edge is read first so that the lower one is compared with it only if it is a
    // number. With 500 and 200 the lower field is marked; with 500 and unreadable text the lower
    // field passes and the upper one is marked below.
    const bool hiRead = read(EditFallHi, s.HiHz);
    if (!read(EditFallLo, s.LoHz) || !(s.LoHz >= 0) || (hiRead && !(s.LoHz < s.HiHz))) {
        return Refuse(EditFallLo, fallRule);
    }
    // The waterfall reads its band in 1 Hz steps: at most 100 000 of them.
    if (!hiRead || !(s.HiHz < s.RateHz / 2) || s.HiHz - s.LoHz > 1e5) {
        return Refuse(EditFallHi, fallRule);
    }
    for (QLineEdit* e : {EditRate, EditCutoff, EditFallLo, EditFallHi}) {
        e->setStyleSheet(QString());
    }
    status_->setStyleSheet(QString());
    // Must precede StartJob, which takes the new values from settings_.
    settings_ = s;
    StartJob();
    return true;
}

}  // namespace zv
